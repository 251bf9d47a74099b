/*
 * Builds the password dialogs and carries a table's password from the user to the data-set layer.
 * A TPasswordRequester installs one global handler; when called, it goes through AskTablePassword,
 * which moves to the GUI thread if needed, to AskTablePasswordHere, which makes a TNvxPasswordDlg
 * and runs it through Ask. The text comes back along the same path and is handed over as the key,
 * with Retry telling whether the dialog was confirmed. The administrator and input dialogs stand
 * apart from this path and just collect text in their public edits.
 */
#include "shell/dialogs/LmxPasswordDlgs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabaseList.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace shell::dialogs {

namespace {

QLineEdit* PasswordDlgSecretEdit(QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Hands the buttons back through the references so that a dialog can keep them in its own members;
// the box, a child of Dialog, owns them. The role given to a button decides whether it ends in
// accept or reject.
void PasswordDlgButtons(QDialog& Dialog, QLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel, const QString& OkText,
                const QString& CancelText) {
  auto* buttons = new QDialogButtonBox(&Dialog);
  Ok = buttons->addButton(OkText, QDialogButtonBox::AcceptRole);
  Cancel = buttons->addButton(CancelText, QDialogButtonBox::RejectRole);
  Ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Layout->addWidget(buttons);
}

// Must run on the GUI thread because it makes a widget. The dialog lives for one question, so
// nothing typed carries over to the next table.
bool AskTablePasswordHere(const QString& TableName, QString& Password) {
  TNvxPasswordDlg dialog(QApplication::activeWindow());
  return TNvxPasswordDlg::Ask(dialog, TableName, Password) == QDialog::Accepted;
}

} // namespace

TNvxPasswordDlg::TNvxPasswordDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Norvex Password");
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel("The table is protected. Please enter the password. If the table is encrpyted you must enter a "
                      "key as well.",
                      this);
  Label1->setWordWrap(true);
  layout->addWidget(Label1);
  auto* form = new QFormLayout;
  TableNameEdit = new QLineEdit(this);
  TableNameEdit->setReadOnly(true);
  PasswordEdit = PasswordDlgSecretEdit(this);
  KeyEdit = PasswordDlgSecretEdit(this);
  form->addRow("Table", TableNameEdit);
  form->addRow("Password", PasswordEdit);
  form->addRow("Key", KeyEdit);
  layout->addLayout(form);
  PasswordDlgButtons(*this, layout, OkButton, CancelButton, "Ok", "Cancel");
}

// Password changes only on acceptance; after a cancel the caller's text is as it was. "abc" with
// the key "12" gives "abc;12", "abc" without a key stays "abc".
int TNvxPasswordDlg::Ask(TNvxPasswordDlg& Dialog, const QString& TableName, QString& Password) {
  Dialog.TableNameEdit->setText(TableName);
  Dialog.PasswordEdit->clear();
  Dialog.KeyEdit->clear();
  const int result = platform::ui::DialogService::Exec(Dialog);
  if (result == QDialog::Accepted) {
    Password = Dialog.PasswordEdit->text();
    if (!Dialog.KeyEdit->text().isEmpty()) Password += ";" + Dialog.KeyEdit->text();
  }
  // The edits hold no secret once the answer is taken.
  Dialog.PasswordEdit->clear();
  Dialog.KeyEdit->clear();
  return result;
}

bool AskTablePassword(const QString& TableName, QString& Password) {
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application there is no GUI thread to ask on; the caller gets the same answer as
  // for a cancelled dialog.
  if (application == nullptr) return false;
  // The GUI thread has to take the direct call: a blocking queued call to its own thread would
  // wait for itself forever.
  if (QThread::currentThread() == application->thread()) return AskTablePasswordHere(TableName, Password);
  bool confirmed = false;
  // Capturing locals by reference works because this thread is held until the lambda has run. The
  // GUI thread must be processing events for that to happen.
  QMetaObject::invokeMethod(
      application, [&] { confirmed = AskTablePasswordHere(TableName, Password); }, Qt::BlockingQueuedConnection);
  return confirmed;
}

TPasswordRequester::TPasswordRequester() {
  nvx::dataset::NvxSetGlobalPasswordHandler(
      [](platform::Component*, const std::string& TableName, std::u16string& Key, bool& Retry) {
        QString password;
        Retry = AskTablePassword(platform::ui::AnsiToQString(TableName), password);
        if (Retry) Key = password.toStdU16String();
        // Overwrites the local text; this has to come after Key has received its own copy.
        password.fill(u'\0');
      });
}

// Clears the one global handler whoever set it, so two requesters must not overlap: the end of
// either would silence both.
TPasswordRequester::~TPasswordRequester() { nvx::dataset::NvxSetGlobalPasswordHandler({}); }

// ---------------------------------------------------------------------------

TLmxAdministratorPasswordDialog::TLmxAdministratorPasswordDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Administrator-Passwort");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Geben Sie das Administrator-Passwort ein. Ohne \r\nPasswort wird das "
                                                 "Projekt im User-Modus geöffnet."),
                               this));
  auto* form = new QFormLayout;
  PasswordEdit = PasswordDlgSecretEdit(this);
  form->addRow("Passwort", PasswordEdit);
  layout->addLayout(form);
  PasswordDlgButtons(*this, layout, OkButton, CancelButton, "OK", "Abbrechen");
}

void TLmxAdministratorPasswordDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  PasswordEdit->setFocus();
}

TLmxPasswordInputDialog::TLmxPasswordInputDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Passwort eingeben");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  PasswordEdit = PasswordDlgSecretEdit(this);
  KeyEdit = PasswordDlgSecretEdit(this);
  form->addRow("Passwort", PasswordEdit);
  form->addRow(QString::fromUtf8("Schlüssel"), KeyEdit);
  layout->addLayout(form);
  CommentLabel = new QLabel(
      QString::fromUtf8("Das Element ist geschützt. Bitte geben Sie Passwort und Schlüssel ein."), this);
  CommentLabel->setWordWrap(true);
  layout->addWidget(CommentLabel);
  PasswordDlgButtons(*this, layout, OkButton, CancelButton, "OK", "Abbrechen");
}

// Empties both edits before the window appears, so a dialog object that is shown again does not
// offer the previous entry.
void TLmxPasswordInputDialog::showEvent(QShowEvent* Event) {
  PasswordEdit->clear();
  KeyEdit->clear();
  QDialog::showEvent(Event);
  PasswordEdit->setFocus();
}

} // namespace shell::dialogs
