// Dates and times as text: the format modes, the display and canonical
// formats, and the parsers.

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/AsciiCase.h"

namespace {

// Both modes are stored as given. The functions that pick a format treat values outside -1 to 3 as
// 0.
std::atomic<int32_t> gDateMode{0};
std::atomic<int32_t> gTimeMode{0};

// Both never destroyed, as every static that a session's close may reach at
// the process's end (storage/NvxSession.h).
std::mutex& SystemFormatsLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

// Hold SystemFormatsLock while using the reference; the two accessors below do so and pass copies
// in and out.
TNvxSystemDateFormats& SystemFormats() {
  static TNvxSystemDateFormats& formats = *new TNvxSystemDateFormats;
  return formats;
}

// Text is in a single-byte code page, so cutting at a byte count cannot split a character.
std::string Cut(std::string text, size_t maximum) {
  if (text.size() > maximum) text.resize(maximum);
  return text;
}

int32_t PrecisionIndex(TNvxTimePrecision Precision) {
  // The result, 1 to 4, serves as a column number in the format table, so out-of-range precisions
  // must be clamped first.
  return std::clamp(static_cast<int32_t>(Precision), 1, 4);
}

using platform::AsciiUpper;

// Collects the digits from the last to the first, pads with zeros, then writes them in reverse.
// The sign comes before the padding: -5 with two digits gives "-05".
void AppendNumber(std::string& out, int64_t value, int minDigits) {
  char digits[24];
  int n = 0;
  // Negating in unsigned arithmetic also handles the smallest 64-bit value, which has no positive
  // counterpart.
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The loop body runs at least once, so that 0 still yields a digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < minDigits) digits[n++] = '0';
  if (value < 0) out += '-';
  while (n > 0) out += digits[--n];
}

// The values a format can ask for. Fields that the caller leaves alone stay 0 and would print as
// 0.
struct TFields {
  int32_t Year = 0, Month = 0, Day = 0;
  int64_t Hour = 0;
  int32_t Minute = 0, Second = 0, MilliSecond = 0;
};

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  // at must not exceed the text's length, or this unsigned subtraction would wrap around.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (AsciiUpper(text[at + i]) != AsciiUpper(word[i])) return false;
  return true;
}

// Writes the fields by a format of the notation described with TNvxSystemDateFormats.
std::string FormatFields(std::string_view format, const TFields& f) {
  // The marker usually stands after the hours, as in "h:nn am/pm", so the whole format is searched
  // before any hour is written.
  bool twelveHours = false;
  for (size_t i = 0; i < format.size(); ++i)
    if (StartsWithNoCase(format, i, "am/pm")) twelveHours = true;
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const size_t close = format.find(c, i + 1);
      // An unclosed quote takes the rest of the format as literal text; i then passes the end and
      // the loop stops.
      const size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // This test must come before the letter switch, which would otherwise take the "m" of the
    // marker for the month. The case of its first letter decides between "AM" and "am".
    if (StartsWithNoCase(format, i, "am/pm")) {
      const bool upper = c == 'A';
      out += f.Hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    const char letter = AsciiUpper(c);
    // The length of a run of the same letter, in either case, selects the padding: for day 5, "d"
    // writes 5 and "dd" writes 05.
    size_t run = 1;
    while (i + run < format.size() && AsciiUpper(format[i + run]) == letter) ++run;
    switch (letter) {
    case 'D': AppendNumber(out, f.Day, run >= 2 ? 2 : 1); break;
    case 'M': AppendNumber(out, f.Month, run >= 2 ? 2 : 1); break;
    case 'Y':
      // Three or more letters write the full year with at least four digits; one or two write its
      // last two digits, so 2005 becomes 05.
      if (run >= 3) {
        AppendNumber(out, f.Year, 4);
      } else {
        AppendNumber(out, f.Year % 100, 2);
      }
      break;
    case 'H': {
      int64_t hour = f.Hour;
      // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1. Hours from 24 upwards
      // stay as they are.
      if (twelveHours && hour < 24) hour = hour % 12 == 0 ? 12 : hour % 12;
      AppendNumber(out, hour, run >= 2 ? 2 : 1);
      break;
    }
    case 'N': AppendNumber(out, f.Minute, run >= 2 ? 2 : 1); break;
    case 'S': AppendNumber(out, f.Second, run >= 2 ? 2 : 1); break;
    // 7 milliseconds print as 007 with "zzz" and as 7 with fewer letters.
    case 'Z': AppendNumber(out, f.MilliSecond, run >= 3 ? 3 : 1); break;
    // Characters without a meaning are copied in their original form, repeated ones included.
    default: out.append(format.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

TFields TimeFields(int32_t Milliseconds) {
  const TNvxTimeParts t = NvxDecodeTimeMs(Milliseconds);
  return {0, 0, 0, t.Hour, t.Minute, t.Second, t.MilliSecond};
}

} // namespace

// ---- modes and formats

void NvxSetDateTimeModes(int32_t DateMode, int32_t TimeMode) noexcept {
  gDateMode = DateMode;
  gTimeMode = TimeMode;
}

int32_t NvxDateMode() noexcept { return gDateMode; }
int32_t NvxTimeMode() noexcept { return gTimeMode; }

void NvxSetSystemDateFormats(const TNvxSystemDateFormats& Formats) {
  std::lock_guard guard(SystemFormatsLock());
  SystemFormats() = Formats;
}

// Returns a copy made under the lock, so that the caller can go on using it while another thread
// replaces the formats.
TNvxSystemDateFormats NvxSystemDateFormats() {
  std::lock_guard guard(SystemFormatsLock());
  return SystemFormats();
}

std::string NvxDateFormatString() {
  switch (NvxDateMode()) {
  case -1: return NvxSystemDateFormats().ShortDateFormat;
  case 1: return "d.mm.yy";
  case 2: return "m/d/yy";
  case 3: return "yyyy-mm-dd";
  default: return "dd.mm.yyyy";
  }
}

std::string NvxTimeFormatString(TNvxTimePrecision Precision) {
  const int32_t p = PrecisionIndex(Precision);
  // Rows are the time modes 0 to 3, columns the precisions from hours to milliseconds.
  static constexpr const char* kFormats[4][4] = {
      {"hh", "hh:nn", "hh:nn:ss", "hh:nn:ss.zzz"},
      {"h", "h:nn", "h:nn:ss", "h:nn:ss,zzz"},
      {"h am/pm", "h:nn am/pm", "h:nn:ss am/pm", "h:nn:ss.zzz am/pm"},
      {"h", "h:nn", "h:nn:ss", "h:nn:ss.zzz"},
  };
  const int32_t mode = NvxTimeMode();
  if (mode == -1) {
    TNvxSystemDateFormats system = NvxSystemDateFormats();
    // The system formats know only a short and a long form: hours and minutes use the short one,
    // seconds and milliseconds the long one. Precision therefore does not decide exactly which
    // parts appear.
    return p <= 2 ? system.ShortTimeFormat : system.LongTimeFormat;
  }
  return kFormats[mode >= 0 && mode <= 3 ? mode : 0][p - 1];
}

std::string NvxWeekdayName(int32_t DayNumber) {
  // The names begin with Sunday, so the shift is 5 instead of the 4 used for Monday-based
  // weekdays. Day 719529 gives 719534 mod 7 = 4, "Donnerstag". The second modulo keeps the index
  // from 0 to 6 for negative day numbers.
  const int32_t index = static_cast<int32_t>(((int64_t{DayNumber} + 5) % 7 + 7) % 7);
  return Cut(NvxSystemDateFormats().LongDayNames[static_cast<size_t>(index)], 10);
}

// ---- formatting

std::string NvxDateToStr(int32_t Date) {
  const TNvxDateParts d = NvxUnpackDate(Date);
  // Only the year is tested; unlike NvxDateToDisplayStr, this prints month and day as stored,
  // without a calendar check.
  if (d.Year <= 0) return {};
  std::string text;
  AppendNumber(text, d.Day, 2);
  text += '.';
  AppendNumber(text, d.Month, 2);
  text += '.';
  AppendNumber(text, d.Year, 4);
  return text;
}

std::string NvxDateToDisplayStr(int32_t Date) {
  const TNvxDateParts d = NvxUnpackDate(Date);
  // The checked encoding serves only as a test here, so that a damaged packed date shows as empty
  // text.
  if (d.Year == 0 || NvxEncodeDateChecked(d.Year, d.Month, d.Day) == -1) return {};
  TFields f;
  f.Year = d.Year;
  f.Month = d.Month;
  f.Day = d.Day;
  return Cut(FormatFields(NvxDateFormatString(), f), 10);
}

std::string NvxTicksToStr(int64_t Ticks, TNvxTimePrecision Precision) {
  if (Ticks < 0) return {};
  // Parts below the precision are cut off, not rounded: 1.999 seconds print as 00:00:01 at
  // seconds. Hours are not wrapped, so 36 hours print as 36.
  const TNvxTickParts t = NvxDecodeTicks(Ticks);
  const int32_t p = PrecisionIndex(Precision);
  std::string text;
  AppendNumber(text, t.Hours, 2);
  if (p >= 2) {
    text += ':';
    AppendNumber(text, t.Minutes, 2);
  }
  if (p >= 3) {
    text += ':';
    AppendNumber(text, t.Seconds, 2);
  }
  if (p >= 4) {
    text += '.';
    AppendNumber(text, t.Milliseconds, 3);
  }
  return Cut(std::move(text), 20);
}

std::string NvxTimeMsToStr(int32_t Milliseconds, TNvxTimePrecision Precision) {
  return NvxTicksToStr(NvxMsToTicks(Milliseconds), Precision);
}

std::string NvxTimeMsToDisplayStr(int32_t Milliseconds, TNvxTimePrecision Precision) {
  if (Milliseconds < 0) return {};
  return Cut(FormatFields(NvxTimeFormatString(Precision), TimeFields(Milliseconds)), 20);
}

std::string NvxTimeStampToStr(const TNvxTimeStampRec& Stamp, TNvxTimePrecision Precision) {
  std::string text = NvxDateToStr(Stamp.Date);
  // Without a date the text begins directly with the time. NvxStrToTimeStamp looks for this same
  // "_" when reading.
  if (!text.empty()) text += '_';
  text += NvxTimeMsToStr(Stamp.Time, Precision);
  return Cut(std::move(text), 30);
}

std::string NvxTimeStampToDisplayStr(const TNvxTimeStampRec& Stamp, TNvxTimePrecision Precision) {
  std::string text = NvxDateToDisplayStr(Stamp.Date);
  // A time alone therefore shows as empty text here, while NvxTimeStampToStr would write the time.
  if (text.empty()) return text;
  text += NvxDateMode() == 0 && NvxTimeMode() == 0 ? '_' : ' ';
  text += NvxTimeMsToDisplayStr(Stamp.Time, Precision);
  return Cut(std::move(text), 30);
}

void NvxPutTwoDigits(int32_t Number, std::string& Text, int32_t Position) {
  // The second digit goes to index Position, hence the + 1 in the check. Writing 7 at position 4
  // of "00:00" gives "00:07".
  hvPrecondition(Number >= 0 && Number <= 99 && Position >= 1 && static_cast<size_t>(Position) + 1 <= Text.size(),
                 "NvxPutTwoDigits: number or position out of range");
  Text[static_cast<size_t>(Position) - 1] = static_cast<char>('0' + Number / 10);
  Text[static_cast<size_t>(Position)] = static_cast<char>('0' + Number % 10);
}

// ---- parsing

int32_t NvxScanNumber(std::string_view Text, char Separator, int32_t& Position) noexcept {
  const int64_t length = static_cast<int64_t>(Text.size());
  auto within = [&](int64_t p) { return p >= 1 && p <= length; };
  if (Separator != 0) {
    // A missing separator and a number 0 both return 0; the caller can tell them apart by whether
    // Position moved.
    if (!within(Position) || Text[static_cast<size_t>(Position) - 1] != Separator) return 0;
    // The separator counts as read even when no digit follows, so "12:" is used up completely with
    // a second number of 0.
    ++Position;
  }
  int32_t value = 0;
  // The limit is tested before each digit, so the value cannot exceed 99,999 and cannot overflow:
  // of "123456" it reads 12345 and stops before the 6.
  while (within(Position) && value < 10'000 && NvxIsDigit(Text[static_cast<size_t>(Position) - 1])) {
    value = value * 10 + (Text[static_cast<size_t>(Position) - 1] - '0');
    ++Position;
  }
  return value;
}

namespace {

// A field read by the scanner, and what the text showed of it.
struct TScanned {
  int32_t Value = 0;
  // Number of digits read, without the separator. It tells a short year such as 24 from one
  // written out as 0024.
  int32_t Digits = 0;
  bool SeparatorSeen = false;
};

TScanned ScanField(std::string_view text, char separator, int32_t& position) {
  const int32_t before = position;
  TScanned field;
  field.Value = NvxScanNumber(text, separator, position);
  // NvxScanNumber leaves the position alone when the separator is missing, so any movement proves
  // that it was there.
  field.SeparatorSeen = separator != 0 && position > before;
  field.Digits = position - before - (field.SeparatorSeen ? 1 : 0);
  return field;
}

// Positions are 1-based, so one past the length means that nothing is left unread.
bool UsedUp(std::string_view text, int32_t position) { return static_cast<size_t>(position) == text.size() + 1; }

// 29 becomes 2029, 30 becomes 1930, and years of 100 and above stay unchanged.
int32_t PivotYear(int32_t year) { return year < 30 ? year + 2000 : (year < 100 ? year + 1900 : year); }

bool DayFitsMonth(int32_t year, int32_t month, int32_t day) {
  return day >= 1 && month >= 1 && month <= 12 && day <= NvxDaysInMonth(year, month);
}

} // namespace

int32_t NvxStrToDate(std::string_view Text, int32_t& Date) noexcept {
  Date = 0;
  if (Text.empty()) return 0;
  // A point takes precedence over a slash, and the hyphen is the fallback. The separator found
  // also decides the order of the fields.
  char separator = '-';
  if (Text.find('.') != std::string_view::npos) {
    separator = '.';
  } else if (Text.find('/') != std::string_view::npos) {
    separator = '/';
  }
  int32_t position = 1;
  const TScanned first = ScanField(Text, 0, position);
  const TScanned second = ScanField(Text, separator, position);
  const TScanned third = ScanField(Text, separator, position);
  // Starts from the d.m.y order; the branches below rearrange the fields for the other two.
  int32_t day = first.Value, month = second.Value;
  TScanned year = third;
  if (separator == '/') {
    month = first.Value;
    day = second.Value;
  } else if (separator == '-') {
    year = first;
    year.SeparatorSeen = true; // the leading field has no separator to miss
    month = second.Value;
    day = third.Value;
  }
  // Rejects trailing characters, and years beyond four digits, which the scanner can still return.
  if (!UsedUp(Text, position) || year.Value > 9999) return 1;
  int32_t y = year.Value;
  // Only a year field that is present is expanded: "1.2." counts its empty year as 00 and gives
  // 2000, while "1.2" keeps year 0.
  if (year.SeparatorSeen && year.Digits <= 2) y = PivotYear(y);
  if (!DayFitsMonth(y, month, day)) return 1;
  Date = NvxPackDate(y, month, day);
  return 0;
}

int32_t NvxParseTimeParts(std::string_view Text, TNvxTimeTextParts& Parts) noexcept {
  // Cleared first and filled only at the end, so that each error return leaves all parts 0.
  Parts = {};
  int32_t position = 1;
  int32_t hour = NvxScanNumber(Text, 0, position);
  const int32_t minute = NvxScanNumber(Text, ':', position);
  const int32_t second = NvxScanNumber(Text, ':', position);
  // The digits after the point are a count of milliseconds, not a decimal fraction: ".5" means 5
  // milliseconds.
  const int64_t ticks = int64_t{NvxScanNumber(Text, '.', position)} * kNvxTicksPerMs;
  const bool partsFit = minute <= 59 && second <= 59 && ticks < kNvxTicksPerSecond;
  // What is left after the numbers decides the form: nothing for the 24-hour clock, exactly three
  // characters for a blank with AM or PM. Any other length is an error.
  const size_t rest = Text.size() + 1 - static_cast<size_t>(position);
  if (rest == 0) {
    // 24 is allowed as an hour only for exactly 24:00:00, the end of the day.
    const bool midnightAtEnd = hour == 24 && minute == 0 && second == 0 && ticks == 0;
    if (!((hour <= 23 && partsFit) || midnightAtEnd)) return 1;
  } else if (rest == 3) {
    const std::string_view suffix = Text.substr(static_cast<size_t>(position) - 1);
    const char half = AsciiUpper(suffix[1]);
    if (suffix[0] != ' ' || (half != 'A' && half != 'P') || AsciiUpper(suffix[2]) != 'M') return 1;
    if (hour < 1 || hour > 12 || !partsFit) return 1;
    // 12 must become 0 before the PM shift: 12 AM is then hour 0 and 12 PM is hour 12.
    if (hour == 12) hour = 0;
    if (half == 'P') hour += 12;
  } else {
    return 1;
  }
  Parts = {hour, minute, second, ticks};
  return 0;
}

int32_t NvxStrToTimeMs(std::string_view Text, int32_t& Milliseconds) noexcept {
  TNvxTimeTextParts p;
  const int32_t result = NvxParseTimeParts(Text, p);
  // A failed parse leaves the parts at 0, so this stores 0 without a separate test. "24:00" gives
  // 86,400,000.
  Milliseconds =
      static_cast<int32_t>(p.Ticks / kNvxTicksPerMs) + p.Hour * 3'600'000 + p.Minute * 60'000 + p.Second * 1000;
  return result;
}

int32_t NvxStrToTicks(std::string_view Text, int64_t& Ticks) noexcept {
  TNvxTimeTextParts p;
  const int32_t result = NvxParseTimeParts(Text, p);
  Ticks = p.Hour * kNvxTicksPerHour + p.Minute * kNvxTicksPerMinute + p.Second * kNvxTicksPerSecond + p.Ticks;
  return result;
}

int32_t NvxStrToMinutes(std::string_view Text, int16_t& Minutes) noexcept {
  Minutes = 0;
  if (Text.empty()) return 0;
  int32_t position = 1;
  int32_t hour = NvxScanNumber(Text, 0, position);
  int32_t minute = 0;
  const size_t length = Text.size();
  // A colon selects the 24-hour form, which must end after the minutes. Without one, AM or PM is
  // required, and a point may introduce the minutes.
  if (static_cast<size_t>(position) <= length && Text[static_cast<size_t>(position) - 1] == ':') {
    minute = NvxScanNumber(Text, ':', position);
    if (!UsedUp(Text, position)) return 1;
  } else {
    minute = NvxScanNumber(Text, '.', position);
    while (static_cast<size_t>(position) <= length && Text[static_cast<size_t>(position) - 1] == ' ') ++position;
    // Both letters of the marker must still be there before they are read.
    if (length + 1 - static_cast<size_t>(position) < 2) return 1;
    const char first = AsciiUpper(Text[static_cast<size_t>(position) - 1]);
    const char second = AsciiUpper(Text[static_cast<size_t>(position)]);
    if ((first != 'A' && first != 'P') || second != 'M') return 1;
    if (hour == 12) hour = 0;
    if (first == 'P') hour += 12;
  }
  // "5.30 PM" arrives here as 17 and 30 and gives 1050. 24:00 gives 1440, the largest result,
  // which fits 16 bits.
  if (!((hour <= 23 && minute <= 59) || (hour == 24 && minute == 0))) return 1;
  Minutes = static_cast<int16_t>(hour * 60 + minute);
  return 0;
}

int32_t NvxStrToTimeStamp(std::string_view Text, TNvxTimeStampRec& Stamp) noexcept {
  Stamp = {};
  if (Text.empty()) return 0;
  // p: the 1-based position of the separator; length + 1 for a date alone, 0 for a time alone.
  size_t p = Text.find('_');
  // "_" is tried before the blank, so that "29.02.2024_1:05 PM" is split after the date and not
  // before the PM.
  if (p == std::string_view::npos) p = Text.find(' ');
  if (p != std::string_view::npos) {
    ++p;
  } else {
    // Without a joiner, a colon marks a time alone; otherwise the whole text is taken as a date.
    p = Text.find(':') == std::string_view::npos ? Text.size() + 1 : 0;
  }
  // A joiner at the very start leaves no date in front of it.
  if (p == 1) return 1;
  std::string_view timeText = Text;
  if (p == 0) {
    Stamp.Date = kNvxDateOfYearOne;
  } else {
    // p is 1-based: the date ends just before the joiner, and Substr(p), which counts from 0,
    // starts just after it.
    if (NvxStrToDate(Text.substr(0, p - 1), Stamp.Date) != 0) return 1;
    timeText = p <= Text.size() ? Text.substr(p) : std::string_view();
  }
  if (timeText.empty()) return 0;
  // When only the time fails, the result is 1 and Time is 0, but Date keeps the date already read.
  return NvxStrToTimeMs(timeText, Stamp.Time);
}

namespace {

// The order of day, month and year in a date format, as "dmy", "mdy" or
// "ymd", and its separator; false when the format does not show all three.
bool DateOrder(std::string_view format, std::string& order, char& separator) {
  order.clear();
  separator = 0;
  for (char c : format) {
    const char letter = AsciiUpper(c);
    if (letter == 'D' || letter == 'M' || letter == 'Y') {
      const char field = static_cast<char>(letter - 'A' + 'a');
      // Only the first appearance of each letter counts, so "dd.mm.yyyy" gives "dmy" with a point
      // as separator.
      if (order.find(field) == std::string::npos) order += field;
    } else if (separator == 0 && c != '"' && c != '\'') {
      separator = c;
    }
  }
  return order.size() == 3 && separator != 0;
}

// Takes the first character that is neither a time letter nor a blank, so "hh:nn:ss" gives the
// colon; a format without one falls back to the colon as well.
char TimeSeparator(std::string_view format) {
  for (char c : format) {
    const char u = AsciiUpper(c);
    if (u != 'H' && u != 'N' && u != 'S' && u != 'Z' && c != ' ') return c;
  }
  return ':';
}

// 1 to MaxDigits digits at position (0-based), advancing it.
bool ReadDigits(std::string_view text, size_t& position, int maxDigits, int32_t& value, int& digits) {
  value = 0;
  digits = 0;
  // Stops after maxDigits even if more digits follow; the caller then finds a digit where it
  // expects a separator or the end, and refuses the text.
  while (position < text.size() && digits < maxDigits && NvxIsDigit(text[position])) {
    value = value * 10 + (text[position++] - '0');
    ++digits;
  }
  return digits > 0;
}

// A date in the system short date format's order and separator, optionally
// followed by blanks and a time h:n[:s] with the long time format's separator.
bool ParseSystemDateTime(std::string_view text, TNvxTimeStampRec& stamp) {
  // One copy serves both the date and the time part, so they come from the same settings even if
  // another thread changes them meanwhile.
  const TNvxSystemDateFormats formats = NvxSystemDateFormats();
  std::string order;
  char separator;
  if (!DateOrder(formats.ShortDateFormat, order, separator)) return false;
  int32_t year = 0, month = 0, day = 0;
  size_t at = 0;
  for (size_t i = 0; i < 3; ++i) {
    // The index is tested before the character is read, and the separator is consumed by the same
    // comparison.
    if (i > 0 && (at >= text.size() || text[at++] != separator)) return false;
    int32_t value;
    int digits;
    if (!ReadDigits(text, at, order[i] == 'y' ? 4 : 2, value, digits)) return false;
    switch (order[i]) {
    case 'y': year = digits <= 2 ? PivotYear(value) : value; break;
    case 'm': month = value; break;
    default: day = value; break;
    }
  }
  const int32_t date = NvxEncodeDateChecked(year, month, day);
  if (date == -1) return false;
  int32_t time = 0;
  if (at < text.size()) {
    if (text[at] != ' ') return false;
    while (at < text.size() && text[at] == ' ') ++at;
    const char timeSeparator = TimeSeparator(formats.LongTimeFormat);
    int32_t parts[3] = {0, 0, 0};
    int count = 0, n;
    while (count < 3) {
      // A missing separator ends the loop; whether enough parts were read is decided after it.
      if (count > 0 && (at >= text.size() || text[at] != timeSeparator)) break;
      if (count > 0) ++at;
      if (!ReadDigits(text, at, 2, parts[count], n)) return false;
      ++count;
    }
    // Hours and minutes are the least accepted. Leftover text such as " PM" also fails here and
    // goes to the general parser.
    if (count < 2 || at != text.size()) return false;
    time = NvxEncodeTimeMs(parts[0], parts[1], parts[2], 0);
    // NvxEncodeTimeMs returns -1 for hour 24, so the end of the day has to be put in before the
    // error test below.
    if (parts[0] == 24 && parts[1] == 0 && parts[2] == 0) time = kNvxMsPerDay;
    if (time == -1) return false;
  }
  // Written only on success, so a failed attempt leaves the caller's stamp untouched.
  stamp = {date, time};
  return true;
}

} // namespace

int32_t NvxStrToTimeStampW(std::u16string_view Text, TNvxTimeStampRec& Stamp) {
  Stamp = {};
  if (Text.empty()) return 0;
  const std::string text = NvxWideToAnsi(Text);
  // The system order goes first because it can read the same text differently: with a short format
  // of "dd/mm/yyyy", "03/04/2024" is 3 April, while NvxStrToTimeStamp would read 4 March.
  if (ParseSystemDateTime(text, Stamp)) return 0;
  return NvxStrToTimeStamp(text, Stamp);
}
