// The date/time picker and its form element.
#include "controls/entry/LmxControlsDateTime.h"

#include "controls/core/LmxElementAccess.h"

namespace controls {

namespace forms = nvx::forms;

std::unique_ptr<TLmxMaskElement> TLmxDateTimePicker::CreateElement() {
  return std::make_unique<forms::TLmxDateTimePickerField>();
}

// The element must be a TLmxDateTimePickerField, the kind CreateElement makes. Column, buttons and
// time portion are set before the field's value is shown, so it appears once in its final form.
void TLmxDateTimePicker::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxDateTimePickerField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  entry_.ReadFrom(field, TLmxEntryCheckScope::ecsConstraintOnly);
  SetReadOnly(field.ReadOnly != 0);
  if (!field.ColumnName.empty()) SetDataField(field.ColumnName); // an empty name keeps the binding
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  // Assigned after SetColor, so the element's own answer is the last word on the flag that
  // WriteProperties encodes.
  parentColor_ = noOwnColor;
  SetColorFocused(field.ColorFocused);
  SetShowClearButton(field.ShowClearButton != 0);
  SetShowNowButton(field.ShowNowButton != 0);
  SetTimePortion(field.TimePortion != 0); // after the column: the element's byte wins
  // The element holds the limits as numbers, so they go straight to the members, past the text
  // parsing of SetMaxValue and SetMinValue.
  maxValue_ = field.MaxDateTime;
  minValue_ = field.MinDateTime;
  if (bound_) ShowFieldValue();
  AdjustHeight();
}

// Mirrors ReadProperties: what one stores here the other restores, with each flag written as 1 or
// 0.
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
  field.ReadOnly = ReadOnly() ? 1 : 0;
  entry_.WriteTo(field, TLmxEntryCheckScope::ecsConstraintOnly);
}

} // namespace controls
