/*
 * Keeps a position in a slot's relation and one record buffer that serves field reads and
 * formatting. A successful move only notes the record number; the read waits until RecordBuffer is
 * called, which the field methods do themselves. Moves return 0 or a negative error code, and a
 * failed one leaves position and buffer as they were.
 */
#include "language/binding/NvxSlotNavigator.h"

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"
#include "storage/NvxRelation.h"

TNvxRelation& TNvxSlotNavigator::Relation() { return Synced(); }

TNvxRelation& TNvxSlotNavigator::Synced() {
  TNvxRelation* relation = session_.RelationBySlot(slot_);
  hvPrecondition(relation != nullptr, "a slot navigator stands for an open slot");
  const auto size = static_cast<size_t>(relation->GetRecordSize());
  // A changed record size counts as another relation even at the same address, so the buffer
  // always matches the size that reads and field access expect.
  if (relation != relation_ || record_.size() != size) {
    relation_ = relation;
    recordNo_ = -1;
    // This may move the buffer, so an address taken from RecordBuffer earlier must not be used
    // afterwards.
    record_.assign(size, 0);
    loaded_ = true; // before the first record: the empty record
    saved_.clear();
  }
  return *relation;
}

int32_t TNvxSlotNavigator::RecordNo() {
  (void)Synced();
  return recordNo_;
}

int16_t TNvxSlotNavigator::MovedTo(int32_t RecordNo) {
  recordNo_ = RecordNo;
  // Without this, RecordBuffer would go on returning the previous record's bytes.
  loaded_ = false;
  return 0;
}

int16_t TNvxSlotNavigator::First() {
  const TNvxNumberResult first = Synced().FirstRecord();
  if (first.Failed()) return first.Status().Raw();
  return first.Value() > 0 ? MovedTo(first.Value()) : static_cast<int16_t>(-NvxErr::RecordNotFound);
}

int16_t TNvxSlotNavigator::Next() {
  TNvxRelation& relation = Synced();
  // Position -1 stands before the first record, so Next starts the walk there; position 0 has no
  // successor.
  if (recordNo_ < 1) return recordNo_ < 0 ? First() : static_cast<int16_t>(-NvxErr::RecordNotFound);
  const TNvxNumberResult next = relation.NextRecord(recordNo_);
  if (next.Failed()) return next.Status().Raw();
  return next.Value() > 0 ? MovedTo(next.Value()) : static_cast<int16_t>(-NvxErr::RecordNotFound);
}

int16_t TNvxSlotNavigator::GoToRecord(int32_t RecordNo) {
  TNvxRelation& relation = Synced();
  // With 10 records, -1 to 10 are accepted and 11 is refused; -1 and 0 give the empty record.
  if (RecordNo < -1 || RecordNo > relation.GetRecordCount()) return static_cast<int16_t>(-NvxErr::RecordNotFound);
  return MovedTo(RecordNo);
}

uint8_t* TNvxSlotNavigator::RecordBuffer() {
  TNvxRelation& relation = Synced();
  if (!loaded_) {
    // A record that cannot be read leaves the empty record current.
    if (recordNo_ < 1 || relation.ReadRecord(recordNo_, record_.data()).Failed())
      std::fill(record_.begin(), record_.end(), uint8_t{0});
    // Set after a failed read too, so the read is not tried again until the next move.
    loaded_ = true;
  }
  return record_.data();
}

void TNvxSlotNavigator::PushState() {
  (void)Synced();
  // An unread record is saved without bytes; after PopState its number is enough to read it.
  saved_.push_back({recordNo_, loaded_ ? record_ : std::vector<uint8_t>{}, loaded_});
}

void TNvxSlotNavigator::PopState() {
  (void)Synced();
  hvPrecondition(!saved_.empty(), "a navigator's state is put back only after it was saved");
  TState& state = saved_.back();
  recordNo_ = state.RecordNo;
  loaded_ = state.Loaded;
  // Into the same buffer: the evaluator holds its address while it runs.
  if (loaded_) std::copy(state.Record.begin(), state.Record.end(), record_.begin());
  saved_.pop_back();
}

int16_t TNvxSlotNavigator::GetFieldValue(uint8_t, int16_t Column, TNvxVariant& Value) {
  TNvxRelation& relation = Synced();
  // A negative type means no such column, tested before RecordBuffer can cause a read.
  if (relation.GetColumnType(Column) < 0) return static_cast<int16_t>(-NvxErr::ColumnNotFound);
  relation.GetFieldAsVariant(RecordBuffer(), Column, Value);
  return 0;
}

int16_t TNvxSlotNavigator::SetColumnValue(int16_t, const TNvxVariant&) {
  return static_cast<int16_t>(-NvxErr::FeatureNotSupported);
}

std::u16string TNvxSlotNavigator::FormatColumn(int16_t Column) {
  std::u16string text;
  (void)Synced().GetFieldAsWideString(RecordBuffer(), Column, text);
  return text;
}

int16_t TNvxSlotNavigator::BeginInsert() { return static_cast<int16_t>(-NvxErr::FeatureNotSupported); }

int16_t TNvxSlotNavigator::Edit() { return static_cast<int16_t>(-NvxErr::FeatureNotSupported); }

int16_t TNvxSlotNavigator::Post() { return static_cast<int16_t>(-NvxErr::FeatureNotSupported); }
