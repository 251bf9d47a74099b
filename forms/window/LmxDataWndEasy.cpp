#include "forms/window/LmxDataWnd.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "language/values/EasyPars.h"
#include "platform/ui/DialogService.h"

namespace nvx::forms {

namespace {

constexpr size_t kMemberNameMaximum = 40;
constexpr size_t kShortStringMaximum = 255;

QString EasyWndAnsi(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }

} // namespace

ILmxMaskControl* TLmxDataWindow::ControlOfElement(const TLmxMaskElement& Element) const {
  for (const auto& [element, control] : elementControls_)
    if (element == &Element)
      return control;
  return nullptr;
}

std::vector<TLmxFormMember> TLmxDataWindow::CollectFormMembers() {
  std::vector<TLmxFormMember> members;
  std::function<void(const TLmxMaskPage&)> collect = [&](const TLmxMaskPage& Page) {
    for (const auto& element : Page.Elements) {
      const std::string name = element->Name.substr(0, std::min(element->Name.size(), kShortStringMaximum));
      if (!IsEasyIdentifier(name)) {
        platform::ui::DialogService::Message(
            this, platform::ui::TMessageKind::Information,
            QStringLiteral("Im Formular '") + windowTitle() + QStringLiteral("' kann das Formularelement '") +
                EasyWndAnsi(name) +
                QStringLiteral("' nicht registriert werden, da es sich bei dem Namen um keinen gültigen Bezeichner "
                               "handelt.\n\rUm das Element in Norscript verwenden zu können, muss es umbenannt werden."));
        continue;
      }
      ILmxMaskControl* control = ControlOfElement(*element);
      const auto position = std::find(maskControls_.begin(), maskControls_.end(), control);
      if (control != nullptr && position != maskControls_.end())
        members.push_back({name.substr(0, std::min(name.size(), kMemberNameMaximum)),
                           1500 + static_cast<int32_t>(position - maskControls_.begin()), control->GetElementType()});
      for (const TLmxMaskPage* page : element->ChildPages())
        collect(*page);
    }
  };
  for (const auto& page : mask_->Pages)
    collect(*page);
  return members;
}

} // namespace nvx::forms
