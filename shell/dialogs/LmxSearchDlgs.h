#pragma once
// The dialogs that describe which records of a table to find or change:
// search by condition ("Suchen mit Bedingung": up to three lines of field,
// comparison and value, or a condition typed directly, checked before the
// dialog closes), keyword search ("Suche mit Schlüsselwörtern") and search
// and replace ("Suchen und Ersetzen": a list of field replacements and a
// condition, with the two dialogs above as assistants).

#include <array>
#include <cstdint>

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TNvxEasyModule;
namespace nvx::dataset {
class TNvxDataSet;
}

namespace shell::dialogs {

class TLmxExpressionDialog;

// The replacement list as one text: entries separated by ";", an entry that
// holds a blank, a quote or a ";" in double quotes with inner quotes doubled.
QString JoinReplacementList(const QStringList& Entries);
// The entries of such a text again (quotes protect ";"; empty entries are
// dropped).
QStringList SplitReplacementList(const QString& Text);

class TLmxByConditionDialog : public QDialog {
public:
  static constexpr int kLines = 3;

  explicit TLmxByConditionDialog(QWidget* Parent = nullptr);

  // Remembers the table (not owned) and lists its field definitions, in
  // order, in the three field lists.
  void SetTable(nvx::dataset::TNvxDataSet* Table);
  nvx::dataset::TNvxDataSet* Table() const noexcept { return table_; }
  // The memo's text when typed directly, else the lines that have a field,
  // a comparison and a value: "$field comparison value " each, lines 2 and 3
  // behind their junction and a blank. A text field's value that does not
  // compile as written but does as a text ("Köln", "Bad Homburg") is quoted.
  QString GetCondition() const;
  // 0 select the first match, 1 mark, 2 add to the marks, 3 take from them.
  int Action() const;
  void SetAction(int Action);
  void ClearLine(int Line);
  // Toggles sorted field lists and refills them from the table.
  void ToggleSortedFields();
  bool SortedFields() const noexcept { return sorted_; }

  QTabWidget* PageControl = nullptr;
  std::array<QComboBox*, kLines> FieldComboBoxes{};
  std::array<QComboBox*, kLines> CompareOperatorComboBoxes{};
  std::array<QComboBox*, kLines - 1> JunctionOperatorComboBoxes{};
  std::array<QComboBox*, kLines> ValueComboBoxes{};
  std::array<QToolButton*, kLines> ClearLineButtons{};
  QLabel* SortFieldsLabel = nullptr;
  QCheckBox* UseSearchConditionCheckBox = nullptr;
  QPlainTextEdit* SearchConditionMemo = nullptr;
  QGroupBox* ActionRadioGroup = nullptr;
  QCheckBox* SwitchCheckBox = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  void accept() override;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QWidget* BuildLinesPage();
  QWidget* BuildDirectPage();
  QGroupBox* BuildActionGroup();
  void FillFieldLists();
  void PageChanged(int Index);
  void RememberValues();
  // Nothing when the condition compiles against the database's data sets,
  // else the message to show.
  QString CheckCondition(const QString& Condition) const;
  // The engine's result of compiling the condition: negative on an error.
  int16_t CompileCondition(const QString& Condition) const;
  // The line's value as the condition takes it (see GetCondition).
  QString ConditionValue(const QString& Field, const QString& Compare, const QString& Value) const;
  bool IsTextField(const QString& Field) const;

  nvx::dataset::TNvxDataSet* table_ = nullptr;
  QButtonGroup* actions_ = nullptr;
  bool sorted_ = false;
  int page_ = 0;
};

class TLmxFulltextSearchDialog : public QDialog {
public:
  static constexpr int kKeywords = 3;

  explicit TLmxFulltextSearchDialog(QWidget* Parent = nullptr);

  QString GetKeywordTable() const;
  // The memo's text when typed directly, else the keywords that are not
  // empty joined by " , ".
  QString GetKeywords() const;

  QComboBox* KeywordTablesComboBox = nullptr;
  std::array<QLineEdit*, kKeywords> KeyWordEdits{};
  QCheckBox* DirectInputCheckBox = nullptr;
  QPlainTextEdit* ConditionMemo = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
};

class TLmxSearchReplaceDialog : public QDialog {
public:
  explicit TLmxSearchReplaceDialog(QWidget* Parent = nullptr);

  // The condition assistant (not owned).
  void SetConditionDialog(TLmxByConditionDialog* Dialog) noexcept { conditionDialog_ = Dialog; }
  // The expression assistant, shared by the application (not owned).
  void SetExpressionDialog(TLmxExpressionDialog* Dialog) noexcept { expressionDialog_ = Dialog; }
  void SetModule(TNvxEasyModule* Module) noexcept { module_ = Module; }
  // A language table handle, 0 for none.
  void SetTableHandle(int32_t Handle) noexcept { tableHandle_ = Handle; }
  // The table the replacements are checked on by the expression assistant
  // (not owned; may be null).
  void SetTable(nvx::dataset::TNvxDataSet* Table) noexcept { table_ = Table; }

  void AddExpression();
  void RemoveExpression();
  void RunConditionAssistant();
  void RunExpressionAssistant();
  // The replacements as the window's replace operation takes them.
  QString DelimitedText() const;
  QString Condition() const;

  QPlainTextEdit* MemoCondition = nullptr;
  QPushButton* ButtonConditionAssistent = nullptr;
  QComboBox* ComboBoxFieldNames = nullptr;
  QLineEdit* EditExpression = nullptr;
  QPushButton* ButtonExpressionAssistent = nullptr;
  QPushButton* ButtonAddExpression = nullptr;
  QPushButton* ButtonRemoveExpression = nullptr;
  QListWidget* ListBoxExpressionList = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

private:
  TLmxByConditionDialog* conditionDialog_ = nullptr;
  TLmxExpressionDialog* expressionDialog_ = nullptr;
  TNvxEasyModule* module_ = nullptr;
  int32_t tableHandle_ = 0;
  nvx::dataset::TNvxDataSet* table_ = nullptr;
};

} // namespace shell::dialogs
