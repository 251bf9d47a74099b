#pragma once
// The connection dialog of the wizard's ODBC source: a data-source name, a
// user name and a password, each in a field of its own (the password
// hidden). The dialog keeps nothing once it is gone.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace designers::batchmove {

class TNvxOdbcConnectDialog : public QDialog {
public:
  explicit TNvxOdbcConnectDialog(QWidget* Parent = nullptr);
  ~TNvxOdbcConnectDialog() override;

  QLineEdit* DataSourceEdit() const noexcept { return dataSource_; }
  QLineEdit* UserEdit() const noexcept { return user_; }
  QLineEdit* PasswordEdit() const noexcept { return password_; }
  QPushButton* OkButton() const noexcept { return ok_; }

private:
  QLineEdit* dataSource_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
};

} // namespace designers::batchmove
