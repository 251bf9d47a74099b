// The data window's keyboard navigation (Enter moves on like Tab, a
// program's one-shot tab target), the timer's tick and reference clicks.
#include "forms/window/LmxDataWndNavigation.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "api/dataset/NvxTable.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/static/LmxControlsLabel.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxVariant.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "platform/Abort.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"

namespace nvx::forms {

namespace {

// How the user is leaving the current control. PreviewKey and ControlKeyDown set the value before
// the focus moves, and ControlExit and GetTabTargetControl read it to tell a key move from a mouse
// click or a focus change made by the program.
constexpr uint8_t kMoveNone = 0;
constexpr uint8_t kMoveTab = 1;
constexpr uint8_t kMoveBackTab = 2;
constexpr uint8_t kMoveEnter = 3;

// A control's texts count as unchanged from now on: its value passed the
// checks on leaving (a refused value stays changed and is checked again).
void ForgetUserChanges(QWidget& Widget) {
  // findChildren returns only descendants, so a control that is itself a line edit is handled
  // separately.
  if (auto* line = qobject_cast<QLineEdit*>(&Widget))
    line->setModified(false);
  for (QLineEdit* line : Widget.findChildren<QLineEdit*>())
    line->setModified(false);
  for (QPlainTextEdit* text : Widget.findChildren<QPlainTextEdit*>())
    text->document()->setModified(false);
  for (QTextEdit* text : Widget.findChildren<QTextEdit*>())
    text->document()->setModified(false);
}

// Qt has two codes, one for the main key and one for the number pad.
bool IsEnterKey(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

// A multi-line text control takes Enter as a line break.
bool WantsReturns(QWidget& Widget) {
  // Both classes are tested because neither derives from the other. A read-only text can't take a
  // line break, so Enter moves on from it.
  const auto* plain = qobject_cast<QPlainTextEdit*>(&Widget);
  const auto* rich = qobject_cast<QTextEdit*>(&Widget);
  return (plain != nullptr && !plain->isReadOnly()) || (rich != nullptr && !rich->isReadOnly());
}

// Suffixes of files that run something when the desktop opens them.
bool HasProgramSuffix(const QFileInfo& File) {
  // Only the last suffix counts, in lower case: "Setup.EXE" gives "exe" and "notes.tar.sh" gives
  // "sh".
  static const QStringList suffixes = {"desktop", "sh",  "bash",     "csh", "ksh", "zsh", "run", "bin",
                                       "appimage", "exe", "com",     "bat", "cmd", "msi", "jar", "py",
                                       "pl",      "rb",  "php",     "js",  "vbs", "ps1", "scr", "lnk",
                                       "elf",     "so",  "flatpakref", "snap", "deb", "rpm"};
  return suffixes.contains(File.suffix().toLower());
}

// A local file that may be opened: it exists, is a regular file and no
// program.
bool IsOpenableDocument(const QFileInfo& File) {
  // The suffix is checked as well as the permission, because a script without the executable bit,
  // such as a plain "run.sh", would otherwise count as a document.
  return File.exists() && File.isFile() && !File.isExecutable() && !HasProgramSuffix(File);
}

} // namespace

// ---- the key preview

TLmxKeyPreview::TLmxKeyPreview(TPreview Preview) : preview_(std::move(Preview)) {
  // Installed on the application, so the preview sees a key before the focused widget does. The
  // destructor checks the instance again, since the application may already be gone.
  if (QCoreApplication* application = QCoreApplication::instance())
    application->installEventFilter(this);
}

TLmxKeyPreview::~TLmxKeyPreview() {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

bool TLmxKeyPreview::eventFilter(QObject* Watched, QEvent* Event) {
  // Other objects, such as native window objects, also receive key events, so the type check is
  // needed before the cast to QWidget. Returning true consumes the key; false lets it go on to its
  // receiver.
  if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType() || !preview_)
    return false;
  return preview_(*static_cast<QWidget*>(Watched), *static_cast<QKeyEvent*>(Event));
}

// ---- keys

bool TLmxDataWindow::PreviewKey(QWidget& Receiver, const QKeyEvent& Key) {
  // The filter sees the keys of the whole application, so those of other windows are passed on
  // here, as are all keys in design mode.
  if (DesignFlag != 0 || !isAncestorOf(&Receiver))
    return false;
  if (Key.key() == Qt::Key_Tab || Key.key() == Qt::Key_Backtab) {
    // Tab is only noted, not consumed: Qt moves the focus itself, and ControlExit then uses the
    // direction. Shift+Tab can arrive as Backtab or as Tab with Shift, and both mean backward.
    // With Ctrl the pending move stays untouched.
    if (!Key.modifiers().testFlag(Qt::ControlModifier))
      pendingMove_ = Key.key() == Qt::Key_Backtab || Key.modifiers().testFlag(Qt::ShiftModifier) ? kMoveBackTab : kMoveTab;
    return false;
  }
  ILmxMaskControl* control = MaskControlOf(&Receiver);
  if (Key.modifiers().testFlag(Qt::ControlModifier) && (Key.key() == Qt::Key_Home || Key.key() == Qt::Key_End))
    return GoToEnd(control, Key.key() == Qt::Key_End);
  if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control);
      grid != nullptr && Key.key() == Qt::Key_Delete && Key.modifiers().testFlag(Qt::ControlModifier)) {
    // Ctrl+Delete in a grid is consumed here, so the grid's own key handling doesn't see it.
    commandWindow_->DeleteGridRecord(*grid);
    return true;
  }
  // A grid moves on from its cells itself: Enter as Tab.
  if (IsEnterKey(Key.key()) && dynamic_cast<controls::TLmxDataGrid*>(control) != nullptr) {
    pendingMove_ = kMoveNone;
    return false;
  }
  // Remaining keys also pass through ControlKeyDown, which clears a pending move on anything but
  // Enter.
  return control != nullptr && ControlKeyDown(*control, Key.key(), Key.modifiers());
}

bool TLmxDataWindow::GoToEnd(ILmxMaskControl* Control, bool Last) {
  // A writable multi-line text keeps Ctrl+Home and Ctrl+End for its own cursor, and without an
  // open table the key goes on to its receiver.
  if ((Control != nullptr && WantsReturns(Control->Widget())) || table_ == nullptr || !table_->Active())
    return false;
  auto* grid = dynamic_cast<controls::TLmxDataGrid*>(Control);
  // In a grid the key moves the grid's own records; elsewhere it moves the window's table. A
  // failure is shown, and the key still counts as handled.
  TLmxDataController& controller = grid != nullptr ? commandWindow_->GridController(*grid) : Controller();
  try {
    controller.GotoPosition(Last ? kPosLast : kPosFirst);
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
  return true;
}

ILmxMaskControl* TLmxDataWindow::MaskControlOf(QWidget* Widget) const {
  // Climbs from the widget to the window, because the focus often sits in an inner part, such as
  // the line edit of a combo box. Only controls registered in maskControls_ count; others are
  // passed over and the climb goes on.
  for (; Widget != nullptr && Widget != this; Widget = Widget->parentWidget())
    if (ILmxMaskControl* control = controls::AsMaskControl(Widget);
        control != nullptr && std::find(maskControls_.begin(), maskControls_.end(), control) != maskControls_.end())
      return control;
  return nullptr;
}

bool TLmxDataWindow::ControlKeyDown(ILmxMaskControl& Control, int Key, Qt::KeyboardModifiers Modifiers) {
  // Any other key, and Ctrl+Enter, ends a pending move, so that a later focus change isn't taken
  // for it.
  if (!IsEnterKey(Key) || Modifiers.testFlag(Qt::ControlModifier)) {
    pendingMove_ = kMoveNone;
    return false;
  }
  QWidget& widget = Control.Widget();
  if (WantsReturns(widget))
    return false;
  // An open drop-down list is closed first, so it doesn't stay open while the focus moves away.
  if (auto* combo = qobject_cast<QComboBox*>(&widget); combo != nullptr && combo->view()->isVisible())
    combo->hidePopup();
  // Must be set before the focus moves: setFocus triggers the exit of this control at once, and
  // ControlExit then sees the Enter and chooses the real target through FocusNextControl.
  pendingMove_ = kMoveEnter;
  FocusNextInTabOrder(Control);
  // In browse mode no exit took the move up.
  pendingMove_ = kMoveNone;
  return true;
}

void TLmxDataWindow::SetTabTarget(int32_t Forward, int32_t Backward, int32_t ForwardPage, int32_t BackwardPage) {
  // Applies to the next exit only, as ControlExit clears it whether it was used or not. Controls
  // and pages are counted from 1; 0 or less means none.
  tabTarget_ = {Forward, Backward, ForwardPage, BackwardPage};
}

// ---- where the focus goes

int TLmxDataWindow::SheetIndexOf(const QWidget& Widget) const {
  // The index counts from 0, while ShowPage counts from 1, hence the "sheet + 1" at its callers. A
  // control outside the pages gives -1.
  if (pageControl_ == nullptr)
    return -1;
  for (int index = 0; index < pageControl_->count(); ++index)
    if (pageControl_->widget(index)->isAncestorOf(&Widget))
      return index;
  return -1;
}

bool TLmxDataWindow::OnDisabledSheet(const QWidget& Widget) const {
  const int sheet = SheetIndexOf(Widget);
  return sheet >= 0 && !pageControl_->isTabEnabled(sheet);
}

bool TLmxDataWindow::CanTakeFocus(ILmxMaskControl& Control) const {
  QWidget& widget = Control.Widget();
  // isHidden is true only for a control that was hidden itself, so one on a page that isn't in
  // front still qualifies; the callers bring its page up first. Controls on a disabled page are
  // ruled out. isEnabledTo looks only at the parents below client_, so a disabled window doesn't
  // matter.
  return controls::IsTabStopMaskControl(widget) && qobject_cast<QTabWidget*>(&widget) == nullptr &&
         Control.GetLmxEnabled() && widget.isEnabledTo(client_) && !widget.isHidden() && !OnDisabledSheet(widget);
}

// The window's own "next control": the next registered control in tab order
// that can take the focus (wrapping).
void TLmxDataWindow::DataGridFocusNext(controls::TLmxDataGrid& Grid, bool Forward) {
  FocusNextInTabOrder(Grid, Forward);
}

void TLmxDataWindow::FocusNextInTabOrder(ILmxMaskControl& Control, bool Forward) {
  const auto at = std::find(maskControls_.begin(), maskControls_.end(), &Control);
  if (at == maskControls_.end())
    return;
  const size_t count = maskControls_.size();
  const size_t start = static_cast<size_t>(at - maskControls_.begin());
  for (size_t step = 1; step < count; ++step) {
    // Wraps at both ends. With 5 controls, forward from index 4 gives 5 % 5 = 0, and backward from
    // index 0 gives (0 + 5 - 1) % 5 = 4. Adding count before subtracting keeps the unsigned value
    // from dropping below zero. The steps stop before reaching Control itself, so the focus stays
    // put if no other control qualifies.
    ILmxMaskControl* next = maskControls_[(Forward ? start + step : start + count - step) % count];
    if (CanTakeFocus(*next)) {
      const int sheet = SheetIndexOf(next->Widget());
      if (sheet >= 0)
        ShowPage(sheet + 1, pageControl_);
      next->Widget().setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TLmxDataWindow::FocusRedirected(ILmxMaskControl& Target) {
  activateWindow();
  const int sheet = SheetIndexOf(Target.Widget());
  if (sheet >= 0) {
    ShowPage(sheet + 1, pageControl_);
    // If the page did not come to the front, the focus is left where it is rather than given to a
    // control nobody can see.
    if (!pageControl_->widget(sheet)->isVisible())
      return;
  }
  Target.Widget().setFocus(Qt::TabFocusReason);
}

void TLmxDataWindow::FocusNextControl(ILmxMaskControl& Control) {
  const auto at = std::find(maskControls_.begin(), maskControls_.end(), &Control);
  if (at == maskControls_.end())
    return;
  // Decides whether this was the last usable control of the record. Only then may Enter move on to
  // another record below.
  const bool laterCanFocus = std::any_of(at + 1, maskControls_.end(), [this](ILmxMaskControl* Later) {
    return controls::IsTabStopMaskControl(Later->Widget()) && Later->GetLmxEnabled() &&
           !OnDisabledSheet(Later->Widget());
  });

  // A target set by the program comes first; otherwise the search starts at the next control and
  // wraps to the first. The call also uses up the pending move and may switch the page.
  ILmxMaskControl* candidate = GetTabTargetControl(Control);
  if (candidate == nullptr)
    candidate = at + 1 != maskControls_.end() ? *(at + 1) : maskControls_.front();
  const auto from = std::find(maskControls_.begin(), maskControls_.end(), candidate);
  ILmxMaskControl* target = nullptr;
  if (from != maskControls_.end()) {
    const size_t first = static_cast<size_t>(from - maskControls_.begin());
    // Starts at step 0, so the candidate itself is tried first. A target that isn't registered
    // leaves target null, and the focus is not redirected.
    for (size_t step = 0; step < maskControls_.size() && target == nullptr; ++step) {
      ILmxMaskControl* next = maskControls_[(first + step) % maskControls_.size()];
      if (CanTakeFocus(*next))
        target = next;
    }
  }

  if (!laterCanFocus && table_ != nullptr && table_->Active()) {
    // With three controls and Enter on the last one while a new record is being entered in append
    // mode, the record is posted, an empty one is appended, and the focus wraps to the first
    // control that can take it. Away from the end, edit mode goes to the next record instead.
    const bool atEnd = table_->State() == platform::dataset::TDataSetState::dsInsert || table_->Eof();
    if (appendMode_ && atEnd)
      AppendNextRecord();
    else if (editMode_)
      table_->Next();
  }
  if (target != nullptr)
    FocusRedirected(*target);
}

void TLmxDataWindow::AppendNextRecord() {
  try {
    const auto state = table_->State();
    // Only a record being entered or edited is posted. If that fails, Append is not reached and
    // the user stays on the record.
    if (state == platform::dataset::TDataSetState::dsInsert || state == platform::dataset::TDataSetState::dsEdit)
      table_->Post();
    table_->Append();
  } catch (const platform::EAbort&) {
    // refused by a check that has told the user
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
}

ILmxMaskControl* TLmxDataWindow::GetTabTargetControl(ILmxMaskControl& Control) {
  if (pendingMove_ == kMoveNone || !tabTarget_.IsSet())
    return nullptr;
  const bool backward = pendingMove_ == kMoveBackTab;
  // Used up at once, so that focus changes caused by the page switch below aren't redirected
  // again.
  pendingMove_ = kMoveNone;
  // Positions count within the page that encloses the control, or within the whole form if there
  // is none. The climb stops at the innermost tab widget, and the container is read after the page
  // switch, so it is the page now in front.
  QWidget* container = client_;
  for (QWidget* parent = Control.Widget().parentWidget(); parent != nullptr && parent != this;
       parent = parent->parentWidget())
    if (auto* pages = qobject_cast<QTabWidget*>(parent)) {
      const int page = backward ? tabTarget_.BackwardPage : tabTarget_.ForwardPage;
      if (page > 0 && pages->count() >= page)
        ShowPage(page, pages);
      container = pages->currentWidget();
      break;
    }
  if (container == nullptr)
    return nullptr;
  const std::vector<QWidget*> order = controls::GetMaskTabOrderList(*container);
  const int32_t position = backward ? tabTarget_.BackwardControl : tabTarget_.ForwardControl;
  // Positions start at 1: 2 means order[1]. A position of 0 or less, or one past the end, gives no
  // target, and the focus takes its usual way.
  if (position <= 0 || static_cast<size_t>(position) > order.size())
    return nullptr;
  return controls::AsMaskControl(order[static_cast<size_t>(position) - 1]);
}

// ---- enter and exit

void TLmxDataWindow::ControlEnter(ILmxMaskControl& Control) {
  pendingMove_ = kMoveNone; // the move that ended the last control is done
  // Selects the text, so that typing replaces the old value.
  if (auto* edit = qobject_cast<QLineEdit*>(&Control.Widget()))
    edit->selectAll();
  if (editMode_ || appendMode_) {
    // A link text typed later is resolved in the lookup's form and order.
    const auto* lookup = dynamic_cast<const controls::TLmxLookupTableEdit*>(&Control);
    // Cleared for controls that are not lookups, so the names of an earlier one don't linger.
    lookupFormName_ = lookup != nullptr ? lookup->LookupFormName : std::string();
    lookupIndexName_ = lookup != nullptr ? lookup->LookupIndexName : std::string();
    RunAction(Control.GetOnEnterAction(), false, false);
  }
}

void TLmxDataWindow::ControlExit(ILmxMaskControl& Control) {
  // A focus change made here sends the control Qt was moving to an exit of
  // its own although it never had the focus: ignored.
  if (exiting_)
    return;
  const QScopedValueRollback guard(exiting_, true);
  if (editMode_ || appendMode_) {
    if (!ControlCanLeave(Control)) {
      // The refused control gets the focus back through a queued call, because setting it now
      // would collide with the move still under way. The QPointer covers a control deleted before
      // that call runs.
      refusedExit_ = &Control.Widget();
      // The focus goes back once the move that left the control is done.
      QMetaObject::invokeMethod(
          this, [widget = QPointer<QWidget>(&Control.Widget())] {
            if (!widget.isNull())
              widget->setFocus(Qt::OtherFocusReason);
          },
          Qt::QueuedConnection);
      // Both are dropped, so that the move the user tried is not carried out later from the
      // control that refused it.
      pendingMove_ = kMoveNone;
      tabTarget_.Clear();
      return;
    }
    refusedExit_ = nullptr;
    // Runs only after the checks have passed and before the exit action.
    ForgetUserChanges(Control.Widget());
    RunAction(Control.GetOnExitAction(), false, false);
    expressions_->ModesChanged();
    // Enter picks its target in FocusNextControl, which may also change the record. After Tab the
    // focus is moved again only if a program's target applies; otherwise it stays where Qt put it.
    // The move is cleared after Enter because GetTabTargetControl leaves it standing when no
    // target is set.
    if (pendingMove_ == kMoveEnter) {
      FocusNextControl(Control);
      pendingMove_ = kMoveNone;
    } else if (ILmxMaskControl* target = GetTabTargetControl(Control); target != nullptr && !target->Widget().isHidden()) {
      FocusRedirected(*target);
    }
  }
  // Reached in browse mode too, so an unused target doesn't survive into a later exit.
  tabTarget_.Clear();
}

// ---- timer and references

void TLmxDataWindow::ControlTimer(const std::string& TimerAction) {
  // Uses the module's own script host if it has one, otherwise the active one. While that host is
  // in any debug state the tick is dropped, not made up for later.
  const TNvxEasyScripting* host = module_->Scripting != nullptr ? module_->Scripting : ActiveScripting();
  if (host != nullptr && host->DebugState() != TEasyDebugState::edsNone)
    return;
  RunAction(TimerAction, false, false);
}

void TLmxDataWindow::ReferenceClick(ILmxMaskControl& Control) {
  const auto* reference = dynamic_cast<const controls::TLmxReferenceLabel*>(&Control);
  // Only reference labels of the URL type open something; any other control runs its macro.
  if (reference != nullptr && reference->ActionType() == controls::TLmxActionType::atUrl) {
    OpenReference(Control);
    return;
  }
  MacroClick(Control);
}

void TLmxDataWindow::OpenReference(ILmxMaskControl& Control) {
  // The action is an expression; without a language host its text is the
  // reference itself.
  QString target = QString::fromStdU16String(NvxAnsiToWide(Control.GetOnClickAction()));
  if (module_->Scripting != nullptr) {
    try {
      TNvxVariant value;
      // The expression sees the form's fields only if UseFormContext is set; otherwise the handle
      // 0 is passed. A null result becomes an empty text, which ends the method below without a
      // message, while an error is shown with the control's name and nothing is opened.
      module_->Evaluate(UseFormContext ? ObjectHandle : 0, NvxAnsiToWide(Control.GetOnClickAction()), value);
      target = value.IsNull() ? QString() : QString::fromStdU16String(NvxAnsiToWide(value.ToString()));
    } catch (const std::exception& Error) {
      platform::ui::DialogService::Message(
          this, platform::ui::TMessageKind::Error,
          QString::fromUtf8(Error.what()) + QStringLiteral(".\r\nElement: ") +
              QString::fromStdU16String(NvxAnsiToWide(Control.GetLmxName())) + QStringLiteral("\r\nAktion: Referenz"));
      return;
    }
  }
  target = target.trimmed();
  if (target.isEmpty())
    return;
  QString opened;
  // An accepted URL is passed on unchanged. Anything else must turn out to be a local document.
  if (controls::IsOpenableReferenceUrl(target)) {
    opened = target;
  } else {
    const QUrl url(target);
    QString path = url.isLocalFile() ? url.toLocalFile() : target;
    if (url.isLocalFile() || url.scheme().isEmpty() || QDir::isAbsolutePath(path)) {
      QFileInfo file(path);
      // A relative path counts from the folder of the form's file, not from the program's working
      // directory: for a form in /data/forms, "doc/a.pdf" means /data/forms/doc/a.pdf.
      if (file.isRelative())
        file = QFileInfo(QFileInfo(QString::fromStdString(formFileName_)).dir(), path);
      if (IsOpenableDocument(file))
        opened = file.absoluteFilePath();
    }
  }
  // Still empty if the URL was not accepted and no suitable file was found; the user then sees the
  // text of the reference.
  if (opened.isEmpty()) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                         QStringLiteral("Der Verweis \"%1\" kann nicht geöffnet werden.").arg(target));
    return;
  }
  // A handler set in OpenDocument takes the place of the desktop's opener. Otherwise xdg-open is
  // started with the target as a single argument, and the window doesn't wait for it.
  if (OpenDocument)
    OpenDocument(opened);
  else
    QProcess::startDetached(QStringLiteral("xdg-open"), {opened});
}

} // namespace nvx::forms
