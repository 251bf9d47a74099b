// The combo box and its form elements: value-list input fields, yes/no
// fields and selection fields.
#include "controls/entry/LmxControlsComboBox.h"

#include "controls/core/LmxElementAccess.h"
#include "controls/entry/LmxValueList.h"

namespace controls {

namespace forms = nvx::forms;
using nvx::dataset::TNvxDataType;

// The element kind follows the type of the bound column. An unbound box has no column type, and an
// empty optional equals neither type, so it ends up as a plain input field.
std::unique_ptr<TLmxMaskElement> TLmxComboBox::CreateElement() {
  const auto column = bound_ ? binding_.ColumnType() : std::nullopt;
  if (column == TNvxDataType::dtBoolean) return std::make_unique<forms::TLmxYesNoField>();
  if (column == TNvxDataType::dtEnum) return std::make_unique<forms::TLmxSelectionField>();
  return std::make_unique<forms::TLmxInputField>();
}

void TLmxComboBox::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  // parentColor_ is assigned only after SetColor, so the element's own answer stands whatever the
  // setter does to the flag.
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  parentColor_ = noOwnColor;
  SetColorFocused(field.ColorFocused);
  SetDataField(field.ColumnName);
  SetFontNo(Element.FontNo);
  // Before the value-list mode, which may clear the double-click action.
  entry_.ReadFrom(field, TLmxEntryCheckScope::ecsAllKinds);
  alignment_ = AlignmentCodeToAlignment(field.Alignment);
  // For yes/no and selection fields these lines are only the shown texts, and the branches below
  // add the keys. For a plain input field they are the whole list.
  const std::vector<std::string> shown = SplitValueListText(field.ValueList);
  if (const auto* yesNo = dynamic_cast<const forms::TLmxYesNoField*>(&Element)) {
    (void)yesNo;
    SetValueListMode(TLmxValueListMode::vlmExclusive);
    keyed_ = true;
    // Fewer than two texts read as "Nein" and "Ja": the form stays readable.
    valueList_ = YesNoValueList(shown);
  } else if (const auto* selection = dynamic_cast<const forms::TLmxSelectionField*>(&Element)) {
    SetValueListMode(TLmxValueListMode::vlmExclusive);
    keyed_ = true;
    // The keys come from Choices and the texts from the value list, matched by position, the
    // reverse of what WriteProperties does.
    valueList_ = SelectionValueList(selection->Choices, shown);
  } else {
    // Kinds outside the known range stop the reading. Within it, anything but the exclusive kind,
    // ehNone included, reads as the additional mode.
    if (field.EntryHelpKind > forms::ehValueListExclusive || field.EntryHelpKind < forms::ehNone) {
      throw ELmxMaskControl("Ilegal value for ValueListMode in TLmxComboBox.ReadProperties");
    }
    SetValueListMode(field.EntryHelpKind == forms::ehValueListExclusive ? TLmxValueListMode::vlmExclusive
                                                                         : TLmxValueListMode::vlmAdditional);
    if (!shown.empty()) valueList_ = shown;
  }
  // Runs after the element's list is in place, so the column has the last word, and before
  // RefreshItems, so the items are built from the final list.
  if (bound_ && binding_.DataSource() != nullptr && !dataField_.empty()) UpdateValueListFromColumn();
  RefreshItems();
  ShowFieldValue();
  AdjustHeight();
}

void TLmxComboBox::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  // "No own colour" when the control has none, so transparency survives.
  Element.Color = EncodeElementColor(GetColor(), parentColor_);
  field.ColorFocused = GetColorFocused();
  Element.SubKind = 5;
  field.ColumnName = dataField_;
  entry_.WriteTo(field, TLmxEntryCheckScope::ecsAllKinds);
  field.Alignment = static_cast<uint8_t>(AlignmentToAlignmentCode(alignment_));
  if (dynamic_cast<forms::TLmxYesNoField*>(&Element) != nullptr) {
    // Only the two shown texts are written; the keys are implied by position, the first line being
    // False. With an empty list the defaults give "Nein" and "Ja".
    field.SetValueList(ValueListShown(valueList_.size() > 0 ? valueList_[0] : "False=Nein") + "\r\n" +
                       ValueListShown(valueList_.size() > 1 ? valueList_[1] : "True=Ja"));
  } else if (auto* selection = dynamic_cast<forms::TLmxSelectionField*>(&Element)) {
    // Choices and shown are filled in step, so entry n of one belongs to entry n of the other.
    // Without the clear, keys from an earlier write would shift that pairing.
    selection->Choices.clear();
    std::vector<std::string> shown;
    for (const std::string& line : valueList_) {
      selection->Choices.push_back(ValueListKey(line));
      shown.push_back(ValueListShown(line));
    }
    field.SetValueList(JoinValueListText(shown));
  } else {
    field.SetValueList(JoinValueListText(valueList_));
    field.EntryHelpKind = mode_ == TLmxValueListMode::vlmExclusive ? forms::ehValueListExclusive : forms::ehValueList;
  }
}

} // namespace controls
