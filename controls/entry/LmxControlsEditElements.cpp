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
  entry_.ReadFrom(field, TLmxEntryCheckScope::ecsAllKinds);
  SetPattern(field.Pattern); // the edit mask too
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
  entry_.WriteTo(field, TLmxEntryCheckScope::ecsAllKinds);
}

} // namespace controls
