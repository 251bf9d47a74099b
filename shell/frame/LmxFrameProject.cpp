// The family tables, the project configuration file and the windows it
// reopens, linked-records windows.
#include "shell/frame/LmxFrameFrm.h"

#include <filesystem>

#include <QAction>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/frame/LmxElementEditors.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxProjectFrm.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

QString ErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

// The table a family's component opens: the file's name without ".dat" when
// it lies in the database's folder, else its full path.
std::string FamilyTableName(const TLmxProjectFamily& Family, const std::string& DatabaseFolder) {
  // With the database in "C:/db", "C:/db/Kunden.dat" gives "Kunden" and "C:/db/Kunden.tab" stays
  // "Kunden.tab", since no extension but ".dat" is dropped. "C:/other/Kunden.dat" is returned
  // whole.
  const std::string name = LmxNameOf(Family.FileName);
  if (!NvxSameText(LmxFolderOf(Family.FileName), DatabaseFolder)) return Family.FileName;
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && NvxSameText(name.substr(dot), ".dat") ? name.substr(0, dot) : name;
}

} // namespace

// Needs an open project, as project_ and projectDb_ are used unchecked. The table comes back set
// up but not opened, so the caller can still change it, as FamilyTableForFile and BuildFormWindow
// do.
std::unique_ptr<nvx::dataset::TNvxTable> TLmxFrame::CreateFamilyTable(const TLmxProjectFamily& Family) const {
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName(projectDb_->DatabaseName());
  table->SetTableName(FamilyTableName(Family, project_->GetDatabasePath()));
  // Read-only when none of the four rights is there. A family with just trEdit gets a writable
  // table, and the finer limits come from SetRights in BuildFormWindow.
  table->SetReadOnly((Family.RightsWord & (trAppend | trEdit | trDelete | trIndex)) == 0);
  table->SetName(Family.Name); // reports find their tables by it
  // The user's choice: every linked record's text entered is asked about.
  table->SetAlwaysAskLinks(settings_.AdlInquiry);
  return table;
}

// Returns an open table, or null when there is no project, no family has this file, or opening
// fails. The first family that matches decides; later ones are not tried after a failed opening.
std::unique_ptr<nvx::dataset::TNvxTable> TLmxFrame::FamilyTableForFile(const std::string& TableFile) {
  if (project_ == nullptr) return nullptr;
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    const TLmxProjectFamily& family = project_->Families(f);
    if (!NvxSameText(family.TableFileName(), TableFile)) continue;
    auto table = CreateFamilyTable(family);
    // Has to come before Open, and replaces what CreateFamilyTable set from the family's rights.
    table->SetReadOnly(true); // only its columns are read
    try {
      table->Open();
    } catch (const platform::Exception&) {
      return nullptr; // the project window says the table cannot be opened
    }
    return table;
  }
  return nullptr;
}

// ---- the project configuration file

std::string TLmxFrame::ProjectConfigurationFileName() const {
  return LmxSettingsFileName(NvxAnsiToUtf8(projectFileName_), ".cfg");
}

bool TLmxFrame::ShouldReopen(const TLmxFormConfiguration& Configuration) const {
  if (Configuration.OpenAtClose == 0) return false;
  // Kind 4 is the kind BuildFormWindow gives its windows, and design flag 0 marks one not opened
  // in the editor. User mode thus brings back running forms and no designers.
  if (userModeLevel_ != 0) return Configuration.Kind == 4 && Configuration.DesignFlag == 0;
  // In design mode these two kinds come back only with their design flag set; the other kinds come
  // back whatever their flag.
  if (Configuration.Kind == 6 || Configuration.Kind == 7) return Configuration.DesignFlag != 0;
  return true;
}

void TLmxFrame::ReadProjectConfiguration() {
  if (project_ == nullptr) return;
  AddHint("Laden der Konfigurationsdatei...");
  // Emptied before reading, so a project without a usable configuration file does not keep the
  // entries of the one before.
  uiConfiguration_.Items.clear();
  const TLmxConfigFileState state = LmxReadProjectConfiguration(
      ProjectConfigurationFileName(),
      [this](platform::Stream& Stream, int16_t Version) { uiConfiguration_.ReadFromStream(Stream, Version); });
  if (state == TLmxConfigFileState::SetAside) AddHint("Die alte Konfigurationsdatei wurde beiseitegelegt.");
  if (state == TLmxConfigFileState::Read) {
    // Copies of what OpenElement needs, so that opening windows does not depend on the
    // configuration list staying unchanged meanwhile.
    struct TReopen {
      std::string Name;
      int32_t Kind;
      uint8_t DesignFlag;
    };
    std::vector<TReopen> reopen;
    // An element that has gone from the project since the file was written has no node and is
    // passed over.
    for (const auto& configuration : uiConfiguration_.Items)
      if (ShouldReopen(*configuration) && projectWindow_->FindNode(configuration->Name, configuration->Kind))
        reopen.push_back({configuration->Name, configuration->Kind, configuration->DesignFlag});
    try {
      // A QPointer turns null by itself if the window is destroyed while later ones open. An
      // element that does not open leaves the window before it as the last.
      QPointer<TLmxStandardForm> last;
      for (const TReopen& window : reopen)
        if (TLmxStandardForm* opened = OpenElement(window.Name, window.Kind, window.DesignFlag)) last = opened;
      if (last && last->ElementKind != kElementKindNotRemembered) {
        ActivateWindow(*last);
        // The value 2 is what WriteProjectConfiguration stores for a maximized window. At user
        // mode level 1 the window is not maximized here.
        if (userModeLevel_ != 1 && uiConfiguration_.FrameWindowState == 2) last->showMaximized();
      }
    } catch (const std::exception& Error) {
      ShowError(QString::fromUtf8("Die Projektkonfiguration kann nicht geladen werden.\r\n") + ErrorText(Error));
    }
  }
  AddHint("Konfigurationsdatei geladen.");
}

void TLmxFrame::WriteProjectConfiguration() {
  if (project_ == nullptr) return;
  // The active window first: each stored window goes to the front of the
  // list, so the active one ends up behind the others and opens last.
  std::vector<TLmxStandardForm*> windows;
  if (currentChild_) windows.push_back(currentChild_.data());
  for (const auto& child : children_)
    if (child && child != currentChild_) windows.push_back(child.data());
  if (!windows.empty()) {
    // The state stored is that of the active child, or of the first open one when none is active,
    // not of the frame: 2 maximized, 1 minimized, 0 normal. Maximized wins when both flags are
    // set.
    const Qt::WindowStates state = windows.front()->windowState();
    uiConfiguration_.SetFrameWindowState(state & Qt::WindowMaximized ? 2 : (state & Qt::WindowMinimized ? 1 : 0));
  }
  for (TLmxStandardForm* stored : windows) {
    TLmxStandardForm& window = *stored;
    if (window.ElementKind == kElementKindNotRemembered) continue;
    // The design flag is part of the key, so the same form open in the editor and as a running
    // window keeps two entries with a placement each.
    if (TLmxFormConfiguration* existing = uiConfiguration_.Find(window.ElementName, window.ElementKind, window.DesignFlag)) {
      window.SavePlacement(*existing, 1);
      existing->DesignFlag = window.DesignFlag;
      uiConfiguration_.MoveToFront(*existing);
    } else {
      // Of the class the list reads back for this kind and design flag.
      std::unique_ptr<TLmxFormConfiguration> created = CreateWindowConfiguration(window.ElementKind, window.DesignFlag);
      window.SavePlacement(*created, 1);
      created->DesignFlag = window.DesignFlag;
      uiConfiguration_.MoveToFront(std::move(created));
    }
  }
  // Entries of closed windows stay as long as their element is in the project, so their placement
  // is kept; those whose node is gone are dropped before writing.
  std::erase_if(uiConfiguration_.Items, [this](const std::unique_ptr<TLmxFormConfiguration>& Configuration) {
    return !projectWindow_->FindNode(Configuration->Name, Configuration->Kind);
  });
  try {
    LmxWriteProjectConfiguration(ProjectConfigurationFileName(),
                                 [this](platform::Stream& Stream) { uiConfiguration_.WriteToStream(Stream); });
  } catch (const std::exception& Error) {
    ShowError(ErrorText(Error));
  }
}

// ---- form windows

std::unique_ptr<nvx::forms::TLmxDataWindow> TLmxFrame::BuildFormWindow(
    TLmxProjectForm& Form, QWidget* Owner, bool InEditor, const std::function<void(nvx::dataset::TNvxTable&)>& Link) {
  // Form has to belong to a family, since the pointer is not checked. The steps build on each
  // other: the table and the host connection come before the form is loaded, and the data sets
  // open last, when rights and services are in place.
  TLmxProjectFamily& family = *Form.Family();
  auto window = std::make_unique<nvx::forms::TLmxDataWindow>(Owner);
  window->ElementKind = 4;
  window->ElementName = Form.GetCompleteName();
  window->DesignFlag = InEditor ? 1 : 0;
  window->setWindowTitle(userModeLevel_ != 0 ? AnsiToQString(Form.Name) : WindowCaption(window->ElementName, 4, window->DesignFlag));
  auto table = CreateFamilyTable(family);
  // Link changes the table before the window takes it over, so a master link is already set when
  // OpenDataSets runs.
  if (Link) Link(*table);
  window->SetTable(std::move(table));
  if (const TLmxProjectModule* module = family.FirstModule()) window->Module().FileName = module->FileName;
  globalHost_->ConnectDataWindow(*window, Form);
  const uint16_t usage = Form.Usage();
  window->ShowSelectionPanel = (usage & fuShowPanel) != 0;
  window->UseFormContext = (usage & fuFormContext) != 0;
  window->LoadAndBuildForm(NvxAnsiToUtf8(Form.FileName));
  // A right holds only when family and form both grant it: family bits 0110 and form bits 0011
  // leave 0010, which the mask can narrow further.
  window->SetRights(static_cast<uint8_t>(family.RightsWord & Form.Rights() & kFormRightsMask));
  // In design mode the window can be closed in any case; in user mode the form's usage has to
  // allow it.
  window->SetCanClose(userModeLevel_ == 0 || (usage & fuAllowClose) != 0);
  ProvideWindowServices(*window);
  if (!InEditor) globalHost_->RegisterWindowObject(*window, Form);
  try {
    window->OpenDataSets();
  } catch (const std::exception& Error) {
    // The window stays, without its data.
    ShowError(QString::fromUtf8("Beim Öffnen des Formulares %1 ist ein Fehler aufgetreten: %2")
                  .arg(AnsiToQString(Form.Name), ErrorText(Error)));
  }
  return window;
}

nvx::forms::TLmxDataWindow* TLmxFrame::OpenFormWindow(TLmxProjectForm& Form,
                                                      const std::function<void(nvx::dataset::TNvxTable&)>& Link) {
  std::unique_ptr<nvx::forms::TLmxDataWindow> window = BuildFormWindow(Form, nullptr, false, Link);
  // The unique_ptr gives up the window here, and the pointer returned does not own it. RunOnOpen
  // comes after the registration, so the form's opening code finds its window among the frame's
  // children and its data sets already tried.
  nvx::forms::TLmxDataWindow& registered = *window.release();
  RegisterChildWindow(registered);
  registered.RunOnOpen();
  return &registered;
}

TLmxProjectFamily* TLmxFrame::FamilyOfTable(const std::string& Table) const {
  if (project_ == nullptr) return nullptr;
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project_->Families(f);
    const std::string file = family.TableFileName();
    const std::string stem = file.substr(0, file.find_last_of('.'));
    // A table file "Kunden.dat" is found by the family's name, by "Kunden" or by "Kunden.dat". The
    // first family in project order that fits any of these wins.
    if (NvxSameText(family.Name, Table) || NvxSameText(stem, Table) || NvxSameText(file, Table)) return &family;
  }
  return nullptr;
}

nvx::forms::TLmxDataWindow* TLmxFrame::OpenLinkedRecords(nvx::forms::TLmxDataWindow& Master, const std::string& Table,
                                                         const std::string& DetailFields,
                                                         const std::string& MasterFields, bool Append) {
  TLmxProjectFamily* family = FamilyOfTable(Table);
  TLmxProjectForm* form = family != nullptr ? family->FirstLinkedRecordsForm() : nullptr;
  // Covers both an unknown table and a family that has no form for linked records.
  if (form == nullptr) {
    ShowInformation(QString::fromUtf8("Es gibt kein geeignetes Formular zur Anzeige der angekoppelten Datensätze."));
    return nullptr;
  }
  // The master window's source stays the link's while both live; a closing
  // master unlinks itself from the table.
  nvx::forms::TLmxDataWindow* window = OpenFormWindow(*form, [&](nvx::dataset::TNvxTable& Linked) {
    Linked.SetMasterSource(&Master.DataSource());
    Linked.SetMasterFields(MasterFields);
    Linked.SetDetailFields(DetailFields);
  });
  if (Append) {
    // Goes through the new window's own menu action, so a disabled action appends nothing. The
    // window is returned either way.
    if (QAction* append = window->Menus().ActionByName("ActEditAppendRecords")) append->trigger();
  }
  return window;
}

// ---- searching the project's sources

void TLmxFrame::SearchInProject() {
  if (project_ == nullptr) return;
  // The dialog is made on the first search and kept as a child of the frame, so its hook is set
  // once.
  if (projectSearch_ == nullptr) {
    projectSearch_ = new shell::dialogs::TLmxProjectSearchDialog(this);
    projectSearch_->OnOpenEditor = [this](const std::string& FileName,
                                          const shell::dialogs::TLmxProjectSearchDialog::TEditorHit& Hit) {
      ILmxElementSourceEditor* editor = SourceEditorFor(FileName);
      // False tells the dialog that no editor could be had for the file; the cursor is then not
      // moved.
      if (editor == nullptr) return false;
      editor->SetCursorPosition(Hit.Line, Hit.Column);
      editor->FocusEditor();
      return true;
    };
  }
  // Collected anew on each call, since the kept dialog may hold the sources of an earlier state of
  // the project or of another one.
  projectSearch_->SetSources(shell::projectwnd::LmxProjectSearchSources(*project_));
  projectSearch_->show();
  projectSearch_->raise();
  projectSearch_->activateWindow();
}
