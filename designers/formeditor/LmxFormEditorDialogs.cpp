/*
 * Builds two modal dialogs in code, one for three grid settings and one for reordering a list of
 * controls. A dialog is filled before it runs, through SetValues or AddItem, and asked afterwards
 * through its getters or Controls(). Those answers come live from the widgets whatever the
 * dialog's result, so it is the caller who must check for acceptance. In the tab order dialog only
 * the list's rows move; the vector of controls keeps the order of insertion, and an index stored
 * in each row joins the two.
 */
#include "designers/formeditor/LmxFormEditorDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace designers {

namespace {

// The box is a child of Dialog and goes with it. The captions are set here, so they do not depend
// on a loaded Qt translation.
QDialogButtonBox* OkCancelButtons(QDialog& Dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  return buttons;
}

} // namespace

// ---- grid options

TLmxFormEditorGridDialog::TLmxFormEditorGridDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Rastereinstellungen"));
  auto* layout = new QVBoxLayout(this);
  displayGrid_ = new QCheckBox(QStringLiteral("Rasterpunkte anzeigen"), this);
  snap_ = new QCheckBox(QStringLiteral("An Rasterpunkten einrasten"), this);
  layout->addWidget(displayGrid_);
  layout->addWidget(snap_);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Abstand  der Rasterpunkte"), this);
  size_ = new QSpinBox(this);
  size_->setRange(2, 100);
  label->setBuddy(size_);
  row->addWidget(label);
  row->addWidget(size_);
  layout->addLayout(row);
  layout->addWidget(OkCancelButtons(*this));
}

void TLmxFormEditorGridDialog::SetValues(bool DisplayGrid, bool SnapToGrid, int GridSize) {
  displayGrid_->setChecked(DisplayGrid);
  snap_->setChecked(SnapToGrid);
  // The spin box clamps to its range of 2 to 100: a step of 0 passed in comes back from GridSize()
  // as 2.
  size_->setValue(GridSize);
}

bool TLmxFormEditorGridDialog::DisplayGrid() const { return displayGrid_->isChecked(); }
bool TLmxFormEditorGridDialog::SnapToGrid() const { return snap_->isChecked(); }
int TLmxFormEditorGridDialog::GridSize() const { return size_->value(); }

// ---- tab order

TLmxTabOrderDialog::TLmxTabOrderDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Reihenfolge"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Kontrollelemente in der Reihenfolge der Eingabe"), this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("TabOrderList"));
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  // Key presses go to the focused list first, so Ctrl+Up and Ctrl+Down have to be caught there
  // before the list uses them itself.
  list_->installEventFilter(this);
  label->setBuddy(list_);
  layout->addWidget(label);
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  auto* buttons = new QVBoxLayout;
  auto* up = new QPushButton(QStringLiteral("Nach oben"), this);
  auto* down = new QPushButton(QStringLiteral("Nach unten"), this);
  connect(up, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch();
  row->addLayout(buttons);
  layout->addLayout(row);
  layout->addWidget(OkCancelButtons(*this));
}

void TLmxTabOrderDialog::AddItem(const QString& Text, QWidget& Control) {
  auto* item = new QListWidgetItem(Text, list_);
  // The index is item data and so travels with the row, whether it is dragged or moved by
  // MoveCurrent.
  item->setData(Qt::UserRole, static_cast<int>(controls_.size()));
  controls_.emplace_back(&Control);
  if (list_->count() == 1) list_->setCurrentRow(0);
}

// With A, B and C added as 0, 1 and 2 and C moved up twice, the rows hold 2, 0, 1 and the result
// is C, A, B.
std::vector<QWidget*> TLmxTabOrderDialog::Controls() const {
  std::vector<QWidget*> controls;
  for (int i = 0; i < list_->count(); ++i) {
    const int index = list_->item(i)->data(Qt::UserRole).toInt();
    if (index >= 0 && index < static_cast<int>(controls_.size()) && controls_[static_cast<size_t>(index)])
      controls.push_back(controls_[static_cast<size_t>(index)].data());
  }
  return controls;
}

void TLmxTabOrderDialog::MoveCurrent(int Direction) {
  const int row = list_->currentRow();
  const int target = row + Direction;
  // Without a current row, row is -1 and moving down would give the valid target 0, hence the
  // separate test of row.
  if (row < 0 || target < 0 || target >= list_->count()) return;
  // takeItem hands the item over and insertItem gives it back to the list. Selecting the target
  // row keeps the same item current, so repeated moves carry it on.
  QListWidgetItem* item = list_->takeItem(row);
  list_->insertItem(target, item);
  list_->setCurrentRow(target);
}

bool TLmxTabOrderDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == list_ && Event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<QKeyEvent&>(*Event);
    if (key.modifiers().testFlag(Qt::ControlModifier) && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down)) {
      MoveCurrent(key.key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

} // namespace designers
