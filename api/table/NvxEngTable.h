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
// The index's description text: "(" expression ")", or its parts joined by
// ", " ("-" before a descending part; plain column names with Names set,
// "${name}" without); LengthMode's low byte: 2 appends ":length" to every
// part, 1 only where it differs from the column's, 0 to none. 2 for the
// primary index, 1 for a unique one, 0 otherwise; -16 no such index; -32 the
// index cannot be opened; a bad table handle empties the buffer and answers -17.
int16_t NvxGetIndexDefinition(int16_t Table, const char* Name, char* Buffer, int16_t Maximum, uint8_t Names,
                              int32_t LengthMode);
// TNvxIndexInfoRec of the named index: file name, key length, the tree's
// height and page count, its capacity and key count. 0, the record all zero
// when the index does not exist or cannot be opened.
int16_t NvxTableGetIndexInfo(int16_t Table, const char* Name, uint8_t* IndexInfo);
// Sets the next auto-number one past the highest RecordId of the table's
// RecordId index (nothing without one): 0; -100 when the index cannot be read.
int16_t NvxTableResetAutoInc(int16_t Table);

// ---- full-text indexes (engine tables of level 4 and 5)

// The number of the table's full-text indexes.
int16_t NvxTableGetFulltextIndexCount(int16_t Table);
// TNvxFulltextIndexRec of index Number (1-based): 0; -16 outside 1..count;
// -32 when it cannot be opened (the record then holds only the name).
int16_t NvxTableGetFulltextIndex(int16_t Table, int16_t Number, uint8_t* Description);
// Creates and fills a full-text index over the columns of Definition (joined
// by ","), its keywords kept in the table Dictionary: 0; -18 when it cannot be
// made; -32 when it cannot be opened afterwards.
int16_t NvxTableCreateFulltextIndex(int16_t Table, const char* Name, const char* Definition, const char* Dictionary,
                                    TNvxApiProgress Progress);
