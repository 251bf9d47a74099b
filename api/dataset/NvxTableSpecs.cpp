/*
 * Translates the component's field, index, constraint and foreign key definitions into the records
 * the engine takes. Each builder fills one record from one definition, cuts its texts to fixed
 * lengths and keeps no state. Column and key texts that name fields pass through the description
 * and rewriting helpers first, so the cut applies to the final text. Definitions that cannot
 * become a column raise here.
 */
#include "api/dataset/NvxTableSpecs.h"

#include <vector>

#include "api/dataset/NvxDataSetNames.h"
#include "api/dataset/NvxDataTypes.h"
#include "api/dataset/NvxFieldDefs.h"
#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::dataset {

// Empty items inside the list are kept, a trailing one is dropped: "A;;B" gives "A", "" and "B",
// while "A;" gives only "A".
std::vector<std::string> NvxSplitFieldList(std::string_view Text, bool Quotes) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  for (const char c : Text) {
    // A quote only toggles the state and is not copied, so a ";" between quotes stays part of the
    // name: "A;B" in quotes is one item.
    if (Quotes && c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) items.push_back(std::exchange(item, {}));
    else item += c;
  }
  if (!item.empty()) items.push_back(item);
  return items;
}


using platform::dataset::TIndexOption;

namespace {

constexpr uint8_t kCalculationStored = 0x01;
constexpr uint8_t kMayStayEmpty = 0x20;
constexpr uint8_t kSpecialColumn = 0x40;
// Cut applies these limits to std::string sizes, so they count bytes.
constexpr size_t kNameChars = 40;
constexpr size_t kTextChars = 255;

constexpr const char* kEnumWithoutValues =
    "Enumeration field must specify enumeration values in Specification property.";
constexpr const char* kLinkWithoutTable = "Link and relation fields must specify linked table in Specification property.";
constexpr const char* kTypeNotAvailable = "Data type of field %s is not available with Norvex tables.";

// Ignores case for ASCII letters only.
bool Lists(const std::vector<std::string>& Items, std::string_view Name) {
  for (const std::string& item : Items)
    if (platform::SameTextIgnoringAsciiCase(item, Name)) return true;
  return false;
}

std::string Cut(std::string Text, size_t Chars) {
  if (Text.size() > Chars) Text.resize(Chars);
  return Text;
}

std::string CommaList(std::string Text) {
  for (char& c : Text)
    if (c == ';') c = ',';
  return Text;
}

} // namespace

// With Fields "Name;Datum" and DescFields "datum", the split gives Name and Datum; only Datum is
// found in the descending list, so the result is "${Name},-${Datum}".
std::string NvxIndexFieldsDescription(std::string_view Fields, platform::dataset::TIndexOptions Options,
                                      std::string_view DescFields) {
  // An expression is passed on whole; DescFields has no effect on it.
  if (Options.Contains(TIndexOption::ixExpression)) return "(" + std::string(Fields) + ")";
  const std::vector<std::string> descending = NvxSplitFieldList(DescFields, false);
  std::string description;
  for (const std::string& field : NvxSplitFieldList(Fields, true)) {
    if (!description.empty()) description += ',';
    description += (Lists(descending, field) ? "-${" : "${") + field + "}";
  }
  return description;
}

// The column type decides which of Size and Detail are filled; for types without a case of their
// own both keep their defaults.
TNvxColumnInfoRec NvxBuildFieldSpec(const TNvxFieldDef& Def) {
  TNvxColumnInfoRec column;
  column.SourceColumn = Def.ColumnNo();
  column.Name = Cut(Def.Name(), kNameChars);
  column.Type = NvxDataTypeToColumnType(Def.DataTypeNvx());
  // The stored flag is looked at only when there is an expression; without one the column is an
  // ordinary one.
  if (!Def.CalcExpression().empty()) {
    column.Formula = Cut(Def.CalcExpression(), kTextChars);
    if (Def.InternalCalcField()) column.Attributes |= kCalculationStored;
  }
  // "Required" is the engine's null rule alone: the required bit of link
  // columns has no engine meaning and is not sent.
  if (!Def.Required()) column.Attributes |= kMayStayEmpty;
  switch (column.Type) {
  case ctString:
  case ctWideString: column.Size = Def.Size(); break;
  // For these types Size carries the precision, not a length.
  case ctFloat:
  case ctTime: column.Size = Def.Precision(); break;
  case ctEnum:
    if (Def.Specification().empty()) platform::dataset::DatabaseError(kEnumWithoutValues);
    column.Detail = Cut(Def.Specification(), kTextChars);
    break;
  case ctRecordId:
    // The references are rewritten before the cut, since rewriting can change the length.
    column.Detail = Cut(NvxRewriteFieldReferences(Def.Specification()), kTextChars);
    column.Size = 1;
    if (Def.IsSpecial()) column.Attributes |= kSpecialColumn;
    break;
  case ctLink:
  case ctRelation:
    if (Def.Specification().empty()) platform::dataset::DatabaseError(kLinkWithoutTable);
    column.Detail = Cut(Def.Specification(), kTextChars);
    if (Def.IsSpecial()) column.Attributes |= kSpecialColumn;
    break;
  // These types are known but refused for tables; the default case below refuses type numbers
  // beyond the last known one.
  case ctNull:
  case ctChar:
  case ctDirect:
  case ctHLine: platform::dataset::DatabaseErrorFmt(kTypeNotAvailable, Def.Name());
  default:
    if (column.Type > kNvxLastColumnType) platform::dataset::DatabaseErrorFmt(kTypeNotAvailable, Def.Name());
    break;
  }
  return column;
}

// Sets Primary without looking at the options, so the caller must pass only ixPrimary definitions,
// as BuildTableSpecs does.
TNvxKeySpec NvxBuildKeySpec(const platform::dataset::TIndexDef& Def) {
  TNvxKeySpec key;
  key.Primary = true;
  key.Name = Cut(Def.Name(), kNameChars);
  const std::string& fields = Def.Options().Contains(TIndexOption::ixExpression) ? Def.Expression() : Def.Fields();
  key.Columns = Cut(NvxIndexFieldsDescription(fields, Def.Options(), Def.DescFields()), kTextChars);
  return key;
}

TNvxCheckSpec NvxBuildCheckSpec(const platform::dataset::TCheckConstraint& Constraint) {
  TNvxCheckSpec check;
  check.Name = Cut(Constraint.DisplayName(), kNameChars);
  // Cut before the conversion, so the limit counts the bytes of the ANSI text.
  check.Condition = NvxAnsiToWide(Cut(Constraint.ImportedConstraint(), kTextChars));
  return check;
}

TNvxIntegrityRuleSpec NvxBuildForeignKeySpec(const TNvxForeignKeyDef& Def) {
  TNvxIntegrityRuleSpec rule;
  rule.Name = Cut(Def.Name(), kNameChars);
  rule.ParentTable = Cut(Def.ParentTableName, 44);
  rule.ParentColumns = Cut(CommaList(Def.ParentFields), kTextChars);
  rule.ChildColumns = Cut(CommaList(Def.ChildFields), kTextChars);
  // The enum's numeric value goes to the engine unchanged, so renumbering the enum would change
  // the rule that is stored.
  rule.UpdateAction = static_cast<int16_t>(Def.UpdateAction);
  rule.DeleteAction = static_cast<int16_t>(Def.DeleteAction);
  return rule;
}

// For "Kunde.in3" the last dot gives ".in3": four characters, ".in" and a digit from 1 to 9, so
// true. ".in0" fails on the digit and ".in10" on the length.
bool NvxIsEngineIndexName(std::string_view Name) {
  if (Name.size() >= 4 && platform::SameTextIgnoringAsciiCase(Name.substr(0, 4), "sys_")) return true;
  const size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = Name.substr(dot);
  if (platform::SameTextIgnoringAsciiCase(extension, ".id") || platform::SameTextIgnoringAsciiCase(extension, ".inr"))
    return true;
  return extension.size() == 4 && platform::SameTextIgnoringAsciiCase(extension.substr(0, 3), ".in") &&
         extension[3] >= '1' && extension[3] <= '9';
}

} // namespace nvx::dataset
