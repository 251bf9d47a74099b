/*
 * Compiles an expression's text into a local buffer, runs that code once over the cursors' current
 * records and converts the raw result field into a variant. The module's unit is fetched first
 * because the compiler needs it, and both engine calls get the same cursor list. Nothing is kept
 * between calls, so each evaluation compiles anew.
 */
#include "api/dataset/NvxDataSetExpressions.h"

#include <array>
#include <string>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/frame/NvxEngCodes.h"
#include "api/statement/NvxEngEvaluate.h"
#include "api/statement/NvxEngStatement.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"

namespace nvx::dataset {

namespace {

// Room for the compiled code: long texts compile to more than a few hundred bytes.
constexpr int32_t kCodeCapacity = 8192;
constexpr int32_t kValueCapacity = 8192;
// Fills the place where the data set's own columns carry their table level; an evaluated value
// belongs to no table.
constexpr int16_t kNewestLevel = 9999;

// The value field the interface wrote, as a variant.
TNvxVariant ReadValueField(int16_t Type, const uint8_t* Buffer, int32_t Size, bool HasNullFlag) {
  TNvxVariant value;
  // Set first, so a read that finds no value leaves Null.
  value.SetNull();
  // The offset is 0 because the buffer holds this one field and no record around it.
  const TNvxFieldPlace place{0, Size, kNewestLevel, HasNullFlag};
  switch (Type) {
    case ctFloat:
      if (double real = 0; NvxReadFloatField(Buffer, place, real)) value.SetReal(real);
      break;
    case ctDate:
      // A date of 0 or below counts as empty and stays Null.
      if (int32_t date = 0; NvxReadIntegerField(Buffer, place, date) && date > 0) value.SetDate(NvxDateToDayNumber(date));
      break;
    case ctTime:
      if (int64_t ticks = 0; NvxReadTimeField(Buffer, place, ticks)) value.SetTime(ticks);
      break;
    case ctTimeStamp:
      if (TNvxTimeStampRec stamp{}; NvxReadTimeStampField(Buffer, place, stamp)) value.SetTimeStamp(stamp);
      break;
    case ctWideString:
      if (std::u16string text; NvxReadWideStringField(Buffer, place, text)) value.SetString(std::move(text));
      break;
    case ctHugeInt:
      if (int64_t integer = 0; NvxReadInt64Field(Buffer, place, integer)) value.SetInteger(integer);
      break;
    default: break; // a type the data sets cannot show: Null, never a stale value
  }
  return value;
}

} // namespace

void NvxEvaluateExpression(int16_t Session, std::span<const int16_t> Cursors, int16_t Module, TNvxVariant& Value,
                           std::u16string_view Expression) {
  const std::u16string expression(Expression);
  const std::string action = NvxUtf16ToUtf8(Expression);
  int16_t unit = 0;
  // Module 0 compiles with unit 0; a negative lookup result raises before anything is compiled.
  if (Module > 0) unit = static_cast<int16_t>(NvxCheckApiResult(NvxGetModuleUnit(Session, Module), Session,
                                                                 msg::kEvaluatingExpression, action));
  const auto* cursors = Cursors.empty() ? nullptr : Cursors.data();
  const auto count = static_cast<int32_t>(Cursors.size());
  // Compiled and checked only: the expression runs once, below.
  std::array<uint8_t, kCodeCapacity> code{};
  const int16_t compiled =
      NvxCompileStatements(Session, unit, cursors, count, code.data(), expression.c_str(), kCodeCapacity);
  // Only 0 goes on to the evaluation: a positive result is reported as an invalid expression, a
  // negative one with its own code and source.
  if (compiled > 0) NvxRaiseApiErrorFmt(Session, msg::kEvaluatingExpression, action, NvxApiRaw(TNvxApiCode::InvalidExpression));
  if (compiled < 0) NvxRaiseExpressionError(Session, Expression, compiled);
  std::array<uint8_t, kValueCapacity> buffer{};
  // Passed in as the room available; ReadValueField takes it afterwards as the field's size.
  int32_t size = kValueCapacity;
  uint8_t nullFlag = 0;
  const int16_t type =
      NvxEvaluateCompiled(Session, Module, cursors, count, code.data(), buffer.data(), &size, &nullFlag);
  if (type < 0) NvxRaiseExpressionError(Session, Expression, type);
  // Assigned last, so the caller's value is unchanged when compiling or evaluating raises.
  Value = ReadValueField(type, buffer.data(), size, nullFlag != 0);
}

} // namespace nvx::dataset
