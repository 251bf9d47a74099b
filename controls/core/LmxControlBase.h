#pragma once
// The base every control class derives from: its Qt widget class, its place
// on an owner (TUiOwned), the two interfaces, the shared implementations it
// owns, and its published properties (declaration order, values as text).
// A class adds its properties with Publish in its constructor and overrides
// the inspector answers it gives itself; the rest go to TLmxInspectableImpl.
// Every control also publishes its place (Anchors, Left, Top, Width, Height)
// after its own properties, unless it publishes one of them itself.

#include <functional>
#include <vector>

#include <QMouseEvent>
#include <QWidget>

#include "controls/core/LmxInspectable.h"
#include "controls/core/LmxMaskControl.h"
#include "platform/ui/UiOwner.h"
#include "platform/ui/UiText.h"

namespace controls {

struct TLmxProperty {
  QString Name;
  std::function<QString()> Get;
  std::function<bool(const QString&)> Set; // null: read-only
};

template <class TWidget>
class TLmxControl : public TWidget, public platform::ui::TUiOwned, public ILmxMaskControl, public ILmxInspectable {
public:
  // Styles: the control's edit styles, or null (see TLmxMaskControlImpl).
  TLmxControl(QWidget* Parent, platform::ui::TUiEditStyles* Styles)
      : TWidget(Parent), mask_(*this, Styles), inspectable_(*this) {
    PublishPlace();
  }
  ~TLmxControl() override = default;

  QWidget& Widget() override { return *this; }
  TLmxMaskControlImpl& MaskImpl() override { return mask_; }

  std::vector<QString> PublishedProperties() const override {
    std::vector<QString> names;
    for (const TLmxProperty& property : properties_) names.push_back(property.Name);
    for (const TLmxProperty& property : place_)
      if (FindOwnProperty(property.Name) == nullptr) names.push_back(property.Name);
    return names;
  }
  QString GetPropertyText(const QString& PropName) const override {
    const TLmxProperty* property = FindProperty(PropName);
    return property != nullptr ? property->Get() : QString();
  }
  bool SetPropertyText(const QString& PropName, const QString& Text) override {
    const TLmxProperty* property = FindProperty(PropName);
    return property != nullptr && property->Set && property->Set(Text);
  }

  bool CallEditor(const QString& PropName, bool& CallDefault) override {
    return inspectable_.CallEditor(PropName, CallDefault);
  }
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override {
    return inspectable_.GetEnableExternalEditor(PropName, Enabled);
  }
  void GetName(const QString& PropName, QString& DisplayName) override { inspectable_.GetName(PropName, DisplayName); }
  TLmxButtonType GetButtonType(const QString& PropName) override { return inspectable_.GetButtonType(PropName); }
  void GetValue(const QString& PropName, QString& Text) override { inspectable_.GetValue(PropName, Text); }
  QStringList GetValuesList(const QString& PropName) override { return inspectable_.GetValuesList(PropName); }
  bool Filter(const QString& PropName) override { return inspectable_.IsCommonProperty(PropName); }
  bool GetReadOnly(const QString& PropName) override { return inspectable_.GetReadOnly(PropName); }
  bool SetValue(const QString& PropName, const QString& Value) override {
    return inspectable_.SetValue(PropName, Value);
  }

protected:
  void Publish(QString Name, std::function<QString()> Get, std::function<bool(const QString&)> Set = {}) {
    properties_.push_back({std::move(Name), std::move(Get), std::move(Set)});
  }
  TLmxInspectableImpl& Inspectable() { return inspectable_; }
  // The control's name (LmxName), read and set as text; the inspector has
  // refused a name that is no identifier or is taken before it is set.
  void PublishName() {
    Publish(u"LmxName"_qs, [this] { return platform::ui::AnsiToQString(this->GetLmxName()); },
            [this](const QString& Text) {
              this->SetLmxName(platform::ui::QStringToAnsi(Text));
              return true;
            });
  }

  void mouseReleaseEvent(QMouseEvent* Event) override {
    TWidget::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && this->rect().contains(Event->position().toPoint())) mask_.Click();
  }
  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    TWidget::mouseDoubleClickEvent(Event);
    mask_.DblClick();
  }
  void focusInEvent(QFocusEvent* Event) override {
    TWidget::focusInEvent(Event);
    mask_.Enter();
  }
  void focusOutEvent(QFocusEvent* Event) override {
    TWidget::focusOutEvent(Event);
    mask_.Exit();
  }

private:
  const TLmxProperty* FindOwnProperty(const QString& Name) const {
    for (const TLmxProperty& property : properties_) {
      if (property.Name == Name) return &property;
    }
    return nullptr;
  }
  const TLmxProperty* FindProperty(const QString& Name) const {
    if (const TLmxProperty* own = FindOwnProperty(Name)) return own;
    for (const TLmxProperty& property : place_) {
      if (property.Name == Name) return &property;
    }
    return nullptr;
  }
  // The anchors (as their set's number; the inspector shows them read-only)
  // and the bounds in pixels of the parent. A bound takes an integer that
  // stays within the form units an element keeps; a size is not negative.
  void PublishPlace() {
    using TScale = int32_t (*)(int32_t);
    auto bound = [this](const char16_t* Name, int (QWidget::*Get)() const, void (*Set)(QWidget&, int), TScale Scale,
                        bool Size) {
      place_.push_back({QString::fromUtf16(Name), [this, Get] { return QString::number((this->*Get)()); },
                        [this, Set, Scale, Size](const QString& Text) {
                          bool ok = false;
                          const int value = Text.trimmed().toInt(&ok);
                          if (!ok || value < (Size ? 0 : Scale(-32768)) || value > Scale(32767)) return false;
                          Set(*this, value);
                          return true;
                        }});
    };
    place_.push_back({u"Anchors"_qs, [this] { return QString::number(mask_.Anchors); }, {}});
    bound(u"Left", &QWidget::x, [](QWidget& W, int V) { W.move(V, W.y()); }, &ScaleX, false);
    bound(u"Top", &QWidget::y, [](QWidget& W, int V) { W.move(W.x(), V); }, &ScaleY, false);
    bound(u"Width", &QWidget::width, [](QWidget& W, int V) { W.resize(V, W.height()); }, &ScaleX, true);
    bound(u"Height", &QWidget::height, [](QWidget& W, int V) { W.resize(W.width(), V); }, &ScaleY, true);
  }

  TLmxMaskControlImpl mask_;
  TLmxInspectableImpl inspectable_;
  std::vector<TLmxProperty> properties_;
  std::vector<TLmxProperty> place_;
};

// Owner: takes the copy into its registry (null: none).
template <class TControl>
TControl* NewLmxControl(platform::ui::TUiOwner* Owner, QWidget* Parent) {
  auto* control = new TControl(Parent);
  if (Owner != nullptr) Owner->Insert(*control);
  return control;
}

} // namespace controls
