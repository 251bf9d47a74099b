#pragma once
// What the lookup table edit, the relation edit and the memo share: a frame painted
// from edit styles around one inner edit, the height rule by line count, the
// focused colour, and the flag that the text was changed since the control
// was entered (the data window validates on leaving when it is set).

#include <QFrame>
#include <QKeyEvent>

#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

class TLmxFramedEdit : public TLmxEntryControl<QFrame> {
public:
  explicit TLmxFramedEdit(QWidget* Parent);

  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  void SetFont(const platform::ui::TUiFontSpec& Font) override;
  void SetColor(TColor Color) override;

  const platform::ui::TUiEditStyles& Styles() const noexcept { return styles_; }
  // True when the colour is the parent's (the element had none of its own).
  bool ParentColor() const noexcept { return parentColor_; }
  void SetParentColor(bool Value) noexcept { parentColor_ = Value; }
  // Set while the control is the in-place editor of a grid cell: the height
  // then stays as the grid sets it.
  bool InGridCell() const noexcept { return inGridCell_; }
  void SetInGridCell(bool Value) noexcept { inGridCell_ = Value; }
  // The text was changed (by the user or a program) since the control was entered.
  bool ModifiedAfterEnter() const noexcept { return modifiedAfterEnter_; }
  void SetModifiedAfterEnter(bool Value) noexcept { modifiedAfterEnter_ = Value; }

  // Sizes the height for LineCount text lines; nothing without a parent or
  // inside a grid cell.
  void AdjustHeightForLines(int LineCount);

  // A text property (TextProperty) is edited in the text dialog of OnEditText.
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;

protected:
  // The string of a property edited as a text (a comment, a filter); none
  // for every other property.
  virtual std::string* TextProperty(const QString& /*PropName*/) { return nullptr; }
  // Puts the inner edit into the frame; its focus and double clicks become
  // the control's.
  void SetInner(QWidget& Inner);
  virtual void LineCountChanged() = 0;
  // A key for the inner edit, before the edit acts on it.
  virtual void InnerKeyPress(QKeyEvent* /*Event*/) {}
  // Keys that change the text (typing, deleting, clipboard, undo).
  static bool KeyChangesText(QKeyEvent* Event);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void ApplyMargins();

  platform::ui::TUiEditStyles styles_;
  QWidget* inner_ = nullptr;
  bool parentColor_ = false;
  bool inGridCell_ = false;
  bool modifiedAfterEnter_ = false;
};

} // namespace controls
