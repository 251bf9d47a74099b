#pragma once
// The three small modal dialogs that serve the running of programs: the
// Norscript error dialog (a compile or run-time error with module, line,
// column, source line and reason), the expression error dialog (an error in
// an expression of a form element) and the macro dialog (the parameterless
// procedures of a module, to run or debug one). The application keeps one of
// each; its caller fills it and shows it through DialogService.
//
// Error numbers are kept as the host reports them (the engine's number
// negated); captions and help topics show the engine's number.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class EEasyCompiler;
class EEasyRuntime;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TNvxEasyModule;
namespace nvx::dataset {
class ENorvexExpressionError;
}
namespace platform::ui {
class HelpRouter;
}

namespace shell::dialogs {

// Title + " [n]" with n the engine's error number (ErrorNumber negated).
QString ErrorCaption(const QString& Title, int ErrorNumber);
// "ctxErr%.3d" with the engine's error number.
QString ErrorHelpTopic(int ErrorNumber);

// What the two error dialogs share: reason memo, source line, a second edit,
// the position label, the help and close buttons, the caption's title and
// the error number.
class TLmxErrorDialogBase : public QDialog {
public:
  void SetTitle(const QString& Text);
  void SetErrorNumber(int Number);
  void SetReason(const QString& Text);
  void SetHelpRouter(platform::ui::HelpRouter* Router) noexcept { router_ = Router; }

  int ErrorNumber() const noexcept { return errorNumber_; }
  QString HelpTopic() const { return ErrorHelpTopic(errorNumber_); }
  // Asks the help router for the error's topic; false without a router or
  // when the router cannot show it.
  bool ShowHelp();

  QPlainTextEdit* ReasonMemo = nullptr;
  QLineEdit* ErrorLineEdit = nullptr;
  QLineEdit* ModulEdit = nullptr;
  QLabel* PositionLabel = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* OKBtn = nullptr;

protected:
  TLmxErrorDialogBase(QWidget* Parent, const QString& Caption, const QString& LineLabel, const QString& SecondLabel,
                      const QString& PositionText, QLineEdit* PositionEdit);
  QLineEdit* positionEdit_ = nullptr; // the edit beside PositionLabel, if any

private:
  QString title_;
  int errorNumber_ = 0;
  platform::ui::HelpRouter* router_ = nullptr;
};

class TLmxNorscriptErrorDialog : public TLmxErrorDialogBase {
public:
  explicit TLmxNorscriptErrorDialog(QWidget* Parent = nullptr);

  void SetLine(int Line);
  void SetColumn(int Column);
  void SetModule(const QString& Text);
  void SetSourceLine(const QString& Text);
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }

  // How the frame fills the dialog for a compile or a run-time error.
  void FillCompileError(const EEasyCompiler& Error);
  void FillRuntimeError(const EEasyRuntime& Error);

private:
  void ShowPosition();
  int line_ = 0;
  int column_ = 0;
};

class TLmxKavoExpressionErrorDialog : public TLmxErrorDialogBase {
public:
  explicit TLmxKavoExpressionErrorDialog(QWidget* Parent = nullptr);

  void SetBehind(const QString& Text);
  void SetExpression(const QString& Text);
  // How a data window fills the dialog for an error in the expression of
  // element ElementName of its form FormName.
  void FillExpressionError(const QString& FormName, const QString& ElementName,
                           const nvx::dataset::ENorvexExpressionError& Error);

  QLineEdit* ElementEdit = nullptr;
};

// One procedure of a module as the macro dialog sees it.
struct TLmxProcedure {
  std::string Name;
  std::string Parameters;
};

// The procedures of a compiled module, in the module's order.
std::vector<TLmxProcedure> ModuleProcedures(TNvxEasyModule& Module);
// The names the macro dialog lists: procedures without parameters other than
// OnOpenProject and OnCloseProject (any case), sorted.
QStringList MacroNames(const std::vector<TLmxProcedure>& Procedures);

// Modal results of the macro dialog.
inline constexpr int kMacroRun = 6;
inline constexpr int kMacroDebug = 7;
inline constexpr int kMacroCancel = 2;

class TLmxProcedureDialog : public QDialog {
public:
  using TProcedureSource = std::function<std::vector<TLmxProcedure>()>;

  explicit TLmxProcedureDialog(QWidget* Parent = nullptr);

  // The module whose procedures the dialog lists (not owned; none: an
  // empty list).
  void SetModule(TNvxEasyModule* Module);
  // Lists the procedures Source gives instead of a module's.
  void SetProcedureSource(TProcedureSource Source) { source_ = std::move(Source); }

  QListWidget* ProcedureListBox = nullptr;
  QPushButton* DebugButton = nullptr;
  QPushButton* RunButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FillList();
  TProcedureSource source_;
};

// The macro the user chose, and whether to debug it.
struct TLmxMacroChoice {
  QString Name;
  bool Debug = false;
};

// Shows the dialog through DialogService: nothing when cancelled or when no
// macro is selected.
std::optional<TLmxMacroChoice> ChooseMacro(TLmxProcedureDialog& Dialog);

} // namespace shell::dialogs
