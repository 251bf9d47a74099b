// Old form streams brought up to date: input masks of the old syntax, and
// element names that are missing or no Norscript identifiers. (Yes/no
// alignments are swapped where the field is read.)

#include <array>

#include "forms/model/LmxMask.h"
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

void UpgradeElementNames(TLmxMaskPage& Page, TLmxMask& Form) {
  for (auto& element : Page.Elements) {
    if (element->Name.empty()) element->Name = Form.MakeElementName(*element);
    const std::string name = element->Name.substr(0, kNameLimit);
    if (!IsEasyIdentifier(name)) {
      const std::string repaired = MakeEasyIdentifier(name);
      element->Name = Form.FindElement(repaired) ? Form.MakeElementName(*element) : repaired;
    }
    for (TLmxMaskPage* page : element->ChildPages()) UpgradeElementNames(*page, Form);
    if (TLmxMask* subForm = element->SubForm())
      for (auto& page : subForm->Pages) UpgradeElementNames(*page, Form);
  }
}

void TLmxMask::UpgradeNames() {
  for (auto& page : Pages) UpgradeElementNames(*page, *this);
}

} // namespace nvx::forms
