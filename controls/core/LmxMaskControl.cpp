/*
 * Holds the behaviour form controls share: name, font, colours, event forwarding and registration
 * with the script host. Font and colours live in the edit styles when the control has them,
 * otherwise in the widget's own font and palette, and getters and setters choose by the same test.
 * Registration keeps host and handle in the shared part until the control is unregistered.
 */
#include "controls/core/LmxMaskControl.h"

#include <QWidget>

#include "platform/ui/UiOwner.h"
#include "shell/base/LmxStreamUtils.h"

namespace controls {

using platform::ui::TUiFontSpec;

TLmxMaskControlImpl::TLmxMaskControlImpl(QWidget& Control, platform::ui::TUiEditStyles* Styles)
    : Control(Control), Styles(Styles) {}

void TLmxMaskControlImpl::SetLmxName(const std::string& Name) {
  LmxName = Name;
  // The element name is kept as given; only the component and object names use the identifier
  // form, made unique when there is an owner.
  const std::string base = TextToIdentifier(Name);
  auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&Control);
  if (owned == nullptr) {
    Control.setObjectName(QString::fromStdString(base));
    return;
  }
  const std::string unique = owned->Owner() != nullptr ? owned->Owner()->UniqueName(base, owned) : base;
  owned->SetComponentName(unique);
  Control.setObjectName(QString::fromStdString(unique));
}

TUiFontSpec TLmxMaskControlImpl::GetFont() const {
  if (Styles != nullptr) {
    return Styles->Normal.Font;
  }
  return platform::ui::FromQFont(Control.font(), platform::ui::FromQColor(Control.palette().color(QPalette::WindowText)));
}

void TLmxMaskControlImpl::SetFont(const TUiFontSpec& Font) {
  if (Styles != nullptr) {
    Styles->Normal.Font = Font;
  }
  // Set on the widget in both cases, so Qt's own font follows the stored one.
  Control.setFont(platform::ui::ToQFont(Font));
  Control.update();
}

TColor TLmxMaskControlImpl::GetColor() const {
  if (Styles != nullptr) {
    return Styles->Normal.Color;
  }
  return platform::ui::FromQColor(Control.palette().color(QPalette::Window));
}

void TLmxMaskControlImpl::SetColor(TColor Color) {
  if (Styles != nullptr) {
    Styles->Normal.Color = Color;
  } else {
    QPalette palette = Control.palette();
    palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
    Control.setPalette(palette);
  }
  Control.update();
}

// Without edit styles there is no place for a focus colour: reading gives clNone and setting does
// nothing.
TColor TLmxMaskControlImpl::GetColorFocused() const { return Styles != nullptr ? Styles->Focused.Color : clNone; }

void TLmxMaskControlImpl::SetColorFocused(TColor Color) {
  if (Styles != nullptr) {
    Styles->Focused.Color = Color;
  }
}

void TLmxMaskControlImpl::SetLmxEnabled(bool /*Value*/) {
  // Read-only state belongs to edit controls, which answer it themselves.
}

// Handlers are empty until set, and calling an empty std::function throws, hence the test here and
// in the three methods below.
void TLmxMaskControlImpl::Click() {
  if (OnClick) OnClick(&Control);
}
void TLmxMaskControlImpl::DblClick() {
  if (OnDblClick) OnDblClick(&Control);
}
void TLmxMaskControlImpl::Enter() {
  if (OnEnter) OnEnter(&Control);
}
void TLmxMaskControlImpl::Exit() {
  if (OnExit) OnExit(&Control);
}

void ILmxMaskControl::RegisterEasyObject(ILmxScriptHost& Scripting) {
  TLmxMaskControlImpl& impl = MaskImpl();
  impl.Host = &Scripting;
  // The callback holds a bare pointer to this control, so the control must be unregistered before
  // it is freed.
  impl.EasyObject = Scripting.RegisterEasyObject(
      GetElementType(), [this](uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
        EasyDispatch(Operation, Index, ResultCode, Record);
      });
}

void ILmxMaskControl::UnregisterEasyObject(ILmxScriptHost& Scripting) {
  TLmxMaskControlImpl& impl = MaskImpl();
  // Handle 0 means not registered, so a second call does not reach the host. Pass the host that
  // issued the handle.
  if (impl.EasyObject != 0) {
    Scripting.UnregisterEasyObject(impl.EasyObject);
  }
  impl.EasyObject = 0;
  impl.Host = nullptr;
}

// A cross cast between unrelated bases, which only dynamic_cast can do; a null widget gives null.
ILmxMaskControl* AsMaskControl(QWidget* Widget) noexcept { return dynamic_cast<ILmxMaskControl*>(Widget); }

} // namespace controls
