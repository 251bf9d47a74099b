#pragma once
// The report preview window: a standard child window around the preview
// control of shell/print, showing the pages of a prepared report with the
// environment's tool bar, menu "&Ansicht", zoom box and status line
// ("Seite 1 von 3", "Lupe 100%"). The window owns its report and the adapter
// (ThvReport) attached to it; the frame loads the report file, hands over
// the tables and the primary table, and runs the report into the window
// (RunReport). The pages are recorded once and shown, printed and written to
// PDF from the same recording.

#include <functional>

#include <QString>

#include "forms/report/LmxReportModel.h"
#include "forms/reporting/LmxReport.h"
#include "platform/ui/ActionList.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/print/LmxZoomBox.h"
#include "shell/print/hvPrinterRenderer.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QPrinter;
class ThvPreviewControl;

namespace nvx::reporting {

class TLmxReportPreviewForm : public TLmxStandardForm {
  Q_OBJECT

public:
  static constexpr int32_t kZoomMin = 25;
  static constexpr int32_t kZoomMax = 200;

  // Printer: the printer the window prints on, and whose pages it records.
  explicit TLmxReportPreviewForm(QPrinter& Printer, QWidget* Owner = nullptr);
  ~TLmxReportPreviewForm() override;

  ThvReport& Adapter() noexcept { return adapter_; }
  report::TLmxReport& Report() noexcept { return report_; }
  ThvPrinterRenderer& Renderer() noexcept { return renderer_; }
  ThvPreviewControl& Preview() noexcept { return *preview_; }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  QComboBox& ZoomBox() noexcept { return *zoomBox_; }
  // Panel 0 the page, 1 the zoom, 2 free.
  QString StatusText(int Panel) const;

  void LoadReport(std::string_view FileName) { adapter_.LoadFromFile(FileName); }
  void SetTables(std::vector<dataset::TNvxTable*> Tables) { adapter_.SetTables(std::move(Tables)); }
  void SetPrimaryTable(std::string_view Name) { adapter_.SetPrimaryTable(Name); }
  // True when Object is one of the project's tables given or one of the
  // report's own (the window closes before such a table is restructured).
  bool UsesDataSet(const void* Object) const;
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;

  // Prepares the report through the adapter and shows its pages. Errors of
  // the run are raised after the pages are shown (EReportRun).
  void RunReport();
  // Records and shows prepared pages (the paper of the first page).
  void ShowPrepared(const report::TLmxPreparedReport& Prepared);

  // Ignored unless kZoomMin <= Percent <= kZoomMax.
  void SetZoom(int32_t Percent);
  // The zoom box and the status line after a change of the preview.
  void RefreshStatus();

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override;
  // Its menu "&Ansicht", which the frame merges into its own.
  QMenuBar* GetMainMenu() override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void CreateActions();
  void CreateMenuAndToolBar();
  // Runs a command, then refreshes the status line.
  void Command(const std::function<void()>& Body);
  // "&Drucken...": where to, as for a job (the printer, which can be set up,
  // or a text or HTML file); a file that exists is replaced only when the
  // user agrees.
  void Print();
  void PrintOnPrinter();
  void PrintToFile(const QString& FileName, int FileType);

  report::TLmxReport report_;
  ThvReport adapter_;
  QPrinter& printer_;
  ThvPrinterRenderer renderer_;
  platform::ui::ActionList actions_;
  QMainWindow* body_;
  ThvPreviewControl* preview_;
  QToolBar* toolBar_;
  TLmxZoomBox* zoomBox_;
  // Kept: once the frame has docked it, the body's statusBar() would make a new one.
  QStatusBar* statusBar_;
  QLabel* statusPanels_[3];
  report::TLmxPreparedReport shown_; // the pages shown, for a file
  QString outputFileName_;            // the file printed to last
};

} // namespace nvx::reporting
