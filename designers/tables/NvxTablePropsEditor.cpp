/*
 * Shows a TNvxTableProperties in a column of inputs and writes each edit back on its own. Leaving
 * an input, or choosing an entry of the two lists, runs that input's Exit method through Guarded,
 * which holds back stores while the inputs are being filled or are read-only and turns a refusal
 * into a message. ShowProperties is the way back from the settings to the inputs. SetProperties
 * has to come before an Exit method is called directly, since those use the pointer unchecked.
 */
#include "designers/tables/NvxTablePropsEditor.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "designers/tables/NvxTableProperties.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

TTablePropertyEditor::TTablePropertyEditor(QWidget* Parent) : QWidget(Parent) {
  setObjectName(u"TablePropertyEditor"_qs);
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName(u"Panel1"_qs);
  auto* layout = new QVBoxLayout(panel);
  const auto addRow = [panel, layout](const QString& Caption, QWidget* Input) {
    auto* label = new QLabel(Caption, panel);
    label->setBuddy(Input);
    layout->addWidget(label);
    layout->addWidget(Input);
  };
  TablenameEdit = new QLineEdit(panel);
  TablenameEdit->setReadOnly(true);
  addRow(u"Name der Tabelle"_qs, TablenameEdit);
  DatabaseNameEdit = new QLineEdit(panel);
  DatabaseNameEdit->setReadOnly(true);
  addRow(u"Name der Datenbank"_qs, DatabaseNameEdit);
  PasswordEdit = new QLineEdit(panel);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  addRow(u"Passwort"_qs, PasswordEdit);
  KeyEdit = new QLineEdit(panel);
  addRow(u"Schlüssel"_qs, KeyEdit);
  MethodComboBox = new QComboBox(panel);
  // Entries are added in enum order, so that an entry's index is the method's value;
  // ShowProperties and MethodComboBoxExit cast between the two and need the methods numbered from
  // 0 without gaps.
  for (int method = temDefault; method <= temRijndael; ++method)
    MethodComboBox->addItem(QString::fromUtf16(NvxEncryptionMethodName(static_cast<TNvxEncryptionMethod>(method))));
  addRow(u"Verschlüsselung"_qs, MethodComboBox);
  TableLevelComboBox = new QComboBox(panel);
  TableLevelComboBox->addItems({u"1"_qs, u"2"_qs, u"3"_qs});
  addRow(u"Tabellenversion"_qs, TableLevelComboBox);
  LangDriverEdit = new QLineEdit(panel);
  addRow(u"Sprachtreiber"_qs, LangDriverEdit);
  layout->addStretch(1);
  outer->addWidget(panel);
  // Just the inputs that store something are watched; table name and database name are display
  // only.
  for (QWidget* input : {static_cast<QWidget*>(PasswordEdit), static_cast<QWidget*>(KeyEdit),
                         static_cast<QWidget*>(MethodComboBox), static_cast<QWidget*>(TableLevelComboBox),
                         static_cast<QWidget*>(LangDriverEdit)})
    input->installEventFilter(this);
  // Choosing a level or a method counts at once, as leaving the list would.
  connect(TableLevelComboBox, &QComboBox::activated, this, [this] { Guarded([this] { TableLevelComboBoxExit(); }); });
  connect(MethodComboBox, &QComboBox::activated, this, [this] { Guarded([this] { MethodComboBoxExit(); }); });
}

// Stores on FocusOut, then passes the event on, so the input still does its own focus handling.
bool TTablePropertyEditor::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut) {
    if (Watched == PasswordEdit) Guarded([this] { PasswordEditExit(); });
    else if (Watched == KeyEdit) Guarded([this] { KeyEditExit(); });
    else if (Watched == MethodComboBox) Guarded([this] { MethodComboBoxExit(); });
    else if (Watched == TableLevelComboBox) Guarded([this] { TableLevelComboBoxExit(); });
    else if (Watched == LangDriverEdit) Guarded([this] { LangDriverEditExit(); });
  }
  return QWidget::eventFilter(Watched, Event);
}

void TTablePropertyEditor::Guarded(const std::function<void()>& Store) {
  // Filling the inputs can itself move the focus, for instance when a box that has it gets
  // disabled; showing_ keeps that from storing values half way through.
  if (properties_ == nullptr || showing_ || readOnly_) return;
  try {
    Store();
  } catch (const std::exception& error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                         QString::fromUtf8(error.what()));
    // The setters throw before they assign, so the settings still hold the last accepted value and
    // this puts it back into the input.
    ShowProperties();
  }
}

void TTablePropertyEditor::SetProperties(TNvxTableProperties* Properties) {
  properties_ = Properties;
  ShowProperties();
}

void TTablePropertyEditor::ShowProperties() {
  if (properties_ == nullptr) return;
  showing_ = true;
  const TNvxTableProperties& p = *properties_;
  DatabaseNameEdit->setText(AnsiToQString(p.Location()));
  TablenameEdit->setText(AnsiToQString(p.FileName()));
  PasswordEdit->setText(QString::fromStdU16String(p.Password()));
  KeyEdit->setText(QString::number(p.Code()));
  MethodComboBox->setCurrentIndex(static_cast<int>(p.Method()));
  // Levels above 3 are shown, not offered.
  while (TableLevelComboBox->count() > 3) TableLevelComboBox->removeItem(3);
  // Level 5 adds "4" and "5", which makes index 4 valid for the next line; for levels 1 to 3 the
  // loop adds nothing.
  for (int level = 4; level <= p.TableLevel(); ++level) TableLevelComboBox->addItem(QString::number(level));
  TableLevelComboBox->setCurrentIndex(p.TableLevel() - 1);
  TableLevelComboBox->setEnabled(LevelChoosable());
  ShowLangDriver();
  showing_ = false;
}

// Below level 3 the input is emptied and disabled, but the driver in the settings stays and
// reappears once the level is 3 again.
void TTablePropertyEditor::ShowLangDriver() {
  const bool hasDriver = properties_->TableLevel() >= 3;
  LangDriverEdit->setEnabled(hasDriver);
  LangDriverEdit->setText(hasDriver ? AnsiToQString(properties_->LangDriver()) : QString());
}

void TTablePropertyEditor::SetReadOnly(bool Value) {
  readOnly_ = Value;
  PasswordEdit->setReadOnly(Value);
  KeyEdit->setReadOnly(Value);
  LangDriverEdit->setReadOnly(Value);
  MethodComboBox->setEnabled(!Value);
  // Goes through LevelChoosable rather than Value alone, so lifting read-only does not open the
  // level list of a level 4 or 5 table.
  TableLevelComboBox->setEnabled(LevelChoosable());
}

bool TTablePropertyEditor::LevelChoosable() const {
  // A table of level 4 or 5 keeps its level: a lower one lacks its column
  // types and full-text indexes.
  return !readOnly_ && (properties_ == nullptr || properties_->TableLevel() <= 3);
}

void TTablePropertyEditor::PasswordEditExit() { properties_->SetPassword(PasswordEdit->text().toStdU16String()); }

// Blank input means key number 0. A sign, letters or a number above 4294967295 make toUInt fail,
// and the exception leaves the stored number as it was; Guarded shows its text.
void TTablePropertyEditor::KeyEditExit() {
  const QString text = KeyEdit->text().trimmed();
  if (text.isEmpty()) {
    properties_->SetCode(0);
    return;
  }
  bool ok = false;
  const uint32_t code = text.toUInt(&ok);
  if (!ok) throw platform::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  properties_->SetCode(code);
}

void TTablePropertyEditor::MethodComboBoxExit() {
  properties_->SetMethod(static_cast<TNvxEncryptionMethod>(MethodComboBox->currentIndex()));
}

void TTablePropertyEditor::TableLevelComboBoxExit() {
  // Index 0 is level 1. The language driver input depends on the level just stored, so it is
  // refreshed afterwards, and not at all when SetTableLevel throws.
  properties_->SetTableLevel(TableLevelComboBox->currentIndex() + 1);
  ShowLangDriver();
}

void TTablePropertyEditor::LangDriverEditExit() {
  // Without this test, leaving the input emptied by ShowLangDriver would overwrite the stored
  // driver with nothing.
  if (properties_->TableLevel() >= 3) properties_->SetLangDriver(QStringToAnsi(LangDriverEdit->text()));
}

} // namespace designers
