// The frame's creation, start-up, title, hints, help, dial and closing.
#include "shell/frame/LmxFrameFrm.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/ProgramPath.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MenuMerger.h"
#include "platform/ui/PrivateMessages.h"
#include "platform/ui/UiText.h"
#include "shell/frame/LmxFrameActions.h"
#include "shell/frame/LmxDesignerEditors.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxFrameTableServices.h"
#include "shell/frame/LmxFrameHelp.h"
#include "shell/frame/LmxFrameNewForm.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "shell/project/LmxProject.h"

using platform::ui::DialogService;
using platform::ui::TMessageKind;

// The first argument is the project file and only the second is read as a mode. Case matters: "/P"
// gives level 2 and "/p" level 1, both in runtime mode. Any other second argument leaves the
// defaults.
TLmxCommandLine LmxParseCommandLine(const QStringList& Arguments) {
  TLmxCommandLine line;
  if (Arguments.isEmpty()) return line;
  line.ProjectFile = Arguments.at(0);
  if (Arguments.size() > 1) {
    const QString& mode = Arguments.at(1);
    if (mode == QLatin1String("/P")) {
      line.Level = 2;
      line.RuntimeMode = true;
    } else if (mode == QLatin1String("/p")) {
      line.Level = 1;
      line.RuntimeMode = true;
    }
  }
  return line;
}

// For a project Shop, level 0 gives the product title, " - " and Shop. Above level 0, runtime mode
// gives just Shop, while test mode gives Shop, the product title and "(User-Modus)". Without a
// project name the mode doesn't matter.
QString LmxFrameTitle(const QString& ProjectName, uint8_t Level, bool RuntimeMode) {
  const QString product = QString::fromLatin1(kLmxProductTitle);
  if (ProjectName.isEmpty()) return product;
  if (Level == 0) return product + " - " + ProjectName;
  if (RuntimeMode) return ProjectName;
  return ProjectName + " - " + product + " (User-Modus)";
}

// The order matters: the project window is given projectDb_ and is placed in projectPanel_, so
// both must exist before it. ReadSettings comes after SetProjectWindow because it passes the saved
// inspector height on to that window.
TLmxFrame::TLmxFrame(QWidget* Owner) : QMainWindow(Owner) {
  setObjectName("LmxFrame");
  OpenUrl = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  // _Exit runs no destructors or atexit handlers and need not flush open streams, hence the flush
  // before it.
  ExitProcess = [](int ExitCode) {
    std::fflush(nullptr);
    std::_Exit(ExitCode);
  };
  CreateLayout();
  CreateMenus();
  helpRouter_ = std::make_unique<TLmxHtmlHelpRouter>(TLmxHtmlHelpRouter::DefaultFolder(),
                                                     [this](const QUrl& Url) { return OpenUrl && OpenUrl(Url); });
  projectDb_ = std::make_unique<nvx::dataset::TNvxDatabase>();
  projectDb_->SetDatabaseName("ProjectDb");
  projectDb_->OnPassword = [this](platform::Component*, const std::string& TableName, std::u16string& Key, bool& Retry) {
    AnswerTablePassword(TableName, Key, Retry);
  };
  globalHost_ = std::make_unique<TLmxFrameGlobalHost>(*this);
  uiConfiguration_.OnLog = [this](std::string_view Message) {
    AddHint(QString::fromUtf8(Message.data(), static_cast<qsizetype>(Message.size())));
  };
  tableServices_ = std::make_unique<TLmxFrameTableServices>(*this);
  OnRegisterObjectModel = [this] { globalHost_->RegisterModel(); };
  OnUnregisterObjectModel = [this] { globalHost_->UnregisterModel(); };
  // The program is built first when a source is newer than it.
  OnRunElement = [this](const std::string& CompleteName, int32_t) {
    // A false result from the build keeps the element from running.
    if (Runner().CompileApplication(false)) Runner().RunElement(CompleteName, nullptr, false, kLmxDestinationPreview);
  };
  OnRunModuleProcedure = [this](const std::string& ModuleFile) { Runner().RunModuleFile(ModuleFile); };
  // The window gets a plain pointer; the frame keeps ownership of the database and must outlive
  // the window's use of it.
  auto projectWindow = std::make_unique<TLmxFrameProjectWindow>(projectDb_.get());
  projectWindow->Window().ProgramFolder = platform::ProgramFolder();
  projectWindow->OnOpenElement = [this](const std::string& Name, int32_t Kind, uint8_t DesignFlag) {
    if (DesignFlag != 0)
      DesignElementCommand(Name, Kind);
    else
      OpenElementCommand(Name, Kind);
  };
  // Events are wired here, while the concrete type is still at hand; SetProjectWindow keeps the
  // window only as an ILmxProjectWindow.
  ConnectProjectWindowEvents(projectWindow->Window());
  projectWindow->Window().OnWriteForm = LmxWriteNewForm;
  projectWindow->Window().OnGetTable = [this](const QString& TableFile) {
    return FamilyTableForFile(platform::ui::QStringToAnsi(TableFile));
  };
  SetProjectWindow(std::move(projectWindow));
  SetElementEditors(std::make_unique<TLmxDesignerEditors>(*this));
  SetScreenUpdateWindow(this);
  ReadSettings();
  ApplyUserModeLayout(0);
}

TLmxFrame::~TLmxFrame() {
  // A frame that never showed (its start failed) has nothing to keep, and a
  // placement it never had must not replace the user's.
  if (shown_) WriteSettings();
  projectWindow_->SetProject(nullptr);
  // The windows go before the tables and the database they use, without
  // calling back into the frame (closed ones may wait for their deletion).
  // Windows inside others (an editor's data window) go with their holder.
  std::vector<QPointer<TLmxStandardForm>> windows;
  // The search is recursive, so the list also holds windows nested in others. Deleting a holder
  // deletes those too, and their QPointers turn null and are skipped instead of being deleted
  // twice.
  for (TLmxStandardForm* child : findChildren<TLmxStandardForm*>()) windows.emplace_back(child);
  for (const QPointer<TLmxStandardForm>& child : windows) {
    if (!child) continue;
    child->OnWindowActivate = nullptr;
    child->OnWindowDeactivate = nullptr;
    child->OnWindowCloseQuery = nullptr;
    child->OnWindowClose = nullptr;
    child->OnWindowShow = nullptr;
    child->OnWindowDestroy = nullptr;
    delete child.data();
  }
  children_.clear();
  ReleaseScripting();
  tables_.clear();
  projectDb_.reset();
  LeaveProjectFolder();
  SetScreenUpdateWindow(nullptr);
}

// Translates the window's Qt events into the frame's handlers, turning names into ANSI strings.
// Allowed and Done are passed on by reference, so what a handler sets reaches the window.
// ElementRenamed takes the kind first, although the event delivers it last.
void TLmxFrame::ConnectProjectWindowEvents(shell::projectwnd::TLmxProjectWindow& Window) {
  using platform::ui::QStringToAnsi;
  Window.OnElementsChanging = [this](const QString&, int) { ElementsChanging(); };
  Window.OnElementsChanged = [this](const QString&, int) { ElementsChanged(); };
  Window.OnElementFileChanging = [this](const QString& Name, bool& Allowed, const QString& NewFile, int Kind) {
    ElementFileChanging(QStringToAnsi(Name), Allowed, QStringToAnsi(NewFile), Kind);
  };
  Window.OnElementRenamed = [this](const QString& OldName, const QString& NewName, int Kind) {
    ElementRenamed(Kind, QStringToAnsi(OldName), QStringToAnsi(NewName));
  };
  Window.OnElementRemoving = [this](const QString& Name, bool& Allowed, int Kind) {
    ElementRemoving(QStringToAnsi(Name), Allowed, Kind);
  };
  Window.OnElementRemoved = [this](const QString& Name, int Kind) { ElementRemoved(QStringToAnsi(Name), Kind); };
  Window.OnAddTable = [this](TLmxProjectFamily& Family, bool& Done, bool Create) { AddTable(Family, Done, Create); };
}

// Window must not be null. The old widget leaves the panel before the assignment destroys its
// owner. The new window is handed the current project at once, or null when none is open.
void TLmxFrame::SetProjectWindow(std::unique_ptr<ILmxProjectWindow> Window) {
  if (projectWindow_) projectWindow_->Widget().setParent(nullptr);
  projectWindow_ = std::move(Window);
  QWidget& widget = projectWindow_->Widget();
  projectPanel_->layout()->addWidget(&widget);
  widget.show();
  projectWindow_->SetProject(project_.get());
}

void TLmxFrame::SetHelpRouter(std::unique_ptr<platform::ui::HelpRouter> Router) { helpRouter_ = std::move(Router); }

void TLmxFrame::ShowHelpContents() {
  if (!helpRouter_->ShowContents()) ShowInformation("Die Hilfe ist nicht installiert.");
}

void TLmxFrame::ShowHelpOnHelp() {
  if (!helpRouter_->ShowTopic(QStringLiteral("ctxHelpOnHelp"))) ShowInformation("Die Hilfe ist nicht installiert.");
}

// ---- start-up

void TLmxFrame::StartUp() {
  if (project_ == nullptr && !commandLine_.isEmpty()) {
    const TLmxCommandLine line = LmxParseCommandLine(commandLine_);
    // Set before the project opens, so that OpenProject already runs under the level and mode of
    // the command line.
    userModeLevel_ = line.Level;
    runtimeMode_ = line.RuntimeMode;
    QFileInfo file(line.ProjectFile);
    // A file that isn't found keeps its name as typed, and OpenProject is still called with it.
    const QString name = file.exists() ? file.absoluteFilePath() : line.ProjectFile;
    OpenProject(NvxUtf8ToAnsi(name.toStdString()), std::string(), 0);
  }
  // Also reached when the open above left no project: the frame then drops the user mode asked for
  // and starts in design mode.
  if (project_ == nullptr) {
    userModeLevel_ = 0;
    runtimeMode_ = false;
    ApplyUserModeLayout(0);
  }
  if (settings_.WindowState)
    showMaximized();
  else
    show();
  // An application opened from the command line starts its project.
  if (project_ != nullptr && userModeLevel_ != 0) RunProjectProcedure("OnOpenProject");
}

// Records that the frame was shown, which is the condition for the destructor to write the
// settings.
void TLmxFrame::showEvent(QShowEvent* Event) {
  shown_ = true;
  QMainWindow::showEvent(Event);
}

// Private messages arrive as Qt events of one registered type; the type check is what makes the
// cast valid. They count as handled even when the message number is unknown, so none reaches
// QMainWindow.
bool TLmxFrame::event(QEvent* Event) {
  if (Event->type() == platform::ui::PrivateMessageEvent::EventType()) {
    const auto& message = static_cast<const platform::ui::PrivateMessageEvent&>(*Event);
    switch (message.Message()) {
    case platform::ui::kMsgStartUp: StartUp(); break;
    case platform::ui::kMsgCloseAllWindows: CloseAllWindows(); break;
    case platform::ui::kMsgCloseWindow:
      // The cast gives null for an object that isn't a TLmxStandardForm, and the message then does
      // nothing.
      if (auto* window = qobject_cast<TLmxStandardForm*>(message.WParam())) CloseWindow(*window);
      break;
    default: break;
    }
    return true;
  }
  if (Event->type() == QEvent::WhatsThis) return true; // help is an action, not F1
  return QMainWindow::event(Event);
}

// ---- title and hints

QString TLmxFrame::ProjectTitleName() const {
  if (project_ == nullptr) return {};
  if (!project_->Name.empty()) return platform::ui::AnsiToQString(project_->Name);
  QString name = platform::ui::AnsiToQString(LmxNameOf(project_->FileName));
  // Cuts just the last extension: "shop.v2.prj" becomes "shop.v2". A name whose only dot comes
  // first, such as ".prj", stays whole, so the title name doesn't become empty.
  return name.left(name.lastIndexOf('.') > 0 ? name.lastIndexOf('.') : name.size());
}

void TLmxFrame::UpdateTitle() {
  const QString title = LmxFrameTitle(ProjectTitleName(), userModeLevel_, runtimeMode_);
  setWindowTitle(title);
}

void TLmxFrame::AddHint(const QString& Text) {
  if (Text.isEmpty()) return;
  // A full memo is emptied; the new line is kept.
  const int length = hintsEdit_->document()->characterCount() - 1;
  // The document counts one closing separator, taken off above; the 1 here is the line break
  // before the new text. With a limit of 100, 90 characters and a text of 10 make 101, and the
  // memo is emptied.
  if (length > 0 && length + 1 + Text.size() > kLmxHintsMaxLength) hintsEdit_->clear();
  hintsEdit_->appendPlainText(Text.left(kLmxHintsMaxLength));
}

void TLmxFrame::ClearHints() {
  hintsEdit_->clear();
  // Lets the emptied memo be painted right away. Other pending events are handled here too, so the
  // frame's state may have changed when this returns.
  QCoreApplication::processEvents();
}

// ---- dial and debugger page

void TLmxFrame::Dial(const QString& Number, const QString& CalledParty) {
  static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9 ()/\\-]+$"));
  const QString trimmed = Number.trimmed();
  bool dialled = false;
  if (dialable.match(trimmed).hasMatch()) {
    QString digits = trimmed;
    digits.remove(QRegularExpression(QStringLiteral("[ ()/\\-]")));
    dialled = OpenUrl && OpenUrl(QUrl(QStringLiteral("tel:") + digits));
  }
  if (!dialled) {
    const QString party = CalledParty.isEmpty() ? QString() : " (" + CalledParty + ")";
    ShowError("Die Nummer " + trimmed + party + " kann nicht gewählt werden: kein Programm für Telefonanrufe.");
  }
}

// Without a scripting session the state is edsNone, so closeEvent can ask at any time.
TEasyDebugState TLmxFrame::DebugState() const noexcept {
  return scripting_ != nullptr ? scripting_->DebugState() : TEasyDebugState::edsNone;
}

void TLmxFrame::ProjectOpened() {
  actions_->FillRecentMenu();
  actions_->Update();
}

void TLmxFrame::ProjectClosed() { actions_->Update(); }

// The menus are rebuilt only on a real change and in design mode, but the actions and pages are
// updated on every call.
void TLmxFrame::SetDebuggerActive(bool On) {
  const bool changed = debuggerActive_ != On;
  debuggerActive_ = On;
  // The debug menu shows while a program is debugged.
  if (changed && userModeLevel_ == 0) ShowFrameMenus(false);
  actions_->Update();
  // The page is found by its tab text, so that text must stay the same here and where the page is
  // created.
  for (int i = 0; i < debuggerPages_->count(); ++i)
    if (debuggerPages_->tabText(i) == QLatin1String("Lokale Variablen")) {
      debuggerPages_->setTabVisible(i, On);
      if (On) debuggerPages_->setCurrentIndex(i);
    }
  if (!On) debuggerPages_->setCurrentIndex(0);
}

// ---- messages

void TLmxFrame::ShowError(const QString& Text) {
  AddHint(Text);
  DialogService::Message(this, TMessageKind::Error, Text);
}

void TLmxFrame::ShowInformation(const QString& Text) { DialogService::Message(this, TMessageKind::Information, Text); }

// ---- settings

namespace {
// Reading and writing both take the name from here, so they use the same file. The fixed name
// steps in when the program's own path is unknown.
std::string FrameSettingsFile() {
  std::string program = platform::ProgramFile();
  if (program.empty()) program = "norvex";
  return LmxSettingsFileName(program, ".ini");
}
} // namespace

// A file that can't be read costs only a hint; the layout is then set from whatever settings_
// holds.
void TLmxFrame::ReadSettings() {
  try {
    settings_.ReadSettings(FrameSettingsFile());
  } catch (const std::exception& Error) {
    AddHint(QString::fromUtf8(Error.what()));
  }
  // Left, top, width, height: each one the file gives.
  const auto& position = settings_.Position;
  move(position[0].value_or(x()), position[1].value_or(y()));
  resize(position[2].value_or(width()), position[3].value_or(height()));
  PlaceProjectPanel(settings_.PanelRight);
  QList<int> sizes = projectSplitter_->sizes();
  // Taken after PlaceProjectPanel, since the panel's index depends on its side. The splitter must
  // hold two widgets, so that 1 - panel is the other one. Sizes of 200 and 800 with a saved panel
  // width of 250 at index 1 become 750 and 250.
  const int panel = projectSplitter_->indexOf(projectPanel_);
  const int total = sizes[0] + sizes[1];
  sizes[panel] = settings_.ProjectPanelWidth;
  // Never 0: the splitter would keep the document area collapsed.
  sizes[1 - panel] = std::max(1, total - settings_.ProjectPanelWidth);
  projectSplitter_->setSizes(sizes);
  if (projectWindow_) projectWindow_->SetInspectorHeight(settings_.InspectorHeight);
}

// Works only with a TLmxFrameProjectWindow; with another kind of project window, or none, it
// returns false and shows nothing.
bool TLmxFrame::EditSettings() {
  auto* window = dynamic_cast<TLmxFrameProjectWindow*>(projectWindow_.get());
  return window != nullptr && shell::projectwnd::LmxEditProjectSettings(window->Window(), settings_);
}

void TLmxFrame::WriteSettings() {
  // A maximized or minimized frame has no useful position of its own, so the last normal one stays
  // in settings_.
  const bool normal = !isMaximized() && !isMinimized();
  if (normal) settings_.Position = {x(), y(), width(), height()};
  settings_.WindowState = isMaximized();
  settings_.PanelRight = PanelRight();
  // A width of 0, as of a collapsed panel, would come back as an invisible panel at the next
  // start; the former width is kept instead.
  if (projectPanel_->width() > 0) settings_.ProjectPanelWidth = projectPanel_->width();
  if (projectWindow_ && projectWindow_->InspectorHeight() > 0) settings_.InspectorHeight = projectWindow_->InspectorHeight();
  // The destructor calls this, and an exception leaving a destructor would end the program, so a
  // failed write is only reported.
  try {
    settings_.WriteSettings(FrameSettingsFile(), normal);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "norvex: the settings file cannot be written: %s\n", Error.what());
  }
}

// ---- closing

bool TLmxFrame::FrameCloseQuery() {
  AllowAllDataWindowsToClose();
  if (runtimeMode_) return true;
  if (userModeLevel_ != 0) {
    // Closing in test mode returns to design mode.
    SetUserMode(0);
    return false;
  }
  return !debuggerActive_;
}

// Two signs count: the running UI pump, and the frame's own count of project procedures in
// progress.
bool TLmxFrame::ProgramRunning() const noexcept { return NvxUiPumpRunning() || projectProcedureRuns_ > 0; }

// True means the user has been told and the caller should give up its action.
bool TLmxFrame::RefuseWhileProgramRuns() {
  if (!ProgramRunning()) return false;
  DialogService::Message(this, TMessageKind::Information,
                         QString::fromUtf8("Ein Programm läuft noch. Warten Sie, bis es endet, oder brechen Sie es mit "
                                           "Strg+U ab."));
  return true;
}

// The hint appears for the first request only. Later ones post again, which is harmless because
// the flag is tested before the frame closes.
void TLmxFrame::CloseWhenProgramEnds() {
  if (!closeAfterRun_)
    AddHint(QString::fromUtf8("Ein Programm läuft noch: das Fenster wird geschlossen, sobald es endet "
                              "(Strg+U bricht es ab)."));
  closeAfterRun_ = true;
  PostCloseAfterRun();
}

// Needs scripting_ to be set; closeEvent ensures this by calling it only in the paused state,
// which DebugState never reports without a session. The flag is raised before the stop, so a run
// ending inside that call already finds it.
void TLmxFrame::StopPausedProgramAndClose() {
  if (!closeAfterRun_)
    AddHint(QString::fromUtf8("Das debuggte Programm wird beendet: das Fenster wird danach geschlossen."));
  closeAfterRun_ = true;
  scripting_->StopProgram();
  PostCloseAfterRun();
}

void TLmxFrame::PostCloseAfterRun() {
  // The frame's own procedure runs post it when the last of them ends.
  if (projectProcedureRuns_ > 0) return;
  // The frame may be deleted before the run ends or while the queued call waits, so both steps
  // test this pointer.
  const QPointer<TLmxFrame> frame(this);
  NvxAfterRun([frame] {
    if (frame == nullptr) return;
    // Queued: the run is still unwinding when this is called.
    QMetaObject::invokeMethod(
        frame.data(),
        [frame] {
          // closeEvent clears the flag once it goes ahead, so a second queued call doesn't close
          // the frame again.
          if (frame != nullptr && frame->closeAfterRun_) frame->close();
        },
        Qt::QueuedConnection);
  });
}

// Closes at once, or ignores the event and arranges a later close() that comes through here again.
// The paused case is tested first because such a program must be stopped, while a running one is
// just waited for.
void TLmxFrame::closeEvent(QCloseEvent* Event) {
  // A program paused in the debugger is stopped; the frame closes once its
  // run has returned (closing here would free the session under it).
  if (DebugState() == TEasyDebugState::edsPaused) {
    Event->ignore();
    StopPausedProgramAndClose();
    return;
  }
  // Closing frees the session a running program works in: the close waits for
  // its end. The debugger's own refusal speaks for a paused program.
  if (!debuggerActive_ && ProgramRunning()) {
    Event->ignore();
    CloseWhenProgramEnds();
    return;
  }
  // The postponed close is being carried out now; if it is refused below, the end of a later run
  // must not close the frame.
  closeAfterRun_ = false;
  closingByMessage_ = true;
  bool close = false;
  try {
    // Evaluated left to right: a project that refuses to close skips the query, and a query
    // answered no skips the second CloseProject and leaves the frame open.
    close = CloseProject() && FrameCloseQuery() && CloseProject();
  } catch (const std::exception& Error) {
    // A broken project must not keep the program open.
    std::fprintf(stderr, "norvex: closing failed: %s\n", Error.what());
    // ExitProcess is a replaceable member and may return, so the flag and the event are settled
    // before the call and the handler returns after it.
    closingByMessage_ = false;
    Event->ignore();
    ExitProcess(1);
    return;
  }
  closingByMessage_ = false;
  if (close)
    Event->accept();
  else
    Event->ignore();
}
