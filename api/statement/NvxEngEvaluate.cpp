// Expression values through the engine interface.

#include "api/statement/NvxEngEvaluate.h"

#include <cstring>
#include <span>
#include <string>

#include "api/frame/NvxEngDispatch.h"
#include "api/statement/NvxEngCompileContext.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"

namespace {

// The level at which the value is written: the newest field forms.
constexpr int16_t kNewestLevel = 9999;
// Byte code is at most this long.
constexpr int32_t kMaxCodeLength = 65535;

// The object's class, or -203 with engine error 133 when it is none.
int16_t ModuleClass(TNvxLocalSession& Session, int16_t Module) {
  const TNvxCoreSolver& solver = *TNvxCoreSolver::Of(Session.Solver());
  // The sign is tested first, so 0 and negative handles never reach the solver.
  if (Module <= 0 || !solver.IsValidHandle(Module)) {
    Session.Services().SetError(NvxErr::InvalidObjectReference, "");
    return NvxApiRaw(TNvxApiCode::Unspecified);
  }
  return static_cast<int16_t>(solver.ObjectClassId(Module));
}

// Value as one field of Buffer (with its null-flag byte): its column type,
// or -103 when it does not fit.
int16_t WriteValueField(const TNvxVariant& Value, std::span<uint8_t> Buffer, int32_t& Size) {
  // The defaults describe a text without characters: a 2-byte length and no data. Null, empty and
  // unlisted kinds keep them.
  int16_t type = ctWideString;
  int32_t dataBytes = 2;
  switch (Value.Kind()) {
    case kNvxVarInteger: type = ctHugeInt, dataBytes = 8; break;
    case kNvxVarReal: type = ctFloat, dataBytes = 8; break;
    case kNvxVarTime: type = ctTime, dataBytes = 8; break;
    case kNvxVarDate: type = ctDate, dataBytes = 4; break;
    case kNvxVarTimeStamp: type = ctTimeStamp, dataBytes = 8; break;
    // Two bytes of length and two for each UTF-16 unit: "abc" takes 2 + 6 = 8, and 9 with the
    // null-flag byte added below.
    case kNvxVarString: dataBytes = 2 + 2 * static_cast<int32_t>(Value.Text().size()); break;
    default: break; // null, empty and kinds of no column: a text
  }
  Size = dataBytes + 1;
  // Tested before the first write, so a value that does not fit leaves the buffer untouched.
  if (static_cast<size_t>(Size) > Buffer.size()) return NvxApiRaw(TNvxApiCode::BufferTooSmall);
  std::memset(Buffer.data(), 0, static_cast<size_t>(Size));
  // The place starts at offset 0 and its size includes the null-flag byte, matching the size
  // handed back to the caller.
  const TNvxFieldPlace place{0, Size, kNewestLevel, true};
  switch (type) {
    case ctHugeInt: NvxWriteInt64Field(Buffer.data(), place, false, Value.Integer()); break;
    case ctFloat: NvxWriteFloatField(Buffer.data(), place, false, Value.Real()); break;
    case ctTime: NvxWriteTimeField(Buffer.data(), place, false, Value.Ticks()); break;
    case ctDate:
      // Dates are held as a day number in the variant but written in the field's own date form,
      // hence the conversion.
      NvxWriteIntegerField(Buffer.data(), place, false, NvxDayNumberToDate(static_cast<int32_t>(Value.DayNumber())));
      break;
    case ctTimeStamp: NvxWriteTimeStampField(Buffer.data(), place, false, Value.TimeStamp()); break;
    default:
      // Null and empty values set the null argument. A kind without a column type passes false
      // with an empty view, so it becomes an empty text rather than a null.
      NvxWriteWideStringField(Buffer.data(), place, Value.IsNull() || Value.IsEmpty(),
                              Value.Kind() == kNvxVarString ? std::u16string_view(Value.Text()) : std::u16string_view());
      break;
  }
  return type;
}

} // namespace

int16_t NvxGetModuleUnit(int16_t Session, int16_t Module) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No,
                        [&](TNvxLocalSession& session) -> int16_t { return ModuleClass(session, Module); });
}

int16_t NvxEvaluateCompiled(int16_t Session, int16_t Module, const int16_t* Cursors, int32_t CursorCount,
                            const uint8_t* Code, uint8_t* Value, int32_t* Size, uint8_t* NullFlag) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    if (Code == nullptr || Value == nullptr || Size == nullptr || NullFlag == nullptr || *Size <= 0)
      return NvxApiRaw(TNvxApiCode::InvalidExpression);
    // 0 means no module and has to skip the check, since ModuleClass refuses it. Only a negative
    // answer matters here; the class itself is not needed.
    if (Module != 0) {
      if (const int16_t unit = ModuleClass(session, Module); unit < 0) return unit;
    }
    const int32_t length = ThvMemory::ReadInteger(Code, 0);
    // Checked before the bytes are copied, because the length comes from the caller's buffer and
    // decides how much is read from it.
    if (length <= 0 || length > kMaxCodeLength) return NvxApiRaw(TNvxApiCode::InvalidExpression);
    // Constructing the context clears the session's error, so an error code found after evaluation
    // arose in this call. It stays alive through Evaluate, which reads the cursors' records
    // through it.
    TNvxEngCompileContext context(session);
    std::span<const int16_t> cursors;
    // A null pointer or a count of 0 or less gives an empty list, which leaves every open slot
    // usable and the solver's context unchanged.
    if (Cursors != nullptr && CursorCount > 0) cursors = std::span(Cursors, static_cast<size_t>(CursorCount));
    if (context.AddCursors(cursors) != TNvxApiCode::NoError) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    // The length does not count its own 4 bytes: a length of 10 means bytes 4 to 13.
    std::string code(reinterpret_cast<const char*>(Code) + 4, static_cast<size_t>(length));
    TNvxCoreSolver& solver = *TNvxCoreSolver::Of(session.Solver());
    // An expression of a module may call its procedures: the run pass acts.
    const bool actionsBefore = solver.ActionsAllowed();
    solver.SetActionsAllowed(true);
    // Restores the setting on every way out, including the error returns below. Declared after the
    // context, it runs before the context is put back.
    const TNvxScopeExit restoreActions([&] { solver.SetActionsAllowed(actionsBefore); });
    TNvxVariant value;
    if (const int16_t error = solver.Evaluate(Module, code, value); error != 0) {
      // An error recorded during evaluation is more exact than the bare code, so the code is
      // stored only when there is none.
      if (session.Services().ErrorCode() == 0) session.Services().SetError(error, "");
      return NvxApiRaw(TNvxApiCode::InvalidExpression);
    }
    // A local size keeps the caller's *Size as it came in when the value does not fit.
    int32_t written = 0;
    const int16_t type = WriteValueField(value, std::span(Value, static_cast<size_t>(*Size)), written);
    if (type < 0) return type;
    *Size = written;
    *NullFlag = 1;
    return type;
  });
}
