// The check box and its form element (yes/no field, sub-kind 3).
#include "controls/entry/LmxControlsCheckBox.h"

#include "controls/core/LmxElementAccess.h"
#include "foundation/NvxCodePage.h"

namespace controls {

namespace forms = nvx::forms;

std::unique_ptr<TLmxMaskElement> TLmxCheckBox::CreateElement() { return std::make_unique<forms::TLmxYesNoField>(); }

void TLmxCheckBox::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxYesNoField>(Element, *this);
  SetDataField(field.ColumnName);
  ReadCommonElementProperties(*this, Element);
  bool noOwnColor = false;
  // SetColor clears transparent_ and turns the background fill on, so the next two statements must
  // follow it; in the other order an element without its own colour would come out filled.
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  transparent_ = noOwnColor;
  setAutoFillBackground(!noOwnColor);
  SetColorFocused(field.ColorFocused);
  setText(QString::fromStdU16String(NvxAnsiToWide(field.Caption)));
  SetAlignment(AlignmentCodeToAlignment(field.Alignment));
  SetFontNo(Element.FontNo);
  entry_.ReadFrom(field, TLmxEntryCheckScope::ecsConstraintOnly);
  // Last because the height follows font(), which SetFontNo may have changed; with a parent, it
  // replaces a height set earlier.
  AdjustHeight();
}

void TLmxCheckBox::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxYesNoField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  // Colour and transparency share one stored value, the counterpart of DecodeElementColor in
  // ReadProperties.
  Element.Color = EncodeElementColor(GetColor(), transparent_);
  field.ColorFocused = GetColorFocused();
  field.Caption = NvxWideToAnsi(text().toStdU16String());
  field.ColumnName = dataField_;
  field.Alignment = static_cast<uint8_t>(AlignmentToAlignmentCode(alignment_));
  field.ReadOnly = readOnly_ ? 1 : 0;
  // Uses the same check scope as ReadFrom, so reading and writing cover the same set of checks.
  entry_.WriteTo(field, TLmxEntryCheckScope::ecsConstraintOnly);
}

} // namespace controls
