#pragma once
// The report adapter: between a report file of the project and a band report
// of the engine (forms/report). ThvReport reads and writes report files
// (forms/reporting/LmxReportFile.h), converts old reports (version 43) into
// bands and views (LmxReportConvert.cpp), binds the report to the project's
// tables, sets the order and the selection of its primary table, and answers
// the engine's requests for values by evaluating Norscript expressions in a
// program module through the scripting host.
//
// Errors of evaluation do not disappear: the run completes, the errors are
// collected with their expressions, and Prepare raises EReportRun afterwards
// with the run's end message (its last line, and the line before it with
// "Object" replaced by "Element").

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/report/LmxReportEngine.h"
#include "forms/report/LmxReportModel.h"
#include "forms/reporting/LmxReportFile.h"

class TNvxEasyModule;
namespace nvx::dataset {
class TNvxTable;
}
namespace platform::dataset {
class TDataSource;
}

namespace nvx::reporting {

// A file whose stream after the two strings is not ours (written by another
// program for versions 44 to 59): refused, the file stays as it is.
inline constexpr std::string_view kMsgForeignReportStream =
    "Der Bericht wurde mit einem anderen Programm gespeichert und kann hier nicht gelesen werden. "
    "Die Datei bleibt unverändert; legen Sie den Bericht bitte neu an.";
inline constexpr std::string_view kMsgPrimaryTableRelation =
    "Error while setting primary table for report - relation not found";
// %s: the table's file name.
inline constexpr std::string_view kMsgTableOpenFailed = "Beim Öffnen der Tabelle %s ist ein Fehler aufgetreten.";

// A report run ended with errors; the message is the run's end message.
class EReportRun : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// ---- conversion of old reports

// The band report of an old report: one page with its settings, a band per
// layout page of height above 0, a view per element. A field without a
// table gets PrimaryTable's name ("[KUNDEN.Name]").
void ConvertOldReport(const ThvOldReportLayout& Old, std::string_view PrimaryTable, report::TLmxReport& Report);
// The element settings' mappings: frame code, alignment (0 left, 1 centred,
// 2 right) and picture mode (0 normal, 1 proportional, 2 stretched).
report::TLmxFrame OldFrame(int16_t FrameCode);
report::TLmxAlignment OldAlignment(int Alignment);
report::TLmxPictureMode OldPictureMode(int ShowMode);

// ---- the adapter

class ThvReport {
public:
  // The report editor removes the tool button tagged with this value + 10.
  static constexpr int32_t kHiddenEditorButton = 2;

  ThvReport();
  ~ThvReport();
  ThvReport(const ThvReport&) = delete;
  ThvReport& operator=(const ThvReport&) = delete;

  // The engine's report this adapter fills and runs (not owned).
  void AttachReport(report::TLmxReport* Report) noexcept { report_ = Report; }
  report::TLmxReport* Report() const noexcept { return report_; }
  void SetModule(TNvxEasyModule* Module) noexcept { module_ = Module; }
  TNvxEasyModule* Module() const noexcept { return module_; }

  // The project's tables (not owned). The report works on tables of its
  // own over the same files, so that its order, selection and marks leave
  // the project's cursors as they are; each copy keeps its table's component
  // name, and its data set is named "FR_" + that name.
  void SetTables(std::vector<dataset::TNvxTable*> Tables);
  // The report's own tables, in the order given.
  const std::vector<dataset::TNvxTable*>& Tables() const noexcept { return tables_; }
  // True when Object is one of the project's tables given or one of the
  // report's own (a window showing the report depends on both).
  bool UsesTable(const void* Object) const noexcept;
  // Names the primary table; when found it becomes the module's primary
  // table and the report's main data set. Each table is opened; one that
  // fails is reported ("Beim Öffnen der Tabelle ...") and the others still open.
  void SetPrimaryTable(std::string_view Name);
  const std::string& PrimaryTableName() const noexcept { return primaryTableName_; }
  dataset::TNvxTable* GetPrimaryTable() const;
  // The first table whose component name equals Name, ignoring case.
  dataset::TNvxTable* FindTable(std::string_view Name) const;

  // Files. Loading clears the attached report first; an old report is
  // converted into it. Refusals raise EReportFile; the file is never written.
  void LoadFromFile(std::string_view FileName);
  void LoadFromBytes(std::span<const uint8_t> Bytes);
  void SaveToFile(std::string_view FileName) const;
  std::vector<uint8_t> SaveToBytes() const;
  const std::string& FileName() const noexcept { return fileName_; }

  // Links the report's tables to their masters for a run: a table that a
  // master data band of its own walks and that the report's own link of its
  // data set (TLmxReportDataSetRef) or else the engine's table links (the
  // primary table's link model) hang from another table of the report is
  // walked as a linked table of its own, showing per record of its master
  // only the records linked to it; the project's tables stay as they are. A
  // link that cannot be made is reported (as a message box, caption
  // "Fehler") and its table shows all its records. Prepare calls it; the
  // table a run walks is RunTable's.
  void LinkTables();
  dataset::TNvxTable* RunTable(dataset::TNvxTable* Table) const;

  // Sets the primary table's order and selection, marks the bands to stretch
  // and split, switches to two passes for TOTALPAGES, and prepares the
  // report. Evaluation errors: the pages stay prepared and EReportRun is
  // raised afterwards. The language object "Report" exists during the run.
  const report::TLmxPreparedReport& Prepare();
  const report::TLmxPreparedReport& Prepared() const noexcept { return prepared_; }
  // Draws the prepared pages through Renderer (preview, print, PDF).
  void Print(ThvRenderer& Renderer) const;
  // The object handle of "Report" while the report runs; -1 otherwise.
  int32_t ReportObject() const noexcept { return reportObject_; }

  // Settings of the file.
  std::string Order;
  std::string Selection;
  std::unique_ptr<ThvOldReportLayout> OldLayout;  // the last old report loaded

private:
  class TEvaluator;
  class TTableDataSet;
  friend class TEvaluator;
  // The session of the module's host (1 without a module).
  int16_t Session() const;
  void ApplyOrderAndSelection();
  // The index the project's table of the primary table stands in.
  std::string CurrentIndexName() const;
  void MarkBandsToStretch();
  // The module's cursors: the primary's first, then the other tables' (of
  // a linked table its own); the program sees the records the run walks.
  void BindModuleTables();
  // True when a master data band walks the table's data set.
  bool BandWalks(const dataset::TNvxTable& Table) const;
  // The link of a table of the report: its master table and fields; false
  // when it hangs from none. OwnLink: the report's own link decided.
  bool MasterOf(dataset::TNvxTable& Table, dataset::TNvxTable*& Master, std::string& MasterFields,
                std::string& DetailFields, bool& OwnLink) const;

  report::TLmxReport* report_ = nullptr;
  TNvxEasyModule* module_ = nullptr;
  std::vector<dataset::TNvxTable*> sources_;  // the project's
  std::vector<std::unique_ptr<dataset::TNvxTable>> ownTables_;
  std::vector<dataset::TNvxTable*> tables_;  // ownTables_ as given
  // The sources of the masters and the linked tables of the run, destroyed
  // in that order's reverse (a linked table drops its master link first).
  std::vector<std::unique_ptr<platform::dataset::TDataSource>> masterSources_;
  std::vector<std::pair<dataset::TNvxTable*, std::unique_ptr<dataset::TNvxTable>>> linkedTables_;
  bool linkModelSet_ = false;
  std::string primaryTableName_;
  std::string fileName_;
  int32_t reportObject_ = -1;
  report::TLmxPreparedReport prepared_;
};

// The data set name of a table: "FR_" + its component name.
std::u16string ReportDataSetName(const dataset::TNvxTable& Table);

} // namespace nvx::reporting
