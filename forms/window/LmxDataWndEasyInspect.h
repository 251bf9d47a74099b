#pragma once
// The object inspector's view of a data window in the form editor: the
// form's published properties (colour, size, table page, validity condition
// and message, the five action texts) with their German names, drop-downs
// with the form's procedures, "<Neues Makro>" and "<Formel-Assistent>".
// Texts of conditions and actions are checked before they are kept.

#include <functional>

#include "controls/core/LmxInspectable.h"

namespace shell::dialogs {
class TLmxExpressionDialog;
}

namespace nvx::forms {

class TLmxFormExpressions;

class TLmxFormInspector final : public controls::ILmxInspectable {
public:
  explicit TLmxFormInspector(TLmxFormExpressions& Expressions) : expressions_(Expressions) {}
  ~TLmxFormInspector() = default;

  // The form's procedures offered for the action properties.
  std::function<void(QStringList& List)> OnGetActionList;
  // Makes a new procedure; may change the name it is given.
  std::function<void(QString& ActionName)> OnNewAction;
  // The application's expression builder (none: one of its own per use).
  shell::dialogs::TLmxExpressionDialog* ExpressionDialog = nullptr;

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  void GetName(const QString& PropName, QString& DisplayName) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

private:
  // The six texts with a drop-down: the validity condition and the actions.
  static bool HasDropDown(const QString& PropName);
  bool EditWithBuilder(const QString& PropName);

  TLmxFormExpressions& expressions_;
};

} // namespace nvx::forms
