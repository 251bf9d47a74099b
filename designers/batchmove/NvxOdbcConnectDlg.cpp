/*
 * Builds a three-field dialog for an ODBC source and hands its fields to the caller as live
 * widgets. It checks no input itself: OK and Cancel lead straight to accept and reject. A caller
 * therefore runs the dialog and reads the fields through the accessors while the dialog object
 * still exists.
 */
#include "designers/batchmove/NvxOdbcConnectDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace designers::batchmove {

TNvxOdbcConnectDialog::TNvxOdbcConnectDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("ODBC Datenquelle"));
  dataSource_ = new QLineEdit(this);
  dataSource_->setObjectName(QStringLiteral("DataSourceEdit"));
  user_ = new QLineEdit(this);
  user_->setObjectName(QStringLiteral("UserEdit"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("PasswordEdit"));
  password_->setEchoMode(QLineEdit::Password);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Datenquelle"), dataSource_);
  fields->addRow(QStringLiteral("Benutzername"), user_);
  fields->addRow(QStringLiteral("Passwort"), password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Owned by the button box, so the pointer lives no longer than the dialog. OK accepts empty
  // fields too, unless the caller disables this button.
  ok_ = buttons->button(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

TNvxOdbcConnectDialog::~TNvxOdbcConnectDialog() {
  // The password's text does not outlive the dialog in its field.
  password_->setText(QString(password_->text().size(), u' '));
  password_->clear();
}

} // namespace designers::batchmove
