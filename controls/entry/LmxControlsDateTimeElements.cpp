// The date/time picker and its form element.
#include "controls/entry/LmxControlsDateTime.h"

#include "controls/core/LmxElementAccess.h"

namespace controls {

namespace forms = nvx::forms;

std::unique_ptr<TLmxMaskElement> TLmxDateTimePicker::CreateElement() {
  return std::make_unique<forms::TLmxDateTimePickerField>();
}

void TLmxDateTimePicker::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxDateTimePickerField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  enableNewOnly_ = field.EnableNewOnly != 0;
  enableCondition_ = field.EnableCondition;
  constraint_ = field.Constraint;
  SetReadOnly(field.ReadOnly != 0);
  errorMessage_ = field.ErrorMessage;
  preset_ = field.Preset;
  onChange_ = field.OnChange.Text;
  onDblClick_ = field.OnDblClick.Text;
  onEnter_ = field.OnEnter.Text;
  onExit_ = field.OnExit.Text;
  if (!field.ColumnName.empty()) SetDataField(field.ColumnName); // an empty name keeps the binding
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  parentColor_ = noOwnColor;
  SetColorFocused(field.ColorFocused);
  autoEntry_ = field.AutoEntryKind == 1 ? field.AutoEntry : std::string();
  SetShowClearButton(field.ShowClearButton != 0);
  SetShowNowButton(field.ShowNowButton != 0);
  SetTimePortion(field.TimePortion != 0); // after the column: the element's byte wins
  maxValue_ = field.MaxDateTime;
  minValue_ = field.MinDateTime;
  if (bound_) ShowFieldValue();
  AdjustHeight();
}

void TLmxDateTimePicker::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxDateTimePickerField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), parentColor_);
  field.ColorFocused = GetColorFocused();
  field.ColumnName = dataField_;
  field.ShowClearButton = showClear_ ? 1 : 0;
  field.ShowNowButton = showNow_ ? 1 : 0;
  field.TimePortion = timePortion_ ? 1 : 0;
  field.MaxDateTime = maxValue_;
  field.MinDateTime = minValue_;
  field.EnableNewOnly = enableNewOnly_ ? 1 : 0;
  field.EnableCondition = enableCondition_;
  field.ReadOnly = ReadOnly() ? 1 : 0;
  field.SetAutoEntry(autoEntry_);
  field.CheckKind = forms::ckNone;
  if (!constraint_.empty()) {
    field.CheckKind = forms::ckConstraint;
    field.Constraint = constraint_;
    field.ErrorMessage = errorMessage_;
  }
  field.Preset = preset_;
  const auto action = [](forms::TLmxMaskAction& Target, const std::string& Text) {
    Target.Kind = forms::atMacro;
    Target.Text = Text;
  };
  action(field.OnChange, onChange_);
  action(field.OnDblClick, onDblClick_);
  action(field.OnEnter, onEnter_);
  action(field.OnExit, onExit_);
}

} // namespace controls
