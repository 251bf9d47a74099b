/*
 * Holds a data set's fields as an ordered list of plain pointers, so removing one here doesn't
 * destroy it. Lookups walk the list from the front and return the first match. FindField and
 * FieldByNumber answer null for a miss, while FieldByName and the index operator raise an error
 * naming the data set.
 */
#include "platform/dataset/Fields.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldText.h"

namespace platform::dataset {

TField& TFields::operator[](int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(platform::StrFormat(msg::kFieldIndexError, Index), dataSet_);
  return *fields_[static_cast<size_t>(Index)];
}

TField* TFields::FindField(std::string_view Name) const {
  for (TField* field : fields_)
    if (SameName(field->FieldName(), Name)) return field;
  return nullptr;
}

TField& TFields::FieldByName(std::string_view Name) const {
  TField* field = FindField(Name);
  if (field == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, Name, dataSet_);
  return *field;
}

TField* TFields::FieldByNumber(int32_t FieldNo) const {
  // Keeps fields whose number is 0 or less from being found by number.
  if (FieldNo <= 0) return nullptr;
  for (TField* field : fields_)
    if (field->FieldNo() == FieldNo) return field;
  return nullptr;
}

// Compares addresses, so a different field of the same name gives -1.
int32_t TFields::IndexOf(const TField& Field) const noexcept {
  const auto it = std::find(fields_.begin(), fields_.end(), &Field);
  return it == fields_.end() ? -1 : static_cast<int32_t>(it - fields_.begin());
}

void TFields::Add(TField& Field) { fields_.push_back(&Field); }

void TFields::Remove(TField& Field) noexcept {
  fields_.erase(std::remove(fields_.begin(), fields_.end(), &Field), fields_.end());
}

// To is the position after the move: in A, B, C, Move(0, 2) gives B, C, A. A bad From is ignored,
// a bad To is pulled into range.
void TFields::Move(int32_t From, int32_t To) {
  if (From < 0 || From >= Count()) return;
  // From has passed its check, so the list isn't empty and the upper bound is at least 0.
  To = std::clamp(To, 0, Count() - 1);
  TField* field = fields_[static_cast<size_t>(From)];
  fields_.erase(fields_.begin() + From);
  fields_.insert(fields_.begin() + To, field);
}

} // namespace platform::dataset
