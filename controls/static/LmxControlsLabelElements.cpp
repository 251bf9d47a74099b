// The label controls and their form elements.
#include "controls/static/LmxControlsLabel.h"

#include "foundation/NvxCodePage.h"
#include "controls/core/LmxElementAccess.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

using nvx::forms::TLmxExpressionElement;
using nvx::forms::TLmxLabelElement;
using nvx::forms::TLmxMacroField;
using nvx::forms::TLmxReferenceElement;
using nvx::forms::TLmxTextElement;

using platform::ui::AnsiToQString;

} // namespace

std::unique_ptr<TLmxMaskElement> TLmxLabel::CreateElement() { return std::make_unique<TLmxLabelElement>(); }

void TLmxLabel::ReadTextPart(const TLmxMaskElement& Element) {
  SetFontNo(Element.FontNo);
  // Font number and colour sit on every element, but alignment only on text elements; an element
  // of another kind leaves the label's alignment as it was.
  if (const auto* text = dynamic_cast<const TLmxTextElement*>(&Element)) {
    SetAlignment(AlignmentCodeToAlignment(text->Alignment));
  }
  // One stored colour yields two settings: the colour itself and, through noOwnColor, whether the
  // label is transparent. WriteTextPart joins the two again, so both sides must change together.
  bool noOwnColor = false;
  const TColor color = DecodeElementColor(Element.Color, noOwnColor);
  SetColor(color);
  SetTransparent(noOwnColor);
}

void TLmxLabel::WriteTextPart(TLmxMaskElement& Element) {
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), Transparent());
  if (auto* text = dynamic_cast<TLmxTextElement*>(&Element)) {
    text->Alignment = static_cast<uint8_t>(AlignmentToAlignmentCode(Alignment()));
  }
}

void TLmxLabel::ReadProperties(const TLmxMaskElement& Element) {
  const auto& text = ElementAs<TLmxTextElement>(Element, *this);
  SetLineCount(text.LineCount);
  ReadCommonElementProperties(*this, Element);
  ReadTextPart(Element);
  if (const auto* label = dynamic_cast<const TLmxLabelElement*>(&Element)) {
    SetCaption(AnsiToQString(label->Caption));
  }
  // Runs last so that the height derived from the line count is the one that stands; with a count
  // of 0 the stored height is kept.
  AdjustHeight();
}

void TLmxLabel::WriteProperties(TLmxMaskElement& Element) {
  WriteCommonElementProperties(Element, *this);
  WriteTextPart(Element);
  if (auto* label = dynamic_cast<TLmxLabelElement*>(&Element)) {
    label->Caption = NvxWideToAnsi(Caption().toStdU16String());
  }
  if (auto* text = dynamic_cast<TLmxTextElement*>(&Element)) text->LineCount = LineCount();
}

std::unique_ptr<TLmxMaskElement> TLmxFormulaLabel::CreateElement() {
  return std::make_unique<TLmxExpressionElement>();
}

// The expression element's first 16-bit value is the value kind (1 text,
// other numeric); the text part's line count byte holds the line count or
// the decimal places accordingly.
void TLmxFormulaLabel::ReadFormulaPart(const TLmxMaskElement& Element) {
  const auto& expression = ElementAs<TLmxExpressionElement>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  ReadTextPart(Element);
  // With kind 1 and byte 3 the label has three wrapped lines and DecNum() gives 0; with kind 2 and
  // byte 2 it has one line and DecNum() gives 2.
  valueKind_ = expression.DecNum;
  byte_ = expression.LineCount;
  // Only text wraps, and a count of 0 wraps as well, since just exactly one line turns it off.
  SetWordWrap(valueKind_ == 1 && byte_ != 1);
  formula_ = expression.Formula;
  // The caption is a decoded copy for display; formula_ keeps the element's own bytes, and these
  // are what WriteFormulaPart stores.
  SetCaption(AnsiToQString(formula_));
  AdjustHeight();
}

void TLmxFormulaLabel::WriteFormulaPart(TLmxMaskElement& Element) {
  auto& expression = ElementAs<TLmxExpressionElement>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  WriteTextPart(Element);
  // The formula kind is derived from whether there is text and is not read back by
  // ReadFormulaPart.
  expression.FormulaKind = formula_.empty() ? 0 : 1;
  expression.Formula = formula_;
  expression.DecNum = valueKind_;
  // Stores the raw byte and not LineCount(), which answers 1 for a numeric value and would lose
  // its decimal places.
  expression.LineCount = byte_;
}

void TLmxFormulaLabel::ReadProperties(const TLmxMaskElement& Element) { ReadFormulaPart(Element); }
void TLmxFormulaLabel::WriteProperties(TLmxMaskElement& Element) { WriteFormulaPart(Element); }

std::unique_ptr<TLmxMaskElement> TLmxReferenceLabel::CreateElement() {
  return std::make_unique<TLmxReferenceElement>();
}

void TLmxReferenceLabel::ReadProperties(const TLmxMaskElement& Element) {
  if (const auto* reference = dynamic_cast<const TLmxReferenceElement*>(&Element)) {
    ReadFormulaPart(Element);
    onClickAction_ = reference->Action.Text;
    // Any stored kind other than atUrl is taken as a macro.
    actionType_ = reference->Action.Kind == nvx::forms::atUrl ? TLmxActionType::atUrl : TLmxActionType::atMacro;
  } else if (const auto* macro = dynamic_cast<const TLmxMacroField*>(&Element)) {
    // A macro element carries no formula part, so formula and caption stay untouched here. The
    // link look is forced instead: no frame, transparent, and an action that is a macro whatever
    // it was before.
    TLmxFormulaLabel::SetLineCount(0);
    ReadCommonElementProperties(*this, Element);
    SetFontNo(Element.FontNo);
    SetFrameType(TLmxFrameType::ftNone);
    SetTransparent(true);
    onClickAction_ = macro->Action.Text;
    actionType_ = TLmxActionType::atMacro;
  }
}

void TLmxReferenceLabel::WriteProperties(TLmxMaskElement& Element) {
  WriteFormulaPart(Element);
  auto& reference = ElementAs<TLmxReferenceElement>(Element, *this);
  reference.Action.Text = onClickAction_;
  reference.Action.Kind = actionType_ == TLmxActionType::atUrl ? nvx::forms::atUrl : nvx::forms::atMacro;
}

} // namespace controls
