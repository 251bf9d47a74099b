// TSqlStdFunction: binding, the row functions and the aggregates.

#include "sql/functions/NvxSqlStdFunction.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"
#include "sql/functions/NvxSqlBuiltinCall.h"
#include "sql/lexer/NvxSqlVocabulary.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxServices.h"

namespace {

namespace F = NvxSqlFn;

// The built-ins of the native language the clock functions use.
constexpr uint8_t kGroupMisc = 207, kMiscToday = 33, kMiscNow = 34;

// Relies on the EXTRACT codes lying next to each other from ExtractYear to ExtractWeek; a code put
// between them would get a date-time argument and, by default, an integer result.
bool IsExtract(uint8_t Code) { return Code >= F::ExtractYear && Code <= F::ExtractWeek; }
// The range again depends on the order of the codes. CEILING and FLOOR belong here by kind, but
// Bind leaves their argument's type alone, so that integers stay integers.
bool TakesReal(uint8_t Code) {
  return Code == F::Log || (Code >= F::Sin && Code <= F::Sqrt) || Code == F::Ceiling || Code == F::Floor;
}

// String or wide string by a text's column type.
int16_t TextTypeOf(int16_t Type) { return Type == ctString || Type == ctMemo ? ctString : ctWideString; }

std::u16string TextOf(const TNvxVariant& Value) {
  return Value.Kind() == kEasyTypeString ? Value.Text() : NvxAnsiToWide(Value.ToString());
}

std::u16string NumberText(int64_t Value) { return NvxAnsiToWide(std::to_string(Value)); }

// How many arguments a function takes: {fewest, most}.
std::pair<int32_t, int32_t> ArgumentRange(uint8_t Code) {
  switch (Code) {
    case F::CurrentDate:
    case F::CurrentTime:
    case F::CurrentTimeStamp: return {0, 0};
    case F::MaxN:
    case F::MinN:
    case F::FulltextRank:
    case F::TrimBoth:
    case F::TrimLeading:
    case F::TrimTrailing: return {2, 2};
    case F::Substring: return {2, 3};
    case F::LikePrefix:
    case F::LikeUpperBound: return {1, 2};
    case F::MakeDateX: return {3, 3};
    case F::MakeTimeX: return {4, 4};
    case F::MakeDateTimeX: return {7, 7};
    default: return {1, 1};
  }
}

// Clamping instead of casting keeps an oversized part out of range: 4294967297 becomes 2147483647,
// where a plain cast would wrap it to 1 and pass for a valid day.
int32_t ClampedInt(const TNvxVariant& Value) {
  const int64_t n = Value.Integer();
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace

TSqlStdFunction::TSqlStdFunction(uint8_t Code) : code_(Code) {}
TSqlStdFunction::~TSqlStdFunction() = default;

// Takes over the code and the rank found by Bind but not the accumulator, count or ranked list, so
// a clone does not inherit a half-finished group.
TSqlStdFunction::TSqlStdFunction(const TSqlStdFunction& Source)
    : TNvxFunction(Source), code_(Source.code_), rank_(Source.rank_) {}

std::unique_ptr<TNvxFunction> TSqlStdFunction::Clone() const {
  return std::unique_ptr<TNvxFunction>(new TSqlStdFunction(*this));
}

bool TSqlStdFunction::SameAs(const TNvxFunction& Other) const {
  return TNvxFunction::SameAs(Other) && static_cast<const TSqlStdFunction&>(Other).code_ == code_;
}

bool TSqlStdFunction::IsAggregateCode(uint8_t Code) noexcept {
  // MAX to SUM is treated as one contiguous run of codes; COUNT and PICK are named singly.
  return (Code >= F::Max && Code <= F::Sum) || Code == F::Count || Code == F::Pick;
}

// CASE reads a length of 0 as unknown. SUBSTRING reports its argument's full length, an upper
// limit, and the trims look at argument 1 because argument 0 holds the characters to remove.
int32_t TSqlStdFunction::TextLength() const {
  switch (code_) {
    case F::Upper:
    case F::Lower:
    case F::Substring:
    case F::Max:
    case F::Min:
    case F::MaxN:
    case F::MinN:
    case F::First:
    case F::Last:
    case F::Pick: return ArgumentCount() > 0 ? Argument(0).TextLength() : 0;
    case F::TrimBoth:
    case F::TrimLeading:
    case F::TrimTrailing: return ArgumentCount() > 1 ? Argument(1).TextLength() : 0;
    default: return 0;
  }
}

// These are the codes for which EvaluateRow sets Reads.Volatile; a new clock function has to be
// added in both places.
bool TSqlStdFunction::IsDeterministic() const {
  return code_ != F::CurrentDate && code_ != F::CurrentTime && code_ != F::CurrentTimeStamp;
}

// ---------------------------------------------------------------------------
// Binding

void TSqlStdFunction::Bind(const TNvxSqlBinding& Binding) {
  // A tree that did not come from the parser may hold any number of arguments.
  const auto [fewest, most] = ArgumentRange(code_);
  // EvaluateRow indexes Value(0), Value(1) and so on mostly without looking at the count, so too
  // few arguments must be refused here.
  if (ArgumentCount() < fewest) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  if (ArgumentCount() > most) NvxRaiseSqlError(NvxErr::TextNotAllowedHere, u",");
  // Arguments are bound first: the steps below read their column types, set their value types and,
  // for n, evaluate one.
  TNvxFunction::Bind(Binding);
  if (IsExtract(code_) && ArgumentCount() > 0) Argument(0).SetValueType(kEasyTypeDateTime);
  if (TakesReal(code_) && code_ != F::Ceiling && code_ != F::Floor && ArgumentCount() > 0)
    Argument(0).SetValueType(kEasyTypeReal);
  if ((code_ == F::MaxN || code_ == F::MinN) && ArgumentCount() > 1) {
    // n: a positive integer constant.
    TNvxVariant n;
    if (!Argument(1).IsConstant() || !NvxSqlIsIntegerType(Argument(1).ColumnType()))
      NvxRaiseSqlError(NvxErr::TypeMismatch, NvxSqlTypeName(Argument(1).ColumnType()) + u"->Integer");
    // Evaluated once and without row reads, which is why only a constant is admitted above.
    Argument(1).Evaluate(n);
    if (n.IsNull() || n.Integer() < 1) NvxRaiseSqlError(NvxErr::ValueOutsideAdmittedRange, NvxAnsiToWide(n.ToString()));
    rank_ = n.Integer();
  }
  BindResultType();
}

void TSqlStdFunction::BindResultType() {
  const int16_t a = ArgumentCount() > 0 ? Argument(0).ColumnType() : kNvxSqlUntyped;
  const int16_t b = ArgumentCount() > 1 ? Argument(1).ColumnType() : kNvxSqlUntyped;
  switch (code_) {
    case F::Max:
    case F::Min:
    case F::MaxN:
    case F::MinN:
    case F::First:
    case F::Last:
    case F::Pick:
    case F::Ceiling:
    case F::Floor: return SetResultType(a);
    case F::Avg:
    case F::Log:
    case F::Sin:
    case F::Cos:
    case F::ArcTan:
    case F::Exp:
    case F::Frac:
    case F::Sqrt: return SetResultType(ctFloat);
    case F::Sum: return SetResultType(NvxSqlColumnTypeOfValue(NvxSqlValueType(a)));
    case F::Count:
    case F::Len:
    case F::CharLength: return SetResultType(ctLongInt);
    case F::Upper:
    case F::Lower:
    case F::Substring: return SetResultType(TextTypeOf(a));
    case F::TrimBoth:
    case F::TrimLeading:
    case F::TrimTrailing: return SetResultType(TextTypeOf(b));
    case F::ExtractWeekdayName: return SetResultType(ctString);
    case F::FulltextRank: return SetResultType(ctByte);
    case F::MakeDateX:
    case F::CurrentDate: return SetResultType(ctDate);
    case F::MakeDateTimeX:
    case F::CurrentTimeStamp: return SetResultType(ctTimeStamp);
    case F::MakeTimeX:
    case F::CurrentTime: return SetResultType(ctTime);
    case F::Int: return SetResultType(ctHugeInt);
    case F::LikePrefix:
    case F::LikeUpperBound: return SetResultType(ctWideString);
    default:
      // ExtractWeekdayName has its own case above because it gives a text. A code that is neither
      // listed nor in the EXTRACT range fails here, at Bind, before a row is evaluated.
      if (IsExtract(code_)) return SetResultType(ctLongInt);
      NvxRaiseSqlError(NvxErr::UnknownIdentifier, NumberText(code_));
  }
}

// ---------------------------------------------------------------------------
// Evaluation

void TSqlStdFunction::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  // Aggregates read no row here; they hand out what AccumulateAggregate has gathered.
  if (IsAggregate()) return EvaluateAggregate(Result);
  EvaluateRow(Result, Reads);
}

void TSqlStdFunction::EvaluateRow(TNvxVariant& Result, TNvxSqlReads& Reads) {
  // The clock functions are handled ahead of EvaluateArguments because they take no arguments, so
  // there is no Value(0) for them.
  switch (code_) {
    case F::CurrentDate:
    case F::CurrentTime:
    case F::CurrentTimeStamp: {
      Reads.Volatile = true;
      TNvxVariant date, time;
      if (code_ != F::CurrentTime) NvxSqlCallBuiltin(Solver(), kGroupMisc, kMiscToday, {}, date);
      if (code_ != F::CurrentDate) NvxSqlCallBuiltin(Solver(), kGroupMisc, kMiscNow, {}, time);
      if (code_ == F::CurrentDate) return Result.SetDate(date.DayNumber());
      if (code_ == F::CurrentTime) return Result.SetTime(time.Ticks());
      return Result.SetTimeStamp(NvxTimeStampFromDayTicks(static_cast<int32_t>(date.DayNumber()), time.Ticks()));
    }
    case F::FulltextRank: NvxRaiseSqlError(NvxErr::FeatureNotSupported, u"FULLTEXTRANK");
    default: break;
  }
  // A NULL argument ends the evaluation here, so the cases below need not test for it.
  if (!EvaluateArguments(Result, Reads)) return;
  const TNvxVariant& a = Value(0);
  const auto real = [&](const TNvxVariant& V) {
    TNvxVariant converted;
    if (const int16_t done = Solver().ConvertValue(converted, V, true, kEasyTypeReal); done < 0)
      NvxRaiseResultError(done, Solver().ErrorText);
    return converted.Real();
  };
  const auto stamp = [&] { return a.ToTimeStamp(); };
  switch (code_) {
    case F::Ceiling:
    case F::Floor: {
      // Integers skip the double, which holds all whole numbers exactly only up to 2^53.
      if (a.Kind() == kEasyTypeInteger) return void(Result = a);
      const double r = real(a);
      if (!std::isfinite(r)) return Result.SetNull();
      return Result.SetReal(code_ == F::Ceiling ? std::ceil(r) : std::floor(r));
    }
    case F::Upper:
    case F::Lower: {
      std::u16string text = TextOf(a);
      code_ == F::Upper ? NvxUpperCaseInPlaceW(text) : NvxLowerCaseInPlaceW(text);
      return Result.SetString(std::move(text));
    }
    case F::ExtractYear: return Result.SetInteger(NvxUnpackDate(stamp().Date).Year);
    case F::ExtractMonth: return Result.SetInteger(NvxUnpackDate(stamp().Date).Month);
    case F::ExtractDay: return Result.SetInteger(NvxUnpackDate(stamp().Date).Day);
    case F::ExtractWeekday: {
      const int64_t day = NvxDateToDayNumber(stamp().Date);
      // The C++ remainder takes the sign of the dividend, hence the second modulo. Day 3 gives 7 %
      // 7 = 0 and so 1; day -5 gives -1, then 6, and so 7.
      return Result.SetInteger(((day + 4) % 7 + 7) % 7 + 1); // Monday 1 .. Sunday 7
    }
    case F::ExtractWeekdayName:
      return Result.SetString(NvxAnsiToWide(NvxWeekdayName(NvxDateToDayNumber(stamp().Date))));
    case F::ExtractHour: return Result.SetInteger(NvxTimeStampHour(stamp()));
    case F::ExtractMillisecond: return Result.SetInteger(NvxTimeStampMSec(stamp()));
    case F::ExtractMinute: return Result.SetInteger(NvxTimeStampMinute(stamp()));
    case F::ExtractSecond: return Result.SetInteger(NvxTimeStampSecond(stamp()));
    case F::ExtractWeek: return Result.SetInteger(NvxIsoWeekOfDate(stamp().Date));
    case F::Log: {
      const double r = real(a);
      // The negated test catches NaN along with zero and negative numbers.
      if (!(r > 0)) return Result.SetNull(); // outside the logarithm's domain
      return Result.SetReal(std::log(r));
    }
    case F::Exp: {
      const double r = real(a);
      if (std::isnan(r)) return Result.SetNull();
      const double e = std::exp(r);
      // exp(1000) is infinite in a double and raises; a large negative argument goes to 0 and is
      // returned.
      if (!std::isfinite(e)) NvxRaiseSqlError(NvxErr::ValueOutsideAllowedRange);
      return Result.SetReal(e);
    }
    case F::Sin: return Result.SetReal(std::sin(real(a)));
    case F::Cos: return Result.SetReal(std::cos(real(a)));
    case F::ArcTan: return Result.SetReal(std::atan(real(a)));
    case F::Frac: {
      const double r = real(a);
      // trunc cuts toward zero, so the sign stays: -2.75 gives -0.75.
      return Result.SetReal(r - std::trunc(r));
    }
    case F::Int: {
      const double r = std::trunc(real(a));
      // The limits lie just inside the int64_t range of about 9.22e18, as casting a double beyond
      // it is undefined; the negated form refuses NaN as well.
      if (!(r >= -9.2e18 && r <= 9.2e18)) NvxRaiseSqlError(NvxErr::ValueOutsideAllowedRange);
      return Result.SetInteger(static_cast<int64_t>(r));
    }
    case F::Sqrt: {
      const double r = real(a);
      if (r < 0) NvxRaiseSqlError(NvxErr::ValueOutsideAllowedRange);
      return Result.SetReal(std::sqrt(r));
    }
    case F::MakeDateX: {
      const int32_t date = NvxEncodeDateChecked(ClampedInt(a), ClampedInt(Value(1)), ClampedInt(Value(2)));
      // A negative result marks a combination that is no date, and the error lists the arguments;
      // otherwise the encoded date is turned into the day number that SetDate takes.
      if (date < 0) NvxRaiseSqlError(NvxErr::InvalidDate, ArgumentsSqlText(u","));
      return Result.SetDate(NvxDateToDayNumber(date));
    }
    case F::MakeTimeX: {
      const int32_t ms = NvxEncodeTimeMs(ClampedInt(a), ClampedInt(Value(1)), ClampedInt(Value(2)), ClampedInt(Value(3)));
      if (ms < 0) NvxRaiseSqlError(NvxErr::InvalidTime, ArgumentsSqlText(u","));
      return Result.SetTime(NvxMsToTicks(ms));
    }
    case F::MakeDateTimeX: {
      const int32_t date = NvxEncodeDateChecked(ClampedInt(a), ClampedInt(Value(1)), ClampedInt(Value(2)));
      const int32_t ms = NvxEncodeTimeMs(ClampedInt(Value(3)), ClampedInt(Value(4)), ClampedInt(Value(5)),
                                         ClampedInt(Value(6)));
      if (date < 0 || ms < 0) NvxRaiseSqlError(NvxErr::InvalidTimeStamp, ArgumentsSqlText(u","));
      return Result.SetTimeStamp(NvxMakeTimeStamp(date, ms));
    }
    case F::Substring: {
      // Characters from position b (1-based) on, c of them when given; the
      // positions before 1 count but hold nothing.
      const std::u16string text = TextOf(a);
      const int64_t from = Value(1).Integer();
      const int64_t length = static_cast<int64_t>(text.size());
      // The position after the last character wanted. In 'abcdef', from 0 with count 3 gives to 3,
      // first 1, last 3 and so 'ab'; from 5 with count 10 gives to 7 and so 'ef'.
      int64_t to = length + 1;
      if (ArgumentCount() > 2) {
        const int64_t count = Value(2).Integer();
        // Must come before the next line, whose overflow test subtracts count from INT64_MAX and
        // would itself overflow for a negative count.
        if (count < 0) NvxRaiseSqlError(NvxErr::ValueOutsideAdmittedRange, NumberText(count));
        to = std::min(to, from > INT64_MAX - count ? to : from + count);
      }
      const int64_t first = std::clamp<int64_t>(from, 1, length + 1);
      // Using first as the lower limit keeps last - first from going negative. In a text of six
      // characters, from 9 gives first 7 and last 7; substr at 6, the text's size, is still valid
      // and yields an empty text.
      const int64_t last = std::clamp<int64_t>(to, first, length + 1);
      return Result.SetString(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first)));
    }
    case F::TrimBoth:
    case F::TrimLeading:
    case F::TrimTrailing: {
      const std::u16string characters = TextOf(a);
      std::u16string text = TextOf(Value(1));
      // Argument 0 is a set of characters, not a sequence: 'ab' trims 'abbaXba' to 'X'.
      const auto trimmed = [&](char16_t Ch) { return characters.find(Ch) != std::u16string::npos; };
      if (code_ != F::TrimLeading)
        while (!text.empty() && trimmed(text.back())) text.pop_back();
      if (code_ != F::TrimTrailing) {
        size_t start = 0;
        while (start < text.size() && trimmed(text[start])) ++start;
        text.erase(0, start);
      }
      return Result.SetString(std::move(text));
    }
    case F::Len:
    // Counts UTF-16 units, so a character outside the basic plane counts as two; SUBSTRING's
    // positions count the same way.
    case F::CharLength: return Result.SetInteger(static_cast<int64_t>(TextOf(a).size()));
    case F::LikePrefix:
    case F::LikeUpperBound: {
      const std::u16string escape = ArgumentCount() > 1 ? TextOf(Value(1)) : std::u16string();
      // 0 tells LikePrefix that there is no escape character; of a longer escape text only the
      // first unit is used.
      const char16_t ch = escape.empty() ? char16_t{0} : escape.front();
      return Result.SetString(code_ == F::LikePrefix ? LikePrefix(TextOf(a), ch) : LikeUpperBound(TextOf(a), ch));
    }
    default: NvxRaiseSqlError(NvxErr::UnknownIdentifier, NumberText(code_));
  }
}

// Collects the fixed text before the first wildcard, with escapes resolved: 'ab!%c%d' with escape
// '!' gives 'ab%c'. An escape at the very end adds nothing.
std::u16string TSqlStdFunction::LikePrefix(std::u16string_view Pattern, char16_t Escape) {
  std::u16string prefix;
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char16_t ch = Pattern[i];
    if (Escape != 0 && ch == Escape) {
      if (++i < Pattern.size()) prefix.push_back(Pattern[i]);
      continue;
    }
    if (ch == u'%' || ch == u'_') break;
    prefix.push_back(ch);
  }
  return prefix;
}

// Upper partner of LikePrefix. A pattern that begins with a wildcard has an empty prefix, leaving
// the high string alone.
std::u16string TSqlStdFunction::LikeUpperBound(std::u16string_view Pattern, char16_t Escape) {
  return LikePrefix(Pattern, Escape) + TNvxServices::HighWideString(255);
}

// ---------------------------------------------------------------------------
// Aggregates

int TSqlStdFunction::Order(const TNvxVariant& A, const TNvxVariant& B) {
  const int16_t order = Solver().CompareVariants(A, B, TNvxCollateFlags::None);
  if (order < 0) NvxRaiseResultError(order, Solver().ErrorText);
  // CompareVariants answers 1 for less and 3 for greater, which become -1 and 1; any other result
  // that is not an error counts as equal.
  return order == 1 ? -1 : order == 3 ? 1 : 0;
}

void TSqlStdFunction::ResetAggregate() {
  if (!IsAggregate()) return TNvxFunction::ResetAggregate();
  // NULL, not empty: TakeRowValue takes an empty accumulator for one that was not reset.
  accumulator_.SetNull();
  count_ = 0;
  seen_ = false;
  ranked_.clear();
  // COUNT over no counted rows is thus 0, where the other aggregates give NULL.
  if (code_ == F::Count) accumulator_.SetInteger(0);
}

void TSqlStdFunction::AccumulateAggregate(TNvxSqlReads& Reads) {
  if (!IsAggregate()) return TNvxFunction::AccumulateAggregate(Reads);
  TNvxVariant ignored;
  if (ArgumentCount() == 0 || !EvaluateArguments(ignored, Reads)) return; // a NULL argument: the row does not count
  TakeRowValue(Value(0), Reads);
}

void TSqlStdFunction::TakeRowValue(const TNvxVariant& Value, TNvxSqlReads&) {
  if (accumulator_.IsEmpty()) ResetAggregate(); // the first row of a group nobody reset
  const auto add = [&] {
    if (accumulator_.IsNull()) return void(accumulator_ = Value);
    if (const int16_t done = Solver().AddValues(accumulator_, Value); done < 0)
      NvxRaiseResultError(done, Solver().ErrorText);
  };
  switch (code_) {
    case F::Max:
      if (accumulator_.IsNull() || Order(Value, accumulator_) > 0) accumulator_ = Value;
      break;
    case F::Min:
      if (accumulator_.IsNull() || Order(Value, accumulator_) < 0) accumulator_ = Value;
      break;
    case F::MaxN:
    case F::MinN: Rank(Value); break;
    case F::First:
      // Rows with a NULL argument do not get this far, so FIRST is the first value that is not
      // NULL.
      if (!seen_) accumulator_ = Value;
      seen_ = true;
      break;
    case F::Last:
    case F::Pick: accumulator_ = Value; break;
    case F::Avg:
      ++count_;
      add();
      break;
    case F::Sum: add(); break;
    case F::Count: accumulator_.SetInteger(accumulator_.Integer() + 1); break;
    default: break;
  }
}

// Keeps the rank + 1 largest (MAXN) or smallest (MINN) values in order.
void TSqlStdFunction::Rank(const TNvxVariant& Value) {
  // The sign turns the comparison round for MINN, so one loop serves both. A new value goes behind
  // equal ones, so duplicates take places of their own. For MAXN with rank_ 1, the values 5, 9 and
  // 7 leave [5], [9, 5] and [9, 7]; another 9 gives [9, 9].
  const int direction = code_ == F::MaxN ? 1 : -1;
  auto place = ranked_.begin();
  while (place != ranked_.end() && Order(*place, Value) * direction >= 0) ++place;
  // Behind the last kept place, so the value cannot affect the result.
  if (static_cast<int64_t>(place - ranked_.begin()) > rank_) return;
  ranked_.insert(place, Value);
  if (static_cast<int64_t>(ranked_.size()) > rank_ + 1) ranked_.pop_back();
}

void TSqlStdFunction::EvaluateAggregate(TNvxVariant& Result) {
  switch (code_) {
    case F::Avg:
      // No row had a value; returning here also keeps the division from running with a count of 0.
      if (accumulator_.IsNull() || count_ == 0) return Result.SetNull();
      {
        TNvxVariant count;
        count.SetInteger(count_);
        if (const int16_t done = Solver().DivideValues(accumulator_, count, Result); done < 0)
          NvxRaiseResultError(done, Solver().ErrorText);
      }
      return;
    case F::MaxN:
    case F::MinN:
      // With fewer than rank_ + 1 values there is none at that place; otherwise Rank has kept
      // exactly rank_ + 1, and the last of them is the answer.
      if (static_cast<int64_t>(ranked_.size()) <= rank_) return Result.SetNull();
      Result = ranked_.back();
      return;
    default: Result = accumulator_;
  }
}
