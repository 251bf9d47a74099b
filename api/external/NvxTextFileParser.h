#pragma once
// TTextFileParser: reads and writes the lines of a separated-text file
// (doc/formats/separated-text.md).
//
// A line is fields between separators, ended by CR LF when written; any run
// of CR and LF ends a line when read. A field is plain (trimmed of blanks and
// control characters at both ends) or quoted (quote characters inside
// doubled; text after the closing quote is dropped). A NUL byte reads as a
// blank. In the OEM character set (code page 850) read values are converted
// to code page 1252; written values arrive converted. In the UTF-8 character
// set, and in a file read that begins with the UTF-8 byte-order mark (the
// mark is skipped), values keep their UTF-8 bytes; a read value that is not
// well-formed UTF-8 stops the reading with ETextEncoding. A UTF-8 file is
// written without the mark.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/external/NvxExtFileReader.h"
#include "api/external/NvxExtFileWriter.h"
#include "api/external/NvxExtTable.h"

namespace nvx::external {

// The parser's own failures (bad settings, a damaged line).
class ETextFileParser : public ETable {
public:
  explicit ETextFileParser(std::string Message, int32_t Code = 0) : ETable(std::move(Message), Code) {}
};

// A value of a UTF-8 file that is not well-formed UTF-8: the message names
// the line and the field ("Zeile 3, Spalte 2").
class ETextEncoding : public ETable {
public:
  ETextEncoding(std::string Message, int32_t Code) : ETable(std::move(Message), Code) {}
};

// Character sets of separated text.
inline constexpr uint8_t kNvxCharSetAnsi = 0;
inline constexpr uint8_t kNvxCharSetOem = 1;
inline constexpr uint8_t kNvxCharSetUtf8 = 2;

// The length of Text's well-formed UTF-8 prefix (Text.size() when all of it
// is): no overlong forms, surrogates or code points above U+10FFFF.
size_t NvxWellFormedUtf8Length(std::string_view Text) noexcept;

// Results of ReadRecord.
inline constexpr int kNvxRecordRead = 0;
inline constexpr int kNvxEndOfFile = 1;
inline constexpr int kNvxRecordDamaged = 255;

class TTextFileParser {
public:
  explicit TTextFileParser(bool WriteMode) : writeMode_(WriteMode) {}

  // Refuses NUL, CR and LF as separator and a separator equal to the quote.
  void SetSeparator(char Separator);
  void SetQuote(char Quote) noexcept { quote_ = Quote; }
  void SetCharSet(uint8_t CharSet) noexcept { charSet_ = CharSet; }

  // Reading: opens the file and reads its first character. Writing: starts
  // the file (through Files) that replaces Name when CloseFile succeeds.
  void OpenFile(ThvFileSystem& Files, const std::string& Name);
  // Writing into Target (kept by the caller) in place of a file.
  void OpenMemory(std::string& Target);
  // Commits a written file.
  void CloseFile();
  // Drops a written file. Never raises.
  void Discard() noexcept;
  int64_t GetSize() const;
  int64_t GetPosition() const;
  void Rewind();
  // True in the UTF-8 character set and when the file read begins with the
  // UTF-8 byte-order mark.
  bool IsUtf8() const noexcept { return utf8_ || charSet_ == kNvxCharSetUtf8; }
  // The line of the file (from 1) on which the record read last began.
  int64_t RecordLine() const noexcept { return recordLine_; }

  // The next line's values: kNvxRecordRead, kNvxEndOfFile (no values), or
  // kNvxRecordDamaged when the line could not be parsed (a quoted value the
  // file ends in); the values then hold what was read. Raises ETextEncoding
  // for a value of a UTF-8 file that is not well-formed.
  int ReadRecord(std::vector<std::string>& Values);
  // One line. Without a quote character a value holding the separator, CR
  // or LF cannot be written and is refused.
  void WriteRecord(const std::vector<std::string>& Values);

private:
  void Advance();
  // Appends the current character and the run of buffered characters up to
  // the first of Stops (or the buffer's end), then advances past them;
  // counts the line ends taken when the run may hold some.
  void TakeRun(std::string& Value, std::string_view Stops, bool MayHoldLineEnds);
  // Counts the line ends of Taken, which the character Next follows (0 at
  // the end): LF, and CR without an LF after it.
  void CountLineEnds(std::string_view Taken, char Next) noexcept;
  bool AtFieldEnd() const noexcept;
  std::string ReadField();
  std::string ReadQuotedField();
  std::string ReadPlainField();
  void AppendValue(std::string& Line, std::string_view Value) const;
  void CheckEncoding(const std::vector<std::string>& Values) const;

  bool writeMode_;
  char separator_ = ';';
  char quote_ = '"';
  uint8_t charSet_ = kNvxCharSetAnsi;
  std::unique_ptr<TNvxExtFileReader> reader_;
  std::unique_ptr<TNvxExtFileWriter> writer_;
  std::string* memory_ = nullptr;
  char current_ = 0;    // the character most recently read
  bool atEnd_ = true;   // no character left
  bool utf8_ = false;
  int64_t lineEnds_ = 0;   // line ends read so far
  int64_t recordLine_ = 0;
  std::string line_;    // the line being written
};

} // namespace nvx::external
