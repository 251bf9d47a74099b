/*
 * Declares one widget that serves both as a free check box and as one tied to a column: the
 * protected constructor fixes bound_, and the derived class differs in that flag and its Clone.
 * The state lives in the QCheckBox itself; the members here hold what Qt does not, such as the
 * field name, the alignment and the transparency. The form element is read and written through
 * ReadProperties and WriteProperties.
 */
#pragma once
// The check box of yes/no fields (element 3, sub-kind 3): a box with a
// caption, bound to a boolean column; a null value shows unticked.
// TLmxDBCheckBox is the check box bound to a column.

#include <string>

#include <QCheckBox>

#include "controls/entry/LmxEntryBinding.h"
#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

class TLmxCheckBox : public TLmxEntryControl<QCheckBox> {
public:
  explicit TLmxCheckBox(QWidget* Parent = nullptr) : TLmxCheckBox(Parent, false) {}
  ~TLmxCheckBox() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "CheckBox"; }
  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  void SetFont(const platform::ui::TUiFontSpec& Font) override;
  void SetColor(TColor Color) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void UpdateRecord() override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;


  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  bool Transparent() const noexcept { return transparent_; }
  TLmxAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TLmxAlignment Value);
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value) noexcept { readOnly_ = Value; }

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  TLmxCheckBox(QWidget* Parent, bool Bound);
  // Qt's hook for a user's toggle, overridden so that a read-only box or a record that cannot be
  // edited keeps its tick.
  void nextCheckState() override;
  void AdjustHeight();

private:
  void ShowFieldValue();
  void StoreState();
  void PublishCheckBoxProperties();

  // Set by the constructor and not changed afterwards.
  bool bound_ = false;
  // The base class gets this member's address before the member is constructed, so the base
  // constructor may keep the pointer but not read through it.
  platform::ui::TUiEditStyles styles_;
  std::string dataField_;
  TLmxAlignment alignment_ = TLmxAlignment::taLeftJustify;
  // Cleared by SetColor, so code that wants a transparent box sets it after the colour.
  bool transparent_ = false;
  // Checked in nextCheckState; field values are still shown while it is set.
  bool readOnly_ = false;
  TLmxFieldBinding binding_;
};

class TLmxDBCheckBox : public TLmxCheckBox {
public:
  explicit TLmxDBCheckBox(QWidget* Parent = nullptr) : TLmxCheckBox(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
