// The macro button and its form element.
#include "controls/static/LmxControlsButton.h"

#include "foundation/NvxCodePage.h"
#include "controls/core/LmxElementAccess.h"

namespace controls {

std::unique_ptr<TLmxMaskElement> TLmxButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxMacroField>();
}

// Element must be a macro field like the one CreateElement makes.
void TLmxButton::ReadProperties(const TLmxMaskElement& Element) {
  const auto& macro = ElementAs<nvx::forms::TLmxMacroField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  setText(QString::fromStdU16String(NvxAnsiToWide(macro.Caption)));
  SetGlyph(macro.Glyph);
  // The button does not use this answer: the decoded colour goes into the background slots either
  // way.
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  onClickAction_ = macro.Action.Text;
}

void TLmxButton::WriteProperties(TLmxMaskElement& Element) {
  auto& macro = ElementAs<nvx::forms::TLmxMacroField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  macro.Caption = NvxWideToAnsi(text().toStdU16String());
  Element.Color = EncodeElementColor(GetColor(), false);
  // The bytes go back unchanged, even when SetGlyph could not decode them and showed no icon, so
  // loading and saving keeps the picture data.
  macro.Glyph = glyph_;
  if (!onClickAction_.empty()) macro.Action.Kind = nvx::forms::atMacro; // otherwise the kind stays
  macro.Action.Text = onClickAction_;
}

} // namespace controls
