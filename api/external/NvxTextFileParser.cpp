/*
 * Turns the bytes of a separated-text file into records and records into lines. Reading keeps one
 * character of lookahead: current_ holds the next character not yet consumed and atEnd_ says that
 * there is none. Rewind loads it, and ReadRecord, ReadField and the two field readers hand it on,
 * each stopping on the character that ends its part. Line ends are counted as they are consumed,
 * so that an error can name its line. Writing uses none of this state: WriteRecord builds a whole
 * line, then appends it to the memory target or the file writer set up beforehand.
 */
#include "api/external/NvxTextFileParser.h"

#include <algorithm>
#include <string>

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"

namespace nvx::external {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Blanks and control characters, trimmed from plain fields.
bool IsTrimmed(char Ch) noexcept { return static_cast<uint8_t>(Ch) <= ' '; }

// The length of the UTF-8 sequence Lead begins and the bounds of its second
// byte (which exclude overlong forms, surrogates and code points past
// U+10FFFF); 0 for a byte that begins none.
struct TParserUtf8Lead {
  int Length;
  uint8_t Low;
  uint8_t High;
};

TParserUtf8Lead ParserUtf8Lead(uint8_t Lead) noexcept {
  if (Lead < 0x80) return {1, 0, 0};
  // 0x80 to 0xBF only continue a sequence; 0xC0 and 0xC1 could only begin overlong forms of ASCII
  // characters.
  if (Lead < 0xC2) return {0, 0, 0};
  if (Lead < 0xE0) return {2, 0x80, 0xBF};
  if (Lead == 0xE0) return {3, 0xA0, 0xBF};
  // ED A0 would begin U+D800, the first surrogate, so the second byte ends at 9F.
  if (Lead == 0xED) return {3, 0x80, 0x9F};
  if (Lead < 0xF0) return {3, 0x80, 0xBF};
  if (Lead == 0xF0) return {4, 0x90, 0xBF};
  if (Lead < 0xF4) return {4, 0x80, 0xBF};
  if (Lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

} // namespace

// Stops at the first byte of the sequence that fails, not at the failing byte inside it. A
// sequence cut off by the end of Text fails too: "a" followed by a lone C3 gives 1.
size_t NvxWellFormedUtf8Length(std::string_view Text) noexcept {
  size_t i = 0;
  while (i < Text.size()) {
    const TParserUtf8Lead lead = ParserUtf8Lead(static_cast<uint8_t>(Text[i]));
    if (lead.Length == 0 || Text.size() - i < static_cast<size_t>(lead.Length)) return i;
    if (lead.Length > 1) {
      const auto second = static_cast<uint8_t>(Text[i + 1]);
      if (second < lead.Low || second > lead.High) return i;
      for (int k = 2; k < lead.Length; ++k)
        if ((static_cast<uint8_t>(Text[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return i;
    }
    i += static_cast<size_t>(lead.Length);
  }
  return i;
}

// Compares with the quote character in force at the time of the call, so SetQuote belongs before
// it when both change.
void TTextFileParser::SetSeparator(char Separator) {
  if (Separator == 0) throw ETextFileParser("Null-character is not allowed as a separator");
  if (NvxIsLineEndChar(Separator)) throw ETextFileParser("A line end is not allowed as a separator");
  if (Separator == quote_) throw ETextFileParser("The separator must differ from the quote character");
  separator_ = Separator;
}

void TTextFileParser::OpenFile(ThvFileSystem& Files, const std::string& Name) {
  if (writeMode_) {
    writer_ = std::make_unique<TNvxExtFileWriter>(Files, Name);
    return;
  }
  reader_ = std::make_unique<TNvxExtFileReader>(Name);
  // Finds out whether the file is UTF-8 and loads the first character, without which ReadRecord
  // would report the end of the file.
  Rewind();
}

void TTextFileParser::OpenMemory(std::string& Target) {
  if (!writeMode_) throw ETextFileParser("Only a written text goes into memory");
  memory_ = &Target;
}

void TTextFileParser::CloseFile() {
  // When Commit raises, writer_ is still set, so Discard can drop the file afterwards.
  if (writer_) writer_->Commit();
  writer_.reset();
  reader_.reset();
  memory_ = nullptr;
}

void TTextFileParser::Discard() noexcept {
  if (writer_) writer_->Discard();
  writer_.reset();
  reader_.reset();
  memory_ = nullptr;
}

int64_t TTextFileParser::GetSize() const {
  if (reader_) return reader_->Size();
  if (memory_ != nullptr) return static_cast<int64_t>(memory_->size());
  return writer_ ? writer_->Size() : 0;
}

// Writing only appends, so without a reader the position is the size.
int64_t TTextFileParser::GetPosition() const { return reader_ ? reader_->Position() : GetSize(); }

void TTextFileParser::Rewind() {
  if (!reader_) return;
  utf8_ = reader_->ReadAt(0, static_cast<int64_t>(kUtf8Mark.size())) == kUtf8Mark;
  reader_->Seek(utf8_ ? static_cast<int64_t>(kUtf8Mark.size()) : 0);
  lineEnds_ = 0;
  recordLine_ = 0;
  Advance();
}

void TTextFileParser::Advance() {
  const int byte = reader_->ReadByte();
  atEnd_ = byte < 0;
  // As a NUL byte becomes a blank, current_ is 0 only at the end.
  current_ = atEnd_ ? 0 : (byte == 0 ? ' ' : static_cast<char>(byte));
}

// The current character is taken without a test, so the caller must have made sure that it is not
// a stop. With current_ 'a', "bc;d" buffered and ';' among Stops, Value gains "abc" and current_
// becomes ';'. The run may also end where the buffer does, which is why the callers loop.
void TTextFileParser::TakeRun(std::string& Value, std::string_view Stops, bool MayHoldLineEnds) {
  const size_t first = Value.size();
  Value += current_;
  const std::string_view buffered = reader_->Buffered();
  const size_t length = std::min(buffered.find_first_of(Stops), buffered.size());
  const size_t start = Value.size();
  Value.append(buffered.substr(0, length));
  std::replace(Value.begin() + static_cast<std::ptrdiff_t>(start), Value.end(), '\0', ' '); // a NUL reads as a blank
  reader_->Skip(length);
  Advance();
  if (MayHoldLineEnds) CountLineEnds(std::string_view(Value).substr(first), atEnd_ ? '\0' : current_);
}

// CR LF counts once, at the LF. Next settles the case of a CR that ends Taken: if an LF follows,
// that LF is counted when it is taken itself.
void TTextFileParser::CountLineEnds(std::string_view Taken, char Next) noexcept {
  for (size_t i = 0; i < Taken.size(); ++i)
    if (Taken[i] == '\n' || (Taken[i] == '\r' && (i + 1 < Taken.size() ? Taken[i + 1] : Next) != '\n')) ++lineEnds_;
}

bool TTextFileParser::AtFieldEnd() const noexcept {
  return atEnd_ || current_ == separator_ || NvxIsLineEndChar(current_);
}

int TTextFileParser::ReadRecord(std::vector<std::string>& Values) {
  Values.clear();
  if (atEnd_) return kNvxEndOfFile;
  recordLine_ = lineEnds_ + 1;
  int result = kNvxRecordRead;
  try {
    // A field is read before the first separator and after each one, so "a;" gives two values, the
    // second empty.
    Values.push_back(ReadField());
    while (!atEnd_ && current_ == separator_) {
      Advance();
      Values.push_back(ReadField());
    }
  } catch (const ETextFileParser&) {
    result = kNvxRecordDamaged;
    while (!atEnd_ && !NvxIsLineEndChar(current_)) Advance();
  }
  // Stands outside the try block: ETextEncoding must reach the caller and not turn into a damaged
  // record.
  CheckEncoding(Values);
  // Takes the whole run of line ends, so blank lines after a record yield no records of their own.
  while (!atEnd_ && NvxIsLineEndChar(current_)) {
    const char lineEnd = current_;
    Advance();
    CountLineEnds(std::string_view(&lineEnd, 1), atEnd_ ? '\0' : current_);
  }
  return result;
}

std::string TTextFileParser::ReadField() {
  // Only a quote in the very first position opens a quoted field; after a leading blank the field
  // is plain and keeps its quote characters.
  std::string value = (quote_ != 0 && current_ == quote_ && !atEnd_) ? ReadQuotedField() : ReadPlainField();
  // Text after a closing quote is dropped.
  while (!AtFieldEnd()) Advance();
  // Converted after the parsing, which compares separator and quote with the bytes of the file. A
  // byte-order mark overrides the OEM setting.
  if (charSet_ == kNvxCharSetOem && !IsUtf8()) NvxOemToAnsi(value);
  return value;
}

void TTextFileParser::CheckEncoding(const std::vector<std::string>& Values) const {
  if (!IsUtf8()) return;
  for (size_t i = 0; i < Values.size(); ++i)
    if (NvxWellFormedUtf8Length(Values[i]) != Values[i].size())
      throw ETextEncoding("Ungültiges UTF-8 in Zeile " + std::to_string(recordLine_) + ", Spalte " +
                              std::to_string(i + 1),
                          NvxErr::ErrorReadingFile);
}

std::string TTextFileParser::ReadQuotedField() {
  std::string value;
  Advance(); // the opening quote
  for (;;) {
    if (atEnd_) throw ETextFileParser(std::string(1, quote_) + " expected.", NvxErr::ImportError);
    // The character after a quote decides: another quote stands for one quote in the value,
    // anything else ends the field. "a""b" in quotes gives a"b.
    if (current_ == quote_) {
      Advance();
      if (atEnd_ || current_ != quote_) return value;
      value += current_; // a doubled quote
      Advance();
      continue;
    }
    // Only the quote stops the run, so separators and line ends inside the quotes belong to the
    // value.
    TakeRun(value, std::string_view(&quote_, 1), true);
  }
}

std::string TTextFileParser::ReadPlainField() {
  std::string value;
  // The same characters that AtFieldEnd tests, so no run holds a line end and none needs counting.
  const char stops[] = {separator_, '\r', '\n'};
  while (!AtFieldEnd()) TakeRun(value, std::string_view(stops, sizeof stops), false);
  size_t begin = 0;
  size_t end = value.size();
  while (begin < end && IsTrimmed(value[begin])) ++begin;
  while (end > begin && IsTrimmed(value[end - 1])) --end;
  return value.substr(begin, end - begin);
}

// An empty value is written as nothing between its separators; with a quote character set, every
// other value is quoted, whether it needs it or not.
void TTextFileParser::AppendValue(std::string& Line, std::string_view Value) const {
  if (Value.empty()) return;
  if (quote_ == 0) {
    for (const char ch : Value)
      if (ch == separator_ || NvxIsLineEndChar(ch))
        throw ETable("A value holds the separator or a line end and no quote character is set",
                     NvxErr::ErrorInOutputFormat);
    Line.append(Value);
    return;
  }
  Line += quote_;
  for (const char ch : Value) {
    if (ch == quote_) Line += quote_;
    Line += ch;
  }
  Line += quote_;
}

void TTextFileParser::WriteRecord(const std::vector<std::string>& Values) {
  line_.clear();
  for (size_t i = 0; i < Values.size(); ++i) {
    if (i > 0) line_ += separator_;
    AppendValue(line_, Values[i]);
  }
  line_ += "\r\n";
  // The line goes out only once it is complete, so a value refused by AppendValue leaves no
  // partial line in the target.
  if (memory_ != nullptr) memory_->append(line_);
  else writer_->Append(line_);
}

} // namespace nvx::external
