// TSqlStdFunction as SQL text and as native text.

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/functions/NvxSqlStdFunction.h"
#include "sql/lexer/NvxSqlVocabulary.h"
#include "storage/NvxSqlEngine.h"

namespace {

namespace F = NvxSqlFn;

// Both forms already hold the opening bracket, so the writers add just argument 0 and ")":
// F::Ceiling gives "CEILING(x)" in SQL and "Ceil(x)" natively. A function that writes more than
// one argument can't stand in this table and needs a case of its own in both switches.
struct TTexts {
  uint8_t Code;
  std::u16string_view Sql;    // "NAME(" of the SQL form
  std::u16string_view Native; // "Name(" of the native form
};

// The functions whose texts are a name and the arguments in brackets.
constexpr TTexts kPlain[] = {
    {F::Max, u"MAX(", u"MAX("},         {F::Min, u"MIN(", u"MIN("},           {F::First, u"FIRST(", u"FIRST("},
    {F::Last, u"LAST(", u"LAST("},       {F::Avg, u"AVG(", u"AVG("},           {F::Sum, u"SUM(", u"SUM("},
    {F::Ceiling, u"CEILING(", u"Ceil("}, {F::Upper, u"UPPER(", u"UPPER("},     {F::Lower, u"LOWER(", u"LOWER("},
    {F::Floor, u"FLOOR(", u"Floor("},    {F::Log, u"LOG(", u"Log("},           {F::Len, u"CHAR_LENGTH(", u"Length("},
    {F::Sin, u"SIN(", u"Sin("},          {F::Cos, u"COS(", u"Cos("},           {F::ArcTan, u"ARCTAN(", u"ArcTan("},
    {F::Exp, u"EXP(", u"Exp("},          {F::Frac, u"FRAC(", u"Frac("},        {F::Int, u"INT(", u"Int("},
    {F::Sqrt, u"SQRT(", u"Sqrt("},       {F::CharLength, u"CHAR_LENGTH(", u"Length("},
};

// Part is the bare keyword, since SQL wraps it as "EXTRACT(part FROM x)", while Native holds its
// own bracket: F::ExtractWeekday gives "EXTRACT(WEEKDAY FROM d)" and "WeekDayNo(d)".
struct TExtractTexts {
  uint8_t Code;
  std::u16string_view Part;
  std::u16string_view Native;
};
constexpr TExtractTexts kExtract[] = {
    {F::ExtractYear, u"YEAR", u"Year("},        {F::ExtractMonth, u"MONTH", u"Month("},
    {F::ExtractDay, u"DAY", u"DAY("},           {F::ExtractWeekday, u"WEEKDAY", u"WeekDayNo("},
    {F::ExtractWeekdayName, u"WEEKDAYNAME", u"DayOfWeek("}, {F::ExtractHour, u"HOUR", u"Hour("},
    {F::ExtractMillisecond, u"MILLISECOND", u"Millisecond("}, {F::ExtractMinute, u"MINUTE", u"Minute("},
    {F::ExtractSecond, u"SECOND", u"Second("}, {F::ExtractWeek, u"WEEK", u"Week("},
};

std::u16string Number(int64_t N) { return NvxAnsiToWide(std::to_string(N)); }

} // namespace

// Looks the code up in the two tables first and then in the switch. The arguments are fetched
// through lambdas, so that functions written without any, such as CURRENT_DATE, never ask for
// Argument(0).
std::u16string TSqlStdFunction::ToSqlText() const {
  const auto a = [&] { return Argument(0).ToSqlText(); };
  const auto b = [&] { return Argument(1).ToSqlText(); };
  // MAXN's and MINN's n as bound, else as written.
  const auto rank = [&] { return rank_ > 0 || ArgumentCount() < 2 ? Number(rank_) : b(); };
  for (const TTexts& plain : kPlain)
    if (plain.Code == code_) return std::u16string(plain.Sql) + a() + u")";
  for (const TExtractTexts& part : kExtract)
    if (part.Code == code_) return u"EXTRACT(" + std::u16string(part.Part) + u" FROM " + a() + u")";
  switch (code_) {
    case F::MaxN: return u"MAXN(" + a() + u", " + rank() + u")";
    case F::MinN: return u"MINN(" + a() + u", " + rank() + u")";
    // An argument that is a single literal is written as "*", whatever the literal is; any other
    // argument is written out.
    case F::Count: return Argument(0).IsSingleLiteral() ? u"COUNT(*)" : u"COUNT(" + a() + u")";
    case F::FulltextRank: return u"FULLTEXTRANK(" + a() + u", " + b() + u")";
    case F::MakeDateX: return u"MAKEDATE(" + ArgumentsSqlText(u",") + u")";
    case F::MakeDateTimeX: return u"MAKEDATETIME(" + ArgumentsSqlText(u",") + u")";
    case F::MakeTimeX: return u"MAKETIME(" + ArgumentsSqlText(u",") + u")";
    // The third argument is optional; without it the FOR part is left out and the text runs to its
    // end.
    case F::Substring:
      return u"SUBSTRING(" + a() + u" FROM " + b() +
             (ArgumentCount() > 2 ? u" FOR " + Argument(2).ToSqlText() : std::u16string()) + u")";
    // Argument 0 holds the characters to trim and argument 1 the text, in the order SQL writes
    // them.
    case F::TrimBoth: return u"TRIM(BOTH " + a() + u" FROM " + b() + u")";
    case F::TrimLeading: return u"TRIM(LEADING " + a() + u" FROM " + b() + u")";
    case F::TrimTrailing: return u"TRIM(TRAILING " + a() + u" FROM " + b() + u")";
    case F::CurrentDate: return u"CURRENT_DATE";
    case F::CurrentTime: return u"CURRENT_TIME";
    case F::CurrentTimeStamp: return u"CURRENT_TIMESTAMP";
    default: return {}; // the LIKE bounds have no SQL form
  }
}

// Same lookup order as ToSqlText, but a code found nowhere goes to NvxRefuseNativeText with its
// number, where the SQL form is just empty.
std::u16string TSqlStdFunction::ToNativeText() const {
  const auto a = [&] { return Argument(0).ToNativeText(); };
  const auto b = [&] { return Argument(1).ToNativeText(); };
  for (const TTexts& plain : kPlain)
    if (plain.Code == code_) return std::u16string(plain.Native) + a() + u")";
  for (const TExtractTexts& part : kExtract)
    if (part.Code == code_) return std::u16string(part.Native) + a() + u")";
  switch (code_) {
    // n comes from rank_ alone, without the fallback to the written argument that ToSqlText has.
    // rank_ starts at 0, so this text needs a node whose n is already bound.
    case F::MaxN: return u"MAXN(" + a() + u", " + Number(rank_) + u")";
    case F::MinN: return u"MINN(" + a() + u", " + Number(rank_) + u")";
    case F::Count: return a() == u"*" ? u"COUNT(0)" : u"COUNT(" + a() + u")";
    case F::FulltextRank: return u"FullTextRank(" + a() + u", " + b() + u")";
    case F::MakeDateX: return u"MakeDate(" + ArgumentsNativeText(u",") + u")";
    case F::MakeDateTimeX: return u"MakeDateTime(" + ArgumentsNativeText(u",") + u")";
    case F::MakeTimeX: return u"MakeTime(" + ArgumentsNativeText(u",") + u")";
    case F::Substring: {
      // SUBSTRING is built from the right end: for "ABCDEF" FROM 3 FOR 2, RightStr keeps 6 - 3 + 1
      // = 4 characters, "CDEF", and LeftStr cuts that to "CD". The text argument appears twice in
      // the result.
      const std::u16string right = u"RightStr(" + a() + u", Length(" + a() + u") - " + b() + u" + 1)";
      return ArgumentCount() > 2 ? u"LeftStr(" + right + u"," + Argument(2).ToNativeText() + u")" : right;
    }
    // The native trims take the text first and the characters second, so b comes before a here.
    // BOTH trims the right end inside and the left end outside.
    case F::TrimBoth: return u"LTrim(RTrim(" + b() + u", " + a() + u"), " + a() + u")";
    case F::TrimLeading: return u"LTrim(" + b() + u", " + a() + u")";
    case F::TrimTrailing: return u"RTrim(" + b() + u", " + a() + u")";
    case F::CurrentDate: return u"Today";
    case F::CurrentTime: return u"Now";
    case F::CurrentTimeStamp: return u"CombineDateTime(Today, Now)";
    default: NvxRefuseNativeText(u"function " + Number(code_));
  }
}
