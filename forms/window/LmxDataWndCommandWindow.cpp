/*
 * Carries a data window's record and program commands between three sides: its grids, the record
 * controllers working on the tables, and the window with its search operations. A grid command
 * runs from the grid's callback through a guarded call to the controller chosen for that grid; the
 * grids' own controllers are given this same object for their refreshes. Most other methods
 * forward to the window, converting, range-checking or null-checking arguments where the two sides
 * differ. The window's table reaches the controller only through TableChanged, so that has to run
 * before record commands can act on it.
 */
#include "forms/window/LmxDataWndCommandWindow.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTabWidget>

#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/lookup/LmxLookupWindow.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "forms/window/LmxDataWndSearch.h"
#include "platform/AsciiCase.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiText.h"

namespace nvx::forms {

// The controller gets the window as its control and this object as the receiver of its refreshes.
// No table is set yet.
TLmxDataWndCommandWindow::TLmxDataWndCommandWindow(TLmxDataWindow& Window) : window_(Window), commands_(*this) {
  controller_.SetControl(&Window);
  controller_.SetWindow(this);
}

TLmxDataWndCommandWindow::~TLmxDataWndCommandWindow() = default;

// Only the window's controller follows; the grids' own controllers keep the table they got in
// ConnectGrid.
void TLmxDataWndCommandWindow::TableChanged() { controller_.SetDataSet(window_.Table()); }

// Chooses the controller once and hands it to the grid's callbacks. They hold plain pointers into
// this object, so the grid must not fire them after it is gone. Connect a grid over its own table
// once only: a second call would add another controller, while GridController goes on finding the
// first.
void TLmxDataWndCommandWindow::ConnectGrid(controls::TLmxDataGrid& Grid, nvx::dataset::TNvxTable* OwnTable) {
  TLmxDataController* controller = &controller_;
  if (OwnTable != nullptr) {
    auto own = std::make_unique<TLmxDataController>();
    own->SetDataSet(OwnTable);
    own->SetControl(&Grid);
    own->SetWindow(this);
    controller = own.get();
    // The move hands over ownership but leaves the controller where it is, so the pointer taken
    // above stays valid, even when the vector grows later.
    gridControllers_.push_back(std::move(own));
  }
  Grid.OnRecordCommand = [controller](uint16_t Operation, uint16_t Command, int16_t& Error,
                                      controls::TLmxMemberCall& Record) {
    controller->EasyMemberCall(Operation, Command, Error, Record);
  };
  controls::TLmxDataGrid* grid = &Grid;
  // Captures the grid, not the controller: RunGridCommand looks the controller up anew for each
  // command.
  Grid.OnCommand = [this, grid](controls::TLmxGridCommand Command) { RunGridCommand(*grid, Command); };
}

// Found by the address of the grid set as control. A grid without an entry, so also one never
// connected, falls back to the window's controller.
TLmxDataController& TLmxDataWndCommandWindow::GridController(const controls::TLmxDataGrid& Grid) {
  for (const std::unique_ptr<TLmxDataController>& own : gridControllers_)
    if (own->Control() == &Grid)
      return *own;
  return controller_;
}

// Both the grid and the window must permit it. A missing delete action counts as a refusal, so a
// window without that command cannot delete through its grids.
bool TLmxDataWndCommandWindow::CanDeleteInGrid(const controls::TLmxDataGrid& Grid) const {
  const QAction* deleteRecord = window_.Menus().ActionByName("ActEditDeleteRecord");
  return Grid.AllowDelete() && deleteRecord != nullptr && deleteRecord->isEnabled();
}

// Takes the same way as the context menu, so the permission check and the error message apply here
// too.
void TLmxDataWndCommandWindow::DeleteGridRecord(controls::TLmxDataGrid& Grid) {
  RunGridCommand(Grid, controls::TLmxGridCommand::DeleteRecord);
}

void TLmxDataWndCommandWindow::RunGridCommand(controls::TLmxDataGrid& Grid, controls::TLmxGridCommand Command) {
  // The controller is looked up inside the guard, so a failure there or in the command ends as a
  // message and does not escape into the grid's event.
  window_.Menus().Commands().Guarded([&] { RunGridCommandOn(GridController(Grid), Grid, Command); });
}

void TLmxDataWndCommandWindow::RunGridCommandOn(TLmxDataController& Controller, controls::TLmxDataGrid& Grid,
                                                controls::TLmxGridCommand Command) {
  using controls::TLmxGridCommand;
  switch (Command) {
  case TLmxGridCommand::UndoRecord:
    // Compared by address: the window's own records are undone by the window, while another
    // table's changes are cancelled on its dataset directly, and only when that is open.
    if (&Controller == &controller_)
      window_.UndoRecordChanges(false);
    else if (nvx::dataset::TNvxDataSet* records = Controller.DataSet(); records != nullptr && records->Active())
      records->Cancel();
    break;
  case TLmxGridCommand::DeleteRecord:
    if (CanDeleteInGrid(Grid))
      Controller.DeleteCurrent(true);
    break;
  case TLmxGridCommand::First: Controller.GotoPosition(kPosFirst); break;
  case TLmxGridCommand::Prior: Controller.GotoPosition(kPosPrior); break;
  case TLmxGridCommand::Next: Controller.GotoPosition(kPosNext); break;
  case TLmxGridCommand::Last: Controller.GotoPosition(kPosLast); break;
  case TLmxGridCommand::PriorMark: Controller.GotoPosition(kPosPriorMark); break;
  case TLmxGridCommand::NextMark: Controller.GotoPosition(kPosNextMark); break;
  case TLmxGridCommand::SwitchMark: Controller.SwitchMark(); break;
  case TLmxGridCommand::RemoveMarks: Controller.RemoveAllMarks(true); break;
  }
}

// ---- the controller's refreshes

void TLmxDataWndCommandWindow::RefreshGrids() { window_.Menus().Commands().Search().RefreshGrids(); }

// Reaches the grids showing exactly this dataset, compared by address, so several grids over it
// all follow. Grids whose records come from another kind of source fail the cast and are passed
// over.
void TLmxDataWndCommandWindow::RefreshGridMarks(const nvx::dataset::TNvxDataSet& DataSet) {
  for (ILmxMaskControl* control : window_.MaskControls())
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
      if (auto* records = dynamic_cast<controls::TLmxGridTableRecords*>(grid->Records());
          records != nullptr && &records->Shown() == &DataSet)
        grid->SelectMarkedRecords();
}

void TLmxDataWndCommandWindow::ReloadGrids() { RefreshGrids(); }

// Shows the mark of the window's current record, even when a grid's own controller asks for the
// update. Without a dataset the action is unchecked.
void TLmxDataWndCommandWindow::UpdateMarkAction() {
  if (QAction* action = window_.Menus().ActionByName("ActSearchSwitchMark")) {
    // Set first, because an action that is not checkable shows no check mark.
    action->setCheckable(true);
    action->setChecked(controller_.DataSet() != nullptr && controller_.IsCurrentMarked());
  }
}

void TLmxDataWndCommandWindow::UpdateStatusBar() { window_.UpdateStatusBar(); }

void TLmxDataWndCommandWindow::RefreshFormulas() { window_.Expressions().RecordChanged(); }

void TLmxDataWndCommandWindow::ClearLastSearchKey() { window_.Menus().Commands().Search().ClearLastSearchKey(); }

void TLmxDataWndCommandWindow::SelectSortOrderEntry(int32_t Entry) {
  QComboBox& box = window_.Menus().SortOrderComboBox();
  // Without this, setting the entry would signal a change of sort order as if the user had picked
  // it.
  const QSignalBlocker quiet(&box);
  // An entry out of range selects the first: with 3 entries, 2 stays 2, while 3 and -1 both become
  // 0.
  box.setCurrentIndex(Entry >= 0 && Entry < box.count() ? Entry : 0);
}

// The window keeps no program cursors of its own: the module works on the
// window's table directly.
void TLmxDataWndCommandWindow::SyncCursorsToModule(bool /*Flag*/) {}

// ---- the program commands

nvx::dataset::TNvxTable* TLmxDataWndCommandWindow::CommandTable() { return window_.Table(); }

int32_t TLmxDataWndCommandWindow::ShowModalSelection(const std::string& Hint, int32_t Mode,
                                                     std::vector<int32_t>& Selection) {
  // Checked before narrowing: a plain cast to uint8_t would turn 256 into 0, a valid mode. Any
  // value outside the range becomes kSelModalOkOnly.
  const int32_t known = Mode >= 0 && Mode <= kSelModalOkOnly ? Mode : static_cast<int32_t>(kSelModalOkOnly);
  const auto mode = static_cast<uint8_t>(known);
  return window_.ShowModalSelection(Hint, mode, Selection, std::string(), false);
}

int32_t TLmxDataWndCommandWindow::SelectionState() const { return window_.SelectionState(); }

// Every result other than kSelectionOk cancels the selection.
void TLmxDataWndCommandWindow::EndSelection(int32_t Result) {
  if (Result == kSelectionOk)
    window_.SelectionOk();
  else
    window_.SelectionCancel();
}

bool TLmxDataWndCommandWindow::IsModalForm() const { return window_.DialogRunning(); }

void TLmxDataWndCommandWindow::SetModalResult(int32_t Result) {
  // Stored before the dialog ends, so it can already be read from ModalResult then; it is kept as
  // well when no dialog is running.
  modalResult_ = Result;
  if (window_.DialogRunning())
    window_.EndDialog(Result);
}

void TLmxDataWndCommandWindow::CloseFromCommand() {
  // Hidden first, so the window disappears at once, whenever the close itself takes place.
  window_.hide();
  window_.PostClose();
}

bool TLmxDataWndCommandWindow::EditMode() const { return window_.EditMode(); }
void TLmxDataWndCommandWindow::SetEditMode(bool Value) { window_.SetEditMode(Value); }
bool TLmxDataWndCommandWindow::AppendMode() const { return window_.AppendMode(); }
void TLmxDataWndCommandWindow::SetAppendMode(bool Value) { window_.SetAppendMode(Value); }
bool TLmxDataWndCommandWindow::GetFormView() const { return window_.GetFormView(); }
void TLmxDataWndCommandWindow::SetFormView(bool Value) { window_.SetFormView(Value); }

int32_t TLmxDataWndCommandWindow::ShowPage(int32_t Code) { return window_.ShowPage(Code, window_.PageControl()); }

void TLmxDataWndCommandWindow::SetTabTarget(int32_t Forward, int32_t Backward, int32_t ForwardPage,
                                            int32_t BackwardPage) {
  window_.SetTabTarget(Forward, Backward, ForwardPage, BackwardPage);
}

void TLmxDataWndCommandWindow::SetFirstSheetColor(int32_t Color) {
  QTabWidget* pages = window_.PageControl();
  QWidget* sheet = pages != nullptr ? pages->widget(0) : nullptr;
  const QColor color = platform::ui::ToQColor(static_cast<platform::ui::TColor>(Color));
  // No page control, no pages or an invalid colour leaves the sheet as it is.
  if (sheet == nullptr || !color.isValid())
    return;
  QPalette palette = sheet->palette();
  palette.setColor(QPalette::Window, color);
  sheet->setPalette(palette);
  // Needed for the colour to show: a child widget does not otherwise paint its palette's window
  // colour itself.
  sheet->setAutoFillBackground(true);
}

void TLmxDataWndCommandWindow::SetWindowState(TLmxWindowState State) {
  switch (State) {
  case TLmxWindowState::Normal: window_.showNormal(); break;
  case TLmxWindowState::Minimized: window_.showMinimized(); break;
  case TLmxWindowState::Maximized: window_.showMaximized(); break;
  }
}

// The table is read again first, since grids and formulas show its records. With no open table
// these two are still refreshed.
void TLmxDataWndCommandWindow::RefreshFromCommand() {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table != nullptr && table->Active())
    table->Refresh();
  RefreshGrids();
  RefreshFormulas();
}

void TLmxDataWndCommandWindow::ImportRecords() {
  TLmxDataWndActions& actions = window_.Menus().Commands();
  // Transfer is null when the frame provides none, and is passed on as it is.
  actions.Search().ImportRecords(actions.Services().Transfer);
}

void TLmxDataWndCommandWindow::ExportRecords() {
  TLmxDataWndActions& actions = window_.Menus().Commands();
  actions.Search().ExportRecords(actions.Services().Transfer);
}

int32_t TLmxDataWndCommandWindow::SearchAndReplace(const std::string& Condition, const std::string& Replacement) {
  return window_.Menus().Commands().Search().SearchAndReplace(platform::ui::AnsiToQString(Condition),
                                                             platform::ui::AnsiToQString(Replacement));
}

// Refers to the search operations' own string, so assigning through it changes the key they hold.
std::string& TLmxDataWndCommandWindow::LastSearchKey() { return window_.Menus().Commands().Search().LastSearchKey(); }

void TLmxDataWndCommandWindow::NextByIndex(const std::string& Index) {
  window_.Menus().Commands().Search().NextByIndex(Index);
}

// The control of FieldName (none: the active control) chooses its link or
// relation in a selection, as its own button does; any other field does
// nothing.
void TLmxDataWndCommandWindow::Coupling(const std::string& FieldName, const std::string& Comment,
                                        const std::string& Form) {
  controls::ILmxMaskControl* control = window_.ActiveMaskControl();
  if (!FieldName.empty()) {
    const auto& controls = window_.MaskControls();
    const auto found = std::find_if(controls.begin(), controls.end(), [&](controls::ILmxMaskControl* Candidate) {
      return platform::SameTextIgnoringAsciiCase(Candidate->GetDataField(), FieldName);
    });
    // A named field without a control gives null and does not fall back to the active control;
    // both casts below then fail and nothing happens.
    control = found != controls.end() ? *found : nullptr;
  }
  // The caller's comment and form, where given, in place of the control's.
  const auto callers = [&](controls::TLmxLookupRequest Request) {
    // Works on a copy of the control's request, so the caller's texts hold for this one lookup. An
    // empty text keeps the control's own.
    if (!Comment.empty())
      Request.Comment = Comment;
    if (!Form.empty())
      Request.FormName = Form;
    return Request;
  };
  if (auto* relation = dynamic_cast<controls::TLmxDBRelationEdit*>(control))
    controls::LmxControlLookupRelation(window_, *relation, callers(controls::LookupRequestOf(*relation)));
  else if (auto* lookup = dynamic_cast<controls::TLmxLookupTableEdit*>(control))
    controls::LmxControlLookup(window_, *lookup, callers(controls::LookupRequestOf(*lookup)));
}

// Returns how many entries the selection holds. Mode must lie in 0 .. 255, since it is narrowed to
// a byte: 257 would arrive as 1.
int32_t TLmxDataWndCommandWindow::AppendLinkedRecords(const std::string& Table, const std::string& Comment,
                                                      const std::string& Form, int32_t Mode) {
  const TLmxSelectionList selection =
      window_.AppendLinkedRecords(Table, {}, static_cast<uint8_t>(Mode), Form, Comment, true);
  return static_cast<int32_t>(selection.size());
}

void TLmxDataWndCommandWindow::ShowLinkedRecords(const std::string& Table, bool FormView, const std::string& Comment,
                                                 const std::string& Form) {
  // The window takes form before comment, the reverse of the order here. Both are strings, so the
  // compiler would not notice a swap.
  window_.ShowLinkedRecords(Table, FormView, Form, Comment);
}

// 0 means that no control has this name.
int64_t TLmxDataWndCommandWindow::FindControlObject(const std::string& Name) {
  ILmxMaskControl* control = window_.FindControlByName(Name);
  return control != nullptr ? control->GetEasyObject() : 0;
}

// Lets a caller walk the controls from 0 until the answer is false: with 3 controls, 2 succeeds
// and 3 fails. Handle is left unchanged on failure.
bool TLmxDataWndCommandWindow::ControlObjectAt(int32_t Index, int64_t& Handle) {
  const std::vector<ILmxMaskControl*>& controls = window_.MaskControls();
  if (Index < 0 || static_cast<size_t>(Index) >= controls.size())
    return false;
  Handle = controls[static_cast<size_t>(Index)]->GetEasyObject();
  return true;
}

void TLmxDataWndCommandWindow::ShowCommandError(const std::string& Text) {
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Error, platform::ui::AnsiToQString(Text));
}

} // namespace nvx::forms
