// The data grid over the window's data source: the link that lets the
// focused record follow the data set, moving the data set with the focus,
// and the cell editor of the focused cell.
#include <utility>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/grid/LmxGridRecords.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

namespace controls {

// Hears the data set: a move, a changed record or a reopened data set.
class TLmxGridDataLink final : public platform::dataset::TDataLink {
public:
  std::function<void()> OnReopened;
  std::function<void()> OnChanged;

protected:
  void ActiveChanged() override {
    if (OnReopened) OnReopened();
  }
  void DataSetChanged() override { Changed(); }
  void DataSetScrolled(int32_t) override { Changed(); }
  void RecordChanged(platform::dataset::TField*) override { Changed(); }
  void EditingChanged() override { Changed(); }

private:
  void Changed() {
    if (OnChanged) OnChanged();
  }
};

void TLmxDataGrid::SetDataSource(void* Source) {
  auto* source = static_cast<platform::dataset::TDataSource*>(Source);
  if (source == source_) return;
  HideEditor();
  link_.reset();
  model_.SetRecords(nullptr);
  records_ = nullptr;
  tableRecords_.reset();
  source_ = source;
  if (source_ == nullptr) return;
  link_ = std::make_unique<TLmxGridDataLink>();
  link_->OnReopened = [this] {
    if (addingField_) return;
    try {
      ConnectRecords(source_);
    } catch (const std::exception& error) {
      ReportError(QString::fromStdU16String(NvxAnsiToWide(error.what())));
    }
  };
  link_->OnChanged = [this] {
    if (tableRecords_ == nullptr) return;
    tableRecords_->FollowSettings();
    // A reset view picks a current cell of its own: the data set stays.
    const bool wasFollowing = std::exchange(following_, true);
    model_.Reload();
    following_ = wasFollowing;
    if (!wasFollowing) FollowDataSet();
  };
  link_->SetDataSource(source_);  // an active data set connects at once
  if (tableRecords_ == nullptr) ConnectRecords(source_);
}

void TLmxDataGrid::ConnectRecords(platform::dataset::TDataSource* Source) {
  HideEditor();
  auto* table = Source != nullptr ? dynamic_cast<nvx::dataset::TNvxTable*>(Source->DataSet()) : nullptr;
  if (table == nullptr || !table->Active()) {
    model_.SetRecords(nullptr);
    records_ = nullptr;
    tableRecords_.reset();
    return;
  }
  // Bound first: an edit's decimals follow its column's type.
  for (int i = 0; i < columns_.Count(); ++i)
    if (ILmxMaskControl* edit = columns_.GetColumn(i).EditControl()) edit->SetDataSource(Source);
  // The records in use stay alive until the model has the new ones.
  std::unique_ptr<TLmxGridTableRecords> previous =
      std::exchange(tableRecords_, std::make_unique<TLmxGridTableRecords>(*table));
  try {
    RealizeColumns(tableRecords_.get());
  } catch (...) {
    model_.SetRecords(nullptr);
    records_ = nullptr;
    throw;
  }
}

void TLmxDataGrid::BindEditors() {
  for (const TLmxGridModelColumn& column : model_.Columns()) {
    if (column.Editor == nullptr) continue;
    column.Editor->SetDataSource(source_);
    QWidget& editor = column.Editor->Widget();
    if (editor.parentWidget() != viewport()) editor.setParent(viewport());
    if (column.Editor != ShownEditor()) HideEditorWidget(editor);
    WatchEditor(editor);
  }
}

void TLmxDataGrid::FollowDataSet() {
  if (records_ == nullptr || following_) return;
  const int current = records_->CurrentRecord();
  if (current < 0 || current >= model_.rowCount() || model_.columnCount() == 0) return;
  following_ = true;
  if (FocusedRecord() != current) FocusRecord(current);
  following_ = false;
  PlaceEditor();
}

bool TLmxDataGrid::StoreShownEditor() {
  ILmxMaskControl* editor = ShownEditor();
  if (editor == nullptr || records_ == nullptr || !records_->Editing()) return true;
  try {
    editor->UpdateRecord();
  } catch (const std::exception& error) {
    ReportError(QString::fromStdU16String(NvxAnsiToWide(error.what())));
    return false;
  }
  return true;
}

void TLmxDataGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTableView::currentChanged(Current, Previous);
  // The cell left keeps what was typed into it: the record takes it now (a
  // value the column refuses keeps the focus in its cell). The record's
  // change notice must not pull the focus back to the record being left.
  if (!following_ && Previous.isValid() && Current != Previous) {
    following_ = true;
    const bool stored = StoreShownEditor();
    if (!stored) selectionModel()->setCurrentIndex(Previous, QItemSelectionModel::NoUpdate);
    following_ = false;
    if (!stored) return;
  }
  if (!following_ && records_ != nullptr && Current.isValid() && Current.row() != records_->CurrentRecord()) {
    // The data set's notices while it moves describe the way, not the goal.
    following_ = true;
    try {
      records_->GotoRecord(Current.row());
    } catch (const std::exception& error) {
      // The record stays: so does the focus, and its edit.
      selectionModel()->setCurrentIndex(Previous, QItemSelectionModel::NoUpdate);
      following_ = false;
      ReportError(QString::fromStdU16String(NvxAnsiToWide(error.what())));
      return;
    }
    following_ = false;
    if (records_->CurrentRecord() != Current.row()) {
      FollowDataSet();
      return;
    }
  }
  ShowEditor();
}

void TLmxDataGrid::ReportError(const QString& Text) {
  if (OnError) OnError(Text);
  else platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, Text);
}

// ---- the cell editor

void TLmxDataGrid::ShowEditor() {
  const QModelIndex current = currentIndex();
  ILmxMaskControl* wanted = nullptr;
  if (source_ != nullptr && allowEdit_ && current.isValid() && current.column() < model_.columnCount())
    wanted = model_.Columns()[static_cast<size_t>(current.column())].Editor;
  if (wanted != nullptr && columns_.IndexOfEditControl(wanted) < 0) wanted = nullptr;  // freed by its owner
  QWidget* focused = QApplication::focusWidget();
  const bool hadFocus = focused != nullptr && (focused == this || isAncestorOf(focused));
  if (wanted != ShownEditor()) HideEditor();
  shownEditor_ = wanted;
  shownWidget_ = wanted != nullptr ? &wanted->Widget() : nullptr;
  PlaceEditor();
  // As a Tab would: an edit entered shows its whole text selected, so that
  // what is typed replaces it.
  if (ShownEditor() != nullptr && hadFocus) shownWidget_->setFocus(Qt::TabFocusReason);
  else if (ShownEditor() == nullptr && hadFocus && focused != this) setFocus(Qt::OtherFocusReason);
}

void TLmxDataGrid::PlaceEditor() {
  if (ShownEditor() == nullptr) return;
  const QRect cell = visualRect(currentIndex());
  QWidget& editor = shownEditor_->Widget();
  if (cell.isEmpty()) {
    HideEditorWidget(editor);
    return;
  }
  editor.setGeometry(cell);
  ShowCellTextInEditor();
  editor.show();
}

void TLmxDataGrid::ShowCellTextInEditor() {
  if (ILmxMaskControl* editor = ShownEditor())
    editor->ShowCellText(model_.data(currentIndex(), Qt::DisplayRole).toString());
}

void TLmxDataGrid::HideEditor() {
  if (ShownEditor() == nullptr) {
    shownEditor_ = nullptr;
    return;
  }
  QWidget& editor = shownEditor_->Widget();
  shownEditor_ = nullptr;
  shownWidget_ = nullptr;
  HideEditorWidget(editor);
}

void TLmxDataGrid::HideEditorWidget(QWidget& Editor) {
  // The focus goes to the grid first: a focused widget that hides passes
  // the focus on as Tab would, which in a grid moves to the next cell.
  if (Editor.hasFocus() || Editor.isAncestorOf(QApplication::focusWidget())) {
    const bool wasSwitching = std::exchange(switchingEditor_, true);
    setFocus(Qt::OtherFocusReason);
    switchingEditor_ = wasSwitching;
  }
  Editor.hide();
}

void TLmxDataGrid::WatchEditor(QWidget& Editor) {
  Editor.installEventFilter(this);
  for (QWidget* part : Editor.findChildren<QWidget*>()) part->installEventFilter(this);
}

void TLmxDataGrid::scrollContentsBy(int Dx, int Dy) {
  QTableView::scrollContentsBy(Dx, Dy);
  PlaceEditor();
}

void TLmxDataGrid::updateGeometries() {
  QTableView::updateGeometries();
  PlaceEditor();
}

void TLmxDataGrid::focusInEvent(QFocusEvent* Event) {
  TLmxControl<QTableView>::focusInEvent(Event);
  if (switchingEditor_) return;
  if (ShownEditor() == nullptr) ShowEditor();
  if (ShownEditor() != nullptr && shownWidget_->isVisible()) shownWidget_->setFocus(Qt::OtherFocusReason);
}

bool TLmxDataGrid::eventFilter(QObject* Watched, QEvent* Event) {
  auto* widget = qobject_cast<QWidget*>(Watched);
  const QWidget* shown = shownWidget_.data();
  const bool inEditor = shown != nullptr && widget != nullptr && (widget == shown || shown->isAncestorOf(widget));
  const auto movesOnEnter = [widget] {
    // A box of several lines takes Enter as a line break, an open list or
    // calendar as its choice.
    return qobject_cast<QPlainTextEdit*>(widget) == nullptr && qobject_cast<QTextEdit*>(widget) == nullptr &&
           QApplication::activePopupWidget() == nullptr;
  };
  if (inEditor && Event->type() == QEvent::ShortcutOverride) {
    // Enter in a cell is the grid's, not a shortcut of the window.
    auto* key = static_cast<QKeyEvent*>(Event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && movesOnEnter()) {
      key->accept();
      return true;
    }
  }
  if (inEditor && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      keyPressEvent(key);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!movesOnEnter()) break;
      keyPressEvent(key);
      return true;
    default:
      break;
    }
  }
  if (inEditor && Event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(Event));
    return true;
  }
  return TLmxControl<QTableView>::eventFilter(Watched, Event);
}

} // namespace controls
