#include "language/binding/NvxAccessorNavigator.h"

#include <memory>
#include <typeinfo>
#include <utility>

#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"

namespace {

// A success of the accessor (some carry a count or a flag) is 0 to the evaluator.
int16_t Outcome(TNvxResult Result) { return Result.Failed() ? Result.Raw() : int16_t{0}; }

} // namespace

TNvxAccessorNavigator& TNvxAccessorNavigator::Of(TNvxAccessor& Accessor) {
  TNvxAccessor::TAttachment* attached = Accessor.Attachment();
  if (attached == nullptr) {
    auto made = std::make_unique<TNvxAccessorNavigator>(Accessor);
    TNvxAccessorNavigator& navigator = *made;
    Accessor.SetAttachment(std::move(made));
    return navigator;
  }
  // Asked at every field read: the class is final, so comparing the dynamic
  // type spares the cast's walk through the hierarchy.
  hvPrecondition(typeid(*attached) == typeid(TNvxAccessorNavigator),
                 "an accessor's attachment is the evaluator's navigator");
  return static_cast<TNvxAccessorNavigator&>(*attached);
}

int16_t TNvxAccessorNavigator::First() { return Outcome(accessor_.First()); }

int16_t TNvxAccessorNavigator::Next() { return Outcome(accessor_.Next()); }

int16_t TNvxAccessorNavigator::GoToRecord(int32_t RecordNo) { return Outcome(accessor_.GoToRecord(RecordNo)); }

bool TNvxAccessorNavigator::EditedIsCurrent() const noexcept {
  return accessor_.State() != kNvxBrowse && accessor_.RecordNo() == accessor_.EditRecordNo();
}

void TNvxAccessorNavigator::PushState() {
  TSavedRecord saved{accessor_.RecordNo(), {}};
  // The edit buffer stays as it is while the accessor moves; a record not
  // yet read is read anew.
  if (accessor_.BufferLoaded() && !EditedIsCurrent()) {
    const uint8_t* record = accessor_.RecordBuffer();
    saved.Image.assign(record, record + accessor_.RecordSize());
  }
  saved_.push_back(std::move(saved));
  accessor_.PushState();
}

void TNvxAccessorNavigator::PopState() {
  hvPrecondition(!saved_.empty(), "a navigator's state is put back only after it was saved");
  accessor_.PopState();
  const TSavedRecord saved = std::move(saved_.back());
  saved_.pop_back();
  if (!saved.Image.empty() && accessor_.RecordNo() == saved.RecordNo && !EditedIsCurrent())
    accessor_.LoadRecordFrom(saved.Image.data());
}

uint8_t TNvxAccessorNavigator::IndexNo() {
  return accessor_.PathKind() == kNvxIndexPath ? accessor_.IndexNo() : uint8_t{255};
}

void TNvxAccessorNavigator::SetAccessPath(uint8_t Kind, uint8_t Index) {
  // An index that cannot be opened leaves the path as it was (recorded by the accessor).
  (void)accessor_.SetAccessPath(Kind, Index);
  accessor_.ClearRange();
}

int16_t TNvxAccessorNavigator::GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) {
  return Outcome(accessor_.GetFieldValue(Mode, Column, Value));
}

int16_t TNvxAccessorNavigator::SetColumnValue(int16_t Column, const TNvxVariant& Value) {
  const bool editing = accessor_.State() != kNvxBrowse && accessor_.RecordNo() == accessor_.EditRecordNo();
  if (!editing) return static_cast<int16_t>(-NvxErr::NotInEditMode);
  return Outcome(accessor_.SetFieldValue(Column, Value));
}

std::u16string TNvxAccessorNavigator::FormatColumn(int16_t Column) {
  std::u16string text;
  (void)accessor_.GetColumnWideText(Column, text);
  return text;
}

int16_t TNvxAccessorNavigator::BeginInsert() { return Outcome(accessor_.BeginInsert()); }

int16_t TNvxAccessorNavigator::Edit() { return Outcome(accessor_.Edit()); }

int16_t TNvxAccessorNavigator::Post() {
  const int32_t written = accessor_.EditRecordNo();
  const int16_t posted = Outcome(accessor_.Post());
  if (posted == 0) {
    for (TSavedRecord& saved : saved_)
      if (saved.RecordNo == written) saved.Image.clear();
  }
  return posted;
}
