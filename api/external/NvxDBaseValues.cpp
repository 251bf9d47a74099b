/*
 * Translates between engine values given as text and the fixed-width bytes of dBase fields, and
 * between column types and field descriptors. Encoded values fill the field's width exactly, which
 * the record buffer relies on; a number or date that cannot be represented raises ETable, while
 * character text is cut to fit. Decoding strips the padding and gives empty text for a blank
 * field. The type mapping does not return to its start: a small integer is written as N of length
 * 6, which reads back as an integer.
 */
#include "api/external/NvxDBaseValues.h"

#include <algorithm>

#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"

namespace nvx::external {
namespace {

constexpr uint8_t kMaxCharLength = 254;
constexpr uint8_t kMaxNumberLength = 15;


std::string_view Trimmed(std::string_view Text) {
  const size_t begin = Text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return Text.substr(begin, Text.find_last_not_of(' ') - begin + 1);
}

[[noreturn]] void Refuse(int32_t Code) { throw ETable("Error while setting dBase field value.", Code); }

TNvxDBaseField Field(char Type, int32_t Length, int32_t Decimals = 0) {
  TNvxDBaseField field;
  field.Type = Type;
  // The descriptor keeps the length in one byte, hence the limit of 255.
  field.Length = static_cast<uint8_t>(std::clamp(Length, 0, 255));
  field.Decimals = static_cast<uint8_t>(Decimals);
  return field;
}

// A decimal text ("-12.5", "3,25") rounded half away from zero to Decimals
// places, in the field's width; exact (no binary floating point between).
std::string EncodeNumber(const TNvxDBaseField& Field, std::string_view Text) {
  // The work is done on digit strings. "-12.345" with 2 decimals splits into "12" and "345", is
  // joined as "1234", rounded up to "1235" and put together again as "-12.35".
  std::string_view number = Trimmed(Text);
  bool negative = false;
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  std::string whole;
  std::string fraction;
  bool inFraction = false;
  for (const char ch : number) {
    // Point and comma both start the fraction, but only once: "1.234,5" is refused as no number.
    if (NvxIsDigit(ch)) (inFraction ? fraction : whole) += ch;
    else if ((ch == '.' || ch == ',') && !inFraction) inFraction = true;
    else Refuse(NvxErr::InvalidNumber);
  }
  if (whole.empty() && fraction.empty()) Refuse(NvxErr::InvalidNumber);
  if (whole.empty()) whole = "0";
  const size_t places = Field.Decimals;
  // Must be decided before resize drops the digit. The first dropped digit alone counts, so 0.449
  // with one decimal gives 0.4.
  const bool roundUp = fraction.size() > places && fraction[places] >= '5';
  fraction.resize(places, '0');
  std::string digits = whole + fraction;
  if (roundUp) {
    // Carries the rounding to the left through nines. 9.99 with one decimal has the digits "99",
    // which become "00" and then "100" with the inserted 1, giving "10.0".
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
  }
  std::string integer = digits.substr(0, digits.size() - places);
  // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  const std::string decimals = digits.substr(digits.size() - places);
  // Tested after rounding, so that -0.004 with 2 decimals is written as "0.00" without a sign.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = (negative && !zero ? "-" : "") + integer + (places > 0 ? "." + decimals : "");
  // Sign and point count towards the width; a number that is too long is refused, since cutting it
  // would change its value.
  if (text.size() > Field.Length) Refuse(NvxErr::ValueOutsideAdmittedRange);
  return std::string(Field.Length - text.size(), ' ') + text;
}

// dd.mm.yyyy (a date and time too) as yyyymmdd.
std::string EncodeDate(const TNvxDBaseField& Field, std::string_view Text) {
  const std::string_view date = Trimmed(Text);
  if (date.empty()) return std::string(Field.Length, ' ');
  // The length test comes first because the others index into the text. A time behind the tenth
  // character is ignored: "31.12.2024 08:15" gives "20241231".
  const bool shaped = date.size() >= 10 && date[2] == '.' && date[5] == '.' &&
                      std::all_of(date.begin(), date.begin() + 10, [](char ch) { return NvxIsDigit(ch) || ch == '.'; });
  if (!shaped || Field.Length != 8) Refuse(NvxErr::InvalidDate);
  return std::string(date.substr(6, 4)) + std::string(date.substr(3, 2)) + std::string(date.substr(0, 2));
}

char EncodeLogical(std::string_view Text) {
  const std::string_view value = Trimmed(Text);
  if (value.empty()) return ' ';
  const char first = value[0];
  return (first == 'T' || first == 't' || first == 'J' || first == 'j') ? 'T' : 'F';
}

std::string DecodeDate(std::string_view Bytes) {
  const std::string_view date = Trimmed(Bytes);
  if (date.empty()) return {};
  // Content that is not eight digits is handed on as it stands instead of being rearranged.
  if (date.size() != 8 || !std::all_of(date.begin(), date.end(), NvxIsDigit)) return std::string(date);
  return std::string(date.substr(6, 2)) + "." + std::string(date.substr(4, 2)) + "." + std::string(date.substr(0, 4));
}

std::string DecodeLogical(std::string_view Bytes) {
  const char first = Bytes.empty() ? ' ' : Bytes[0];
  switch (first) {
    case 'T': case 't': case 'J': case 'j': case 'Y': case 'y': return "True";
    case 'F': case 'f': case 'N': case 'n': return "False";
    default: return ""; // blank or "?": no value
  }
}

} // namespace

TNvxDBaseField NvxDBaseFieldFor(int16_t Type, int32_t Size) {
  switch (Type) {
    case kExtChar: return Field('C', 1);
    case kExtString:
    case kExtWideString: return Field('C', std::clamp(Size, 1, static_cast<int32_t>(kMaxCharLength)));
    case kExtSmallInt: return Field('N', 6);
    case kExtFloat: {
      // Size packs digits * 16 + decimals: 162 means 10 digits with 2 decimals and gives a length
      // of 12, with two places for sign and point. Without digits, as in Size 2, the length is 15.
      const int32_t digits = Size / 16;
      const int32_t length = digits > 0 ? std::min(digits + 2, static_cast<int32_t>(kMaxNumberLength)) : kMaxNumberLength;
      // Capping the decimals at length - 2 leaves room for a leading digit and the point.
      return Field('N', length, std::min(Size % 16, length - 2));
    }
    case kExtByte: return Field('N', 3);
    case kExtBoolean: return Field('L', 1);
    case kExtDate:
    case kExtDateTime: return Field('D', 8);
    case kExtMemo:
    case kExtWideMemo: return Field('M', 10);
    case kExtEnum: return Field('C', 40);
    case kExtRecordId:
    case kExtLink: return Field('N', 10);
    case kExtBlob: return Field('C', 9);
    case kExtRelation: return Field('C', 255);
    case kExtTime: return Field('C', 5);
    case kExtInteger: return Field('N', 11);
    case kExtLargeInt: return Field('N', 20);
    case kExtGuid: return Field('C', 38);
    default: throw ETable("The column type " + std::to_string(Type) + " has no dBase field", NvxErr::DbaseCannotHoldStructure);
  }
}

int16_t NvxDBaseColumnType(const TNvxDBaseField& Field) {
  switch (Field.Type) {
    case 'C': return Field.Length == 1 ? kExtChar : kExtString;
    case 'D': return kExtDate;
    case 'L': return kExtBoolean;
    case 'M': return kExtMemo;
    default: // F and N
      // Decimals or width decide: N 4 without decimals is a small integer, N 5 an integer, and N 9
      // or N 4 with one decimal a float.
      if (Field.Decimals > 0 || Field.Length > 8) return kExtFloat;
      if (Field.Length >= 5 || Field.Length == 0) return kExtInteger;
      return Field.Length >= 3 ? kExtSmallInt : kExtByte;
  }
}

std::string NvxDBaseFieldName(std::string_view ColumnName, const std::vector<std::string>& Taken) {
  std::string name;
  for (const char ch : ColumnName) name += NvxTransliterateChar(ch);
  for (char& ch : name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // Whatever is still no letter, digit or underscore becomes an underscore: "net price" gives
    // "NET_PRICE".
    if (!((ch >= 'A' && ch <= 'Z') || NvxIsDigit(ch) || ch == '_')) ch = '_';
  }
  if (name.empty()) name = "FIELD";
  name.resize(std::min<size_t>(name.size(), 10));
  std::string result = name;
  for (int n = 2; std::find(Taken.begin(), Taken.end(), result) != Taken.end(); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The suffix replaces the end of a long name to stay within 10 characters: when "CUSTOMER_N"
    // is taken, "CUSTOMER_2" is tried, and later "CUSTOME_10".
    result = name.substr(0, 10 - suffix.size()) + suffix;
  }
  return result;
}

std::string NvxDBaseEncodeValue(const TNvxDBaseField& Field, std::string_view Text) {
  if (Field.Length == 0) return {};
  switch (Field.Type) {
    case 'D': return EncodeDate(Field, Text);
    case 'L': return std::string(Field.Length, ' ').replace(0, 1, 1, EncodeLogical(Text));
    case 'N':
    case 'F':
      // A blank number stays blank, which keeps it distinct from 0; EncodeNumber would refuse it.
      if (Trimmed(Text).empty()) return std::string(Field.Length, ' ');
      return EncodeNumber(Field, Text);
    default: {
      std::string value(Text.substr(0, std::min<size_t>(Text.size(), Field.Length)));
      value.resize(Field.Length, ' ');
      return value;
    }
  }
}

std::string NvxDBaseDecodeValue(const TNvxDBaseField& Field, std::string_view Bytes) {
  switch (Field.Type) {
    case 'D': return DecodeDate(Bytes);
    case 'L': return DecodeLogical(Bytes);
    case 'N':
    case 'F': return std::string(Trimmed(Bytes));
    default: {
      // Only trailing spaces are padding; leading ones belong to the text and are kept.
      const size_t end = Bytes.find_last_not_of(' ');
      return std::string(end == std::string_view::npos ? std::string_view() : Bytes.substr(0, end + 1));
    }
  }
}

} // namespace nvx::external
