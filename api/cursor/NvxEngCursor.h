#pragma once
// Cursor navigation, order, key search and marks through the engine
// interface. A cursor is a view of one open table: a current record, an
// order and a mark list (access/cursor/NvxCursor.h holds the object).
//
// A bad cursor handle answers -101. Record numbers, positions, counts and
// match counts are 32-bit results; a failure keeps its code's value.
// Results follow api/frame/NvxEng.h.

#include <cstdint>

#include "api/frame/NvxEng.h"

// ---- opening and closing

// A new cursor on the table: its handle (the lowest free entry 1..255); -2
// when all 255 are in use; -17 for a bad table handle.
int16_t NvxCursorOpen(int16_t Table, const char* Name);
// Drops pending edits and frees the cursor; the session's temporary tables
// that no cursor uses close: 0. A second close answers -101.
int16_t NvxCursorClose(int16_t Cursor);
// With CheckOthers, first looks for changes of other sessions; drops the
// loaded record. 1 when the filters were evaluated again, else 0.
int16_t NvxCursorRefresh(int16_t Cursor, uint8_t CheckOthers);
int16_t NvxCursorGetTable(int16_t Cursor);
int16_t NvxCursorGetTableLevel(int16_t Cursor);
// 1 when the cursor's table was opened with a write right, else 0.
int16_t NvxCursorCanModify(int16_t Cursor);
int16_t NvxCursorIsValid(int16_t Cursor);

// ---- navigation

// 1 on the first (last) record of the order; -11 when there is none; -201
// for another failure.
int16_t NvxCursorFirst(int16_t Cursor);
int16_t NvxCursorLast(int16_t Cursor);
// Count steps (backwards when negative): 0; -11 past either end; -201 for
// another failure. Count 0 checks the current record.
int16_t NvxCursorMove(int16_t Cursor, int32_t Count);
int32_t NvxCursorGetRecordNumber(int16_t Cursor);
// The record number; -11 when it does not exist or the order does not show
// it (the previous record stays current).
int32_t NvxCursorGotoRecordNumber(int16_t Cursor, int32_t RecordNumber);
int32_t NvxCursorGetPosition(int16_t Cursor);
// The position; -11 when there is no record there.
int32_t NvxCursorGotoPosition(int16_t Cursor, int32_t Position);
// Records in the current order.
int32_t NvxCursorGetRecordCount(int16_t Cursor);
// Where record A stands against B in the order (by the named index in
// index order): 0 before, 1 equal, 2 after; -16 for a missing index.
int16_t NvxCursorCompareRecords(int16_t Cursor, const char* IndexName, int32_t RecordA, int32_t RecordB);

// ---- order

// "" or "Nummer" record-number order, "Markierung" marked-records order
// (only with UseMarks), else the index of that name (names compare without
// case): 0; -15 for an unknown index or "Markierung" without UseMarks.
int16_t NvxCursorSetIndex(int16_t Cursor, const char* Name, uint8_t UseMarks);
// -1 record-number order, -2 marked-records order, the index slot in index
// order.
int16_t NvxCursorGetAccessPath(int16_t Cursor);
// "Nummer", "Markierung" or the index's file name: 0.
int16_t NvxCursorGetAccessPathName(int16_t Cursor, char* Buffer, int32_t Maximum);
// Sorts the mark lists by the index and orders by it ("" drops the sort):
// 0; -16 for a missing index.
int16_t NvxCursorSetSortIndex(int16_t Cursor, const char* IndexName);
// Sorts the mark list once by an index description: 0 or the engine's failure.
int16_t NvxCursorSortMarks(int16_t Cursor, const char* Description);
// Makes the cursor a detail of Master's record MasterRecord: 0; -50 when the
// link cannot be made.
int16_t NvxCursorSetLink(int16_t Cursor, int16_t Master, int32_t MasterRecord, const char* Link, const char* Order);

// ---- key search

// The record number of the first record from Key on (parts separated by ",")
// in the index's order that the cursor shows; 0 when none. *Exact in: only
// an equal key counts; out: whether the found key is equal. -16 for a
// missing index.
int32_t NvxCursorSearchKey(int16_t Cursor, const char* IndexName, const char16_t* Key, uint8_t* Exact);
// The same with the key built from a record buffer of Size bytes; -5 when
// Size is below the record size.
int32_t NvxCursorSearchRecordKey(int16_t Cursor, const char* IndexName, const uint8_t* Record, int32_t Size,
                                 uint8_t* Exact);
// The RecordId of the linked table's record whose id text is Text, for a
// link or relation column; *Match 0 none, 1 found, 2 exact. -11 when the
// lookup fails; -10 for another column type; -1 when the linked table is
// not open.
int32_t NvxCursorLookupLink(int16_t Cursor, int16_t Column, const char16_t* Text, int16_t* Match);

// ---- marks

// Appends every entry above 0: 0.
int16_t NvxCursorAddMarks(int16_t Cursor, const int32_t* RecordNumbers, int32_t Count);
// Copies at most Capacity marks in list order into RecordNumbers: the number
// of marks.
int32_t NvxCursorGetMarks(int16_t Cursor, int32_t* RecordNumbers, int32_t Capacity);
int32_t NvxCursorGetMarkCount(int16_t Cursor);
int16_t NvxCursorClearMarks(int16_t Cursor);
int16_t NvxCursorToggleMark(int16_t Cursor);
// RecordNumber 0 or less: the current record. 1 when marked, else 0.
int16_t NvxCursorIsMarked(int16_t Cursor, int32_t RecordNumber);
// To the next marked record from the start (FromEnd) or the current record
// on, backwards for Step < 0: 1; -11 none; -31 when the table cannot be read.
int16_t NvxCursorGotoMark(int16_t Cursor, int32_t Step, uint8_t FromEnd);
// On: only the marked records, in marked-records order; off: the marks are
// emptied and the order before comes back (-15 when not on): 0.
int16_t NvxCursorSetMarkedOnly(int16_t Cursor, uint8_t On);
// Applies Flags (actions 1 add, 2 toggle, 3 remove, 4 find without moving,
// 5 find and move; 0x10 ignore case; 0x20 partial texts) to every record that
// meets the condition: the number of matches; -44 for an invalid condition;
// -203 when the walk fails.
int32_t NvxCursorMarkMatching(int16_t Cursor, const char16_t* Condition, int16_t Flags, TNvxApiProgress Progress);
// In index order: empties the mark list and marks every record whose key
// equals the key before it in index order (a group's later records): the
// number of marks; -47 when the table cannot be read; 0 in other orders.
// Progress is called as for markings; an answer of 1 stops the walk.
int32_t NvxCursorMarkDuplicates(int16_t Cursor, TNvxApiProgress Progress);
// An SQL search condition as the cursor's filter: 0; -44 for any failure
// (the reason stays in the session's error state).
int16_t NvxCursorSetSqlFilter(int16_t Cursor, const char16_t* Condition, int16_t Flags);
// A full-text search applied to the mark list in Mode (1 replace, 2 toggle,
// 3 remove, 6 keep only hits): 0 or the search's failure.
int16_t NvxCursorFulltextSearch(int16_t Cursor, const char* IndexName, const char16_t* Text, int16_t Mode);
// NvxCursorFulltextSearch in mode 1 with the index (below level 4: the
// keyword column) and the text of a TNvxFulltextSearchRec; below level 4 the
// relation table named as the column must be open (-17). ServerFlag and
// Progress are a server's only. -5 for a missing record.
int16_t NvxCursorFulltextSearchEx(int16_t Cursor, const uint8_t* SearchRec, uint8_t ServerFlag,
                                  TNvxApiProgress Progress);
