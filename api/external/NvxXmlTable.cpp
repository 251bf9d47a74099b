/*
 * Writes table rows as an XML data packet. Open derives one attribute name per column and, in
 * write mode, starts the file with the field list; each Post appends one ROW element, and Close
 * adds the closing tags and commits, while Discard drops the file. A value is held as UTF-8 text,
 * brought into the packet's form by NvxXmlValue and then escaped by NvxXmlEscape. Field list and
 * rows must agree: both walk the columns in order, skip GUID columns and take names from
 * attributeNames_ by column index.
 */
#include "api/external/NvxXmlTable.h"

#include <algorithm>
#include <optional>

#include "api/external/NvxExtFileCommit.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace nvx::external {
namespace {

// Post gives every ROW this attribute itself, and XML forbids an attribute twice in one element,
// so no column may bear the name.
constexpr std::string_view kRowStateName = "RowState";

bool IsAsciiLetter(char Ch) noexcept { return (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z'); }

// Code page 1252 letters from 0xC0 on (but × and ÷) start and continue XML
// names; so do ASCII letters and "_"; digits, "-" and "." only continue them.
bool IsNameStart(char Ch) noexcept {
  // char may be signed; without the cast, letters from 0xC0 on could compare as negative numbers.
  const auto byte = static_cast<uint8_t>(Ch);
  return IsAsciiLetter(Ch) || Ch == '_' || (byte >= 0xC0 && byte != 0xD7 && byte != 0xF7);
}
bool IsNameChar(char Ch) noexcept { return IsNameStart(Ch) || NvxIsDigit(Ch) || Ch == '-' || Ch == '.'; }

// dd.mm.yyyy at the start of Text.
bool HasDateShape(std::string_view Text) noexcept {
  // The length test comes first and guards the fixed indexes. Only the shape is checked, not the
  // calendar, and text after the tenth character is allowed.
  if (Text.size() < 10 || Text[2] != '.' || Text[5] != '.') return false;
  for (const size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!NvxIsDigit(Text[i])) return false;
  return true;
}

// Needs a text that has passed HasDateShape: "31.12.2024" gives "20241231".
std::string DateDigits(std::string_view Text) {
  return std::string(Text.substr(6, 4)) + std::string(Text.substr(3, 2)) + std::string(Text.substr(0, 2));
}

// A display time (hh, hh:nn, hh:nn:ss or hh:nn:ss.zzz) as the packet's
// hh:nn:sszzz; nullopt for another text.
std::optional<std::string> PacketTime(std::string_view Text) {
  static constexpr char kSeparators[] = {':', ':', '.'};
  // Parts that the text leaves out keep these zeros: "12:34" becomes "12:34:00000" and
  // "12:34:56.789" becomes "12:34:56789".
  std::string parts[4] = {"", "00", "00", "000"};
  size_t at = 0;
  for (size_t part = 0; part < 4; ++part) {
    const size_t width = part == 3 ? 3 : 2;
    const std::string_view digits = Text.substr(at, width);
    if (digits.size() != width || !std::all_of(digits.begin(), digits.end(), NvxIsDigit)) return std::nullopt;
    parts[part] = std::string(digits);
    at += width;
    if (at == Text.size()) return parts[0] + ":" + parts[1] + ":" + parts[2] + parts[3];
    // The test for part 3 comes first because kSeparators has only three entries; text after the
    // milliseconds is refused.
    if (part == 3 || Text[at] != kSeparators[part]) return std::nullopt;
    // A text ending in a separator, such as "12:", leaves at equal to its size; the next substr is
    // then empty and the width test refuses it.
    ++at;
  }
  return std::nullopt;
}

} // namespace

// Works on single code page 1252 bytes and converts to UTF-8 only afterwards, as the name tests
// know no multi-byte characters. "1. Wert" becomes "_1._Wert".
std::string NvxXmlAttributeName(std::string_view Name, const std::vector<std::string>& Taken) {
  std::string name;
  for (const char ch : Name) name += IsNameChar(ch) ? ch : '_';
  if (name.empty() || !IsNameStart(name[0])) name.insert(name.begin(), '_');
  // Names beginning with "xml" are reserved.
  if (name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l')
    name.insert(name.begin(), '_');
  std::string result = NvxAnsiToUtf8(name);
  const auto taken = [&](const std::string& Candidate) {
    return Candidate == kRowStateName || std::find(Taken.begin(), Taken.end(), Candidate) != Taken.end();
  };
  // The number is added to the base name, not to the last candidate: a third column "Name" becomes
  // "Name_3", and a column "RowState" becomes "RowState_2".
  for (int n = 2; taken(result); ++n) result = NvxAnsiToUtf8(name) + "_" + std::to_string(n);
  return result;
}

std::string NvxXmlEscape(std::string_view Utf8) {
  std::string out;
  out.reserve(Utf8.size());
  for (const char ch : Utf8) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // A literal tab or line end in an attribute value would be turned into a blank by an XML
      // parser; a character reference survives.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // The cast keeps the bytes of multi-byte UTF-8 characters, all 0x80 or above, out of this
        // branch.
        if (static_cast<uint8_t>(ch) < 0x20) out += "\xEF\xBF\xBD";
        else out += ch;
    }
  }
  return out;
}

// Some results close the quote and open another attribute, relying on the caller's outer quotes:
// string" WIDTH="20 ends up as fieldtype="string" WIDTH="20".
std::string NvxXmlFieldType(int16_t Type, int32_t Size) {
  switch (Type) {
    case kExtString:
    case kExtWideString: return "string\" WIDTH=\"" + std::to_string(Size);
    case kExtSmallInt:
    case kExtByte: return "i2";
    case kExtFloat: return "r8";
    case kExtBoolean: return "boolean";
    case kExtDate: return "date";
    case kExtMemo:
    case kExtWideMemo: return "bin.hex\" SUBTYPE=\"Text";
    case kExtEnum: return "string\" WIDTH=\"40";
    case kExtRecordId:
    case kExtLink:
    case kExtInteger: return "i4";
    case kExtBlob: return "bin.hex\" SUBTYPE=\"Binary";
    case kExtTime: return "time";
    case kExtDateTime: return "dateTime";
    case kExtLargeInt: return "i8";
    default: return "";
  }
}

// Date and time texts that lack the expected shape, empty ones included, are passed through
// unchanged.
std::string NvxXmlValue(int16_t Type, std::string_view Text) {
  switch (Type) {
    case kExtString:
    case kExtMemo:
    case kExtEnum:
    case kExtWideString:
    case kExtWideMemo:
    case kExtSmallInt:
    case kExtByte:
    case kExtRecordId:
    case kExtInteger:
    case kExtLargeInt: return std::string(Text);
    case kExtFloat: {
      std::string value(Text);
      // Only the first comma changes: "1234,5" becomes "1234.5".
      if (const size_t comma = value.find(','); comma != std::string::npos) value[comma] = '.';
      return value;
    }
    // Only the first character counts; an empty value is written as FALSE.
    case kExtBoolean: return !Text.empty() && Text[0] == 'T' ? "TRUE" : "FALSE";
    case kExtDate: return HasDateShape(Text) ? DateDigits(Text) : std::string(Text);
    case kExtTime: return PacketTime(Text).value_or(std::string(Text));
    case kExtDateTime: {
      // dd.mm.yyyy, "_" or a blank, the time
      if (!HasDateShape(Text)) return std::string(Text);
      if (Text.size() == 10) return DateDigits(Text) + "T00:00:00000";
      // The character at index 10 is skipped without a test: "31.12.2024_12:34" gives
      // "20241231T12:34:00000".
      const std::optional<std::string> time = Text.size() > 11 ? PacketTime(Text.substr(11)) : std::nullopt;
      return time ? DateDigits(Text) + "T" + *time : std::string(Text);
    }
    default: return "";
  }
}

std::u16string TXmlTable::GetField(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(Row().size())) return {};
  return NvxUtf8ToUtf16(Row()[Index]);
}

void TXmlTable::SetField(int32_t Index, std::u16string_view Value) { RowValue(Index) = NvxUtf16ToUtf8(Value); }

void TXmlTable::SetFieldAnsi(int32_t Index, std::string_view Value) { RowValue(Index) = NvxAnsiToUtf8(Value); }

void TXmlTable::SetFileName(std::string_view Name) {
  TExternalTable::SetFileName(NvxWithDefaultExtension(Name, ".xml"));
}

int64_t TXmlTable::GetSize() { return writer_ ? writer_->Size() : readSize_; }

void TXmlTable::Open() {
  attributeNames_.clear();
  // The names found so far are passed as the taken ones, which keeps them distinct. GUID columns
  // get a name too, so that the index stays the column's index.
  for (int32_t i = 0; i < GetColumnCount(); ++i)
    attributeNames_.push_back(NvxXmlAttributeName(GetColumnName(i), attributeNames_));
  ResetRow();
  NvxExtRecover(Files(), FileName(), {});
  if (!WriteMode()) {
    // Export only: the file is looked at, nothing is read from it.
    readSize_ = TNvxExtFileReader(FileName()).Size();
    return;
  }
  writer_ = std::make_unique<TNvxExtFileWriter>(Files(), FileName());
  WriteHead();
}

void TXmlTable::WriteHead() {
  std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<DATAPACKET Version=\"2.0\">\r\n"
      "  <METADATA>\r\n"
      "    <FIELDS>\r\n";
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    if (GetColumnType(i) == kExtGuid) continue;
    // The attribute name needs no escaping, as NvxXmlAttributeName lets only name characters
    // through.
    head += "      <FIELD attrname=\"" + attributeNames_[i] + "\" fieldtype=\"" +
            NvxXmlFieldType(GetColumnType(i), GetColumnSize(i)) + "\" />\r\n";
  }
  head += "    </FIELDS>\r\n  </METADATA>\r\n  <ROWDATA>\r\n";
  writer_->Append(head);
}

void TXmlTable::Post() {
  if (!WriteMode() || !writer_) Fail("Cannot post in non-writing mode");
  // The quote stays open on purpose: each column closes the one before and opens its own, and the
  // end of the row closes the last. This holds even with no columns.
  line_ = "    <ROW RowState=\"4";
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    const int16_t type = GetColumnType(i);
    if (type == kExtGuid) continue;
    // A row shorter than the column list counts as having empty values, so each ROW carries the
    // same attributes.
    const std::string_view text = i < static_cast<int32_t>(Row().size()) ? std::string_view(Row()[i]) : "";
    line_ += "\" " + attributeNames_[i] + "=\"" + NvxXmlEscape(NvxXmlValue(type, text));
  }
  line_ += "\" />\r\n";
  writer_->Append(line_);
}

void TXmlTable::Close() {
  if (writer_) {
    // The closing tags must be in the file before Commit. If either call raises, writer_ stays set
    // and Discard can still drop the file.
    writer_->Append("  </ROWDATA>\r\n</DATAPACKET>\r\n");
    writer_->Commit();
  }
  writer_.reset();
}

void TXmlTable::Discard() noexcept {
  if (writer_) writer_->Discard();
  writer_.reset();
}

} // namespace nvx::external
