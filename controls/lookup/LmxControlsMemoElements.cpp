// The memo control and its form element (memo fields).
#include "controls/core/LmxElementAccess.h"
#include "controls/lookup/LmxControlsMemo.h"

namespace controls {

namespace forms = nvx::forms;

// A memo element of the matching type, for WriteProperties to fill; both property methods cast to
// this same type through ElementAs.
std::unique_ptr<TLmxMaskElement> TLmxMemo::CreateElement() { return std::make_unique<forms::TLmxMemoField>(); }

// Takes the form element's settings into the control. Flags count as set when they are not zero,
// so a 5 is read as true and later written back as 1. PlainText is stored the other way round from
// Formatting: 0 turns formatting on.
void TLmxMemo::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxMemoField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  SetDataField(field.ColumnName);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetParentColor(noOwnColor);
  SetColorFocused(field.ColorFocused);
  SetReadOnlyFlag(field.ReadOnly != 0);
  allowExport_ = field.AllowExport != 0;
  SetFormatting(field.PlainText == 0);
  wantReturns_ = field.WantReturns != 0;
  entry_.EnableNewOnly = field.EnableNewOnly != 0;
  entry_.EnableCondition = field.EnableCondition;
  // Only the text of each action is kept; its Kind is not looked at here, which is why
  // WriteProperties has to set one.
  entry_.OnChange = field.OnChange.Text;
  entry_.OnDblClick = field.OnDblClick.Text;
  entry_.OnEnter = field.OnEnter.Text;
  entry_.OnExit = field.OnExit.Text;
  if (bound_) ShowFieldValue(); // in the mode just read
}

// The counterpart of ReadProperties: a property added to one has to be added to the other, or it
// is lost when settings pass through an element.
void TLmxMemo::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxMemoField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  field.ColumnName = dataField_;
  Element.SubKind = 1;
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColorFocused = GetColorFocused();
  field.ReadOnly = readOnly_ ? 1 : 0;
  field.EnableNewOnly = entry_.EnableNewOnly ? 1 : 0;
  field.EnableCondition = entry_.EnableCondition;
  field.AllowExport = allowExport_ ? 1 : 0;
  field.PlainText = formatting_ ? 0 : 1;
  field.WantReturns = wantReturns_ ? 1 : 0;
  for (auto [action, text] : {std::pair{&field.OnChange, &entry_.OnChange}, std::pair{&field.OnDblClick, &entry_.OnDblClick},
                              std::pair{&field.OnEnter, &entry_.OnEnter}, std::pair{&field.OnExit, &entry_.OnExit}}) {
    // The kind is set even when the text is empty.
    action->Kind = forms::atMacro;
    action->Text = *text;
  }
}

} // namespace controls
