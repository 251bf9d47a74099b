/*
 * Lets one component inspector serve either a project object or a window that borrows it. The
 * project object is wrapped in TLmxFrameInspectedObject, which answers through the events, or
 * through the designers' adapter while none are set. LendTo keeps the window's hooks aside and
 * leaves the wrapper in place, and the binding's own hooks decide at each call who is asked.
 * TakeBackFrom returns the rows to the project object. The inspector holds plain pointers to the
 * wrapper, so it is cleared before the wrapper is replaced.
 */
#include "shell/frame/LmxFrameInspector.h"

#include <QWidget>

#include "designers/inspector/LmxProjectInspectable.h"
#include "platform/ui/UiText.h"
#include "shell/base/LmxStdFrm.h"

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;
using shell::projectwnd::ILmxInspectorEvents;

// A project object as the component inspector sees it: its properties and
// values through designers' adapter, every question through the events (the
// adapter's own answers while no events are set).
class TLmxFrameInspectedObject final : public QObject, public controls::ILmxInspectable {
public:
  // Object and Events are not owned and must outlive the wrapper. The events are fixed here, so a
  // change of events needs a new wrapper.
  TLmxFrameInspectedObject(::ILmxInspectable& Object, ILmxInspectorEvents* Events)
      : object_(Object), plain_(Object), events_(Events) {}

  ::ILmxInspectable& Object() const noexcept { return object_; }
  shell::projectwnd::TLmxInspectorRow RowOf(const QString& PropName) const {
    return {&object_, QStringToAnsi(PropName)};
  }

  std::vector<QString> PublishedProperties() const override { return plain_.PublishedProperties(); }
  QString GetPropertyText(const QString& PropName) const override { return plain_.GetPropertyText(PropName); }
  bool SetPropertyText(const QString& PropName, const QString& Text) override {
    return plain_.SetPropertyText(PropName, Text);
  }

  bool CallEditor(const QString& PropName, bool& CallDefault) override {
    if (events_ == nullptr) return plain_.CallEditor(PropName, CallDefault);
    CallDefault = false; // the events ran the window's own editors too
    return events_->CallEditor(RowOf(PropName));
  }
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override {
    if (events_ == nullptr) return plain_.GetEnableExternalEditor(PropName, Enabled);
    Enabled = events_->GetEnableExternalEditor(RowOf(PropName));
    // The answer goes out twice, in Enabled and as the result, so here false also means that the
    // editor is not enabled.
    return Enabled;
  }
  void GetName(const QString& PropName, QString& DisplayName) override {
    if (events_ == nullptr) return plain_.GetName(PropName, DisplayName);
    DisplayName = AnsiToQString(events_->GetName(RowOf(PropName)));
  }
  controls::TLmxButtonType GetButtonType(const QString& PropName) override {
    if (events_ == nullptr) return plain_.GetButtonType(PropName);
    const auto type = static_cast<uint8_t>(events_->GetButtonType(RowOf(PropName)));
    // The two button types are matched by number. Values 0 to 3 carry over, and 4 or more becomes
    // None rather than an invalid enum value.
    return type <= 3 ? static_cast<controls::TLmxButtonType>(type) : controls::TLmxButtonType::None;
  }
  void GetValue(const QString& PropName, QString& Text) override {
    if (events_ == nullptr) return plain_.GetValue(PropName, Text);
    // The text passed in goes to the events as the starting value, so it comes back through the
    // conversion if they leave it alone.
    std::string value = QStringToAnsi(Text);
    events_->GetValue(RowOf(PropName), value);
    Text = AnsiToQString(value);
  }
  QStringList GetValuesList(const QString& PropName) override {
    if (events_ == nullptr) return plain_.GetValuesList(PropName);
    QStringList list;
    // Events without a list of values give an empty list.
    if (const auto values = events_->GetValuesList(RowOf(PropName)))
      for (const std::string& value : *values) list.append(AnsiToQString(value));
    return list;
  }
  bool Filter(const QString& PropName) override {
    return events_ == nullptr ? plain_.Filter(PropName) : events_->Filter(RowOf(PropName));
  }
  bool GetReadOnly(const QString& PropName) override {
    return events_ == nullptr ? plain_.GetReadOnly(PropName) : events_->GetReadOnly(RowOf(PropName));
  }
  // With events the inspector's OnSetValue hook already offered the value
  // to the object; what is left is storing the text.
  bool SetValue(const QString& PropName, const QString& Value) override {
    return events_ == nullptr && plain_.SetValue(PropName, Value);
  }

private:
  ::ILmxInspectable& object_;
  designers::TLmxProjectInspectable plain_;
  ILmxInspectorEvents* events_;
};

namespace {

// The published name a row stands for (a set member: its set).
QString LmxFrameRowProperty(const designers::TLmxInspectorRow& Row) {
  return Row.SetName.isEmpty() ? Row.Name : Row.SetName;
}

} // namespace

TLmxFrameInspector::TLmxFrameInspector(QWidget* Parent) : inspector_(new designers::TLmxComponentInspector(Parent)) {
  inspector_->setObjectName("ProjectInspector");
  ConnectHooks();
}

TLmxFrameInspector::~TLmxFrameInspector() {
  // The inspector still points to shown_, which is destroyed with this binding, so it has to let
  // go first.
  if (inspector_) inspector_->Clear();
}

void TLmxFrameInspector::ConnectHooks() {
  // Each hook asks the events about the project object shown now, or the
  // borrower about its own selection.
  auto row = [this](const designers::TLmxInspectorRow& Row) { return shown_->RowOf(LmxFrameRowProperty(Row)); };
  // The row helper uses shown_ without a test, so each hook must ask bound() before it calls
  // row().
  auto bound = [this] { return events_ != nullptr && ShowsProjectObject(); };
  inspector_->OnSetValue = [this, row, bound](const designers::TLmxInspectorRow& Row, QString& Value,
                                              bool& EnableDefault) {
    if (!bound()) return;
    std::string value = QStringToAnsi(Value);
    events_->SetValue(row(Row), value, EnableDefault);
    // Written back because the events may have changed the value.
    Value = AnsiToQString(value);
  };
  inspector_->OnValueDoubleClick = [this, row, bound](const designers::TLmxInspectorRow& Row, bool& EnableDefault) {
    if (bound()) EnableDefault = events_->ValueDoubleClick(row(Row));
  };
  inspector_->OnChangeValue = [this, row, bound](const designers::TLmxInspectorRow& Row) {
    // Project object first, then the borrower. With neither of them to ask, the change is ignored.
    if (bound()) {
      events_->ChangeValue(row(Row), true);
    } else if (AsksBorrower() && borrowerHooks_.ChangeValue) {
      borrowerHooks_.ChangeValue(Row);
    }
  };
  inspector_->OnCallEditor = [this](const designers::TLmxInspectorRow& Row, bool& EnableDefault) {
    // False while a project object is shown: the events are asked for its editors in
    // TLmxFrameInspectedObject::CallEditor, not here.
    return AsksBorrower() && borrowerHooks_.CallEditor && borrowerHooks_.CallEditor(Row, EnableDefault);
  };
  inspector_->OnGetEnableExternalEditor = [this](const designers::TLmxInspectorRow& Row, bool& Enable) {
    if (AsksBorrower() && borrowerHooks_.GetEnableExternalEditor) borrowerHooks_.GetEnableExternalEditor(Row, Enable);
  };
}

bool TLmxFrameInspector::AsksBorrower() const { return borrower_ && !ShowsProjectObject(); }

bool TLmxFrameInspector::ShowsProjectObject() const {
  if (!inspector_ || shown_ == nullptr) return false;
  const std::vector<controls::ILmxInspectable*> objects = inspector_->Instances();
  // Compares the instance itself, since shown_ stays set while a borrower displays its own
  // selection in the same inspector.
  return objects.size() == 1 && objects.front() == shown_.get();
}

void TLmxFrameInspector::ShowProjectObjectAgain() {
  ::ILmxInspectable* object = InspectedObject();
  // Setting the same object again would only refresh the rows and keep the wrapper with its old
  // events. Clearing first forces a new one, and the object is read beforehand because clearing
  // drops shown_.
  SetInspectedObject(nullptr);
  SetInspectedObject(object);
}

void TLmxFrameInspector::LendTo(TLmxStandardForm& Window) {
  if (!inspector_ || borrower_ == &Window) return;
  // The former borrower must let go of the inspector before the next window gets it.
  if (borrower_) TakeBackFrom(*borrower_);
  borrowerHooks_ = {}; // a borrower freed without giving the inspector back
  // The window installs its hooks on a bare inspector; they are kept aside
  // and answer through this binding's own.
  inspector_->OnCallEditor = nullptr;
  // All three are emptied so that what is found after SetInspector is the window's own. A hook of
  // this binding left in OnChangeValue would be stored as the borrower's and then call itself
  // without end.
  inspector_->OnGetEnableExternalEditor = nullptr;
  inspector_->OnChangeValue = nullptr;
  borrower_ = &Window;
  Window.SetInspector(inspector_);
  // Tested again because the window's code has run in between.
  if (!inspector_) return;
  borrowerHooks_ = {inspector_->OnCallEditor, inspector_->OnGetEnableExternalEditor, inspector_->OnChangeValue};
  // Puts the binding's hooks back over the window's, which from now on are reached through
  // borrowerHooks_.
  ConnectHooks();
}

void TLmxFrameInspector::TakeBackFrom(TLmxStandardForm& Window) {
  if (borrower_ != &Window) return;
  // Cleared before the window lets go, so hooks that fire meanwhile no longer ask it.
  borrower_ = nullptr;
  Window.SetInspector(nullptr);
  borrowerHooks_ = {};
  if (!inspector_) return;
  ConnectHooks();
  // A window that never showed anything leaves the node's rows where they
  // are; their values are read again.
  if (ShowsProjectObject()) RefreshRows();
  else ShowProjectObjectAgain();
}

void TLmxFrameInspector::SetEvents(ILmxInspectorEvents* Events) {
  events_ = Events;
  ShowProjectObjectAgain();
}

void TLmxFrameInspector::SetInspectedObject(::ILmxInspectable* Object) {
  // The same object still on display keeps its wrapper and rows, and only the values are read
  // again. If a borrower's selection is displayed instead, the full path below runs.
  if (Object != nullptr && Object == InspectedObject() && ShowsProjectObject()) return RefreshRows();
  if (inspector_) inspector_->Clear();
  shown_.reset();
  if (Object == nullptr || !inspector_) return;
  // Takes the events set at this moment, which is why SetEvents shows the object again.
  shown_ = std::make_unique<TLmxFrameInspectedObject>(*Object, events_);
  inspector_->SetInstances({{shown_.get(), shown_.get()}});
}

::ILmxInspectable* TLmxFrameInspector::InspectedObject() const { return shown_ ? &shown_->Object() : nullptr; }

void TLmxFrameInspector::RefreshRows() {
  if (inspector_) inspector_->Refresh();
}

void TLmxFrameInspector::ApplyPendingEdit() {
  if (inspector_) inspector_->ApplyEditorValue();
}
