// TNvxTable: the table's index, full-text, check and foreign-key definitions
// read into the framework's collections. A definition the engine cannot read
// is listed as "DEFECT, DELETE AND RECREATE" instead of failing the open.
#include <array>
#include <vector>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableMessages.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"

namespace nvx::dataset {

using platform::dataset::TIndexOption;
using platform::dataset::TIndexOptions;

namespace {

// Fills the table's definition collections from the engine. Each reader clears its collection and
// then asks the engine for one definition after another through tableHandle_, so that handle must
// be open first. The index, full-text and foreign-key paths open it themselves; ReadConstraints
// relies on its caller for that. An unreadable index or full-text definition stays in its
// collection with a defect text, while an unreadable check or foreign key is left out.
// Comma-separated column lists from the engine are stored with semicolons.
constexpr int16_t kPrimaryIndex = 2;
constexpr int16_t kUniqueIndex = 1;
constexpr int16_t kIndexListMaximum = 1023;
constexpr int16_t kDescriptionMaximum = 255;

std::string Trimmed(std::string_view Text) {
  const size_t first = Text.find_first_not_of(' ');
  // Blank text must leave here, since substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return std::string(Text.substr(first, Text.find_last_not_of(' ') - first + 1));
}

// "a, {b, c}, -d" as its items: commas inside braces do not separate.
std::vector<std::string> SplitDescription(std::string_view Text) {
  std::vector<std::string> items;
  std::string item;
  int32_t depth = 0;
  for (const char c : Text) {
    if (c == '{') ++depth;
    else if (c == '}' && depth > 0) --depth;
    // An empty item between two commas is kept, but an empty one at the end is dropped: "a,,b"
    // gives three items, "a," gives one.
    if (c == ',' && depth == 0) {
      items.push_back(Trimmed(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!Trimmed(item).empty()) items.push_back(Trimmed(item));
  return items;
}

std::string Joined(const std::vector<std::string>& Items) {
  std::string text;
  for (const std::string& item : Items) text += (text.empty() ? "" : ";") + item;
  return text;
}

std::string Replaced(std::string Text, char From, char To) {
  for (char& c : Text)
    if (c == From) c = To;
  return Text;
}

// A code outside 0 to 3 becomes tiaReject, so no out-of-range number is cast to the enumeration.
TNvxForeignKeyAction ActionOf(int16_t Code) {
  return Code >= 0 && Code <= 3 ? static_cast<TNvxForeignKeyAction>(Code) : TNvxForeignKeyAction::tiaReject;
}

} // namespace

void TNvxTable::UpdateIndexDefs() {
  // ReadIndexDefs uses tableHandle_ without opening it, so the handle has to come first.
  OpenTableHandle();
  ReadIndexDefs();
}

void TNvxTable::UpdateFulltextIndexDefs() {
  // The updated mark is taken away first so that Update does not regard the present list as
  // current.
  fulltextIndexDefs_.SetUpdated(false);
  fulltextIndexDefs_.Update();
}

void TNvxTable::UpdateForeignKeyDefs() {
  ForeignKeyDefs().SetUpdated(false);
  ForeignKeyDefs().Update();
}

void TNvxTable::ReadIndexDefs() {
  indexDefs_.Clear();
  // One char more than the maximum passed to the engine, and zero-filled, so the list ends in a
  // null.
  std::array<char, kIndexListMaximum + 1> list{};
  CheckResult(NvxTableGetIndexList(tableHandle_, list.data(), kIndexListMaximum), msg::kListingIndexes);
  for (const std::string& fileName : SplitDescription(list.data())) {
    // The list names files ("Kunden!Name.ind" from level 4 on); the engine
    // finds an index by its name.
    const size_t bang = fileName.find('!');
    const std::string name = NormalizeIndexName(bang == std::string::npos ? fileName : fileName.substr(bang + 1));
    if (name.empty()) continue;
    std::array<char, kDescriptionMaximum + 1> description{};
    const int16_t kind = NvxGetIndexDefinition(tableHandle_, name.c_str(), description.data(), kDescriptionMaximum, 1, 1);
    // Added before the result is checked, so an index that cannot be read still appears under its
    // name.
    platform::dataset::TIndexDef& def = indexDefs_.AddIndexDef();
    def.SetName(name);
    // A negative kind is the engine's error code; such an entry gets no fields and no options.
    if (kind < 0) {
      def.SetExpression(msg::kDefectDefinition);
      continue;
    }
    const std::string text = description.data();
    TIndexOptions options;
    // A primary index is also marked unique; a kind that is neither of the two gets no uniqueness
    // option.
    if (kind == kPrimaryIndex) options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    else if (kind == kUniqueIndex) options = {TIndexOption::ixUnique};
    // A leading parenthesis marks an expression, which is kept whole because its commas would not
    // separate fields.
    if (!text.empty() && text.front() == '(') {
      def.SetExpression(text);
      options.Include(TIndexOption::ixExpression);
    } else if (!text.empty()) {
      std::vector<std::string> fields, descending;
      // A descending field goes into both lists, without its minus sign: "a, -b" gives the fields
      // "a;b" and the descending fields "b".
      for (std::string field : SplitDescription(text)) {
        if (!field.empty() && field.front() == '-') {
          field.erase(0, 1);
          descending.push_back(field);
        }
        fields.push_back(std::move(field));
      }
      def.SetFields(Joined(fields));
      def.SetDescFields(Joined(descending));
    }
    def.SetOptions(options);
  }
}

void TNvxTable::ReadFulltextIndexDefs() {
  OpenTableHandle();
  fulltextIndexDefs_.Clear();
  const int16_t count = NvxTableGetFulltextIndexCount(tableHandle_);
  for (int16_t number = 1; number <= count; ++number) {
    std::array<uint8_t, TNvxFulltextIndexRec::kSize> bytes{};
    const int16_t result = NvxTableGetFulltextIndex(tableHandle_, number, bytes.data());
    const TNvxFulltextIndexRec index = TNvxFulltextIndexRec::ReadFrom(bytes);
    TNvxFulltextIndexDef& def = fulltextIndexDefs_.Add();
    def.SetName(index.Name);
    // Only the separator changes; spaces around the names stay as the engine wrote them.
    def.Fields = result < 0 ? std::string(msg::kDefectDefinition) : Replaced(index.Definition, ',', ';');
    def.Dictionary = result < 0 ? std::string() : index.Dictionary;
  }
}

void TNvxTable::ReadConstraints() {
  Constraints().Clear();
  const int16_t count = NvxTableGetCheckCount(tableHandle_);
  // Checks are numbered from 0, unlike full-text indexes and foreign keys, which start at 1.
  for (int16_t number = 0; number < count; ++number) {
    std::array<uint8_t, TNvxCheckSpec::kSize> bytes{};
    if (NvxTableGetCheck(tableHandle_, number, bytes.data()) < 0) continue;
    const TNvxCheckSpec check = TNvxCheckSpec::ReadFrom(bytes);
    platform::dataset::TCheckConstraint& constraint = Constraints().Add();
    constraint.SetDisplayName(check.Name);
    constraint.SetImportedConstraint(NvxWideToAnsi(check.Condition));
  }
}

void TNvxTable::ReadForeignKeyDefs() {
  OpenTableHandle();
  ForeignKeyDefs().Clear();
  const int16_t count = NvxTableGetForeignKeyCount(tableHandle_);
  for (int16_t number = 1; number <= count; ++number) {
    std::array<uint8_t, TNvxIntegrityRuleSpec::kSize> bytes{};
    if (NvxTableGetForeignKey(tableHandle_, number, bytes.data()) < 0) continue;
    const TNvxIntegrityRuleSpec rule = TNvxIntegrityRuleSpec::ReadFrom(bytes);
    TNvxForeignKeyDef& def = ForeignKeyDefs().Add();
    def.SetName(rule.Name);
    def.ParentTableName = rule.ParentTable;
    def.ParentFields = Replaced(rule.ParentColumns, ',', ';');
    def.ChildFields = Replaced(rule.ChildColumns, ',', ';');
    def.UpdateAction = ActionOf(rule.UpdateAction);
    def.DeleteAction = ActionOf(rule.DeleteAction);
  }
}

} // namespace nvx::dataset
