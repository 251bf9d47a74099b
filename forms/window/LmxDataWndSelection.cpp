// The data window as a selection: shown over the caller, which waits in a
// nested event loop until "&Ok", "Abbre&chen" or closing the window ends it;
// and the window's lookups, which choose records of another table through
// the frame's selection service.
#include "forms/window/LmxDataWndSelection.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxBusyScope.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxCodePage.h"
#include "platform/Abort.h"
#include "platform/AsciiCase.h"
#include "platform/ui/UiText.h"

namespace nvx::forms {

namespace {

using platform::dataset::TDataSetState;

constexpr int kSelectionPanelHeight = 40;
constexpr int kSelectionButtonWidth = 80;
constexpr int kSelectionButtonHeight = 26;
// Counts UTF-16 units, including the terminating zero.
constexpr int32_t kLookupKeyTextSize = 256;

bool SelectionIsChoice(uint8_t Mode) { return Mode == 2 || Mode == 4; }
bool SelectionIsMarking(uint8_t Mode) { return Mode == 3 || Mode == 5; }

// "Name,City" becomes "Name;City", the form in which the column lists are compared, split and
// located here. Blanks next to a comma stay.
std::string SemicolonList(std::string Columns) {
  std::replace(Columns.begin(), Columns.end(), ',', ';');
  return Columns;
}

// Empty parts are kept, so the result has at least one part: "A;B" gives "A" and "B", "A;" gives
// "A" and "", and an empty text gives one empty part. Callers that split a column list must expect
// an empty name.
std::vector<std::string> SplitSelectionAt(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = Text.find(Separator, start);
    parts.push_back(Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}

// The identifying columns of Table, ";"-separated: the column list its
// auto-number column names.
std::string IdentifyingColumns(nvx::dataset::TNvxTable& Table) {
  // The first auto-number column decides; later ones are not looked at.
  for (int32_t index = 0; index < Table.FieldDefsNvx().GetCount(); ++index) {
    const nvx::dataset::TNvxFieldDef& definition = Table.FieldDefsNvx().GetItem(index);
    if (definition.DataTypeNvx() == nvx::dataset::TNvxDataType::dtAutoInc)
      return SemicolonList(definition.Specification());
  }
  // A table without an auto-number column has no identifying columns, and callers must cope with
  // the empty list.
  return {};
}

// The current record's key text (the engine's text of a record's key).
std::string SelectionKeyText(nvx::dataset::TNvxTable& Table) {
  Table.SyncCursor();
  // Zero-filled, and the engine is told of one unit less than there is, so the last unit stays a
  // terminator even when the key text fills the rest.
  char16_t buffer[kLookupKeyTextSize] = {};
  if (NvxCursorGetKeyText(Table.CursorHandle(), buffer, kLookupKeyTextSize - 1) < 0)
    return {};
  return NvxWideToAnsi(buffer);
}

// Moves Table to the first key of Index at or after Key (the key fields'
// texts joined with ","; Exact: that key only); false when none is found.
bool SeekKey(nvx::dataset::TNvxTable& Table, const std::string& Index, const std::string& Key, bool Exact) {
  // The flag goes both ways: it carries the wish into the search and is read again afterwards,
  // where 0 means that the record found does not have exactly this key.
  uint8_t exact = Exact ? 1 : 0;
  const int32_t found = NvxCursorSearchKey(Table.CursorHandle(), Index.c_str(), NvxAnsiToWide(Key).c_str(), &exact);
  if (found <= 0 || (Exact && exact == 0))
    return false;
  // The search yields a record number, and the table itself moves here. On the failing path above
  // the table is not moved, so callers keep their old position.
  Table.GotoRecordNumber(found);
  return true;
}

// The index of Table whose fields are Columns (";"-separated, case blind),
// else empty.
std::string IndexOfColumns(nvx::dataset::TNvxTable& Table, const std::string& Columns) {
  Table.UpdateIndexDefs();
  for (int index = 0; index < Table.IndexDefs().Count(); ++index)
    if (platform::SameTextIgnoringAsciiCase(Table.IndexDefs().Items(index).Fields(), Columns))
      return Table.IndexDefs().Items(index).Name();
  return {};
}

// The record of Table whose auto-number is RecordId, through the table's
// auto-number index.
void PositionOnRecordId(nvx::dataset::TNvxTable& Table, int32_t RecordId) {
  // The search is exact, so an id that is not in the index leaves the table where it was instead
  // of moving it to a neighbour. The result is dropped, so callers are not told.
  SeekKey(Table, Table.GetTablePath() + ".inr", std::to_string(RecordId), true);
}

// Makes one string variant for each part between commas, in order, to be matched with the column
// list given to Locate. No part is converted to a number here.
platform::dataset::TVariantArray SelectionValues(const std::string& Text) {
  platform::dataset::TVariantArray values;
  for (const std::string& part : SplitSelectionText(Text)) {
    TNvxVariant value;
    value.SetString(NvxAnsiToWide(part));
    values.push_back(std::move(value));
  }
  return values;
}

} // namespace

// Modes 0, 1, 7, 9, 11 and above get neither button, and just "&Ok" ends them from the panel. Mode
// 2 gets both, mode 4 gets "Abbre&chen" alone.
TLmxSelectionButtons SelectionButtonsOf(uint8_t Mode) {
  TLmxSelectionButtons buttons;
  buttons.Cancel = (Mode >= 2 && Mode <= 6) || Mode == 8 || Mode == 10;
  buttons.New = Mode == 2 || Mode == 3;
  return buttons;
}

std::vector<std::string> SplitSelectionText(const std::string& Text) { return SplitSelectionAt(Text, ','); }

// ---- the running selection

int32_t TLmxDataWindow::ShowModalSelection(const std::string& Hint, uint8_t Mode, TLmxSelectionList& Selection,
                                           const std::string& Preset, bool UseRecordId) {
  // Emptied before the check below, so a refused call also returns with an empty list, and records
  // passed in are not marked from here.
  Selection.clear();
  // The nested loop keeps delivering events, so a second call can arrive while a selection waits.
  // It is turned away with 0, because the state, loop pointer and actions exist once per window.
  if (selectionState_ != 0)
    return 0;
  // Held in an optional so that the scope can end before the wait and begin again for the clean-up
  // after it.
  std::optional<TLmxBusyScope> busy(std::in_place, this);
  if (appendMode_)
    SetAppendMode(false);
  if (editMode_)
    SetEditMode(false);
  selectionPresets_ = Preset;
  // The actions belong to the window and not to the panel, so the shortcuts work without a panel
  // too, as long as the focus is in the window or one of its children.
  const auto addSelectionAction = [this](const QString& Text, const QKeySequence& Keys, void (TLmxDataWindow::*Run)()) {
    auto* action = new QAction(Text, this);
    action->setShortcut(Keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
    addAction(action);
    selectionActions_.push_back(action);
  };
  // BuildSelectionPanel picks the actions by position: 0 is Ok, 1 is Cancel, 2 is New. Keep this
  // order when adding one.
  addSelectionAction(QStringLiteral("&Ok"), QKeySequence(Qt::ALT | Qt::Key_O), &TLmxDataWindow::SelectionOk);
  addSelectionAction(QStringLiteral("Abbre&chen"), QKeySequence(Qt::ALT | Qt::Key_C), &TLmxDataWindow::SelectionCancel);
  addSelectionAction(QStringLiteral("&Neu"), QKeySequence(Qt::ALT | Qt::Key_N), &TLmxDataWindow::SelectionNew);
  if (ShowSelectionPanel)
    BuildSelectionPanel(Mode, Hint);
  busy.reset();
  UpdateModeActions(Mode, false);
  // The state is 0 with no selection, 1 while one runs and 2 once it has ended but is not yet
  // cleaned up. It is set before the mode switches below, so that an EndSelection called during
  // them counts.
  selectionState_ = 1;
  selectionMode_ = Mode;
  selectionResult_ = 0;
  if (Mode == 8 || Mode == 9)
    SetAppendMode(true);
  else if (Mode == 6 || Mode == 7)
    SetEditMode(true);

  // Waits without polling: ending the selection quits the loop.
  QEventLoop loop;
  selectionLoop_ = &loop;
  // If the selection ended before the loop was known, quit had no loop to reach and the state is
  // already 2. Entering the loop then would wait for an end that has passed.
  if (selectionState_ == 1)
    loop.exec();
  selectionLoop_ = nullptr;
  selectionState_ = 0;
  busy.emplace(this);

  const bool open = table_ != nullptr && table_->Active();
  // The view modes 0 and 1 return no records even when confirmed, and neither does a table that
  // was closed during the wait.
  if (selectionResult_ == 1 && Mode > 1 && open) {
    if (!SelectionIsChoice(Mode) && !SelectionIsMarking(Mode))
      ApplyModeStates();
    // A confirmed choice in an empty table returns 1 with an empty list, so callers have to test
    // the list as well as the result.
    if (SelectionIsChoice(Mode) && !table_->IsEmpty()) {
      table_->SyncCursor();
      Selection.push_back(UseRecordId ? NvxCursorGetRecordId(table_->CursorHandle()) : table_->GetRecordNumber());
    } else if (SelectionIsMarking(Mode)) {
      // A negative count is taken as 0; cast to size_t it would ask for a huge list.
      const int32_t count = std::max(NvxCursorGetMarkCount(table_->CursorHandle()), 0);
      Selection.resize(static_cast<size_t>(count));
      const int32_t got = count > 0 ? NvxCursorGetMarks(table_->CursorHandle(), Selection.data(), count) : 0;
      // Cuts the list to what was delivered: with 5 marks counted and 3 copied, 3 stay, and a
      // negative answer leaves none.
      Selection.resize(static_cast<size_t>(std::clamp(got, 0, count)));
    }
  } else if (selectionResult_ != 1 && open && platform::dataset::IsEditMode(table_->State())) {
    // A selection that was not confirmed drops the pending change. An error is shown and not
    // passed on, so that the mode, panel and actions below are still cleaned up.
    try {
      table_->Cancel();
    } catch (const std::exception& Error) {
      ShowDatabaseError(Error);
    }
  }
  // A mode the selection switched on ends with it.
  if (open && (Mode == 8 || Mode == 9) && appendMode_)
    SetAppendMode(false);
  else if (open && (Mode == 6 || Mode == 7) && editMode_)
    SetEditMode(false);
  UpdateModeActions(Mode, true);
  FreeSelectionPanel();
  // Actions left behind would share their shortcuts with those of the next selection, and Qt
  // triggers neither of two actions with an ambiguous shortcut.
  for (QAction* action : selectionActions_) {
    removeAction(action);
    delete action;
  }
  // The next selection appends its actions from position 0 again, where BuildSelectionPanel looks
  // for them.
  selectionActions_.clear();
  selectionPresets_.clear();
  return selectionResult_;
}

// The first end wins: once the state is 2, a later call, such as a cancel after Ok, cannot change
// the result. Control returns to ShowModalSelection when its loop has quit.
void TLmxDataWindow::EndSelection(int32_t Result) {
  if (selectionState_ != 1)
    return;
  selectionState_ = 2;
  selectionResult_ = Result;
  if (selectionLoop_ != nullptr)
    selectionLoop_->quit();
}

// ---- the window as a modal dialog

int32_t TLmxDataWindow::ShowAsDialog() {
  if (dialogLoop_ != nullptr || selectionState_ != 0)
    return 0;
  menus_->HideForDialog();
  menus_->ApplyDialogShortcuts();
  // Remembered before hiding, because the window is shown again at the end if it was visible at
  // the start.
  const bool wasVisible = isVisible();
  // Qt applies a changed modality when the window is next shown, so it is hidden first.
  hide();
  setWindowModality(Qt::ApplicationModal);
  // A child widget's position is relative to its parent, so just a top-level window is centred. On
  // an available area of 1920 x 1040 at 0,0 an 800 x 600 window moves to 959 - 399 = 560 and 519 -
  // 299 = 220.
  if (isWindow())
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  if (table_ != nullptr && !table_->Active())
    OpenDataSets();
  for (controls::TLmxDataGrid* grid : Grids())
    grid->ApplySorting();
  RunOnOpen();
  Initialise(std::string());
  shownModal_ = true;
  SetEditMode(true);
  UpdateModeActions(6, false);
  // Stays 0 when the window is closed without EndDialog, which tells the caller that the dialog
  // was neither confirmed nor cancelled.
  dialogResult_ = 0;
  show();

  // Waits without polling: EndDialog or closing the window quits the loop.
  QEventLoop loop;
  dialogLoop_ = &loop;
  loop.exec();
  dialogLoop_ = nullptr;

  // A closed window has dropped its changes and goes; it is left alone.
  const bool closed = !isVisible();
  // After result 1 there is nothing to cancel, since EndDialog has already left the edit mode. For
  // other results the change must go before the edit mode is switched off below, because switching
  // it off can run checks and be refused.
  if (!closed && dialogResult_ != 1 && table_ != nullptr && table_->Active() &&
      platform::dataset::IsEditMode(table_->State())) {
    try {
      table_->Cancel();
    } catch (const std::exception& Error) {
      ShowDatabaseError(Error);
    }
  }
  if (!closed && editMode_)
    SetEditMode(false);
  UpdateModeActions(6, true);
  shownModal_ = false;
  if (!closed) {
    hide();
    setWindowModality(Qt::NonModal);
    if (wasVisible)
      show();
  }
  return dialogResult_;
}

// Returns whether the dialog may end. With no dialog running there is nothing to refuse, so the
// answer is true.
bool TLmxDataWindow::EndDialog(int32_t Result) {
  if (dialogLoop_ == nullptr)
    return true;
  // Confirming leaves the edit mode first; if that fails, neither the result nor the loop is
  // touched. Other results skip this step, and ShowAsDialog drops the change.
  if (Result == 1 && editMode_ && !SetEditMode(false))
    return false; // refused by a check that has told the user: the dialog runs on
  dialogResult_ = Result;
  dialogLoop_->quit();
  return true;
}

void TLmxDataWindow::SelectionOk() {
  if (selectionState_ != 1)
    return;
  // A pending change is settled before the selection ends. While it cannot be, the state stays 1
  // and the user can correct the record or cancel.
  try {
    if (table_ != nullptr && table_->Active())
      table_->CheckBrowseMode();
  } catch (const platform::EAbort&) {
    return; // refused by a check that has told the user: the selection runs on
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
    return;
  }
  EndSelection(1);
}

void TLmxDataWindow::SelectionCancel() { EndSelection(2); }

void TLmxDataWindow::SelectionNew() {
  // Works as a switch: the second use leaves the append mode again, and the presets are filled in
  // just when it has been switched on.
  SetAppendMode(!appendMode_);
  if (!appendMode_ || selectionPresets_.empty() || table_ == nullptr)
    return;
  // The typed text's parts go into the identifying columns, in order.
  const std::vector<std::string> texts = SplitSelectionText(selectionPresets_);
  // With the presets "Meier,Hans" and the columns "Name;Vorname", Name gets "Meier" and Vorname
  // gets "Hans". The shorter list sets the limit, so surplus texts or columns are ignored.
  const std::vector<std::string> columns = SplitSelectionAt(IdentifyingColumns(*table_), ';');
  for (size_t index = 0; index < texts.size() && index < columns.size(); ++index) {
    try {
      if (platform::dataset::TField* field = table_->FindField(columns[index]))
        field->SetAsString(texts[index]);
    } catch (const std::exception&) {
      // a text the column cannot take is left out
    }
  }
}

// Needs a body with a vertical layout. Without one no panel is made, the hint is not shown, and
// the selection is ended by shortcut or by closing the window.
void TLmxDataWindow::BuildSelectionPanel(uint8_t Mode, const std::string& Hint) {
  auto* body = widget();
  auto* layout = body != nullptr ? qobject_cast<QVBoxLayout*>(body->layout()) : nullptr;
  if (layout == nullptr)
    return;
  selectionPanel_ = new QWidget(body);
  selectionPanel_->setObjectName(QStringLiteral("SelectionPanel"));
  selectionPanel_->setFixedHeight(kSelectionPanelHeight);
  auto* row = new QHBoxLayout(selectionPanel_);
  row->setContentsMargins(5, 5, 10, 5);
  row->setSpacing(10);
  auto* hint = new QLabel(platform::ui::AnsiToQString(Hint), selectionPanel_);
  hint->setObjectName(QStringLiteral("SelectionHint"));
  hint->setWordWrap(true);
  row->addWidget(hint, 1);
  const TLmxSelectionButtons buttons = SelectionButtonsOf(Mode);
  // The default action gives the button its text and its click, so a button and its shortcut run
  // the same method.
  const auto addButton = [&](QAction* Action, const char* Name) {
    auto* button = new QToolButton(selectionPanel_);
    button->setObjectName(QString::fromLatin1(Name));
    button->setDefaultAction(Action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(kSelectionButtonWidth, kSelectionButtonHeight);
    row->addWidget(button);
  };
  if (buttons.New)
    addButton(selectionActions_[2], "SelectionNew");
  addButton(selectionActions_[0], "SelectionOk");
  if (buttons.Cancel)
    addButton(selectionActions_[1], "SelectionCancel");
  // Placed second in the body's layout, after the item at position 0.
  layout->insertWidget(1, selectionPanel_);
}

void TLmxDataWindow::FreeSelectionPanel() {
  // Deleting the panel also deletes its label and buttons. Without a panel the pointer is null and
  // the delete does nothing; resetting it keeps a second call harmless.
  delete selectionPanel_;
  selectionPanel_ = nullptr;
}

// ---- lookups

std::unique_ptr<nvx::dataset::TNvxTable> TLmxDataWindow::FamilyTable(const std::string& Name) {
  if (Name.empty())
    return nullptr;
  // The frame's service comes first, and its answer stands even when it is null. Without the
  // service the table is looked for in the database of the window's own table.
  if (OnGetFamilyTable)
    return OnGetFamilyTable(Name);
  if (table_ == nullptr)
    return nullptr;
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName(table_->DatabaseName());
  table->SetTableName(Name);
  return table;
}

// Controls other than lookup edits are not held back here.
bool TLmxDataWindow::LookupControlCanLeave(ILmxMaskControl& Control) {
  auto* lookup = dynamic_cast<controls::TLmxLookupTableEdit*>(&Control);
  return lookup == nullptr || controls::LmxLookupCanLeave(*this, *lookup);
}

// Switching off stores an empty handler. The handler keeps a plain pointer to the control, which
// also holds the handler.
void TLmxDataWindow::HookLookupControl(ILmxMaskControl& Control, bool On) {
  if (auto* lookup = dynamic_cast<controls::TLmxLookupTableEdit*>(&Control))
    lookup->OnLookup = On ? controls::TLmxNotifyEvent([this, lookup](QWidget*) { controls::LmxControlLookup(*this, *lookup); })
                          : controls::TLmxNotifyEvent();
  else if (auto* relation = dynamic_cast<controls::TLmxDBRelationEdit*>(&Control))
    relation->OnLookup = On ? controls::TLmxNotifyEvent(
                                  [this, relation](QWidget*) { controls::LmxControlLookupRelation(*this, *relation); })
                            : controls::TLmxNotifyEvent();
}

// Answers true when there is nothing to check against: no lookup table, or no columns to compare
// with.
bool TLmxDataWindow::LookupValueExists(const controls::TLmxLookupRequest& Request) {
  std::unique_ptr<nvx::dataset::TNvxTable> table = FamilyTable(Request.LookupTable);
  if (table == nullptr)
    return true;
  table->Open(); // a table that cannot be read raises: the value is refused
  std::string columns = SemicolonList(Request.LookupColumns);
  if (columns.empty())
    columns = IdentifyingColumns(*table);
  if (columns.empty())
    return true;
  // The parts of the text pair with the columns by position: "4711,2" with "Nr;Pos" looks for Nr
  // 4711 together with Pos 2.
  return table->Locate(columns, SelectionValues(Request.Text), {});
}

void TLmxDataWindow::PositionLookupTable(nvx::dataset::TNvxTable& Table, const controls::TLmxLookupRequest& Request,
                                         const std::string& Columns) {
  auto* records = dynamic_cast<nvx::dataset::TNvxDataSet*>(Request.DataSet);
  const nvx::dataset::TNvxFieldDef* definition =
      records != nullptr && !Request.DataField.empty() ? records->FieldDefsNvx().FindFieldDef(Request.DataField) : nullptr;
  // Counts as a link when the data field has the link type and the active control is a lookup
  // edit. This also implies that the request has a data set, which the code below uses unchecked.
  const bool link = definition != nullptr && definition->DataTypeNvx() == nvx::dataset::TNvxDataType::dtLink &&
                    dynamic_cast<controls::TLmxLookupTableEdit*>(ActiveMaskControl()) != nullptr;
  if (!link) {
    // Any other column: through the index over the lookup columns.
    const std::string index = IndexOfColumns(Table, Columns);
    // Not an exact search, so a partly typed text helps too: "Mei" stops at "Meier" if no key lies
    // between them.
    if (!index.empty() && !Request.Text.empty())
      SeekKey(Table, index, Request.Text, false);
    return;
  }
  // A link: near the typed identifying texts through the ".id" index; the
  // record the link holds when the text is still the link's own.
  if (!Request.Text.empty())
    SeekKey(Table, Table.GetTablePath() + ".id", Request.Text, false);
  const platform::dataset::TField* field = Request.DataSet->FindField(Request.DataField);
  // An empty link counts as 0, which is no record.
  const int32_t linked = field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
  // Runs after the search by text so that the linked record wins. Several records can share a
  // text, and the id tells which of them is meant.
  if (linked > 0 && platform::SameTextIgnoringAsciiCase(Request.Text, field->AsString()))
    PositionOnRecordId(Table, linked);
}

std::optional<std::string> TLmxDataWindow::SelectLookupRecord(const controls::TLmxLookupRequest& Request) {
  std::unique_ptr<nvx::dataset::TNvxTable> table = FamilyTable(Request.LookupTable);
  if (table == nullptr || !OnSelectRecords)
    return std::nullopt;
  // A data field that the data set does not have ends the lookup before a table is opened or a
  // selection shown.
  if (!Request.DataField.empty() && Request.DataSet != nullptr && Request.DataSet->FindField(Request.DataField) == nullptr)
    return std::nullopt;
  if (!Request.Filter.empty()) {
    table->SetFilter(Request.Filter);
    table->SetFiltered(true);
  }
  if (!Request.IndexName.empty())
    table->SetIndexName(Request.IndexName);
  table->Open();
  std::string columns = SemicolonList(Request.LookupColumns);
  if (columns.empty())
    columns = IdentifyingColumns(*table);
  // Near the typed text; the selection starts at the table's start otherwise.
  try {
    // A failure here costs just the starting position, so it is swallowed and the selection is
    // still shown.
    PositionLookupTable(*table, Request, columns);
  } catch (const std::exception&) {
  }
  // The literal is split after \xFC because a hex escape takes in all hex digits that follow, and
  // the "be" of the next word would become part of the character.
  const std::string hint = !Request.Comment.empty()
                               ? Request.Comment
                               : "Datensatz f\xFCr '" + Request.DataField + "' selektieren oder neu eingeben und \xFC" "bernehmen";
  const std::string form = Request.FormName.empty() ? std::string() : Request.FormName + ".frm";
  TLmxSelectionList selection;
  if (OnSelectRecords(form, selection, false, Request.Text, *table, hint) != 1 || selection.empty())
    return std::nullopt;
  // The filter goes first, so that a chosen record outside it, such as one just entered, can still
  // be reached.
  table->SetFiltered(false);
  table->GotoRecordNumber(selection.front());
  std::string text;
  // Builds the text in the form in which it is typed: the columns "Name;Vorname" give
  // "Meier,Hans", which SplitSelectionText can take apart again.
  for (const std::string& column : SplitSelectionAt(columns, ';')) {
    if (column.empty())
      continue;
    if (!text.empty())
      text += ',';
    text += table->FieldByName(column).AsString();
  }
  return text;
}

std::optional<std::string> TLmxDataWindow::SelectRelatedRecords(const controls::TLmxLookupRequest& Request) {
  std::unique_ptr<nvx::dataset::TNvxTable> table = FamilyTable(Request.LookupTable);
  if (table == nullptr || !OnSelectRecords)
    return std::nullopt;
  // Opened without the request's filter, which is set after the scan below. Set earlier, it would
  // hide related records outside it, and they would come to the selection unmarked.
  table->Open();
  // The records related now: those whose key is one of the value's keys.
  const std::vector<std::string> keys = SplitSelectionAt(Request.Text, '/');
  TLmxSelectionList selection;
  // Reads the whole table once and compares each key text with the list, so the time grows with
  // the number of records and of keys.
  for (table->First(); !table->Eof(); table->Next())
    if (std::find(keys.begin(), keys.end(), SelectionKeyText(*table)) != keys.end())
      selection.push_back(table->GetRecordNumber());
  if (!Request.Filter.empty()) {
    table->SetFilter(Request.Filter);
    table->SetFiltered(true);
  }
  if (!Request.IndexName.empty())
    table->SetIndexName(Request.IndexName);
  const std::string hint = !Request.Comment.empty()
                               ? Request.Comment
                               : "Datens\xE4tze f\xFCr '" + Request.LookupTable + "' markieren oder neu eingeben und \xFC" "bernehmen";
  const std::string form = Request.FormName.empty() ? std::string() : Request.FormName + ".frm";
  // Unlike in SelectLookupRecord, an empty list is a valid answer when confirmed: the text becomes
  // empty and no record is related any more.
  if (OnSelectRecords(form, selection, true, std::string(), *table, hint) != 1)
    return std::nullopt;
  table->SetFiltered(false);
  std::string text;
  for (size_t index = 0; index < selection.size(); ++index) {
    table->GotoRecordNumber(selection[index]);
    // The keys "12" and "15" give "12/15", the form that is split at "/" above when the value is
    // looked up again.
    text += (index > 0 ? "/" : "") + SelectionKeyText(*table);
  }
  return text;
}

// RecordId comes in with the record the link holds and goes out with the chosen one. The early
// returns leave both RecordId and Cancel as the caller set them.
void TLmxDataWindow::DataSetResolveLink(nvx::dataset::TNvxDataSet& DataSet, int32_t FieldNo, const std::u16string& Text,
                                        int32_t& RecordId, bool& Cancel) {
  const platform::dataset::TField* field = DataSet.FieldByNumber(FieldNo);
  const nvx::dataset::TNvxFieldDef* definition =
      field != nullptr ? DataSet.FieldDefsNvx().FindFieldDef(field->FieldName()) : nullptr;
  if (definition == nullptr || !OnSelectRecords)
    return;
  // For a link column the specification names the linked table.
  std::unique_ptr<nvx::dataset::TNvxTable> table = FamilyTable(definition->Specification());
  if (table == nullptr)
    return;
  // The order and form of the lookup edit entered last; the selection
  // starts at the record the link holds now.
  if (!lookupIndexName_.empty())
    table->SetIndexName(lookupIndexName_);
  table->Open();
  if (RecordId > 0)
    PositionOnRecordId(*table, RecordId);
  const std::string text = NvxWideToAnsi(Text);
  const std::string hint = "Eintrag f\xFCr '" + text + "' selektieren oder neu eingeben und \xFC" "bernehmen.";
  const std::string form = lookupFormName_.empty() ? std::string() : lookupFormName_ + ".frm";
  TLmxSelectionList selection;
  if (OnSelectRecords(form, selection, false, text, *table, hint) != 1 || selection.empty())
    return; // not chosen: the text is refused
  table->GotoRecordNumber(selection.front());
  // The record id is read from the engine's cursor, so the cursor is brought to the chosen record
  // first.
  table->SyncCursor();
  RecordId = NvxCursorGetRecordId(table->CursorHandle());
  // An id of 0 or less is no record, so the link is refused although the user chose one.
  Cancel = RecordId <= 0;
}

} // namespace nvx::forms
