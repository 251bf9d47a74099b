#pragma once
// The editor of the table settings of the table designer: name and database
// (shown only), password (echoed masked), key number, protection method,
// level and language driver. Each input stores its value into the
// TNvxTableProperties when it loses the focus; a refused value shows its
// message and the input shows the stored value again.

#include <functional>

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace designers {

class TNvxTableProperties;

class TTablePropertyEditor : public QWidget {
public:
  explicit TTablePropertyEditor(QWidget* Parent = nullptr);

  // Shows Properties (not owned; must outlive the editor's use).
  void SetProperties(TNvxTableProperties* Properties);
  // Password, key and language driver read-only, method and level disabled.
  void SetReadOnly(bool Value);
  bool ReadOnly() const noexcept { return readOnly_; }

  QLineEdit* TablenameEdit = nullptr;
  QLineEdit* DatabaseNameEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* KeyEdit = nullptr;
  QComboBox* MethodComboBox = nullptr;
  QComboBox* TableLevelComboBox = nullptr;
  QLineEdit* LangDriverEdit = nullptr;

  void PasswordEditExit();
  void KeyEditExit();
  void MethodComboBoxExit();
  void TableLevelComboBoxExit();
  void LangDriverEditExit();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // Whether the level box takes a choice: editable, and a table of level 1 to 3.
  bool LevelChoosable() const;
  void ShowProperties();
  void ShowLangDriver();
  void Guarded(const std::function<void()>& Store);

  TNvxTableProperties* properties_ = nullptr;
  bool readOnly_ = false;
  bool showing_ = false;
};

} // namespace designers
