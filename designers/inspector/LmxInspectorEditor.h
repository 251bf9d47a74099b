#pragma once
// The value cell of one inspector row: a line edit, a drop-down (editable,
// with the row's value list) or an up-down box, as the row's button type
// says, and a dialog button beside it when the row offers an editor. A
// read-only row refuses typing. The cell reports a committed text and a
// click on its dialog button; setting a text from outside reports nothing.

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/core/LmxInspectable.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace designers {

class TLmxInspectorEditor : public QWidget {
public:
  TLmxInspectorEditor(controls::TLmxButtonType Button, bool DialogButton, bool ReadOnly, QWidget* Parent = nullptr);

  void SetText(const QString& Text);
  QString Text() const;
  void SetValuesList(const QStringList& Values);
  // Reports the text shown as committed (a pending edit).
  void Commit();

  controls::TLmxButtonType ButtonType() const noexcept { return button_; }
  bool IsReadOnly() const noexcept { return readOnly_; }
  // The widgets, for the window binding the inspector and for tests (null
  // when the cell has none of that kind).
  QLineEdit* LineEdit() const noexcept { return line_; }
  QComboBox* DropDown() const noexcept { return combo_; }
  QSpinBox* UpDown() const noexcept { return spin_; }
  QToolButton* DialogButton() const noexcept { return dialog_; }

  std::function<void(const QString& Text)> OnCommit;
  std::function<void()> OnDialog;

protected:
  // Enter commits the cell and goes no further (not to a dialog's default button).
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void Report(const QString& Text);

  controls::TLmxButtonType button_;
  bool readOnly_;
  bool setting_ = false;
  QLineEdit* line_ = nullptr;
  QComboBox* combo_ = nullptr;
  QSpinBox* spin_ = nullptr;
  QToolButton* dialog_ = nullptr;
};

} // namespace designers
