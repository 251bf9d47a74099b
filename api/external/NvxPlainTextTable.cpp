/*
 * Maps rows to the records of a text file, with a parser doing the reading and writing. Open
 * configures the parser and settles the columns: a writer may put out a heading, a reader takes
 * names or a column count from the first record. Reading then goes through First and Next into the
 * shared row; writing fills that row and hands it over in Post. The parser exists only between
 * Open and Close or Discard.
 */
#include "api/external/NvxPlainTextTable.h"

#include "api/external/NvxExtFileCommit.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace nvx::external {

void TPlainTextTable::SetFileName(std::string_view Name) {
  TExternalTable::SetFileName(NvxWithDefaultExtension(Name, ".txt"));
}

TTextFileParser& TPlainTextTable::Parser() {
  if (!parser_) Fail("The text file is not open");
  return *parser_;
}

int64_t TPlainTextTable::GetSize() { return parser_ ? parser_->GetSize() : 0; }
int64_t TPlainTextTable::GetPosition() { return parser_ ? parser_->GetPosition() : 0; }

void TPlainTextTable::SetFieldAnsi(int32_t Index, std::string_view Value) {
  // The row is kept in the file's character set, because Post passes it on unchanged. In UTF-8 "ä"
  // thus takes two bytes instead of one.
  if (CharSet == kNvxCharSetUtf8) {
    RowValue(Index) = NvxAnsiToUtf8(Value);
    return;
  }
  TFileTable::SetFieldAnsi(Index, Value);
  // The base call has already padded the row, so this element exists.
  if (CharSet == kNvxCharSetOem) NvxAnsiToOem(Row()[Index]);
}

void TPlainTextTable::SetField(int32_t Index, std::u16string_view Value) {
  // UTF-8 skips code page 1252, so characters it lacks survive. Otherwise the base narrows the
  // text and calls the virtual SetFieldAnsi, which adds the OEM step.
  if (CharSet == kNvxCharSetUtf8) RowValue(Index) = NvxUtf16ToUtf8(Value);
  else TFileTable::SetField(Index, Value);
}

void TPlainTextTable::Open() {
  auto parser = std::make_unique<TTextFileParser>(WriteMode());
  parser->SetQuote(Quote);
  parser->SetSeparator(Separator);
  parser->SetCharSet(CharSet);
  if (WriteMode() && MemoryTarget != nullptr) {
    parser->OpenMemory(*MemoryTarget);
  } else {
    NvxExtRecover(Files(), FileName(), {});
    parser->OpenFile(Files(), FileName());
  }
  // Stored only once opening succeeded; the heading's Post below needs it in place.
  parser_ = std::move(parser);
  if (WriteMode()) {
    if (ColumnNamesInFirstLine) {
      ResetRow();
      // The heading takes the normal row path and so gets the same character set as the data.
      // Columns must be added before Open.
      for (int32_t i = 0; i < GetColumnCount(); ++i) SetField(i, NvxAnsiToWide(GetColumnName(i)));
      Post();
    }
    return;
  }
  std::vector<std::string> first;
  parser_->ReadRecord(first);
  std::vector<std::string> names;
  if (ColumnNamesInFirstLine) {
    names = std::move(first);
    // Names are kept in code page 1252 even for a UTF-8 file, whose row values stay UTF-8.
    if (parser_->IsUtf8())
      for (std::string& name : names) name = NvxUtf8ToAnsi(name);
  } else {
    // A first record of three values gives Column1 to Column3. It is data, and First reads it
    // again.
    for (size_t i = 1; i <= first.size(); ++i) names.push_back("Column" + std::to_string(i));
  }
  SetColumnNames(std::move(names));
  ResetRow();
}

std::u16string TPlainTextTable::GetField(int32_t Index) {
  if (KeepsAnsiText()) return TFileTable::GetField(Index);
  return NvxUtf8ToUtf16(GetFieldAnsi(Index));
}

std::string TPlainTextTable::RowPlace() { return parser_ ? "Zeile " + std::to_string(parser_->RecordLine()) : ""; }

void TPlainTextTable::Close() {
  // If this raises, the parser is kept and Discard can still drop the output.
  if (parser_) parser_->CloseFile();
  parser_.reset();
}

void TPlainTextTable::Discard() noexcept {
  if (parser_) parser_->Discard();
  parser_.reset();
}

void TPlainTextTable::First() {
  // Needed even for the first pass, since Open has already consumed a record. A heading is read
  // again and thrown away.
  Parser().Rewind();
  if (ColumnNamesInFirstLine) {
    std::vector<std::string> names;
    parser_->ReadRecord(names);
  }
  ReadRow();
}

void TPlainTextTable::Next() { ReadRow(); }

void TPlainTextTable::ReadRow() {
  const int result = Parser().ReadRecord(Row());
  eof_ = result == kNvxEndOfFile;
  damaged_ = result == kNvxRecordDamaged;
  // Pads a short record: two values under three columns get an empty third. Surplus values stay in
  // the row, beyond the column count.
  if (Row().size() < static_cast<size_t>(GetColumnCount())) Row().resize(GetColumnCount());
}

void TPlainTextTable::Post() {
  if (!WriteMode()) Fail("Cannot post in non-writing mode");
  Parser().WriteRecord(Row());
}

} // namespace nvx::external
