#pragma once
// Expression values through the engine interface: compiled code (from
// NvxCompileStatements) evaluated with the cursors' current records and
// handed back as one field of a record, so that a caller reads it with the
// record field codec whether the session is local or not.
//
// A module handle is a language object handle (the object of a form or
// module class): the code is compiled for its class and runs as its code.

#include <cstdint>

#include "api/frame/NvxEng.h"

// The class (the "unit") whose code runs for the object Module: above 0;
// -203 with engine error 133 when Module is no object of the session's
// evaluator; -105; a remote session answers -107.
int16_t NvxGetModuleUnit(int16_t Session, int16_t Module);

// Evaluates Code (a 32-bit length and the byte code) for the object Module
// (0 none) with the cursors' current records, in the run pass, into Value as
// one field at offset 0 (Size in: the buffer's bytes; out: the field's size
// with its null-flag byte, *NullFlag 1). The result is the field's column
// type: 3 real, 6 date, 13 time, 17 time stamp, 18 wide text (also for a null
// value, and for values of no column type as an empty text), 20 64-bit
// integer. -7 when the evaluation fails (the error stays in the session);
// -103 when the value does not fit; -101; -203 as NvxGetModuleUnit; -105;
// a remote session answers -107.
int16_t NvxEvaluateCompiled(int16_t Session, int16_t Module, const int16_t* Cursors, int32_t CursorCount,
                            const uint8_t* Code, uint8_t* Value, int32_t* Size, uint8_t* NullFlag);
