/*
 * Copies an input field's entry settings out of a form element and back into one. ReadFrom and
 * WriteTo both take a scope that decides how the entry check travels: through the shared helpers
 * for every kind, or as a constraint with its error message alone.
 */
#include "controls/entry/LmxEntryControl.h"

#include "forms/model/LmxMask.h"

namespace controls {

namespace forms = nvx::forms;

void TLmxEntrySettings::ReadFrom(const forms::TLmxInputField& Field, TLmxEntryCheckScope Scope) {
  EnableNewOnly = Field.EnableNewOnly != 0;
  EnableCondition = Field.EnableCondition;
  // A text stored under any other kind is dropped here, so WriteTo later hands SetAutoEntry an
  // empty string.
  AutoEntry = Field.AutoEntryKind == 1 ? Field.AutoEntry : std::string();
  if (Scope == TLmxEntryCheckScope::ecsAllKinds) {
    ReadEntryCheck(Field, Checks);
  } else {
    Checks.Constraint = Field.Constraint;
    Checks.ErrorMessage = Field.ErrorMessage;
  }
  Preset = Field.Preset;
  OnChange = Field.OnChange.Text;
  OnDblClick = Field.OnDblClick.Text;
  OnEnter = Field.OnEnter.Text;
  OnExit = Field.OnExit.Text;
}

void TLmxEntrySettings::WriteTo(forms::TLmxInputField& Field, TLmxEntryCheckScope Scope) const {
  Field.EnableNewOnly = EnableNewOnly ? 1 : 0;
  Field.EnableCondition = EnableCondition;
  Field.SetAutoEntry(AutoEntry);
  if (Scope == TLmxEntryCheckScope::ecsAllKinds) {
    WriteEntryCheck(Field, Checks);
  } else {
    // Without a constraint the element's constraint texts stay as they are.
    Field.CheckKind = forms::ckNone;
    // The kind is already ckNone at this point, so an empty constraint switches off whatever check
    // the element had.
    if (!Checks.Constraint.empty()) {
      Field.CheckKind = forms::ckConstraint;
      Field.Constraint = Checks.Constraint;
      Field.ErrorMessage = Checks.ErrorMessage;
    }
  }
  Field.Preset = Preset;
  const auto asMacro = [](forms::TLmxMaskAction& Target, const std::string& Text) {
    Target.Kind = forms::atMacro;
    Target.Text = Text;
  };
  asMacro(Field.OnChange, OnChange);
  asMacro(Field.OnDblClick, OnDblClick);
  asMacro(Field.OnEnter, OnEnter);
  asMacro(Field.OnExit, OnExit);
}

} // namespace controls
