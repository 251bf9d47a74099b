/*
 * Builds the designer's window and keeps three things in step: the working copy of the column
 * definitions, the column list and the property editor. The buttons change the working copy first
 * and then rebuild the list from it, so row i shows definition i. A selection travels from the
 * list to the editor through ColumnListViewSelectItem, and an edit comes back through OnChange to
 * RefreshSelectedRow. SetTable has to come before anything that touches the working copy, because
 * it creates it.
 */
#include "designers/tables/NvxTableDesigner.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "designers/tables/NvxColumnPropsEditor.h"
#include "designers/tables/NvxTableProperties.h"
#include "designers/tables/NvxTablePropsEditor.h"
#include "platform/PathResolve.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxFieldDef;
using platform::ui::AnsiToQString;

namespace {

QToolButton* NewToolButton(QToolBar* Bar, const QString& Caption) {
  auto* button = new QToolButton(Bar);
  button->setText(Caption);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setMinimumSize(48, 36);
  Bar->addWidget(button);
  return button;
}

// Used when a free column name is sought: "spalte1" blocks "Spalte1".
bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
  return AnsiToQString(A).compare(AnsiToQString(B), Qt::CaseInsensitive) == 0;
}

} // namespace

TNvxTableDesigner::TNvxTableDesigner(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Norvex Tabellen Designer"_qs);
  // Has to precede BuildWindow, which takes minimumWidth and minimumHeight for the first size.
  setMinimumSize(618, 459);
  setSizeGripEnabled(true);
  properties_ = std::make_unique<TNvxTableProperties>();
  BuildWindow();
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
TNvxTableDesigner::~TNvxTableDesigner() = default;

void TNvxTableDesigner::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(this);
  AddColumnBtn = NewToolButton(ToolBar, u"&Neu"_qs);
  DeleteColumnBtn = NewToolButton(ToolBar, u"&Löschen"_qs);
  ColumnUpBtn = NewToolButton(ToolBar, u"&Auf"_qs);
  ColumnDownBtn = NewToolButton(ToolBar, u"A&b"_qs);
  layout->addWidget(ToolBar);

  auto* splitter = new QSplitter(this);
  ColumnListView = new QTreeWidget(splitter);
  ColumnListView->setRootIsDecorated(false);
  ColumnListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ColumnListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ColumnListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ColumnListView->setHeaderLabels({QString(), u"Spalte"_qs, u"Datentyp"_qs});
  ColumnListView->header()->setSectionsClickable(false);
  ColumnListView->setColumnWidth(0, 24);
  ColumnListView->setColumnWidth(1, 179);
  ColumnListView->setColumnWidth(2, 114);
  PageControl = new QTabWidget(splitter);
  PageControl->setMinimumWidth(250);
  ColumnsTabSheet = new QWidget;
  TableTabSheet = new QWidget;
  PageControl->addTab(ColumnsTabSheet, u"Spalte"_qs);
  PageControl->addTab(TableTabSheet, u"Tabelle"_qs);
  auto* columnsLayout = new QVBoxLayout(ColumnsTabSheet);
  columnsLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(ColumnsTabSheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Created without a parent; the scroll area takes ownership in setWidget.
  ColumnEditor = new TColumnPropertyEditor;
  scroll->setWidget(ColumnEditor);
  // The page never scrolls sideways: it keeps the editor's width and room
  // for the vertical scroll bar.
  const int scrollBar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
  scroll->setMinimumWidth(ColumnEditor->minimumWidth() + scrollBar);
  columnsLayout->addWidget(scroll);
  auto* tableLayout = new QVBoxLayout(TableTabSheet);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  TableEditor = new TTablePropertyEditor(TableTabSheet);
  tableLayout->addWidget(TableEditor);
  splitter->setStretchFactor(0, 1);
  layout->addWidget(splitter, 1);
  // The first size shows the list's columns and the page whole, side by side.
  const int listWidth = ColumnListView->header()->length() + 2 * ColumnListView->frameWidth() + scrollBar;
  // Asked for only now, when both pages have their layouts and editors, because the hint depends
  // on them.
  const int pageWidth = PageControl->minimumSizeHint().width();
  splitter->setSizes({listWidth, pageWidth});
  resize(std::max(minimumWidth(), listWidth + splitter->handleWidth() + pageWidth), minimumHeight());

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 8, 8, 8);
  buttons->addStretch(1);
  OkBtn = new QPushButton(u"OK"_qs, this);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(u"Abbrechen"_qs, this);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  DesignerStatusBar = new QStatusBar(this);
  DesignerStatusBar->setSizeGripEnabled(false);
  StatusLabel = new QLabel(u"Fortschritt"_qs, DesignerStatusBar);
  StatusLabel->setFixedWidth(150);
  RestructureProgressBar = new QProgressBar(DesignerStatusBar);
  RestructureProgressBar->setRange(0, 100);
  RestructureProgressBar->setValue(0);
  RestructureProgressBar->setTextVisible(false);
  RestructureProgressBar->setFixedWidth(120);
  DesignerStatusBar->addWidget(StatusLabel);
  DesignerStatusBar->addWidget(RestructureProgressBar);
  layout->addWidget(DesignerStatusBar);

  connect(AddColumnBtn, &QToolButton::clicked, this, [this] { AddColumnActionExecute(); });
  connect(DeleteColumnBtn, &QToolButton::clicked, this, [this] { DeleteColumnActionExecute(); });
  connect(ColumnUpBtn, &QToolButton::clicked, this, [this] { ColumnUpActionExecute(); });
  connect(ColumnDownBtn, &QToolButton::clicked, this, [this] { ColumnDownActionExecute(); });
  // Reports the user's selections. RebuildList and SelectRow block this signal and call the
  // handler themselves.
  connect(ColumnListView, &QTreeWidget::currentItemChanged, this, [this] { ColumnListViewSelectItem(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  // The editor writes into the definition it was given; this callback brings the list row and the
  // modified flag up to date.
  ColumnEditor->OnChange = [this] { RefreshSelectedRow(); };
  ColumnEditor->OnGetDefaultDisplay = [this] { return DefaultDisplayColumn(); };
  // Stays off until SetTable finds at least one column or AddColumnActionExecute makes one.
  OkBtn->setEnabled(false);
}

// Valid only after SetTable, since workTable_ is null before.
nvx::dataset::TNvxFieldDefs& TNvxTableDesigner::WorkDefs() { return workTable_->FieldDefsNvx(); }

// ---- the table

void TNvxTableDesigner::SetTable(nvx::dataset::TNvxTable* Table) {
  // A second table is refused because the working copy, the settings and the editors are already
  // bound to the first.
  if (Table == nullptr || table_ != nullptr) return;
  table_ = Table;
  workTable_ = std::make_unique<nvx::dataset::TNvxTable>();
  // Runs before the definitions are copied below, because it opens an existing closed table and so
  // has its stored columns read.
  ReadTable();
  // Both editors get what they work on before RebuildList selects a row and hands the column
  // editor a definition.
  ColumnEditor->SetDatabase(&table_->GetDatabase());
  ColumnEditor->SetFieldDefs(&WorkDefs());
  TableEditor->SetProperties(properties_.get());
  WorkDefs().Assign(table_->FieldDefsNvx());
  // The next default name is tried from this number on: with four columns, "Spalte4" first and
  // then "Spalte5".
  columnCounter_ = WorkDefs().GetCount();
  // Selects the last column. For an empty table the argument is -1, which SelectRow takes as no
  // selection.
  RebuildList(WorkDefs().GetCount() - 1);
  OkBtn->setEnabled(WorkDefs().GetCount() > 0 && !readOnly_);
  PageControl->setCurrentWidget(ColumnsTabSheet);
  // Comes last, so that an OnChange call while the editors are being filled does not count as an
  // edit by the user.
  modified_ = false;
}

void TNvxTableDesigner::ReadTable() {
  nvx::dataset::TNvxTable& table = *table_;
  // An existing table is read as it is stored: level, protection, columns.
  const bool openedHere = !table.Active() && table.GetExists();
  if (openedHere) table.Open();
  // Closes the table again when ReadTable ends, also by an exception, but only if it was opened
  // here. A table the caller had open stays open.
  struct TCloser {
    nvx::dataset::TNvxTable& Table;
    bool Close;
    ~TCloser() {
      if (Close) Table.Close();
    }
  } closer{table, openedHere};
  // The location is the first of these that is not empty: the database directory, the database
  // name, the path part of the table name.
  const std::string directory = table.GetDatabaseDirectory();
  properties_->SetLocation(!directory.empty() ? directory
                                              : !table.DatabaseName().empty()
                                                    ? table.DatabaseName()
                                                    : std::string(platform::ExtractFilePath(table.TableName())));
  properties_->SetFileName(std::string(platform::ExtractFileName(table.TableName())));
  properties_->SetSecurity(static_cast<TNvxEncryptionMethod>(table.EncryptionByte), table.TableKey);
  // A level of 0 or below counts as 3.
  int level = table.TableLevel() > 0 ? table.TableLevel() : 3;
  // A table still to be made gets a level the designer offers.
  if (!table.Active() && !table.GetExists() && level > 3) level = 3;
  // Keeps the level after both adjustments, because TableState compares against it. A table still
  // to be made with level 4 is read as 3 and its settings start at 3, so no change of version is
  // listed.
  readLevel_ = level;
  // Levels above 3 are not among those offered for choice and go in through AdoptTableLevel.
  if (level <= 3) properties_->SetTableLevel(level);
  else properties_->AdoptTableLevel(level);
  properties_->SetLangDriver(table.LangDriver());
}

// Has to follow SetTable: without a table only the flag is stored and nothing is emptied. With
// true, the table's own definitions go as well as the working copy.
void TNvxTableDesigner::SetNewTable(bool Value) {
  if (Value && table_ != nullptr) {
    table_->FieldDefsNvx().Clear();
    table_->FieldDefs().Clear();
    WorkDefs().Clear();
    WorkDefs().LinkedFieldDefs().Clear();
    ColumnListView->clear();
    // DefaultColumnName turns 0 into 1, so the first column is "Spalte1".
    columnCounter_ = 0;
    ColumnEditor->Clear();
    OkBtn->setEnabled(false);
  }
  isNewTable_ = Value;
}

void TNvxTableDesigner::SetReadOnly(bool Value) {
  readOnly_ = Value;
  // With false, OK comes back only if there is a table with at least one column.
  OkBtn->setEnabled(!Value && table_ != nullptr && WorkDefs().GetCount() > 0);
  if (Value) CancelBtn->setText(u"Schließen"_qs);
  for (QToolButton* button : {AddColumnBtn, DeleteColumnBtn, ColumnUpBtn, ColumnDownBtn}) button->setEnabled(!Value);
  ColumnEditor->SetReadOnly(Value);
  TableEditor->SetReadOnly(Value);
}

// ---- the column list

void TNvxTableDesigner::RebuildList(int Selected) {
  // While the list is cleared and filled, its rows do not match the definitions, so no selection
  // signal may reach the editor. SelectRow loads the editor once at the end.
  const QSignalBlocker blocker(ColumnListView);
  ColumnListView->clear();
  for (int32_t i = 0; i < WorkDefs().GetCount(); ++i) {
    const TNvxFieldDef& def = WorkDefs().GetItem(i);
    new QTreeWidgetItem(ColumnListView, {QString::number(i + 1), AnsiToQString(def.Name()),
                                         AnsiToQString(nvx::dataset::NvxFieldTypeName(
                                             static_cast<uint8_t>(def.DataTypeNvx())))});
  }
  SelectRow(Selected);
}

// A row outside the list, such as -1 for an empty one, removes the selection and empties the
// editor.
void TNvxTableDesigner::SelectRow(int Row) {
  if (Row < 0 || Row >= ColumnListView->topLevelItemCount()) {
    ColumnListView->setCurrentItem(nullptr);
    ColumnEditor->Clear();
    return;
  }
  QTreeWidgetItem* item = ColumnListView->topLevelItem(Row);
  {
    // The signal is blocked and the handler called directly below. The editor is thus loaded
    // exactly once, even if the row was already current and no signal would come.
    const QSignalBlocker blocker(ColumnListView);
    ColumnListView->setCurrentItem(item);
    item->setSelected(true);
  }
  ColumnListView->scrollToItem(item);
  ColumnListViewSelectItem();
}

// Gives -1 when nothing is selected; AddColumnActionExecute and MoveColumn count on that value.
int TNvxTableDesigner::SelectedRow() const {
  QTreeWidgetItem* item = ColumnListView->currentItem();
  return item != nullptr ? ColumnListView->indexOfTopLevelItem(item) : -1;
}

void TNvxTableDesigner::ColumnListViewSelectItem() {
  const int row = SelectedRow();
  if (row < 0 || row >= WorkDefs().GetCount()) {
    ColumnEditor->SetFieldDef(nullptr);
    return;
  }
  // The row's definition by its name, as the list shows it.
  const std::string name = platform::ui::QStringToAnsi(ColumnListView->topLevelItem(row)->text(1));
  TNvxFieldDef* def = nullptr;
  for (int32_t i = 0; i < WorkDefs().GetCount() && def == nullptr; ++i)
    if (WorkDefs().GetItem(i).Name() == name) def = &WorkDefs().GetItem(i);
  // If the name from the list matches no definition exactly, the position decides; the check above
  // has made sure that it is in range.
  ColumnEditor->SetFieldDef(def != nullptr ? def : &WorkDefs().GetItem(row));
}

// Changes only the current row instead of rebuilding the list, so the editor keeps its definition
// while the user types. The name must be written back, because ColumnListViewSelectItem looks the
// definition up by it.
void TNvxTableDesigner::RefreshSelectedRow() {
  const int row = SelectedRow();
  const TNvxFieldDef* def = ColumnEditor->FieldDef();
  if (row >= 0 && def != nullptr) {
    QTreeWidgetItem* item = ColumnListView->topLevelItem(row);
    item->setText(0, QString::number(row + 1));
    item->setText(1, AnsiToQString(def->Name()));
    item->setText(2, AnsiToQString(nvx::dataset::NvxFieldTypeName(static_cast<uint8_t>(def->DataTypeNvx()))));
  }
  SetModified();
}

// Call it before the list is rebuilt or the working copy is read; otherwise a value still being
// typed is missed.
void TNvxTableDesigner::StorePendingInput() {
  // Leaving the sheet and coming back makes the focused input lose the focus.
  if (QWidget* focused = focusWidget(); focused != nullptr && PageControl->isAncestorOf(focused)) {
    // The event is delivered at once, so the input has handled it before the caller goes on. The
    // focus itself does not move.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focused, &out);
  }
}

// Counts up until no column has the name, ignoring case. With "Spalte1" and "SPALTE2" present and
// the counter at 1, the result is "Spalte3" and the counter stays at 3. The loop ends because the
// columns are finite in number.
std::string TNvxTableDesigner::DefaultColumnName() {
  if (columnCounter_ == 0) columnCounter_ = 1;
  while (true) {
    const std::string name = "Spalte" + std::to_string(columnCounter_);
    bool taken = false;
    for (int32_t i = 0; i < WorkDefs().GetCount() && !taken; ++i)
      taken = SameNameIgnoringCase(WorkDefs().GetItem(i).Name(), name);
    if (!taken) return name;
    ++columnCounter_;
  }
}

void TNvxTableDesigner::AddColumnActionExecute() {
  if (table_ == nullptr || readOnly_) return;
  StorePendingInput();
  // The new column goes below the selected one, or to the top when none is selected (-1 + 1 = 0).
  const int position = SelectedRow() + 1;
  TNvxFieldDef& def = WorkDefs().Add(DefaultColumnName(), TNvxDataType::dtString, false, 0);
  def.SetIndex(position);
  ++columnCounter_;
  RebuildList(position);
  OkBtn->setEnabled(true);
  SetModified();
}

void TNvxTableDesigner::DeleteColumnActionExecute() {
  const int row = SelectedRow();
  if (table_ == nullptr || readOnly_ || row < 0) return;
  // Fetched before the editor is cleared, and the editor is cleared before the deletion, so that
  // it does not keep a pointer to a deleted definition.
  TNvxFieldDef* def = ColumnEditor->FieldDef();
  ColumnEditor->Clear();
  if (def == nullptr) def = &WorkDefs().GetItem(row);
  WorkDefs().Delete(def->Index());
  const int count = WorkDefs().GetCount();
  // The column that moves up is selected, or the new last one. Of three columns, deleting row 0
  // selects row 0 again, deleting row 2 selects row 1. After the last deletion the argument is -1.
  RebuildList(row < count ? row : count - 1);
  OkBtn->setEnabled(count > 0);
  // Nothing is selected only when the list is empty; naming then starts again at "Spalte1".
  if (SelectedRow() < 0) columnCounter_ = 0;
  SetModified();
}

void TNvxTableDesigner::MoveColumn(int Step) {
  if (table_ == nullptr || readOnly_) return;
  // Must come before RebuildList, which loads the editor anew.
  StorePendingInput();
  const int row = SelectedRow();
  const int target = row + Step;
  // Moving past either end does nothing and does not count as a change. The test of row is needed
  // as well: without a selection, a step down would give target 0.
  if (row < 0 || target < 0 || target >= WorkDefs().GetCount()) return;
  WorkDefs().GetItem(row).SetIndex(target);
  RebuildList(target);
  SetModified();
}

void TNvxTableDesigner::ColumnUpActionExecute() { MoveColumn(-1); }

void TNvxTableDesigner::ColumnDownActionExecute() { MoveColumn(1); }

// Auto-number columns are passed over too, since the result serves as the display of such a
// column.
std::string TNvxTableDesigner::DefaultDisplayColumn() {
  for (int32_t i = 0; i < WorkDefs().GetCount(); ++i) {
    const TNvxFieldDef& def = WorkDefs().GetItem(i);
    const TNvxDataType type = def.DataTypeNvx();
    if (type != TNvxDataType::dtRelation && type != TNvxDataType::dtMemo && type != TNvxDataType::dtBlob &&
        type != TNvxDataType::dtAutoInc)
      return def.Name();
  }
  return {};
}

// Tries the plain name first, then with 1, 2 and so on: if "Laufende_Nummer" is taken,
// "Laufende_Nummer1" follows. The display may be empty if no column is suitable.
void TNvxTableDesigner::AddAutoNumberColumn() {
  std::string name = kNvxAutoNumberColumn;
  for (int suffix = 1;; ++suffix) {
    bool taken = false;
    for (int32_t i = 0; i < WorkDefs().GetCount() && !taken; ++i)
      taken = SameNameIgnoringCase(WorkDefs().GetItem(i).Name(), name);
    if (!taken) break;
    name = kNvxAutoNumberColumn + std::to_string(suffix);
  }
  const std::string display = DefaultDisplayColumn();
  TNvxFieldDef& def = WorkDefs().Add(name, TNvxDataType::dtAutoInc, false, 0);
  def.SetSpecification(display);
  // The definition was appended, so the last row is the new one.
  RebuildList(WorkDefs().GetCount() - 1);
  SetModified();
}

// ---- closing

void TNvxTableDesigner::closeEvent(QCloseEvent* Event) {
  // ShowProgress processes events during a restructure, so a request to close can arrive in the
  // middle of it.
  if (applying_) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// Escape takes the way of the Cancel button, so that its question about unsaved changes is asked;
// QDialog alone would reject at once. During an apply the key is swallowed.
void TNvxTableDesigner::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    if (!applying_) CancelBtnClick();
    return;
  }
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && OkBtn->isEnabled()) {
    OkBtnClick();
    return;
  }
  QDialog::keyPressEvent(Event);
}

// ---- opening

bool NvxRunTableDesigner(QWidget* Parent, nvx::dataset::TNvxTable& Table, TNvxTableDesignerMode Mode) {
  // SetTable comes first because SetNewTable empties the definitions only when a table is set.
  TNvxTableDesigner designer(Parent);
  designer.SetTable(&Table);
  designer.SetNewTable(Mode == TNvxTableDesignerMode::NewTable);
  if (Mode == TNvxTableDesignerMode::ViewStructure) designer.SetReadOnly(true);
  // Accepted comes only from OkBtnClick after Apply has returned true.
  return platform::ui::DialogService::Exec(designer) == QDialog::Accepted;
}

} // namespace designers
