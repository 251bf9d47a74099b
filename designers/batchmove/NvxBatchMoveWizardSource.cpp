// The wizard's data set, its directions, and the other side: a file or the
// ODBC source.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxDatabaseList.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "designers/batchmove/NvxOdbcConnectDlg.h"
#include "designers/batchmove/NvxSqlEdit.h"
#include "foundation/NvxCodePage.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/ui/DialogService.h"

namespace designers::batchmove {

namespace {

using platform::ui::DialogService;
using platform::ui::TMessageKind;

const QString kWizardTypeText = QStringLiteral("Text Datei");
const QString kWizardTypeDBase = QStringLiteral("dBase Tabelle");
const QString kWizardTypeXml = QStringLiteral("XML Daten Paket");
const QString kWizardTypeNative = QStringLiteral("Norvex Tabelle");
const QString kWizardFileFilter =
    QStringLiteral("Text Datei (*.txt);;dBase Tabelle (*.dbf);;XML (*.xml);;Norvex Tabelle (*.dat)");
// Indexed by the type box, so the order must stay that of its entries and of the filter above: 0
// text, 1 dBase, 2 XML, 3 native. FileNameChanged and ConfigureFileSide count on the same numbers.
const char* const kWizardDefaultExtensions[] = {"txt", "dbf", "xml", "dat"};
constexpr int kWizardTransferNumbers = 100;

void WizardShowMessage(QWidget* Parent, const QString& Text) {
  DialogService::Message(Parent, TMessageKind::Information, Text);
}

} // namespace

// ---- the data set

void TNvxBatchMoveWizardForm::SetDataSet(nvx::dataset::TNvxDataSet* DataSet) {
  // A null data set is ignored, and what was set before stays. A table may serve both directions,
  // while another kind of data set can only be exported.
  if (DataSet == nullptr) return;
  given_ = DataSet;
  if (auto* table = dynamic_cast<nvx::dataset::TNvxTable*>(DataSet)) {
    SetTable(*table);
  } else {
    working_ = DataSet;
    exportOnly_ = true;
    SetDirections(1);
  }
  CaptionRangeButtons();
}

void TNvxBatchMoveWizardForm::SetTable(nvx::dataset::TNvxTable& Table) {
  // With UseTableCopy the wizard works on a table of its own, so its changes of filter and index
  // do not reach the caller's table. Otherwise working_ is the caller's table itself.
  if (UseTableCopy) {
    ownCopy_->Assign(Table);
    ownCopy_->Open();
    working_ = ownCopy_.get();
  } else {
    working_ = &Table;
  }
  if (working_ != &Table) {
    // The copy needs the filter texts too, as WorkingFilterText and the filtered export read them
    // from working_.
    working_->SetFilterWide(Table.FilterWide());
    working_->SetWordFilter(Table.WordFilter());
  }
}

QString TNvxBatchMoveWizardForm::WorkingFilterText() const {
  if (working_ == nullptr) return {};
  // The two filters are joined only so that the callers can ask whether there is one. Filters made
  // of blanks count as none.
  return (QString::fromStdU16String(working_->FilterWide()) + QString::fromStdU16String(working_->WordFilter()))
      .trimmed();
}

void TNvxBatchMoveWizardForm::CaptionRangeButtons() {
  if (working_ == nullptr) return;
  const bool filtered = working_->Filtered();
  // The filter is off for the first count and back in its former state for the second. A filtered
  // table of 500 records with 40 matches gives 500 and 40, and leaves as it came.
  working_->SetFiltered(false);
  const int32_t all = working_->RecordCount();
  working_->SetFiltered(filtered);
  const int32_t shown = working_->RecordCount();
  exportAllBtn_->setText(QStringLiteral("Die gesamte Tabelle, %1 Datensätze").arg(all));
  exportAllBtn_->setChecked(true);
  exportAllBtn_->setEnabled(true);
  exportFilteredBtn_->setText(QStringLiteral("Den eingestellten Filter verwenden, %1 Datensätze").arg(shown));
  // Runs after the whole table was ticked, so an active filter has the last word on the
  // preselection.
  if (filtered) exportFilteredBtn_->setChecked(true);
  exportFilteredBtn_->setEnabled(!WorkingFilterText().isEmpty());
}

// ---- directions and the other side

void TNvxBatchMoveWizardForm::SetDirections(int Mode) {
  // Mode 0 allows import only, 1 export only, and other values allow both with export preselected.
  // A data set that can only be exported overrides the mode.
  if (exportOnly_) Mode = 1;
  switch (Mode) {
  case 0:
    importRadio_->setEnabled(true);
    importRadio_->setChecked(true);
    exportRadio_->setEnabled(false);
    break;
  case 1:
    importRadio_->setEnabled(false);
    exportRadio_->setEnabled(true);
    exportRadio_->setChecked(true);
    break;
  default:
    importRadio_->setEnabled(true);
    exportRadio_->setEnabled(true);
    exportRadio_->setChecked(true);
    break;
  }
  // Called outright, because setChecked raises no signal when the button already has that state.
  DirectionChanged();
}

bool TNvxBatchMoveWizardForm::IsImport() const { return importRadio_->isChecked(); }

void TNvxBatchMoveWizardForm::DirectionChanged() {
  if (!IsImport()) {
    // The file side is chosen before the ODBC button is locked, as an export goes to a file only.
    // Otherwise a locked choice could stay selected.
    fileRadio_->setChecked(true);
    odbcRadio_->setEnabled(false);
    exportAllBtn_->setEnabled(true);
    exportFilteredBtn_->setEnabled(!WorkingFilterText().isEmpty());
  } else {
    odbcRadio_->setEnabled(odbcConnection_ != nullptr);
    exportAllBtn_->setEnabled(false);
    exportFilteredBtn_->setEnabled(false);
  }
  // For an export this test can put the overwrite question to the user, so it is more than a look
  // at the state.
  if (OtherSideReady()) ApplySourceKind();
  UpdatePages();
}

// Tells whether the other side can be used: an open query for ODBC, an existing file for an
// import, and for an export a name that is free or confirmed.
bool TNvxBatchMoveWizardForm::OtherSideReady() {
  if (odbcRadio_->isChecked()) return odbcDataSet_ != nullptr && odbcDataSet_->Active();
  const QString name = fileNameEdit_->text();
  if (name.isEmpty()) return false;
  if (IsImport()) return QFileInfo(name).isFile();
  return ExportConfirmed(name);
}

bool TNvxBatchMoveWizardForm::ExportConfirmed(const QString& Name) {
  // A folder is no file to overwrite: typing a path passes through its folders.
  if (Name == confirmedName_ || !QFileInfo(Name).isFile()) return true;
  // A refused name is not asked about again, however often the pages check it. FileNameChanged
  // forgets the refusal.
  if (Name == refusedName_) return false;
  // A native table is replaced whatever the mode: the question says so.
  const QString question =
      fileTypeBox_->currentText() == kWizardTypeNative
          ? QStringLiteral("Die Tabelle %1 existiert bereits und wird durch den Export ersetzt. Überschreiben?")
                .arg(Name)
          : QStringLiteral("Die Datei %1 existiert bereits. Überschreiben?").arg(Name);
  if (DialogService::Message(this, TMessageKind::Confirmation, question, platform::ui::TMessageButtons::YesNo) !=
      platform::ui::IdYes) {
    refusedName_ = Name;
    return false;
  }
  confirmedName_ = Name;
  return true;
}

void TNvxBatchMoveWizardForm::FileNameChanged() {
  refusedName_.clear();
  // The suffix picks the type in any case of letters: "Kunden.DBF" gives 1. Unknown or missing
  // suffixes give 0, the text file.
  const QString suffix = QFileInfo(fileNameEdit_->text()).suffix().toLower();
  int type = 0;
  if (suffix == QStringLiteral("dbf")) type = 1;
  else if (suffix == QStringLiteral("xml")) type = 2;
  else if (suffix == QStringLiteral("dat")) type = 3;
  {
    // Keeps the box's signal from its handlers while the code itself sets the type. The block ends
    // before the checks below.
    const QSignalBlocker blocker(fileTypeBox_);
    fileTypeBox_->setCurrentIndex(type);
  }
  if (OtherSideReady()) confirmedName_ = fileNameEdit_->text();
  UpdatePages();
}

void TNvxBatchMoveWizardForm::FileNameLeft() {
  if (OtherSideReady()) ApplySourceKind();
  UpdatePages();
}

void TNvxBatchMoveWizardForm::Browse() {
  const QString current = fileNameEdit_->text();
  // The dialog's filters count from 1, the box's entries from 0.
  const int filterIndex = fileTypeBox_->currentIndex() + 1;
  std::optional<QString> chosen;
  if (IsImport()) {
    chosen = DialogService::OpenFileName(this, QStringLiteral("Datenimport"), kWizardFileFilter, filterIndex,
                                         QFileInfo(current).absolutePath());
  } else {
    QString preset = current;
    // A name without a suffix gets that of the chosen type: "Kunden" with dBase selected is
    // offered as "Kunden.dbf".
    if (!preset.isEmpty() && QFileInfo(preset).suffix().isEmpty())
      preset += u'.' + QString::fromLatin1(kWizardDefaultExtensions[fileTypeBox_->currentIndex()]);
    chosen = DialogService::SaveFileName(this, QStringLiteral("Datenimport"), kWizardFileFilter, filterIndex, preset);
    // The save dialog asked about overwriting.
    if (chosen) confirmedName_ = *chosen;
  }
  // A cancelled dialog falls back to the name already there, and its format is then applied once
  // more.
  const QString name = chosen ? *chosen : current;
  if (!name.isEmpty()) {
    fileRadio_->setChecked(true);
    fileNameEdit_->setText(name);
    ChangeFileFormat();
  }
  UpdatePages();
}

// The text format page applies to files alone, so it is locked for an ODBC source. The column
// lists are rebuilt in both cases.
void TNvxBatchMoveWizardForm::ApplySourceKind() {
  const bool file = fileRadio_->isChecked();
  pages_->widget(int(TNvxWizardPage::TextFileFormat))->setEnabled(file);
  RebuildColumnLists();
}

void TNvxBatchMoveWizardForm::ChangeFileFormat() {
  ApplySourceKind();
  UpdatePages();
}

// ---- the transfer database

void TNvxBatchMoveWizardForm::ChooseTransferDatabaseName() {
  // "NvxTransfer" and a number no other open database (another wizard's
  // transfer database included) uses.
  const int start = QRandomGenerator::global()->bounded(kWizardTransferNumbers);
  std::string name;
  for (int i = 0;; ++i) {
    // Tries the first hundred numbers once each from a random start, then counts on. A start of 97
    // gives 97, 98, 99, 0 and so on to 96, then 100, 101.
    const int number = i < kWizardTransferNumbers ? (start + i) % kWizardTransferNumbers : i;
    name = "NvxTransfer" + std::to_string(number);
    if (nvx::dataset::NvxFindDatabaseIndex(name) < 0) break;
  }
  transferName_ = name;
  transferDatabase_ = std::make_unique<nvx::dataset::TNvxDatabase>();
  transferDatabase_->SetDatabaseName(transferName_);
  transferTable_ = std::make_unique<nvx::dataset::TNvxTable>();
  // Table and database are tied together by this name alone, so both must be given the same one.
  transferTable_->SetDatabaseName(transferName_);
}

void TNvxBatchMoveWizardForm::PrepareTransferTable() {
  const QFileInfo file(fileNameEdit_->text());
  const std::string folder = file.absolutePath().toStdString();
  // The folder serves as the database and the file's base name as the table: "C:/Daten/Kunden.dat"
  // becomes "C:/Daten" and "Kunden". Only the last suffix is cut off.
  const std::string table = file.completeBaseName().toStdString();
  if (transferDatabase_->Location() != folder || transferTable_->TableName() != table) {
    // The table is closed before its database, and both before they are pointed elsewhere. If the
    // file is unchanged, they are left as they are, open or not.
    transferTable_->Close();
    transferDatabase_->Close();
    transferDatabase_->SetLocation(folder);
    transferTable_->SetTableName(table);
  }
}

// ---- the ODBC source

void TNvxBatchMoveWizardForm::SelectOdbcSource() {
  if (!odbcConnection_) return;
  odbcRadio_->setChecked(true);
  // The old connection ends before the dialog appears, so cancelling leaves the wizard
  // disconnected.
  if (odbcConnection_->Connected()) odbcConnection_->Close();
  TNvxOdbcConnectDialog dialog(this);
  dialog.DataSourceEdit()->setText(QString::fromStdString(odbcConnection_->DataSource()));
  if (DialogService::Exec(dialog) == QDialog::Accepted) {
    repaint();
    try {
      odbcConnection_->Connect(dialog.DataSourceEdit()->text().toStdString(), dialog.UserEdit()->text().toStdString(),
                               dialog.PasswordEdit()->text().toStdString());
    } catch (const std::exception& e) {
      WizardShowMessage(this, QString::fromUtf8(e.what()));
    }
  }
  // Runs after a cancel or a failed connection too, so that lists and pages match the state
  // reached.
  ApplySourceKind();
  UpdatePages();
}

void TNvxBatchMoveWizardForm::OpenOdbcQuery() {
  if (!odbcDataSet_) return;
  try {
    // The old result is closed before the statement is exchanged.
    odbcDataSet_->Close();
    odbcDataSet_->SetCommandText(sqlEdit_->toPlainText().toStdString());
    odbcDataSet_->Open();
  } catch (const std::exception& e) {
    WizardShowMessage(this, QString::fromUtf8(e.what()));
  }
  UpdatePages();
  RebuildColumnLists();
}

void TNvxBatchMoveWizardForm::OdbcStatementEdited() {
  if (!odbcDataSet_) return;
  // An edited statement no longer matches the open result, so the query is closed and its columns
  // leave the lists.
  odbcDataSet_->Close();
  UpdatePages();
  RebuildColumnLists();
  // Comes after UpdatePages, so that the button ends up enabled whatever that call decided.
  continueButton_->setEnabled(true);
}

void TNvxBatchMoveWizardForm::EditOdbcStatement() {
  if (!odbcConnection_) return;
  std::string sql = sqlEdit_->toPlainText().toStdString();
  try {
    platform::odbc::TOdbcConnection& connection = *odbcConnection_;
    EditSQL(
        sql, "", "", {},
        [&connection](const std::string& Table, std::vector<std::string>& Names) {
          connection.GetFieldNames(Table, Names);
        },
        [&connection](std::vector<std::string>& Names, bool System) { connection.GetTableNames(Names, System); },
        this);
  } catch (...) {
    // The editor's failures leave the statement as it was.
  }
  {
    // Holds back the edit's change signal while the text is replaced. OpenOdbcQuery below closes
    // and reopens the query in any case.
    const QSignalBlocker blocker(sqlEdit_);
    sqlEdit_->setPlainText(QString::fromStdString(sql));
  }
  OpenOdbcQuery();
}

} // namespace designers::batchmove
