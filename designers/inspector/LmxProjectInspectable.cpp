/*
 * Answers the controls' inspector by passing each question on to one project object and
 * translating on the way: names and texts from QString to the object's byte strings and back,
 * button kinds and value lists into the controls' types. Nothing is cached, so the object is asked
 * anew each time and must live as long as the adapter is in use.
 */
#include "designers/inspector/LmxProjectInspectable.h"

#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

std::vector<QString> TLmxProjectInspectable::PublishedProperties() const {
  std::vector<QString> names;
  for (const std::string& name : object_.PublishedProperties()) names.push_back(AnsiToQString(name));
  return names;
}

// A property the object can't give yields a null QString, which isEmpty() doesn't tell from an
// empty text.
QString TLmxProjectInspectable::GetPropertyText(const QString& PropName) const {
  std::string text;
  return object_.GetPropertyText(QStringToAnsi(PropName), text) ? AnsiToQString(text) : QString();
}

bool TLmxProjectInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  return object_.SetPropertyText(QStringToAnsi(PropName), QStringToAnsi(Text));
}

bool TLmxProjectInspectable::CallEditor(const QString& PropName, bool& CallDefault) {
  return object_.CallEditor(QStringToAnsi(PropName), CallDefault);
}

bool TLmxProjectInspectable::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  object_.GetEnableExternalEditor(QStringToAnsi(PropName), Enabled);
  return Enabled;
}

// The label is preset before the object is asked, with DisplayName or, if that is empty, the
// property's name. "Width" with an empty DisplayName thus stays "Width" unless the object changes
// it.
void TLmxProjectInspectable::GetName(const QString& PropName, QString& DisplayName) {
  std::string label = QStringToAnsi(DisplayName.isEmpty() ? PropName : DisplayName);
  object_.GetDisplayName(QStringToAnsi(PropName), label);
  DisplayName = AnsiToQString(label);
}

// The two enums are mapped case by case; a kind without a case here shows no button.
controls::TLmxButtonType TLmxProjectInspectable::GetButtonType(const QString& PropName) {
  switch (object_.GetButtonType(QStringToAnsi(PropName))) {
  case TButtonType::btDropDown: return controls::TLmxButtonType::DropDown;
  case TButtonType::btUpDown: return controls::TLmxButtonType::UpDown;
  case TButtonType::btDialog: return controls::TLmxButtonType::Dialog;
  default: return controls::TLmxButtonType::None;
  }
}

// Text works both ways: the object receives the caller's text and may leave it as it is.
void TLmxProjectInspectable::GetValue(const QString& PropName, QString& Text) {
  std::string value = QStringToAnsi(Text);
  object_.GetDisplayValue(QStringToAnsi(PropName), value);
  Text = AnsiToQString(value);
}

QStringList TLmxProjectInspectable::GetValuesList(const QString& PropName) {
  QStringList list;
  // No list and an empty list look the same to the caller.
  if (const auto values = object_.GetValuesList(QStringToAnsi(PropName))) {
    for (const std::string& value : *values) list.append(AnsiToQString(value));
  }
  return list;
}

bool TLmxProjectInspectable::Filter(const QString& PropName) {
  return object_.IsPropertyVisible(QStringToAnsi(PropName));
}

bool TLmxProjectInspectable::GetReadOnly(const QString& PropName) {
  return object_.IsPropertyReadOnly(QStringToAnsi(PropName));
}

bool TLmxProjectInspectable::SetValue(const QString& PropName, const QString& Value) {
  return object_.SetValue(QStringToAnsi(PropName), QStringToAnsi(Value));
}

} // namespace designers
