// The edit control and its form elements (input and auto-number fields).
#include "controls/entry/LmxControlsEdit.h"

#include "controls/core/LmxElementAccess.h"

namespace controls {

namespace forms = nvx::forms;

std::unique_ptr<TLmxMaskElement> TLmxEdit::CreateElement() { return std::make_unique<forms::TLmxInputField>(); }

void TLmxEdit::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  SetDataField(field.ColumnName);
  SetReadOnly(dynamic_cast<const forms::TLmxAutoNoField*>(&Element) != nullptr || field.ReadOnly != 0);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  parentColor_ = noOwnColor;
  SetColorFocused(field.ColorFocused);
  SetAlignment(field.Alignment <= 2 ? static_cast<TLmxAlignment>(field.Alignment) : TLmxAlignment::taLeftJustify);
  lineCountOrDecNum_ = field.DecNum;
  SetPassword(field.Password != 0);
  enableNewOnly_ = field.EnableNewOnly != 0;
  enableCondition_ = field.EnableCondition;
  autoEntry_ = field.AutoEntryKind == 1 ? field.AutoEntry : std::string();
  ReadEntryCheck(field, checks_);
  SetPattern(field.Pattern);
  preset_ = field.Preset;
  onChange_ = field.OnChange.Text;
  onDblClick_ = field.OnDblClick.Text;
  onEnter_ = field.OnEnter.Text;
  onExit_ = field.OnExit.Text;
  if (bound_) ShowFieldValue(); // with the decimal places just read
  AdjustHeight();
}

void TLmxEdit::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  field.ColumnName = dataField_;
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  // Without a colour of its own the edit writes "none", so that the parent's
  // colour is not frozen into the form.
  Element.Color = EncodeElementColor(GetColor(), parentColor_);
  field.ColorFocused = GetColorFocused();
  field.Alignment = static_cast<uint8_t>(alignment_);
  field.DecNum = lineCountOrDecNum_;
  field.Password = Password() ? 1 : 0;
  field.ReadOnly = ReadOnly() ? 1 : 0;
  field.EnableNewOnly = enableNewOnly_ ? 1 : 0;
  field.EnableCondition = enableCondition_;
  field.SetAutoEntry(autoEntry_);
  WriteEntryCheck(field, checks_);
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
