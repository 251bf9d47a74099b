// The lookup table edit and its form elements (input fields with a lookup
// table, link fields).
#include "controls/core/LmxElementAccess.h"
#include "controls/lookup/LmxControlsLookup.h"

namespace controls {

namespace forms = nvx::forms;

// The class chosen here also picks the branch in ReadProperties and WriteProperties, which both
// test the element for TLmxLinkField.
std::unique_ptr<TLmxMaskElement> TLmxLookupTableEdit::CreateElement() {
  if (IsLinkColumn()) return std::make_unique<forms::TLmxLinkField>();
  return std::make_unique<forms::TLmxInputField>();
}

// The element must be an input field; a link field passes too and is told apart further down. The
// height comes last because it depends on the line count read on the way.
void TLmxLookupTableEdit::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  SetDataField(field.ColumnName);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetParentColor(noOwnColor);
  SetColorFocused(field.ColorFocused);
  // DecNum holds the number of text lines. A stored 0 becomes 1, so such an element is written
  // back with 1.
  lineCount_ = field.DecNum == 0 ? 1 : field.DecNum;
  // The text counts only with kind 1; with another kind the edit starts without an automatic
  // entry.
  entry_.AutoEntry = field.AutoEntryKind == 1 ? field.AutoEntry : std::string();
  entry_.Preset = field.Preset;
  entry_.EnableNewOnly = field.EnableNewOnly != 0;
  entry_.EnableCondition = field.EnableCondition;
  entry_.OnChange = field.OnChange.Text;
  entry_.OnDblClick = field.OnDblClick.Text;
  entry_.OnEnter = field.OnEnter.Text;
  entry_.OnExit = field.OnExit.Text;
  // A link field has no value-list mode or column list of its own here, so mode_ and LookupColumns
  // keep their values.
  if (const auto* link = dynamic_cast<const forms::TLmxLinkField*>(&Element)) {
    LookupFormName = link->LookupFormName;
    SetLookupTable(link->LookupTable);
  } else {
    lookupTable_ = field.LookupTable;
    LookupFormName = field.LookupForm;
    LookupColumns = field.LookupColumns;
    if (field.EntryHelpKind == forms::ehLookup) {
      mode_ = TLmxValueListMode::vlmAdditional;
    } else if (field.EntryHelpKind == forms::ehLookupExclusive) {
      mode_ = TLmxValueListMode::vlmExclusive;
    } else {
      // Name, colours and entry texts are already taken over at this point, so a caller that
      // catches this holds a half-read edit.
      throw ELmxMaskControl("Ilegal value for ValueListMode in TLmxLookupTableEdit.ReadProperties");
    }
  }
  Comment = field.Comment;
  LookupFilter = field.LookupFilter;
  LookupIndexName = field.LookupIndexName;
  AdjustHeight();
}

void TLmxLookupTableEdit::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColorFocused = GetColorFocused();
  field.ColumnName = dataField_;
  field.SetAutoEntry(entry_.AutoEntry);
  field.EnableNewOnly = entry_.EnableNewOnly ? 1 : 0;
  field.EnableCondition = entry_.EnableCondition;
  // All four actions are written as macros, also those with an empty text.
  for (auto [action, text] : {std::pair{&field.OnChange, &entry_.OnChange}, std::pair{&field.OnDblClick, &entry_.OnDblClick},
                              std::pair{&field.OnEnter, &entry_.OnEnter}, std::pair{&field.OnExit, &entry_.OnExit}}) {
    action->Kind = forms::atMacro;
    action->Text = *text;
  }
  if (auto* link = dynamic_cast<forms::TLmxLinkField*>(&Element)) {
    link->LookupFormName = LookupFormName;
    // LookupTable() and not the stored text, because the table of a link column comes from its
    // definition.
    link->LookupTable = LookupTable();
  } else {
    field.SetLookupTable(lookupTable_);
    field.LookupForm = LookupFormName;
    field.LookupColumns = LookupColumns;
    // The reverse of the mapping in ReadProperties. Only these two kinds are written, so reading
    // the element back does not reach the throw.
    field.EntryHelpKind = mode_ == TLmxValueListMode::vlmExclusive ? forms::ehLookupExclusive : forms::ehLookup;
  }
  field.Comment = Comment;
  field.LookupFilter = LookupFilter;
  field.LookupIndexName = LookupIndexName;
  field.DecNum = lineCount_;
  field.Preset = entry_.Preset;
}

} // namespace controls
