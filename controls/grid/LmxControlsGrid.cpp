// The data grid: options, columns, realizing them over the records, the
// context menu.
#include "controls/grid/LmxControlsGrid.h"

#include <utility>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QWheelEvent>

#include "controls/core/LmxLanguage.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxGridRecords.h"
#include "controls/static/LmxControlsLabel.h"
#include "foundation/NvxCodePage.h"

namespace controls {

namespace {

// A separator's Command is only a filler that BuildContextMenu never reads.
struct TGridMenuEntry {
  const char* Caption;  // UTF-8; "-" a separator
  TLmxGridCommand Command;
};

// The order here is the order in the menu. UpdateContextMenu finds the delete entry by its
// caption, so a change to that text has to be made there as well.
constexpr TGridMenuEntry kGridMenu[] = {
    {"Rückgängig: Datensatz", TLmxGridCommand::UndoRecord},
    {"Datensatz löschen", TLmxGridCommand::DeleteRecord},
    {"-", TLmxGridCommand::UndoRecord},
    {"Anfang der Tabelle", TLmxGridCommand::First},
    {"Vorheriger Datensatz", TLmxGridCommand::Prior},
    {"Nächster Datensatz", TLmxGridCommand::Next},
    {"Ende der Tabelle", TLmxGridCommand::Last},
    {"Vorherige Markierung", TLmxGridCommand::PriorMark},
    {"Nächste Markierung", TLmxGridCommand::NextMark},
    {"-", TLmxGridCommand::UndoRecord},
    {"Markierung umschalten", TLmxGridCommand::SwitchMark},
    {"Alle Markierungen entfernen", TLmxGridCommand::RemoveMarks},
};

// Stands in for a column without a header label, and is GetColumnWidth's answer for an index
// outside the view.
constexpr int kDefaultGridColumnWidth = 120;
// The umlaut is one ANSI byte, unlike the UTF-8 captions of the menu, because this becomes
// exception text. The "g" after \xFC is no hex digit and so ends the escape.
constexpr const char* kNewColumnRefused =
    "Die Spalte kann erst hinzugef\xFCgt werden, wenn der Datensatz gespeichert ist.\r\n";

// A data column's cell text as its edit control would show the value: a
// float with the edit's decimals (decimal comma), a time as "hh:mm"; other
// texts as the data set gives them.
std::function<QString(const QVariant&)> CellText(const ILmxGridRecords& Records, const std::string& Field,
                                                 const ILmxMaskControl& Edit) {
  const std::optional<nvx::dataset::TNvxDataType> type = Records.FieldType(Field);
  // A field of unknown type gets an empty function, not one that returns empty text.
  if (!type) return {};
  uint8_t decimals = 0;
  // The const_cast is needed only because Widget is not const; the edit is merely asked for its
  // decimals. Other controls leave them at 0.
  if (const auto* edit = dynamic_cast<const TLmxEdit*>(&const_cast<ILmxMaskControl&>(Edit).Widget()))
    decimals = edit->DecNum();
  const nvx::dataset::TNvxDataType column = *type;
  // Type and decimals are captured by value, so the function does not depend on the edit's
  // lifetime. A later change of the edit's decimals shows once the columns are realized again.
  return [column, decimals](const QVariant& Value) -> QString {
    if (Value.typeId() != QMetaType::QString) return Value.toString();
    return QString::fromStdU16String(
        NvxAnsiToWide(FormatEditText(NvxWideToAnsi(Value.toString().toStdU16String()), column, decimals)));
  };
}

} // namespace

TLmxDataGrid::TLmxDataGrid(QWidget* Parent) : TLmxControl<QTableView>(Parent, &styles_), model_(nullptr) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::MultiSelection);
  setTabKeyNavigation(true);
  BuildContextMenu();
  SetShowHeader(true);
  SetAllowScrolling(true);
  SetShowIndicator(true);
  SetAllowFormat(true);
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { ShowCellTextInEditor(); });
  // Qt has already moved the section when this runs. Dragging column 0 to place 2 is first undone
  // in the header, with signals blocked so that the handler is not entered again, and then made as
  // MoveColumn(0, 2). Logical and visual order thus stay the same, which lets the other methods
  // use one index for both.
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int From, int To) {
    // The view's order stays the model's: the move is made in the model.
    {
      const QSignalBlocker quiet(horizontalHeader());
      horizontalHeader()->moveSection(To, From);
    }
    MoveColumn(From, To);
    if (OnColumnsChanged) OnColumnsChanged();
  });
  // The format label follows the section's width because RealizeColumns takes its widths from the
  // labels; a column resized by the user keeps its width that way. Resizing in code, as in
  // SetColumnWidth, gets here too.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Logical, int, int Width) {
    if (Logical < columns_.Count() && columns_.GetColumn(Logical).FormatControl() != nullptr)
      columns_.GetColumn(Logical).FormatControl()->resize(Width, columns_.GetColumn(Logical).FormatControl()->height());
    if (OnColumnsChanged) OnColumnsChanged();
  });
}

// The link goes first, so that no data event reaches a half-destroyed grid. The model is detached
// before the columns are cleared, since its columns point to their controls.
TLmxDataGrid::~TLmxDataGrid() {
  link_.reset();
  shownEditor_ = nullptr;
  shownWidget_ = nullptr;
  setModel(nullptr);
  columns_.Clear();
}

// ---- options

bool TLmxDataGrid::ShowHeader() const { return !horizontalHeader()->isHidden(); }
void TLmxDataGrid::SetShowHeader(bool Show) { horizontalHeader()->setVisible(Show); }
bool TLmxDataGrid::AllowScrolling() const { return verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff; }
// Only the vertical bar is switched; the horizontal one is as needed either way, which is why
// AllowScrolling asks the vertical policy alone.
void TLmxDataGrid::SetAllowScrolling(bool Both) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Both ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
// isHidden reports what was set on the header itself; isVisible would also be false as long as the
// grid is not on screen.
bool TLmxDataGrid::ShowIndicator() const { return !verticalHeader()->isHidden(); }
void TLmxDataGrid::SetShowIndicator(bool Show) { verticalHeader()->setVisible(Show); }
bool TLmxDataGrid::AllowFormat() const { return horizontalHeader()->sectionsMovable(); }
// Sets the sizing lock as well, so a lock that should differ from it has to be set after this
// call.
void TLmxDataGrid::SetAllowFormat(bool Allow) {
  horizontalHeader()->setSectionsMovable(Allow);
  SetColumnSizingLocked(!Allow);
}
void TLmxDataGrid::SetColumnSizingLocked(bool Locked) {
  sizingLocked_ = Locked;
  // Fixed stops the user's dragging only; resizeSection still works, so SetColumnWidth and
  // ApplyBestFit are not affected.
  horizontalHeader()->setSectionResizeMode(Locked ? QHeaderView::Fixed : QHeaderView::Interactive);
}
void TLmxDataGrid::SetAllowEdit(bool Allow) {
  allowEdit_ = Allow;
  setEditTriggers(Allow ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TLmxDataGrid::SetFrameType(TLmxFrameType Type) {
  // Any type other than the two flat ones is stored as ftStandard, so frame_ holds one of three
  // values.
  frame_ = Type == TLmxFrameType::ftFlat || Type == TLmxFrameType::ftUltraFlat ? Type : TLmxFrameType::ftStandard;
  setFrameShape(frame_ == TLmxFrameType::ftStandard ? QFrame::StyledPanel : QFrame::NoFrame);
}

// Record commands are told from common properties by their index range, both ends included.
// Without a handler such a command returns with ResultCode and Record unchanged.
void TLmxDataGrid::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index >= kGridFirstRecordCommand && Index <= kGridLastRecordCommand) {
    // Every record command is a call whose result is wanted, however the
    // program wrote it.
    if (OnRecordCommand) OnRecordCommand(kLmxRead, Index, ResultCode, Record);
    return;
  }
  EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
}

// ---- columns

void TLmxDataGrid::AddColumn(TLmxLabel* FormatControl, ILmxMaskControl* EditControl) {
  columns_.Add(FormatControl, EditControl);
}

void TLmxDataGrid::ClearColumns() {
  // The model is emptied before the controls go, because its columns hold edit pointers and
  // formatting functions that refer to formula labels.
  model_.SetColumns({});
  columns_.Clear();
}

// The name is the grid's name, the control's element type and the column's position from 0, so a
// moved column gets another name the next time. RealizeColumns must read the form's own names
// before this overwrites them.
void TLmxDataGrid::NameColumnControls() {
  for (int k = 0; k < columns_.Count(); ++k) {
    const TLmxDataGridColumn& column = columns_.GetColumn(k);
    const std::string suffix = std::to_string(k);
    if (column.FormatControl() != nullptr)
      column.FormatControl()->SetLmxName(GetLmxName() + column.FormatControl()->GetElementType() + suffix);
    if (column.EditControl() != nullptr)
      column.EditControl()->SetLmxName(GetLmxName() + column.EditControl()->GetElementType() + suffix);
  }
}

// Builds the view's columns from the definitions. A data column needs its field in Records, or its
// definition is deleted; a formula gets a calculated field, added when missing. A definition with
// neither stays but is not shown, so the view can have fewer columns than columns_. The model is
// filled once the whole list is ready. A null Records is refused before anything changes.
void TLmxDataGrid::RealizeColumns(ILmxGridRecords* Records) {
  if (Records == nullptr)
    throw ELmxDataGrid("Cannot realize column cofiguration before being connected to a datasource.");
  // A calculated column is named after its formula's element name as the
  // form gives it, before the controls get their column names.
  std::vector<std::string> formNames;
  // Names are kept by widget address. Only those of widgets still in a column are carried over, or
  // a new formula created at an old address would inherit a foreign field name.
  std::map<const QObject*, std::string> keptFields;
  for (int k = 0; k < columns_.Count(); ++k) {
    ILmxMaskControl* edit = columns_.GetColumn(k).EditControl();
    formNames.push_back(edit != nullptr ? edit->GetLmxName() : std::string());
    const auto named = edit != nullptr ? calculatedFields_.find(&edit->Widget()) : calculatedFields_.end();
    if (named != calculatedFields_.end()) keptFields.insert(*named);
  }
  calculatedFields_ = std::move(keptFields);  // formulas that went take their names along
  NameColumnControls();
  std::vector<TLmxGridModelColumn> shown;
  std::vector<int> widths;
  int i = 0;
  while (i < columns_.Count()) {
    const TLmxDataGridColumn& column = columns_.GetColumn(i);
    ILmxMaskControl* edit = column.EditControl();
    TLmxLabel* header = column.FormatControl();
    const QString caption = header != nullptr ? header->Caption() : QString();
    const int width = header != nullptr ? header->width() : kDefaultGridColumnWidth;
    const std::string field = edit != nullptr ? edit->GetDataField() : std::string();
    if (!field.empty()) {
      if (!Records->HasField(field)) {
        // The column cannot be set up: it leaves the definitions and the view.
        columns_.Delete(i);
        formNames.erase(formNames.begin() + i);
        continue;
      }
      shown.push_back({field, caption, CellText(*Records, field, *edit), edit});
      widths.push_back(width);
    } else if (auto* formula = edit != nullptr ? dynamic_cast<TLmxFormulaLabel*>(&edit->Widget()) : nullptr) {
      // A formula keeps the field it was given when realized again.
      auto named = calculatedFields_.find(formula);
      const std::string calculated = named != calculatedFields_.end()
                                         ? named->second
                                         : MakeGridFieldName(*this, formNames[static_cast<size_t>(i)]);
      // On a second run the kept name is normally found in Records and nothing is added. If it is
      // missing, the field is added again under the old name, but without a second marker object.
      if (!Records->HasField(calculated)) {
        AddFieldKeepingTheRecord(calculated, *formula);
        if (named == calculatedFields_.end()) {
          auto* marker = new QObject(this);  // the field's name among the grid's components
          marker->setObjectName(QString::fromStdString(calculated));
        }
      }
      calculatedFields_[formula] = calculated;
      // The function holds the bare formula pointer, so the model must drop this column before the
      // label is deleted. The null edit means the column has no edit control.
      shown.push_back({calculated, caption, [formula](const QVariant& Value) { return formula->FormatValue(Value); }, nullptr});
      widths.push_back(width);
    }
    ++i;
  }
  // Set only after the loop, so AddFieldKeepingTheRecord posts and repositions the records shown
  // until now; on the first run there are none.
  records_ = Records;
  {
    // The reset view picks a current cell of its own: the data set stays.
    const bool wasFollowing = std::exchange(following_, true);
    model_.SetRecords(Records);
    model_.SetColumns(std::move(shown));
    following_ = wasFollowing;
  }
  // The sections exist only after SetColumns, so the widths collected above are applied last.
  for (size_t c = 0; c < widths.size(); ++c) horizontalHeader()->resizeSection(static_cast<int>(c), widths[c]);
  // Editors and record following are set up only when the grid shows its own reader of a data
  // source, not records handed in by a caller.
  if (source_ != nullptr && Records == tableRecords_.get()) {
    BindEditors();
    FollowDataSet();
  }
}

// Adds a calculated field in between two safeguards: a pending edit is posted before, and the
// current record is found again after. Without an AddCalculatedField handler nothing happens, not
// even the posting.
void TLmxDataGrid::AddFieldKeepingTheRecord(const std::string& Field, TLmxFormulaLabel& Formula) {
  if (!AddCalculatedField) return;
  ILmxGridRecords* records = records_;
  // -1 means there is no record to return to.
  int current = -1;
  if (records != nullptr) {
    try {
      records->PostEdit();
    } catch (const std::exception& error) {
      // Thrown before the field is added, so a record that cannot be saved stops the whole
      // realization; its own error text follows the refusal.
      throw ELmxDataGrid(std::string(kNewColumnRefused) + error.what());
    }
    current = records->CurrentRecord();
  }
  {
    // A data set reopened for the field keeps its reader and columns here.
    const bool wasAdding = std::exchange(addingField_, true);
    try {
      AddCalculatedField(Field, Formula);
    } catch (...) {
      addingField_ = wasAdding;
      throw;
    }
    addingField_ = wasAdding;
  }
  // The reader takes the new field over, also one made for the records
  // being realized now.
  if (tableRecords_ != nullptr) tableRecords_->Reopen();
  // Moves only when the position really changed, as reopening may have left the record where it
  // was.
  if (records != nullptr && current >= 0 && records->CurrentRecord() != current) records->GotoRecord(current);
}

int TLmxDataGrid::GetColumnWidth(int Index) const {
  if (Index < 0 || Index >= model_.columnCount()) return kDefaultGridColumnWidth;
  return horizontalHeader()->sectionSize(Index);
}

// Sets each column to the widest of its header and the measured cells, plus padding. In an empty
// table lastRow is -1, both row loops stay empty and the header alone decides.
void TLmxDataGrid::ApplyBestFit() {
  constexpr int kCellPadding = 12;  // the cell's margins and grid line
  const int rows = model_.rowCount();
  // rowAt gives -1 where there is no row. At the top that becomes row 0; at the bottom it means
  // the rows end above the edge, so the last row is taken.
  const int firstRow = std::max(rowAt(0), 0);
  const int lastRow = rowAt(viewport()->height() - 1) >= 0 ? rowAt(viewport()->height() - 1) : rows - 1;
  // The rows in view and as many at the end, where growing numbers and dates
  // are widest (record number 400 of a table that shows 1 to 19), so that no
  // column is cut further down; reading every record would cost its table.
  const int endRows = lastRow - firstRow + 1;
  std::vector<int> measured;
  for (int row = firstRow; row <= lastRow && row < rows; ++row) measured.push_back(row);
  // Starting no earlier than lastRow + 1 keeps rows from being measured twice. With rows 0 to 18
  // in view, a table of 400 adds 381 to 399, one of 25 adds 19 to 24.
  for (int row = std::max(lastRow + 1, rows - endRows); row < rows; ++row) measured.push_back(row);
  const QFontMetrics cellMetrics(font());
  const QFontMetrics headerMetrics(horizontalHeader()->font());
  for (int column = 0; column < model_.columnCount(); ++column) {
    int width = headerMetrics.horizontalAdvance(model_.headerData(column, Qt::Horizontal).toString());
    for (const int row : measured) {
      const QModelIndex cell = model_.index(row, column);
      int textWidth = cellMetrics.horizontalAdvance(cell.data(Qt::DisplayRole).toString());
      // A cell with a check state also draws a box, whose width is not part of the text.
      if (cell.data(Qt::CheckStateRole).isValid())
        textWidth += style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
      width = std::max(width, textWidth);
    }
    SetColumnWidth(column, width + kCellPadding);
  }
}

void TLmxDataGrid::SetColumnWidth(int Index, int Width) {
  if (Index < 0 || Index >= model_.columnCount()) return;
  horizontalHeader()->resizeSection(Index, Width);
}

// Moves a column in the model and puts the widths back, since new model columns do not bring them
// along. An index outside the view makes the call do nothing.
void TLmxDataGrid::MoveColumn(int From, int To) {
  const int count = model_.columnCount();
  if (To >= count || From < 0 || From >= count || To < 0) return;
  std::vector<int> widths;
  for (int c = 0; c < count; ++c) widths.push_back(horizontalHeader()->sectionSize(c));
  std::vector<TLmxGridModelColumn> shown = model_.Columns();
  const auto move = [From, To](auto& Items) {
    // To is the place in the finished list, for moves in both directions: with A B C D, 0 to 2
    // gives B C A D and 3 to 1 gives A D B C.
    auto item = std::move(Items[static_cast<size_t>(From)]);
    Items.erase(Items.begin() + From);
    Items.insert(Items.begin() + To, std::move(item));
  };
  move(shown);
  move(widths);
  // The definitions move with the view when every definition has a view column.
  if (columns_.Count() == count) columns_.Move(From, To);
  {
    // While this flag is set, the current cell the reset view picks does not move the data set;
    // FollowDataSet then brings the view back to its record.
    const bool wasFollowing = std::exchange(following_, true);
    model_.SetColumns(std::move(shown));
    following_ = wasFollowing;
  }
  FollowDataSet();
  // Blocked so that restoring the widths does not run the sectionResized handler, which would
  // report column changes one by one.
  const QSignalBlocker quiet(horizontalHeader());
  for (int c = 0; c < count; ++c) horizontalHeader()->resizeSection(c, widths[static_cast<size_t>(c)]);
}

// ---- selection and focus

int TLmxDataGrid::FocusedRecord() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

// Keeps the current column and, through NoUpdate, the selected rows. A record out of range is
// ignored, and wheelEvent relies on that at the end of the table.
void TLmxDataGrid::FocusRecord(int Record) {
  if (Record < 0 || Record >= model_.rowCount() || model_.columnCount() == 0) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex index = model_.index(Record, column);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index);
}

// Replaces the selection by the marks of the records. They are gathered first and selected in one
// step, and the focus is put back afterwards.
void TLmxDataGrid::SelectMarkedRecords() {
  if (records_ == nullptr || model_.columnCount() == 0) return;
  const int remembered = FocusedRecord();
  selectionModel()->clearSelection();
  QItemSelection marked;
  for (int record : records_->MarkedRecords()) {
    if (record < 0 || record >= model_.rowCount()) continue;
    // The range spans every column, because isRowSelected, which IsFocusedRecordSelected asks, is
    // true only for whole rows.
    marked.select(model_.index(record, 0), model_.index(record, model_.columnCount() - 1));
  }
  selectionModel()->select(marked, QItemSelectionModel::Select);
  if (remembered >= 0 && remembered < model_.rowCount()) FocusRecord(remembered);
}

void TLmxDataGrid::SelectFocusedRecord() {
  if (currentIndex().isValid())
    selectionModel()->select(currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TLmxDataGrid::DeselectFocusedRecord() {
  if (currentIndex().isValid())
    selectionModel()->select(currentIndex(), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

bool TLmxDataGrid::IsFocusedRecordSelected() const {
  return currentIndex().isValid() && selectionModel()->isRowSelected(currentIndex().row(), QModelIndex());
}

void TLmxDataGrid::ClearSelection() { selectionModel()->clearSelection(); }

QItemSelectionModel::SelectionFlags TLmxDataGrid::selectionCommand(const QModelIndex&, const QEvent*) const {
  // The view asks this for each click and key; NoUpdate means that moving about never changes the
  // selection. Only the methods above do, so the selected rows can stand for the marks.
  return QItemSelectionModel::NoUpdate;
}

void TLmxDataGrid::keyPressEvent(QKeyEvent* Event) {
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
      (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Enter moves on as Tab does.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The call ends after one step, as Tab does not meet the test above. Whether it was accepted
    // is copied back, so Qt treats the Enter key as it would have treated Tab. Enter with Ctrl,
    // Shift or Alt does not get here.
    keyPressEvent(&tab);
    Event->setAccepted(tab.isAccepted());
    return;
  }
  const bool forward = Event->key() == Qt::Key_Tab && !(Event->modifiers() & Qt::ShiftModifier);
  // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift, so both are tested.
  const bool backward = Event->key() == Qt::Key_Backtab || (Event->key() == Qt::Key_Tab && (Event->modifiers() & Qt::ShiftModifier));
  const QModelIndex current = currentIndex();
  if ((forward || backward) && current.isValid() && OnFocusNext) {
    const QHeaderView* header = horizontalHeader();
    int firstVisible = -1;
    int lastVisible = -1;
    // Walks the header from left to right and skips hidden sections, so that the edges are those
    // the user sees.
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      if (header->isSectionHidden(logical)) continue;
      if (firstVisible < 0) firstVisible = logical;
      lastVisible = logical;
    }
    // Only at the outer visible columns does the focus leave the grid. Elsewhere, or without an
    // OnFocusNext handler, QTableView moves the cell.
    if ((forward && current.column() == lastVisible) || (backward && current.column() == firstVisible)) {
      OnFocusNext(forward);
      Event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(Event);
}

void TLmxDataGrid::wheelEvent(QWheelEvent* Event) {
  const int delta = Event->angleDelta().y();
  if (delta != 0) {
    const int focused = FocusedRecord();
    // The wheel moves the focused record by one, whatever the size of the turn. With no focus (-1)
    // either direction ends at record 0; past the last record FocusRecord does nothing.
    FocusRecord(delta > 0 ? std::max(focused - 1, 0) : focused + 1);
  }
  // Accepted even when nothing moved, so a surrounding scroll area does not scroll instead.
  Event->accept();
}

// ---- context menu

void TLmxDataGrid::BuildContextMenu() {
  // Created without a parent because the unique_ptr alone owns the menu; a Qt parent would delete
  // it a second time.
  menu_ = std::make_unique<QMenu>();
  for (const TGridMenuEntry& entry : kGridMenu) {
    if (std::string_view(entry.Caption) == "-") {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(entry.Caption));
    const TLmxGridCommand command = entry.Command;
    connect(action, &QAction::triggered, this, [this, command] {
      // The handler is looked up when the entry is chosen, so OnCommand may be set long after the
      // menu was built in the constructor.
      if (OnCommand) OnCommand(command);
    });
  }
}

void TLmxDataGrid::UpdateContextMenu() {
  for (QAction* action : menu_->actions())
    if (action->text() == QString::fromUtf8("Datensatz löschen")) action->setEnabled(allowDelete_);
}

void TLmxDataGrid::contextMenuEvent(QContextMenuEvent* Event) {
  // Done at each opening, so a change of allowDelete_ shows the next time the menu appears.
  UpdateContextMenu();
  // popup returns at once while the menu is still open, so the menu has to be a member and not a
  // local object.
  menu_->popup(Event->globalPos());
  Event->accept();
}

} // namespace controls
