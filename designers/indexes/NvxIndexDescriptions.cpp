// Index fields and the texts made of index definitions.

#include "designers/indexes/NvxIndexDescriptions.h"

#include <algorithm>
#include <charconv>

#include "api/dataset/NvxTableMessages.h"
#include "platform/dataset/IndexDef.h"
#include "platform/ui/UiText.h"

namespace designers {

namespace {

std::string_view TrimmedIndexText(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(first, last - first + 1);
}

// Each ANSI byte is read as the code point of the same number, so 0xE4 matches 0xC4 just as "a"
// matches "A". The cast to uint8_t keeps bytes above 127 from turning negative where char is
// signed.
bool SameIndexName(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return QChar::toUpper(static_cast<uint8_t>(X)) == QChar::toUpper(static_cast<uint8_t>(Y));
         });
}

} // namespace

// The returned reference points into the vector, so a later Add, Move or Delete may leave it
// dangling; finish with it before the next such call.
TIndexDescription& TIndexDescriptions::Add(std::string FieldName, int32_t Length, bool Ascending) {
  items_.push_back({std::move(FieldName), Length, Ascending});
  return items_.back();
}

// To is the position the field has afterwards, because the insert works on the list already
// shortened by the erase: with A, B, C, D, Move(0, 2) gives B, C, A, D. Positions outside the list
// change nothing.
void TIndexDescriptions::Move(int From, int To) {
  if (From < 0 || To < 0 || From >= Count() || To >= Count() || From == To) return;
  TIndexDescription moved = items_[static_cast<size_t>(From)];
  items_.erase(items_.begin() + From);
  items_.insert(items_.begin() + To, std::move(moved));
}

void TIndexDescriptions::Delete(int Index) {
  if (Index >= 0 && Index < Count()) items_.erase(items_.begin() + Index);
}

std::string IndexFieldList(const TIndexDescriptions& Fields, bool DescendingOnly) {
  std::string list;
  for (int i = 0; i < Fields.Count(); ++i) {
    const TIndexDescription& field = Fields.Items(i);
    if (DescendingOnly && field.Ascending) continue;
    if (!list.empty()) list += ';';
    list += field.FieldName;
    if (field.Length != 0) list += ':' + std::to_string(field.Length);
  }
  return list;
}

QString IndexFieldItemText(int Position, const TIndexDescription& Field, int32_t ColumnSize) {
  const QString name = platform::ui::AnsiToQString(Field.FieldName);
  const QString head = Field.Length != 0 && Field.Length != ColumnSize
                           ? QStringLiteral("%1. %2:%3, ").arg(Position).arg(name).arg(Field.Length)
                           : QStringLiteral("%1. %2, ").arg(Position).arg(name);
  return head + (Field.Ascending ? u"aufsteigend"_qs : u"absteigend"_qs);
}

// The separator is chosen once for the whole text: "A,B;C" gives "A,B" and "C", while "A, B" gives
// "A" and "B". Blank entries are dropped, so a doubled or trailing separator adds nothing.
std::vector<std::string> SplitIndexEntries(std::string_view Text) {
  const char separator = Text.find(';') != std::string_view::npos ? ';' : ',';
  std::vector<std::string> entries;
  while (!Text.empty()) {
    const size_t end = Text.find(separator);
    const std::string_view entry = TrimmedIndexText(Text.substr(0, end));
    if (!entry.empty()) entries.emplace_back(entry);
    if (end == std::string_view::npos) break;
    Text.remove_prefix(end + 1);
  }
  return entries;
}

std::string IndexEntryColumn(std::string_view Entry) {
  Entry = TrimmedIndexText(Entry);
  if (!Entry.empty() && Entry.front() == '-') Entry.remove_prefix(1);
  // Trimming again after the cut at ":" lets "- Name :10" give "Name" as well.
  return std::string(TrimmedIndexText(Entry.substr(0, Entry.find(':'))));
}

int32_t IndexEntryLength(std::string_view Entry) {
  const size_t colon = Entry.find(':');
  if (colon == std::string_view::npos) return 0;
  const std::string_view digits = TrimmedIndexText(Entry.substr(colon + 1));
  int32_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  // The number must fill the whole trimmed part and be above zero: "Name: 12" gives 12, while
  // "Name:12a", "Name:-3" and a value too large for int32_t give 0, which stands for the whole
  // column.
  return error == std::errc() && end == digits.data() + digits.size() && length > 0 ? length : 0;
}

bool IndexListNamesColumn(std::string_view List, std::string_view Column) {
  const std::vector<std::string> entries = SplitIndexEntries(List);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& Entry) { return SameIndexName(IndexEntryColumn(Entry), Column); });
}

QString IndexDefinitionText(const platform::dataset::TIndexDef& Def) {
  using platform::dataset::TIndexOption;
  if (Def.Options().Contains(TIndexOption::ixExpression)) return platform::ui::AnsiToQString(Def.Expression());
  if (Def.Expression() == nvx::dataset::msg::kDefectDefinition) return QString::fromUtf16(kDefectIndexText);
  QStringList parts;
  for (const std::string& entry : SplitIndexEntries(Def.Fields())) {
    std::string_view part = entry;
    if (!part.empty() && part.front() == '-') part.remove_prefix(1);
    // The sign comes from DescFields, matched by column name without the length: Fields
    // "Name:10;Ort" with DescFields "Ort" gives "Name:10; -Ort".
    const bool descending = IndexListNamesColumn(Def.DescFields(), IndexEntryColumn(part));
    parts << (descending ? u"-"_qs : QString()) + platform::ui::AnsiToQString(std::string(part));
  }
  return parts.join(u"; "_qs);
}

} // namespace designers
