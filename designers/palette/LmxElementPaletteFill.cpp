/*
 * Fills a designer palette with prototype controls, either from a fixed list of control classes or
 * from the field definitions of one table. The standard fill asks the control registry for a maker
 * by class name. The table fill turns each field's data type into an element type, builds a mask
 * element from it and lets the factory make a control for that element. Both end in AddElement
 * with a prototype, a caption and an image index, and both run inside a scope object that pairs
 * BeginUpdate with EndUpdate.
 */
#include "designers/palette/LmxElementPalette.h"

#include <string_view>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxMaskControl.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/factory/LmxControlsFactory.h"
#include "forms/model/LmxMask.h"
#include "foundation/NvxCodePage.h"

namespace designers {

namespace {

struct TStandardItem {
  const char16_t* Caption;
  std::string_view ClassName;
  // Not the row position and not unique: the button and the two editor entries share image 4.
  int ImageIndex;
};

// The standard palette, in its order.
constexpr TStandardItem kStandardItems[] = {
    {u"Rahmen", "TLmxLabeledBevel", 0},
    {u"Beschriftung", "TLmxLabel", 1},
    {u"Tabelle", "TLmxDataGrid", 3},
    {u"Schalter", "TLmxButton", 4},
    {u"Linie", "TLmxLine", 5},
    {u"Formel", "TLmxFormulaLabel", 16},
    {u"Referenz", "TLmxReferenceLabel", 18},
    {u"Register", "TLmxPageControl", 7},
    {u"Zeitgeber", "TLmxTimer", 6},
    {u"Eingabefeld", "TLmxDBEdit", 8},
    {u"Blob", "TLmxImage", 9},
    {u"Kontrollkästchen", "TLmxDBCheckBox", 10},
    {u"Optionsfeld", "TLmxDBRadioGroup", 11},
    {u"Kombinationsfeld", "TLmxDBComboBox", 12},
    {u"Memo", "TLmxDBMemo", 13},
    {u"Kalender", "TLmxDBDateTimePicker", 14},
    {u"Nachschlagefeld", "TLmxDBLookupTableEdit", 17},
    {u"Relationsfeld", "TLmxDBRelationEdit", 8},
    {u"Memo Editor", "TLmxDBMemoButton", 4},
    {u"Blob Editor", "TLmxDBImageButton", 4},
};

// Ends the palette's update on every path.
class TPaletteUpdate {
public:
  explicit TPaletteUpdate(TLmxElementPalette& Palette) : palette_(Palette) { palette_.BeginUpdate(); }
  ~TPaletteUpdate() { palette_.EndUpdate(); }
  TPaletteUpdate(const TPaletteUpdate&) = delete;
  TPaletteUpdate& operator=(const TPaletteUpdate&) = delete;

private:
  TLmxElementPalette& palette_;
};

} // namespace

void FillStandardPalette(TLmxElementPalette& Palette) {
  const controls::TLmxControlRegistry& classes = controls::LmxControlClasses();
  TPaletteUpdate update(Palette);
  for (const TStandardItem& item : kStandardItems) {
    const controls::TLmxControlMaker* maker = classes.Find(item.ClassName);
    // A class without a registered maker still gets its palette entry, with a null prototype.
    controls::ILmxMaskControl* prototype = maker ? (*maker)(&Palette, false) : nullptr;
    Palette.AddElement(prototype, QString::fromUtf16(item.Caption), item.ImageIndex);
  }
}

void FillTablePalette(TLmxElementPalette& Palette, nvx::dataset::TNvxTable& Table) {
  Palette.Clear();
  Palette.TableName = Table.GetTableIdent();
  TPaletteUpdate update(Palette);
  nvx::dataset::TNvxFieldDefs& defs = Table.FieldDefsNvx();
  // Definitions are loaded only when there are none yet; a table already described is used as it
  // stands.
  if (defs.GetCount() == 0) Table.FieldDefs().Update();
  controls::TLmxControlPlace place;
  place.Owner = &Palette;
  place.Parent = &Palette;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
    const int16_t type = nvx::forms::DefaultElementType(def.DataTypeNvx());
    // Type 0 stands for a field without a default element, so it gets no entry.
    if (type == 0) continue;
    std::unique_ptr<nvx::forms::TLmxMaskElement> element = nvx::forms::CreateMaskElement(type);
    if (!element) continue;
    // The column name has to be set before the control is made from the element.
    if (auto* field = dynamic_cast<nvx::forms::TLmxMaskField*>(element.get())) field->ColumnName = def.Name();
    controls::ILmxMaskControl* prototype = controls::CreateMaskControl(*element, place);
    if (!prototype) continue;
    // Element types start at 1 and images at 0, so type 1 shows image 0.
    Palette.AddElement(prototype, QString::fromStdU16String(NvxAnsiToWide(def.Name())), type - 1);
  }
}

} // namespace designers
