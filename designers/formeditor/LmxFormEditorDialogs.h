#pragma once
// The form editor's two small modal dialogs: the grid options
// ("Rastereinstellungen") and the tab order ("Reihenfolge").

#include <vector>

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace designers {

class TLmxFormEditorGridDialog : public QDialog {
public:
  explicit TLmxFormEditorGridDialog(QWidget* Parent = nullptr);

  void SetValues(bool DisplayGrid, bool SnapToGrid, int GridSize);
  bool DisplayGrid() const;
  bool SnapToGrid() const;
  // 2 ... 100 pixels.
  int GridSize() const;

  QCheckBox& DisplayGridBox() const noexcept { return *displayGrid_; }
  QCheckBox& SnapBox() const noexcept { return *snap_; }
  QSpinBox& SizeEdit() const noexcept { return *size_; }

private:
  QCheckBox* displayGrid_ = nullptr;
  QCheckBox* snap_ = nullptr;
  QSpinBox* size_ = nullptr;
};

// Items are texts with their control; the user reorders them by dragging,
// by the buttons, or by Ctrl+Up and Ctrl+Down.
class TLmxTabOrderDialog : public QDialog {
public:
  explicit TLmxTabOrderDialog(QWidget* Parent = nullptr);

  void AddItem(const QString& Text, QWidget& Control);
  // The controls in the list's order (freed ones left out).
  std::vector<QWidget*> Controls() const;
  // Moves the current item one place up (-1) or down (1).
  void MoveCurrent(int Direction);

  QListWidget& List() const noexcept { return *list_; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QListWidget* list_ = nullptr;
  std::vector<QPointer<QWidget>> controls_;
};

} // namespace designers
