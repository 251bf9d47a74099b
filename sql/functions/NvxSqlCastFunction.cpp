/*
 * Converts a single argument to a target type that is fixed at construction. Bind refuses what can
 * be seen to fail from the types alone and sets the result type. Evaluate converts each value with
 * the session's evaluator, then cuts texts to size and reduces truth values.
 */
#include "sql/functions/NvxSqlCastFunction.h"

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"
#include "sql/lexer/NvxSqlVocabulary.h"
#include "storage/NvxFieldCodec.h"

namespace {

namespace T = NvxSqlType;

bool HasSize(uint8_t SqlType) {
  return SqlType == T::Char || SqlType == T::VarChar || SqlType == T::WChar || SqlType == T::VarWChar;
}

} // namespace

TSqlCastFunction::TSqlCastFunction(uint8_t SqlType, int32_t Size)
    : TSqlStdFunction(NvxSqlFn::Cast), sqlType_(SqlType), size_(Size) {}

std::unique_ptr<TNvxFunction> TSqlCastFunction::Clone() const {
  return std::unique_ptr<TNvxFunction>(new TSqlCastFunction(*this));
}

bool TSqlCastFunction::SameAs(const TNvxFunction& Other) const {
  // The base comparison has to come first, since the downcast relies on it; the type and size then
  // tell CHAR(5) from CHAR(10).
  if (!TSqlStdFunction::SameAs(Other)) return false;
  const auto& other = static_cast<const TSqlCastFunction&>(Other);
  return other.sqlType_ == sqlType_ && other.size_ == size_;
}

uint16_t TSqlCastFunction::TargetValueType() const { return NvxSqlValueType(static_cast<int16_t>(SqlTypeToColumnType(sqlType_))); }

void TSqlCastFunction::Bind(const TNvxSqlBinding& Binding) {
  // Calls TNvxFunction::Bind directly, so the argument count and result type that
  // TSqlStdFunction::Bind would settle are dealt with here.
  TNvxFunction::Bind(Binding);
  const int16_t target = static_cast<int16_t>(SqlTypeToColumnType(sqlType_));
  const int16_t source = ArgumentCount() > 0 ? Argument(0).ColumnType() : kNvxSqlUntyped;
  const bool noValue = sqlType_ == T::AutoInc || sqlType_ == T::LongVarChar || sqlType_ == T::LongVarBinary ||
                       sqlType_ == T::LongVarWChar || target == 255;
  if (noValue || ArgumentCount() != 1) NvxRaiseSqlError(NvxErr::TypeMismatch, NvxSqlTypeName(source) + u"->" + NvxSqlTypeName(target));
  SetResultType(target);
  // Kinds that never convert are refused now; whether a text converts shows
  // with its value.
  const uint16_t from = NvxSqlValueType(source);
  if (from == kEasyTypeEmpty || from == kEasyTypeNothing || from == kEasyTypeString) return;
  // The probe needs only the kind: sample gets a type but no value, and converted is thrown away.
  TNvxVariant sample, converted;
  sample.SetType(from);
  if (const int16_t done = Solver().ConvertValue(converted, sample, true, TargetValueType()); done < 0)
    NvxRaiseResultError(done, Solver().ErrorText);
}

void TSqlCastFunction::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  if (!EvaluateArguments(Result, Reads)) return;
  if (const int16_t done = Solver().ConvertValue(Result, Value(0), true, TargetValueType()); done < 0)
    NvxRaiseResultError(done, Solver().ErrorText);
  // Needed before the truth value step at the end, which would overwrite a NULL with a number.
  if (Result.IsNull()) return;
  // With size 3, 'abcdef' becomes 'abc', while 'ab' stays as it is without padding; size 0 cuts
  // nothing.
  if (Result.Kind() == kEasyTypeString && HasSize(sqlType_) && size_ > 0 &&
      Result.Text().size() > static_cast<size_t>(size_))
    Result.SetString(Result.Text().substr(0, static_cast<size_t>(size_)));
  // Any nonzero integer counts as true: 5 and -2 both become 1.
  if (sqlType_ == T::Boolean) Result.SetInteger(Result.Integer() != 0 ? 1 : 0);
}

std::u16string TSqlCastFunction::ToSqlText() const {
  std::string name;
  SqlTypeName(sqlType_, name);
  std::u16string text = u"CAST(" + Argument(0).ToSqlText() + u" AS " + NvxAnsiToWide(name);
  if (HasSize(sqlType_)) text += u"(" + NvxAnsiToWide(std::to_string(size_)) + u")";
  return text + u")";
}

std::u16string TSqlCastFunction::ToNativeText() const {
  return u"(" + Argument(0).ToNativeText() + u" AS " + EasyTypeName(TargetValueType()) + u")";
}
