#pragma once
// Passwords of protected tables and projects: the table password dialog and
// the requester that answers the data-set layer's password question with
// it, the administrator password dialog and the password input dialog.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shell::dialogs {

// ---- table password ("Norvex Password")
class TNvxPasswordDlg : public QDialog {
public:
  explicit TNvxPasswordDlg(QWidget* Parent = nullptr);

  // Shows the dialog for TableName with empty edits; on OK Password is the
  // password, followed by ";" and the key when a key was entered. The
  // dialog's result.
  static int Ask(TNvxPasswordDlg& Dialog, const QString& TableName, QString& Password);

  QLabel* Label1 = nullptr;
  QLineEdit* TableNameEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* KeyEdit = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// Asks for the password of TableName with a dialog of its own: true when
// confirmed. Runs on the GUI thread; a call from another thread is handed
// to the GUI thread and waited for.
bool AskTablePassword(const QString& TableName, QString& Password);

// While it lives, the data-set layer asks AskTablePassword for the password
// of a protected table whose database has no handler of its own; a
// confirmed dialog asks it to try again with the text, a cancelled one lets
// the opening fail. The application keeps one from start to end.
class TPasswordRequester {
public:
  TPasswordRequester();
  ~TPasswordRequester();
  TPasswordRequester(const TPasswordRequester&) = delete;
  TPasswordRequester& operator=(const TPasswordRequester&) = delete;
};

// ---- administrator password ("Administrator-Passwort")
class TLmxAdministratorPasswordDialog : public QDialog {
public:
  explicit TLmxAdministratorPasswordDialog(QWidget* Parent = nullptr);

  QLineEdit* PasswordEdit = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
};

// ---- password input ("Passwort eingeben"); the frame may replace the comment
class TLmxPasswordInputDialog : public QDialog {
public:
  explicit TLmxPasswordInputDialog(QWidget* Parent = nullptr);

  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* KeyEdit = nullptr;
  QLabel* CommentLabel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
};

} // namespace shell::dialogs
