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

// ---- links and relation tables

// The table's parent in the session's link model: 0 when it has none; else
// the parent's table handle, with the key columns of the parent's side in
// ParentKeys and the table's own in OwnKeys. A parent that is the relation
// table of an n:m relation is stepped over: the handle is the relation
// column's table and ParentKeys holds that column's name. -103, nothing
// written, when a text does not fit its maximum.
int16_t NvxTableGetLink(int16_t Table, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum, int32_t OwnMaximum);
// NvxTableGetLink with Parent made the link model's primary table for the
// call: 2 when the parent found is Parent, 1 for another parent, else as
// NvxTableGetLink. -17 for a Parent of no open table of the session.
int16_t NvxTableGetLinkTo(int16_t Table, int16_t Parent, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
                          int32_t OwnMaximum);
// The file name of the relation table behind a relation column: the column
// name (its first 8 characters at level 1) and ".rel": 0.
int16_t NvxTableGetRelationTableName(int16_t Table, const char* Column, char* Buffer, int32_t Maximum);
// The names (without extension) of the relation tables of the table's
// relation columns, each followed by a NUL, one more NUL closing the list;
// a list longer than ByteCount is cut and its last byte made NUL: 0.
int16_t NvxTableGetRelationTables(int16_t Table, char* Buffer, int16_t ByteCount);
// The name of the table's first relation column whose relation table is
// Other (empty when none): 0.
int16_t NvxTableGetLinkColumns(int16_t Table, int16_t Other, char* Buffer, int32_t Maximum);
// Defines an n:m relation of the table with its keyword table (a
// TNvxRelationSpec, whose results are filled in): below level 4 the word
// index of the relation column is built over the listed columns, with the
// first text as further word characters, the second as the stop-word file,
// the first number as the frequency limit and the option bytes as the
// build's options. Cursors on the keyword table then stand on their first
// record. 0; -17 when the keyword table is not open or is not the column's
// partner; -10 (engine error 50) for a column that is no relation column or
// a list naming other tables; -7 when the list does not compile; -31 when a
// table cannot be locked; -5 for a missing record.
int16_t NvxTableCreateRelation(int16_t Table, uint8_t* RelationSpec, TNvxApiProgress Progress);
