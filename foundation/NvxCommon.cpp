/*
 * Implements the engine exception, the named key definitions and small helpers for database names
 * and blob lists. Key definitions hold their column names as separate strings; parsing, joining
 * and cloning move between that form and the list texts, which differ in whether a name carries
 * "$" or braces. Candidate keys store names bare, while foreign keys keep them as given or, when
 * made by CreateW, with "$" added. Wide field lists are narrowed to code page 1252 before they are
 * split, so a character outside it becomes "?" in the stored name.
 */
#include "foundation/NvxCommon.h"

#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"
#include "platform/CommaText.h"

namespace {

// Counted in bytes. SetName cuts silently, so longer names that agree in their first 255 bytes end
// up equal.
constexpr size_t kMaxNameLen = 255;

// The names joined by ",", each without a leading "$".
std::u16string JoinBareNames(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += ',';
    std::string_view name = names[i];
    // Drops one "$" at most: "$ID" and "Name" are joined as "ID,Name".
    if (!name.empty() && name.front() == '$') name.remove_prefix(1);
    joined += name;
  }
  return NvxAnsiToWide(joined);
}

std::vector<std::string> DollarNames(std::u16string_view commaText) {
  std::vector<std::string> names = platform::CommaTextSplit(NvxWideToAnsi(commaText));
  // Added without looking for an existing one, so the text should carry bare names: "ID" becomes
  // "$ID", but "$ID" would become "$$ID".
  for (std::string& name : names) name.insert(0, 1, '$');
  return names;
}

} // namespace

// ---- engine exception

ENvxEngine::ENvxEngine(int16_t Code, std::u16string Description)
    : platform::Exception("Code = " + std::to_string(Code) + ", Description = " + NvxUtf16ToUtf8(Description)),
      code_(Code), description_(std::move(Description)) {}

void NvxRaiseEngineError(int16_t Code, std::u16string_view Description) {
  // -5 is raised as 5. INT16_MIN is left out because its positive value, 32768, does not fit in
  // int16_t; it is raised unchanged.
  if (Code < 0 && Code != INT16_MIN) Code = static_cast<int16_t>(-Code);
  throw ENvxEngine(Code, std::u16string(Description));
}

// ---- named definitions

void TNvxNamedDef::SetName(std::string_view Name) { name_.assign(Name.substr(0, kMaxNameLen)); }

int32_t TNvxNamedDefs::IndexOfName(std::string_view Name) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    // An empty slot in the list is skipped but still counts in the index returned.
    const TNvxNamedDef* def = GetItem(i);
    if (def != nullptr && platform::SameTextIgnoringAsciiCase(def->Name(), Name)) return i;
  }
  return -1;
}

// Takes out one definition per call; a later one with the same name stays and is found by the next
// search.
int32_t TNvxNamedDefs::Remove(std::string_view Name) {
  const int32_t index = IndexOfName(Name);
  if (index >= 0) Delete(index);
  return index;
}

TNvxCandidateKeyDef::TNvxCandidateKeyDef(std::string_view Name, bool IsPrimary, std::string_view FieldList)
    : TNvxNamedDef(Name), isPrimary_(IsPrimary) {
  ParseFields(FieldList);
}

std::unique_ptr<TNvxCandidateKeyDef> TNvxCandidateKeyDef::CreateW(std::string_view Name, bool IsPrimary,
                                                                  std::u16string_view FieldList) {
  return std::make_unique<TNvxCandidateKeyDef>(Name, IsPrimary, NvxWideToAnsi(FieldList));
}

void TNvxCandidateKeyDef::ParseFields(std::string_view FieldList) {
  std::string token;
  // The position is 1-based and hvNextToken carries it from one call to the next.
  int32_t pos = 1;
  while (hvNextToken(FieldList, ',', '\0', token, pos)) {
    std::string_view name = token;
    if (!name.empty() && name.front() == '$') name.remove_prefix(1);
    // The "$" has to go first for the brace to be at the front: "${ID}" becomes "{ID}", then "ID".
    // A lone "{" gives an empty name, as size() - 2 would wrap around to a huge length.
    if (!name.empty() && name.front() == '{') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
    // Stores a copy, which it must, because name only points into token and the next round
    // overwrites that.
    fields_.emplace_back(name);
  }
}

std::u16string TNvxCandidateKeyDef::GetFieldNames() const { return JoinBareNames(fields_); }

// ParseFields reads this form back: fields ID and Name give "${ID},${Name}".
std::string TNvxCandidateKeyDef::GetFieldList() const {
  std::string list;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) list += ',';
    list += "${" + fields_[i] + "}";
  }
  return list;
}

std::unique_ptr<TNvxNamedDef> TNvxCandidateKeyDef::Clone() const {
  // Built with an empty list and then given the fields directly, so names added unchanged by
  // AddField are not stripped by a second parse.
  auto copy = std::make_unique<TNvxCandidateKeyDef>(Name(), isPrimary_, std::string_view());
  copy->fields_ = fields_;
  return copy;
}

TNvxForeignKeyDef::TNvxForeignKeyDef(std::string_view Name, std::string_view ChildFields,
                                     std::string_view ParentTableName, std::string_view ParentFields,
                                     uint8_t UpdateAction, uint8_t DeleteAction)
    : TNvxNamedDef(Name), childFields_(platform::CommaTextSplit(ChildFields)), parentTableName_(ParentTableName),
      parentFields_(platform::CommaTextSplit(ParentFields)), updateAction_(UpdateAction),
      deleteAction_(DeleteAction) {}

std::unique_ptr<TNvxForeignKeyDef> TNvxForeignKeyDef::CreateW(std::string_view Name, std::u16string_view ChildFields,
                                                              std::string_view ParentTableName,
                                                              std::u16string_view ParentFields, uint8_t UpdateAction,
                                                              uint8_t DeleteAction) {
  // Starts with empty lists because the wide ones need the "$" that DollarNames puts in front.
  auto def = std::make_unique<TNvxForeignKeyDef>(Name, std::string_view(), ParentTableName, std::string_view(),
                                                 UpdateAction, DeleteAction);
  def->childFields_ = DollarNames(ChildFields);
  def->parentFields_ = DollarNames(ParentFields);
  return def;
}

std::string TNvxForeignKeyDef::GetChildFields() const { return platform::CommaTextJoin(childFields_); }
std::string TNvxForeignKeyDef::GetParentFields() const { return platform::CommaTextJoin(parentFields_); }
std::u16string TNvxForeignKeyDef::GetChildFieldNames() const { return JoinBareNames(childFields_); }
std::u16string TNvxForeignKeyDef::GetParentFieldNames() const { return JoinBareNames(parentFields_); }

std::unique_ptr<TNvxNamedDef> TNvxForeignKeyDef::Clone() const {
  // The lists travel as comma text and are split again by the constructor, so a change to how they
  // are joined must still split back to the same names. Child index, parent slot and parent index
  // return to 0.
  return std::make_unique<TNvxForeignKeyDef>(Name(), GetChildFields(), parentTableName_, GetParentFields(),
                                             updateAction_, deleteAction_);
}

// ---- database names

bool NvxHasServerPart(std::string_view Name) noexcept { return Name.find('@') != std::string_view::npos; }

// Later "@" signs stay in the result: "db@srv@x" gives "srv@x". "db@" gives an empty text just
// like "db"; NvxHasServerPart tells the two apart.
std::string NvxServerPart(std::string_view Name) {
  const size_t at = Name.find('@');
  return at == std::string_view::npos ? std::string() : std::string(Name.substr(at + 1));
}

// Without an "@", find returns npos, which substr takes as "to the end".
std::string NvxDatabasePart(std::string_view Name) { return std::string(Name.substr(0, Name.find('@'))); }

// ---- blob data

void NvxClearBlobDataList(TNvxBlobDataList& List) {
  for (TNvxBlobData& entry : List) {
    entry.ColumnNo = 0;
    // Swapping with an empty temporary hands the old buffer over to be freed at once; clear()
    // would usually keep the capacity, and large memo texts would stay in memory as long as the
    // list.
    std::string().swap(entry.Text);
    std::u16string().swap(entry.WideText);
  }
}
