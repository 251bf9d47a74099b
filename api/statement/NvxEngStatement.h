#pragma once
// Statements, conditions and expressions of the native language through the
// engine interface: compiled in the context of open cursors, run, checked,
// and handed back as byte code; language variables and the reserved words.
//
// A cursor list names the tables a text may use: the union of the cursors'
// tables, the first cursor's table being the one whose columns need no table
// name; an empty list means every table open in the session.
//
// A text that does not compile answers -61 ("Fehler beim Kompilieren"),
// never a position that could read as success; NvxGetErrorSource then
// answers the error's position and its source. Code goes into a buffer as a
// 32-bit length and the bytes; -103 when Capacity is below length + 4, and
// nothing is written. Results follow api/frame/NvxEng.h.

#include <cstdint>

#include "api/frame/NvxEng.h"

// Compiles and runs ";"-separated statements (for a new object of ClassId
// when it is not 0) with the cursors' current records: 0 with the code in
// Code; -61 when they do not compile; -7 when one fails at run time; -103;
// -101 for a cursor of the list that is no local cursor of the session.
int16_t NvxExecuteStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                             uint8_t* Code, const char16_t* Statements, int32_t Capacity);
// As NvxExecuteStatements, but the statements are only checked, never run:
// 0 with the code in Code; -61; -7 when the check finds an error; -103;
// -101. A remote session answers -107.
int16_t NvxCompileStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                             uint8_t* Code, const char16_t* Statements, int32_t Capacity);
// Compiles a condition and checks that it gives a truth value, without
// running it: 0 with the code in Code; -61; -44 for no truth value; -103; -101.
int16_t NvxCompileCondition(int16_t Session, const int16_t* Cursors, int32_t CursorCount, int16_t ClassId,
                            uint8_t* Code, const char16_t* Condition, int32_t Capacity);
// Compiles Text in the cursor's context and checks it without running it
// (an assignment assigns nothing): 0 with the code in Code; -61; -7 when the
// check finds an error; -103.
int16_t NvxCursorCompileExpression(int16_t Cursor, uint8_t* Code, const char16_t* Text, int32_t Capacity);
// NvxCursorCompileExpression into a scratch buffer of 255 bytes.
int16_t NvxCheckExpression(int16_t Cursor, const char16_t* Text);
// Assigns the value of Expression to the language variable Name: 0; -1 when
// there is no such variable; the failing step's negative code.
int16_t NvxSetVariable(int16_t Session, const char* Name, const char* Expression);
// The number of reserved words of a group.
int16_t NvxGetReservedWordCount(uint8_t Group);
// The N-th (1-based) reserved word of the group and its language mark (1
// German, 2 English); an empty text, *Language unchanged, when there is none: 0.
int16_t NvxGetReservedWord(uint8_t Group, int16_t N, char* Buffer, int32_t Maximum, int32_t* Language);
