/*
 * Gives document windows a shared life cycle and reports its stages through optional callbacks. A
 * close request passes CloseQuery first, then FormClose and OnWindowClose, and marks the window
 * for deletion; OnWindowDestroy follows from the deferred delete or the destructor, whichever
 * comes first. Window bounds travel to and from a stream in a configuration object whose reader
 * and writer must keep the same field order. Apart from the windows, a process-wide counter stops
 * and resumes the drawing of one registered window.
 */
#include "shell/base/LmxStdFrm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPointer>
#include <QShowEvent>

#include "foundation/hvUtils.h"
#include "shell/base/LmxStreamUtils.h"

namespace {

void WriteConfigurationI32(platform::Stream& Stream, int32_t Value) {
  const uint32_t bits = static_cast<uint32_t>(Value);
  // The lowest byte goes first whatever the machine's byte order: 300 is stored as 2C 01 00 00,
  // and -1 as four FF bytes.
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  Stream.WriteBuffer(bytes, 4);
}

int32_t ReadConfigurationI32(platform::Stream& Stream) {
  uint8_t bytes[4];
  Stream.ReadBuffer(bytes, 4);
  // The top byte is made unsigned before its shift, since a value from 0x80 up would not fit a
  // signed int at bit 24. FE FF FF FF reads back as -2.
  return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

uint8_t ReadConfigurationByte(platform::Stream& Stream) {
  uint8_t byte = 0;
  Stream.ReadBuffer(&byte, 1);
  return byte;
}

// The screen-update hold of the process (main thread only).
int32_t screenUpdateDepth = 0;
// A QPointer turns null by itself when the window is destroyed, so a hold that outlives the window
// touches nothing.
QPointer<QWidget> screenUpdateWindow;

} // namespace

// ---- TLmxFormConfiguration

void TLmxFormConfiguration::ReadFromStream(platform::Stream& Stream) {
  // There are no tags or lengths between the fields; a changed order or size here needs the same
  // change in WriteToStream, and shifts whatever derived configurations append.
  Name = ReadStreamString(Stream);
  Kind = ReadConfigurationI32(Stream);
  OpenAtClose = ReadConfigurationByte(Stream);
  DesignFlag = ReadConfigurationByte(Stream);
  Left = ReadConfigurationI32(Stream);
  Top = ReadConfigurationI32(Stream);
  Width = ReadConfigurationI32(Stream);
  Height = ReadConfigurationI32(Stream);
}

void TLmxFormConfiguration::WriteToStream(platform::Stream& Stream) const {
  WriteStreamString(Stream, Name);
  WriteConfigurationI32(Stream, Kind);
  Stream.WriteBuffer(&OpenAtClose, 1);
  Stream.WriteBuffer(&DesignFlag, 1);
  WriteConfigurationI32(Stream, Left);
  WriteConfigurationI32(Stream, Top);
  WriteConfigurationI32(Stream, Width);
  WriteConfigurationI32(Stream, Height);
}

// ---- TLmxStandardForm

TLmxStandardForm::TLmxStandardForm(QWidget* Owner) : QMdiSubWindow(Owner) {
  // Hidden until the frame has placed it: an explicit hide, so that showing
  // the parent does not show it.
  setVisible(false);
  connect(this, &QMdiSubWindow::windowStateChanged, this, &TLmxStandardForm::WindowStateChanged);
}

TLmxStandardForm::~TLmxStandardForm() {
  // The sub-window's own destructor still changes the state: this part is gone then.
  disconnect(this, &QMdiSubWindow::windowStateChanged, this, &TLmxStandardForm::WindowStateChanged);
  // Covers a window deleted directly, without a deferred delete event; after such an event the
  // call does nothing.
  NotifyDestroy();
}

bool TLmxStandardForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  (void)DataSet;
  return false;
}

std::unique_ptr<TLmxFormConfiguration> TLmxStandardForm::CreateConfiguration() {
  return std::make_unique<TLmxFormConfiguration>();
}

void TLmxStandardForm::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  Configuration.Name = ElementName;
  Configuration.Kind = ElementKind;
  Configuration.OpenAtClose = OpenAtClose;
  Configuration.DesignFlag = 0;
  // The configuration keeps the bounds it came with, so the last normal ones survive. A fresh
  // configuration stays at 0 x 0, which RestorePlacement ignores.
  if (isMinimized() || isMaximized()) return;
  const QRect bounds = geometry();
  Configuration.Left = bounds.left();
  Configuration.Top = bounds.top();
  Configuration.Width = bounds.width();
  Configuration.Height = bounds.height();
}

void TLmxStandardForm::RestorePlacement(const TLmxFormConfiguration* Configuration) {
  if (isMinimized() || isMaximized() || Configuration == nullptr) return;
  if (Configuration->Width <= 0 || Configuration->Height <= 0) return;
  move(Configuration->Left, Configuration->Top);
  resize(Configuration->Width, Configuration->Height);
}

bool TLmxStandardForm::CloseQuery() {
  bool canClose = true;
  FormCloseQuery(canClose);
  // The callback runs second and receives the form's own answer in the same variable.
  if (OnWindowCloseQuery) OnWindowCloseQuery(*this, canClose);
  return canClose;
}

void TLmxStandardForm::FocusWindow() {
  // WA_WState_Created is set once the native side of the widget exists; before that there is
  // nothing to focus.
  if (!isVisible() || !isEnabled() || !testAttribute(Qt::WA_WState_Created)) return;
  if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
  setFocus(Qt::OtherFocusReason);
}

void TLmxStandardForm::closeEvent(QCloseEvent* Event) {
  if (!CloseQuery()) {
    // An ignored event keeps the window open, and neither FormClose nor OnWindowClose has run by
    // then.
    Event->ignore();
    return;
  }
  // An MDI child's own choice is to minimise, another window's to hide; the
  // base frees the window whatever its handler chose.
  TLmxCloseAction action = mdiArea() != nullptr ? TLmxCloseAction::Minimize : TLmxCloseAction::Hide;
  FormClose(action);
  // Set only after the query has agreed, so a refused close leaves the attribute as it was.
  setAttribute(Qt::WA_DeleteOnClose, true);
  if (OnWindowClose) OnWindowClose(*this);
  QMdiSubWindow::closeEvent(Event);
}

void TLmxStandardForm::showEvent(QShowEvent* Event) {
  QMdiSubWindow::showEvent(Event);
  if (OnWindowShow) OnWindowShow(*this);
}

bool TLmxStandardForm::event(QEvent* Event) {
  // At this point the object is still whole, so the callback can use the derived window; in the
  // base destructor the derived part is already gone.
  if (Event->type() == QEvent::DeferredDelete) NotifyDestroy();
  return QMdiSubWindow::event(Event);
}

void TLmxStandardForm::WindowStateChanged(Qt::WindowStates Old, Qt::WindowStates New) {
  // The signal also comes for minimising and maximising. Going from active to active and maximised
  // leaves the active bit equal, so neither callback runs.
  if (mdiArea() == nullptr || (Old & Qt::WindowActive) == (New & Qt::WindowActive)) return;
  if (New & Qt::WindowActive) {
    if (OnWindowActivate) OnWindowActivate(*this);
  } else if (OnWindowDeactivate) {
    OnWindowDeactivate(*this);
  }
}

void TLmxStandardForm::NotifyDestroy() {
  if (destroyNotified_) return;
  // Set before the callback, so that a nested call cannot report the destruction twice.
  destroyNotified_ = true;
  if (OnWindowDestroy) OnWindowDestroy(*this);
}

// ---- screen-update hold

void BeginScreenUpdate() {
  // Only the step from 0 to 1 stops the drawing. Begin, Begin, End, End counts 1, 2, 1, 0 and
  // switches the window just twice.
  if (screenUpdateDepth++ == 0 && screenUpdateWindow) screenUpdateWindow->setUpdatesEnabled(false);
}

void EndScreenUpdate() {
  // Keeps the count from going negative; at -1 the next Begin would reach 0 without stopping the
  // drawing.
  if (screenUpdateDepth <= 0) return;
  if (--screenUpdateDepth == 0 && screenUpdateWindow) screenUpdateWindow->setUpdatesEnabled(true);
}

int32_t ScreenUpdateDepth() noexcept { return screenUpdateDepth; }

void SetScreenUpdateWindow(QWidget* MainWindow) { screenUpdateWindow = MainWindow; }
