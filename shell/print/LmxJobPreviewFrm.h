#pragma once
// The job preview window: the pages a job recorded into the window's own
// recording printer renderer, with page navigation, zoom commands, printing
// and a status line ("Seite 3 von 5", "Lupe 75%"). The frame creates it, runs
// the job into Renderer() and shows it; the frame docks its tool bar and
// status bar (GetToolBar, GetStatusBar).

#include <functional>

#include <QString>

#include "platform/ui/ActionList.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/print/LmxZoomBox.h"
#include "shell/print/hvPrinterRenderer.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QPrinter;
class ThvPreviewControl;

class TLmxJobPreviewForm : public TLmxStandardForm {
  Q_OBJECT

public:
  // Printer: the printer the window prints on, and whose pages it records.
  explicit TLmxJobPreviewForm(QPrinter& Printer, QWidget* Owner = nullptr);
  ~TLmxJobPreviewForm() override;

  ThvPrinterRenderer& Renderer() noexcept { return renderer_; }
  ThvPreviewControl& Preview() noexcept { return *preview_; }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  QComboBox& ZoomBox() noexcept { return *zoomBox_; }
  // Panel 0 the page, 1 the zoom, 2 free.
  QString StatusText(int Panel) const;

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override;
  QMenuBar* GetMainMenu() override;

  // After the pages changed: the first page, the actions' states and the
  // status line.
  void PagesChanged();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void CreateActions();
  void CreateMenuAndToolBar();
  // Runs a command of the window, then refreshes the actions and the status
  // line; an error is shown in a message box.
  void Command(const std::function<void()>& Body);
  void Enlarge();
  void Reduce();
  void Print();
  void ZoomChosen(int Index);
  void Refresh();

  ThvPrinterRenderer renderer_;
  platform::ui::ActionList actions_;
  QMainWindow* body_;
  ThvPreviewControl* preview_;
  QToolBar* toolBar_;
  TLmxZoomBox* zoomBox_;
  // Kept: once the frame has docked it, the body's statusBar() would make a new one.
  QStatusBar* statusBar_;
  QLabel* statusPanels_[3];
};
