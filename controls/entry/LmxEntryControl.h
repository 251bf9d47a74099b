#pragma once
// What the entry controls (edit, combo box, date/time picker, check box)
// share: the entry settings of an input field, read from and written to its
// element, and the ILmxMaskControl accessors that answer them.

#include <cstdint>
#include <string>

#include "controls/core/LmxControlBase.h"
#include "controls/entry/LmxEntryChecks.h"

namespace controls {

// Which entry checks a control keeps: only a constraint (the check box and
// the date/time picker; their element's check kind is none or constraint),
// or every kind (ReadEntryCheck/WriteEntryCheck).
enum class TLmxEntryCheckScope : uint8_t { ecsConstraintOnly, ecsAllKinds };

struct TLmxEntrySettings {
  bool EnableNewOnly = false;
  std::string EnableCondition;
  std::string Preset;
  std::string AutoEntry;
  TLmxEntryCheckTexts Checks;
  std::string OnChange, OnClick, OnDblClick, OnEnter, OnExit;

  // OnClick is the control's own: the element has no such action.
  void ReadFrom(const nvx::forms::TLmxInputField& Field, TLmxEntryCheckScope Scope);
  // The actions are written as macros.
  void WriteTo(nvx::forms::TLmxInputField& Field, TLmxEntryCheckScope Scope) const;
};

template <class TWidget>
class TLmxEntryControl : public TLmxControl<TWidget> {
public:
  using TLmxControl<TWidget>::TLmxControl;

  bool GetEnableNewOnly() const override { return entry_.EnableNewOnly; }
  void SetEnableNewOnly(bool Value) override { entry_.EnableNewOnly = Value; }
  std::string GetEnableCondition() const override { return entry_.EnableCondition; }
  void SetEnableCondition(const std::string& Text) override { entry_.EnableCondition = Text; }
  std::string GetPreset() const override { return entry_.Preset; }
  void SetPreset(const std::string& Text) override { entry_.Preset = Text; }
  std::string GetAutoEntry() const override { return entry_.AutoEntry; }
  void SetAutoEntry(const std::string& Text) override { entry_.AutoEntry = Text; }
  std::string GetConstraint() const override { return entry_.Checks.Constraint; }
  void SetConstraint(const std::string& Text) override { entry_.Checks.Constraint = Text; }
  std::string GetErrorMessage() const override { return entry_.Checks.ErrorMessage; }
  void SetErrorMessage(const std::string& Text) override { entry_.Checks.ErrorMessage = Text; }
  std::string GetOnChangeAction() const override { return entry_.OnChange; }
  std::string GetOnClickAction() const override { return entry_.OnClick; }
  std::string GetOnDblClickAction() const override { return entry_.OnDblClick; }
  std::string GetOnEnterAction() const override { return entry_.OnEnter; }
  std::string GetOnExitAction() const override { return entry_.OnExit; }
  void SetOnChangeAction(const std::string& Text) override { entry_.OnChange = Text; }
  void SetOnClickAction(const std::string& Text) override { entry_.OnClick = Text; }
  void SetOnDblClickAction(const std::string& Text) override { entry_.OnDblClick = Text; }
  void SetOnEnterAction(const std::string& Text) override { entry_.OnEnter = Text; }
  void SetOnExitAction(const std::string& Text) override { entry_.OnExit = Text; }

protected:
  // The "Hint" row: the text the control shows on hovering, typed in the
  // inspector and kept in the element.
  void PublishHint() {
    QWidget& widget = this->Widget();
    this->Publish(QStringLiteral("Hint"), [&widget] { return widget.toolTip(); }, [&widget](const QString& Text) {
      widget.setToolTip(Text);
      return true;
    });
  }

  TLmxEntrySettings entry_;
};

} // namespace controls
