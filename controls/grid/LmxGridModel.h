#pragma once
// The data grid's table model: rows are the records of the grid's data set,
// read through ILmxGridRecords in windows around the rows asked for, so that
// a grid over a million records reads only what it shows (plus a margin).
// Row numbers map to record positions, never to a count of loaded rows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QVariant>

#include "api/dataset/NvxDataTypes.h"

namespace controls {

// What the grid needs of its data set's cursor.
class ILmxGridRecords {
public:
  virtual ~ILmxGridRecords() = default;
  virtual int RecordCount() const = 0;
  virtual bool HasField(const std::string& Field) const = 0;
  // The values of Fields for the records First .. First + Count - 1 (0-based;
  // fewer at the end), one vector per record.
  virtual std::vector<std::vector<QVariant>> ReadRecords(int First, int Count, const std::vector<std::string>& Fields) = 0;
  // The marked records (0-based), first mark first.
  virtual std::vector<int> MarkedRecords() const = 0;
  // The engine type of a field (none: not known).
  virtual std::optional<nvx::dataset::TNvxDataType> FieldType(const std::string& /*Field*/) const { return std::nullopt; }
  // The data set's current record (-1: none) and moving it; a move posts an
  // edit first and raises when that fails.
  virtual int CurrentRecord() const { return -1; }
  virtual void GotoRecord(int /*Record*/) {}
  // Whether the current record is being edited, and posting it (raises
  // when the record cannot be stored).
  virtual bool Editing() const { return false; }
  virtual void PostEdit() {}
};

// The grid's table's indexes, for its sort order.
class ILmxGridIndexes {
public:
  virtual ~ILmxGridIndexes() = default;
  // Per index in order: an expression index's expression, else the
  // engine's description of the index or its field list.
  virtual std::vector<std::string> IndexDescriptions() = 0;
  // Orders the table by the index at Position (-1: no index).
  virtual void SelectIndex(int Position) = 0;
};

class ILmxMaskControl;

struct TLmxGridModelColumn {
  std::string Field;
  QString Caption;
  // The cell's text for a value (null: the value's own text).
  std::function<QString(const QVariant&)> DisplayText;
  // The control that edits the column's cells (none: read-only).
  ILmxMaskControl* Editor = nullptr;
};

class TLmxGridModel : public QAbstractTableModel {
public:
  // Window: records read at once; Margin: read before the row asked for.
  explicit TLmxGridModel(ILmxGridRecords* Records = nullptr, int Window = 64, int Margin = 8, QObject* Parent = nullptr);

  void SetRecords(ILmxGridRecords* Records);
  void SetColumns(std::vector<TLmxGridModelColumn> Columns);
  const std::vector<TLmxGridModelColumn>& Columns() const noexcept { return columns_; }
  // Forgets the read records (after the data set changed).
  void Refresh();
  // Forgets the read records and has the view read its rows again, keeping
  // the current cell and the selection while the row count stays.
  void Reload();
  // Records read through ILmxGridRecords so far.
  long RecordsRead() const noexcept { return recordsRead_; }

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
  const std::vector<QVariant>* RowValues(int Row) const;

  ILmxGridRecords* records_;
  int window_;
  int margin_;
  std::vector<TLmxGridModelColumn> columns_;
  mutable int cachedFirst_ = 0;
  mutable std::vector<std::vector<QVariant>> cached_;
  mutable long recordsRead_ = 0;
  mutable int rows_ = 0;  // the row count the view was last given
};

} // namespace controls
