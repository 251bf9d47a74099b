// The registry of control classes and the environment's registrations.
#include "controls/factory/LmxControlRegistry.h"

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsGridButtons.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "platform/AsciiCase.h"

namespace controls {

namespace {

// Register and Find both compare through this function, so names differing only in ASCII case are
// one entry.
bool SameClassName(std::string_view A, std::string_view B) { return platform::SameTextIgnoringAsciiCase(A, B); }

// For classes whose constructor takes the parent alone. The lambda still accepts the multi-line
// flag, as TLmxControlMaker's signature demands, and drops it.
template <class TControl>
TLmxControlMaker MakerOf() {
  return [](QWidget* Parent, bool) -> ILmxMaskControl* { return new TControl(Parent); };
}

// Edits are single- or multi-line, as the factory chose.
template <class TControl>
TLmxControlMaker EditMakerOf() {
  return [](QWidget* Parent, bool MultiLine) -> ILmxMaskControl* { return new TControl(Parent, MultiLine); };
}

// The window of a memo button: a memo over the button's column, formatted
// or plain as the button says, in a window of its own.
template <class TButton>
QWidget* MakeMemoWindow(TButton& Button, QWidget* Parent) {
  auto* memo = new TLmxDBMemo(Parent);
  // Qt::Window makes the memo a top-level window although it has a parent, so it is still deleted
  // with Parent. It is returned without being shown.
  memo->setWindowFlag(Qt::Window);
  memo->SetFormatting(Button.Formatting());
  memo->SetAllowExport(Button.AllowExport());
  memo->SetDataField(Button.GetDataField());
  memo->SetDataSource(Button.DataSource());
  return memo;
}

// The button cannot open its memo until MemoWindowMaker is set, so the maker sets it before anyone
// gets the button. MakeMemoWindow is instantiated for the same button class and reads the button's
// settings when it is called, not now.
template <class TButton>
TLmxControlMaker MemoButtonMakerOf() {
  return [](QWidget* Parent, bool) -> ILmxMaskControl* {
    auto* button = new TButton(Parent);
    button->MemoWindowMaker = &MakeMemoWindow<TButton>;
    return button;
  };
}

// Declared ahead because the definitions form a circle: GridCellClasses builds on
// BuildEnvironmentRegistry, which registers MakeDataGrid, which refers back to GridCellClasses.
const TLmxControlRegistry& GridCellClasses();

// A grid builds its columns' controls through the factory, as inside a grid.
ILmxMaskControl* MakeDataGrid(QWidget* Parent, bool) {
  auto* grid = new TLmxDataGrid(Parent);
  // GridCellClasses is called inside the lambda, when a column's control is made. Calling it while
  // the registry is being built would enter the initialization of its static a second time.
  grid->SetControlMaker([](const nvx::forms::TLmxMaskElement& Element, QWidget* GridWidget, platform::ui::TUiOwner* Owner) {
    TLmxControlPlace place;
    place.Owner = Owner;
    place.Parent = GridWidget;
    // This flag makes ChooseMaskControl pick TLmxImageGridButton for pictures and
    // TLmxMemoGridButton for memos. DataSource and ColumnType stay empty in this place, so a bound
    // input field always gets a single-line edit in a cell.
    place.ParentIsGrid = true;
    return CreateMaskControl(Element, place, GridCellClasses());
  });
  return grid;
}

// Builds a fresh registry on each call; LmxControlClasses and GridCellClasses each keep one of
// their own. The names must match those ChooseMaskControl returns, since CreateMaskControl makes
// no control for a name it cannot find. Classes with a multi-line constructor argument need
// EditMakerOf, memo buttons need MemoButtonMakerOf.
TLmxControlRegistry BuildEnvironmentRegistry() {
  TLmxControlRegistry registry;
  registry.Register("TLmxLabel", MakerOf<TLmxLabel>());
  registry.Register("TLmxFormulaLabel", MakerOf<TLmxFormulaLabel>());
  registry.Register("TLmxReferenceLabel", MakerOf<TLmxReferenceLabel>());
  registry.Register("TLmxButton", MakerOf<TLmxButton>());
  registry.Register("TLmxDataGrid", &MakeDataGrid);
  registry.Register("TLmxLabeledBevel", MakerOf<TLmxLabeledBevel>());
  registry.Register("TLmxLine", MakerOf<TLmxLine>());
  registry.Register("TLmxEdit", EditMakerOf<TLmxEdit>());
  registry.Register("TLmxDBEdit", EditMakerOf<TLmxDBEdit>());
  registry.Register("TLmxCheckBox", MakerOf<TLmxCheckBox>());
  registry.Register("TLmxDBCheckBox", MakerOf<TLmxDBCheckBox>());
  registry.Register("TLmxComboBox", MakerOf<TLmxComboBox>());
  registry.Register("TLmxDBComboBox", MakerOf<TLmxDBComboBox>());
  registry.Register("TLmxDateTimePicker", MakerOf<TLmxDateTimePicker>());
  registry.Register("TLmxDBDateTimePicker", MakerOf<TLmxDBDateTimePicker>());
  registry.Register("TLmxPageControl", MakerOf<TLmxPageControl>());
  registry.Register("TLmxTabSheet", MakerOf<TLmxTabSheet>());
  registry.Register("TLmxRadioGroup", MakerOf<TLmxRadioGroup>());
  registry.Register("TLmxDBRadioGroup", MakerOf<TLmxDBRadioGroup>());
  registry.Register("TLmxTimer", MakerOf<TLmxTimer>());
  registry.Register("TLmxImage", MakerOf<TLmxImage>());
  registry.Register("TLmxDBImageButton", MakerOf<TLmxDBImageButton>());
  registry.Register("TLmxDBMemoButton", MemoButtonMakerOf<TLmxDBMemoButton>());
  registry.Register("TLmxImageGridButton", MakerOf<TLmxImageGridButton>());
  registry.Register("TLmxLookupTableEdit", MakerOf<TLmxLookupTableEdit>());
  registry.Register("TLmxDBLookupTableEdit", MakerOf<TLmxDBLookupTableEdit>());
  registry.Register("TLmxDBRelationEdit", MakerOf<TLmxDBRelationEdit>());
  registry.Register("TLmxMemo", MakerOf<TLmxMemo>());
  registry.Register("TLmxDBMemo", MakerOf<TLmxDBMemo>());
  return registry;
}

// The controls of a grid's cells: the environment's classes and the memo
// cell button, which only a grid makes.
const TLmxControlRegistry& GridCellClasses() {
  static const TLmxControlRegistry classes = [] {
    TLmxControlRegistry cells = BuildEnvironmentRegistry();
    // Goes into the copy for cells only. CreateMaskControl with the default registry would find no
    // maker for this class and return null.
    cells.Register("TLmxMemoGridButton", MemoButtonMakerOf<TLmxMemoGridButton>());
    return cells;
  }();
  return classes;
}

} // namespace

// A name already present keeps its position and its first spelling; only the maker changes. Names
// therefore lists a replaced class once, where it was first registered.
void TLmxControlRegistry::Register(std::string Name, TLmxControlMaker Maker) {
  for (TEntry& entry : entries_) {
    if (SameClassName(entry.Name, Name)) {
      entry.Maker = std::move(Maker);
      return;
    }
  }
  entries_.push_back({std::move(Name), std::move(Maker)});
}

// The result points into entries_. A later Register can move the entries, so the pointer must not
// be kept across one. An entry registered with an empty function counts as not found, which spares
// the caller a test before the call.
const TLmxControlMaker* TLmxControlRegistry::Find(std::string_view Name) const {
  for (const TEntry& entry : entries_)
    if (SameClassName(entry.Name, Name)) return entry.Maker ? &entry.Maker : nullptr;
  return nullptr;
}

std::vector<std::string> TLmxControlRegistry::Names() const {
  std::vector<std::string> names;
  for (const TEntry& entry : entries_) names.push_back(entry.Name);
  return names;
}

// This list is kept by hand beside BuildEnvironmentRegistry, so a new class has to be added in
// both places. The order here differs from the one Names returns for the environment's registry:
// TLmxEdit is fifth here and eighth there. TLmxMemoGridButton is in neither. The views refer to
// string literals and stay valid for the whole run.
const std::vector<std::string_view>& LmxRegisteredClassNames() {
  static const std::vector<std::string_view> names = {
      "TLmxLabel",          "TLmxFormulaLabel",      "TLmxReferenceLabel",  "TLmxButton",
      "TLmxEdit",           "TLmxDBEdit",            "TLmxDataGrid",        "TLmxDateTimePicker",
      "TLmxDBDateTimePicker", "TLmxCheckBox",        "TLmxDBCheckBox",      "TLmxComboBox",
      "TLmxDBComboBox",     "TLmxMemo",              "TLmxDBMemo",          "TLmxDBMemoButton",
      "TLmxDBImageButton",  "TLmxRadioGroup",        "TLmxDBRadioGroup",    "TLmxImageGridButton",
      "TLmxImage",          "TLmxLabeledBevel",      "TLmxLine",            "TLmxTimer",
      "TLmxPageControl",    "TLmxTabSheet",          "TLmxLookupTableEdit", "TLmxDBLookupTableEdit",
      "TLmxDBRelationEdit",
  };
  return names;
}

const TLmxControlRegistry& LmxControlClasses() {
  // Built at the first call and shared by all later ones; the const reference keeps callers from
  // registering into it.
  static const TLmxControlRegistry registry = BuildEnvironmentRegistry();
  return registry;
}

} // namespace controls
