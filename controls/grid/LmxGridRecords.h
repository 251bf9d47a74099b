#pragma once
// The grid's records over a data set of the engine: the rows the grid shows
// are read through a second cursor of the same table in the same order (the
// reader), so that painting never moves the window's data set, which may be
// editing. Only the rows asked for are read; the record the data set edits
// shows the data set's values. Row numbers are record positions; the marks
// are the data set's cursor's.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDataTypes.h"
#include "controls/grid/LmxGridModel.h"

namespace nvx::dataset {
class TNvxTable;
} // namespace nvx::dataset
namespace platform::dataset {
class TField;
} // namespace platform::dataset

namespace controls {

class TLmxGridTableRecords final : public ILmxGridRecords {
public:
  // The reader opens on Shown's table with its order, master link and
  // filter texts. While Shown walks only its marks (marked records shown
  // alone, a range) the rows are its marks, read by record number. A data
  // set with calculated or lookup fields (persistent ones) gives the reader
  // the same data, calculated and lookup fields; Shown's
  // OnCalcFields computes the reader's, so it must write into the data set
  // it is handed.
  explicit TLmxGridTableRecords(nvx::dataset::TNvxTable& Shown);
  ~TLmxGridTableRecords() override;

  int RecordCount() const override;
  bool HasField(const std::string& Field) const override;
  std::optional<nvx::dataset::TNvxDataType> FieldType(const std::string& Field) const override;
  std::vector<std::vector<QVariant>> ReadRecords(int First, int Count, const std::vector<std::string>& Fields) override;
  std::vector<int> MarkedRecords() const override;
  int CurrentRecord() const override;
  void GotoRecord(int Record) override;
  bool Editing() const override;
  void PostEdit() override;
  // The reader follows the data set's changes (reopened after the data set
  // was, e.g. after a field was added).
  void Reopen();
  // The reader takes the data set's present order and filter.
  void FollowSettings();

  nvx::dataset::TNvxTable& Shown() const noexcept { return shown_; }

private:
  // The records stored in the table (without one being inserted).
  int StoredCount() const;
  // True while Shown walks its marks rather than the reader's order.
  bool WalksShownMarks() const;
  void ReadStoredRows(int First, int Last, const std::vector<std::string>& Fields,
                      std::vector<std::vector<QVariant>>& Rows);
  void ReadMarkedRows(int First, int Last, const std::vector<std::string>& Fields,
                      std::vector<std::vector<QVariant>>& Rows);
  std::vector<QVariant> ReaderValues(const std::vector<const platform::dataset::TField*>& Fields) const;
  std::vector<QVariant> ShownValues(const std::vector<std::string>& Fields) const;
  void MirrorFields();

  nvx::dataset::TNvxTable& shown_;
  std::unique_ptr<nvx::dataset::TNvxTable> reader_;
  std::vector<std::unique_ptr<platform::dataset::TField>> readerFields_;
};

} // namespace controls
