/*
 * Turns sort fields into SQL text or index descriptions and renames their table qualifiers; the
 * list versions join the items' texts in order.
 */
#include "sql/statement/NvxSqlSortSpecification.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxSqlNames.h"

std::u16string TNvxSqlSortSpecification::GetSqlText() const {
  return NvxSqlColumnNameText(NvxAnsiToWide(Name)) + (Ascending ? u"" : u" DESC");
}

std::string TNvxSqlSortSpecification::GetIndexText() const { return (Ascending ? "" : "-") + ("${" + Name + "}"); }

void TNvxSqlSortSpecification::RenameQualifier(std::string_view Old, std::string_view New) {
  // The length test keeps the index inside Name, and the dot test demands a whole qualifier. With
  // Old "c", "c.City" passes, but "cx.City" has an x at position 1 and stays.
  if (Name.size() <= Old.size() || Name[Old.size()] != '.') return;
  if (NvxCompareStr(std::string_view(Name).substr(0, Old.size()), Old) != 0) return;
  Name = std::string(New) + Name.substr(Old.size());
}

std::u16string TNvxSqlSortSpecificationList::GetSqlText() const {
  std::u16string text;
  for (const auto& item : items_) text += (text.empty() ? u"" : u", ") + item->GetSqlText();
  return text;
}

std::string TNvxSqlSortSpecificationList::GetIndexText() const {
  std::string text;
  for (const auto& item : items_) text += (text.empty() ? "" : ", ") + item->GetIndexText();
  return text;
}
