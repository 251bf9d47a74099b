#pragma once
// A cursor's current record through the engine interface: its columns, the
// raw record buffer, the edit cycle, bulk changes, memos and blobs.
//
// A bad cursor handle answers -101. Buffers carry their size: a record
// buffer smaller than the record is refused (-5) and nothing is read or
// written beyond a size given. Results follow api/frame/NvxEng.h.

#include <cstdint>

#include "api/frame/NvxEng.h"

// TNvxRecordMovedCallback, (session, cursor, new record number, old record
// number), is declared in api/frame/NvxEngine.h.

// ---- columns and raw records

int16_t NvxCursorGetColumnCount(int16_t Cursor);
// The column's engine type code; -10 outside 1..count.
int16_t NvxCursorGetColumnType(int16_t Cursor, int16_t Column);
// Fills a TNvxColumnInfoRec (568 bytes): 0; -10 outside 1..count.
int16_t NvxCursorGetColumnInfo(int16_t Cursor, int16_t Column, uint8_t* ColumnInfo);
// The column of that name (cut to 40 characters); 0 for a qualified name
// ("Tabelle.Spalte") or none.
int16_t NvxCursorGetColumnNumber(int16_t Cursor, const char* Name);
int32_t NvxCursorGetRecordSize(int16_t Cursor);
// Copies the current record into Buffer; while editing, a memo or blob
// column whose value is pending reads as reference (0, -1). 0; -5 when Size
// is below the record size.
int16_t NvxCursorReadRecord(int16_t Cursor, uint8_t* Buffer, int32_t Size);
// Copies Buffer into the cursor's record; a memo or blob reference with a
// negative length becomes empty. 0; -5 when Length is below the record size.
int16_t NvxCursorSetRecord(int16_t Cursor, const uint8_t* Buffer, int32_t Length);
// The current record's RecordId; 0 without a RecordId column.
int32_t NvxCursorGetRecordId(int16_t Cursor);
// Writes Id into the record buffer's RecordId column: 0.
int16_t NvxCursorSetRecordId(int16_t Cursor, int32_t Id);
// The current record's key in the table's key index as text: 0.
int16_t NvxCursorGetKeyText(int16_t Cursor, char16_t* Buffer, int32_t Maximum);
// The display text of the linked record Id of a link or relation column:
// 0; -10 for another column or a linked table not open.
int16_t NvxCursorGetLinkText(int16_t Cursor, int16_t Column, int32_t Id, char16_t* Buffer, int32_t Maximum);
// The ordinal of Text among the enumeration column's values.
int16_t NvxCursorGetEnumOrdinal(int16_t Cursor, int16_t Column, const char* Text);

// ---- the edit cycle

// A new record (linked to the master when the cursor has one): 0; -25 when
// the table refuses.
int16_t NvxCursorInsert(int16_t Cursor);
int16_t NvxCursorInsertCopy(int16_t Cursor);
int16_t NvxCursorInsertLinked(int16_t Cursor, int16_t Master);
// Writes the new record: 0; -57 unless inserting; -25 when it is refused.
int16_t NvxCursorPostInsert(int16_t Cursor);
// -57 unless inserting; drops the new record: 0.
int16_t NvxCursorCancelInsert(int16_t Cursor);
// Locks the current record for editing: 0; -31 when it cannot be locked.
int16_t NvxCursorEdit(int16_t Cursor);
// Writes the edited record: 0; -57 unless editing; -25 when it is refused.
int16_t NvxCursorPost(int16_t Cursor);
// Drops a pending edit or insert: 0.
int16_t NvxCursorCancel(int16_t Cursor);
// Deletes the current record: 0; -20 when that fails.
int16_t NvxCursorDelete(int16_t Cursor);

// ---- bulk changes
// Applies assignments ("Menge = Menge + 1, Name = 'x'") to the current record in the
// cursor's table (edited and posted): 0; -7 with engine error 87 when the
// text does not compile, else with the run-time error.
int16_t NvxCursorAssign(int16_t Cursor, const char* Statements);

// Every record of the table: 0; -30 without a write right; -100 when the
// engine fails.
int16_t NvxCursorDeleteAll(int16_t Cursor);
// Every marked record: 0, or the first failure's code.
int16_t NvxCursorDeleteMarked(int16_t Cursor, TNvxApiProgress Progress, uint8_t InTransaction);
// Applies Statements to every record that meets Condition: the number of
// records changed; -44 for a bad condition; -7 for bad statements; -31
// without the write lock; -60 when the walk stops early.
int32_t NvxCursorReplace(int16_t Cursor, const char* Condition, const char* Statements, TNvxApiProgress Progress,
                         uint8_t Flag);

// ---- memos and blobs

// Loads the column's value: its size in bytes (a blob's 2-byte tag goes to
// *Tag and is not counted); a size of 0 loads nothing. -10 outside
// 1..count; -100 when the engine fails (a column that is no memo or blob).
int32_t NvxCursorGetBlobSize(int16_t Cursor, int16_t Column, int32_t LengthHint, int16_t* Tag);
// Copies Count bytes of the loaded value into Buffer and ends the transfer:
// 0; -56 when nothing is loaded; -100 when the engine fails.
int16_t NvxCursorReadBlob(int16_t Cursor, uint8_t* Buffer, int32_t Count);
// The column's new value (a blob's tag first), stored by the next post: 0;
// -10 for a column out of range or of another type and for a wide memo of
// odd length; -57 unless inserting or editing; -100 when the engine fails.
int16_t NvxCursorWriteBlob(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length);

// ---- notifications

int16_t NvxCursorSetMoveCallback(int16_t Cursor, TNvxRecordMovedCallback Callback);

// ---- relation tables

// A new cursor ("RelTable_Access") on the relation table of the relation
// column Column, showing only the rows of one record of Cursor's table (the
// record whose RecordId Record holds, or the current one for a null Record;
// Record must hold a whole record of the table) in marked-records order,
// standing on its first row: the new cursor's handle. -22 when the table has
// no RecordId column; -10 when Column is no relation column or its relation
// table is not open; the failure of the open.
int16_t NvxCursorOpenRelationTable(int16_t Cursor, const uint8_t* Record, const char* Column);
// Changes the rows of a relation-table cursor (one opened by
// NvxCursorOpenRelationTable or on a relation table): Old = New changes
// nothing; Old > 0 finds the row (Own, Old) (-11 when there is none) and
// makes it (Own, New), or deletes it when New <= 0; Old <= 0 appends
// (Own, New). 0, or the code of the failed write (-25 write, -20 delete);
// -19 for a cursor on a table that is no relation table.
int16_t NvxCursorSetRelationPair(int16_t Cursor, int32_t Own, int32_t Old, int32_t New);

// ---- lock state

// The lock-state record of the cursor's table as its lock file reports it
// (TNvxLockInfoRec: six 32-bit counters, the first the number of entries; two
// zero bytes at 24 and 25; from 28 one entry of 276 bytes per session slot).
// Size is the record's room in bytes: as many whole entries as fit are
// written, nothing beyond. A table without lock file reports all zero but the
// second counter, 1. 0; -5 for a record below 28 bytes; -101 when the
// cursor's relation is no engine table.
int16_t NvxCursorGetLockInfo(int16_t Cursor, uint8_t* LockInfo, int32_t Size);
