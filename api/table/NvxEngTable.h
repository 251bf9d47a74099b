#pragma once
// Table functions of the engine interface: creating and restructuring tables
// from definition records (api/table/NvxEngDefinitionRecords.h and
// TNvxColumnInfoRec), closing them, describing them, and their indexes.
//
// Records are passed as blocks of their fixed size; a list is that many
// blocks one after the other. A bad table handle answers -17 unless a
// function says otherwise; results follow api/frame/NvxEng.h.

#include <cstdint>

#include "api/frame/NvxEng.h"

// ---- creating and restructuring

// Creates a table (TableSpec: TNvxTableSpec; the lists of their counts) and
// opens and closes it once so that the catalogue lists it: 0; -14 when it
// cannot be created; -5 for a missing block or a negative count.
int16_t NvxCreateTable(int16_t Session, const uint8_t* TableSpec, const char16_t* Password, int16_t ColumnCount,
                       const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys, int16_t CheckCount,
                       const uint8_t* Checks, int16_t ForeignKeyCount, const uint8_t* ForeignKeys);
// Gives the table a new structure; each column's number names the old
// column whose values it takes (0: a new column). Check conditions crossing
// level 5 have their field brackets converted, string literals left alone.
// 0; -21 when it fails (also a level of 3 or lower with constraints).
int16_t NvxAlterTable(int16_t Table, const uint8_t* TableSpec, const char16_t* Password, int16_t ColumnCount,
                      const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys, int16_t CheckCount,
                      const uint8_t* Checks, int16_t ForeignKeyCount, const uint8_t* ForeignKeys,
                      TNvxApiProgress Progress);
// Closes the table and the tables of its relation columns: 0; -51 when it
// cannot be closed (a cursor still uses it).
int16_t NvxCloseTable(int16_t Table);

// ---- describing

// WithExtension: the file name with extension; else the name without: 0.
int16_t NvxGetTableName(int16_t Table, char* Buffer, int32_t Maximum, uint8_t WithExtension);
// TNvxTableSpec of an engine table: data file path, level, language driver,
// encryption kind, capacity: 0.
int16_t NvxTableGetProperties(int16_t Table, uint8_t* TableSpec);
// TNvxTableInfoRec: 0.
int16_t NvxTableGetInfo(int16_t Table, uint8_t* TableInfo);
// The record count (32 bits); -101 for a bad table handle.
int32_t NvxTableGetRecordCount(int16_t Table);
int16_t NvxTableGetCheckCount(int16_t Table);
// Check Number (0-based) into a TNvxCheckSpec: 0; -16 outside 0..count-1.
int16_t NvxTableGetCheck(int16_t Table, int16_t Number, uint8_t* CheckSpec);
int16_t NvxTableGetForeignKeyCount(int16_t Table);
// Foreign key Number (1-based) into a TNvxIntegrityRuleSpec: 0; -10 outside
// 1..count.
int16_t NvxTableGetForeignKey(int16_t Table, int16_t Number, uint8_t* ForeignKeySpec);

// ---- indexes

// The file names of the table's indexes in slot order, joined by ",": 0.
int16_t NvxTableGetIndexList(int16_t Table, char* Buffer, int32_t Maximum);
// Creates and fills an index from a definition text ("Name, -Datum:10" or
// "(expression)"); Capacity below 1: the table's. 0; -18 when it fails.
int16_t NvxTableCreateIndex(int16_t Table, const char* Name, const char* Definition, uint8_t Unique,
                            int32_t Capacity, TNvxApiProgress Progress);
// 0; -16 when no index has the name; -48 when it cannot be dropped.
int16_t NvxTableDropIndex(int16_t Table, const char* Name);
// Rebuilds the named index (-16 when missing), or every index for a null
// name: 0; -100 when a rebuild fails.
int16_t NvxTableRebuildIndexes(int16_t Table, const char* Name, TNvxApiProgress Progress);
