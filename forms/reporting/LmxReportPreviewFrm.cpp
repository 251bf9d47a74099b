/*
 * Turns a report into pages and lets the user page through, zoom, print or export them. RunReport
 * prepares the report through the adapter; ShowPrepared keeps a copy, renders it into the renderer
 * and hands that to the preview control. Screen and printer then work from the renderer's
 * recording, while text and HTML files are written from the kept copy. Paging and zoom commands
 * pass through Command, which reports exceptions and refreshes the status line; Print does the
 * same for itself. RefreshStatus needs the preview, the status panels and the zoom box, so the
 * constructor creates them before calling it.
 */
#include "forms/reporting/LmxReportPreviewFrm.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "api/dataset/NvxTable.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MenuMerger.h"
#include "forms/report/LmxReportExport.h"
#include "shell/print/LmxPdfOutput.h"
#include "shell/print/LmxPrintPreviewDlg.h"
#include "shell/print/LmxZoomBox.h"
#include "shell/print/hvPreviewControl.h"

namespace nvx::reporting {

namespace {

// Taken from the zoom box, so that the menu commands and the box share one step size.
constexpr int32_t kReportZoomStep = TLmxZoomBox::kStep;

// The printer's paper for a prepared page, tenths of a millimetre.
void UsePaperOf(QPrinter& Printer, const report::TLmxPreparedPage& Page) {
  // A square page counts as portrait, since the width must be strictly greater.
  const bool landscape = Page.Width > Page.Height;
  // QPageSize gets the upright size and the orientation goes separately into the layout. A
  // landscape page of 2970 x 2100 gives 210 x 297 mm plus Landscape; passing the width first would
  // mix the turned size with the turned orientation.
  const QSizeF portrait(std::min(Page.Width, Page.Height) / 10.0, std::max(Page.Width, Page.Height) / 10.0);
  // The fuzzy match lets Qt recognise a standard paper despite small rounding differences in the
  // size.
  const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch);
  // The margins are read and handed back in the same unit, so they need no conversion when the
  // paper changes.
  Printer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    Printer.pageLayout().margins(Printer.pageLayout().units()),
                                    Printer.pageLayout().units()));
}

} // namespace

// The printer is kept by reference, here and as the target of the renderer, so the caller must
// keep it alive as long as the window.
TLmxReportPreviewForm::TLmxReportPreviewForm(QPrinter& Printer, QWidget* Owner)
    : TLmxStandardForm(Owner), printer_(Printer), renderer_(Printer, "ReportPreviewRenderer"), actions_(this) {
  // report_ is declared before adapter_ and so is destroyed after it; the adapter's pointer to the
  // report stays valid for the adapter's whole life.
  adapter_.AttachReport(&report_);
  // Must be on before anything is rendered, because PrintOnPrinter prints the recorded pages
  // instead of preparing the report again.
  renderer_.Recording = true;
  setWindowTitle(QStringLiteral("Berichtsvorschau"));
  body_ = new QMainWindow;
  // A QMainWindow is a top-level window by default; as a plain widget it can sit inside this form
  // and still offer its own menu bar, tool bar and status bar.
  body_->setWindowFlags(Qt::Widget);
  preview_ = new ThvPreviewControl(body_);
  preview_->setObjectName(QStringLiteral("PreviewControl"));
  preview_->setFrameShadow(QFrame::Sunken);
  preview_->SetRenderer(&renderer_);
  preview_->OnPageClick = [this] { FocusWindow(); };
  body_->setCentralWidget(preview_);
  statusBar_ = body_->statusBar();
  constexpr int kPanelWidths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new QLabel;
    statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // The page panel is made wide enough for four-digit page numbers in the current font, so it
    // does not change its width while paging.
    statusPanels_[i]->setMinimumWidth(std::max(kPanelWidths[i], i == 0 ? statusPanels_[i]->fontMetrics().horizontalAdvance(
                                                                             QStringLiteral("Seite 9999 von 9999"))
                                                                       : 0));
    // The last panel has the stretch factor 1 and takes the width the other two leave.
    statusBar_->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
  // The actions come first: the menu and the tool bar look them up by name.
  CreateActions();
  CreateMenuAndToolBar();
  setWidget(body_);
  resize(640, 560);
  RefreshStatus();
}

TLmxReportPreviewForm::~TLmxReportPreviewForm() = default;

void TLmxReportPreviewForm::CreateActions() {
  using platform::ui::TActionInfo;
  const QString category = QStringLiteral("Vorschau");
  QStyle& look = *style();
  // Wraps each body in Command, so a failing preview call ends in a message and the status line
  // follows after every one of these actions.
  const auto add = [&](const char* Name, const char* Caption, const char* Hint, QKeySequence Shortcut,
                       std::function<void()> Body) -> QAction& {
    return actions_.Add({QString::fromLatin1(Name), QString::fromUtf8(Caption), QString::fromUtf8(Hint), category, 0,
                         Shortcut},
                        [this, Body = std::move(Body)] { Command(Body); });
  };
  add("ActionPageNext", "Nächste Seite", "Zur nächsten Seite blättern", {}, [this] { preview_->NextPage(); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSeekForward));
  add("ActionPagePrev", "Vorherige Seite", "Zur vorhergehenden Seite Blättern", {}, [this] { preview_->PriorPage(); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSeekBackward));
  // A step that would leave the range of SetZoom is ignored, not cut to the limit.
  add("ActionViewZoomIn", "Vergrößern", "Ansicht vergrößern", QKeySequence(Qt::CTRL | Qt::Key_G),
      [this] { SetZoom(preview_->Zoom() + kReportZoomStep); });
  add("ActionViewZoomOut", "Verkleinern", "Ansicht verkleinern", QKeySequence(Qt::CTRL | Qt::Key_K),
      [this] { SetZoom(preview_->Zoom() - kReportZoomStep); });
  // The fit commands set the zoom inside the preview control without passing SetZoom; Command's
  // refresh then shows the zoom that came out.
  add("ActionViewWindowHeight", "Fensterhöhe", "An Fensterhöhe anpassen", {}, [this] { preview_->FitToHeight(); });
  add("ActionViewWindowWidth", "Fensterbreite", "An Fensterbreite anpassen", {}, [this] { preview_->FitToWidth(); });
  add("ActionViewTwoPages", "Zwei Seiten", "Zwei Seiten nebeneinander anzeigen", {}, [this] { preview_->FitTwoPages(); });
  add("ActionPageFirst", "Erste Seite", "Zur ersten Seite blättern", {}, [this] { preview_->FirstPage(); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSkipBackward));
  add("ActionPageLast", "Letzte Seite", "Zur letzten Seite blättern", {}, [this] { preview_->LastPage(); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSkipForward));
  // Registered without the Command wrapper, because Print catches its errors itself, under its own
  // message text, and refreshes the status at its end.
  actions_.Add({QStringLiteral("ActionPrint"), QStringLiteral("&Drucken..."),
                QStringLiteral("Den Bericht auf dem aktuellen Drucker ausdrucken"), category, 0, {}},
               [this] { Print(); });
  actions_.Add({QStringLiteral("ActionClose"), QStringLiteral("&Schließen"), QStringLiteral("Druckvorschau schließen"),
                category, 0, {}},
               [this] { close(); })
      .setIcon(look.standardIcon(QStyle::SP_DialogCloseButton));
}

void TLmxReportPreviewForm::CreateMenuAndToolBar() {
  // The names used below must match those given in CreateActions.
  const auto action = [this](const char* Name) { return actions_.FindByName(QString::fromLatin1(Name)); };
  QMenu* view = body_->menuBar()->addMenu(QStringLiteral("&Ansicht"));
  // The group index tells the menu merger where this menu belongs when the frame takes it over.
  platform::ui::SetGroupIndex(*view->menuAction(), kPreviewViewMenuGroup);
  view->addAction(action("ActionViewZoomIn"));
  view->addAction(action("ActionViewZoomOut"));
  view->addSeparator();
  view->addAction(action("ActionViewWindowHeight"));
  view->addAction(action("ActionViewWindowWidth"));
  view->addAction(action("ActionViewTwoPages"));
  view->addSeparator();
  for (const char* name : {"ActionPageFirst", "ActionPagePrev", "ActionPageNext", "ActionPageLast"})
    view->addAction(action(name));
  view->addSeparator();
  view->addAction(action("ActionClose"));
  for (QAction* each : actions_.findChildren<QAction*>()) body_->addAction(each);  // shortcuts without the menu open

  toolBar_ = body_->addToolBar(QStringLiteral("Vorschau"));
  toolBar_->setObjectName(QStringLiteral("ReportPreviewToolBar"));
  toolBar_->setMovable(false);
  toolBar_->addAction(action("ActionPrint"));
  toolBar_->addSeparator();
  toolBar_->addAction(action("ActionViewZoomIn"));
  toolBar_->addAction(action("ActionViewZoomOut"));
  zoomBox_ = new TLmxZoomBox;
  // The activated signal comes from a choice of the user, not from a change made by code, so
  // ShowZoom in RefreshStatus does not lead back into SetZoom.
  connect(zoomBox_, &QComboBox::activated, this, [this](int Index) {
    Command([this, Index] {
      // An entry without a positive zoom changes nothing, but the refresh after it sets the box
      // back to the zoom in force.
      if (const int32_t zoom = TLmxZoomBox::ZoomOfEntry(Index); zoom > 0) SetZoom(zoom);
    });
  });
  toolBar_->addWidget(zoomBox_);
  toolBar_->addAction(action("ActionViewWindowHeight"));
  toolBar_->addAction(action("ActionViewWindowWidth"));
  toolBar_->addAction(action("ActionViewTwoPages"));
  toolBar_->addSeparator();
  for (const char* name : {"ActionPageFirst", "ActionPagePrev", "ActionPageNext", "ActionPageLast"})
    toolBar_->addAction(action(name));
  toolBar_->addSeparator();
  toolBar_->addAction(action("ActionClose"));
}

// A panel number outside 0 to 2 gives an empty text instead of reading past the array.
QString TLmxReportPreviewForm::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 ? statusPanels_[Panel]->text() : QString();
}

QStatusBar* TLmxReportPreviewForm::GetStatusBar() { return statusBar_; }

QToolBar* TLmxReportPreviewForm::GetToolBar() { return toolBar_; }

QMenuBar* TLmxReportPreviewForm::GetMainMenu() { return body_->menuBar(); }

bool TLmxReportPreviewForm::UsesDataSet(const void* Object) const { return adapter_.UsesTable(Object); }

bool TLmxReportPreviewForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  // A data set that is no TNvxTable gives false at once. The adapter is asked with the table
  // pointer, since the address of a base class part need not be the same.
  const auto* table = dynamic_cast<const dataset::TNvxTable*>(&DataSet);
  return table != nullptr && adapter_.UsesTable(table);
}

// An exception other than EReportRun leaves before ShowPrepared, so the pages shown before stay in
// place.
void TLmxReportPreviewForm::RunReport() {
  try {
    adapter_.Prepare();
  } catch (const EReportRun&) {
    ShowPrepared(adapter_.Prepared());  // the run completed: its pages are shown with the errors
    throw;
  }
  ShowPrepared(adapter_.Prepared());
}

void TLmxReportPreviewForm::ShowPrepared(const report::TLmxPreparedReport& Prepared) {
  // Guards against copying the kept report onto itself when a caller passes shown_ again.
  if (&Prepared != &shown_) shown_ = Prepared;
  // The paper must be set before rendering, as the renderer works on this printer. The first page
  // decides for the whole report; without pages the printer keeps its paper.
  if (!Prepared.Pages.empty()) UsePaperOf(printer_, Prepared.Pages.front());
  report::LmxRenderPrepared(Prepared, renderer_);
  preview_->SetRenderer(&renderer_);
  // With an empty report there is no page to go to; the status line is still refreshed.
  if (renderer_.PageCount() > 0) preview_->FirstPage();
  RefreshStatus();
}

void TLmxReportPreviewForm::SetZoom(int32_t Percent) {
  // Values outside the limits are dropped, so 210 leaves the current zoom and does not become 200.
  if (Percent < kZoomMin || Percent > kZoomMax) return;
  preview_->SetZoom(Percent);
  RefreshStatus();
}

void TLmxReportPreviewForm::RefreshStatus() {
  actions_.Update();
  // The zoom is read back from the preview, so the box and the panel are right after a fit command
  // too.
  const int32_t zoom = preview_->Zoom();
  zoomBox_->ShowZoom(zoom);
  statusPanels_[0]->setText(QStringLiteral("Seite %1 von %2").arg(preview_->PageNo()).arg(preview_->PageCount()));
  // Only %1 is a placeholder; the second percent sign stays, and 100 gives "Lupe 100%".
  statusPanels_[1]->setText(QStringLiteral("Lupe %1%").arg(zoom));
}

void TLmxReportPreviewForm::showEvent(QShowEvent* Event) {
  TLmxStandardForm::showEvent(Event);
  RefreshStatus();
}

// The refresh also runs after a reported error, since the body may have changed the preview before
// it failed.
void TLmxReportPreviewForm::Command(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
  RefreshStatus();
}

void TLmxReportPreviewForm::Print() {
  TLmxPrintPreviewDialog where(printer_, this);
  where.SetPreviewAllowed(false);
  where.SetPrintWhat(windowTitle());
  where.SetFileName(outputFileName_);
  // Cancelling leaves the remembered file name and the shown pages as they were.
  if (platform::ui::DialogService::Exec(where) != QDialog::Accepted) return;
  try {
    // The user is asked about replacing a file only when the dialog has not settled that already.
    // Declining ends the command without output or message.
    if (where.Destination() != TLmxPrintPreviewDialog::kDestinationFile)
      PrintOnPrinter();
    else if (where.FileConfirmed() || LmxMayReplaceFile(this, where.GetFileName()))
      PrintToFile(where.GetFileName(), where.FileType());
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                         QStringLiteral("Fehler beim Erstellen des Berichtes: ") +
                                             QString::fromUtf8(Error.what()));
  }
  RefreshStatus();
}

void TLmxReportPreviewForm::PrintOnPrinter() {
  // The report and the renderer both take the window title at the moment of printing, so a title
  // changed after the run is used.
  report_.Title = windowTitle().toStdU16String();
  renderer_.Title = windowTitle();
  // The scope must stay alive while the pages are printed. If it is not ready, nothing is printed.
  const TLmxPdfOutputScope output(this, renderer_.Printer(), renderer_.Title);
  if (output.Ready()) renderer_.PrintRecordedPages();
}

void TLmxReportPreviewForm::PrintToFile(const QString& FileName, int FileType) {
  if (FileName.isEmpty()) return;
  // Remembered before the export, so the next print dialog proposes the name even when writing the
  // file fails.
  outputFileName_ = FileName;
  const std::string file = FileName.toStdString();
  // Both formats are written from the kept copy of the report. A type that is neither HTML nor DOS
  // text is written as Windows text.
  if (FileType == TLmxPrintPreviewDialog::kFileHtml)
    report::LmxExportHtml(shown_, file, windowTitle().toStdU16String());
  else
    report::LmxExportText(shown_, file,
                          FileType == TLmxPrintPreviewDialog::kFileDosText ? report::TLmxTextExportFormat::DosText
                                                                           : report::TLmxTextExportFormat::WindowsText);
}

} // namespace nvx::reporting
