#pragma once
// Calls a built-in function of the native language with argument values:
// the call is written as byte code with the values as constants and run by
// the session's evaluator, so SQL gets exactly the language's routines.

#include <cstdint>
#include <span>

#include "foundation/NvxVariant.h"

class TNvxDbContext;
class TNvxSolverBase;

// The value of the built-in Group/Number (the reserved word's pair) for
// Arguments, with Context (when given) as the evaluator's context, so that a
// built-in reading a table sees the SQL tree's records. Raises ENvxEngine
// with the evaluator's error when the routine fails, and 44 for an argument
// kind that byte code cannot carry.
void NvxSqlCallBuiltin(TNvxSolverBase& Solver, uint8_t Group, uint8_t Number, std::span<const TNvxVariant> Arguments,
                       TNvxVariant& Result, TNvxDbContext* Context = nullptr);
