#pragma once
// The full-text index wizard: gives a table (the main table) a keyword
// index, or renews one. A keyword index is a keyword table ("Stichwort",
// "Häufigkeit", "Laufende_Nummer"), a Relation column of the main table that
// points to it, and the keywords the data set's keyword-index build takes
// from chosen text columns. Five steps: renew or create, names, columns,
// frequency limit and stop-word file, run.
//
// The main table's settings change only when the run starts; a run whose
// build fails offers to remove the keyword table and column it made; after
// a build the wizard closes by a timer, the window staying responsive.

#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

#include "api/dataset/NvxDataSet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class TFxtBrownieForm : public QDialog {
public:
  explicit TFxtBrownieForm(QWidget* Parent = nullptr);
  ~TFxtBrownieForm() override;

  // Prepares the wizard for Table (not owned); show it only when Ready.
  void SetTable(nvx::dataset::TNvxTable* Table);

  nvx::dataset::TNvxTable* MainTable = nullptr;
  bool CreateNew = true;
  std::string KeywordTableName;
  std::string RelationFieldName;
  int32_t MaxKeywordLength = 20;
  bool UseUnicode = false;
  std::string IndexFields;
  int32_t MaxFrequency = 1000;
  std::string StopWordFile;
  bool Building = false;
  bool Ready = false;
  // How long the finished wizard stays before it closes itself.
  int FinalWaitMs = 3000;
  // The keyword table a run made, or the one being renewed; owned.
  nvx::dataset::TNvxTable* KeywordTable() const noexcept { return keywordTable_.get(); }
  // Whether the run made a new keyword table (named KeywordTableName) that
  // stays: the caller may add it to its project.
  bool MadeKeywordTable() const noexcept { return madeKeywordTable_; }

  enum TStep { Step1, Step2, Step3, Step4, Step5 };
  int CurrentStep() const;
  bool StepVisible(int Step) const;

  void NextBtnClick();
  void PrevBtnClick();
  void ActionTypeSelectClick();
  void FieldSelectEditExit();
  void SearchBtnClick();
  void InsertBtnClick();
  void InsertAllBtnClick();
  void DeleteBtnClick();
  void DeleteAllBtnClick();
  void UpdateButtons();

  QStackedWidget* Steps = nullptr;
  QLabel* InfoLabel = nullptr;
  QRadioButton* RefreshIndexRBtn = nullptr;
  QComboBox* RelTablesComboBox = nullptr;
  QRadioButton* NewIndexRBtn = nullptr;
  QLineEdit* TableSelectEdit = nullptr;
  QLineEdit* FieldSelectEdit = nullptr;
  QSpinBox* MaxLengthSpinEdit = nullptr;
  QLabel* UnicodeInfoLabel = nullptr;
  QCheckBox* UseUnicodeCheckBox = nullptr;
  QListWidget* ColumnsListBox = nullptr;
  QListWidget* FTFieldsListBox = nullptr;
  QPushButton* InsertAllBtn = nullptr;
  QPushButton* InsertBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* DeleteAllBtn = nullptr;
  QSpinBox* UpperLimitEdit = nullptr;
  QLineEdit* ConterWordsFile = nullptr;
  QPushButton* SearchBtn = nullptr;
  QProgressBar* UpdateProgressBar = nullptr;
  QProgressBar* CreateIndexProgressBar = nullptr;
  QPushButton* PrevBtn = nullptr;
  QPushButton* NextBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  void BuildSteps();
  void SetUnicode(bool Value);
  void EvaluateStep1();
  void StoreStep(int Step);
  void GoTo(int Step);
  int NeighbourStep(int Step, int Direction) const;
  void Run();
  bool CreateKeywordTable();
  bool AddRelationColumn();
  // After a failed step of the run: the message (Message, or the failure of
  // the Relation column), and the keyword table and Relation column this run
  // made go again when the user agrees.
  void OfferRemoval(const QString& Message);
  void RemoveMadeParts();
  bool MainHasColumn(const QString& Name) const;
  static void MoveItem(QListWidget& From, QListWidget& To);
  static void MoveAll(QListWidget& From, QListWidget& To);

  std::unique_ptr<nvx::dataset::TNvxTable> keywordTable_;
  bool step1Visible_ = false;
  bool step2Visible_ = true;
  bool madeKeywordTable_ = false;
  bool madeRelationColumn_ = false;
  bool progressSaved_ = false;
  nvx::dataset::TNvxProgressEvent previousProgress_;
  nvx::dataset::TNvxTable* previousFullText_ = nullptr;
  QString failureText_;
};

} // namespace designers
