/*
 * Asks where a new project's database is to live and writes the project file over that database.
 * The dialog collects the choice, and DatabaseLocation turns it, together with the project file's
 * name, into the kind of string LmxCreateProjectFile takes as Location. That function prepares the
 * database first, then adds the families and saves the project last. Project names are held in
 * code page 1252 and pass through UTF-8 for the path operations.
 */
#include "shell/frame/LmxFrameNewProject.h"

#include <filesystem>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/project/LmxProject.h"

using platform::ui::DialogService;

namespace {

namespace fs = std::filesystem;

// Swaps what follows the last dot of the file name, or appends when there is no dot: with ".nvxd",
// both "shop.nvx" and "shop" become "shop.nvxd". The path is turned to UTF-8 for this and back
// again.
std::string NewProjectWithExtension(const std::string& FileName, const char* Extension) {
  return NvxUtf8ToAnsi(fs::path(NvxAnsiToUtf8(FileName)).replace_extension(Extension).string());
}

} // namespace

TLmxDataBaseTypeDialog::TLmxDataBaseTypeDialog(QWidget* Parent) : QDialog(Parent) {
  // Its designed size at least; wider when the texts need it.
  setMinimumSize(364, 282);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  auto* created = new QGroupBox("Neue Datenbank erstellen", this);
  auto* createdLayout = new QVBoxLayout(created);
  DirectoryButton = new QRadioButton("Tabellen in getrennten Datenbank-Dateien halten", created);
  SingleFileButton = new QRadioButton("Tabellen in einer Datenbank-Datei zusammenfassen", created);
  DirectoryButton->setChecked(true);
  createdLayout->addWidget(DirectoryButton);
  createdLayout->addWidget(new QLabel("Im 'Directory' - Modus werden Daten und Indexe in getrennten\r\n"
                                      "Dateien (*.dat, *.mmo, *.blb, *.id, *.inr, *.in?, *.ind) verwaltet.",
                                      created));
  createdLayout->addWidget(SingleFileButton);
  createdLayout->addWidget(new QLabel("Im 'SingleFile' - Modus werden Daten und Indexe in einer einzigen\r\n"
                                      "Datenbank-Datei (*.nvxd) zusammengefasst.",
                                      created));
  layout->addWidget(created);
  auto* existing = new QGroupBox("Bestehende Datenbank vewenden", this);
  auto* existingLayout = new QHBoxLayout(existing);
  ExistingButton = new QRadioButton(QString::fromUtf8("Datenbank auswählen"), existing);
  LocationEdit = new QLineEdit(existing);
  auto* choose = new QPushButton("..", existing);
  existingLayout->addWidget(ExistingButton);
  existingLayout->addWidget(LocationEdit);
  existingLayout->addWidget(choose);
  layout->addWidget(existing);
  // A cancelled file dialog returns nothing, and the edit then keeps its text.
  connect(choose, &QPushButton::clicked, this, [this] {
    if (const auto file = DialogService::OpenFileName(this, QString::fromUtf8("Datenbank auswählen"),
                                                      "Norvex Datenbank (*.nvxd *.dat)", 1, QString())) {
      LocationEdit->setText(*file);
      ExistingButton->setChecked(true);
    }
  });
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

TLmxDatabaseChoice TLmxDataBaseTypeDialog::Choice() const {
  if (SingleFileButton->isChecked()) return TLmxDatabaseChoice::SingleFile;
  if (ExistingButton->isChecked()) return TLmxDatabaseChoice::Existing;
  return TLmxDatabaseChoice::Directory;
}

// For a project file "C:/p/shop.nvx" the single-file choice gives "C:/p/shop.nvxd" and the
// directory choice the folder of "C:/p". The text of the edit is returned as typed, so it can be
// empty or name a file that does not exist.
std::string TLmxDataBaseTypeDialog::DatabaseLocation(const std::string& ProjectFile) const {
  switch (Choice()) {
  case TLmxDatabaseChoice::SingleFile: return NewProjectWithExtension(ProjectFile, ".nvxd");
  case TLmxDatabaseChoice::Existing: return platform::ui::QStringToAnsi(LocationEdit->text());
  case TLmxDatabaseChoice::Directory: break;
  }
  return LmxFolderOf(ProjectFile);
}

bool LmxCreateProjectFile(QWidget* Parent, const std::string& FileName, const std::string& Location, bool WithTables) {
  try {
    // Saving is the last step, so an exception from the database work leaves through the handler
    // below before the project file is written.
    TLmxProject project;
    project.FileName = NewProjectWithExtension(FileName, ".nvx");
    project.Name = fs::path(NvxAnsiToUtf8(project.FileName)).stem().string();
    project.Name = NvxUtf8ToAnsi(project.Name);
    nvx::dataset::TNvxDatabase database;
    database.SetDatabaseName("LmxNewProjectDb");
    database.SetLocation(Location);
    std::error_code error;
    // The extension of Location decides, not the dialog's choice, so a typed or chosen ".nvxd"
    // file is handled as a single-file database too.
    const bool singleFile = NvxSameText(fs::path(NvxAnsiToUtf8(Location)).extension().string(), ".nvxd");
    // A database already there is used as it is. This form of exists does not throw; when the
    // check itself fails, it returns false and the database is taken as not there.
    if (singleFile && !fs::exists(NvxAnsiToUtf8(Location), error)) {
      database.SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtSingleFile);
      database.CreateDatabase();
    }
    project.SetDatabaseLocation(Location);
    if (WithTables && !Location.empty()) {
      database.Open();
      for (const std::string& name : database.GetTableNames(false)) {
        if (NvxSameText(fs::path(name).extension().string(), ".rel")) continue;
        // In a single-file database a table has no file of its own and is named by a backslash
        // before its name, as in "\Kunden".
        TLmxProjectFamily& family = project.AddTable(singleFile ? "\\" + name : LmxFolderOf(Location) + "/" + name);
        // The family is named after the table without its extension, so "Kunden.dat" becomes
        // "Kunden".
        family.Name = NvxUtf8ToAnsi(fs::path(NvxAnsiToUtf8(name)).stem().string());
      }
      database.Close();
    }
    project.SaveToFile();
    return true;
  } catch (const std::exception& Error) {
    DialogService::Message(Parent, platform::ui::TMessageKind::Error,
                           QString::fromUtf8("Die Projektdatei kann nicht gespeichert werden.\r\n") +
                               QString::fromUtf8(Error.what()));
    return false;
  }
}
