// Closing and saving a project, switching the mode, and the project's start
// and end procedures.
#include "shell/frame/LmxFrameFrm.h"

#include <filesystem>
#include <optional>
#include <vector>

#include <QApplication>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/project/LmxProject.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

// The override cursor shows the hourglass while it lives.
class TLmxCloseWaitCursor {
public:
  // Qt keeps override cursors on a stack, so one set here needs exactly one restore in the
  // destructor. Copying is deleted because a copy would restore a second time and take off a
  // cursor set elsewhere.
  TLmxCloseWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TLmxCloseWaitCursor() { QApplication::restoreOverrideCursor(); }
  TLmxCloseWaitCursor(const TLmxCloseWaitCursor&) = delete;
  TLmxCloseWaitCursor& operator=(const TLmxCloseWaitCursor&) = delete;
};

const char* const kCannotSaveProject = "Die Projektdatei kann nicht gespeichert werden.";

// The family's table among the open ones: its file name without folder
// equals the family's name, with ".dat" or with ".rel" (case blind).
nvx::dataset::TNvxTable* ProcedureTableOf(const TLmxProjectFamily& Family,
                                          const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables) {
  // The first match in the order of the open tables wins. A family "Kunden" finds a table file
  // "kunden", "KUNDEN.DAT" or "Kunden.rel".
  for (const auto& table : Tables) {
    const std::string file = LmxNameOf(table->TableName());
    for (const char* ending : {"", ".dat", ".rel"})
      if (NvxSameText(file, Family.Name + ending)) return table.get();
  }
  return nullptr;
}

} // namespace

// Counts the frame's project procedure runs; a close that came meanwhile is
// posted when the last one ends.
class TLmxFrame::TLmxProjectProcedureRun {
public:
  explicit TLmxProjectProcedureRun(TLmxFrame& Frame) : frame_(Frame) { ++frame_.projectProcedureRuns_; }
  ~TLmxProjectProcedureRun() {
    // Only the outermost run, the one that brings the count back to 0, looks at the waiting close.
    // It is posted because the destructor still runs inside RunProjectProcedure.
    if (--frame_.projectProcedureRuns_ == 0 && frame_.closeAfterRun_) frame_.PostCloseAfterRun();
  }
  TLmxProjectProcedureRun(const TLmxProjectProcedureRun&) = delete;
  TLmxProjectProcedureRun& operator=(const TLmxProjectProcedureRun&) = delete;

private:
  TLmxFrame& frame_;
};

// Returns true when nothing is open, so a repeated call does no harm, and false without a message
// while a program runs. The test covers both project and database because a failed connection
// leaves a project without an open database.
bool TLmxFrame::ReleaseProject() {
  if (project_ == nullptr && !projectDb_->Connected()) return true;
  if (ProgramRunning()) return false;
  if (OnUnregisterObjectModel) OnUnregisterObjectModel();
  ReleaseScripting();
  // Tables are closed while their database is still connected; the database itself follows below.
  for (auto& table : tables_)
    if (table->Active()) table->Close();
  tables_.clear();
  projectWindow_->SetTables(tables_);
  if (projectDb_->Connected()) projectDb_->Close();
  projectDb_->SetLocation(std::string());
  // The window was given a plain pointer to the project, so that pointer is taken back before the
  // project is destroyed.
  projectWindow_->SetProject(nullptr);
  project_.reset();
  objectModelRegistered_ = false;
  projectFileName_.clear();
  uiConfiguration_.Items.clear();
  LeaveProjectFolder();
  return true;
}

// False means that the project stays open: the debugger or a program is active, the user
// cancelled, saving failed or a window would not close. Having no project counts as closed.
bool TLmxFrame::CloseProject() {
  const TLmxCloseWaitCursor cursor;
  const TLmxScreenUpdateHold hold;
  if (project_ == nullptr) return true;
  if (debuggerActive_) {
    DialogService::Message(this, TMessageKind::Confirmation,
                           QString::fromUtf8("Der Debugger ist aktiv. Beenden Sie das Debuggen bevor sie das Projekt schließen."));
    return false;
  }
  if (RefuseWhileProgramRuns()) return false;
  // Level 0 asks about saving, while the other levels run the project's own OnCloseProject
  // instead. Either step comes before any window closes, so a refusal leaves the screen as it was.
  if (userModeLevel_ == 0 && !AskSaveProject()) return false;
  if (userModeLevel_ != 0) RunProjectProcedure("OnCloseProject");
  if (project_ == nullptr) return true; // the procedure's program ended it all
  // Written before the windows close, since afterwards there would be no open windows left to
  // record.
  WriteProjectConfiguration();
  AllowAllDataWindowsToClose();
  if (!CloseAllWindows()) return false;
  // At another level without runtimeMode_ only the windows are closed, and the project with its
  // tables stays loaded.
  if (userModeLevel_ == 0 || runtimeMode_) {
    ReleaseProject();
    UpdateTitle();
  }
  ClearHints();
  ProjectClosed();
  return true;
}

// True means that the caller may go on. After Yes the result of SaveProject decides, so a failed
// save also stops the close. No clears the modified mark, so the same changes are not asked about
// again; Cancel returns false.
bool TLmxFrame::AskSaveProject() {
  if (project_ == nullptr || !projectWindow_->Modified()) return true;
  const int answer = DialogService::Message(this, TMessageKind::Confirmation, QString::fromUtf8("Änderungen am Projekt speichern?"),
                                            TMessageButtons::YesNoCancel);
  if (answer == platform::ui::IdYes) return SaveProject();
  if (answer == platform::ui::IdNo) {
    projectWindow_->SetModified(false);
    return true;
  }
  return false;
}

// No value means that the session reported an error, which is different from an empty text. The
// first read offers 255 characters; if the length returned is 300, the buffer grows to 301 and 300
// are offered, which leaves a zero after the text for c_str() to stop at.
std::optional<std::string> TLmxFrame::SessionTableLinks() const {
  const int16_t session = projectDb_->SessionHandle();
  std::u16string links(256, u'\0');
  int32_t length = NvxGetTableLinks(session, links.data(), static_cast<int32_t>(links.size()) - 1);
  if (length >= static_cast<int32_t>(links.size()) - 1) {
    // Read again whole: the first buffer held only its first part.
    links.assign(static_cast<size_t>(length) + 1, u'\0');
    length = NvxGetTableLinks(session, links.data(), length);
  }
  if (length < 0) return std::nullopt;
  return NvxWideToAnsi(std::u16string(links.c_str()));
}

// The links live in the database session, so they are copied into the project before it is
// written. Without a connection the project keeps the links it has. On failure the modified mark
// stays set and AskSaveProject will ask again.
bool TLmxFrame::SaveProject() {
  if (project_ == nullptr) return false;
  if (projectDb_->Connected()) {
    const std::optional<std::string> links = SessionTableLinks();
    if (!links) {
      ShowError(QString::fromUtf8(kCannotSaveProject) +
                QString::fromUtf8("\r\nFehler in den statischen Tabellen-Verknüpfungen. Siehe Datenmodell/Tabelle/Verknüpfungen..."));
      return false;
    }
    project_->TableLinks = *links;
  }
  try {
    project_->SaveToFile();
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8(kCannotSaveProject) + "\r\n" + QString::fromUtf8(Error.what()));
    return false;
  }
  projectWindow_->SetModified(false);
  return true;
}

void TLmxFrame::SetUserMode(uint8_t Level) {
  if (RefuseWhileProgramRuns()) return;
  AllowAllDataWindowsToClose();
  if (userModeLevel_ == 0) WriteProjectConfiguration();
  // A window that refuses to close ends the switch here, before the level or the layout has
  // changed.
  if (!CloseAllWindows()) return;
  userModeLevel_ = Level;
  {
    const TLmxScreenUpdateHold hold;
    ApplyUserModeLayout(Level);
    // An unreadable configuration is reported but does not stop the switch: the level is already
    // set, and the opening procedure and ProjectOpened still follow.
    try {
      ReadProjectConfiguration();
    } catch (const std::exception& Error) {
      ShowError(QString::fromUtf8(Error.what()));
    }
  }
  if (Level != 0) RunProjectProcedure("OnOpenProject");
  ProjectOpened();
}

// ---- the project's start and end procedures

void TLmxFrame::RunProjectProcedure(const std::string& Name) {
  if (project_ == nullptr || !objectModelRegistered_) return;
  shell::frame::TLmxGlobalCalls& calls = globalHost_->Calls();
  // An end request left from an earlier run would otherwise stop the loop after the first family
  // that has a module.
  calls.SetEndRequested(false);
  // Between the families' runs (a message of the one before) nothing of the
  // project may go either.
  const TLmxProjectProcedureRun running(*this);
  // The project is tested again on each pass because a procedure can end it, and then neither its
  // count nor its families may be touched.
  for (int32_t f = 0; project_ != nullptr && f < project_->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project_->Families(f);
    const TLmxProjectModule* tableModule = family.FirstModule();
    if (tableModule == nullptr) continue;
    TNvxEasyModule module;
    module.Scripting = &ScriptingHost();
    module.FileName = tableModule->FileName;
    module.PrimaryTable = ProcedureTableOf(family, tables_);
    module.ClearTableHandles();
    if (module.PrimaryTable != nullptr && module.PrimaryTable->Active()) {
      // The primary table's handle goes in first, then those of the other active tables, leaving
      // out a second one with the same table name. Without an active primary table the module gets
      // no handles at all.
      module.AddTableHandle(module.PrimaryTable->CursorHandle());
      for (const auto& table : tables_)
        if (table.get() != module.PrimaryTable && table->Active() &&
            !NvxSameText(table->TableName(), module.PrimaryTable->TableName()))
          module.AddTableHandle(table->CursorHandle());
    }
    // An error ends only this family's run; it becomes a hint and the loop goes on to the next
    // family.
    try {
      for (int32_t p = 0; p < module.ProcedureCount(); ++p)
        if (module.ProcedureName(p) == Name) {
          // The family's table module comes last among the units in use: a
          // name it declares is its own.
          Runner().UseModuleUnits(family.Name, module, false);
          globalHost_->Runner().RunStatement(module, AnsiToQString(Name), 0);
          break;
        }
    } catch (const std::exception& Error) {
      // A module the program does not hold has no procedures to run.
      AddHint(QString::fromUtf8(Error.what()));
    }
    if (calls.EndRequested()) break;
  }
}
