#pragma once
// What the program registers of the SQL engine at start-up, before the first
// session: the condition parser and the execution plan behind the relation
// layer's seam (storage/NvxSqlEngine.h), on which the cursor's SQL and link
// filters and the language's record loops over linked tables run, and the
// SQL kind of calculations and conditions of level-5 tables.
// NvxStopSqlEngine takes them back.

void NvxStartSqlEngine();
void NvxStopSqlEngine() noexcept;
