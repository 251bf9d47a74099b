#pragma once
// NvxDBaseExportTable: a table of a session written to a new dBase file in
// one call, the routine behind the language's dBase export
// (doc/design/external.md, doc/formats/dbase.md).

#include <cstdint>

#include "api/frame/NvxEng.h"

// Writes every record of the table TableName (taken where the session has it
// open, else opened read-only for the call) into DBaseFile (".dbf" added to a
// name without extension; memos go to the ".dbt" beside it): the first
// ColumnCount columns, all of them for a count outside 1..columns. Texts are
// written in code page 850 for a table of level 1, else 1252; a NULL value
// is written blank.
//
// dBase files carry no protection, so a protected or encrypted table is
// refused (engine error 186) unless ClearCopy is 1.
//
// Progress hears (records written, record count) every count / 20 records
// (at least every record) and at the end; an answer of 1 stops.
//
// Result: 0, or the engine error number, also recorded in the session:
// 1 the table cannot be opened, 3 the file cannot be written, 114 stopped,
// 152 a column dBase cannot hold, 186 refused. A stopped or failed export
// leaves neither .dbf nor .dbt (files of that name stay as they were).
// -105 for a bad session handle, -107 for a remote session.
int32_t NvxDBaseExportTable(int16_t Session, const char* TableName, const char* DBaseFile, int16_t ColumnCount,
                            TNvxApiProgress Progress, uint8_t ClearCopy);
