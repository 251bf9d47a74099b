// The radio group and its form element (selection field, sub-kind 4).
#include "controls/layout/LmxControlsRadioGroup.h"

#include "controls/core/LmxElementAccess.h"
#include "controls/entry/LmxValueList.h"
#include "foundation/NvxCodePage.h"

namespace controls {

namespace forms = nvx::forms;

namespace {

constexpr int16_t kRadioGroupSubKind = 4;

// One item per choice; the captions are the value-list lines when there is
// one per choice, else the choices themselves.
std::vector<TLmxRadioItem> RadioItemsOf(const forms::TLmxSelectionField& Field) {
  const std::vector<std::string> captions = SplitCaptionLines(Field.ValueList);
  // Captions count only if their number matches: lines "Ja" and "Nein" over the choices "1" and
  // "2" give the items Ja/1 and Nein/2, while three lines over two choices make the choices their
  // own captions.
  const bool ownCaptions = captions.size() == Field.Choices.size();
  std::vector<TLmxRadioItem> items;
  for (size_t i = 0; i < Field.Choices.size(); ++i) {
    items.push_back({ownCaptions ? captions[i] : Field.Choices[i], Field.Choices[i]});
  }
  return items;
}

} // namespace

std::unique_ptr<TLmxMaskElement> TLmxRadioGroup::CreateElement() {
  return std::make_unique<forms::TLmxSelectionField>();
}

void TLmxRadioGroup::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  bool noOwnColor = false;
  // SetColor switches transparency off and the background fill on, so the element's own setting is
  // applied after it.
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  transparent_ = noOwnColor;
  setAutoFillBackground(!noOwnColor);
  readOnly_ = field.ReadOnly != 0;
  // Comes before SetItems: for an enumeration column it may build buttons, which the saved choices
  // of a selection field then replace.
  SetDataField(field.ColumnName);
  SetFontNo(Element.FontNo);
  entry_.ReadFrom(field, TLmxEntryCheckScope::ecsConstraintOnly);
  entry_.AutoEntry.clear();
  if (const auto* selection = dynamic_cast<const forms::TLmxSelectionField*>(&field)) {
    SetItems(RadioItemsOf(*selection));
    // DecNum holds the number of columns here; SetColumns raises 0 to 1.
    SetColumns(field.DecNum);
  }
}

void TLmxRadioGroup::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<forms::TLmxInputField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  field.ColumnName = dataField_;
  Element.Color = EncodeElementColor(GetColor(), transparent_);
  field.ReadOnly = readOnly_ ? 1 : 0;
  entry_.WriteTo(field, TLmxEntryCheckScope::ecsConstraintOnly);
  auto* selection = dynamic_cast<forms::TLmxSelectionField*>(&field);
  if (selection == nullptr) return;
  selection->SubKind = kRadioGroupSubKind;
  std::vector<TLmxRadioItem> items = items_;
  // Works on the local copy, so a boolean group without items is saved with two choices while
  // items_ stays empty.
  if (items.empty() && BoundToBoolean()) items = {{"False", "False"}, {"True", "True"}};
  // Choices and ValueList are appended to, not replaced, so the element has to arrive with both
  // empty.
  for (const TLmxRadioItem& item : items) {
    selection->Choices.push_back(item.Value);
    // The second test gives an empty first caption a line of its own: the captions "" and "B"
    // become "\r\nB", still one line per choice, which is the match RadioItemsOf looks for.
    if (!selection->ValueList.empty() || &item != &items.front()) selection->ValueList += "\r\n";
    selection->ValueList += item.Caption;
  }
  selection->DecNum = static_cast<uint8_t>(columns_);
}

} // namespace controls
