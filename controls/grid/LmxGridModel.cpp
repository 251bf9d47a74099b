// The data grid's windowed table model.
#include "controls/grid/LmxGridModel.h"

#include <algorithm>

namespace controls {

// Serves records to the view through a cache of one block of consecutive rows. data() asks
// RowValues for a row, which replaces the block when the row lies outside it. Changes to the
// records or columns empty the cache, so the next request reads afresh; the records object is
// borrowed and must outlive its use here.
TLmxGridModel::TLmxGridModel(ILmxGridRecords* Records, int Window, int Margin, QObject* Parent)
    : QAbstractTableModel(Parent), records_(Records), window_(std::max(Window, 1)), margin_(std::clamp(Margin, 0, Window - 1)) {}

void TLmxGridModel::SetRecords(ILmxGridRecords* Records) {
  beginResetModel();
  records_ = Records;
  // cachedFirst_ may stay as it is: with an empty cache every row counts as a miss.
  cached_.clear();
  endResetModel();
}

void TLmxGridModel::SetColumns(std::vector<TLmxGridModelColumn> Columns) {
  beginResetModel();
  columns_ = std::move(Columns);
  cached_.clear();
  endResetModel();
}

void TLmxGridModel::Refresh() {
  beginResetModel();
  cached_.clear();
  endResetModel();
}

void TLmxGridModel::Reload() {
  // Copied because index() below calls rowCount(), which writes rows_ again.
  const int shownRows = rows_;
  if (records_ == nullptr || records_->RecordCount() != shownRows) {
    Refresh();
    return;
  }
  cached_.clear();
  // A changed row count needs the full reset above; with the same count this notice is enough for
  // the view to repaint.
  if (shownRows > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(shownRows - 1, columnCount() - 1));
}

int TLmxGridModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid() || records_ == nullptr) return 0;
  rows_ = std::max(records_->RecordCount(), 0);
  return rows_;
}

int TLmxGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The returned pointer holds only until the cache is next emptied or refilled.
const std::vector<QVariant>* TLmxGridModel::RowValues(int Row) const {
  const int cachedCount = static_cast<int>(cached_.size());
  if (Row < cachedFirst_ || Row >= cachedFirst_ + cachedCount) {
    std::vector<std::string> fields;
    for (const TLmxGridModelColumn& column : columns_) fields.push_back(column.Field);
    // With a window of 64 and a margin of 8, row 100 reads rows 92 to 155, while row 3 starts at
    // 0.
    cachedFirst_ = std::max(Row - margin_, 0);
    cached_ = records_->ReadRecords(cachedFirst_, window_, fields);
    recordsRead_ += static_cast<long>(cached_.size());
  }
  const int offset = Row - cachedFirst_;
  // Fewer records than asked for may have come back, so the row can still be absent; its cells
  // then stay empty.
  if (offset < 0 || offset >= static_cast<int>(cached_.size())) return nullptr;
  return &cached_[static_cast<size_t>(offset)];
}

QVariant TLmxGridModel::data(const QModelIndex& Index, int Role) const {
  const bool shownRole = Role == Qt::DisplayRole || Role == Qt::EditRole || Role == Qt::CheckStateRole;
  if (records_ == nullptr || !Index.isValid() || !shownRole) return {};
  const int column = Index.column();
  if (column < 0 || column >= columnCount()) return {};
  const std::vector<QVariant>* values = RowValues(Index.row());
  if (values == nullptr || static_cast<size_t>(column) >= values->size()) return {};
  const QVariant& value = (*values)[static_cast<size_t>(column)];
  // A boolean shows as a check mark without text.
  if (value.typeId() == QMetaType::Bool) {
    if (Role == Qt::CheckStateRole) return value.toBool() ? Qt::Checked : Qt::Unchecked;
    return Role == Qt::EditRole ? value : QVariant();
  }
  if (Role == Qt::CheckStateRole) return {};
  // Only the shown text is formatted; EditRole gets the raw value.
  if (Role == Qt::DisplayRole && columns_[static_cast<size_t>(column)].DisplayText)
    return columns_[static_cast<size_t>(column)].DisplayText(value);
  return value;
}

QVariant TLmxGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) {
    if (Section < 0 || Section >= columnCount()) return {};
    return columns_[static_cast<size_t>(Section)].Caption;
  }
  return {};
}

} // namespace controls
