/*
 * Edits a grid's columns on hidden clones. Execute loads one pair of clones per usable column into
 * pairs_ and one list entry per pair, runs the dialog, and on OK has Apply clone the pairs once
 * more into the emptied grid. The rule behind all editing is that row i of columns_ and pairs_[i]
 * stand for the same column, so moving, dragging, inserting and deleting change both.
 * UpdateInspector turns the current row and the radio buttons into the control shown in the
 * inspector. ClearWorking empties the shared state before a load and after the run.
 */
#include "designers/gridformat/LmxDataGridFormatDlg.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/grid/LmxGridRecords.h"
#include "controls/picture/LmxControlsGridButtons.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/gridformat/LmxFieldColumns.h"
#include "designers/gridformat/LmxTableColumnsDlg.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using controls::ILmxMaskControl;
using controls::TLmxLabel;

namespace {

// Item data role that holds the address of the entry's pair; FollowListOrder finds the pair by it
// after a drag.
constexpr int kLmxPairRole = Qt::UserRole + 1;

// A working copy never shows. It keeps its place: the grid writes its
// columns' bounds into the form, so a copy moved away would change the form.
void LmxHideCopy(QWidget& Copy) { Copy.hide(); }

// Casts across from the widget to TUiOwned. The result is null for a widget that is not one, so
// the insert methods test it before calling Insert.
platform::ui::TUiOwner* LmxOwnerOf(QWidget& Widget) {
  auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&Widget);
  return owned != nullptr ? owned->Owner() : nullptr;
}

QToolButton* LmxToolButton(const QString& Text, QWidget* Parent) {
  auto* button = new QToolButton(Parent);
  button->setText(Text);
  return button;
}

} // namespace

// ---- working columns

TLmxDataGridColumnControls::TLmxDataGridColumnControls(TLmxLabel* FormatControl, ILmxMaskControl* EditControl)
    : format_(FormatControl), edit_(EditControl != nullptr ? &EditControl->Widget() : nullptr) {}

// A QPointer turns null when its widget is destroyed elsewhere, for example along with a parent;
// delete then does nothing instead of freeing twice.
TLmxDataGridColumnControls::~TLmxDataGridColumnControls() {
  delete format_.data();
  delete edit_.data();
}

TLmxLabel* TLmxDataGridColumnControls::FormatControl() const { return dynamic_cast<TLmxLabel*>(format_.data()); }

// The data control is kept as its widget because QPointer can only follow a QObject. The interface
// is looked up again on each call, and the result is null once the widget is gone.
ILmxMaskControl* TLmxDataGridColumnControls::EditControl() const {
  return edit_.isNull() ? nullptr : controls::AsMaskControl(edit_.data());
}

// ---- dialog

TLmxDataGridFormatDialog::TLmxDataGridFormatDialog(QWidget* Parent)
    : QDialog(Parent), columns_(new QListWidget), inspector_(new TLmxComponentInspector),
      format_(new QRadioButton(u"Format"_qs)), edit_(new QRadioButton(u"Daten"_qs)) {
  setWindowTitle(u"Tabellen-Format"_qs);
  resize(487, 324);
  columns_->setDragDropMode(QAbstractItemView::InternalMove);
  columns_->setDefaultDropAction(Qt::MoveAction);
  // Checked before toggled is connected below, so this does not run UpdateInspector yet.
  format_->setChecked(true);

  // Widgets created here without a parent become children of the dialog once their layout is added
  // to this one.
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(u"Spalten"_qs));
  left->addWidget(columns_);
  row->addLayout(left);
  auto* moves = new QVBoxLayout;
  moveUp_ = LmxToolButton(u"▲"_qs, this);
  moveDown_ = LmxToolButton(u"▼"_qs, this);
  moves->addWidget(moveUp_);
  moves->addWidget(moveDown_);
  moves->addStretch();
  row->addLayout(moves);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(u"Spalten-Eigenschaften"_qs));
  right->addWidget(inspector_);
  auto* choice = new QHBoxLayout;
  choice->addWidget(format_);
  choice->addWidget(edit_);
  right->addLayout(choice);
  row->addLayout(right, 1);
  layout->addLayout(row);

  insert_ = new QAction(u"Neue Datenspalte(n) einfügen"_qs, this);
  insert_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  insertFormula_ = new QAction(u"Berechnete Spalte einfügen"_qs, this);
  insertFormula_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  delete_ = new QAction(u"Ausgewählte Spalte löschen"_qs, this);
  delete_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  // Adding the actions to the dialog itself binds their shortcuts to its window, independent of
  // the buttons made below.
  addAction(insert_);
  addAction(insertFormula_);
  addAction(delete_);
  auto* bottom = new QHBoxLayout;
  for (QAction* action : {insert_, insertFormula_, delete_}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    bottom->addWidget(button);
  }
  bottom->addStretch();
  auto* ok = new QPushButton(u"OK"_qs);
  ok->setDefault(true);
  auto* cancel = new QPushButton(u"Abbrechen"_qs);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(columns_, &QListWidget::currentRowChanged, this, [this] { UpdateInspector(); });
  // The radio buttons exclude each other as siblings, so this one's toggle reports a change in
  // either direction and the other needs no connection.
  connect(format_, &QRadioButton::toggled, this, [this] { UpdateInspector(); });
  connect(moveUp_, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(moveDown_, &QToolButton::clicked, this, [this] { MoveSelected(1); });
  connect(insert_, &QAction::triggered, this, [this] { InsertDataColumns(); });
  connect(insertFormula_, &QAction::triggered, this, [this] { InsertFormulaColumn(); });
  connect(delete_, &QAction::triggered, this, [this] { DeleteSelected(); });
  // A drag moves the list's entries; the working columns follow.
  connect(columns_->model(), &QAbstractItemModel::rowsMoved, this, [this] { FollowListOrder(); });
}

// pairs_ is a member and dies before the child widgets do. Clearing here makes the inspector let
// go of its instance while the copies still exist.
TLmxDataGridFormatDialog::~TLmxDataGridFormatDialog() { ClearWorking(); }

bool TLmxDataGridFormatDialog::Execute() {
  // Declared ahead of the loads, so its destructor runs last: the working copies are still there
  // while Apply clones them.
  struct TLmxWorkingScope {
    TLmxDataGridFormatDialog& Dialog;
    ~TLmxWorkingScope() { Dialog.ClearWorking(); }
  } scope{*this};
  // LoadColumns has to come first: it starts with ClearWorking, which would also empty the fields_
  // that LoadFields fills.
  LoadColumns();
  LoadFields();
  if (platform::ui::DialogService::Exec(*this) != QDialog::Accepted) return false;
  Apply();
  return true;
}

void TLmxDataGridFormatDialog::LoadColumns() {
  ClearWorking();
  if (Grid == nullptr) return;
  platform::ui::TUiOwner* owner = LmxOwnerOf(*Grid);
  controls::TLmxDataGridColumns& columns = Grid->DataGridColumns();
  for (int i = 0; i < columns.Count(); ++i) {
    const controls::TLmxDataGridColumn& column = columns.GetColumn(i);
    if (column.FormatControl() == nullptr || column.EditControl() == nullptr) continue;
    auto* format = dynamic_cast<TLmxLabel*>(column.FormatControl()->Clone(owner));
    ILmxMaskControl* edit = column.EditControl()->Clone(owner);
    auto pair = std::make_unique<TLmxDataGridColumnControls>(format, edit);
    if (format == nullptr || edit == nullptr) continue; // the pair frees what was made
    LmxHideCopy(*format);
    LmxHideCopy(edit->Widget());
    HandCallbacks(*edit, *format);
    Append(std::move(pair), format->Caption());
  }
  // Without pairs the row is -1, for which UpdateInspector clears the inspector.
  columns_->setCurrentRow(pairs_.empty() ? -1 : 0);
  UpdateInspector();
}

// Takes over the pair and adds it at the end of both sequences. The address is read before the
// move leaves Pair null, and the pair is stored before its item is added, so a new row already has
// its pair when the list reports it.
void TLmxDataGridFormatDialog::Append(std::unique_ptr<TLmxDataGridColumnControls> Pair, const QString& Text) {
  auto* item = new QListWidgetItem(Text);
  item->setData(kLmxPairRole, QVariant::fromValue(reinterpret_cast<quintptr>(Pair.get())));
  pairs_.push_back(std::move(Pair));
  columns_->addItem(item);
}

// Runs once for each new working pair, so the dialog's events must be assigned before Execute.
void TLmxDataGridFormatDialog::HandCallbacks(ILmxMaskControl& Edit, ILmxMaskControl& Format) const {
  Edit.SetOnGetActionList(OnGetActionList);
  Edit.SetOnNewAction(OnNewAction);
  Edit.SetOnEditFormula(OnEditFormula);
  Edit.SetOnEditText(OnEditText);
  Edit.SetOnActionChanged(OnActionChanged);
  Edit.SetOnConditionChanged(OnConditionChanged);
  Format.SetOnEditText(OnEditText);
  Format.SetOnActionChanged(OnActionChanged);
  Format.SetOnConditionChanged(OnConditionChanged);
}

// Clones a second time instead of handing over the working copies: those still belong to pairs_
// and are freed by ClearWorking, while the grid receives controls of its own. The order of pairs_
// becomes the order of the grid's columns.
void TLmxDataGridFormatDialog::Apply() {
  inspector_->Clear();
  platform::ui::TUiOwner* owner = LmxOwnerOf(*Grid);
  Grid->ClearColumns();
  for (const auto& pair : pairs_) {
    auto* format = dynamic_cast<TLmxLabel*>(pair->FormatControl()->Clone(owner));
    ILmxMaskControl* edit = pair->EditControl()->Clone(owner);
    for (QWidget* copy : {static_cast<QWidget*>(format), &edit->Widget()}) {
      // The explicit hide after the change of parent matters, since Qt shows a child along with
      // its parent unless the child was hidden explicitly.
      copy->setParent(Grid);
      LmxHideCopy(*copy);
    }
    Grid->AddColumn(format, edit);
  }
  // A grid that shows no records yet gets its view columns when it is connected.
  if (Grid->Records() != nullptr) Grid->RealizeColumns(Grid->Records());
}

// The order counts: the inspector drops its instance before the pair that owns it is freed, and
// the list is emptied while pairs_ is still filled, so a row change it reports meets valid pairs.
void TLmxDataGridFormatDialog::ClearWorking() {
  inspector_->Clear();
  columns_->clear();
  pairs_.clear();
  fields_.ClearPages();
}

// Only records of type TLmxGridTableRecords lead to field definitions. With other records, or
// none, fields_ stays cleared and InsertDataColumns has no field page to offer.
void TLmxDataGridFormatDialog::LoadFields() {
  fields_.ClearPages();
  const auto* records = Grid != nullptr ? dynamic_cast<const controls::TLmxGridTableRecords*>(Grid->Records()) : nullptr;
  if (records == nullptr) return;
  const std::vector<nvx::forms::TLmxColumnInfo> columns = LmxFieldColumns(records->Shown().FieldDefsNvx());
  fields_.BuildGridLayout(&columns, true);
}

// Offers the field elements of page 1 in the picker and appends a pair for each chosen one. The
// picker returns names only, so the elements are matched by name, and new columns follow the order
// of the page.
void TLmxDataGridFormatDialog::InsertDataColumns() {
  if (Grid == nullptr || fields_.Pages.size() < 2) return;
  std::vector<const nvx::forms::TLmxMaskField*> fields;
  QStringList names;
  for (const auto& element : fields_.Pages[1]->Elements) {
    if (const auto* field = dynamic_cast<const nvx::forms::TLmxMaskField*>(element.get())) {
      fields.push_back(field);
      names.append(platform::ui::AnsiToQString(field->ColumnName));
    }
  }
  TLmxTableColumnsDialog picker(this);
  picker.SetFields(names);
  if (platform::ui::DialogService::Exec(picker) != QDialog::Accepted) return;
  const QStringList chosen = picker.Chosen();
  controls::TLmxControlPlace place;
  place.Owner = LmxOwnerOf(*Grid);
  place.Parent = Grid;
  place.ParentIsGrid = true;
  for (const nvx::forms::TLmxMaskField* field : fields) {
    const QString name = platform::ui::AnsiToQString(field->ColumnName);
    if (!chosen.contains(name)) continue;
    ILmxMaskControl* edit = controls::CreateMaskControl(*field, place);
    if (edit == nullptr) continue;
    // The label is made after the control, so a field for which no control could be created leaves
    // nothing behind.
    auto* format = new TLmxLabel(Grid);
    if (place.Owner != nullptr) place.Owner->Insert(*format);
    format->SetCaption(name);
    LmxHideCopy(*format);
    LmxHideCopy(edit->Widget());
    HandCallbacks(*edit, *format);
    Append(std::make_unique<TLmxDataGridColumnControls>(format, edit), name);
  }
  columns_->setCurrentRow(columns_->count() - 1);
}

// Outside table window mode each data control can be edited. In that mode only memo buttons, edits
// and formula labels can; for other kinds UpdateInspector hides the radio buttons and shows the
// header label.
bool TLmxDataGridFormatDialog::OffersData(const ILmxMaskControl& Edit) const {
  if (!TableWindowMode) return true;
  const QWidget* widget = &const_cast<ILmxMaskControl&>(Edit).Widget();
  return dynamic_cast<const controls::TLmxMemoGridButton*>(widget) != nullptr ||
         dynamic_cast<const controls::TLmxEdit*>(widget) != nullptr ||
         dynamic_cast<const controls::TLmxFormulaLabel*>(widget) != nullptr;
}

// Runs on row changes, on radio toggles and after edits of the list. Row -1 means no selection.
void TLmxDataGridFormatDialog::UpdateInspector() {
  const int row = columns_->currentRow();
  if (row < 0 || row >= static_cast<int>(pairs_.size())) {
    inspector_->Clear();
    return;
  }
  const TLmxDataGridColumnControls& pair = *pairs_[static_cast<size_t>(row)];
  const bool offered = OffersData(*pair.EditControl());
  if (!offered && !format_->isChecked()) {
    // Blocked because the toggle would call UpdateInspector again from within itself; the other
    // radio button is still unchecked.
    const QSignalBlocker block(format_);
    format_->setChecked(true);
  }
  format_->setVisible(offered);
  edit_->setVisible(offered);
  if (offered && edit_->isChecked()) {
    inspector_->SetInstance(&pair.EditControl()->Widget());
  } else {
    inspector_->SetInstance(pair.FormatControl());
  }
}

// Moves the current entry by one row, and does nothing at either end. takeItem and insertItem
// report a removal and an insertion, not a move, so FollowListOrder does not run and the pairs are
// swapped here.
void TLmxDataGridFormatDialog::MoveSelected(int By) {
  const int from = columns_->currentRow();
  const int to = from + By;
  if (from < 0 || to < 0 || to >= columns_->count()) return;
  QListWidgetItem* item = columns_->takeItem(from);
  columns_->insertItem(to, item);
  std::swap(pairs_[static_cast<size_t>(from)], pairs_[static_cast<size_t>(to)]);
  // Comes after the swap, since the row change refreshes the inspector from pairs_.
  columns_->setCurrentRow(to);
}

// Rebuilds pairs_ by walking the list, so it does not matter how far an entry was dragged. With A,
// B, C and A dragged to the end, the list reads B, C, A and the pairs are moved over in that
// order.
void TLmxDataGridFormatDialog::FollowListOrder() {
  std::vector<std::unique_ptr<TLmxDataGridColumnControls>> ordered;
  for (int i = 0; i < columns_->count(); ++i) {
    const auto* wanted = reinterpret_cast<TLmxDataGridColumnControls*>(columns_->item(i)->data(kLmxPairRole).value<quintptr>());
    const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&](const auto& pair) { return pair.get() == wanted; });
    if (found != pairs_.end()) ordered.push_back(std::move(*found));
  }
  pairs_ = std::move(ordered);
  UpdateInspector();
}

// Needs no table field, so it also works when LoadFields found none. Label and formula are new
// controls rather than clones, and are entered with the grid's owner if it has one.
void TLmxDataGridFormatDialog::InsertFormulaColumn() {
  if (Grid == nullptr) return;
  platform::ui::TUiOwner* owner = LmxOwnerOf(*Grid);
  auto* format = new TLmxLabel(Grid);
  format->SetCaption(u"Formel"_qs);
  auto* formula = new controls::TLmxFormulaLabel(Grid);
  if (owner != nullptr) {
    owner->Insert(*format);
    owner->Insert(*formula);
  }
  formula->SetLmxName("Formel");
  LmxHideCopy(*format);
  LmxHideCopy(*formula);
  HandCallbacks(*formula, *format);
  Append(std::make_unique<TLmxDataGridColumnControls>(format, formula), format->Caption());
  columns_->setCurrentRow(columns_->count() - 1);
}

void TLmxDataGridFormatDialog::DeleteSelected() {
  const int row = columns_->currentRow();
  if (row < 0 || row >= static_cast<int>(pairs_.size())) return;
  // Cleared first, so the inspector no longer holds a control of the pair that is about to be
  // freed.
  inspector_->Clear();
  delete columns_->takeItem(row);
  pairs_.erase(pairs_.begin() + row);
  // Selects the entry that moved up, or the new last one: deleting row 2 of 3 gives min(2, 1) = 1,
  // and deleting the only row gives -1.
  columns_->setCurrentRow(std::min(row, columns_->count() - 1));
  // Called directly because the row number can stay the same: after deleting row 0 of 3 the
  // current row is 0 again, but with another pair.
  UpdateInspector();
}

} // namespace designers
