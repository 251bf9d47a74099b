/*
 * Shows recorded print pages in a window with its own menu, tool bar and status bar. The renderer
 * holds the pages, the preview control displays them, and Print sends the same recording to the
 * printer. User commands, apart from closing, run through Command, which reports exceptions and
 * then calls Refresh to bring actions, zoom box and status texts in line with the preview. Pages
 * recorded while the window is already visible need a call of PagesChanged to appear.
 */
#include "shell/print/LmxJobPreviewFrm.h"

#include <exception>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "platform/ui/DialogService.h"
#include "platform/ui/MenuMerger.h"
#include "shell/print/LmxPdfOutput.h"
#include "shell/print/LmxZoomBox.h"
#include "shell/print/hvPreviewControl.h"

namespace {

// Taken from the zoom box, so that stepping and the box share one step width.
constexpr int32_t kZoomStep = TLmxZoomBox::kStep;
constexpr int32_t kMaxStepZoom = 200;

} // namespace

TLmxJobPreviewForm::TLmxJobPreviewForm(QPrinter& Printer, QWidget* Owner)
    : TLmxStandardForm(Owner), renderer_(Printer, "JobPreviewRenderer"), actions_(this) {
  renderer_.MapMode = ThvRenderMapMode::Pixels;
  // The pages are kept as a recording, which Print later plays back without producing the document
  // again.
  renderer_.Recording = true;
  setWindowTitle(QStringLiteral("Druckvorschau"));
  body_ = new QMainWindow;
  // A QMainWindow is a top-level window by default; the plain widget flag lets it sit inside this
  // form, which wants it for its bars.
  body_->setWindowFlags(Qt::Widget);
  preview_ = new ThvPreviewControl(body_);
  preview_->setObjectName(QStringLiteral("PreviewControl"));
  preview_->SetRenderer(&renderer_);
  preview_->OnPageClick = [this] { FocusWindow(); };
  body_->setCentralWidget(preview_);
  statusBar_ = body_->statusBar();
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new QLabel;
    statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    if (i < 2) // room for the longest page and zoom texts, so that they never cut off
      statusPanels_[i]->setMinimumWidth(statusPanels_[i]->fontMetrics().horizontalAdvance(
          i == 0 ? QStringLiteral("Seite 9999 von 9999") : QStringLiteral("Lupe 9999%")));
    // The third panel takes the spare width. Refresh writes only the first two.
    statusBar_->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
  // The order matters: the menu and tool bar look the actions up by name, and Refresh needs the
  // zoom box that CreateMenuAndToolBar makes.
  CreateActions();
  CreateMenuAndToolBar();
  setWidget(body_);
  resize(640, 560);
  Refresh();
}

TLmxJobPreviewForm::~TLmxJobPreviewForm() = default;

// Where an action has a second function, that one sets its enabled state from the preview's
// current page or zoom. The first and last page actions have none and stay enabled.
void TLmxJobPreviewForm::CreateActions() {
  using platform::ui::TActionInfo;
  const QString print = QStringLiteral("Print");
  QStyle& look = *style();
  actions_.Add({QStringLiteral("FirstPageAct"), QStringLiteral("&Erste Seite"),
                QStringLiteral("Zur ersten Seite blättern"), print, 0, {}},
               [this] { Command([this] { preview_->FirstPage(); }); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSkipBackward));
  actions_.Add({QStringLiteral("PriorPageAct"), QStringLiteral("&Vorherige Seite"),
                QStringLiteral("Zur vorhergehenden Seite blättern"), print, 0, {}},
               [this] { Command([this] { preview_->PriorPage(); }); },
               [this](QAction& Action) { Action.setEnabled(!preview_->BOD()); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSeekBackward));
  actions_.Add({QStringLiteral("NextPageAct"), QStringLiteral("&Nächste Seite"),
                QStringLiteral("Zur nächsten Seiten blättern"), print, 0, {}},
               [this] { Command([this] { preview_->NextPage(); }); },
               [this](QAction& Action) { Action.setEnabled(!preview_->EOD()); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSeekForward));
  actions_.Add({QStringLiteral("LastPageAct"), QStringLiteral("&Letzte Seite"),
                QStringLiteral("Zur letzten Seite blättern"), print, 0, {}},
               [this] { Command([this] { preview_->LastPage(); }); })
      .setIcon(look.standardIcon(QStyle::SP_MediaSkipForward));
  // Uses the same limit as Reduce, so the action is disabled exactly where Reduce would do
  // nothing; EnlargeAct mirrors Enlarge likewise.
  actions_.Add({QStringLiteral("ReduceAct"), QStringLiteral("Ver&kleinern"), QStringLiteral("Ansicht verkleinern"),
                print, 0, {}},
               [this] { Command([this] { Reduce(); }); },
               [this](QAction& Action) { Action.setEnabled(preview_->Zoom() > kZoomStep); });
  actions_.Add({QStringLiteral("EnlargeAct"), QStringLiteral("Ver&größern"), QStringLiteral("Ansicht vergrößern"),
                print, 0, {}},
               [this] { Command([this] { Enlarge(); }); },
               [this](QAction& Action) { Action.setEnabled(preview_->Zoom() < kMaxStepZoom); });
  actions_.Add({QStringLiteral("PrintAct"), QStringLiteral("&Drucken..."),
                QStringLiteral("Dokument auf dem aktuellen Drucker ausdrucken"), print, 0, {}},
               [this] { Command([this] { Print(); }); });
  actions_.Add({QStringLiteral("FitToHeightAct"), QStringLiteral("Fenster&höhe"),
                QStringLiteral("An Fensterhöhe anpassen"), print, 0, {}},
               [this] { Command([this] { preview_->FitToHeight(); }); });
  actions_.Add({QStringLiteral("FitToWidthAct"), QStringLiteral("Fenster&breite"),
                QStringLiteral("An Fensterbreiten anpassen"), print, 0, {}},
               [this] { Command([this] { preview_->FitToWidth(); }); });
  // Closes directly rather than through Command, so no Refresh follows.
  actions_.Add({QStringLiteral("CloseAct"), QStringLiteral("&Schließen"), QStringLiteral("Druckvorschau schließen"),
                print, 0, {}},
               [this] { close(); })
      .setIcon(look.standardIcon(QStyle::SP_DialogCloseButton));
}

void TLmxJobPreviewForm::CreateMenuAndToolBar() {
  // Menu and tool bar get the same QAction objects, so one change of state shows in both. The
  // names must match those given in CreateActions.
  const auto action = [this](const char* Name) { return actions_.FindByName(QString::fromLatin1(Name)); };
  QMenu* view = body_->menuBar()->addMenu(QStringLiteral("&Ansicht"));
  // The group index tells the menu merger where this menu belongs when it is merged into another
  // menu bar.
  platform::ui::SetGroupIndex(*view->menuAction(), kPreviewViewMenuGroup);
  view->addAction(action("EnlargeAct"));
  view->addAction(action("ReduceAct"));
  view->addSeparator();
  view->addAction(action("FitToHeightAct"));
  view->addAction(action("FitToWidthAct"));
  view->addSeparator();
  for (const char* name : {"FirstPageAct", "PriorPageAct", "NextPageAct", "LastPageAct"}) view->addAction(action(name));
  view->addSeparator();
  view->addAction(action("PrintAct"));
  view->addSeparator();
  view->addAction(action("CloseAct"));

  toolBar_ = body_->addToolBar(QStringLiteral("Vorschau"));
  toolBar_->setObjectName(QStringLiteral("PreviewToolBar"));
  toolBar_->setMovable(false);
  toolBar_->addAction(action("EnlargeAct"));
  toolBar_->addAction(action("ReduceAct"));
  toolBar_->addSeparator();
  toolBar_->addAction(action("FitToHeightAct"));
  toolBar_->addAction(action("FitToWidthAct"));
  zoomBox_ = new TLmxZoomBox;
  // The activated signal comes only from a choice by the user, so ShowZoom in Refresh does not
  // come back here as a new zoom command.
  connect(zoomBox_, &QComboBox::activated, this, [this](int Index) { Command([this, Index] { ZoomChosen(Index); }); });
  toolBar_->addWidget(zoomBox_);
  toolBar_->addSeparator();
  for (const char* name : {"FirstPageAct", "PriorPageAct", "NextPageAct", "LastPageAct"})
    toolBar_->addAction(action(name));
  toolBar_->addSeparator();
  toolBar_->addAction(action("PrintAct"));
  toolBar_->addAction(action("CloseAct"));
}

QString TLmxJobPreviewForm::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 ? statusPanels_[Panel]->text() : QString();
}

QStatusBar* TLmxJobPreviewForm::GetStatusBar() { return statusBar_; }

QToolBar* TLmxJobPreviewForm::GetToolBar() { return toolBar_; }

QMenuBar* TLmxJobPreviewForm::GetMainMenu() { return body_->menuBar(); }

// Sets the renderer again so that the preview takes up the present recording, then goes to page
// one. With no pages the jump is left out, but the status is still refreshed.
void TLmxJobPreviewForm::PagesChanged() {
  preview_->SetRenderer(&renderer_);
  if (renderer_.PageCount() > 0) preview_->FirstPage();
  Refresh();
}

// Runs on every show event, so a window hidden and shown again starts at the first page.
void TLmxJobPreviewForm::showEvent(QShowEvent* Event) {
  TLmxStandardForm::showEvent(Event);
  PagesChanged();
}

// Catches exceptions here because they must not pass through Qt's event handling. Refresh runs
// after a failure too, since the body may have changed the preview before it threw.
void TLmxJobPreviewForm::Command(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
  Refresh();
}

// Goes up to the next multiple of the step, not by a fixed amount. If the step were 10, 47 would
// become 50 and 50 would become 60. The second loop condition stops at 200 even if that is no
// multiple.
void TLmxJobPreviewForm::Enlarge() {
  int32_t zoom = preview_->Zoom();
  if (zoom >= kMaxStepZoom) return;
  do ++zoom;
  while (zoom % kZoomStep != 0 && zoom < kMaxStepZoom);
  preview_->SetZoom(zoom);
}

// Goes down to the next lower multiple: with a step of 10, 47 would become 40 and 40 would become
// 30. The check on entry keeps the result at one step or more, so the loop cannot run down to
// zero.
void TLmxJobPreviewForm::Reduce() {
  int32_t zoom = preview_->Zoom();
  if (zoom <= kZoomStep) return;
  do --zoom;
  while (zoom % kZoomStep != 0);
  preview_->SetZoom(zoom);
}

void TLmxJobPreviewForm::Print() {
  renderer_.Title = windowTitle();
  // The output scope must live until the pages are printed, so it is a named local. When it is not
  // ready, nothing is printed.
  const TLmxPdfOutputScope output(this, renderer_.Printer(), renderer_.Title);
  if (output.Ready()) renderer_.PrintRecordedPages();
}

void TLmxJobPreviewForm::ZoomChosen(int Index) {
  // An entry that yields no positive zoom changes nothing; the Refresh after the command then puts
  // the current zoom back into the box.
  if (const int32_t zoom = TLmxZoomBox::ZoomOfEntry(Index); zoom > 0) preview_->SetZoom(zoom);
}

void TLmxJobPreviewForm::Refresh() {
  // Action states, zoom box and status panels are all read anew from the preview, so no separate
  // copy of page or zoom can go stale.
  actions_.Update();
  const int32_t zoom = preview_->Zoom();
  zoomBox_->ShowZoom(zoom);
  statusPanels_[0]->setText(QStringLiteral("Seite %1 von %2").arg(preview_->PageNo()).arg(preview_->PageCount()));
  statusPanels_[1]->setText(QStringLiteral("Lupe %1%").arg(zoom));
}
