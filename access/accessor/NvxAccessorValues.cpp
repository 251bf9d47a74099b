// The accessor's column values: getters and setters of the current record,
// the pending memo, blob and wide-memo values of the edited record, and the
// transfer of long values in chunks.

#include <algorithm>
#include <cstring>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxServices.h"

namespace {

constexpr uint8_t kStoredMode = 3;      // GetFieldValue: read the record, never the key

// The bytes of a long value held in an entry: a wide memo's UTF-16 units, or
// a memo's or blob's bytes (a blob's tag included).
std::span<uint8_t> EntryBytes(TNvxBlobData& Entry, int16_t Type) noexcept {
  if (Type == ctWideMemo)
    return {reinterpret_cast<uint8_t*>(Entry.WideText.data()), Entry.WideText.size() * sizeof(char16_t)};
  return {reinterpret_cast<uint8_t*>(Entry.Text.data()), Entry.Text.size()};
}

// A blob's tag: its first two bytes, the first the low one.
uint16_t TagOf(std::string_view Bytes) noexcept {
  if (Bytes.size() < 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[0]) | (static_cast<uint8_t>(Bytes[1]) << 8));
}

// The size of a value as a read transfer gives it: a blob's without its tag.
int64_t ReadableSize(const TNvxBlobData& Entry, int16_t Type) noexcept {
  switch (Type) {
    case ctWideMemo: return static_cast<int64_t>(Entry.WideText.size()) * 2;
    case ctBlob: return Entry.Text.size() >= 2 ? static_cast<int64_t>(Entry.Text.size()) - 2 : 0;
    case ctMemo: return static_cast<int64_t>(Entry.Text.size());
    default: return 0;
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

std::string TNvxAccessor::ColumnName(int16_t Column) const {
  std::string name;
  Relation().GetColumnName(Column, name);
  return name.empty() ? std::to_string(Column) : name;
}

TNvxResult TNvxAccessor::ChunkOutsideValue(std::string_view What) {
  return Services().Fail(NvxErr::ValueOutsideAdmittedRange, What);
}

TNvxResult TNvxAccessor::CheckColumn(int16_t Column) {
  if (Relation().GetColumnDef(Column) != nullptr) return TNvxResult::Success();
  return Services().Fail(NvxErr::NotAColumn, std::to_string(Column));
}

// ---------------------------------------------------------------------------
// The pending list

int32_t TNvxAccessor::FindPending(int16_t Column) const noexcept {
  for (size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].ColumnNo == Column) return static_cast<int32_t>(i);
  return -1;
}

int32_t TNvxAccessor::PendingSlot(int16_t Column) {
  // The column's own entry first, so that a free entry before it never
  // gives the column a second one.
  if (const int32_t own = FindPending(Column); own >= 0) return own;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].ColumnNo <= 0) {
      pending_[i] = TNvxBlobData{Column, {}, {}};
      return static_cast<int32_t>(i);
    }
  }
  pending_.push_back(TNvxBlobData{Column, {}, {}});
  return static_cast<int32_t>(pending_.size() - 1);
}

bool TNvxAccessor::HasPendingValue(int16_t Column) const noexcept {
  return EditedIsCurrent() && FindPending(Column) >= 0;
}

// ---------------------------------------------------------------------------
// Transfer

TNvxBlobData* TNvxAccessor::TransferEntry() noexcept {
  if (transferColumn_ == 0) return nullptr;
  if (transferOwnsEntry_) return &transferValue_;
  if (transferEntry_ < 0 || static_cast<size_t>(transferEntry_) >= pending_.size()) return nullptr;
  TNvxBlobData& entry = pending_[static_cast<size_t>(transferEntry_)];
  // The list was emptied meanwhile (a post or cancel): the value is gone.
  return entry.ColumnNo == transferColumn_ ? &entry : nullptr;
}

TNvxNumberResult TNvxAccessor::OpenLongValue(int16_t Column, uint16_t& Tag) {
  Tag = 0;
  if (transferColumn_ != 0) EndTransfer();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return TNvxNumberResult::From(checked);
  TNvxRelation& relation = Relation();
  const int16_t type = relation.GetColumnType(Column);
  if (!NvxTypeFacts(type).IsLong) { // a memo, blob or wide memo was expected
    return TNvxNumberResult::From(relation.Fail(NvxErr::BlobFieldExpected, ColumnName(Column)));
  }
  // A value set for the edited record is read from the list; any other
  // record's value from the table, never through the list of the edited one.
  if (const int32_t at = EditedIsCurrent() ? FindPending(Column) : -1; at >= 0) {
    const TNvxBlobData& entry = pending_[static_cast<size_t>(at)];
    const int64_t size = ReadableSize(entry, type);
    if (type == ctBlob) Tag = TagOf(entry.Text);
    if (size > 0) {
      transferColumn_ = Column;
      transferWriting_ = false;
      transferOwnsEntry_ = false;
      transferEntry_ = at;
    }
    return TNvxNumberResult::Value(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
  }
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (recordNo_ > 0) {
    bufferLoaded_ = false;
    if (const TNvxResult read = LoadRecord(); read.Failed()) return TNvxNumberResult::From(read);
  }
  const uint8_t* record = recordNo_ > 0 ? readBuffer_ : RecordBuffer();
  TNvxBlobData value{Column, {}, {}};
  TNvxResult read = TNvxResult::Success();
  if (type == ctMemo)
    read = relation.GetMemoText(record, Column, false, -1, value.Text);
  else if (type == ctWideMemo)
    read = relation.GetBlobWideText(record, Column, value.WideText);
  else
    read = relation.GetBlobData(record, Column, value.Text);
  if (read.Failed()) return TNvxNumberResult::From(read);
  const int64_t size = ReadableSize(value, type);
  if (type == ctBlob) Tag = TagOf(value.Text);
  if (size > 0) {
    transferValue_ = std::move(value);
    transferColumn_ = Column;
    transferWriting_ = false;
    transferOwnsEntry_ = true;
    transferEntry_ = -1;
  }
  return TNvxNumberResult::Value(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
}

TNvxResult TNvxAccessor::ReadChunk(int64_t Offset, int32_t Count, std::span<uint8_t> Dest) {
  TNvxBlobData* entry = transferWriting_ ? nullptr : TransferEntry();
  if (entry == nullptr) return ChunkOutsideValue("no value open for reading");
  const int16_t type = Relation().GetColumnType(transferColumn_);
  if (type == ctWideMemo) Offset &= ~int64_t{1};
  const std::span<uint8_t> whole = EntryBytes(*entry, type);
  const std::span<uint8_t> bytes = whole.subspan(type == ctBlob ? std::min<size_t>(whole.size(), 2) : 0);
  if (Offset < 0 || Count < 0 || Offset + Count > static_cast<int64_t>(bytes.size()) ||
      static_cast<size_t>(Count) > Dest.size())
    return ChunkOutsideValue(ColumnName(transferColumn_));
  if (Count > 0) std::memcpy(Dest.data(), bytes.data() + Offset, static_cast<size_t>(Count));
  return TNvxResult::Success();
}

void TNvxAccessor::EndTransfer() noexcept {
  if (transferOwnsEntry_) transferValue_ = TNvxBlobData{};
  transferOwnsEntry_ = false;
  transferWriting_ = false;
  transferEntry_ = -1;
  transferColumn_ = 0;
}

TNvxResult TNvxAccessor::PrepareLongValue(int16_t Column, int32_t Size) {
  if (transferColumn_ != 0) EndTransfer();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  const int16_t type = Relation().GetColumnType(Column);
  if (!NvxTypeFacts(type).IsLong) return Services().Fail(NvxErr::BlobFieldExpected, ColumnName(Column));
  if (Size < 0) return ChunkOutsideValue(ColumnName(Column));
  const int32_t at = PendingSlot(Column);
  TNvxBlobData& entry = pending_[static_cast<size_t>(at)];
  if (type == ctWideMemo) {
    entry.Text.clear();
    entry.WideText.assign(static_cast<size_t>(Size / 2), u'\0');
  } else {
    entry.WideText.clear();
    entry.Text.assign(static_cast<size_t>(Size), '\0');
  }
  if (Size > 0) {
    transferColumn_ = Column;
    transferWriting_ = true;
    transferOwnsEntry_ = false;
    transferEntry_ = at;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::WriteChunk(int64_t Offset, std::span<const uint8_t> Source) {
  TNvxBlobData* entry = transferWriting_ ? TransferEntry() : nullptr;
  if (entry == nullptr) return ChunkOutsideValue("no value prepared for writing");
  const int16_t type = Relation().GetColumnType(transferColumn_);
  if (type == ctWideMemo) Offset &= ~int64_t{1};
  const std::span<uint8_t> bytes = EntryBytes(*entry, type);
  if (Offset < 0 || Offset + static_cast<int64_t>(Source.size()) > static_cast<int64_t>(bytes.size()))
    return ChunkOutsideValue(ColumnName(transferColumn_));
  if (!Source.empty()) std::memcpy(bytes.data() + Offset, Source.data(), Source.size());
  return TNvxResult::Success();
}

TNvxNumberResult TNvxAccessor::LongValueSize(int16_t Column) {
  TNvxRelation& relation = Relation();
  if (const int32_t at = EditedIsCurrent() ? FindPending(Column) : -1; at >= 0) {
    const TNvxBlobData& entry = pending_[static_cast<size_t>(at)];
    switch (relation.GetColumnType(Column)) {
      case ctWideMemo: return TNvxNumberResult::Value(static_cast<int32_t>(entry.WideText.size() * 2));
      case ctMemo:
      case ctBlob: return TNvxNumberResult::Value(static_cast<int32_t>(entry.Text.size()));
      default: return TNvxNumberResult::Error(NvxErr::UnknownFieldType);
    }
  }
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  const TNvxNumberResult size = relation.GetBlobSizeOf(RecordBuffer(), Column);
  if (size.Failed()) Services().SetError(size.ErrorNumber(), ColumnName(Column));
  return size;
}

TNvxNumberResult TNvxAccessor::GetBlobTag(int16_t Column) {
  TNvxRelation& relation = Relation();
  if (const int32_t at = EditedIsCurrent() ? FindPending(Column) : -1; at >= 0) {
    const TNvxBlobData& entry = pending_[static_cast<size_t>(at)];
    return TNvxNumberResult::Value(relation.GetColumnType(Column) == ctBlob ? TagOf(entry.Text) : 0);
  }
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  const int32_t tag = relation.GetBlobTagOf(RecordBuffer(), Column);
  if (tag < 0) {
    const auto code = static_cast<int16_t>(std::min(-tag, 188));
    return TNvxNumberResult::From(Services().Fail(code, ColumnName(Column)));
  }
  return TNvxNumberResult::Value(tag);
}

// ---------------------------------------------------------------------------
// Long values whole

TNvxResult TNvxAccessor::ReadLongValue(int16_t Column, std::string& Bytes, uint16_t& Tag) {
  Bytes.clear();
  const TNvxNumberResult opened = OpenLongValue(Column, Tag);
  if (opened.Failed()) return opened.Status();
  if (TNvxBlobData* entry = TransferEntry(); entry != nullptr) {
    const int16_t type = Relation().GetColumnType(Column);
    const std::span<uint8_t> bytes = EntryBytes(*entry, type);
    const size_t skip = type == ctBlob ? std::min<size_t>(bytes.size(), 2) : 0;
    Bytes.assign(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip);
  }
  EndTransfer();
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::ReadMemo(int16_t Column, std::string& Text, int32_t MaxLength) {
  uint16_t tag = 0;
  const TNvxResult read = ReadLongValue(Column, Text, tag);
  if (read.Ok() && MaxLength >= 0 && Text.size() > static_cast<size_t>(MaxLength)) Text.resize(static_cast<size_t>(MaxLength));
  return read;
}

TNvxResult TNvxAccessor::ReadBlob(int16_t Column, std::string& Data, int32_t MaxLength) {
  uint16_t tag = 0;
  std::string bytes;
  const TNvxResult read = ReadLongValue(Column, bytes, tag);
  Data.clear();
  if (read.Failed()) return read;
  // An empty value has no tag either; anything else is its tag and its data.
  if (!bytes.empty() || tag != 0) {
    Data.reserve(bytes.size() + 2);
    Data.push_back(static_cast<char>(tag & 0xFF));
    Data.push_back(static_cast<char>(tag >> 8));
    Data += bytes;
  }
  if (MaxLength >= 0 && Data.size() > static_cast<size_t>(MaxLength)) Data.resize(static_cast<size_t>(MaxLength));
  return read;
}

TNvxResult TNvxAccessor::ReadWideMemo(int16_t Column, std::u16string& Text, int32_t MaxChars) {
  uint16_t tag = 0;
  std::string bytes;
  const TNvxResult read = ReadLongValue(Column, bytes, tag);
  Text.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  if (MaxChars >= 0 && Text.size() > static_cast<size_t>(MaxChars)) Text.resize(static_cast<size_t>(MaxChars));
  return read;
}

// ---------------------------------------------------------------------------
// Getters

TNvxResult TNvxAccessor::GetColumnText(int16_t Column, std::string& Text) {
  Text.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  TNvxResult read = TNvxResult::Success();
  switch (relation.GetColumnType(Column)) {
    case ctMemo: read = ReadMemo(Column, Text, -1); break;
    case ctBlob: read = ReadBlob(Column, Text, -1); break;
    case ctWideMemo: {
      std::u16string wide;
      read = ReadWideMemo(Column, wide, -1);
      Text = NvxWideToAnsi(wide);
      break;
    }
    default: return TNvxResult::Value(relation.GetFieldAsString(RecordBuffer(), Column, Text) ? 1 : 0);
  }
  if (read.Failed()) return read;
  return TNvxResult::Value(Text.empty() ? 0 : 1);
}

TNvxResult TNvxAccessor::GetColumnWideText(int16_t Column, std::u16string& Text) {
  Text.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  TNvxResult read = TNvxResult::Success();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctBlob: {
      std::string bytes;
      read = relation.GetColumnType(Column) == ctMemo ? ReadMemo(Column, bytes, -1) : ReadBlob(Column, bytes, -1);
      Text = NvxAnsiToWide(bytes);
      break;
    }
    case ctWideMemo: read = ReadWideMemo(Column, Text, -1); break;
    default: return TNvxResult::Value(relation.GetFieldAsWideString(RecordBuffer(), Column, Text) ? 1 : 0);
  }
  if (read.Failed()) return read;
  return TNvxResult::Value(Text.empty() ? 0 : 1);
}

TNvxResult TNvxAccessor::GetColumnValue(int16_t Column, TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctWideMemo: {
      std::u16string text;
      const TNvxResult read = GetColumnWideText(Column, text);
      if (read.Ok()) Value.SetString(std::move(text));
      return read;
    }
    case ctBlob: {
      std::string data;
      if (const TNvxResult read = ReadBlob(Column, data, -1); read.Failed()) return read;
      if (data.empty())
        Value.SetNull();
      else
        Value.SetBytes(data.data(), static_cast<int32_t>(data.size()));
      return TNvxResult::Success();
    }
    default:
      relation.GetFieldAsVariant(RecordBuffer(), Column, Value);
      return TNvxResult::Success();
  }
}

TNvxResult TNvxAccessor::GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) {
  // The relation is looked up once for the read (the check included).
  TNvxRelation& relation = Relation();
  const TNvxColumnDef* def = relation.GetColumnDef(Column);
  if (def == nullptr) return CheckColumn(Column);
  // The current key holds the stored values of its columns and spares a read;
  // a record read already, or edited, is read from its buffer.
  EnsureKey();
  if (Mode != kStoredMode && pathKind_ == kNvxIndexPath && recordNo_ > 0 && !EditedIsCurrent() && !bufferLoaded_ &&
      relation.GetKeyFieldValue(keyBuffer_.data(), indexNo_, Value, Column, pathKind_))
    return TNvxResult::Success();
  const bool hadToRead = !EditedIsCurrent() && !bufferLoaded_;
  if (NvxTypeFacts(def->ColumnType).IsLong) {
    std::u16string text;
    if (const TNvxResult read = GetColumnWideText(Column, text); read.Failed()) return read;
    Value.SetString(std::move(text));
  } else {
    // As the relation's GetFieldAsVariant; the column is looked up after the
    // read, which may take the table's definition in anew.
    const uint8_t* record = RecordBuffer();
    def = relation.GetColumnDef(Column);
    if (def == nullptr) return CheckColumn(Column);
    NvxFieldToVariant(record, def->ColumnType, def->Offset, Value, relation.GetLevel(), def->HasNullFlag(), def->Size);
  }
  return TNvxResult::Value(hadToRead && Mode != kStoredMode ? 1 : 0);
}

TNvxResult TNvxAccessor::FormatColumn(int16_t Column, TNvxFieldMode Mode, std::vector<uint8_t>& Out, bool& Present) {
  Present = false;
  Out.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  // Room for every representation of the column: its stored bytes, any
  // number, date or GUID text, and a text column's characters as UTF-16
  // with the terminator.
  const size_t size = static_cast<size_t>(std::max<int32_t>(relation.GetColumnSize(Column), 64)) * 2 + 8;
  Out.assign(size, 0);
  return relation.GetFieldAs(RecordBuffer(), Column, Present, static_cast<int32_t>(size), Out.data(), Mode);
}

TNvxResult TNvxAccessor::GetRawColumn(int16_t Column, std::vector<uint8_t>& Out, bool& Present) {
  Present = false;
  Out.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  Out.assign(static_cast<size_t>(std::max(relation.GetColumnDef(Column)->DataSize(), 0)), 0);
  Present = relation.GetColumnBytes(RecordBuffer(), Column, Out.data());
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Setters

TNvxResult TNvxAccessor::SetMemoText(int16_t Column, std::string_view Text) {
  if (Text.size() > static_cast<size_t>(INT32_MAX)) return ChunkOutsideValue(ColumnName(Column));
  const TNvxResult prepared = PrepareLongValue(Column, static_cast<int32_t>(Text.size()));
  if (prepared.Failed() || Text.empty()) return prepared;
  const TNvxResult written =
      WriteChunk(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
  CloseTransfer();
  return written;
}

TNvxResult TNvxAccessor::SetWideMemoText(int16_t Column, std::u16string_view Text) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  if (Relation().GetColumnType(Column) != ctWideMemo)
    return Services().Fail(NvxErr::BlobFieldExpected, ColumnName(Column));
  if (transferColumn_ == Column) EndTransfer();
  TNvxBlobData& entry = pending_[static_cast<size_t>(PendingSlot(Column))];
  entry.WideText.assign(Text);
  entry.Text.clear();
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::SetColumnFromText(int16_t Column, std::string_view Text, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctBlob: return SetMemoText(Column, Text);
    case ctWideMemo: return SetWideMemoText(Column, NvxAnsiToWide(Text));
    default: return relation.SetFieldFromText(RecordBuffer(), Column, IsNull, Text);
  }
}

TNvxResult TNvxAccessor::SetColumnText(int16_t Column, std::u16string_view Text, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctBlob: return SetMemoText(Column, NvxWideToAnsi(Text));
    case ctWideMemo: return SetWideMemoText(Column, Text);
    default: return relation.SetFieldFromWideText(RecordBuffer(), Column, IsNull, Text);
  }
}

TNvxResult TNvxAccessor::SetLongFromVariant(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  const auto text = [&Value] {
    return Value.Kind() == kNvxVarString ? Value.Text() : NvxAnsiToWide(Value.ToString());
  };
  switch (Relation().GetColumnType(Column)) {
    case ctMemo: return SetMemoText(Column, NvxWideToAnsi(Value.IsNull() ? std::u16string() : text()));
    case ctWideMemo: return SetWideMemoText(Column, Value.IsNull() ? std::u16string() : text());
    case ctBlob: {
      const std::span<const uint8_t> bytes = Value.Kind() == kNvxVarBytes ? Value.Bytes() : std::span<const uint8_t>();
      return SetBlobText(Column, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    default: return TNvxResult::Success();
  }
}

TNvxResult TNvxAccessor::SetFieldValue(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  if (!EditedIsCurrent() && !bufferLoaded_) (void)LoadRecord();
  TNvxRelation& relation = Relation();
  if (NvxTypeFacts(relation.GetColumnType(Column)).IsLong) return SetLongFromVariant(Column, Value);
  return relation.SetFieldFromVariant(RecordBuffer(), Column, Value);
}

TNvxResult TNvxAccessor::SetColumnValue(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  const TNvxColumnDef& def = *relation.GetColumnDef(Column);
  if (NvxTypeFacts(def.ColumnType).IsLong) return SetLongFromVariant(Column, Value);
  // The record codec would cut a text to its column and turn a character its
  // code page lacks into "?": such a text is refused, the column unchanged.
  if (NvxTypeFacts(def.ColumnType).Text != TNvxTextForm::None && Value.Kind() == kNvxVarString &&
      !NvxValueFitsColumn(def, Value))
    return Services().Fail(NvxErr::ValueOutsideAdmittedRange, ColumnName(Column));
  TNvxResult stored = TNvxResult::Success();
  try {
    stored = NvxFieldFromVariant(RecordBuffer(), def.ColumnType, def.Offset, Value, relation.GetLevel(),
                                 def.HasNullFlag(), def.Size);
  } catch (const platform::EConvertError&) {
    stored = TNvxResult::Error(NvxErr::NumberExpected);
  }
  if (stored.Failed()) return Services().Fail(stored.ErrorNumber(), ColumnName(Column));
  return stored;
}

TNvxResult TNvxAccessor::SetColumnFrom(int16_t Column, const void* Source, TNvxFieldMode Mode, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  return Relation().SetFieldFrom(RecordBuffer(), Column, IsNull, Source, Mode);
}

void TNvxAccessor::SetAutoIncValue(int32_t Value) { (void)Relation().SetRecordId(RecordBuffer(), Value); }
