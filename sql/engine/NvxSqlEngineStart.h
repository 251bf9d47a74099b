#pragma once
// What the program registers of the SQL engine at start-up, before the first
// session: the execution plan behind the relation layer's seam
// (storage/NvxSqlEngine.h), on which the cursor's link filter and the
// language's record loops over linked tables run. NvxStopSqlEngine takes it
// back.

void NvxStartSqlEngine();
void NvxStopSqlEngine() noexcept;
