#pragma once
// The editor of one column definition of the table designer's working copy:
// name and type, and the settings that belong to the type (size, decimal
// places, the 0-or-empty distinction, choices, link target, auto-number
// display and uniqueness, calculation). Every input stores its value when it
// loses the focus; a value the rules refuse is not stored, its message is
// shown and the input shows the stored value again.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace nvx::dataset {
class TNvxDatabase;
class TNvxFieldDef;
class TNvxFieldDefs;
} // namespace nvx::dataset

namespace designers {

class TColumnPropertyEditor : public QWidget {
public:
  explicit TColumnPropertyEditor(QWidget* Parent = nullptr);

  // Offers the database's table names as link targets (none without one).
  void SetDatabase(nvx::dataset::TNvxDatabase* Database);
  void SetFieldDefs(nvx::dataset::TNvxFieldDefs* Defs) noexcept { fieldDefs_ = Defs; }
  nvx::dataset::TNvxFieldDefs* FieldDefs() const noexcept { return fieldDefs_; }
  // Clears the editor and shows Def (none: empty).
  void SetFieldDef(nvx::dataset::TNvxFieldDef* Def);
  nvx::dataset::TNvxFieldDef* FieldDef() const noexcept { return fieldDef_; }
  void Clear();
  bool ReadOnly() const noexcept { return readOnly_; }
  // Edits read-only, type list, check boxes and buttons disabled (or back).
  void SetReadOnly(bool Value);

  // After every stored change.
  std::function<void()> OnChange;
  // The display column of a column that becomes an auto-number column.
  std::function<std::string()> OnGetDefaultDisplay;

  QLineEdit* NameEdit = nullptr;
  QComboBox* DataTypeBox = nullptr;
  QWidget* StringDefPanel = nullptr;
  QLineEdit* SizeEdit = nullptr;
  QWidget* NumericDefPanel = nullptr;
  QCheckBox* NullableCheckBox = nullptr;
  QWidget* FloatDefPanel = nullptr;
  QLineEdit* PrecisionEdit = nullptr;
  QWidget* EnumDefPanel = nullptr;
  QPlainTextEdit* EnumMemo = nullptr;
  QWidget* LinkPanel = nullptr;
  QComboBox* LinkedTableBox = nullptr;
  QToolButton* FileBtn = nullptr;
  QCheckBox* LinkIndexCheckBox = nullptr;
  QWidget* AutoIncPanel = nullptr;
  QComboBox* IndicationComboBox = nullptr;
  QCheckBox* UniqueCheckBox = nullptr;
  QWidget* CalculatedFieldPanel = nullptr;
  QLineEdit* CalcFieldExpressionEdit = nullptr;

  // Storing each input (what leaving it does).
  void NameEditExit();
  void DataTypeBoxChange(int Index);
  void SizeEditExit();
  void NullableCheckBoxExit();
  void PrecisionEditExit();
  void EnumMemoExit();
  void LinkedTableBoxExit();
  void FileBtnClick();
  void LinkIndexCheckBoxExit();
  void UniqueCheckBoxExit();
  void IndicationComboBoxExit();
  void CalcFieldExpressionEditExit();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildPanels();
  void StoreOnExit(QWidget* Input, std::function<void()> Store);
  void ShowDef();
  void HideTypePanels();
  void Changed();
  // Runs Store; a refused value shows its message and the definition again.
  void Guarded(const std::function<void()>& Store);

  nvx::dataset::TNvxDatabase* database_ = nullptr;
  nvx::dataset::TNvxFieldDefs* fieldDefs_ = nullptr;
  nvx::dataset::TNvxFieldDef* fieldDef_ = nullptr;
  bool readOnly_ = false;
  bool showing_ = false;
  std::vector<std::pair<QObject*, std::function<void()>>> exits_;
};

// The value of a size or decimal-places text within First..Last; refused
// with Message otherwise, or with the conversion's message for no integer.
int NvxCheckedInteger(const QString& Text, int First, int Last, const char* Message);
inline constexpr const char* kNvxSizeRange = "Size must be between 1 and 255.";
inline constexpr const char* kNvxPrecisionRange = "Precision must be between 0 and 9.";

} // namespace designers
