#pragma once
// TExtNvxTable: a table of the engine, in the same session, used as an
// import source or an export target (a native table file).
//
// Writing creates the table from the column specifications (AddSpec) at the
// given level, with the given encryption kind and password, and opens it;
// a RecordId column is never set, so the engine numbers the rows. Discard
// deletes a table it created, so a stopped or failed export leaves none.
// Reading opens the table with its password (or takes it where the session
// has it open) and walks it in record order.

#include <cstdint>
#include <string>
#include <vector>

#include "api/external/NvxExtTable.h"
#include "storage/NvxRelationColumns.h"

class TNvxAccessor;

namespace nvx::external {

class TExtNvxTable : public TExternalTable {
public:
  explicit TExtNvxTable(int16_t Session) : session_(Session) {}
  ~TExtNvxTable() override { Discard(); }

  std::u16string Password;
  int16_t Level = 5;
  uint8_t Encryption = 0; // the encryption kind of a created table

  void AddSpec(const TNvxColumnInfoRec& Column) { specs_.push_back(Column); }

  void SetFileName(std::string_view Name) override;
  int32_t GetColumnCount() override;
  std::string GetColumnName(int32_t Index) override;
  int16_t GetColumnType(int32_t Index) override;
  int32_t GetColumnSize(int32_t Index) override;
  int64_t GetSize() override;
  int64_t GetPosition() override;
  std::u16string GetField(int32_t Index) override;
  void SetField(int32_t Index, std::u16string_view Value) override;
  void Open() override;
  void Close() override;
  void Discard() noexcept override;
  void First() override;
  void Next() override;
  void Append() override;
  void Post() override;
  void Flush() override;
  bool IsEof() override;
  std::string RowPlace() override { return "Datensatz " + std::to_string(GetPosition() + 1); }
  // Columns come from AddSpec.
  void AddColumn(std::string_view, int16_t, int32_t) override {}

private:
  TNvxAccessor& Accessor();
  TNvxColumnInfoRec ColumnInfo(int32_t Index);
  void CreateTable();
  void CloseHandles() noexcept;

  int16_t session_;
  std::vector<TNvxColumnInfoRec> specs_;
  int16_t table_ = 0;
  int16_t cursor_ = 0;
  bool ownsTable_ = true;
  bool created_ = false;
};

} // namespace nvx::external
