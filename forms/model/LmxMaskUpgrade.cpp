// Old form streams brought up to date: input masks of the old syntax, and
// element names that are missing or no Norscript identifiers. (Yes/no
// alignments are swapped where the field is read.)

#include <array>
#include <map>
#include <unordered_set>

#include "forms/model/LmxMask.h"
#include "foundation/NvxString.h"
#include "language/values/EasyPars.h"

namespace nvx::forms {

namespace {

void ReplaceAll(std::string& Text, std::string_view From, std::string_view To) {
  for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
}

struct TMaskStep {
  std::string_view From;
  std::string_view To;
};

// In this order: LF and CR hold ";!" and ";#" until the end.
constexpr std::array<TMaskStep, 26> kMaskSteps{{
    {";!", "\n"}, {">", "\\>"}, {"<", "\\<"}, {"\\", "\\\\"}, {"L", "\\L"}, {"l", "\\l"}, {"A", "\\A"},
    {"a", "\\a"}, {"C", "\\C"}, {"c", "\\c"}, {"0", "\\0"}, {"9", "\\9"}, {";#", "\r"}, {":", "\\:"},
    {"/", "\\/"}, {";;", "\\;"}, {"_", "\\_"}, {"#", "0"}, {"?", "L"}, {"&", ">L<"}, {"@", "C"},
    {"!", ">C<"}, {";", "\\"}, {"<>", ""}, {"\n", "\\!"}, {"\r", "\\#"},
}};

constexpr size_t kNameLimit = 255;

} // namespace

std::string ConvertInputMask(std::string_view OldMask) {
  std::string mask(OldMask);
  for (const auto& step : kMaskSteps) ReplaceAll(mask, step.From, step.To);
  return mask;
}

namespace {

// The names of a whole form, compared without case, so that a repair asks in
// constant time what TLmxMask::FindElement would find (a hostile form of
// thousands of unnamed elements must not take cubic time). Generated names
// are identifiers, which the pass never renames, so the next free number of
// each type only grows.
class TFormNames {
public:
  explicit TFormNames(const TLmxMask& Form) {
    for (const auto& page : Form.Pages) AddPage(*page);
  }

  bool Has(std::string_view Name) const { return names_.contains(Key(Name)); }
  void Rename(std::string_view From, const std::string& To) {
    if (auto at = names_.find(Key(From)); at != names_.end()) names_.erase(at);
    names_.insert(Key(To));
  }
  // What TLmxMask::MakeElementName gives: the type name and the first free number.
  std::string Generate(int16_t TypeCode) {
    const std::string base = ElementTypeName(TypeCode);
    for (int& i = next_[TypeCode];;) {
      std::string name = base + std::to_string(++i);
      if (!Has(name)) return name;
    }
  }

private:
  static std::string Key(std::string_view Name) {
    std::string key(Name);
    NvxUpperCaseInPlace(key);
    return key;
  }
  void AddPage(const TLmxMaskPage& Page) {
    for (const auto& element : Page.Elements) {
      names_.insert(Key(element->Name));
      for (const TLmxMaskPage* page : element->ChildPages()) AddPage(*page);
      if (const TLmxMask* subForm = element->SubForm())
        for (const auto& page : subForm->Pages) AddPage(*page);
    }
  }

  std::unordered_multiset<std::string> names_;
  std::map<int16_t, int> next_;
};

void UpgradePageNames(TLmxMaskPage& Page, TFormNames& Names) {
  for (auto& element : Page.Elements) {
    const std::string old = element->Name;
    if (element->Name.empty()) element->Name = Names.Generate(element->TypeCode);
    const std::string name = element->Name.substr(0, kNameLimit);
    if (!IsEasyIdentifier(name)) {
      const std::string repaired = MakeEasyIdentifier(name);
      element->Name = Names.Has(repaired) ? Names.Generate(element->TypeCode) : repaired;
    }
    if (element->Name != old) Names.Rename(old, element->Name);
    for (TLmxMaskPage* page : element->ChildPages()) UpgradePageNames(*page, Names);
    if (TLmxMask* subForm = element->SubForm())
      for (auto& page : subForm->Pages) UpgradePageNames(*page, Names);
  }
}

} // namespace

void UpgradeElementNames(TLmxMaskPage& Page, TLmxMask& Form) {
  TFormNames names(Form);
  UpgradePageNames(Page, names);
}

void TLmxMask::UpgradeNames() {
  TFormNames names(*this);
  for (auto& page : Pages) UpgradePageNames(*page, names);
}

} // namespace nvx::forms
