#pragma once
// TPlainTextTable: a separated-text file as an external table
// (doc/formats/separated-text.md). Settings are made before Open.
//
// Read columns carry names only: those of the first line when it holds
// names, else "Column1", "Column2", ... for as many fields as the first line
// has. A row shorter than the columns is padded with empty values; a line
// that could not be parsed marks the row damaged. CharSet chooses code page
// 1252, code page 850 or UTF-8 (written without the byte-order mark); a file
// that begins with the mark is read as UTF-8 whatever the choice.

#include <cstdint>
#include <memory>
#include <string>

#include "api/external/NvxExtTable.h"
#include "api/external/NvxTextFileParser.h"

namespace nvx::external {

class TPlainTextTable : public TFileTable {
public:
  char Quote = '"';      // 0: no quoting
  char Separator = ';';  // never 0
  bool ColumnNamesInFirstLine = false;
  uint8_t CharSet = kNvxCharSetAnsi;
  // Writing: the lines go here (kept by the caller) and no file is made.
  std::string* MemoryTarget = nullptr;

  void SetFileName(std::string_view Name) override;
  int64_t GetSize() override;
  int64_t GetPosition() override;
  // TFileTable's, then converted to code page 850 in the OEM character set,
  // or to UTF-8 in the UTF-8 character set.
  void SetFieldAnsi(int32_t Index, std::string_view Value) override;
  // In the UTF-8 character set every character is kept.
  void SetField(int32_t Index, std::u16string_view Value) override;
  void Open() override;
  void Close() override;
  void Discard() noexcept override;
  void First() override;
  void Next() override;
  void Post() override;
  void Flush() override {}
  bool IsEof() override { return eof_; }
  bool RowIsDamaged() override { return damaged_; }
  // "Zeile n": the line the row began on.
  std::string RowPlace() override;
  // UTF-8 values (the UTF-8 character set, or a file read that begins with
  // the byte-order mark) are no code page 1252 texts.
  bool KeepsAnsiText() const noexcept override {
    return CharSet != kNvxCharSetUtf8 && (!parser_ || !parser_->IsUtf8());
  }
  std::u16string GetField(int32_t Index) override;

private:
  TTextFileParser& Parser();
  void ReadRow();

  std::unique_ptr<TTextFileParser> parser_;
  bool eof_ = true;
  bool damaged_ = false;
};

} // namespace nvx::external
