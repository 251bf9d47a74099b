// Conversion and arithmetic of language values.

#include <cmath>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"

namespace {

// Day numbers a Date or DateTime converted from a number may take (0 to 31
// December 9999).
constexpr int64_t kDayNumberLimit = 3'652'426;
// The day number of 1 January of year 1: date arithmetic stays on the calendar.
constexpr int64_t kFirstCalendarDay = 367;
// Used as an exclusive bound: minute 1439 is 23:59, and 1440 is no longer a time of day.
constexpr int64_t kMinutesPerDay = 1440;
constexpr int64_t kMsPerDay = kNvxMsPerDay;

// Tick counts of minutes stay inside int64 up to this many minutes.
constexpr double kMinutesTickLimit = 9223372036854775807.0 / static_cast<double>(kNvxTicksPerMinute);

bool IsNumber(const TNvxVariant& V) { return V.Kind() == kEasyTypeInteger || V.Kind() == kEasyTypeReal; }

// A double holds whole numbers exactly only up to 2^53, so 9,007,199,254,740,993 becomes
// 9,007,199,254,740,992. Integer pairs are therefore added and multiplied without this helper.
double AsDouble(const TNvxVariant& V) { return static_cast<double>(V.ToFloat()); }

// Minutes as ticks; false when they leave int64.
bool MinutesToTicks(double Minutes, int64_t& Ticks) {
  // Written as a negated comparison so that NaN, which fails every ordering test, is refused too.
  if (!(std::fabs(Minutes) <= kMinutesTickLimit)) return false;
  Ticks = NvxMinutesToTicks(Minutes);
  return true;
}

std::u16string Wide(std::string_view Ansi) { return NvxAnsiToWide(Ansi); }

// A time of day moved by a number of minutes, around midnight in both directions.
bool ShiftTime(int64_t Ticks, double Minutes, bool Subtract, int64_t& Result) {
  int64_t shift = 0;
  if (!MinutesToTicks(Minutes, shift)) return false;
  // Whole days are dropped first. The remainder keeps the sign of the shift and stays below one
  // day in size, so negating it cannot overflow.
  shift %= kNvxTicksPerDay;
  if (Subtract) shift = -shift;
  int64_t sum = 0;
  if (__builtin_add_overflow(Ticks % kNvxTicksPerDay, shift, &sum)) return false;
  // Adding a day before the remainder brings a negative sum back into the day, provided Ticks was
  // not negative. 00:10 minus 20 minutes gives -10 minutes, then 1430, which is 23:50; 23:30 plus
  // 60 minutes gives 1470, then 30, which is 00:30.
  Result = (sum + kNvxTicksPerDay) % kNvxTicksPerDay;
  return true;
}

// A timestamp moved by a number of days (a fraction moves the time).
bool ShiftStamp(const TNvxTimeStampRec& Stamp, double Days, TNvxTimeStampRec& Result) {
  int64_t ms = 0;
  // The shift is rounded to whole milliseconds, and a count that does not fit int64 is refused.
  // Days carries the direction, so a subtraction passes it negated.
  if (!RoundToInt64(Days * static_cast<double>(kMsPerDay), ms)) return false;
  Result = NvxTimeStampAddMs(Stamp, ms);
  return true;
}

bool StampOfDays(double Days, TNvxTimeStampRec& Result) {
  // NaN is refused here as well. The upper bound is exclusive but lets fractions of the last day
  // through: 3,652,425.75 passes, 3,652,426 does not.
  if (!(Days >= 0 && Days < static_cast<double>(kDayNumberLimit))) return false;
  Result = NvxDoubleToTimeStamp(Days);
  return true;
}

bool SetRealChecked(TNvxVariant& Target, double Value) {
  // Infinity and NaN never reach a value; Target is left as it was when the check fails.
  if (!std::isfinite(Value)) return false;
  Target.SetReal(Value);
  return true;
}

// Keeps the two failures apart, because the caller turns NotANumber into a type mismatch and
// Overflow into a range error.
enum class TCombined { Done, NotANumber, Overflow };

// A number (Integer or Real) plus or minus a number, a time (as minutes) or a
// date (as its day number): an Integer from two whole operands, else a Real.
TCombined CombineNumbers(const TNvxVariant& Left, const TNvxVariant& Right, bool Subtract, TNvxVariant& Out) {
  const uint16_t r = Right.Kind();
  if (r != kEasyTypeInteger && r != kEasyTypeReal && r != kEasyTypeTime && r != kEasyTypeDate) {
    return TCombined::NotANumber;
  }
  // Whole operands stay in int64, where overflow can be detected and no digits are lost. Integer 5
  // plus the time 00:30 is 5 + 30 = 35; a Real on either side takes the path below instead.
  if (Left.Kind() == kEasyTypeInteger && r != kEasyTypeReal) {
    const int64_t right = r == kEasyTypeInteger ? Right.Integer()
                          : r == kEasyTypeTime  ? NvxTicksToMinutesInt(Right.Ticks())
                                                : Right.DayNumber();
    int64_t result = 0;
    const bool overflow = Subtract ? __builtin_sub_overflow(Left.Integer(), right, &result)
                                   : __builtin_add_overflow(Left.Integer(), right, &result);
    if (overflow) return TCombined::Overflow;
    Out.SetInteger(result);
    return TCombined::Done;
  }
  const double right = r == kEasyTypeTime   ? NvxTicksToMinutes(Right.Ticks())
                       : r == kEasyTypeDate ? static_cast<double>(Right.DayNumber())
                                            : AsDouble(Right);
  return SetRealChecked(Out, Subtract ? AsDouble(Left) - right : AsDouble(Left) + right) ? TCombined::Done
                                                                                           : TCombined::Overflow;
}

} // namespace

// Expects the type names in reading order, the type at hand first and the wanted one second.
int16_t TNvxSolverBase::Mismatch(uint16_t From, uint16_t To) {
  ErrorText = EasyTypeName(From) + u"->" + EasyTypeName(To);
  return -NvxErr::TypeMismatch;
}

int16_t TNvxSolverBase::OutOfRange() {
  // Clearing keeps the argument of an earlier error from being shown with this one.
  ErrorText.clear();
  return -NvxErr::ValueOutsideAllowedRange;
}

// ---- conversion

int16_t TNvxSolverBase::ConvertValue(TNvxVariant& Dest, const TNvxVariant& Source, bool KeepNothing,
                                     uint16_t TargetType) {
  // The kind is copied because Dest may be Source. For the same reason each branch reads what it
  // needs from Source before it writes Dest.
  const uint16_t from = Source.Kind();
  const auto fail = [&](int16_t Error) {
    Dest.SetNull();
    return Error;
  };
  const auto mismatch = [&] { return fail(Mismatch(from, TargetType)); };
  const auto outOfRange = [&] { return fail(OutOfRange()); };

  if (from == kEasyTypeNothing) {
    // Nothing converts to every target type without an error, so this comes before any check of
    // the pair.
    Dest.SetNull();
    if (!KeepNothing) Dest.SetType(TargetType);
    return 0;
  }
  // Object types are kept out of this shortcut, even when both types are equal, so that they reach
  // the check of the object's class at the end.
  if (from == TargetType && from != kEasyTypeObject && from < kFirstClassId) {
    if (&Dest != &Source) Dest = Source;
    return 0;
  }
  switch (from) {
  case kEasyTypeInteger: {
    const int64_t n = Source.Integer();
    switch (TargetType) {
    case kEasyTypeReal: Dest.SetReal(static_cast<double>(n)); return 0;
    case kEasyTypeString: Dest.SetString(Wide(std::to_string(n))); return 0;
    case kEasyTypeTime:
      // Numbers count as minutes since midnight: 90 becomes 01:30. A number outside the day is
      // reported as a type mismatch, not as a range error.
      if (n < 0 || n >= kMinutesPerDay) return mismatch();
      Dest.SetTime(NvxMinutesToTicks(static_cast<double>(n)));
      return 0;
    case kEasyTypeDate:
      // Day 3,652,425 is the last one accepted. As with times, a number beyond the range counts as
      // a mismatch.
      if (n < 0 || n >= kDayNumberLimit) return mismatch();
      Dest.SetDate(n);
      return 0;
    case kEasyTypeDateTime:
      if (n < 0 || n >= kDayNumberLimit) return mismatch();
      Dest.SetTimeStamp(NvxDoubleToTimeStamp(static_cast<double>(n)));
      return 0;
    default: return mismatch();
    }
  }
  case kEasyTypeReal: {
    const double r = Source.Real();
    switch (TargetType) {
    case kEasyTypeInteger: {
      int64_t n = 0;
      // The only conversion here that fails with the range error; the others that check a range
      // answer with a mismatch.
      if (!RoundToInt64(r, n)) return outOfRange();
      Dest.SetInteger(n);
      return 0;
    }
    case kEasyTypeString: Dest.SetString(Wide(NvxFloatToShortStr(r))); return 0;
    case kEasyTypeTime:
      if (!(r >= 0 && r < kMinutesPerDay)) return mismatch();
      Dest.SetTime(NvxMinutesToTicks(r));
      return 0;
    case kEasyTypeDate:
      // The bound is tested before rounding, so 3,652,425.4 is refused although it would round to
      // the last valid day, and -0.3 is refused although it would round to 0.
      if (!(r >= 0 && r <= static_cast<double>(kDayNumberLimit - 1))) return mismatch();
      // In the default rounding mode halves go to the even number: 2.5 gives day 2 and 3.5 gives
      // day 4.
      Dest.SetDate(static_cast<int64_t>(std::nearbyint(r)));
      return 0;
    case kEasyTypeDateTime: {
      TNvxTimeStampRec stamp;
      if (!StampOfDays(r, stamp)) return mismatch();
      Dest.SetTimeStamp(stamp);
      return 0;
    }
    default: return mismatch();
    }
  }
  case kEasyTypeString: {
    const std::u16string& text = Source.Text();
    const bool toValue = TargetType == kEasyTypeInteger || TargetType == kEasyTypeReal ||
                         TargetType == kEasyTypeTime || TargetType == kEasyTypeDate || TargetType == kEasyTypeDateTime;
    // Comes before the test for an empty text, so an empty text still mismatches a target that no
    // text converts to.
    if (!toValue) return mismatch();
    // An empty text becomes Nothing and counts as success, whatever KeepNothing says.
    if (text.empty()) {
      Dest.SetNull();
      return 0;
    }
    // A text that is no value of its kind: the engine error with the text as its argument.
    const auto invalid = [&](int16_t Error) {
      // The text is a reference into Source. When Dest is the same value, SetNull would take it
      // away, so it is copied first.
      const std::u16string argument = text;
      Dest.SetNull();
      ErrorText = argument;
      return static_cast<int16_t>(-Error);
    };
    const std::string ansi = NvxWideToAnsi(text);
    switch (TargetType) {
    case kEasyTypeInteger: {
      int64_t n = 0;
      // Unlike the date and time texts below, a text that is no number gives a mismatch with the
      // type names, not the text, as argument.
      if (NvxValInt64W(text, n) != 0) return mismatch();
      Dest.SetInteger(n);
      return 0;
    }
    case kEasyTypeReal: {
      double r = 0;
      if (NvxValFloatW(text, r) != 0) return mismatch();
      Dest.SetReal(r);
      return 0;
    }
    case kEasyTypeTime: {
      int64_t ticks = 0;
      if (NvxStrToTicks(ansi, ticks) != 0) return invalid(NvxErr::InvalidTime);
      Dest.SetTime(ticks);
      return 0;
    }
    case kEasyTypeDate: {
      int32_t date = 0;
      if (NvxStrToDate(ansi, date) != 0) return invalid(NvxErr::InvalidDate);
      Dest.SetDate(NvxDateToDayNumber(date));
      return 0;
    }
    // Only DateTime is left here, since toValue has already turned away every other type.
    default: {
      TNvxTimeStampRec stamp;
      if (NvxStrToTimeStamp(ansi, stamp) != 0) return invalid(NvxErr::InvalidTimeStamp);
      Dest.SetTimeStamp(stamp);
      return 0;
    }
    }
  }
  case kEasyTypeTime: {
    const int64_t ticks = Source.Ticks();
    switch (TargetType) {
    case kEasyTypeInteger: Dest.SetInteger(NvxTicksToMinutesInt(ticks)); return 0;
    case kEasyTypeReal: Dest.SetReal(NvxTicksToMinutes(ticks)); return 0;
    case kEasyTypeString: Dest.SetString(Wide(NvxTicksToStr(ticks, TNvxTimePrecision::Milliseconds))); return 0;
    case kEasyTypeDateTime: Dest.SetTimeStamp(NvxTicksToTimeStamp(ticks)); return 0;
    default: return mismatch();
    }
  }
  case kEasyTypeDate: {
    const int64_t day = Source.DayNumber();
    switch (TargetType) {
    case kEasyTypeInteger: Dest.SetInteger(day); return 0;
    case kEasyTypeReal: Dest.SetReal(static_cast<double>(day)); return 0;
    case kEasyTypeString: Dest.SetString(Wide(NvxDateToStr(NvxDayNumberToDate(static_cast<int32_t>(day))))); return 0;
    // A date becomes the stamp at the start of its day, with a time of 0 ticks.
    case kEasyTypeDateTime: Dest.SetTimeStamp(NvxTimeStampFromDayTicks(static_cast<int32_t>(day), 0)); return 0;
    default: return mismatch();
    }
  }
  case kEasyTypeDateTime: {
    const TNvxTimeStampRec stamp = Source.TimeStamp();
    switch (TargetType) {
    // Takes the date part alone, so the time is cut off and not rounded: 18:00 on day 400 gives
    // 400. As a Real the same stamp is 400.75, which would round to 401.
    case kEasyTypeInteger: Dest.SetInteger(NvxDateToDayNumber(stamp.Date)); return 0;
    case kEasyTypeReal: Dest.SetReal(NvxTimeStampToDouble(stamp)); return 0;
    case kEasyTypeString: Dest.SetString(Wide(NvxTimeStampToStr(stamp, TNvxTimePrecision::Milliseconds))); return 0;
    case kEasyTypeTime: Dest.SetTime(NvxMsToTicks(stamp.Time)); return 0;
    case kEasyTypeDate: Dest.SetDate(NvxDateToDayNumber(stamp.Date)); return 0;
    default: return mismatch();
    }
  }
  case kEasyTypeOleObject:
    return mismatch(); // an OleObject converts only to itself (above)
  default: break;
  }
  // TargetType plays no part here, so a return of 0 does not prove that Dest has the wanted type.
  if (!NvxIsObjectType(from)) { // empty, Bit, byte text, any: the value as it is
    if (&Dest != &Source) Dest = Source;
    return 0;
  }
  // Read before any write to Dest, which may be the same value.
  const int32_t handle = Source.Handle();
  switch (TargetType) {
  case kEasyTypeInteger: Dest.SetInteger(handle); return 0;
  case kEasyTypeReal: Dest.SetReal(handle); return 0;
  case kEasyTypeString: Dest.SetString(u"Object#" + Wide(std::to_string(handle))); return 0;
  default: break;
  }
  // To another object type, in place: the object's class must be the target
  // class or derive from it.
  if (!NvxIsObjectType(TargetType) || !NvxIsObjectType(Dest.Kind())) return mismatch();
  const uint16_t target = EasyTypeToClassId(TargetType);
  const uint16_t actual = ObjectClassId(handle);
  // Handle 0 stands for no object and fits every object type. For other handles the class is taken
  // from the object itself, not from the declared type of Source.
  if (handle != 0 && actual != target && !IsClassOrDescendant(actual, target)) return mismatch();
  // Only the handle is handed over; no object is made here, so Dest and Source then refer to the
  // same one.
  Dest.SetObject(TargetType, handle);
  return 0;
}

// ---- addition and subtraction

int16_t TNvxSolverBase::AddValues(TNvxVariant& Left, const TNvxVariant& Right) {
  return AddOrSubtract(Left, Right, false);
}

int16_t TNvxSolverBase::SubtractValues(TNvxVariant& Left, const TNvxVariant& Right) {
  return AddOrSubtract(Left, Right, true);
}

// The two mirror each other; where a pair of types is taken by one of them only,
// the branch says so.
int16_t TNvxSolverBase::AddOrSubtract(TNvxVariant& Left, const TNvxVariant& Right, bool Subtract) {
  const uint16_t l = Left.Kind();
  const uint16_t r = Right.Kind();
  // Tested before the types, so Nothing wins even where the pair would otherwise be a mismatch,
  // such as a text minus Nothing.
  if (l == kEasyTypeNothing || r == kEasyTypeNothing) {
    Left.SetNull();
    return 0;
  }
  // The right type is named first, since the right operand is the one that does not fit the left.
  const auto mismatch = [&] { return Mismatch(r, l); };
  const double sign = Subtract ? -1.0 : 1.0;
  // The outcome is built here and moved into Left only at the end. That keeps Left intact on an
  // error and lets Left and Right be the same value.
  TNvxVariant result;
  switch (l) {
  case kEasyTypeInteger:
  case kEasyTypeReal:
    // Only an Integer on the left gives milliseconds: day 401 minus noon of day 400 is 43,200,000.
    // A Real on the left goes to the next branch and gives a DateTime.
    if (r == kEasyTypeDateTime && Subtract && l == kEasyTypeInteger) { // milliseconds from the stamp to day Left
      const int64_t day = Left.Integer();
      // The day is narrowed to 32 bits below; without this test a large number would silently name
      // another day.
      if (day < INT32_MIN || day > INT32_MAX) return OutOfRange();
      result.SetInteger(NvxTimeStampDiffMs(NvxTimeStampFromDayTicks(static_cast<int32_t>(day), 0), Right.TimeStamp()));
    } else if (r == kEasyTypeDateTime) {
      const double stamp = NvxTimeStampToDouble(Right.TimeStamp());
      TNvxTimeStampRec moved;
      // Both values are taken as days, and the sum or difference must itself be a valid day count;
      // a negative one is a range error.
      if (!StampOfDays(Subtract ? AsDouble(Left) - stamp : stamp + AsDouble(Left), moved)) return OutOfRange();
      result.SetTimeStamp(moved);
    } else {
      switch (CombineNumbers(Left, Right, Subtract, result)) {
      case TCombined::NotANumber: return mismatch();
      case TCombined::Overflow: return OutOfRange();
      case TCombined::Done: break;
      }
    }
    break;
  case kEasyTypeString:
    if (Subtract || r != kEasyTypeString) return mismatch();
    result.SetString(Left.Text() + Right.Text());
    break;
  case kEasyTypeTime:
    // The difference may be negative: 09:00 minus 10:30 is -90.0. Two times cannot be added and
    // end in the mismatch below.
    if (r == kEasyTypeTime && Subtract) { // minutes between two times
      int64_t ticks = 0;
      if (__builtin_sub_overflow(Left.Ticks(), Right.Ticks(), &ticks)) return OutOfRange();
      result.SetReal(NvxTicksToMinutes(ticks));
    } else if (IsNumber(Right)) {
      int64_t ticks = 0;
      if (!ShiftTime(Left.Ticks(), AsDouble(Right), Subtract, ticks)) return OutOfRange();
      result.SetTime(ticks);
    } else {
      return mismatch();
    }
    break;
  case kEasyTypeDate: {
    int64_t days = 0;
    // Adding two dates fails this test and then falls into the mismatch, because the right side is
    // not a Real either.
    if (r == kEasyTypeInteger || (r == kEasyTypeDate && Subtract)) {
      days = r == kEasyTypeInteger ? Right.Integer() : Right.DayNumber();
    } else if (r != kEasyTypeReal) {
      return mismatch();
    } else if (!RoundToInt64(Right.Real(), days)) {
      return OutOfRange();
    }
    int64_t total = 0;
    const bool overflow = Subtract ? __builtin_sub_overflow(Left.DayNumber(), days, &total)
                                   : __builtin_add_overflow(Left.DayNumber(), days, &total);
    if (overflow) return OutOfRange();
    // A Date on the right gets this far only when subtracting. The result is a count and may be
    // negative, so the calendar bounds do not apply to it.
    if (r == kEasyTypeDate) {
      result.SetInteger(total); // days between two dates
    } else if (total < kFirstCalendarDay || total >= kDayNumberLimit) {
      ErrorText = NvxAnsiToWide(std::to_string(total));
      return -NvxErr::InvalidDate;
    } else {
      result.SetDate(total);
    }
    break;
  }
  case kEasyTypeDateTime: {
    const TNvxTimeStampRec stamp = Left.TimeStamp();
    // Differences are days with a fraction: noon of day 400 minus the date of day 398 is 2.5.
    // Adding a Date or DateTime to a DateTime is a mismatch.
    if (Subtract && r == kEasyTypeDate) {
      result.SetReal(NvxTimeStampToDouble(stamp) - static_cast<double>(Right.DayNumber()));
    } else if (Subtract && r == kEasyTypeDateTime) {
      result.SetReal(NvxTimeStampToDouble(stamp) - NvxTimeStampToDouble(Right.TimeStamp()));
    } else if (IsNumber(Right)) {
      TNvxTimeStampRec moved;
      // The sign carries the direction, since ShiftStamp only adds.
      if (!ShiftStamp(stamp, sign * AsDouble(Right), moved)) return OutOfRange();
      result.SetTimeStamp(moved);
    } else {
      return mismatch();
    }
    break;
  }
  default:
    if (NvxIsObjectType(l)) return mismatch();
    return 0; // empty, OleObject, Bit, byte text, any: unchanged
  }
  Left = std::move(result);
  return 0;
}

// ---- multiplication and division

int16_t TNvxSolverBase::MultiplyValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result) {
  if (Left.IsNull() || Right.IsNull()) {
    Result.SetNull();
    return 0;
  }
  if (!IsNumber(Left)) return -NvxErr::TypeMismatch;
  if (Left.Kind() == kEasyTypeInteger && Right.Kind() == kEasyTypeInteger) {
    int64_t product = 0;
    // Two Integers never fall back to a Real: 3,037,000,500 times itself exceeds int64 and is an
    // error. Result is not written in that case.
    if (__builtin_mul_overflow(Left.Integer(), Right.Integer(), &product)) return -NvxErr::ValueOutsideAllowedRange;
    Result.SetInteger(product);
    return 0;
  }
  const double product = AsDouble(Left) * AsDouble(Right);
  if (!std::isfinite(product)) return -NvxErr::ValueOutsideAllowedRange;
  Result.SetReal(product);
  return 0;
}

int16_t TNvxSolverBase::DivideValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result) {
  if (Left.IsNull() || Right.IsNull()) {
    Result.SetNull();
    return 0;
  }
  if (!IsNumber(Left) || !IsNumber(Right)) return -NvxErr::TypeMismatch;
  // Division goes through doubles and gives a Real even for whole operands: 6 / 2 is 3.0. The
  // comparison below catches -0.0 too.
  const double divisor = AsDouble(Right);
  if (divisor == 0.0) return -NvxErr::DivisionByZero;
  const double quotient = AsDouble(Left) / divisor;
  // A finite pair can still overflow, as 1e308 / 0.1 does.
  if (!std::isfinite(quotient)) return -NvxErr::ValueOutsideAllowedRange;
  Result.SetReal(quotient);
  return 0;
}

int16_t TNvxSolverBase::IntegerDivision(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result,
                                        bool Modulo) {
  if (Left.IsNull() || Right.IsNull()) {
    Result.SetNull();
    return 0;
  }
  if (!IsNumber(Left) || !IsNumber(Right)) return -NvxErr::TypeMismatch;
  const bool leftInteger = Left.Kind() == kEasyTypeInteger;
  const bool rightInteger = Right.Kind() == kEasyTypeInteger;
  // The order of these three tests decides the error. Under strict typing 5.5 DIV 0 reports the
  // division by zero, while 5 DIV 0.0 reports the type mismatch.
  if (rightInteger && Right.Integer() == 0) return -NvxErr::DivisionByZero;
  if ((!leftInteger || !rightInteger) && strictTyping_) return -NvxErr::TypeMismatch;
  if (!rightInteger && Right.Real() == 0.0) return -NvxErr::DivisionByZero;
  // Real operands are rounded before the division, not the quotient after it: 7.6 DIV 2.4 becomes
  // 8 DIV 2 = 4, although the plain quotient is about 3.17.
  int64_t dividend = 0;
  int64_t divisor = 0;
  if (rightInteger) {
    divisor = Right.Integer();
    dividend = leftInteger ? Left.Integer() : NvxRoundClamped(Left.Real());
  } else if (leftInteger) {
    dividend = Left.Integer();
    // With an Integer on the left, a Real divisor that does not fit int64 is an error; with two
    // Reals the rounding below has no error path.
    if (!RoundToInt64(Right.Real(), divisor)) return -NvxErr::ValueOutsideAllowedRange;
  } else {
    dividend = NvxRoundClamped(Left.Real());
    divisor = NvxRoundClamped(Right.Real());
  }
  // A divisor of 0.4 passes the test for 0.0 above and becomes 0 only by rounding.
  if (divisor == 0) return -NvxErr::DivisionByZero; // also a divisor that rounds to 0
  // Must come before the remainder is taken: INT64_MIN % -1 is undefined in C++, although the
  // mathematical answer is 0.
  if (divisor == -1 && Modulo) { // no remainder; only the quotient of INT64_MIN overflows
    Result.SetInteger(0);
    return 0;
  }
  if (dividend == INT64_MIN && divisor == -1) return -NvxErr::ValueOutsideAllowedRange;
  // C++ cuts the quotient toward zero, and the remainder takes the sign of the dividend: -7 DIV 2
  // is -3 and -7 MOD 2 is -1.
  Result.SetInteger(Modulo ? dividend % divisor : dividend / divisor);
  return 0;
}

int16_t TNvxSolverBase::IntDivideValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result) {
  return IntegerDivision(Left, Right, Result, false);
}

int16_t TNvxSolverBase::ModuloValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result) {
  return IntegerDivision(Left, Right, Result, true);
}
