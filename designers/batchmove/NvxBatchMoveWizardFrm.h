#pragma once
// TNvxBatchMoveWizardForm, "Norvex Import/Export Assistent": the modal
// wizard that moves records between a table of the program and a separated
// text file, a dBase table, an XML data packet, another native table or (on
// import) the result of an SQL statement on an ODBC data source. It only
// collects settings; one TNvxBatchMove does the reading and writing.
//
// Pages, in order: data source, text format / preview, column mapping,
// import/export mode, transfer; only Zurück and Weiter change them. The
// wizard is split over NvxBatchMoveWizardFrm.cpp (window, pages and
// navigation), ...Source.cpp (data set, directions, the other side, the
// ODBC source), ...Preview.cpp (column lists and previews), ...Mapping.cpp
// (column assignment) and ...Transfer.cpp.
//
// Sound where a careless order would lose data: "Inhalt der Zieltabelle
// ersetzen" lets the batch move's replacing mode check the source and the
// mappings and replace the records only when the whole move succeeded; the
// export preview is written by the text writer itself and puts the working
// table's current record back; exporting into an existing native table
// says in its question that the table will be replaced.
//
// Use: create, optionally UseTableCopy = false, SetLinksAsNumbers,
// SetDataSet, SetDirections, then run it (DialogService::Exec, or
// NvxRunBatchMoveWizard for the data window's commands).

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "designers/batchmove/NvxColumnMapping.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace nvx::dataset {
class TNvxDataSet;
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset
namespace nvx::external {
class TNvxBatchMove;
}
namespace platform::odbc {
class TOdbcConnection;
class TOdbcDataSet;
} // namespace platform::odbc

namespace designers::batchmove {

enum class TNvxWizardPage : uint8_t { DataSource, TextFileFormat, ColumnMapping, BatchMode, Transfer };
inline constexpr int kNvxWizardPageCount = 5;

class TNvxBatchMoveWizardForm : public QDialog {
public:
  explicit TNvxBatchMoveWizardForm(QWidget* Owner = nullptr);
  ~TNvxBatchMoveWizardForm() override;

  // Work on an own copy of a given table (true after construction); set
  // before SetDataSet.
  bool UseTableCopy = true;
  void SetLinksAsNumbers(bool Value);
  // The data set to move records of; a data set that is no table can only
  // be exported.
  void SetDataSet(nvx::dataset::TNvxDataSet* DataSet);
  // 0 import only, 1 export only, anything else both.
  void SetDirections(int Mode);

  // The working data set (the copy or the given one) and the batch move.
  nvx::dataset::TNvxDataSet* WorkingDataSet() const noexcept { return working_; }
  nvx::external::TNvxBatchMove& BatchMove() const noexcept { return *batchMove_; }
  // The name of the transfer database (unique among the open databases).
  const std::string& TransferDatabaseName() const noexcept { return transferName_; }

  // ---- navigation (what Weiter and Zurück do)
  TNvxWizardPage CurrentPage() const;
  bool PageVisible(TNvxWizardPage Page) const { return pageVisible_[static_cast<int>(Page)]; }
  void GoNext();
  void GoBack();

  // ---- the controls, by the names the wizard gives them
  QStackedWidget* Pages() const noexcept { return pages_; }
  QPushButton* BackButton() const noexcept { return backButton_; }
  QPushButton* ContinueButton() const noexcept { return continueButton_; }
  QPushButton* CloseButton() const noexcept { return closeButton_; }
  QRadioButton* ExportRadioButton() const noexcept { return exportRadio_; }
  QRadioButton* ImportRadioButton() const noexcept { return importRadio_; }
  QRadioButton* ExportAllBtn() const noexcept { return exportAllBtn_; }
  QRadioButton* ExportFilteredBtn() const noexcept { return exportFilteredBtn_; }
  QRadioButton* OdbcRadioButton() const noexcept { return odbcRadio_; }
  QPushButton* SelectOdbcBtn() const noexcept { return selectOdbcBtn_; }
  QLabel* ConnectedLabel() const noexcept { return connectedLabel_; }
  QPlainTextEdit* SQLEdit() const noexcept { return sqlEdit_; }
  QToolButton* SQLEditBtn() const noexcept { return sqlEditBtn_; }
  QRadioButton* FileRadioButton() const noexcept { return fileRadio_; }
  QLineEdit* FileNameEdit() const noexcept { return fileNameEdit_; }
  QToolButton* BrowseButton() const noexcept { return browseButton_; }
  QComboBox* FileTypeComboBox() const noexcept { return fileTypeBox_; }
  QCheckBox* FieldnamesCheckbox() const noexcept { return fieldNamesBox_; }
  QComboBox* QuoteBox() const noexcept { return quoteBox_; }
  QComboBox* SeparatorBox() const noexcept { return separatorBox_; }
  QComboBox* CharSetBox() const noexcept { return charSetBox_; }
  QLabel* PreviewLabel() const noexcept { return previewLabel_; }
  QTreeWidget* ImportListView() const noexcept { return importListView_; }
  QPlainTextEdit* TextFileMemo() const noexcept { return textFileMemo_; }
  QListWidget* MappingsListBox() const noexcept { return mappingsList_; }
  QListWidget* SourceColumnsListBox() const noexcept { return sourceColumnsList_; }
  QPushButton* AssignAllButton() const noexcept { return assignAllButton_; }
  QPushButton* AssignButton() const noexcept { return assignButton_; }
  QPushButton* UnassignButton() const noexcept { return unassignButton_; }
  QPushButton* UnassignAllButton() const noexcept { return unassignAllButton_; }
  QRadioButton* NameAssignRadioButton() const noexcept { return nameAssignRadio_; }
  QRadioButton* SortedAssignRadioButton() const noexcept { return sortedAssignRadio_; }
  QPushButton* AutoAssignBtn() const noexcept { return autoAssignBtn_; }
  QCheckBox* RecalcAutoIncBox() const noexcept { return recalcAutoIncBox_; }
  QRadioButton* AppendRadioButton() const noexcept { return appendRadio_; }
  QRadioButton* CopyRadioButton() const noexcept { return copyRadio_; }
  QRadioButton* UpdateRadioButton() const noexcept { return updateRadio_; }
  QRadioButton* AppendUpdateRadioButton() const noexcept { return appendUpdateRadio_; }
  QRadioButton* DeleteRadioButton() const noexcept { return deleteRadio_; }
  QComboBox* TableIndexComboBox() const noexcept { return tableIndexBox_; }
  QLineEdit* FilterEdit() const noexcept { return filterEdit_; }
  QProgressBar* BatchMoveProgressBar() const noexcept { return progressBar_; }
  QPlainTextEdit* ResultMemo() const noexcept { return resultMemo_; }

  // The source column list (the other side's column names, in order).
  const QStringList& SourceColumns() const noexcept { return sourceColumns_; }
  // The mapping lines the transfer would send now.
  std::vector<std::string> MappingText() const;

  // ---- the ODBC source
  platform::odbc::TOdbcConnection& OdbcConnection() const noexcept { return *odbcConnection_; }
  platform::odbc::TOdbcDataSet& OdbcDataSet() const noexcept { return *odbcDataSet_; }
  // Asks for data source, user and password and connects (SelectOdbcBtn).
  void SelectOdbcSource();
  // Runs the statement of SQLEdit; a failure is shown with its message.
  void OpenOdbcQuery();
  // The SQL editor on SQLEdit's statement (SQLEditBtn).
  void EditOdbcStatement();

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  // NvxBatchMoveWizardFrm.cpp
  void BuildWindow();
  QWidget* BuildDataSourcePage();
  QWidget* BuildTextFormatPage();
  QWidget* BuildMappingPage();
  QWidget* BuildBatchModePage();
  QWidget* BuildTransferPage();
  void ConnectSignals();
  // Runs Action; a failure that escapes it is shown, never left to the event loop.
  void Guarded(const std::function<void()>& Action);
  void UpdatePages();
  int NextVisiblePage(int From, int Step) const;
  void ShowPage(int Index);
  void PageShown(TNvxWizardPage Page);

  // NvxBatchMoveWizardSource.cpp
  void SetTable(nvx::dataset::TNvxTable& Table);
  void CaptionRangeButtons();
  QString WorkingFilterText() const;
  void DirectionChanged();
  bool IsImport() const;
  bool OtherSideReady();
  bool ExportConfirmed(const QString& Name);
  void FileNameChanged();
  void FileNameLeft();
  void Browse();
  void ApplySourceKind();
  void ChangeFileFormat();
  void PrepareTransferTable();
  void OdbcStatementEdited();
  void ChooseTransferDatabaseName();

  // NvxBatchMoveWizardPreview.cpp
  void CopyTextOptions();
  void RebuildColumnLists();
  void ListTextColumns();
  void ListDBaseColumns();
  void ListNativeColumns();
  void ShowImportPreview();
  void ShowExportPreview();
  void RefreshPreview();

  // NvxBatchMoveWizardMapping.cpp
  void ShowMapping();
  void MappingAction(void (TNvxColumnMapping::*Action)());
  void AutoAssign();
  void MappingPageShown();
  bool IsAutoIncTarget(const QString& Target) const;

  // NvxBatchMoveWizardTransfer.cpp
  void RunTransfer();
  void ConfigureFileSide();
  void PrepareNativeExport();
  void FillIndexList();

  std::unique_ptr<nvx::external::TNvxBatchMove> batchMove_;
  std::unique_ptr<nvx::dataset::TNvxTable> ownCopy_;
  nvx::dataset::TNvxDataSet* given_ = nullptr;
  nvx::dataset::TNvxDataSet* working_ = nullptr;
  std::string transferName_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> transferDatabase_;
  std::unique_ptr<nvx::dataset::TNvxTable> transferTable_;
  std::unique_ptr<platform::odbc::TOdbcConnection> odbcConnection_;
  std::unique_ptr<platform::odbc::TOdbcDataSet> odbcDataSet_;
  QStringList sourceColumns_;
  TNvxColumnMapping mapping_;
  QString confirmedName_;
  // A name whose overwriting was refused: not asked about again until the
  // name changes or Weiter is pressed.
  QString refusedName_;
  bool exportOnly_ = false;
  bool pageVisible_[kNvxWizardPageCount] = {true, false, false, false, false};
  bool destroying_ = false;

  QStackedWidget* pages_ = nullptr;
  QPushButton* backButton_ = nullptr;
  QPushButton* continueButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QRadioButton* exportRadio_ = nullptr;
  QRadioButton* importRadio_ = nullptr;
  QRadioButton* exportAllBtn_ = nullptr;
  QRadioButton* exportFilteredBtn_ = nullptr;
  QRadioButton* odbcRadio_ = nullptr;
  QPushButton* selectOdbcBtn_ = nullptr;
  QLabel* connectedLabel_ = nullptr;
  QLabel* statementLabel_ = nullptr;
  QPlainTextEdit* sqlEdit_ = nullptr;
  QToolButton* sqlEditBtn_ = nullptr;
  QRadioButton* fileRadio_ = nullptr;
  QLineEdit* fileNameEdit_ = nullptr;
  QToolButton* browseButton_ = nullptr;
  QComboBox* fileTypeBox_ = nullptr;
  QCheckBox* fieldNamesBox_ = nullptr;
  QLabel* quoteLabel_ = nullptr;
  QComboBox* quoteBox_ = nullptr;
  QLabel* separatorLabel_ = nullptr;
  QComboBox* separatorBox_ = nullptr;
  QLabel* charSetLabel_ = nullptr;
  QComboBox* charSetBox_ = nullptr;
  QLabel* previewLabel_ = nullptr;
  QTreeWidget* importListView_ = nullptr;
  QPlainTextEdit* textFileMemo_ = nullptr;
  QListWidget* mappingsList_ = nullptr;
  QListWidget* sourceColumnsList_ = nullptr;
  QPushButton* assignAllButton_ = nullptr;
  QPushButton* assignButton_ = nullptr;
  QPushButton* unassignButton_ = nullptr;
  QPushButton* unassignAllButton_ = nullptr;
  QRadioButton* nameAssignRadio_ = nullptr;
  QRadioButton* sortedAssignRadio_ = nullptr;
  QPushButton* autoAssignBtn_ = nullptr;
  QCheckBox* recalcAutoIncBox_ = nullptr;
  QRadioButton* appendRadio_ = nullptr;
  QRadioButton* copyRadio_ = nullptr;
  QRadioButton* updateRadio_ = nullptr;
  QRadioButton* appendUpdateRadio_ = nullptr;
  QRadioButton* deleteRadio_ = nullptr;
  QComboBox* tableIndexBox_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPlainTextEdit* resultMemo_ = nullptr;
};

// The data window's commands: Export (only export, on the window's table
// itself, links as numbers) or import (only import, on a copy). The result
// of the modal run.
enum class TNvxWizardDirection : uint8_t { Import, Export };
int NvxRunBatchMoveWizard(QWidget* Owner, nvx::dataset::TNvxDataSet& Table, TNvxWizardDirection Direction);

} // namespace designers::batchmove
