#pragma once
// The cell editors of memo and picture columns in the data grid: the cell's
// text, read-only, with one button that opens the column's memo or picture
// in a window of its own on the grid's current record. Like the form
// buttons, each keeps at most one window (a click while it is open brings
// it forward; closing it keeps its place for the next one), held by a
// guarded pointer and freed with the button: the window never calls a
// freed button, whether the grid or its data window goes first.

#include <functional>
#include <string>

#include <QFrame>

#include "controls/core/LmxControlBase.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "platform/ui/UiEditStyle.h"

class QLineEdit;
class QToolButton;

namespace platform::dataset {
class TDataSource;
}

namespace controls {

// What both grid buttons share: the text and the button, the column, the
// export flag, the data source the grid hands over and the window keeper.
class TLmxGridButtonEdit : public TLmxControl<QFrame> {
public:
  ~TLmxGridButtonEdit() override;

  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  // Copies the border to the disabled, focused and hot styles too.
  void SetFrameType(TLmxFrameType Type) override;
  // The grid buttons have no members of their own: the result code stays.
  void EasyDispatch(uint16_t, uint16_t, int16_t&, TLmxMemberCall&) override {}
  std::string GetDataField() const override { return dataField_; }
  // The data source of the grid (or data window) the button edits in; the
  // window opened next shows its current record.
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;

  void SetDataField(const std::string& Name);
  bool AllowExport() const noexcept { return allowExport_; }
  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  platform::dataset::TDataSource* DataSource() const noexcept { return source_; }
  // The element's caption; shown until the grid gives the cell's text.
  QString Text() const { return caption_; }
  void SetText(const QString& Text);
  // The text shown beside the button: the text of the cell the button is
  // over, as the cell shows it when not focused ("(MEMO)", "(Memo)").
  QString ShownText() const;
  void ShowCellText(const QString& Text) override;
  QToolButton& Button() const noexcept { return *button_; }

  // Opens the window, or brings the open one forward (the button's click).
  virtual void OpenWindow() = 0;
  QWidget* Window() const { return window_.Window(); }
  const QRect& RememberedBounds() const noexcept { return window_.RememberedBounds(); }

protected:
  explicit TLmxGridButtonEdit(QWidget* Parent);
  // The window from Make (Parent: this button), titled with the column.
  QWidget* OpenWith(const std::function<QWidget*()>& Make);
  // The colour, caption, font number and column of a field element.
  void ReadFieldElement(const TLmxMaskElement& Element, const std::string& Column, const std::string& Caption,
                        uint8_t AllowExport);
  void WriteFieldElement(TLmxMaskElement& Element);

private:
  platform::ui::TUiEditStyles styles_;
  QLineEdit* text_;
  QToolButton* button_;
  QString caption_;
  std::string dataField_;
  bool allowExport_ = true;
  platform::dataset::TDataSource* source_ = nullptr;
  TLmxButtonWindow window_;
};

// The cell editor of a picture column: the picture window (an image control).
class TLmxImageGridButton : public TLmxGridButtonEdit {
public:
  explicit TLmxImageGridButton(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "ImageGridButton"; }

  void OpenWindow() override;
  TLmxImageWindow* ImageWindow() const { return dynamic_cast<TLmxImageWindow*>(Window()); }
};

class TLmxMemoGridButton;
// Makes the memo window of a grid button (a top-level window, Parent its
// owner) over the button's column and data source with its AllowExport and
// Formatting; the data window installs it (the memo control is built after
// the picture controls).
using TLmxMemoGridWindowMaker = std::function<QWidget*(TLmxMemoGridButton& Button, QWidget* Parent)>;

// The cell editor of a memo column: the memo window.
class TLmxMemoGridButton : public TLmxGridButtonEdit {
public:
  explicit TLmxMemoGridButton(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "MemoGridButton"; }

  bool Filter(const QString& PropName) override;

  bool Formatting() const noexcept { return formatting_; }
  void SetFormatting(bool Value) noexcept { formatting_ = Value; }

  // Nothing without a maker.
  void OpenWindow() override;

  TLmxMemoGridWindowMaker MemoWindowMaker;

private:
  bool formatting_ = false;
};

} // namespace controls
