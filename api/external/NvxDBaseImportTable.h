#pragma once
// NvxDBaseImportTable: a new table of a session made from a dBase file in
// one call, the routine behind the language's dBase import
// (doc/design/external.md, doc/formats/dbase.md).

#include <cstdint>

#include "api/frame/NvxEng.h"

// Creates the table TableName (its extension replaced by ".dat") at Level
// with a column per field of DBaseFile (".dbf" added to a name without
// extension; memos from its .dbt or .fpt) and stores every record that is
// not deleted. Types: C of length 1 a character, other C a string of the
// field's length, D a date, L a boolean, M a memo, N and F with decimals or
// longer than 8 a float with the field's decimals, else by length a byte
// (1-2), small integer (3-4) or integer (5-8; a float below level 3, which
// has no integer column); a numeric field of length 0
// holds nothing and makes no column. Texts are taken without code-page
// conversion; blank numbers, dates and logicals are stored as NULL; a number
// with decimals in an integer column is rounded half away from zero.
//
// Progress hears (records read, record count) every count / 20 records (at
// least every record) and at the end; an answer of 1 stops.
//
// Result: 0, or the engine error number, also recorded in the session:
// 72 the table exists already (it stays untouched), 1 the dBase file cannot
// be opened, 129 its version is unknown, 144 a field type is unknown,
// 2 a record or memo cannot be read, 3 a record cannot be stored, 114
// stopped; a table the engine will not create answers the engine's reason
// (117 for a column type the level lacks), else 3. A stopped or failed import leaves no table.
// -105 for a bad session handle, -107 for a remote session.
int32_t NvxDBaseImportTable(int16_t Session, const char* DBaseFile, const char* TableName, int16_t Level,
                            TNvxApiProgress Progress);
