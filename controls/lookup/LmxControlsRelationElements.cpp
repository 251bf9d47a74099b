// The relation edit and its form element (relation fields).
#include "controls/core/LmxElementAccess.h"
#include "controls/lookup/LmxControlsRelation.h"

namespace controls {

namespace forms = nvx::forms;

// A relation element, the type that ReadProperties and WriteProperties expect.
std::unique_ptr<TLmxMaskElement> TLmxDBRelationEdit::CreateElement() {
  return std::make_unique<forms::TLmxRelationField>();
}

// Takes over a form element's settings. Setting the column already shows the field's value, before
// the line count is known, so the scroll bar and height are worked out once more at the end.
void TLmxDBRelationEdit::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxRelationField>(Element, *this);
  SetDataField(field.ColumnName);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetParentColor(noOwnColor);
  SetColorFocused(field.ColorFocused);
  SetReadOnly(field.ReadOnly != 0);
  SetAlignment(AlignmentCodeToAlignment(field.Alignment));
  // The element's DecNum carries the line count. It is assigned directly, without SetLineCount,
  // and the two calls at the end do the updating.
  lineCount_ = field.DecNum;
  // The text counts only with kind 1; any other kind leaves the automatic entry empty, which also
  // clears one set earlier.
  entry_.AutoEntry = field.AutoEntryKind == 1 ? field.AutoEntry : std::string();
  LookupFormName = field.LookupFormName;
  LookupFilter = field.LookupFilter;
  LookupIndexName = field.LookupIndexName;
  Comment = field.Comment;
  entry_.EnableNewOnly = field.EnableNewOnly != 0;
  entry_.EnableCondition = field.EnableCondition;
  entry_.OnChange = field.OnChange.Text;
  entry_.OnDblClick = field.OnDblClick.Text;
  entry_.OnEnter = field.OnEnter.Text;
  entry_.OnExit = field.OnExit.Text;
  UpdateScrollBars();
  LineCountChanged();
}

// Writes back what ReadProperties takes; keep the two in step when adding a property.
void TLmxDBRelationEdit::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxRelationField>(Element, *this);
  field.ColumnName = dataField_;
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColorFocused = GetColorFocused();
  // The element has its own alignment codes, so the value is converted both ways and not just
  // cast.
  field.Alignment = static_cast<uint8_t>(AlignmentToAlignmentCode(alignment_));
  field.DecNum = lineCount_;
  field.SetAutoEntry(entry_.AutoEntry);
  field.LookupFormName = LookupFormName;
  field.Comment = Comment;
  field.LookupFilter = LookupFilter;
  field.LookupIndexName = LookupIndexName;
  field.ReadOnly = ReadOnly() ? 1 : 0;
  field.EnableNewOnly = entry_.EnableNewOnly ? 1 : 0;
  field.EnableCondition = entry_.EnableCondition;
  for (auto [action, text] : {std::pair{&field.OnChange, &entry_.OnChange}, std::pair{&field.OnDblClick, &entry_.OnDblClick},
                              std::pair{&field.OnEnter, &entry_.OnEnter}, std::pair{&field.OnExit, &entry_.OnExit}}) {
    // ReadProperties keeps only the action's text, so the kind is set here, for empty texts as
    // well.
    action->Kind = forms::atMacro;
    action->Text = *text;
  }
}

} // namespace controls
