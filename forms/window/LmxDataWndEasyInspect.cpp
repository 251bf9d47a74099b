/*
 * Presents the properties of a form to an inspector as text and writes edited text back. Size and
 * colour go straight to the window, while conditions, messages and action texts go through
 * expressions_; the inspector keeps no copy of the values. HasDropDown decides which properties
 * offer a list, and SetValue handles the two list entries that start an action instead of being a
 * value. Both of these, a new macro and the formula builder, store their result through
 * SetPropertyText.
 */
#include "forms/window/LmxDataWndEasyInspect.h"

#include <optional>

#include <QPalette>

#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxExpressionDlg.h"

namespace nvx::forms {

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Blanks around the number are allowed and anything else is refused: " 12 " gives 12, "12px" fails
// and leaves Value at 0.
bool InspectIntegerText(const QString& Text, int& Value) {
  bool valid = false;
  Value = Text.trimmed().toInt(&valid);
  return valid;
}

} // namespace

std::vector<QString> TLmxFormInspector::PublishedProperties() const { return FormPropertyNames(); }

QString TLmxFormInspector::GetPropertyText(const QString& PropName) const {
  const TLmxDataWindow& window = expressions_.Window();
  // Written as a signed number, the form in which SetPropertyText reads it back.
  if (PropName == u"Color")
    return QString::number(static_cast<int32_t>(window.FormColor()));
  if (PropName == u"Width")
    return QString::number(window.width());
  if (PropName == u"Height")
    return QString::number(window.height());
  if (PropName == u"TablePage")
    return QString::number(window.TablePage());
  if (PropName == u"ValidityCondition")
    return AnsiToQString(expressions_.Texts().ValidityCondition);
  if (PropName == u"ValidityErrorMessage")
    return AnsiToQString(expressions_.Texts().ValidityErrorMessage);
  // Names not handled above are tried as actions; one that is no action either gives an empty
  // text.
  if (const std::optional<std::string> action = expressions_.ActionText(PropName))
    return AnsiToQString(*action);
  return {};
}

bool TLmxFormInspector::SetPropertyText(const QString& PropName, const QString& Text) {
  TLmxDataWindow& window = expressions_.Window();
  int number = 0;
  if (PropName == u"Color") {
    if (!InspectIntegerText(Text, number))
      return false;
    window.SetFormColor(static_cast<TColor>(number));
    return true;
  }
  if (PropName == u"Width" || PropName == u"Height") {
    // A negative size is refused before the window is touched.
    if (!InspectIntegerText(Text, number) || number < 0)
      return false;
    // Only one side changes: "300" for Width on a window of 500 by 400 asks for 300 by 400.
    if (PropName == u"Width")
      window.resize(number, window.height());
    else
      window.resize(window.width(), number);
    return true;
  }
  // The setter's own verdict is returned, so a refused condition shows up as false, whereas the
  // message below is accepted without a check.
  if (PropName == u"ValidityCondition")
    return expressions_.SetValidityCondition(QStringToAnsi(Text));
  if (PropName == u"ValidityErrorMessage") {
    expressions_.SetValidityErrorMessage(QStringToAnsi(Text));
    return true;
  }
  return expressions_.SetActionText(PropName, QStringToAnsi(Text));
}

bool TLmxFormInspector::CallEditor(const QString& /*PropName*/, bool& CallDefault) {
  CallDefault = true;
  return false;
}

bool TLmxFormInspector::GetEnableExternalEditor(const QString& /*PropName*/, bool& Enabled) {
  Enabled = false;
  return false;
}

void TLmxFormInspector::GetName(const QString& PropName, QString& DisplayName) {
  // A property without a caption is shown under its own name.
  DisplayName = FormPropertyCaption(PropName).value_or(PropName);
}

bool TLmxFormInspector::HasDropDown(const QString& PropName) {
  return PropName == u"ValidityCondition" || IsFormActionProperty(PropName);
}

controls::TLmxButtonType TLmxFormInspector::GetButtonType(const QString& PropName) {
  if (PropName == u"Color")
    return controls::TLmxButtonType::Dialog;
  return HasDropDown(PropName) ? controls::TLmxButtonType::DropDown : controls::TLmxButtonType::None;
}

void TLmxFormInspector::GetValue(const QString& /*PropName*/, QString& /*Text*/) {}

QStringList TLmxFormInspector::GetValuesList(const QString& PropName) {
  QStringList list;
  // Without a handler for the action list the drop-down stays empty.
  if (HasDropDown(PropName) && OnGetActionList)
    OnGetActionList(list);
  return list;
}

// Having a caption is what makes a property visible; one added without a caption is filtered out.
bool TLmxFormInspector::Filter(const QString& PropName) { return FormPropertyCaption(PropName).has_value(); }

bool TLmxFormInspector::GetReadOnly(const QString& /*PropName*/) { return false; }

bool TLmxFormInspector::SetValue(const QString& PropName, const QString& Value) {
  if (!HasDropDown(PropName))
    return false;
  // This entry and the one below are commands, not values. Any other choice returns false, and
  // nothing is stored here.
  if (Value == u"<Neues Makro>") {
    // EasyOnOpen gives FormOnOpen.
    QString name = QStringLiteral("Form") + PropName.mid(4);
    // The handler is told the name before the property refers to it. Without a handler the name is
    // still stored.
    if (OnNewAction)
      OnNewAction(name);
    SetPropertyText(PropName, name);
    return true;
  }
  if (Value == u"<Formel-Assistent>") {
    // The choice counts as handled even when the builder is cancelled; the property then keeps its
    // text.
    EditWithBuilder(PropName);
    return true;
  }
  return false;
}

bool TLmxFormInspector::EditWithBuilder(const QString& PropName) {
  // Filled only when no ExpressionDialog is supplied. It must live to the end of the method,
  // because dialog points into it and the formula is read after Execute.
  std::optional<shell::dialogs::TLmxExpressionDialog> own;
  shell::dialogs::TLmxExpressionDialog* dialog = ExpressionDialog;
  nvx::dataset::TNvxTable* table = expressions_.Window().Table();
  if (dialog == nullptr) {
    dialog = &own.emplace(&expressions_.Window());
    if (table != nullptr)
      dialog->TableList.push_back(table);
  }
  dialog->SetFormula(GetPropertyText(PropName));
  // A supplied dialog may still hold the table of an earlier use, so the choice is reset before
  // the window's table is selected.
  dialog->CurrentTable = 0;
  if (table != nullptr)
    dialog->SelectTable(*table);
  // The builder checks the formula with the window's module, as the
  // property's setter does afterwards.
  TNvxEasyModule* module = nullptr;
  try {
    expressions_.PrepareModuleTables();
    // Taken only after the tables are prepared, so the builder never gets a module whose
    // preparation failed.
    module = &expressions_.Window().Module();
  } catch (const std::exception&) {
    module = nullptr; // the builder checks on the table alone
  }
  const bool confirmed = dialog->Execute({.CurrentTable = dialog->CurrentTable,
                                          .CheckModule = module,
                                          .IsCondition = PropName == u"ValidityCondition"}) == QDialog::Accepted;
  // A cancel skips the setter and leaves the property alone. After a confirmation the result is
  // still false if the setter refuses the formula.
  return confirmed && SetPropertyText(PropName, dialog->GetFormula());
}

} // namespace nvx::forms
