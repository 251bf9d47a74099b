#pragma once
// What a data window computes in its language module: formula labels, enable
// conditions, the form's validity condition and its action texts. Before any
// expression runs, the module gets the cursors of the window's table, of its
// linked tables and of the project's other open tables.
//
// The window calls one method per moment: FormBuilt after building its
// controls, RecordChanged after moving to another record, ModesChanged after
// its edit or append mode changed, and CheckBeforePost before a record is
// posted. Errors are shown (the expression error dialog, or a message) and
// never stop the window: an enable condition that fails counts as met, and
// the failure is also written to the hints page.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "foundation/NvxVariant.h"

class QVariant;
class TNvxEasyModule;
namespace controls {
class ILmxMaskControl;
class TLmxFormulaLabel;
} // namespace controls
namespace nvx::dataset {
class ENorvexExpressionError;
class TNvxTable;
} // namespace nvx::dataset
namespace platform::ui {
class HelpRouter;
}
namespace shell::dialogs {
class TLmxKavoExpressionErrorDialog;
}

namespace nvx::forms {

class TLmxDataWindow;
class TLmxMask;

// The form's texts that a program or the inspector may change while the
// window is open.
struct TLmxFormTexts {
  std::string ValidityCondition;
  std::string ValidityErrorMessage;
  std::string OnOpen;
  std::string OnClose;
  std::string OnEnter;
  std::string OnLeave;
  std::string OnAfterLeave;
};

// The form's published properties in order, and their German names.
const std::vector<QString>& FormPropertyNames();
std::optional<QString> FormPropertyCaption(const QString& PropName);
// EasyOnOpen, EasyOnClose, EasyOnEnter, EasyOnExit, EasyAfterExit.
bool IsFormActionProperty(const QString& PropName);

// A value of the language as the controls format it: null and empty give an
// invalid QVariant, numbers stay numbers, everything else its text.
QVariant LanguageValueToVariant(const TNvxVariant& Value);

class TLmxFormExpressions {
public:
  explicit TLmxFormExpressions(TLmxDataWindow& Window);
  TLmxFormExpressions(const TLmxFormExpressions&) = delete;
  TLmxFormExpressions& operator=(const TLmxFormExpressions&) = delete;

  // The window's linked tables, in the window's order (not owned).
  std::vector<nvx::dataset::TNvxTable*> LinkedTables;
  // The project's open tables (the frame's list; not owned).
  std::vector<nvx::dataset::TNvxTable*> ProjectTables;
  // The frame's hints page.
  std::function<void(const QString& Text)> OnHint;
  // The frame's preparation of the module (its used units), after its
  // tables and before any expression or action runs in it.
  std::function<void(TNvxEasyModule& Module)> OnPrepareModule;
  // The application's expression error dialog (none: one of its own per
  // error) and the help router its help goes through.
  shell::dialogs::TLmxKavoExpressionErrorDialog* ErrorDialog = nullptr;
  platform::ui::HelpRouter* HelpRouter = nullptr;

  // ---- moments of the window
  // Takes the form's texts over and applies the enable states (over an open
  // table, or when there is none).
  void FormBuilt();
  // Refreshes the formula labels, then the enable states.
  void RecordChanged();
  // Applies the enable states, then refreshes the formula labels.
  void ModesChanged();
  // The form's validity condition before a post: false (after a message, or
  // after the error dialog when the condition fails to run) refuses the post.
  bool CheckBeforePost();

  // ---- expressions
  // Empties the module's table list and fills it: the window's table (opened
  // and brought to its current record), the linked tables likewise, then the
  // project's open tables whose identification is not among them, unchanged.
  // The window's tables become the module's own, so that expressions see
  // their changes not yet posted.
  void PrepareModuleTables();
  // The module ready to run a text of the window: its tables (a failure is
  // hinted), then OnPrepareModule.
  void PrepareModule();
  // The value of Text (code page 1252); an empty text gives the empty string.
  // Callers prepare the module first. Errors raise.
  void Evaluate(const std::string& Text, TNvxVariant& Value);
  // True for an empty text and after an error (shown, and hinted).
  bool EvaluateCondition(const std::string& Text, const std::string& ElementName, const QString& PropertyName);
  // Whether Text compiles as a condition (true for an empty text); errors are
  // shown.
  bool CheckFormCondition(const std::string& Text);
  // Whether Text compiles as statements (true for an empty text); errors are
  // shown naming ElementName and PropertyName.
  bool CheckFormAction(const std::string& Text, const QString& ElementName, const QString& PropertyName);
  void ShowExpressionError(const nvx::dataset::ENorvexExpressionError& Error, const QString& ElementName,
                           const QString& PropertyName);
  void RefreshFormulaLabel(controls::TLmxFormulaLabel& Label);
  void RefreshFormulas();
  // Automatic entry disables; enabled only for new records follows append
  // mode; else the enable condition decides.
  void ApplyControlEnabled(controls::ILmxMaskControl& Control);
  // Every control, then the tab sheets of the page control.
  void ApplyControlsEnabled();

  // ---- the form's texts (code page 1252)
  const TLmxFormTexts& Texts() const noexcept { return texts_; }
  // The new condition replaces the old one only when it compiles.
  bool SetValidityCondition(const std::string& Text);
  void SetValidityErrorMessage(const std::string& Text) { texts_.ValidityErrorMessage = Text; }
  // An action text by its published name (EasyOnOpen ... EasyAfterExit);
  // the new text is kept only when it compiles. False for other names.
  bool SetActionText(const QString& PropName, const std::string& Text);
  std::optional<std::string> ActionText(const QString& PropName) const;
  // Writes the texts into the form definition (before it is saved).
  void StoreFormTexts(TLmxMask& Form) const;

  TLmxDataWindow& Window() const noexcept { return window_; }

private:
  // The condition's result; nothing when it failed to run (reported).
  std::optional<bool> TestCondition(const std::string& Text, const std::string& ElementName,
                                    const QString& PropertyName);
  void RegisterModuleTable(nvx::dataset::TNvxTable& Table, std::vector<std::string>& Names);
  int32_t ContextObject() const;
  void Hint(const QString& Text) const;
  void ShowError(const QString& Text) const;

  TLmxDataWindow& window_;
  TLmxFormTexts texts_;
};

} // namespace nvx::forms
