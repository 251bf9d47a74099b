// The cursor's thin layers over its relation's columns and its accessor's
// record and long values. Column numbers outside 1..ColumnCount are
// UnknownColumn where checked; long-value failures are LongValueFailed.

#include <cstring>
#include <utility>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"

namespace {

// Answers column questions from the cursor's relation and moves record images and long values
// through its accessor. Whole records pass through GetRecord and PutRecord, which translate a
// marker in the long-value fields between the caller's buffer and the accessor's record, using a
// cached list of where those fields lie. Long-value writes by column first pass one shared check
// of column, state and type. Accessor results are then narrowed to the cursor's own codes, so the
// detailed error number does not travel in the return value.
bool IsLongValueType(int16_t Type) noexcept { return Type == ctMemo || Type == ctBlob || Type == ctWideMemo; }

TNvxCursorResult LongValueResult(TNvxResult Result) {
  return Result.Failed() ? TNvxCursorResult::LongValueFailed : TNvxCursorResult::Ok;
}

} // namespace

bool TNvxCursor::ColumnInRange(int16_t Column) const { return Column >= 1 && Column <= ColumnCount(); }

int16_t TNvxCursor::ColumnCount() const { return Relation().ColumnCount(); }

int16_t TNvxCursor::ColumnType(int16_t Column) const { return Relation().GetColumnType(Column); }

int32_t TNvxCursor::RecordSize() const noexcept { return accessor_->RecordSize(); }

int16_t TNvxCursor::EnumOrdinal(int16_t Column, std::string_view Text) const {
  return Relation().GetEnumOrdinal(Column, Text);
}

TNvxCursorResult TNvxCursor::GetColumnInfo(int16_t Column, TNvxColumnInfoRec& Info) const {
  if (!ColumnInRange(Column)) return TNvxCursorResult::UnknownColumn;
  (void)Relation().GetColumnInfo(Column, Info);
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::LinkDisplayText(int16_t Column, int32_t AutoNumber, std::u16string& Text) const {
  // Cleared first so that text left from an earlier call cannot pass for this column's display
  // text.
  Text.clear();
  if (Relation().GetLinkDisplayText(Column, AutoNumber, Text).Failed()) return TNvxCursorResult::UnknownColumn;
  return TNvxCursorResult::Ok;
}

TNvxCursorNumber TNvxCursor::LinkLookup(int16_t Column, std::u16string_view Text, int16_t& Found) const {
  TNvxRelation& relation = Relation();
  const int16_t type = relation.GetColumnType(Column);
  // This test must come before the cast below, which treats the definition as one that carries
  // link slots and a target name.
  if (type != ctLink && type != ctRelation) {
    session_.Services().SetError(NvxErr::InvalidParameterValue, "#" + std::to_string(Column));
    return TNvxCursorNumber::Failure(TNvxCursorResult::UnknownColumn);
  }
  const auto& def = static_cast<const TNvxAdlColumnDef&>(*relation.GetColumnDef(Column));
  // A ctLink column is followed through TargetSlot, a ctRelation column through PartnerSlot. A
  // slot of 0 or less is never looked up and ends as TableNotFound, just like a slot for which the
  // session has no relation.
  const int32_t target = type == ctLink ? def.TargetSlot : def.PartnerSlot;
  TNvxRelation* linked = target > 0 ? session_.RelationBySlot(static_cast<TNvxRltnIdx>(target)) : nullptr;
  if (linked == nullptr) {
    session_.Services().SetError(NvxErr::TableNotFound, def.TargetName);
    // -1 is what the interface expects here; it is no code of its own.
    return TNvxCursorNumber::Failure(static_cast<TNvxCursorResult>(-1));
  }
  const TNvxNumberResult id = linked->FindByIdDisplayText(Text, Found);
  if (id.Failed()) return TNvxCursorNumber::Failure(TNvxCursorResult::NoRecord);
  return TNvxCursorNumber::Value(id.Value());
}

// Built on the first call and reused afterwards, so GetRecord and PutRecord need not go through
// the column definitions for each record. A relation without long-value columns caches an empty
// list, which also counts as built.
const std::vector<TNvxCursor::TLongValuePlace>& TNvxCursor::LongValuePlaces() const {
  if (longValuePlaces_) return *longValuePlaces_;
  TNvxRelation& relation = Relation();
  std::vector<TLongValuePlace> places;
  for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
    const TNvxColumnDef& def = *relation.GetColumnDef(column);
    if (IsLongValueType(def.ColumnType)) places.push_back({column, def.Offset});
  }
  return longValuePlaces_.emplace(std::move(places));
}

TNvxCursorResult TNvxCursor::GetRecord(std::span<uint8_t> Buffer) const {
  if (Buffer.size() < static_cast<size_t>(RecordSize())) [[unlikely]]
    hvPrecondition(false, "GetRecord needs a record buffer");
  accessor_->CopyRecordTo(Buffer.data());
  readSinceMove_ = true;
  // In browse state the copy is handed out unchanged; only in other states are the long-value
  // fields checked for pending values.
  if (accessor_->State() == kNvxBrowse) return TNvxCursorResult::Ok;
  for (const TLongValuePlace& place : LongValuePlaces()) {
    // A field below 1 whose column has a pending value is given out as -1, so the caller can tell
    // it from an empty one. A stored 0 with a pending value becomes -1, while a stored 25 stays
    // 25.
    if (ThvMemory::ReadInteger(Buffer.data(), place.Offset) < 1 && accessor_->HasPendingValue(place.Column))
      ThvMemory::WriteInteger(Buffer.data(), place.Offset, -1);
  }
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::PutRecord(std::span<const uint8_t> Buffer) {
  hvPrecondition(Buffer.size() >= static_cast<size_t>(RecordSize()), "PutRecord needs a record buffer");
  accessor_->LoadRecordFrom(Buffer.data());
  const std::vector<TLongValuePlace>& places = LongValuePlaces();
  if (places.empty()) return TNvxCursorResult::Ok;
  uint8_t* record = accessor_->RecordBuffer();
  for (const TLongValuePlace& place : places) {
    // Undoes the marker from GetRecord: a -1 coming back in the caller's buffer becomes 0 in the
    // accessor's record, so it is not kept there as a long-value reference.
    if (ThvMemory::ReadInteger(record, place.Offset) < 0) ThvMemory::WriteInteger(record, place.Offset, 0);
  }
  return TNvxCursorResult::Ok;
}

// True as soon as one of the three lowest open flags is set: 0x00A gives true through 0x002, 0x008
// gives false.
bool TNvxCursor::CanModify() const { return (Relation().OpenFlags() & 0x007) != 0; }

TNvxCursorNumber TNvxCursor::OpenLongValue(int16_t Column, uint16_t& Tag) {
  if (!ColumnInRange(Column)) return TNvxCursorNumber::Failure(TNvxCursorResult::UnknownColumn);
  const TNvxNumberResult size = accessor_->OpenLongValue(Column, Tag);
  if (size.Failed()) return TNvxCursorNumber::Failure(TNvxCursorResult::LongValueFailed);
  return TNvxCursorNumber::Value(size.Value());
}

// ctWideMemo sizes are in bytes and must be even: 8 passes, 7 is refused with the same
// UnknownColumn as a column of the wrong type. The state is tested before the type, so in browse
// state any column in range reports NotEditing.
TNvxCursorResult TNvxCursor::CheckLongValueWrite(int16_t Column, int64_t Size) const {
  if (!ColumnInRange(Column)) return TNvxCursorResult::UnknownColumn;
  if (accessor_->State() == kNvxBrowse) return TNvxCursorResult::NotEditing;
  const int16_t type = ColumnType(Column);
  if (!IsLongValueType(type) || (type == ctWideMemo && Size % 2 != 0)) return TNvxCursorResult::UnknownColumn;
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::PrepareLongValue(int16_t Column, int32_t Size) {
  if (const TNvxCursorResult checked = CheckLongValueWrite(Column, Size); checked != TNvxCursorResult::Ok)
    return checked;
  return LongValueResult(accessor_->PrepareLongValue(Column, Size));
}

TNvxCursorResult TNvxCursor::WriteLongValue(int16_t Column, std::span<const uint8_t> Data) {
  if (const TNvxCursorResult checked = CheckLongValueWrite(Column, static_cast<int64_t>(Data.size()));
      checked != TNvxCursorResult::Ok)
    return checked;
  return LongValueResult(accessor_->SetLongValue(Column, Data));
}

TNvxCursorResult TNvxCursor::WriteChunk(int64_t Offset, std::span<const uint8_t> Data) {
  return LongValueResult(accessor_->WriteChunk(Offset, Data));
}

TNvxCursorResult TNvxCursor::ReadLongValue(std::span<uint8_t> Buffer) {
  // Reads from offset 0, asking for as many bytes as the buffer holds. The result is kept until
  // EndTransfer has run, so the transfer is ended after a failed read too.
  const TNvxResult read = accessor_->ReadChunk(0, static_cast<int32_t>(Buffer.size()), Buffer);
  accessor_->EndTransfer();
  return LongValueResult(read);
}

void TNvxCursor::CloseLongValue() noexcept { accessor_->CloseTransfer(); }
