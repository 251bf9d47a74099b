#pragma once
// Import and export through the engine interface: rows between a cursor and
// a file of separated text, an XML data packet (export only), dBase, or a
// native table file (doc/design/external.md).
//
// Column maps: ColumnMap[i] (0-based, MapCount entries) is the 1-based
// external column of cursor column i + 1; 0 or less leaves it out; a null
// map maps every column to the same number. An export writes exactly the
// mapped columns, in the order of their external numbers (1..k, each once).
// Conditions are native-language texts over the cursor's table; empty
// means every record (export) or row (import). Progress: (done, total);
// an answer of 1 stops.
//
// Results: exports the number of records written or -204; imports the
// number of rows stored, -30 when the cursor's table cannot be changed, or
// -205; all -101 for a bad cursor handle and -107 for a remote cursor. The
// reason stays in the session (NvxGetLastError). An export never leaves a
// half file and a failed or stopped import leaves the table as it was.

#include <cstdint>
#include <string>

#include "api/frame/NvxEng.h"

// CharSet of separated text and dBase: 0 code page 1252, 1 code page 850;
// separated text also 2, UTF-8 (dBase reads 2 as 0).

int32_t NvxExportText(int16_t Cursor, const char* FileName, char Quote, char Separator, uint8_t ColumnNames,
                      uint8_t CharSet, const int16_t* ColumnMap, int32_t MapCount, const char* Condition,
                      TNvxApiProgress Progress);
// The first Rows records (every column) as NvxExportText writes them, into
// Text in place of a file: a look at a file to be written that costs no file.
int32_t NvxExportTextPreview(int16_t Cursor, char Quote, char Separator, uint8_t ColumnNames, uint8_t CharSet,
                             int32_t Rows, std::string& Text);
int32_t NvxExportXml(int16_t Cursor, const char* FileName, const int16_t* ColumnMap, int32_t MapCount,
                     const char* Condition, TNvxApiProgress Progress);
int32_t NvxExportDBase(int16_t Cursor, const char* FileName, uint8_t CharSet, const int16_t* ColumnMap,
                       int32_t MapCount, const char* Condition, TNvxApiProgress Progress);
// A new table of the cursor's session (FileName: its name or path; ".dat"
// when without extension) at the level of the cursor's table. An encrypted
// source gives an encrypted copy under Password, which must then be given;
// ClearCopy 1 asks for a copy without encryption instead.
int32_t NvxExportNative(int16_t Cursor, const char* FileName, const char16_t* Password, uint8_t ClearCopy,
                        const int16_t* ColumnMap, int32_t MapCount, const char* Condition, TNvxApiProgress Progress);

// BatchMode: 0 append, 1 update, 2 append or update, 3 copy (replace the
// table's records), 4 delete; 1, 2 and 4 match by the key of the cursor's
// index and need index order. KeepIds 1 imports RecordId values as they are.
// Problems (may be null) gets the rows that could not be stored.
int32_t NvxImportText(int16_t Cursor, const char* FileName, uint8_t BatchMode, char Quote, char Separator,
                      uint8_t ColumnNames, uint8_t CharSet, const int16_t* ColumnMap, int32_t MapCount,
                      const char* Condition, uint8_t KeepIds, TNvxApiProgress Progress, int32_t* Problems);
int32_t NvxImportDBase(int16_t Cursor, const char* FileName, uint8_t BatchMode, uint8_t CharSet,
                       const int16_t* ColumnMap, int32_t MapCount, const char* Condition, uint8_t KeepIds,
                       TNvxApiProgress Progress, int32_t* Problems);
// The source table opened with Password (empty for none).
int32_t NvxImportNative(int16_t Cursor, const char* FileName, const char16_t* Password, uint8_t BatchMode,
                        const int16_t* ColumnMap, int32_t MapCount, const char* Condition, uint8_t KeepIds,
                        TNvxApiProgress Progress, int32_t* Problems);
