#pragma once
// TDBaseTable: a dBase file as an external table (doc/formats/dbase.md):
// dBase III with a .dbt memo file when written; dBase III, dBase IV (.dbt)
// and FoxPro 2 (.fpt) when read.
//
// Written fields follow the engine columns declared with AddColumn (type map
// in NvxDBaseValues.h); names are made unique within their 10 characters.
// Read rows skip deleted records. With the OEM character set values are
// converted between code pages 850 and 1252.

#include <cstdint>
#include <memory>
#include <string>

#include "api/external/NvxDBaseHeader.h"
#include "api/external/NvxDBaseMemo.h"
#include "api/external/NvxExtFileReader.h"
#include "api/external/NvxExtFileWriter.h"
#include "api/external/NvxExtTable.h"

namespace nvx::external {

class TDBaseTable : public TExternalTable {
public:
  uint8_t CharSet = 0; // 1: OEM (code page 850)

  void SetFileName(std::string_view Name) override;
  int32_t GetColumnCount() override { return static_cast<int32_t>(header_.Fields.size()); }
  std::string GetColumnName(int32_t Index) override { return FieldAt(Index).Name; }
  int16_t GetColumnType(int32_t Index) override;
  int32_t GetColumnSize(int32_t Index) override { return FieldAt(Index).Length; }
  int64_t GetSize() override;
  int64_t GetPosition() override;
  std::u16string GetField(int32_t Index) override;
  void SetField(int32_t Index, std::u16string_view Value) override;
  void Open() override;
  void Close() override;
  void Discard() noexcept override;
  void First() override;
  void Next() override;
  // Starts a blank record.
  void Append() override;
  void Post() override;
  void Flush() override {}
  bool IsEof() override { return eof_; }
  std::string RowPlace() override { return "Datensatz " + std::to_string(recordNo_); }
  // A field for an engine column (a float's size is digits × 16 + decimals).
  void AddColumn(std::string_view Name, int16_t Type, int32_t Size) override;

  const TNvxDBaseHeader& Header() const noexcept { return header_; }

private:
  const TNvxDBaseField& FieldAt(int32_t Index) const;
  void OpenForReading();
  void OpenForWriting();
  void OpenMemoFile();
  void ReadRecord();
  std::string ReadMemo(const TNvxDBaseField& Field, std::string_view Bytes);

  TNvxDBaseHeader header_;
  std::unique_ptr<TNvxExtFileReader> reader_;
  std::unique_ptr<TNvxDBaseMemoReader> memoReader_;
  std::unique_ptr<TNvxExtFileWriter> writer_;
  std::unique_ptr<TNvxDBaseMemoWriter> memoWriter_;
  std::string record_;
  uint32_t recordNo_ = 0;
  bool eof_ = true;
};

} // namespace nvx::external
