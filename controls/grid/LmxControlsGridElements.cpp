// The data grid and its connection field element.
#include "controls/core/LmxElementAccess.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"

namespace controls {

namespace {

using namespace nvx::forms;

// Being noreturn, it lets ReadColumns use the sub-form and the label after its checks without an
// else branch.
[[noreturn]] void RaiseGridStructure() { throw ELmxDataGrid("Illegeal mask structure for data grid."); }

} // namespace

// The type must match the one that ReadProperties and WriteProperties cast to, since Clone passes
// this element through both.
std::unique_ptr<TLmxMaskElement> TLmxDataGrid::CreateElement() { return std::make_unique<TLmxConnectionField>(); }

void TLmxDataGrid::ReadProperties(const TLmxMaskElement& Element) {
  const auto& connection = ElementAs<TLmxConnectionField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  TableName = connection.TableName;
  Sorting = connection.Sorting;
  MasterName = connection.MasterName;
  // Each bit sets one option, and a clear bit switches it off: 21 (16 + 4 + 1) gives header,
  // indicator and appending, but no editing, deleting or movable columns.
  const int16_t options = connection.Options;
  SetShowHeader((options & kGridShowHeader) != 0);
  SetAllowScrolling((options & kGridBothScrollBars) != 0);
  SetShowIndicator((options & kGridShowIndicator) != 0);
  SetAllowFormat((options & kGridColumnsMovable) != 0);
  SetAllowAppend((options & kGridAllowAppend) != 0);
  SetAllowEdit((options & kGridAllowEdit) != 0);
  SetAllowDelete((options & kGridAllowDelete) != 0);
  // Raises ELmxDataGrid on a malformed sub-form; the properties set above then keep their new
  // values and the enter action stays the old one.
  ReadColumns(Element);
  SetOnEnterAction(connection.Action.Text);
}

void TLmxDataGrid::ReadColumns(const TLmxMaskElement& Element) {
  const TLmxMask* form = Element.SubForm();
  // Tested before ClearColumns, so an element refused here leaves the present columns in place.
  // The order matters too: the pages are indexed only once both are known to exist.
  if (form == nullptr || form->PageCount() < 2 || form->Pages[0]->ElementCount() != form->Pages[1]->ElementCount())
    RaiseGridStructure();
  ClearColumns();
  // Without a control maker the grid ends up with no columns.
  if (!controlMaker_) return;
  const TLmxMaskPage& headers = *form->Pages[0];
  const TLmxMaskPage& edits = *form->Pages[1];
  for (int32_t i = 0; i < headers.ElementCount(); ++i) {
    ILmxMaskControl* header = controlMaker_(*headers.Elements[static_cast<size_t>(i)], this, Owner());
    auto* label = header != nullptr ? dynamic_cast<TLmxLabel*>(&header->Widget()) : nullptr;
    if (label == nullptr) {
      // No column holds this control yet, so it is freed here before the raise; columns added in
      // earlier passes stay.
      if (header != nullptr) delete &header->Widget();
      RaiseGridStructure();
    }
    ILmxMaskControl* edit = controlMaker_(*edits.Elements[static_cast<size_t>(i)], this, Owner());
    // Both controls are children of the grid and would otherwise show on top of it.
    label->hide();
    if (edit != nullptr) edit->Widget().hide();
    AddColumn(label, edit);
  }
}

void TLmxDataGrid::WriteProperties(TLmxMaskElement& Element) {
  auto& connection = ElementAs<TLmxConnectionField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  connection.TableName = TableName;
  connection.Sorting = Sorting;
  connection.MasterName = MasterName;
  int16_t options = 0;
  if (ShowHeader()) options |= kGridShowHeader;
  if (AllowScrolling()) options |= kGridBothScrollBars;
  if (ShowIndicator()) options |= kGridShowIndicator;
  // The bit stays clear only when columns are not movable and their sizing is locked.
  if (AllowFormat() || !ColumnSizingLocked()) options |= kGridColumnsMovable;
  if (AllowAppend()) options |= kGridAllowAppend;
  if (AllowEdit()) options |= kGridAllowEdit;
  if (AllowDelete()) options |= kGridAllowDelete;
  connection.Options = options;
  TLmxMask* form = connection.SubForm();
  if (form != nullptr) {
    // Old pages go first, because ReadColumns takes headers from page 0 and edit elements from
    // page 1.
    form->ClearPages();
    auto headers = std::make_unique<TLmxMaskPage>();
    auto edits = std::make_unique<TLmxMaskPage>();
    for (int i = 0; i < columns_.Count(); ++i) {
      const TLmxDataGridColumn& column = columns_.GetColumn(i);
      std::unique_ptr<TLmxMaskElement> header = column.FormatControl()->CreateElement();
      column.FormatControl()->WriteProperties(*header);
      headers->AddElement(std::move(header));
      if (column.EditControl() != nullptr) {
        std::unique_ptr<TLmxMaskElement> edit = column.EditControl()->CreateElement();
        column.EditControl()->WriteProperties(*edit);
        edits->AddElement(std::move(edit));
      }
    }
    form->AddPage(std::move(headers));
    form->AddPage(std::move(edits));
  }
  // The action is stored as a macro whatever its text; ReadProperties takes back only the text.
  connection.Action = {atMacro, GetOnEnterAction()};
}

ILmxMaskControl* TLmxDataGrid::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxDataGrid(parentWidget());
  // Must precede ReadProperties, which builds the copy's columns through the maker.
  copy->SetControlMaker(controlMaker_);
  // Inserted before the columns are read, as ReadColumns hands Owner() to each new control.
  if (Owner != nullptr) Owner->Insert(*copy);
  const std::unique_ptr<TLmxMaskElement> element = CreateElement();
  WriteProperties(*element);
  copy->ReadProperties(*element);
  // Comes last because binding realizes the columns and ties their edit controls to the source, so
  // they must exist by then.
  copy->SetDataSource(source_);
  return copy;
}

} // namespace controls
