#pragma once
// The edit control of input fields (element 1 without entry help) and
// auto-number fields (element 8): a single-line box with an optional edit
// mask, or a multi-line box. TLmxDBEdit is the edit bound to a column.

#include <optional>
#include <string>

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "api/dataset/NvxDataTypes.h"
#include "controls/entry/LmxEditMask.h"
#include "controls/entry/LmxEntryBinding.h"
#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

using nvx::dataset::TNvxDataType;

// Line count and decimal places by the bound column's type (none: the edit
// is unbound or has no data source, and the byte answers).
uint8_t EditLineCount(uint8_t Byte, std::optional<TNvxDataType> Column) noexcept;
uint8_t EditDecNum(uint8_t Byte, std::optional<TNvxDataType> Column) noexcept;
// The text after a change: a float column's number with DecNum decimals
// (decimal comma), a time column's "hh:mm"; other texts unchanged.
std::string FormatEditText(const std::string& Text, TNvxDataType Column, uint8_t DecNum);
// Border extra of the height rule: 8 for 3-D frames, 6 for flat ones.
int EditHeight(int LineCount, int TextHeight, bool ThreeD) noexcept;

// The single-line box: types through the edit mask when there is one.
class TLmxMaskedLineEdit : public QLineEdit {
public:
  explicit TLmxMaskedLineEdit(QWidget* Parent) : QLineEdit(Parent) {}
  void SetEditMask(std::string Mask);
  const TLmxEditMask& EditMask() const noexcept { return mask_; }
  const std::string& EditMaskText() const noexcept { return maskText_; }
  // The stored value of the shown text (the mask's value when there is one).
  QString Value() const;
  void SetValue(const QString& Value);
  // Asked first for every key; true: the key is handled.
  std::function<bool(QKeyEvent*)> KeyHook;
  // Types Event's text without the mask (the comma rule of date columns).
  void TypePlain(QKeyEvent* Event) { QLineEdit::keyPressEvent(Event); }

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  TLmxEditMask mask_;
  std::string maskText_;
};

// The multi-line box: Up and Down keep the caret's column and stay put on
// the first and last line.
class TLmxScrollableInnerEdit : public QPlainTextEdit {
public:
  explicit TLmxScrollableInnerEdit(QWidget* Parent);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

class TLmxEdit : public TLmxEntryControl<QFrame> {
public:
  explicit TLmxEdit(QWidget* Parent = nullptr) : TLmxEdit(Parent, false) {}
  TLmxEdit(QWidget* Parent, bool MultiLine);
  ~TLmxEdit() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Edit"; }
  TLmxFrameType GetFrameType() const override;
  void SetFrameType(TLmxFrameType Type) override;
  void SetFont(const platform::ui::TUiFontSpec& Font) override;
  void SetColor(TColor Color) override;
  std::string GetDataField() const override { return dataField_; }
  // Source: a platform::dataset::TDataSource (bound edits only).
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void UpdateRecord() override;
  bool GetLmxEnabled() const override { return !ReadOnly(); }
  void SetLmxEnabled(bool Value) override { SetReadOnly(!Value); }
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  std::string GetMinValue() const override { return entry_.Checks.MinValue; }
  void SetMinValue(const std::string& Text) override { entry_.Checks.MinValue = Text; }
  std::string GetMaxValue() const override { return entry_.Checks.MaxValue; }
  void SetMaxValue(const std::string& Text) override { entry_.Checks.MaxValue = Text; }
  std::string GetPattern() const override { return entry_.Checks.Pattern; }
  void SetPattern(const std::string& Text) override;

  bool IsBound() const noexcept { return bound_; }
  bool IsMultiLine() const noexcept { return multi_ != nullptr; }
  void SetDataField(const std::string& Name);
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  bool Password() const;
  void SetPassword(bool Value);
  TLmxAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TLmxAlignment Value);
  // The bound column's type (none while unbound or without data source).
  std::optional<TNvxDataType> ColumnType() const;
  uint8_t LineCount() const noexcept { return EditLineCount(lineCountOrDecNum_, ColumnType()); }
  uint8_t DecNum() const noexcept { return EditDecNum(lineCountOrDecNum_, ColumnType()); }
  // Sets the one byte behind LineCount and DecNum.
  void SetLineCountOrDecNum(uint8_t Value);
  uint8_t LineCountOrDecNum() const noexcept { return lineCountOrDecNum_; }
  QString Text() const;
  void SetText(const QString& Text);
  QWidget& InnerEdit() const noexcept;
  const platform::ui::TUiEditStyles& Styles() const noexcept { return styles_; }
  // True when the colour is the parent's (the element had none of its own).
  bool ParentColor() const noexcept { return parentColor_; }

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  // The bound flag is set by TLmxDBEdit before anything else.
  TLmxEdit(QWidget* Parent, bool MultiLine, bool Bound);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void AdjustHeight();
  void PublishEditProperties();
  void ShowFieldValue();
  void UserChangedText();
  bool HandleShortcut(QKeyEvent* Event);

private:
  bool bound_ = false;
  TLmxMaskedLineEdit* line_ = nullptr;
  TLmxScrollableInnerEdit* multi_ = nullptr;
  platform::ui::TUiEditStyles styles_;
  std::string dataField_;
  uint8_t lineCountOrDecNum_ = 1;
  TLmxAlignment alignment_ = TLmxAlignment::taLeftJustify;
  bool parentColor_ = false;
  bool showing_ = false; // the program, not the user, sets the text
  TLmxFieldBinding binding_;
};

class TLmxDBEdit : public TLmxEdit {
public:
  explicit TLmxDBEdit(QWidget* Parent = nullptr) : TLmxDBEdit(Parent, false) {}
  TLmxDBEdit(QWidget* Parent, bool MultiLine) : TLmxEdit(Parent, MultiLine, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
