#pragma once
// The fields of one index as the definition dialog edits them, and the texts
// the dialog and the index manager make of index definitions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace platform::dataset {
class TIndexDef;
}

namespace designers {

struct TIndexDescription {
  std::string FieldName;
  int32_t Length = 0; // leading characters of a text column in the key; 0 the whole column
  bool Ascending = true;
};

// The index fields in key order.
class TIndexDescriptions {
public:
  TIndexDescription& Add(std::string FieldName, int32_t Length, bool Ascending);
  TIndexDescription& Items(int Index) { return items_.at(static_cast<size_t>(Index)); }
  const TIndexDescription& Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  void Move(int From, int To);
  void Delete(int Index);
  void Clear() noexcept { items_.clear(); }

private:
  std::vector<TIndexDescription> items_;
};

// The fields joined by ";", each "name:length" when a length is set; with
// DescendingOnly only the descending ones.
std::string IndexFieldList(const TIndexDescriptions& Fields, bool DescendingOnly);

// The definition list's item of the field at 1-based Position: "%d. %s:%d, "
// when its length is set and differs from the column's size, else
// "%d. %s, ", then "aufsteigend" or "absteigend".
QString IndexFieldItemText(int Position, const TIndexDescription& Field, int32_t ColumnSize);

// The entries of a field list, blank-trimmed: split at ";", or at "," when
// the text holds no ";".
std::vector<std::string> SplitIndexEntries(std::string_view Text);
// The column name of an entry: the part before ":" (a leading "-" dropped).
std::string IndexEntryColumn(std::string_view Entry);
// The length of an entry "name:length"; 0 without one or when it is no number.
int32_t IndexEntryLength(std::string_view Entry);
// Whether List names Column as one of its entries (whole names, case blind):
// "Wohnort" does not name "Ort".
bool IndexListNamesColumn(std::string_view List, std::string_view Column);

// The index manager's "Definition" text of an index: the expression of an
// expression index; else its fields, "-" before the descending ones, joined
// by "; ". A definition the engine could not read shows
// "DEFEKT; LÖSCHEN UND NEU ERSTELLEN".
QString IndexDefinitionText(const platform::dataset::TIndexDef& Def);
inline constexpr const char16_t* kDefectIndexText = u"DEFEKT; LÖSCHEN UND NEU ERSTELLEN";

} // namespace designers
