/*
 * Supplies what the formats share: the file system, error raising, and a column list with one
 * current row held in memory. Column names, types and sizes lie in three parallel lists under one
 * index. Values are kept as 8-bit texts; the UTF-16 calls convert and pass them on. Column queries
 * raise on a bad index, while reading a value beyond the row gives an empty text.
 */
#include "api/external/NvxExtTable.h"

#include "foundation/NvxCodePage.h"

namespace nvx::external {

std::string NvxWithDefaultExtension(std::string_view Name, std::string_view Extension) {
  // A dot counts only after the last path separator: "a.b/kunden" has its dot at 1 and its slash
  // at 3, so the extension is added. "kunden." keeps its bare dot.
  const size_t lastPart = Name.find_last_of("/\\");
  const size_t dot = Name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && (lastPart == std::string_view::npos || dot > lastPart);
  std::string result(Name);
  if (!hasExtension) result += Extension;
  return result;
}

ThvFileSystem& TExternalTable::Files() {
  // Created on first use only. A file system given by SetFileSystem is borrowed and must outlive
  // the table.
  if (files_ == nullptr) {
    ownFiles_ = std::make_unique<ThvOSFileSystem>();
    files_ = ownFiles_.get();
  }
  return *files_;
}

void TExternalTable::Fail(std::string Message, int32_t Code) { throw ETable(std::move(Message), Code); }

std::string_view TExternalTable::GetFieldAnsi(int32_t /*Index*/) {
  Fail("The format keeps no code page 1252 texts");
}

// TFileTable converts the other way, from SetField to SetFieldAnsi. Its override must not call
// this one, or the two would call each other without end.
void TExternalTable::SetFieldAnsi(int32_t Index, std::string_view Value) { SetField(Index, NvxAnsiToWide(Value)); }

void TFileTable::CheckColumn(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(names_.size()))
    Fail("Column index out of range (" + std::to_string(Index) + ")");
}

std::string TFileTable::GetColumnName(int32_t Index) {
  CheckColumn(Index);
  return names_[Index];
}

int16_t TFileTable::GetColumnType(int32_t Index) {
  CheckColumn(Index);
  return types_[Index];
}

int32_t TFileTable::GetColumnSize(int32_t Index) {
  CheckColumn(Index);
  return sizes_[Index];
}

std::u16string TFileTable::GetField(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(row_.size())) return {};
  return NvxAnsiToWide(row_[Index]);
}

std::string_view TFileTable::GetFieldAnsi(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(row_.size())) return {};
  // The view points into the row and is valid only until that value or the row changes.
  return row_[Index];
}

void TFileTable::SetField(int32_t Index, std::u16string_view Value) { SetFieldAnsi(Index, NvxWideToAnsi(Value)); }

std::string& TFileTable::RowValue(int32_t Index) {
  if (Index < 0) Fail("Column index out of range (" + std::to_string(Index) + ")");
  // Grows by need, not by column count: Index 4 on a row of two values makes it five long. The
  // returned reference holds until the next resize.
  if (Index >= static_cast<int32_t>(row_.size())) row_.resize(Index + 1);
  return row_[Index];
}

void TFileTable::SetFieldAnsi(int32_t Index, std::string_view Value) { RowValue(Index).assign(Value); }

void TFileTable::Append() {
  if (!WriteMode()) Fail("Must be in writing mode to append");
  ResetRow();
}

void TFileTable::AddColumn(std::string_view Name, int16_t Type, int32_t Size) {
  names_.emplace_back(Name);
  types_.push_back(Type);
  sizes_.push_back(Size);
}

void TFileTable::SetColumnNames(std::vector<std::string> Names) {
  // The names come first because the other two lists take their length from them. Each column
  // becomes a String of size 0.
  names_ = std::move(Names);
  types_.assign(names_.size(), kExtString);
  sizes_.assign(names_.size(), 0);
}

void TFileTable::ResetRow() { row_.assign(names_.size(), std::string()); }

} // namespace nvx::external
