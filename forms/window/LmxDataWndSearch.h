#pragma once
// The data window's record-level services behind its search, sort and
// transfer commands: the operator lists of the condition search, search by
// an index key, the next record in another index's order, replacing field
// contents in the records that meet a condition, the keyword search over a
// full-text index, the sort orders and switching between them, and the
// import and export of records.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

namespace nvx::dataset {
class TNvxTable;
}
namespace shell::dialogs {
class TLmxByConditionDialog;
class TLmxFulltextSearchDialog;
} // namespace shell::dialogs

namespace nvx::forms {

class TLmxDataWindow;

// An operator of the condition search: kind 0 a comparison, 1 a junction.
struct TNvxOperator {
  const char16_t* Display;
  const char16_t* Text;
  int Kind;
};
extern const std::array<TNvxOperator, 17> kNvxOperators;

// How KeywordSearch ends: ask the user, restrict the view to the records
// found, or leave the view.
enum class TLmxKeywordAnswer { Ask = 0, Restrict = 1, Keep = 2 };

// The import and export wizard for a table, where the application has one.
class ILmxRecordTransfer {
public:
  virtual ~ILmxRecordTransfer() = default;
  // Runs the wizard modally in import (else export) direction.
  virtual void Run(nvx::dataset::TNvxTable& Table, bool Import) = 0;
};

// The text shown for a service the application does not offer (yet).
QString LmxServiceUnavailable(const QString& Service);

class TLmxDataWndSearch {
public:
  explicit TLmxDataWndSearch(TLmxDataWindow& Window);
  ~TLmxDataWndSearch();
  TLmxDataWndSearch(const TLmxDataWndSearch&) = delete;
  TLmxDataWndSearch& operator=(const TLmxDataWndSearch&) = delete;

  // The window's condition-search dialog, made on first use with the
  // window's table and the operator lists (junction lists end with an empty
  // entry), showing its first page.
  shell::dialogs::TLmxByConditionDialog& CreateByConditionDialog();
  shell::dialogs::TLmxByConditionDialog* ByConditionDialog() const noexcept { return byCondition_.get(); }
  shell::dialogs::TLmxFulltextSearchDialog& FulltextDialog();

  // Searches the table through the index for Key (parts separated by ","),
  // the nearest match allowed: true, and the window on the record found;
  // nothing happens when there is none.
  bool SearchKey(const std::string& IndexName, const QString& Key);
  const std::string& LastSearchKey() const noexcept { return lastSearchKey_; }
  // The same key for the program commands, which set it after their own
  // index search.
  std::string& LastSearchKey() noexcept { return lastSearchKey_; }
  void ClearLastSearchKey() noexcept { lastSearchKey_.clear(); }
  // To the record after the current one in the index's order, the window's
  // own order kept.
  void NextByIndex(const std::string& IndexName);

  // Applies the replacement list (entries separated by ";", quotes protect)
  // to every record that meets Condition: the number of records changed. A
  // replacement or condition that does not compile, or a failing walk,
  // raises the engine error and changes no record.
  int32_t SearchAndReplace(const QString& Condition, const QString& Replacements);

  // Asks for keywords and marks the records the table's full-text index
  // finds: their number (0 when the table has no full-text index or the
  // dialog was cancelled).
  int32_t KeywordSearch(TLmxKeywordAnswer Answer);
  // The full-text search's words, keyword table and index as the engine's
  // search record takes them, each up to its slot.
  static std::array<std::u16string, 3> FulltextSearchTexts(const QString& Index, const QString& KeywordTable,
                                                           const QString& Keywords);

  // "[Unsortiert]" and then one description per index of the table.
  QStringList SortOrderEntries();
  QStringList GetIndexDescriptions();
  // Record-number order, then the index of that name when the table has it
  // (errors leave record-number order); the sort-order box follows.
  void SelectSortOrder(const std::string& IndexName);
  // Entry 0 record-number order, entry i the index i - 1.
  void SelectSortEntry(int Entry);
  void FillSortOrderBox();

  void ImportRecords(ILmxRecordTransfer* Transfer);
  void ExportRecords(ILmxRecordTransfer* Transfer);
  // Every grid of the window shows the table's records and marks anew.
  void RefreshGrids();

private:
  nvx::dataset::TNvxTable& Table() const;
  bool TableOpen() const;
  // The names of the keyword tables of the table's full-text indexes.
  QStringList KeywordTables(QStringList& Indexes) const;
  void ShowMarkedOnly();

  TLmxDataWindow& window_;
  std::unique_ptr<shell::dialogs::TLmxByConditionDialog> byCondition_;
  std::unique_ptr<shell::dialogs::TLmxFulltextSearchDialog> fulltext_;
  std::string lastSearchKey_;
};

} // namespace nvx::forms
