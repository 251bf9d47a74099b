/*
 * Ties a control to one field of the active record by name. UpdateField looks the field up again
 * when the name, the open state or the layout changes, and RecordChanged then drops the pending
 * mark and has the control show the value. On the way back, UpdateData lets the control write only
 * while it is marked modified.
 */
#include "platform/dataset/FieldDataLink.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace platform::dataset {

void TFieldDataLink::SetFieldName(std::string Name) {
  if (Name == fieldName_) return;
  fieldName_ = std::move(Name);
  UpdateField();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ != nullptr && field_->CanModify(); }

bool TFieldDataLink::EditingAllowed() const { return TDataLink::EditingAllowed() && CanModify(); }

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  if (Active() && !fieldName_.empty()) field = DataSet()->FindField(fieldName_);
  // EditingAllowed depends on field_ through CanModify, so the new field has to be in place before
  // UpdateState runs.
  field_ = field;
  UpdateState();
  if (Active()) RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
  if (Field != nullptr && Field != field_) return;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ != nullptr && OnUpdateData) OnUpdateData();
  // Cleared after the handler, so a value whose writing throws stays pending.
  modified_ = false;
}

void TFieldDataLink::FocusControl(TField** Field) {
  // The pointer is nulled before the request, so a link handed the same pointer afterwards leaves
  // the focus alone.
  if (*Field == nullptr || *Field != field_ || !OnFocusRequest) return;
  *Field = nullptr;
  OnFocusRequest();
}

} // namespace platform::dataset
