#pragma once
// The expression builder ("Formel-Assistent"): lists the project's tables, the
// fields of the chosen table and the language's functions, inserts operators
// and special characters at the caret, and refuses to close with OK while the
// formula does not compile. One instance serves all its users; the checking
// context (table, module, table handle, condition flag) goes back to its
// defaults whenever the dialog closes, so no user inherits another's.

#include <cstdint>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TNvxEasyModule;
namespace nvx::dataset {
class TNvxDataSet;
}

namespace shell::dialogs {

// The text a button of the groups "Operatoren" and "Sonderzeichen" inserts,
// by caption; nothing for the wrapping buttons "( )" and "[ ]".
std::optional<QString> ExpressionButtonText(const QString& Group, const QString& Caption);
// The function names of the language the builder lists: the reserved words
// of the categories 200, 201, 202, 206 and 207, in table order.
QStringList ExpressionFunctionNames();

// The context a user gives for one show.
struct TLmxExpressionContext {
  int CurrentTable = 0;
  TNvxEasyModule* CheckModule = nullptr;
  int32_t CheckTable = 0;
  bool IsCondition = false;
};

class TLmxExpressionDialog : public QDialog {
public:
  explicit TLmxExpressionDialog(QWidget* Parent = nullptr);

  // The project's open tables (kept for the project's life; not owned).
  std::vector<nvx::dataset::TNvxDataSet*> TableList;
  int CurrentTable = 0;
  TNvxEasyModule* CheckModule = nullptr;
  int32_t CheckTable = 0; // a language table handle; 0: none
  bool IsCondition = false;

  void SetFormula(const QString& Text);
  QString GetFormula() const;
  // CurrentTable := the first entry of TableList whose table identification
  // equals Table's (any case), else 0.
  void SelectTable(const nvx::dataset::TNvxDataSet& Table);
  void InsertText(const QString& Text);
  void WrapSelection(const QString& Open, const QString& Close);

  // Sets the whole context, shows the dialog through DialogService and gives
  // its result; the formula is read back with GetFormula.
  int Execute(const TLmxExpressionContext& Context);

  QLineEdit* EditFormula = nullptr;
  QComboBox* ComboBoxTables = nullptr;
  QListWidget* ListBoxFields = nullptr;
  QListWidget* ListBoxFunctions = nullptr;
  QPushButton* ButtonUndoFormula = nullptr;
  QPushButton* ButtonInsertTable = nullptr;
  QPushButton* ButtonInsertField = nullptr;
  QPushButton* ButtonInsertFunction = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void accept() override;
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  QWidget* BuildButtonGroup(const QString& Title, const QStringList& Captions);
  void FillTables();
  void FillFields();
  void InsertField();
  void InsertFunction();
  void InsertTable();
  // Nothing when the formula compiles, else the message to show.
  std::optional<QString> CheckFormula(const QString& Formula);
  std::optional<QString> CheckWithModule(const QString& Formula);
  std::optional<QString> CheckOnTable(const QString& Formula);
  nvx::dataset::TNvxDataSet* SelectedTable() const;
  void ResetContext();

  std::vector<int> comboTables_; // TableList index of each combo box entry
};

} // namespace shell::dialogs
