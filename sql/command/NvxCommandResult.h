#pragma once
// The results of a statement's commands: 0 or more (a count, a slot) for
// success, else one of the codes below or minus an engine error number. These
// codes are a space of their own (the engine interface reports them as they
// are); the cause of each is in the session's error state.
//
// NvxGuardedCommandStep runs one step of a command and turns what it raises
// into such a result, so that no exception leaves a command: ENvxEngine and
// ESqlParser become minus their number, anything else engine error 52 with
// the exception's text.

#include <cstdint>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxServices.h"
#include "storage/NvxSqlEngine.h"

namespace NvxSqlCode {
inline constexpr int32_t TableNotOpen = -1;        // the table of a data change is not open
inline constexpr int32_t UnknownInsertColumn = -10; // an INSERT column that is no column (error 50)
inline constexpr int32_t CreateTableFailed = -14;  // CREATE TABLE failed
inline constexpr int32_t IndexNotFound = -16;      // an index name that is no index of the table (error 6)
inline constexpr int32_t UpdateFailed = -25;       // an UPDATE assignment or post failed
inline constexpr int32_t RecordLocked = -31;       // an UPDATE record cannot be locked for editing
inline constexpr int32_t NotPrepared = -46;        // Execute before a successful Prepare
inline constexpr int32_t TableLocked = -47;        // a table of the statement cannot be locked
inline constexpr int32_t CommandFailed = -60;      // a command failed during Execute
inline constexpr int32_t CannotOpenForIndex = -50; // CREATE INDEX on a table that cannot be opened (error 50)
inline constexpr int32_t ValueCountMismatch = -64; // INSERT value count (error 57)
inline constexpr int32_t BindEngineError = -100;   // an engine error while binding
inline constexpr int32_t BindOtherError = -102;    // another exception while binding
// Parse's one positive failure: a syntax error, its place kept.
inline constexpr int32_t SyntaxError = 197;
} // namespace NvxSqlCode

// Records what Step raised in Services and gives its result; Step's own
// result when it raises nothing.
template <class TStep>
int32_t NvxGuardedCommandStep(TNvxServices& Services, TStep&& Step) {
  try {
    return Step();
  } catch (const ENvxEngine& e) {
    Services.SetError(e.Code(), NvxWideToAnsi(e.Description()));
    return -static_cast<int32_t>(e.Code());
  } catch (const ESqlParser& e) {
    Services.SetError(static_cast<int16_t>(e.Code()), e.Text());
    return -static_cast<int32_t>(e.Code());
  } catch (const std::exception& e) {
    Services.SetError(NvxErr::UnknownError, e.what());
    return -static_cast<int32_t>(NvxErr::UnknownError);
  }
}

// Minus the engine error of a failed engine result.
inline int32_t NvxCommandCode(TNvxResult Result) noexcept { return Result.Ok() ? 0 : -Result.ErrorNumber(); }
