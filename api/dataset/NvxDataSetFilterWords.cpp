// TNvxTable: the word filter and the keyword index. From level 4 the word
// filter searches the table's full-text index; below it searches a keyword
// table that a relation column links to the table. With a filter text too,
// only the records that match both stay.
#include <array>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableProgress.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::DatabaseError;

namespace {

constexpr int16_t kFirstFulltextLevel = 4;
constexpr int16_t kReplaceByHits = 1;
constexpr int16_t kKeepHits = 6;
constexpr size_t kMaxSearchText = 255;
constexpr size_t kMaxTableName = 44;
constexpr size_t kMaxColumnName = 40;
constexpr int32_t kServerWordLimit = 1000;
// The characters besides letters that words may hold.
constexpr const char16_t* kWordCharacters = u"_0123456789";

// The names of a list separated by ";" or ",", blanks around them dropped.
std::vector<std::string> SplitFieldList(std::string_view Fields) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= Fields.size()) {
    const size_t end = std::min(Fields.find_first_of(";,", start), Fields.size());
    std::string_view name = Fields.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

} // namespace

void TNvxTable::SetFullTextTable(TNvxTable* Table) {
  if (Table == fullTextTable_) return;
  if (fullTextTable_ != nullptr) fullTextTable_->RemoveFreeNotification(*this);
  fullTextTable_ = Table;
  if (fullTextTable_ != nullptr) fullTextTable_->FreeNotification(*this);
}

void TNvxTable::ApplyFilter(const std::u16string& Text, const std::u16string& Words,
                            platform::dataset::TFilterOptions Options) {
  // The marks of a master of another kind's link are the records the filter
  // then narrows; marked anew, since the filter before may have narrowed them.
  platform::dataset::TDataSet* master = FieldValueMaster();
  if (master != nullptr) MarkMasterChildren(*master);
  ApplyFilterTexts(Text, Words, Options, master != nullptr);
}

void TNvxTable::SetFiltered(bool Value) {
  const bool narrowed = Active() && Filtered() && !Value && HasFilterTexts();
  TNvxDataSet::SetFiltered(Value);
  if (!narrowed) return;
  if (platform::dataset::TDataSet* master = FieldValueMaster(); master != nullptr) {
    MarkMasterChildren(*master);
    First();
  }
}

void TNvxTable::ApplyFilterTexts(const std::u16string& Text, const std::u16string& Words,
                                 platform::dataset::TFilterOptions Options, bool KeepMarks) {
  TNvxDataSet::ApplyFilter(Text, Words, Options);
  if (Words.empty()) return;
  KeepMarks = KeepMarks || !Text.empty();
  if (TableLevel() < kFirstFulltextLevel) {
    ApplyKeywordFilter(Words, KeepMarks);
    return;
  }
  const TNvxProgressScope progress(*this);
  const int16_t result = NvxCursorFulltextSearch(CursorHandle(), fulltextIndexName_.c_str(), Words.c_str(),
                                                 KeepMarks ? kKeepHits : kReplaceByHits);
  CheckResult(result, msg::kSettingWordFilter);
}

std::string TNvxTable::KeywordColumn() {
  std::array<char, 256> columns{};
  const int16_t linked =
      NvxTableGetLinkColumns(tableHandle_, fullTextTable_->TableHandle(), columns.data(), columns.size() - 1);
  if (linked < 0) DatabaseError(msg::kKeywordTableNotLinked, this);
  const std::string_view columnList(columns.data());
  if (!columnList.empty()) return std::string(columnList.substr(0, columnList.find(',')));
  // The engine names the columns whose relation table is the one asked for;
  // the keyword table is the partner the relation column's definition names.
  const std::string keywordTable = fullTextTable_->GetTableIdent();
  for (int32_t i = 0; i < FieldDefsNvx().GetCount(); ++i) {
    TNvxFieldDef& def = FieldDefsNvx().GetItem(i);
    if (def.DataTypeNvx() == TNvxDataType::dtRelation &&
        platform::SameTextIgnoringAsciiCase(def.Specification(), keywordTable))
      return def.Name();
  }
  DatabaseError(msg::kKeywordTableNotLinked, this);
}

void TNvxTable::ApplyKeywordFilter(const std::u16string& Words, bool KeepMarks) {
  if (fullTextTable_ == nullptr || !fullTextTable_->Active()) DatabaseError(msg::kKeywordTableNeeded, this);
  const std::string column = KeywordColumn();
  const std::u16string search = Words.substr(0, kMaxSearchText);
  const TNvxProgressScope progress(*this);
  int16_t result;
  if (!KeepMarks) {
    std::array<char, kMaxTableName + 1> relationTable{};
    CheckResult(NvxTableGetRelationTableName(tableHandle_, column.c_str(), relationTable.data(), kMaxTableName),
                msg::kSettingFilter);
    TNvxFulltextSearchRec record;
    record.KeywordColumn = NvxAnsiToWide(column).substr(0, kMaxTableName);
    record.Tables = {NvxAnsiToWide(relationTable.data())};
    record.SearchText = search;
    record.WordChars = kWordCharacters;
    std::array<uint8_t, TNvxFulltextSearchRec::kSize> bytes{};
    record.WriteTo(bytes);
    result = NvxCursorFulltextSearchEx(CursorHandle(), bytes.data(), 0, &NvxDataSetProgressCallback);
  } else {
    // The keyword search of the record replaces the marks; with a filter text
    // or a master's link only the hits among the marks may stay.
    result = NvxCursorFulltextSearch(CursorHandle(), column.c_str(), search.c_str(), kKeepHits);
  }
  CheckResult(result, msg::kSettingFilter);
}

void TNvxTable::CreateKeywordIndex(std::string_view Fields, std::string_view RelationColumn, int32_t FrequencyLimit,
                                   std::string_view StopWordFile) {
  CheckActive();
  if (fullTextTable_ == nullptr || !fullTextTable_->Active()) DatabaseError(msg::kKeywordIndexNeedsTable, this);
  TNvxRelationSpec spec;
  spec.Partner = NvxAnsiToWide(fullTextTable_->GetTableIdent()).substr(0, kMaxTableName);
  spec.Column = NvxAnsiToWide(RelationColumn).substr(0, kMaxColumnName);
  for (const std::string& field : SplitFieldList(Fields)) spec.Columns.push_back(u"$" + NvxAnsiToWide(field));
  spec.FirstText = kWordCharacters;
  spec.SecondText = NvxAnsiToWide(StopWordFile);
  spec.Flag = 1;
  spec.FirstNumber = FrequencyLimit;
  spec.SecondNumber = kServerWordLimit;
  spec.Options = {0, 1, 0, 0, 0};
  std::array<uint8_t, TNvxRelationSpec::kSize> bytes{};
  spec.WriteTo(bytes);
  {
    const TNvxProgressScope progress(*this);
    const int16_t result = NvxTableCreateRelation(tableHandle_, bytes.data(), &NvxDataSetProgressCallback);
    if (result < 0)
      NvxRaiseApiErrorFmt(SessionHandle(), msg::kCreatingKeywordIndex, NvxAnsiToUtf8(fullTextTable_->TableName()),
                          result);
  }
  Refresh();
  fullTextTable_->Refresh();
}

} // namespace nvx::dataset
