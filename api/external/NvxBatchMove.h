#pragma once
// TNvxBatchMove: moves data in bulk between an engine data set (NvxDataSet)
// and a file (separated text, XML data packet, dBase, native table) or
// another data set (DataSet), in either Direction. File moves run through the
// engine's import and export functions (NvxEngImpExp.h); data-set moves walk
// the source and post into the target through the data-set operations
// (doc/design/external.md).
//
// Execute raises the framework's EDatabaseError (engine failures as
// ENorvexError with the engine's text) on every failure; MovedCount and
// ProblemCount keep the results of the last run. A tbmCopy between data sets
// builds the new table beside the target and puts it in the target's place
// only when the copy has run to its end, so a failure or a stop keeps the
// target as it was.
//
// While a move runs it is its thread's current batch move, which the
// engine's progress callback reaches; OnProgress gets the percentage and
// may set Stop.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "api/external/NvxBatchMoveMode.h"
#include "platform/Component.h"

namespace platform::dataset {
class TDataSet;
}
namespace nvx::dataset {
class TNvxDataSet;
class TNvxTable;
} // namespace nvx::dataset

namespace nvx::external {

enum class TNvxTableFormat : uint8_t { tffDBase, tffSDF, tffMyBase, tffNvx };
enum class TNvxCharSet : uint8_t { tcsAnsi, tcsOem, tcsUtf8 };
enum class TBatchMoveDirection : uint8_t { bmdImport, bmdExport };

class TNvxBatchMove;
// Progress in percent; setting Stop ends the move.
using TNvxBatchProgressEvent = std::function<void(TNvxBatchMove& Sender, uint8_t PercentDone, bool& Stop)>;

class TNvxBatchMove : public platform::Component {
public:
  TNvxBatchMove() = default;
  ~TNvxBatchMove() override;

  // ---- published settings
  dataset::TNvxDataSet* NvxDataSet() const noexcept { return nvxDataSet_; }
  void SetNvxDataSet(dataset::TNvxDataSet* DataSet);
  platform::dataset::TDataSet* DataSet() const noexcept { return dataSet_; }
  void SetDataSet(platform::dataset::TDataSet* DataSet);
  // UTF-8 path of the file of a file move.
  std::string FileName;
  TNvxTableFormat FileType = TNvxTableFormat::tffDBase;
  TNvxCharSet CharSet = TNvxCharSet::tcsAnsi;
  char Quote = 0;
  char Separator = 0;
  TBatchMoveDirection Direction = TBatchMoveDirection::bmdImport;
  bool RecalcAutoInc = true;
  bool ColumnNames = false;
  // A native-language condition on the file move's source rows, or the
  // source data set's filter text of a data-set move.
  const std::u16string& Filter() const noexcept { return filter_; }
  void SetFilter(std::u16string Text) { filter_ = std::move(Text); }
  // "target=source" per line (NvxBatchMoveMappings.h); set as a copy.
  const std::vector<std::string>& Mappings() const noexcept { return mappings_; }
  void SetMappings(const std::vector<std::string>& Lines) { mappings_ = Lines; }
  TNvxBatchMode Mode = TNvxBatchMode::tbmAppend;
  TNvxBatchProgressEvent OnProgress;

  // ---- public, not published
  // Data-set moves: link fields move as their record ids and relation
  // fields are not moved (see doc/design/external.md).
  bool LinksAsNumbers = true;
  // Records moved by the last run; rows an import could not store.
  int32_t MovedCount() const noexcept { return movedCount_; }
  int32_t ProblemCount() const noexcept { return problemCount_; }

  void Execute();
  // The first Rows records of the engine data set as a separated-text
  // export with these settings writes them (every column, no condition),
  // made in memory: a preview of the file's beginning that writes no file.
  // Raises as Execute does.
  std::string TextExportPreview(int32_t Rows);

  // The running batch move of this thread, or none.
  static TNvxBatchMove* Current() noexcept;
  // The engine's progress callback: reports to the current batch move;
  // answers 1 when its OnProgress set Stop.
  static int16_t EngineProgress(int32_t Done, int32_t Total);
  // round(Done × 100 / Total), where a Total of 0 is replaced by Done and a
  // divisor of 0 by 100; at most 100.
  static uint8_t PercentOf(int32_t Done, int32_t Total) noexcept;

protected:
  void Notification(platform::Component& Other, Operation Op) override;

private:
  // Asks OnProgress; true when it set Stop.
  bool ReportProgress(uint8_t Percent);
  // Raises what OnProgress raised inside an engine call, once it returned.
  void RethrowProgressError();
  void CheckSettings() const;
  // File moves (NvxBatchMoveFiles.cpp).
  void ExportToFile();
  // Raises the failure an export's result Written reports (Into: the file).
  void CheckExported(int32_t Written, const std::string& Into) const;
  void ImportFromFile();
  std::vector<int16_t> ImportColumnMap() const;
  // Data-set moves (NvxBatchMoveDataSets.cpp).
  void MoveDataSets(platform::dataset::TDataSet& Source, platform::dataset::TDataSet& Target);
  void CopyIntoNewTable(platform::dataset::TDataSet& Source, dataset::TNvxTable& Target);
  void MoveRecords(platform::dataset::TDataSet& Source, platform::dataset::TDataSet& Target, TNvxBatchMode RunMode);

  dataset::TNvxDataSet* nvxDataSet_ = nullptr;
  platform::dataset::TDataSet* dataSet_ = nullptr;
  std::u16string filter_;
  std::vector<std::string> mappings_;
  int32_t movedCount_ = 0;
  int32_t problemCount_ = 0;
  bool stopped_ = false;
  std::exception_ptr progressError_; // raised by OnProgress inside the engine
};

} // namespace nvx::external
