// Opening a project: its passwords, element files, database and tables, the
// object model, the compiled program and the windows it had open.
#include "shell/frame/LmxFrameFrm.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxPasswordDlgs.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxObjectModel.h"
#include "shell/project/LmxHistory.h"
#include "shell/project/LmxProject.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

namespace fs = std::filesystem;

QString OpenErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

// Project paths are ANSI text while the file system takes UTF-8, hence the conversion. With the
// error code passed in, an unreadable path gives false instead of an exception, and a folder is
// not accepted as a file.
bool OpenFileExists(const std::string& AnsiPath) {
  std::error_code error;
  return fs::is_regular_file(NvxAnsiToUtf8(AnsiPath), error);
}

// The override cursor shows the hourglass while it lives.
class TLmxOpenWaitCursor {
public:
  TLmxOpenWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TLmxOpenWaitCursor() { QApplication::restoreOverrideCursor(); }
  TLmxOpenWaitCursor(const TLmxOpenWaitCursor&) = delete;
  TLmxOpenWaitCursor& operator=(const TLmxOpenWaitCursor&) = delete;
};

// A prompt shows the normal cursor while it waits for the user.
class TLmxPromptCursor {
public:
  // Pushed on top of the hourglass that OpenProject sets; when the prompt ends, the restore brings
  // the hourglass back.
  TLmxPromptCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TLmxPromptCursor() { QApplication::restoreOverrideCursor(); }
  TLmxPromptCursor(const TLmxPromptCursor&) = delete;
  TLmxPromptCursor& operator=(const TLmxPromptCursor&) = delete;
};

// Tests the owner's write bit, not whether the current user could write. A file that cannot be
// queried gives false too, so the caller checks first that it exists.
bool OwnerMayWrite(const fs::path& File) {
  struct stat status {};
  return ::stat(File.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

// The bit is added and the other permissions stay. Missing files are skipped and errors ignored,
// so callers may pass companion files that need not exist.
void GiveOwnerWrite(const fs::path& File) {
  std::error_code error;
  if (fs::is_regular_file(File, error)) fs::permissions(File, fs::perms::owner_write, fs::perm_options::add, error);
}

// Used for passwords typed into a prompt: "Geheim" and "GEHEIM" count as equal.
bool SameTextInLocale(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

} // namespace

// ---- opening

bool TLmxFrame::OpenProject(const std::string& FileName, const std::string& Password, int32_t Key) {
  const QString openFailed = QString::fromUtf8("Projekt kann nicht geöffnet werden:  %1 - %2");
  // Checked before anything is released, so a wrong path leaves the project that is open now
  // untouched.
  if (!OpenFileExists(FileName)) {
    ShowError(openFailed.arg(AnsiToQString(FileName), "Projektdatei existiert nicht"));
    return false;
  }
  // The project open now is the running program's.
  if (RefuseWhileProgramRuns()) return false;
  const TLmxOpenWaitCursor cursor;
  const TLmxScreenUpdateHold hold;
  ClearHints();
  // Lets the password kept for a table be offered afresh during this opening.
  storedKeyOffered_.clear();
  // A failed administrator password changes the mode for this project only.
  const uint8_t levelBefore = userModeLevel_;
  const bool runtimeBefore = runtimeMode_;
  try {
    ReleaseProject();
    // Loaded into a local object first: if reading throws, project_ stays empty and the handler
    // below has no half-read project to release.
    auto project = std::make_unique<TLmxProject>();
    project->FileName = FileName;
    project->LoadFromFile();
    project_ = std::move(project);
    if (!PassMasterPassword(Password, Key)) {
      ReleaseProject();
      return false;
    }
    // A failed administrator password does not stop the opening; the project goes on at level 2 in
    // runtime mode. This must be settled before the element files are checked and the tables
    // opened, as both depend on the level.
    if (!PassAdministratorPassword()) {
      userModeLevel_ = 2;
      runtimeMode_ = true;
    }
    CheckElementFiles(true);
    AddHint(QString::fromUtf8("Projektdatei geöffnet:  %1").arg(AnsiToQString(FileName)));
    // EnterProjectFolder takes the folder from this name, so it is set first.
    projectFileName_ = FileName;
    EnterProjectFolder();
    if (!ConnectProjectDb()) {
      ReleaseProject();
      runtimeMode_ = runtimeBefore;
      userModeLevel_ = levelBefore;
      UpdateTitle();
      return false;
    }
    OpenFamilyTables();
    SetStaticTableLinks();
    RegisterProjectModel();
    projectWindow_->SetProject(project_.get());
    // tables_ and the families share one index, because OpenFamilyTables adds one table for each
    // family even if opening it fails.
    for (size_t f = 0; f < tables_.size(); ++f)
      if (!tables_[f]->Active()) projectWindow_->SetFamilyUnavailable(project_->Families(static_cast<int32_t>(f)));
    ApplyUserModeLayout(userModeLevel_);
    UpdateTitle();
    // LoadCompiledProgram has already shown the message and released the project when it returns
    // false.
    if (CheckProgramAtOpening && !LoadCompiledProgram()) return false;
    ReadProjectConfiguration();
    if (userModeLevel_ == 0) TLmxHistory(TLmxHistory::kDefaultBaseKey).AddProject(FileName);
    ProjectOpened();
    return true;
  } catch (const std::exception& Error) {
    ShowError(openFailed.arg(AnsiToQString(FileName), OpenErrorText(Error)));
    AllowAllDataWindowsToClose();
    // Counted down because a closed window may leave the list, which would shift the ones after
    // it.
    for (int i = ChildCount() - 1; i >= 0; --i)
      if (TLmxStandardForm* child = Child(i)) CloseWindow(*child);
    ReleaseProject();
    runtimeMode_ = runtimeBefore;
    ApplyUserModeLayout(userModeLevel_ = levelBefore);
    return false;
  }
}

// Passes at once when the project has no master password or the caller gave the right one. Either
// way of proving it also sets MasterKey, which the table keys and the opening of the tables need
// later.
bool TLmxFrame::PassMasterPassword(const std::string& Password, int32_t Key) {
  if (!project_->HasMasterPassword()) return true;
  const std::string master = project_->GetMasterPassword();
  if (Password == master) { // exactly, as given by the caller
    project_->MasterKey = Key;
    return true;
  }
  const TLmxPromptCursor cursor;
  shell::dialogs::TLmxPasswordInputDialog dialog(this);
  dialog.CommentLabel->setText(
      QString::fromUtf8("Das Projekt ist geschützt. Bitte geben Sie Master-Passwort und Schlüssel ein."));
  // A wrong password shows the same dialog again, with no limit on the tries; only a match or
  // closing the dialog ends the loop.
  while (DialogService::Exec(dialog) == QDialog::Accepted) {
    if (!SameTextInLocale(dialog.PasswordEdit->text(), AnsiToQString(master))) continue;
    project_->MasterKey = shell::dialogs::LmxParseKeyText(dialog.KeyEdit->text());
    return true;
  }
  return false;
}

// No stored password counts as passed. There is a single try: a wrong text and a cancelled dialog
// both return false.
bool TLmxFrame::PassAdministratorPassword() {
  const std::string administrator = project_->GetAdministratorPassword();
  if (administrator.empty()) return true;
  const TLmxPromptCursor cursor;
  shell::dialogs::TLmxAdministratorPasswordDialog dialog(this);
  dialog.PasswordEdit->clear();
  return DialogService::Exec(dialog) == QDialog::Accepted &&
         SameTextInLocale(dialog.PasswordEdit->text(), AnsiToQString(administrator));
}

// ---- element files

bool TLmxFrame::CheckElementFiles(bool Ask) {
  // The result is false if any file was missing, even when the user had its element removed.
  if (project_ == nullptr) return false;
  bool all = true;
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project_->Families(f);
    // Runs from the last element to the first because CheckElementFile may remove the one it is
    // given. With three elements, removing index 1 moves only index 2, which has been checked
    // already.
    for (int32_t e = family.ElementCount() - 1; e >= 0; --e)
      if (!CheckElementFile(family, family.Elements(e), Ask)) all = false;
  }
  return all;
}

bool TLmxFrame::CheckElementFile(TLmxProjectFamily& Family, TLmxProjectElement& Element, bool Ask) {
  if (OpenFileExists(Element.FileName)) return true;
  const bool compiled = Element.Kind() == TLmxElementKind::Module || Element.Kind() == TLmxElementKind::Job;
  if (userModeLevel_ != 0 && compiled) return true; // the program holds them
  const QString missing = QString::fromUtf8("Datei '%1' für Projektelement '%2' konnte nicht gefunden werden!");
  AddHint(missing.arg(AnsiToQString(Element.FileName), AnsiToQString(Element.Name)));
  if (Ask) {
    // Fetched before the question because the removal hint needs it too; Element is not touched
    // any more after RemoveElement.
    const std::string completeName = Element.GetCompleteName();
    const TLmxPromptCursor cursor;
    const int answer = DialogService::Message(
        this, TMessageKind::Confirmation,
        missing.arg(AnsiToQString(Element.FileName), AnsiToQString(completeName)) +
            QString::fromUtf8("\r\nProjektelement aus dem Projekt entfernen?"),
        TMessageButtons::YesNo);
    if (answer == platform::ui::IdYes) {
      AddHint(QString::fromUtf8("Projektelement '%1' wurde aus dem Projekt entfernt.").arg(AnsiToQString(completeName)));
      Family.RemoveElement(Element);
    }
  }
  return false;
}

// ---- database and tables

void TLmxFrame::EnterProjectFolder() {
  std::error_code error;
  // The folder is remembered only if none is kept yet, so a repeated call cannot replace the
  // user's original folder with a project's.
  if (folderBeforeProject_.empty()) folderBeforeProject_ = fs::current_path(error).string();
  fs::current_path(fs::path(NvxAnsiToUtf8(projectFileName_)).parent_path(), error);
}

// An empty folderBeforeProject_ means that no project folder was entered. Clearing it at the end
// makes a second call do nothing and lets the next project remember a new folder.
void TLmxFrame::LeaveProjectFolder() {
  if (folderBeforeProject_.empty()) return;
  std::error_code error;
  fs::current_path(folderBeforeProject_, error);
  folderBeforeProject_.clear();
}

// Location and settings are assigned before Open. A platform::Exception is shown here and the
// result then follows from Connected(); other exceptions pass on to the handler in OpenProject.
bool TLmxFrame::ConnectProjectDb() {
  const std::string location = project_->GetDatabasePath();
  projectDb_->SetLocation(location);
  projectDb_->SetPrivateDir(settings_.PrivateDir);
  projectDb_->ConnectionName = settings_.ConnectionName.substr(0, 40);
  projectDb_->LockingTimeout = settings_.LockingTimeout;
  projectDb_->LogLevel = static_cast<int16_t>(settings_.LogLevel);
  try {
    projectDb_->Open();
    AddHint(QString::fromUtf8("Datenbank geöffnet:  %1").arg(AnsiToQString(location)));
  } catch (const platform::Exception& Error) {
    ShowError(QString::fromUtf8("Beim Öffnen der Datenbank %1 ist ein Fehler aufgetreten.\r\n%2")
                  .arg(AnsiToQString(location), OpenErrorText(Error)));
  }
  return projectDb_->Connected();
}

// Adds one table per family in the families' order. One that fails to open is reported and stays
// in the list inactive, so that table f still belongs to family f.
void TLmxFrame::OpenFamilyTables() {
  tables_.clear();
  projectWindow_->SetTables(tables_);
  // The question about write-protected table files is skipped for a single-file database,
  // recognised by its type or by the ending ".nvxd".
  const bool singleFile = projectDb_->DatabaseType() == nvx::dataset::TNvxDatabaseType::dbtSingleFile ||
                          NvxSameText(fs::path(projectDb_->Location()).extension().string(), ".nvxd");
  // Both values live across the loop, so that an answer for all tables reaches the families that
  // follow.
  bool remove = false;
  bool ask = true;
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project_->Families(f);
    nvx::dataset::TNvxTable& opened = *tables_.emplace_back(CreateFamilyTable(family));
    const bool readOnly = userModeLevel_ == 0 && !singleFile && AskTableReadOnly(family.FileName, remove, ask);
    try {
      LmxOpenFamilyTable(*projectDb_, opened, family, project_->MasterKey, readOnly);
    } catch (const platform::Exception& Error) {
      ShowError(QString::fromUtf8("Beim Öffnen der Tabelle %1 ist ein Fehler aufgetreten.\r\n%2.")
                    .arg(AnsiToQString(LmxNameOf(family.FileName)), OpenErrorText(Error)));
    }
  }
  projectWindow_->SetTables(tables_);
}

// True means that the table is to be opened read-only. A missing or writable file returns false
// without asking. After "yes to all" on the first of three protected tables, Remove is true and
// Ask false, so the other two are made writable without a prompt; a plain yes leaves Ask set and
// the next table asks again.
bool TLmxFrame::AskTableReadOnly(const std::string& File, bool& Remove, bool& Ask) {
  const fs::path file(NvxAnsiToUtf8(File));
  std::error_code error;
  if (!fs::is_regular_file(file, error) || OwnerMayWrite(file)) return false;
  if (Ask) {
    const TLmxPromptCursor cursor;
    shell::dialogs::TLmxYesNoAllDialog dialog(this);
    dialog.SetTableName(AnsiToQString(LmxNameOf(File)));
    switch (DialogService::Exec(dialog)) {
    case shell::dialogs::kYesNoAllYes: Remove = true; break;
    case shell::dialogs::kYesNoAllNo: Remove = false; break;
    case shell::dialogs::kYesNoAllYesToAll:
      Remove = true;
      Ask = false;
      break;
    default: // "Nein alle" and any other close
      Remove = false;
      Ask = false;
      break;
    }
  }
  if (!Remove) return true;
  // The empty ending stands for the file itself, the others for companions with the same stem:
  // "kunden.dat" brings "kunden.mmo" and "kunden.blb" with it.
  for (const char* extension : {"", ".mmo", ".blb"})
    GiveOwnerWrite(*extension == 0 ? file : fs::path(file).replace_extension(extension));
  // Here every ".rel" file in the folder is made writable, whatever its stem. If the folder cannot
  // be read, the error code makes the loop end at once.
  for (const auto& entry : fs::directory_iterator(file.parent_path(), error))
    if (NvxSameText(entry.path().extension().string(), ".rel")) GiveOwnerWrite(entry.path());
  return false;
}

// Hands the links that SaveProject stored back to the new session, so the database must be open. A
// result of 0 is success; otherwise the session's error text is shown and the opening goes on.
void TLmxFrame::SetStaticTableLinks() {
  if (project_->TableLinks.empty()) return;
  if (NvxSetTableLinks(projectDb_->SessionHandle(), NvxAnsiToWide(project_->TableLinks).c_str()) == 0) return;
  std::array<char, 256> error{};
  int16_t number = 0;
  NvxGetLastError(projectDb_->SessionHandle(), &number, error.data(), static_cast<int32_t>(error.size()));
  ShowError(AnsiToQString(std::string(error.data())) + ".");
}

// Compares names without folder and ending, ignoring case, with both the family's table file and
// the family's own name. The first family that fits wins; null means that the table belongs to
// none.
TLmxProjectFamily* TLmxFrame::FamilyOfTableFile(const std::string& TableName) const {
  if (project_ == nullptr) return nullptr;
  const std::string baseName = NvxUtf8ToAnsi(fs::path(NvxAnsiToUtf8(LmxNameOf(TableName))).stem().string());
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project_->Families(f);
    const std::string stem = NvxUtf8ToAnsi(fs::path(NvxAnsiToUtf8(family.TableFileName())).stem().string());
    if (NvxSameText(stem, baseName) || NvxSameText(family.Name, baseName)) return &family;
  }
  return nullptr;
}

// Retry tells the caller to try again with Key; it stays false when the user cancels. On the first
// call for a table the kept password is offered. If the same table asks again, storedKeyOffered_
// equals its name and the prompt appears.
void TLmxFrame::AnswerTablePassword(const std::string& TableName, std::u16string& Key, bool& Retry) {
  Retry = false;
  TLmxProjectFamily* family = FamilyOfTableFile(TableName);
  // A password the project keeps is tried once before the user is asked.
  if (family != nullptr && !family->TablePassword.empty() && storedKeyOffered_ != TableName) {
    storedKeyOffered_ = TableName;
    // Password and key travel as one text separated by a semicolon: "abc" with key 7 becomes
    // "abc;7". The prompt below builds the same form.
    Key = NvxAnsiToWide(family->GetTablePassword() + ";" + std::to_string(family->GetTableKey(project_->MasterKey)));
    Retry = true;
    return;
  }
  // With the mark cleared, a further request for this table starts again with the kept password,
  // which may by then be the one typed below.
  storedKeyOffered_.clear();
  const std::string baseName = fs::path(NvxAnsiToUtf8(LmxNameOf(TableName))).stem().string();
  const TLmxPromptCursor cursor;
  shell::dialogs::TLmxPasswordInputDialog dialog(this);
  dialog.CommentLabel->setText(QString::fromUtf8("Die Tabelle %1 ist geschützt. Bitte geben Sie Passwort und Schlüssel ein.")
                                   .arg(QString::fromStdString(baseName)));
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  const QString password = dialog.PasswordEdit->text();
  QString key = dialog.KeyEdit->text();
  if (key.isEmpty()) key = QStringLiteral("0");
  Key = (password + ";" + key).toStdU16String();
  Retry = true;
  if (family == nullptr) return;
  // Kept (scrambled) for the next opening; a text the project cannot keep
  // is used this once only.
  try {
    family->SetTablePassword(QStringToAnsi(password));
    family->SetTableKey(project_->MasterKey, shell::dialogs::LmxParseKeyText(key));
  } catch (const std::exception&) {
  }
}

// ---- object model and program

std::string TLmxFrame::ModuleSearchPaths() const {
  // Gives one folder per line, the project's own first. The set drops duplicates and the project
  // folder is erased from it, so modules in A, A and the project folder P give P, then A.
  if (project_ == nullptr) return {};
  std::set<std::string> folders;
  const std::string projectFolder = LmxFolderOf(project_->FileName);
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    const TLmxProjectFamily& family = project_->Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e)
      if (family.Elements(e).Kind() == TLmxElementKind::Module) folders.insert(LmxFolderOf(family.Elements(e).FileName));
  }
  folders.erase(projectFolder);
  std::string lines = projectFolder;
  for (const std::string& folder : folders) lines += "\n" + folder;
  return lines;
}

void TLmxFrame::RegisterProjectModel() {
  AddHint("Registriere Objektmodell...");
  // The old scripting host goes first, so that the search paths and the object model are set up on
  // the one fetched next.
  ReleaseScripting();
  TNvxEasyScripting& host = ScriptingHost();
  std::string paths = ModuleSearchPaths();
  std::replace(paths.begin(), paths.end(), '\n', ';'); // the host's separator
  host.SearchPaths = paths;
  if (OnRegisterObjectModel) OnRegisterObjectModel();
  // RunProjectProcedure does nothing until this is set; ReleaseProject takes it back.
  objectModelRegistered_ = true;
  AddHint("Objektmodell registriert");
}

// Loaded becomes true on every path, after a failed load or without a program file as well.
// Failures go to stderr and no dialog interrupts the module that asked.
void TLmxFrame::ProgramNeeded(TNvxEasyScripting& Host, bool& Loaded) {
  const std::string program = project_ != nullptr ? LmxProgramFileName(projectFileName_) : std::string();
  if (!program.empty() && OpenFileExists(program)) {
    try {
      Host.LoadProgram(program);
      Loaded = true;
      return;
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "norvex: the program %s cannot be loaded again: %s\n", NvxAnsiToUtf8(program).c_str(),
                   Error.what());
    }
  } else {
    std::fprintf(stderr, "norvex: a module asked for the program, but the project has none compiled\n");
  }
  // Asked once: the modules compiled on their own serve until the next build.
  Loaded = true;
}

// Needs an open project, as project_ is not tested. One existing source file of a module, a job or
// a form's module is enough; a form is asked for its module only after HasModule().
bool TLmxFrame::ProjectHasSources() const {
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    const TLmxProjectFamily& family = project_->Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      const TLmxProjectElement& element = family.Elements(e);
      switch (element.Kind()) {
      case TLmxElementKind::Module:
      case TLmxElementKind::Job:
        if (OpenFileExists(element.FileName)) return true;
        break;
      case TLmxElementKind::Form: {
        const auto& form = static_cast<const TLmxProjectForm&>(element);
        if (form.HasModule() && OpenFileExists(form.Module().FileName)) return true;
        break;
      }
      default: break;
      }
    }
  }
  return false;
}

// False comes only at a level other than 0, and by then the project has been released. At level 0
// the result is true even if the user declines to compile or compiling fails, so the project can
// still be worked on.
bool TLmxFrame::LoadCompiledProgram() {
  const std::string program = LmxProgramFileName(projectFileName_);
  const auto compiled = [this] {
    if (Runner().CompileApplication(true)) AddHint("Das Projekt wurde erfolgreich compiliert");
  };
  const auto releaseAfter = [this](const char* Message) {
    ShowError(QString::fromUtf8(Message));
    ReleaseProject();
    UpdateTitle();
    return false;
  };
  if (OpenFileExists(program)) {
    // Only a platform::Exception is taken as an outdated program; any other exception reaches the
    // handler in OpenProject.
    try {
      ScriptingHost().LoadProgram(program);
      AddHint(QString::fromUtf8("Programm geladen:  %1").arg(AnsiToQString(program)));
    } catch (const platform::Exception&) {
      if (userModeLevel_ != 0)
        return releaseAfter("Die vorliegende Programmversion ist veraltet und kann daher nicht gestartet werden. "
                            "Bitte wenden Sie sich an den Hersteller der Software.");
      // Compiling is offered only if at least one source file exists; otherwise the project opens
      // without a loaded program and without a question.
      if (ProjectHasSources()) {
        const TLmxPromptCursor cursor;
        if (DialogService::Message(this, TMessageKind::Confirmation,
                                   QString::fromUtf8("Das Projekt wurde zuletzt nicht mit dieser Version der "
                                                     "Entwicklungsumgebung bearbeitet.\r\nDie Module und "
                                                     "Datenbankjobs müssen daher neu compiliert werden."),
                                   TMessageButtons::OkCancel) == platform::ui::IdOk)
          compiled();
      }
    }
    return true;
  }
  // No program file exists at this point. Outside level 0 nothing can be compiled in its place, so
  // the opening ends.
  if (userModeLevel_ != 0)
    return releaseAfter("Die vorliegende Programmversion ist unvollständig und kann daher nicht gestartet werden. "
                        "Bitte wenden Sie sich an den Hersteller der Software.");
  if (ProjectHasSources()) {
    const TLmxPromptCursor cursor;
    if (DialogService::Message(this, TMessageKind::Confirmation,
                               QString::fromUtf8("Das Projekt wurde noch nicht compiliert - jetzt compilieren?"),
                               TMessageButtons::YesNo) == platform::ui::IdYes)
      compiled();
  }
  return true;
}
