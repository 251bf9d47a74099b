#pragma once
// TFieldDataLink: the link of a control that shows and edits one field of the
// active record. It finds its field by name whenever the data set opens or
// its fields change, edits only while the data set edits and the field may
// be changed, and writes the control's pending value (OnUpdateData) when the
// data set asks for it and the control marked the value modified.

#include <functional>
#include <string>

#include "platform/dataset/DataLink.h"

namespace platform::dataset {

class TFieldDataLink : public TDataLink {
public:
  TField* Field() const noexcept { return field_; }
  const std::string& FieldName() const noexcept { return fieldName_; }
  void SetFieldName(std::string Name);
  // The control's value differs from the field's and waits to be written.
  bool IsModified() const noexcept { return modified_; }
  void Modified() noexcept { modified_ = true; }
  // Drops the control's pending value and shows the field's again.
  void Reset();
  bool CanModify() const;

  // The field's value changed, or the record did: show it.
  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  // Write the pending value into the field.
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;
  // Take the focus.
  std::function<void()> OnFocusRequest;

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;
  void FocusControl(TField** Field) override;
  bool EditingAllowed() const override;

private:
  void UpdateField();

  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

} // namespace platform::dataset
