/*
 * Checks one imported text against its column's type before the row is stored. Texts for text
 * columns are measured and left as they are; dates, times, booleans and integers are parsed and,
 * when accepted, rewritten in place in one fixed spelling. Both entry points return 0 or an error
 * code, with the offending value put in Argument for the message. The UTF-16 one converts to code
 * page 1252 and back, so that one set of rules serves both.
 */
#include "api/external/NvxExtImportValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::external {
namespace {

constexpr size_t kLongestArgument = 60;
// 86,400,000, so the last time of a day is 86,399,999 ms, 23:59:59.999.
constexpr int32_t kMsPerDay = 24 * 60 * 60 * 1000;

// A value quoted in a message: long texts are cut.
std::string Quoted(std::string_view Text) {
  if (Text.size() <= kLongestArgument) return std::string(Text);
  return std::string(Text.substr(0, kLongestArgument)) + "...";
}

// Takes off control characters such as tabs as well as blanks. The result is a view into the
// caller's text and is valid as long as that text is unchanged.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && static_cast<uint8_t>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<uint8_t>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

bool AllDigits(std::string_view Text) {
  // An empty text is no number; IsNumber relies on this to refuse a sign alone or a mark with
  // nothing after it.
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

// Up to MaxDigits digits as a number.
std::optional<int32_t> Digits(std::string_view Text, size_t MinDigits, size_t MaxDigits) {
  // Callers ask for at most 9 digits, and 999,999,999 still fits int32_t, so the sum below cannot
  // overflow.
  if (Text.size() < MinDigits || Text.size() > MaxDigits || !AllDigits(Text)) return std::nullopt;
  int32_t value = 0;
  for (const char ch : Text) value = value * 10 + (ch - '0');
  return value;
}

struct TDate {
  int32_t Year = 0, Month = 0, Day = 0;
};

// 2000 is a leap year, 1900 is not.
bool IsLeap(int32_t Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

bool Exists(const TDate& Date) {
  static constexpr std::array<int32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays.
  if (Date.Year < 1 || Date.Year > 9999 || Date.Month < 1 || Date.Month > 12 || Date.Day < 1) return false;
  return Date.Day <= kDays[static_cast<size_t>(Date.Month - 1)] + (Date.Month == 2 && IsLeap(Date.Year) ? 1 : 0);
}

// Splits Text at Separator into exactly three parts.
std::optional<std::array<std::string_view, 3>> ThreeParts(std::string_view Text, char Separator) {
  const size_t first = Text.find(Separator);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = Text.find(Separator, first + 1);
  if (second == std::string_view::npos || Text.find(Separator, second + 1) != std::string_view::npos)
    return std::nullopt;
  return std::array{Text.substr(0, first), Text.substr(first + 1, second - first - 1), Text.substr(second + 1)};
}

// A year of two digits as the engine reads one: below 30 is 20xx.
int32_t FullYear(std::string_view Text, int32_t Year) {
  // The written length decides, not the value: "29" becomes 2029 and "30" 1930, while "0029" stays
  // the year 29.
  if (Text.size() > 2) return Year;
  return Year < 30 ? 2000 + Year : 1900 + Year;
}

// d.m.y and d/m/y (day first), y-m-d, yyyymmdd; a date that exists.
std::optional<TDate> ReadDate(std::string_view Text) {
  TDate date;
  // Tested first, as this form has no separator. All eight characters are known to be digits, so
  // the results can be dereferenced unchecked.
  if (Text.size() == 8 && AllDigits(Text)) {
    date = {*Digits(Text.substr(0, 4), 4, 4), *Digits(Text.substr(4, 2), 2, 2), *Digits(Text.substr(6, 2), 2, 2)};
  } else if (const auto iso = ThreeParts(Text, '-')) {
    // This order needs a year of four digits, so "24-01-02" is refused rather than guessed at.
    const auto year = Digits((*iso)[0], 4, 4), month = Digits((*iso)[1], 1, 2), day = Digits((*iso)[2], 1, 2);
    if (!year || !month || !day) return std::nullopt;
    date = {*year, *month, *day};
  } else {
    auto parts = ThreeParts(Text, '.');
    // Slashes are read day first too: "03/04/2024" is 3 April.
    if (!parts) parts = ThreeParts(Text, '/');
    if (!parts) return std::nullopt;
    const auto day = Digits((*parts)[0], 1, 2), month = Digits((*parts)[1], 1, 2);
    const auto year = Digits((*parts)[2], 1, 4);
    // Three digits are neither a short year nor a full one.
    if (!day || !month || !year || (*parts)[2].size() == 3) return std::nullopt;
    date = {FullYear((*parts)[2], *year), *month, *day};
  }
  if (!Exists(date)) return std::nullopt;
  return date;
}

// h:mm, h:mm:ss, h:mm:ss.f (a fraction of a second, "." or ","), h:mm:sszzz:
// milliseconds since midnight.
std::optional<int32_t> ReadTime(std::string_view Text) {
  const size_t colon = Text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hours = Digits(Text.substr(0, colon), 1, 2);
  std::string_view rest = Text.substr(colon + 1);
  const size_t second = rest.find(':');
  // Without a second colon, second is npos and the minutes are all of rest.
  const auto minutes = Digits(rest.substr(0, std::min(second, rest.size())), 2, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  int32_t seconds = 0;
  double fraction = 0;
  if (second != std::string_view::npos) {
    rest = rest.substr(second + 1);
    // "12:30:45123" is 45 seconds and 123 milliseconds.
    if (rest.size() == 5 && AllDigits(rest)) { // seconds and milliseconds, no separator
      seconds = *Digits(rest.substr(0, 2), 2, 2);
      fraction = *Digits(rest.substr(2), 3, 3) / 1000.0;
    } else {
      const size_t mark = rest.find_first_of(".,");
      const auto whole = Digits(rest.substr(0, std::min(mark, rest.size())), 2, 2);
      if (!whole) return std::nullopt;
      seconds = *whole;
      if (mark != std::string_view::npos) {
        const std::string_view decimals = rest.substr(mark + 1);
        // Nine decimals are the most that Digits can hold in an int32_t.
        if (decimals.empty() || decimals.size() > 9 || !AllDigits(decimals)) return std::nullopt;
        // Dividing by the power of ten for the length keeps leading zeros significant: "5" is 0.5,
        // "05" is 0.05.
        fraction = *Digits(decimals, 1, 9) / std::pow(10.0, static_cast<double>(decimals.size()));
      }
    }
    if (seconds > 59) return std::nullopt;
  }
  // 12:30:45.5 gives 750 minutes, 45,045 seconds and so 45,045,500 ms. A fraction that rounds to
  // 1000 ms carries into the next second.
  const int32_t ms = ((*hours * 60 + *minutes) * 60 + seconds) * 1000 + static_cast<int32_t>(std::lround(fraction * 1000));
  // 23:59:59.9999 comes to 86,400,000 and is held at 86,399,999.
  return std::min(ms, kMsPerDay - 1); // a fraction rounded up to the next day stays in its day
}

// Value must lie in 0 to 99, or the first character is not a digit.
std::string TwoDigits(int32_t Value) { return std::string(1, char('0' + Value / 10)) + char('0' + Value % 10); }

std::string DateText(const TDate& Date) {
  std::string year = std::to_string(Date.Year);
  // The year 33 becomes "0033", so the date text has ten characters, which CheckValue counts on
  // when it cuts the time off.
  year.insert(0, 4 - std::min<size_t>(year.size(), 4), '0');
  return TwoDigits(Date.Day) + "." + TwoDigits(Date.Month) + "." + year;
}

std::string TimeText(int32_t Ms) {
  const int32_t millis = Ms % 1000;
  const int32_t seconds = Ms / 1000;
  // 45,045,500 becomes "12:30:45.500", with three decimals even when they are zero.
  std::string text = TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60) + ".";
  return text + char('0' + millis / 100) + TwoDigits(millis % 100);
}

// A date and a time: the date alone, or with a blank, "T" or "_" and a time.
std::optional<std::string> ReadTimeStamp(std::string_view Text) {
  // Text comes in trimmed, so a blank found here stands after the date. Further blanks before the
  // time are trimmed below, but a joint with no time after it is refused.
  const size_t joint = Text.find_first_of(" T_");
  const std::optional<TDate> date = ReadDate(Trimmed(Text.substr(0, std::min(joint, Text.size()))));
  if (!date) return std::nullopt;
  // A date alone counts as midnight, which lets the date columns use this function too.
  int32_t ms = 0;
  if (joint != std::string_view::npos) {
    const std::optional<int32_t> time = ReadTime(Trimmed(Text.substr(joint + 1)));
    if (!time) return std::nullopt;
    ms = *time;
  }
  return DateText(*date) + " " + TimeText(ms);
}

std::optional<bool> ReadBoolean(std::string_view Text) {
  static constexpr std::array<std::string_view, 8> kTrue = {"true", "ja", "j", "t", "y", "yes", "wahr", "1"};
  static constexpr std::array<std::string_view, 7> kFalse = {"false", "nein", "n", "f", "no", "falsch", "0"};
  std::string lower(Text);
  // Folds ASCII letters, enough for the words listed, so "JA" and "Ja" both match.
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (std::find(kTrue.begin(), kTrue.end(), lower) != kTrue.end()) return true;
  if (std::find(kFalse.begin(), kFalse.end(), lower) != kFalse.end()) return false;
  return std::nullopt;
}

bool IsIntegerType(int16_t Type) {
  return Type == ctSmallInt || Type == ctByte || Type == ctLongInt || Type == ctHugeInt || Type == ctRecordId ||
         Type == ctLink;
}

// A number: an optional sign, digits, and a fraction after "." or ",".
bool IsNumber(std::string_view Text, bool& HasFraction) {
  if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) Text.remove_prefix(1);
  const size_t mark = Text.find_first_of(".,");
  HasFraction = mark != std::string_view::npos;
  // The first mark splits the text and the rest must be digits. ",5" is a number; "5," is not, nor
  // is "1.234,5", whose decimals would be "234,5".
  if (!HasFraction) return AllDigits(Text);
  const std::string_view whole = Text.substr(0, mark), decimals = Text.substr(mark + 1);
  return (whole.empty() || AllDigits(whole)) && AllDigits(decimals);
}

// Sets the argument and hands the code back, so that a check can refuse in a single return.
int16_t Refuse(int16_t Code, std::string Argument, std::string& Into) {
  Into = std::move(Argument);
  return Code;
}

// The rules for types whose texts are plain ASCII (code page 1252 here).
int16_t CheckValue(int16_t Type, std::string& Text, std::string& Argument) {
  // An empty text passes for every type checked here; the import loop hands it on with its empty
  // flag set.
  if (Text.empty()) return 0;
  // A view into Text: it must not be read after Text has been assigned.
  const std::string_view value = Trimmed(Text);
  switch (Type) {
    case ctBoolean: {
      const std::optional<bool> yes = ReadBoolean(value);
      if (!yes) return Refuse(NvxErr::TypeMismatch, Quoted(value) + " -> Boolean", Argument);
      Text = *yes ? "True" : "False";
      return 0;
    }
    case ctDate: {
      // A date with a time of midnight is a date too.
      std::optional<std::string> read = ReadTimeStamp(value);
      // "1.2.2024" and "1.2.2024 00:00" pass, while "1.2.2024 12:30" is refused, since the column
      // would lose the time.
      if (!read || !read->ends_with(" 00:00:00.000")) return Refuse(NvxErr::InvalidDate, Quoted(value), Argument);
      Text = read->substr(0, 10);
      return 0;
    }
    case ctTime: {
      const std::optional<int32_t> ms = ReadTime(value);
      if (!ms) return Refuse(NvxErr::InvalidTime, Quoted(value), Argument);
      Text = TimeText(*ms);
      return 0;
    }
    case ctTimeStamp: {
      std::optional<std::string> read = ReadTimeStamp(value);
      if (!read) return Refuse(NvxErr::InvalidTimeStamp, Quoted(value), Argument);
      Text = std::move(*read);
      return 0;
    }
    default:
      break;
  }
  if (IsIntegerType(Type)) {
    bool fraction = false;
    // A text of blanks alone is refused here, so value has a first character in the lines below.
    if (!IsNumber(value, fraction)) return Refuse(NvxErr::InvalidNumber, Quoted(value), Argument);
    // A fraction would be rounded away: refused rather than changed.
    if (fraction) return Refuse(NvxErr::TypeMismatch, Quoted(value) + " -> Integer", Argument);
    // "+5" is stored as "5" and " 42 " as "42". The new string is built before it replaces the
    // text that value points into.
    if (value.front() == '+') Text = std::string(value.substr(1));
    else if (value.size() != Text.size()) Text = std::string(value);
  }
  return 0;
}

bool IsTextType(int16_t Type) { return Type == ctChar || Type == ctString || Type == ctWideString; }

// ctChar holds one character whatever its Size says. For the other types a size of 0 sets no
// limit, as the callers test for more than 0.
int32_t LongestText(const TNvxImportColumn& Column) { return Column.Type == ctChar ? 1 : Column.Size; }

} // namespace

int16_t NvxImportValue(const TNvxImportColumn& Column, std::string& Text, std::string& Argument) {
  if (IsTextType(Column.Type)) {
    // Counted in bytes of code page 1252, blanks included, as texts are not trimmed.
    if (LongestText(Column) > 0 && static_cast<int64_t>(Text.size()) > LongestText(Column))
      return Refuse(NvxErr::ValueOutsideAdmittedRange, Quoted(Text), Argument); // it would be cut
    return 0;
  }
  return CheckValue(Column.Type, Text, Argument);
}

int16_t NvxImportValue(const TNvxImportColumn& Column, std::u16string& Text, std::string& Argument) {
  if (IsTextType(Column.Type)) {
    // Counted in UTF-16 units. One unit more than the message shows is converted, so Quoted still
    // sees that the text is too long and adds "...", without converting all of it.
    if (LongestText(Column) > 0 && static_cast<int64_t>(Text.size()) > LongestText(Column))
      return Refuse(NvxErr::ValueOutsideAdmittedRange, Quoted(NvxWideToAnsi(Text.substr(0, kLongestArgument + 1))),
                    Argument);
    return 0;
  }
  // Other types leave before the conversion below, so characters that code page 1252 lacks are not
  // lost from them.
  if (Column.Type != ctBoolean && Column.Type != ctDate && Column.Type != ctTime && Column.Type != ctTimeStamp &&
      !IsIntegerType(Column.Type))
    return 0;
  // The check works on a copy, so a refused value leaves Text as it was read.
  std::string text = NvxWideToAnsi(Text);
  if (const int16_t refused = CheckValue(Column.Type, text, Argument); refused != 0) return refused;
  Text = NvxAnsiToWide(text);
  return 0;
}

} // namespace nvx::external
