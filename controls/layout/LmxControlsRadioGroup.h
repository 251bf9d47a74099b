#pragma once
// The radio group of selection fields (element 4, sub-kind other than 5):
// one radio button per choice in a number of columns; each button has a
// caption (what the user reads) and a value (what the column stores).
// TLmxDBRadioGroup is the group bound to a column; over an enumeration
// column it offers one button per enumeration value.

#include <string>
#include <vector>

#include <QButtonGroup>
#include <QGroupBox>

#include "controls/entry/LmxEntryBinding.h"
#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

class QGridLayout;

namespace controls {

struct TLmxRadioItem {
  std::string Caption; // code page 1252
  std::string Value;
};

class TLmxRadioGroup : public TLmxEntryControl<QGroupBox> {
public:
  explicit TLmxRadioGroup(QWidget* Parent = nullptr) : TLmxRadioGroup(Parent, false) {}
  ~TLmxRadioGroup() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  // Always a selection field: a group over a boolean column writes the
  // choices False and True, so the saved form reloads as a radio group.
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "RadioGroup"; }
  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  void SetColor(TColor Color) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void UpdateRecord() override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;

  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  const std::vector<TLmxRadioItem>& Items() const noexcept { return items_; }
  void SetItems(std::vector<TLmxRadioItem> Items);
  int ItemIndex() const { return buttons_.checkedId(); }
  // Selects the button (-1: none) as the user would: the value is stored.
  void SelectItem(int Index);
  int Columns() const noexcept { return columns_; }
  void SetColumns(int Value);
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value) noexcept { readOnly_ = Value; }
  bool Transparent() const noexcept { return transparent_; }
  // True once the user or a program chose a button since the last leave.
  bool Modified() const noexcept { return modified_; }

protected:
  TLmxRadioGroup(QWidget* Parent, bool Bound);
  void focusOutEvent(QFocusEvent* Event) override;

private:
  void RebuildButtons();
  void CheckButton(int Index);
  void ShowFieldValue();
  void StoreItem(int Index);
  void ButtonClicked(int Index);
  bool BoundToBoolean() const;
  void PublishRadioProperties();

  bool bound_ = false;
  platform::ui::TUiEditStyles styles_;
  std::string dataField_;
  std::string boundColumn_; // the binding's column
  std::vector<TLmxRadioItem> items_;
  QButtonGroup buttons_;
  QGridLayout* grid_ = nullptr;
  int columns_ = 1;
  bool readOnly_ = false;
  bool transparent_ = false;
  bool modified_ = false;
  bool showing_ = false;
  TLmxFieldBinding binding_;
};

class TLmxDBRadioGroup : public TLmxRadioGroup {
public:
  explicit TLmxDBRadioGroup(QWidget* Parent = nullptr) : TLmxRadioGroup(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
