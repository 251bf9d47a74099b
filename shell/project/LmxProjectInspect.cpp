// The inspector's answers of the project classes: their published
// properties and the labels, buttons and value lists the inspector shows.
#include <charconv>
#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "shell/base/LmxStreamUtils.h"
#include "shell/project/LmxProject.h"

namespace {

std::string BoolText(bool Value) { return Value ? "True" : "False"; }

// Value is written only for "True" or "False", in whatever case. Other text, such as "1" or "",
// returns false and leaves the caller's variable as it was.
bool ParseBool(std::string_view Text, bool& Value) {
  if (NvxSameText(Text, "True")) Value = true;
  else if (NvxSameText(Text, "False")) Value = false;
  else return false;
  return true;
}

// A decimal integer in [Low, High], the whole text.
bool ParseRange(std::string_view Text, int32_t Low, int32_t High, int32_t& Value) {
  // from_chars takes neither a leading blank nor a plus sign and reports overflow as an error.
  // Comparing end with the end of the text rejects trailing characters, so "12a" fails although 12
  // was parsed, and an empty text fails as well. Value changes only on success.
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), parsed);
  if (error != std::errc() || end != Text.data() + Text.size() || parsed < Low || parsed > High) return false;
  Value = parsed;
  return true;
}

// The index of Text in Names (case blind), or -1.
int32_t IndexOfText(const std::vector<std::string>& Names, std::string_view Text) {
  for (size_t i = 0; i < Names.size(); ++i)
    if (NvxSameText(Names[i], Text)) return static_cast<int32_t>(i);
  return -1;
}

// The position in these lists is the number the setters store: "atSDI" is at index 1, so 1 goes
// into ApplicationType. Each Names list and its Texts list must keep the same order and length,
// because the same index is used in both.
const std::vector<std::string> kApplicationTypeNames = {"atMDI", "atSDI"};
const std::vector<std::string> kApplicationTypeTexts = {"Mehrfensteranwendung", "Einfensteranwendung"};
const std::vector<std::string> kHelpLevelNames = {"hlNone", "hlStandard", "hlContext"};
const std::vector<std::string> kHelpLevelTexts = {"Keine", "Standard", "Kontextsensitiv"};
const std::vector<std::string> kPositionNames = {"tpLocal", "tpProject", "tpInstall"};
const std::vector<std::string> kPositionTexts = {"Lokal", "Projekt", "Resident"};

// One name of a set and the bit it stands for. SetText and ParseSet take the same lists of these,
// so both directions share one definition.
struct TFlagName {
  const char* Name;
  uint16_t Bit;
};
// The order matters twice: SetText writes the names in this order, and
// TLmxProjectFamily::GetDisplayValue pairs entry i with kFamilyLabels[3 + i].
const std::vector<TFlagName> kTableRights = {{"trAppend", trAppend}, {"trEdit", trEdit}, {"trDelete", trDelete},
                                             {"trIndex", trIndex}};
const std::vector<TFlagName> kFormRights = {{"frAppend", frAppend}, {"frEdit", frEdit}, {"frDelete", frDelete}};
const std::vector<TFlagName> kFormUsage = {{"fuUserMode", fuUserMode},
                                           {"fuLinkedRecords", fuLinkedRecords},
                                           {"fuAllowClose", fuAllowClose},
                                           {"fuShowPanel", fuShowPanel},
                                           {"fuFormContext", fuFormContext}};

// Writes the names of the set bits in list order, without blanks: with trAppend and trDelete set
// the result is "[trAppend,trDelete]", and with no bit set "[]". Bits that no list entry covers
// are left out of the text.
std::string SetText(uint16_t Word, const std::vector<TFlagName>& Flags) {
  std::string text = "[";
  for (const TFlagName& flag : Flags) {
    if ((Word & flag.Bit) == 0) continue;
    if (text.size() > 1) text += ',';
    text += flag.Name;
  }
  return text + "]";
}

// Reads the form SetText writes, in any order and case and with blanks around the names. Bits are
// gathered in a local word and handed over only when each name is known, so a failure leaves Word
// untouched. "[]" gives 0; a name given twice sets its bit once.
bool ParseSet(std::string_view Text, const std::vector<TFlagName>& Flags, uint16_t& Word) {
  if (Text.size() < 2 || Text.front() != '[' || Text.back() != ']') return false;
  Text = Text.substr(1, Text.size() - 2);
  uint16_t word = 0;
  while (!Text.empty()) {
    const size_t comma = Text.find(',');
    std::string_view item = Text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    bool known = false;
    for (const TFlagName& flag : Flags) {
      if (NvxSameText(item, flag.Name)) {
        word |= flag.Bit;
        known = true;
      }
    }
    // An unknown name fails the whole set. An empty item counts as unknown, so "[trEdit,,trIndex]"
    // is rejected.
    if (!known) return false;
    Text = comma == std::string_view::npos ? std::string_view() : Text.substr(comma + 1);
  }
  Word = word;
  return true;
}

// Every occurrence of From in Text, ignoring case, replaced by To.
void ReplaceIgnoringCase(std::string& Text, std::string_view From, std::string_view To) {
  std::string upper = Text;
  std::string from(From);
  NvxUpperCaseInPlace(upper);
  NvxUpperCaseInPlace(from);
  std::string result;
  size_t start = 0;
  for (size_t at = upper.find(from); at != std::string::npos; at = upper.find(from, start)) {
    result.append(Text, start, at - start);
    result += To;
    start = at + from.size();
  }
  result.append(Text, start, std::string::npos);
  Text = std::move(result);
}

template <class T>
using TTable = TLmxPropertyTable<T>;
template <class T>
using TRow = typename TLmxPropertyTable<T>::TRow;

// Builds a row for a plain string member. The lambdas capture the member pointer, not an object,
// so one row serves every instance. Without Writable the row has no setter.
template <class T>
TRow<T> TextRow(const char* Name, std::string T::*Field, bool Writable = true) {
  TRow<T> row{Name, [Field](const T& o) { return o.*Field; }, nullptr};
  if (Writable) row.Set = [Field](T& o, std::string_view text) { return (o.*Field = text, true); };
  return row;
}

// The table is built on the first call and then shared by all projects. Getters turn a field into
// text; setters parse first and assign only on success, so a refused text leaves the project as it
// was.
const TTable<TLmxProject>& ProjectTable() {
  static const TTable<TLmxProject> table({
      TextRow<TLmxProject>("FileName", &TLmxProject::FileName, false),
      TextRow<TLmxProject>("Name", &TLmxProject::Name),
      TextRow<TLmxProject>("Copyright", &TLmxProject::Copyright),
      TextRow<TLmxProject>("Edition", &TLmxProject::Edition),
      TextRow<TLmxProject>("Authors", &TLmxProject::Authors),
      TextRow<TLmxProject>("Description", &TLmxProject::Description),
      TextRow<TLmxProject>("IconFile", &TLmxProject::IconFile),
      {"Version", [](const TLmxProject& p) { return std::to_string(p.Version); },
       [](TLmxProject& p, std::string_view t) {
         int32_t v = 0;
         // The range is that of int16_t, so the cast cannot change the number. SetValue is
         // narrower: it takes 1 to 32767 for Version and 0 to 32767 for Revision.
         return ParseRange(t, -32768, 32767, v) && (p.Version = static_cast<int16_t>(v), true);
       }},
      {"Revision", [](const TLmxProject& p) { return std::to_string(p.Revision); },
       [](TLmxProject& p, std::string_view t) {
         int32_t v = 0;
         return ParseRange(t, -32768, 32767, v) && (p.Revision = static_cast<int16_t>(v), true);
       }},
      {"ApplicationType", [](const TLmxProject& p) { return kApplicationTypeNames[p.ApplicationType == atSDI ? 1 : 0]; },
       [](TLmxProject& p, std::string_view t) {
         const int32_t i = IndexOfText(kApplicationTypeNames, t);
         return i >= 0 && (p.ApplicationType = static_cast<int16_t>(i), true);
       }},
      {"HelpLevel",
       [](const TLmxProject& p) {
         // A stored number that is neither hlStandard nor hlContext reads as "hlNone", which keeps
         // a stray value from indexing outside the list.
         return kHelpLevelNames[p.HelpLevel == hlStandard || p.HelpLevel == hlContext ? p.HelpLevel : 0];
       },
       [](TLmxProject& p, std::string_view t) {
         const int32_t i = IndexOfText(kHelpLevelNames, t);
         return i >= 0 && (p.HelpLevel = static_cast<int16_t>(i), true);
       }},
      {"IncludePassword", [](const TLmxProject& p) { return BoolText(p.IncludePassword != 0); },
       [](TLmxProject& p, std::string_view t) {
         bool b = false;
         // True is stored as -1, while the getter takes any nonzero number as True.
         return ParseBool(t, b) && (p.IncludePassword = b ? -1 : 0, true);
       }},
  });
  return table;
}

const TTable<TLmxProjectDatabase>& DatabaseTable() {
  static const TTable<TLmxProjectDatabase> table({
      TextRow<TLmxProjectDatabase>("Location", &TLmxProjectDatabase::Location),
      {"DatabaseType",
       [](const TLmxProjectDatabase& d) { return std::string(d.DatabaseType() == dtSingleFile ? "dtSingleFile" : "dtDirectory"); },
       nullptr},
  });
  return table;
}

const TTable<TLmxProjectFamily>& FamilyTable() {
  static const TTable<TLmxProjectFamily> table({
      TextRow<TLmxProjectFamily>("Name", &TLmxProjectFamily::Name, false),
      TextRow<TLmxProjectFamily>("FileName", &TLmxProjectFamily::FileName, false),
      {"Position", [](const TLmxProjectFamily& f) { return kPositionNames[(f.Position & 0xFF) <= 2 ? f.Position & 0xFF : 0]; },
       [](TLmxProjectFamily& f, std::string_view t) {
         // The setter writes the whole word: a Position of 0x0102, which the getter reads through
         // its low byte as 2 ("tpInstall"), becomes 0x0001 once "tpProject" is set.
         const int32_t i = IndexOfText(kPositionNames, t);
         return i >= 0 && (f.Position = static_cast<uint16_t>(i), true);
       }},
      {"Rights", [](const TLmxProjectFamily& f) { return SetText(f.RightsWord, kTableRights); },
       [](TLmxProjectFamily& f, std::string_view t) {
         uint16_t word = 0;
         if (!ParseSet(t, kTableRights, word)) return false;
         // Replaces the low four bits and keeps the rest of the word: 0x0013 with a parsed word of
         // 0x0004 becomes 0x0014. The bits of kTableRights therefore have to lie within 0x0F.
         f.RightsWord = static_cast<uint16_t>((f.RightsWord & ~0x0F) | word);
         return true;
       }},
      {"Exclusive", [](const TLmxProjectFamily& f) { return BoolText(f.RightsWord & kFamilyExclusive); },
       [](TLmxProjectFamily& f, std::string_view t) {
         bool b = false;
         if (!ParseBool(t, b)) return false;
         f.RightsWord = static_cast<uint16_t>(b ? f.RightsWord | kFamilyExclusive : f.RightsWord & ~kFamilyExclusive);
         return true;
       }},
  });
  return table;
}

const TTable<TLmxProjectElement>& ElementTable() {
  static const TTable<TLmxProjectElement> table({
      TextRow<TLmxProjectElement>("Name", &TLmxProjectElement::Name),
      TextRow<TLmxProjectElement>("FileName", &TLmxProjectElement::FileName),
      {"CompleteName", [](const TLmxProjectElement& e) { return e.GetCompleteName(); }, nullptr},
  });
  return table;
}

// Holds only the rows a form adds. The TLmxProjectForm methods combine it with ElementTable, which
// supplies Name, FileName and CompleteName.
const TTable<TLmxProjectForm>& FormTable() {
  static const TTable<TLmxProjectForm> table({
      {"Rights", [](const TLmxProjectForm& f) { return SetText(f.Rights(), kFormRights); },
       [](TLmxProjectForm& f, std::string_view t) {
         uint16_t word = 0;
         return ParseSet(t, kFormRights, word) && (f.SetRights(word), true);
       }},
      {"Usage", [](const TLmxProjectForm& f) { return SetText(f.Usage(), kFormUsage); },
       [](TLmxProjectForm& f, std::string_view t) {
         uint16_t word = 0;
         return ParseSet(t, kFormUsage, word) && (f.SetUsage(word), true);
       }},
  });
  return table;
}

const std::vector<TLmxPropertyLabel> kProjectLabels = {
    {"Authors", "Autoren"},       {"Copyright", "Copyright"},       {"Description", "Beschreibung"},
    {"Edition", "Edition"},       {"FileName", "Pfad"},             {"Name", "Titel"},
    {"Revision", "Revision"},     {"Version", "Version"},           {"ApplicationType", "Applikationstyp"},
    {"HelpLevel", "Hilfe"},       {"IconFile", "Symbol"},           {"IncludePassword", "Password einbinden"}};
const std::vector<TLmxPropertyLabel> kDatabaseLabels = {
    {"Name", "Titel"}, {"Location", "Pfad"}, {"DatabaseType", "Datenbanktyp"}};
// Besides properties, the list labels the single rights. Entries 3 to 6 must stay in the order of
// kTableRights, because GetDisplayValue finds them by position and not by name.
const std::vector<TLmxPropertyLabel> kFamilyLabels = {
    {"FileName", "Pfad"},        {"Name", "Titel"},          {"Rights", "Rechte"},
    {"trAppend", "Neueingabe"},  {"trEdit", "Editieren"},    {"trDelete", "L\xF6schen"},
    {"trIndex", "Indizieren"},   {"Position", "Suchpfad"},   {"Exclusive", "Exklusiv"}};
const std::vector<TLmxPropertyLabel> kElementLabels = {{"FileName", "Pfad"}, {"Name", "Titel"}};
// The \x escapes are single bytes of code page 1252. The string with \xDF is split into two
// literals because a hex escape takes in every hex digit that follows, and the "e" of "en" is one.
const std::vector<TLmxPropertyLabel> kFormLabels = {
    {"Rights", "Rechte"},
    {"Usage", "Verwendung"},
    {"frAppend", "Neueingabe"},
    {"frEdit", "Editieren"},
    {"frDelete", "L\xF6schen"},
    {"fuUserMode", "Datens\xE4tzeBearbeiten"},
    {"fuLinkedRecords", "Verkn\xFCpfteDatens\xE4tze"},
    {"fuAllowClose", "Schlie\xDF" "enZulassen"},
    {"fuShowPanel", "AdlPanelAnzeigen"},
    {"fuFormContext", "FormularbezogeneMakros"}};

bool IsOneOf(std::string_view Name, std::initializer_list<std::string_view> Names) {
  for (const std::string_view n : Names)
    if (Name == n) return true;
  return false;
}

// Path is in code page 1252 and is converted to UTF-8 for the file system. With the error_code
// overload a missing file gives false instead of an exception; a folder gives false too.
bool FileExistsCp1252Inspect(std::string_view Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(NvxAnsiToUtf8(Path), error);
}

} // namespace

// ---------------------------------------------------------------------------
// Project

std::vector<std::string> TLmxProject::PublishedProperties() const { return ProjectTable().Names(); }
bool TLmxProject::GetPropertyText(std::string_view Name, std::string& Text) const {
  return ProjectTable().Get(*this, Name, Text);
}
bool TLmxProject::SetPropertyText(std::string_view Name, std::string_view Text) {
  return ProjectTable().Set(*this, Name, Text);
}
void TLmxProject::GetEnableExternalEditor(std::string_view Name, bool& Enable) {
  Enable = IsOneOf(Name, {"Authors", "Copyright", "Description", "Edition"});
}
void TLmxProject::GetDisplayName(std::string_view Name, std::string& Text) {
  if (!LmxFindLabel(kProjectLabels, Name, Text)) Text = Name;
}
TButtonType TLmxProject::GetButtonType(std::string_view Name) {
  if (IsOneOf(Name, {"ApplicationType", "HelpLevel", "IncludePassword"})) return TButtonType::btDropDown;
  if (IsOneOf(Name, {"IconFile", "Authors", "Copyright", "Description", "Edition"})) return TButtonType::btDialog;
  return TButtonType::btNone;
}
// Value is replaced only for these two properties; for others it keeps what the caller put in. The
// index check is that of the table's getters, so an odd stored number shows the first text.
void TLmxProject::GetDisplayValue(std::string_view Name, std::string& Value) {
  if (Name == "ApplicationType") Value = kApplicationTypeTexts[ApplicationType == atSDI ? 1 : 0];
  if (Name == "HelpLevel") Value = kHelpLevelTexts[HelpLevel == hlStandard || HelpLevel == hlContext ? HelpLevel : 0];
}
std::optional<std::vector<std::string>> TLmxProject::GetValuesList(std::string_view Name) {
  if (Name == "ApplicationType") return kApplicationTypeTexts;
  if (Name == "HelpLevel") return kHelpLevelTexts;
  return std::nullopt;
}
bool TLmxProject::IsPropertyVisible(std::string_view Name) { return Name != "Tag"; }
bool TLmxProject::IsPropertyReadOnly(std::string_view Name) { return Name == "FileName"; }

// Takes display text, where SetPropertyText takes property text: "Kontextsensitiv" here,
// "hlContext" there, both stored as 2. False is returned for names without a branch here and for a
// text outside the value list.
bool TLmxProject::SetValue(std::string_view Name, std::string_view DisplayValue) {
  int32_t value = 0;
  if (Name == "Version") {
    // A number out of range or a text that is no number leaves Version as it is, and the result is
    // still true. 0 is refused here although the property row takes it.
    if (ParseRange(DisplayValue, 1, 32767, value)) Version = static_cast<int16_t>(value);
    return true;
  }
  if (Name == "Revision") {
    if (ParseRange(DisplayValue, 0, 32767, value)) Revision = static_cast<int16_t>(value);
    return true;
  }
  if (Name == "ApplicationType" || Name == "HelpLevel") {
    const auto& texts = Name == "HelpLevel" ? kHelpLevelTexts : kApplicationTypeTexts;
    const int32_t index = IndexOfText(texts, DisplayValue);
    if (index < 0) return false;
    (Name == "HelpLevel" ? HelpLevel : ApplicationType) = static_cast<int16_t>(index);
    return true;
  }
  if (Name == "IconFile") {
    LastMessage.clear();
    // Existence is checked before IsValidProjectIcon is asked. The path is converted to UTF-8 for
    // both checks, while IconFile keeps the bytes as given.
    if (!DisplayValue.empty() && FileExistsCp1252Inspect(DisplayValue) && IsValidProjectIcon(NvxAnsiToUtf8(DisplayValue))) {
      IconFile = DisplayValue;
    } else {
      // A refused path also drops the icon set before. An empty path does the same without a
      // message, which is the way to remove an icon.
      IconFile.clear();
      if (!DisplayValue.empty())
        LastMessage = "Das Icon '" + NvxAnsiToUtf8(DisplayValue) +
                      "' existiert nicht oder weist nicht das unterstützte Format (32x32 Pixel/16 Farben) auf.";
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Database

std::vector<std::string> TLmxProjectDatabase::PublishedProperties() const { return DatabaseTable().Names(); }
bool TLmxProjectDatabase::GetPropertyText(std::string_view Name, std::string& Text) const {
  return DatabaseTable().Get(*this, Name, Text);
}
bool TLmxProjectDatabase::SetPropertyText(std::string_view Name, std::string_view Text) {
  return DatabaseTable().Set(*this, Name, Text);
}
void TLmxProjectDatabase::GetDisplayName(std::string_view Name, std::string& Text) {
  if (!LmxFindLabel(kDatabaseLabels, Name, Text)) Text = Name;
}
bool TLmxProjectDatabase::IsPropertyVisible(std::string_view Name) { return Name != "Tag" && Name != "Name"; }
bool TLmxProjectDatabase::IsPropertyReadOnly(std::string_view Name) {
  return Name == "Name" || Name == "DatabaseType";
}

// ---------------------------------------------------------------------------
// Family

std::vector<std::string> TLmxProjectFamily::PublishedProperties() const { return FamilyTable().Names(); }
bool TLmxProjectFamily::GetPropertyText(std::string_view Name, std::string& Text) const {
  return FamilyTable().Get(*this, Name, Text);
}
bool TLmxProjectFamily::SetPropertyText(std::string_view Name, std::string_view Text) {
  return FamilyTable().Set(*this, Name, Text);
}
void TLmxProjectFamily::GetEnableExternalEditor(std::string_view Name, bool& Enable) { Enable = Name == "FileName"; }
void TLmxProjectFamily::GetDisplayName(std::string_view Name, std::string& Text) {
  if (!LmxFindLabel(kFamilyLabels, Name, Text)) Text = Name;
}
TButtonType TLmxProjectFamily::GetButtonType(std::string_view Name) {
  if (Name == "Position") return TButtonType::btDropDown;
  if (Name == "FileName") return TButtonType::btDialog;
  return TButtonType::btNone;
}
// For Rights, Value has to hold the property text already: "[trAppend,trEdit]" becomes
// "[Neueingabe,Editieren]". Position is looked up afresh from the field, with the first text for a
// low byte above 2.
void TLmxProjectFamily::GetDisplayValue(std::string_view Name, std::string& Value) {
  if (Name == "Position") {
    Value = kPositionTexts[(Position & 0xFF) <= 2 ? Position & 0xFF : 0];
  } else if (Name == "Rights") {
    for (size_t i = 0; i < kTableRights.size(); ++i) ReplaceIgnoringCase(Value, kTableRights[i].Name, kFamilyLabels[3 + i].Label);
  }
}
std::optional<std::vector<std::string>> TLmxProjectFamily::GetValuesList(std::string_view Name) {
  if (Name == "Position") return kPositionTexts;
  return std::vector<std::string>();
}
bool TLmxProjectFamily::IsPropertyVisible(std::string_view Name) { return Name != "Tag"; }
bool TLmxProjectFamily::IsPropertyReadOnly(std::string_view Name) { return Name == "Name" || Name == "FileName"; }
// Position is the one property set from display text: "Projekt" is index 1, and that number
// replaces the whole word. Other names return false and change nothing.
bool TLmxProjectFamily::SetValue(std::string_view Name, std::string_view DisplayValue) {
  if (Name != "Position") return false;
  const int32_t index = IndexOfText(kPositionTexts, DisplayValue);
  if (index < 0) return false;
  Position = static_cast<uint16_t>(index);
  return true;
}

// ---------------------------------------------------------------------------
// Elements

std::vector<std::string> TLmxProjectElement::PublishedProperties() const { return ElementTable().Names(); }
bool TLmxProjectElement::GetPropertyText(std::string_view Name, std::string& Text) const {
  return ElementTable().Get(*this, Name, Text);
}
bool TLmxProjectElement::SetPropertyText(std::string_view Name, std::string_view Text) {
  return ElementTable().Set(*this, Name, Text);
}
void TLmxProjectElement::GetEnableExternalEditor(std::string_view Name, bool& Enable) { Enable = Name == "FileName"; }
void TLmxProjectElement::GetDisplayName(std::string_view Name, std::string& Text) {
  if (!LmxFindLabel(kElementLabels, Name, Text)) Text = Name;
}
TButtonType TLmxProjectElement::GetButtonType(std::string_view Name) {
  return Name == "FileName" ? TButtonType::btDialog : TButtonType::btNone;
}
bool TLmxProjectElement::IsPropertyVisible(std::string_view Name) { return Name != "Tag" && Name != "CompleteName"; }
bool TLmxProjectElement::IsPropertyReadOnly(std::string_view Name) {
  return Name == "CompleteName" || Name == "FileName";
}

// Joins the names of both tables. Sorting afterwards is needed because the second list is just
// appended; the result is CompleteName, FileName, Name, Rights, Usage.
std::vector<std::string> TLmxProjectForm::PublishedProperties() const {
  std::vector<std::string> names = TLmxProjectElement::PublishedProperties();
  for (std::string& name : FormTable().Names()) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  return names;
}
bool TLmxProjectForm::GetPropertyText(std::string_view Name, std::string& Text) const {
  return FormTable().Get(*this, Name, Text) || TLmxProjectElement::GetPropertyText(Name, Text);
}
bool TLmxProjectForm::SetPropertyText(std::string_view Name, std::string_view Text) {
  // Find decides which table is responsible before anything is set. A text that the form's row
  // refuses thus ends in the result of that row and is not offered to the element's table as well.
  if (FormTable().Find(Name) != nullptr) return FormTable().Set(*this, Name, Text);
  return TLmxProjectElement::SetPropertyText(Name, Text);
}
void TLmxProjectForm::GetDisplayName(std::string_view Name, std::string& Text) {
  // The lookup goes from the form's labels to the element's and ends with the name itself, so Text
  // gets a value in each case.
  if (!LmxFindLabel(kFormLabels, Name, Text)) TLmxProjectElement::GetDisplayName(Name, Text);
}
