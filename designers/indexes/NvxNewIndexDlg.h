#pragma once
// The definition of one index of a table: a hierarchical index over a list of
// columns (each ascending or descending, text columns optionally keyed by
// their first characters), or a calculated index over an expression; a name
// and the uniqueness in either case. Loaded with an existing index, it tells
// whether the user changed it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "designers/indexes/NvxIndexDescriptions.h"
#include "platform/dataset/DataSetTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

// Edits a formula over Table, starting from Text: the new text, or none when
// the user cancelled (the caller's expression builder).
using TNvxFormulaEditor = std::function<std::optional<QString>(nvx::dataset::TNvxTable& Table, const QString& Text)>;

class TIndexDefinition : public QDialog {
public:
  explicit TIndexDefinition(QWidget* Parent = nullptr);

  // Fills the column lists and adapts the dialog to the table's level. First.
  void SetTable(nvx::dataset::TNvxTable* Table);
  nvx::dataset::TNvxTable* Table() const noexcept { return table_; }
  bool EditableStringLength() const noexcept { return editableStringLength_; }
  // Before the dialog is shown; "EditableStringLength must be set before
  // displaying this dialog" while it is visible.
  void SetEditableStringLength(bool Value);
  // Loads the index of that name (case blind) from the table's definitions;
  // nothing when there is none.
  void LoadIndex(const std::string& Name);
  // The calculated index's "Formel-Assistent" button edits the expression
  // through Editor; without one the button is off.
  void SetFormulaEditor(TNvxFormulaEditor Editor);

  // ---- results after OK
  std::string IndexName;
  bool Unique = false;
  bool Loaded() const noexcept { return loaded_; }
  bool IsCalculated() const;
  bool IsFulltext() const;
  std::string Expression() const;
  int32_t IndexCapacity() const;
  // 0: all fields ("name:length" where a length is set) joined by ";";
  // 1: the descending ones; 2: the checked full-text columns.
  std::string FieldList(int Kind) const;
  // A full-text index's dictionary: the table chosen, or the new one's name.
  bool NewDictionary() const;
  std::string DictionaryName() const;
  int32_t DictionaryKeywordLength() const;
  // True unless an index was loaded and kind, uniqueness, fields, directions
  // and the name without extension all stayed.
  bool IsChanged() const;

  TIndexDescriptions Descriptions;

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QTabWidget* NewIndexPageControl = nullptr;
  QWidget* IndexSheet = nullptr;
  QWidget* HirarchicTab = nullptr;
  QWidget* CalculatedTab = nullptr;
  QWidget* AdvancedTab = nullptr;
  QWidget* FulltextTab = nullptr;
  QLineEdit* IndexNameEdit = nullptr;
  QRadioButton* HirarchRBtn = nullptr;
  QRadioButton* CalcRBtn = nullptr;
  QRadioButton* FTextRBtn = nullptr;
  QCheckBox* UniqueCheckBox = nullptr;
  QListWidget* ColumnsListBox = nullptr;
  QPushButton* InsertBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* DeleteAllBtn = nullptr;
  QListWidget* DefinitionListBox = nullptr;
  QPushButton* MoveUpBtn = nullptr;
  QPushButton* MoveDownBtn = nullptr;
  QRadioButton* AscendingRBtn = nullptr;
  QRadioButton* DescendingRBtn = nullptr;
  QSpinBox* FieldLengthEdit = nullptr;
  QLabel* FieldLengthLabel = nullptr;
  QLabel* ExpressionInfoLabel = nullptr;
  QLineEdit* IndexInput = nullptr;
  QPushButton* FormulaBtn = nullptr;
  QComboBox* CapacityComboBox = nullptr;
  QLabel* CapacityLabel = nullptr;
  QListWidget* ColumnsCheckListBox = nullptr;
  QComboBox* DictionaryComboBox = nullptr;
  QLineEdit* DicTableNameEdit = nullptr;
  QSpinBox* DicKeywordLenSpinEdit = nullptr;
  QSpinBox* MinRelevanceSpinEdit = nullptr;

  // Handlers, public for the tests' sake as a person's clicks reach them.
  void InsertBtnClick();
  void DeleteBtnClick();
  void DeleteAllBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  void DefinitionListBoxClick();
  void SortdirectionBtnClick();
  void FieldLengthEditChange();
  void CheckVisibleSheet();
  void IndexPropertyChange();
  void FormulaBtnClick();

  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void BuildGeneralSheet();
  void BuildHierarchicSheet();
  void BuildCalculatedSheet();
  void BuildAdvancedSheet();
  void BuildFulltextSheet();
  void RedrawDefinitions(int Selected);
  void ShowColumnList(const std::string& Removed);
  // Size and type of the column an entry names; size 0 when unknown.
  int32_t ColumnSize(const std::string& Entry) const;
  bool IsTextColumn(const std::string& Entry) const;
  bool OkAllowed() const;

  nvx::dataset::TNvxTable* table_ = nullptr;
  TNvxFormulaEditor formulaEditor_;
  bool editableStringLength_ = false;
  bool loaded_ = false;
  bool updatingLength_ = false;
  std::string loadedName_;
  platform::dataset::TIndexOptions loadedOptions_;
  std::string loadedExpression_;
  std::string loadedFields_;
  std::string loadedDescending_;
};

} // namespace designers
