#pragma once
// The combo box of value-list input fields (entry help 1 and 2), yes/no
// fields not shown as a check box and selection fields: a drop-down of
// values or of "stored=shown" pairs. A keyed list shows the texts and stores
// the values. TLmxDBComboBox is the combo box bound to a column.

#include <string>
#include <vector>

#include <QComboBox>

#include "controls/entry/LmxEntryBinding.h"
#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

// Additional: free text besides the list; exclusive: only listed entries.
enum class TLmxValueListMode : uint8_t { vlmAdditional, vlmExclusive };

class TLmxComboBox : public TLmxEntryControl<QComboBox> {
public:
  explicit TLmxComboBox(QWidget* Parent = nullptr) : TLmxComboBox(Parent, false) {}
  ~TLmxComboBox() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "ComboBox"; }
  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  void SetColor(TColor Color) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void UpdateRecord() override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  std::string GetMinValue() const override { return entry_.Checks.MinValue; }
  void SetMinValue(const std::string& Text) override { entry_.Checks.MinValue = Text; }
  std::string GetMaxValue() const override { return entry_.Checks.MaxValue; }
  void SetMaxValue(const std::string& Text) override { entry_.Checks.MaxValue = Text; }
  std::string GetPattern() const override { return entry_.Checks.Pattern; }
  void SetPattern(const std::string& Text) override { entry_.Checks.Pattern = Text; }

  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  const std::vector<std::string>& ValueList() const noexcept { return valueList_; }
  void SetValueList(std::vector<std::string> Lines);
  bool ValueListKeyed() const noexcept { return keyed_; }
  TLmxValueListMode ValueListMode() const noexcept { return mode_; }
  void SetValueListMode(TLmxValueListMode Mode);
  bool ParentColor() const noexcept { return parentColor_; }
  // The shown text.
  QString ShownText() const { return currentText(); }
  void SetShownText(const QString& Text);
  // Rebuilds a bound control's list from its column (boolean: "False=Nein",
  // "True=Ja" unless it already has a False and a True line).
  void UpdateValueListFromColumn();

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  TLmxComboBox(QWidget* Parent, bool Bound);

private:
  bool Maps() const;
  void RefreshItems();
  void ShowFieldValue();
  void UserChose();
  std::string StoredValueOf(const QString& Shown) const;
  void AdjustHeight();

  bool bound_ = false;
  platform::ui::TUiEditStyles styles_;
  std::string dataField_;
  std::vector<std::string> valueList_;
  bool keyed_ = false;
  TLmxValueListMode mode_ = TLmxValueListMode::vlmAdditional;
  TLmxAlignment alignment_ = TLmxAlignment::taLeftJustify;
  bool parentColor_ = false;
  bool showing_ = false;
  TLmxFieldBinding binding_;
};

class TLmxDBComboBox : public TLmxComboBox {
public:
  explicit TLmxDBComboBox(QWidget* Parent = nullptr) : TLmxComboBox(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
