// The accessor's long values: the transfer of memos, blobs and wide memos in
// chunks, and reading them whole.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxErrors.h"
#include "platform/MemoryAdvice.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxServices.h"

namespace {

// Empties Value and makes room for Count units without touching it: a large
// fresh buffer is mapped at once rather than page by page as it is filled.
template <typename Text>
void ClearForFill(Text& Value, size_t Count) {
  // Clearing first leaves no old characters for reserve() to copy, and it keeps the capacity,
  // which the next line tests.
  Value.clear();
  if (Count <= Value.capacity()) return;
  Value.reserve(Count);
  // The advice counts bytes, not units: 1000 wide characters make 2000 bytes.
  platform::AdviseWholeFill(Value.data(), Count * sizeof(typename Text::value_type));
}

// The bytes of a long value held in an entry: a wide memo's UTF-16 units, or
// a memo's or blob's bytes (a blob's tag included).
std::span<uint8_t> EntryBytes(TNvxBlobData& Entry, int16_t Type) noexcept {
  // The span points into the entry's own string. It must not be used after that string is resized
  // or the entry is replaced.
  if (Type == ctWideMemo)
    return {reinterpret_cast<uint8_t*>(Entry.WideText.data()), Entry.WideText.size() * sizeof(char16_t)};
  return {reinterpret_cast<uint8_t*>(Entry.Text.data()), Entry.Text.size()};
}

// A blob's tag: its first two bytes, the first the low one.
uint16_t TagOf(std::string_view Bytes) noexcept {
  // A value too short to hold a tag has tag 0, the same as a stored tag of zero.
  if (Bytes.size() < 2) return 0;
  // The bytes 0x34 0x12 give 0x1234. Going through uint8_t keeps a byte of 0x80 or more from being
  // sign-extended over the other half.
  return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[0]) | (static_cast<uint8_t>(Bytes[1]) << 8));
}

// The size of a value as a read transfer gives it: a blob's without its tag.
int64_t ReadableSize(const TNvxBlobData& Entry, int16_t Type) noexcept {
  switch (Type) {
    case ctWideMemo: return static_cast<int64_t>(Entry.WideText.size()) * 2;
    // An entry of 10 bytes reads as 8. One of 0, 1 or 2 bytes reads as 0, so a blob with a tag and
    // no data counts as empty here.
    case ctBlob: return Entry.Text.size() >= 2 ? static_cast<int64_t>(Entry.Text.size()) - 2 : 0;
    case ctMemo: return static_cast<int64_t>(Entry.Text.size());
    default: return 0;
  }
}

// The same for a blob file's stored length: a wide memo's whole UTF-16 units.
int64_t ReadableStoredSize(int64_t Stored, int16_t Type) noexcept {
  if (Type == ctBlob) return Stored >= 2 ? Stored - 2 : 0;
  // A stored length of 7 bytes is taken as 6, which is three units.
  if (Type == ctWideMemo) return Stored & ~int64_t{1};
  return Stored;
}

// The open file of an engine table that holds values of Type; null for any
// other relation.
TNvxBlockedBinaryFile* EngineFileOf(TNvxRelation& Relation, int16_t Type) noexcept {
  const auto* table = dynamic_cast<const nvx::engine::TNvxTable*>(&Relation);
  if (table == nullptr) return nullptr;
  // Only a memo lives in the memo file; a blob and a wide memo share the blob file. Callers rely
  // on this choice when they cast the result back to the file's own type.
  TNvxBlockedBinaryFile* file = Type == ctMemo ? static_cast<TNvxBlockedBinaryFile*>(table->MemoFile())
                                               : static_cast<TNvxBlockedBinaryFile*>(table->BlobFile());
  return file != nullptr && file->IsOpen() ? file : nullptr;
}

// A long-value file's negative result recorded with the relation's name.
TNvxResult FileFailure(TNvxRelation& Relation, int64_t Result) {
  // The long-value files return an error as its negated number, so -n becomes error n here. Pass
  // only negative results.
  return Relation.Fail(static_cast<int16_t>(-Result), Relation.Name());
}

} // namespace

// ---------------------------------------------------------------------------
// Transfer

TNvxBlobData* TNvxAccessor::TransferEntry() noexcept {
  // Column 0 is the mark for "no transfer open"; the other transfer fields mean nothing then.
  if (transferColumn_ == 0) return nullptr;
  if (transferOwnsEntry_) return &transferValue_;
  if (transferEntry_ < 0 || static_cast<size_t>(transferEntry_) >= pending_.size()) return nullptr;
  // A transfer on a pending value keeps an index into the list, not a pointer, so each call looks
  // the entry up again and checks that it still belongs to the column.
  TNvxBlobData& entry = pending_[static_cast<size_t>(transferEntry_)];
  // The list was emptied meanwhile (a post or cancel): the value is gone.
  return entry.ColumnNo == transferColumn_ ? &entry : nullptr;
}

// With Measured set, a large stored value is only sized here. Its bytes stay in the file until
// ReadChunk() asks for them.
TNvxNumberResult TNvxAccessor::OpenLongValue(int16_t Column, uint16_t& Tag) { return OpenTransfer(Column, Tag, true); }

TNvxNumberResult TNvxAccessor::OpenTransfer(int16_t Column, uint16_t& Tag, bool Measured) {
  // The tag is zeroed before the first check, so a failed call hands back 0 rather than a
  // leftover.
  Tag = 0;
  // An accessor has one transfer at a time, for reading or writing. Opening another drops the
  // first, even if the new one then fails.
  if (transferColumn_ != 0) EndTransfer();
  transferMeasured_ = false;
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
    // An empty value opens no transfer: the caller gets size 0, and a ReadChunk() after it fails
    // for want of an open value. The tag is still reported.
    if (size > 0) {
      transferColumn_ = Column;
      transferWriting_ = false;
      transferOwnsEntry_ = false;
      transferEntry_ = at;
    }
    // The result is 32 bits wide, so a larger size is reported as 2147483647 instead of wrapping
    // to a negative number.
    return TNvxNumberResult::Value(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
  }
  // The lock covers both the record and the long value it refers to, so that no writer comes
  // between reading the reference and following it.
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (recordNo_ > 0) {
    // Clearing the flag marks the buffer as not loaded, so LoadRecord() does not take an earlier
    // copy of the record for the current one.
    bufferLoaded_ = false;
    if (const TNvxResult read = LoadRecord(); read.Failed()) return TNvxNumberResult::From(read);
  }
  const uint8_t* record = recordNo_ > 0 ? readBuffer_ : RecordBuffer();
  if (Measured && recordNo_ > 0) {
    const TNvxNumberResult measured = OpenMeasuredValue(record, Column, type, Tag);
    // Zero is no error here. It means the value was not taken as a measured one (no engine file,
    // no block or too small), and the code below reads it whole.
    if (measured.Failed() || measured.Value() > 0) return measured;
  }
  // The value is read into a local and moved into the transfer only after it succeeded, so a
  // failed read leaves no transfer open.
  TNvxBlobData value{Column, {}, {}};
  if (const TNvxResult read = ReadStoredValue(record, Column, type, value); read.Failed())
    return TNvxNumberResult::From(read);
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

// Type decides which string of Value is filled: WideText for a wide memo, Text otherwise, the same
// split EntryBytes() makes. Blob data arrives with its two tag bytes in front.
TNvxResult TNvxAccessor::ReadStoredValue(const uint8_t* Record, int16_t Column, int16_t Type, TNvxBlobData& Value) {
  TNvxRelation& relation = Relation();
  if (Type == ctMemo) return relation.GetMemoText(Record, Column, false, -1, Value.Text);
  if (Type == ctWideMemo) return relation.GetBlobWideText(Record, Column, Value.WideText);
  return relation.GetBlobData(Record, Column, Value.Text);
}

// Returns the size when the transfer was opened on the file, 0 when the caller must read the value
// whole, or an error. The caller must hold the relation's lock, because the size, block number and
// change count noted here have to belong together.
TNvxNumberResult TNvxAccessor::OpenMeasuredValue(const uint8_t* Record, int16_t Column, int16_t Type, uint16_t& Tag) {
  TNvxRelation& relation = Relation();
  TNvxBlockedBinaryFile* file = EngineFileOf(relation, Type);
  const int32_t first = relation.GetBlockRef(Record, Column);
  if (file == nullptr || first <= 0) return TNvxNumberResult::Value(0);
  // A blob's size is in its first block; a memo's text is walked for it.
  const int64_t stored = Type == ctMemo ? static_cast<TNvxMemoFile*>(file)->GetTextLength(first)
                                        : static_cast<TNvxBlobFile*>(file)->GetSize(first);
  if (stored < 0) return TNvxNumberResult::From(FileFailure(relation, stored));
  const int64_t size = ReadableStoredSize(stored, Type);
  // Smaller values are left to the whole read. Tag is still untouched at this point, so the caller
  // can fill it itself.
  if (size < kLargeValueBytes) return TNvxNumberResult::Value(0);
  if (Type == ctBlob) {
    const int32_t tag = static_cast<TNvxBlobFile*>(file)->GetTag(first);
    if (tag < 0) return TNvxNumberResult::From(FileFailure(relation, tag));
    Tag = static_cast<uint16_t>(tag);
  }
  // The value stays empty while transferMeasured_ is set. Code that needs its bytes must go
  // through ReadMeasuredInto() or LoadMeasuredValue() first.
  transferValue_ = TNvxBlobData{};
  transferColumn_ = Column;
  transferWriting_ = false;
  transferOwnsEntry_ = true;
  transferEntry_ = -1;
  transferMeasured_ = true;
  transferRecordNo_ = recordNo_;
  transferFirst_ = first;
  // The full 64-bit size is kept, although the caller may be told a clamped one.
  transferSize_ = size;
  // The lock is released once the value is open. A later chunk compares this count to learn
  // whether the block number can still be followed.
  transferChanges_ = file->Changes();
  return TNvxNumberResult::Value(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
}

// Success with Done still false means that nothing was read because the file is gone or has
// changed; the caller then loads the value another way. Done becomes true only once Dest is
// filled.
TNvxResult TNvxAccessor::ReadMeasuredInto(std::span<uint8_t> Dest, bool& Done) {
  Done = false;
  TNvxRelation& relation = Relation();
  const int16_t type = relation.GetColumnType(transferColumn_);
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  TNvxBlockedBinaryFile* file = EngineFileOf(relation, type);
  if (file == nullptr || file->Changes() != transferChanges_) return TNvxResult::Success();
  int64_t read;
  if (type == ctMemo) {
    const std::span<char> text(reinterpret_cast<char*>(Dest.data()), Dest.size());
    read = static_cast<TNvxMemoFile*>(file)->ReadTextInto(transferFirst_, text);
  } else {
    // Two bytes are skipped for a blob, so that Dest starts with its data and not its tag. A wide
    // memo has no tag.
    read = static_cast<TNvxBlobFile*>(file)->ReadDataInto(transferFirst_, type == ctBlob ? 2 : 0, Dest);
  }
  if (read < 0) return FileFailure(relation, read);
  Done = true;
  return TNvxResult::Success();
}

// Turns a measured transfer into an ordinary one held in memory. It follows the noted block if the
// file is unchanged, and otherwise reads the record again to find where the value is now.
TNvxResult TNvxAccessor::LoadMeasuredValue() {
  TNvxRelation& relation = Relation();
  const int16_t type = relation.GetColumnType(transferColumn_);
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  TNvxBlobData value{transferColumn_, {}, {}};
  TNvxResult read;
  if (const TNvxBlockedBinaryFile* file = EngineFileOf(relation, type);
      file != nullptr && file->Changes() == transferChanges_) {
    if (type == ctMemo) read = relation.ReadMemo(transferColumn_, transferFirst_, value.Text, false, -1);
    else if (type == ctWideMemo) read = relation.ReadBlobWide(transferColumn_, transferFirst_, value.WideText);
    else read = relation.ReadBlob(transferColumn_, transferFirst_, value.Text);
  } else if (transferRecordNo_ < 1) {
    read = relation.Fail(NvxErr::RecordNotFound, ColumnName(transferColumn_));
  } else {
    // The record goes into a buffer of its own and is fetched by the number noted at opening. The
    // accessor may have moved since, and its current record and read buffer must stay as they are.
    std::vector<uint8_t> record(static_cast<size_t>(recordSize_));
    read = relation.ReadRecord(transferRecordNo_, record.data());
    if (read.Ok()) read = ReadStoredValue(record.data(), transferColumn_, type, value);
  }
  // On failure the transfer stays measured, so the next chunk tries again.
  if (read.Failed()) return read;
  transferValue_ = std::move(value);
  // OpenMeasuredValue() already set transferOwnsEntry_, so with this flag off TransferEntry()
  // finds the loaded value and later chunks are plain copies.
  transferMeasured_ = false;
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::ReadChunk(int64_t Offset, int32_t Count, std::span<uint8_t> Dest) {
  if (transferMeasured_ && transferColumn_ != 0 && !transferWriting_) {
    // Only a chunk from the start of the value is read straight into Dest. A caller that asks for
    // everything in one call thus needs no second copy in memory. One that reads in pieces gets
    // its first piece this way, and its second piece makes the whole value load.
    if (Offset == 0 && Count >= 0 && Count <= transferSize_ && static_cast<size_t>(Count) <= Dest.size()) {
      bool done = false;
      const TNvxResult read = ReadMeasuredInto(Dest.first(static_cast<size_t>(Count)), done);
      if (read.Failed() || done) return read;
    }
    // A chunk elsewhere, or a file that changed: the value whole.
    if (const TNvxResult loaded = LoadMeasuredValue(); loaded.Failed()) return loaded;
  }
  // A transfer prepared for writing cannot be read back; it counts as no open value.
  TNvxBlobData* entry = transferWriting_ ? nullptr : TransferEntry();
  if (entry == nullptr) return ChunkOutsideValue("no value open for reading");
  const int16_t type = Relation().GetColumnType(transferColumn_);
  // An odd offset falls back to the start of its unit: 5 becomes 4.
  if (type == ctWideMemo) Offset &= ~int64_t{1};
  const std::span<uint8_t> whole = EntryBytes(*entry, type);
  // Offsets count from the data, so offset 0 of a blob is byte 2 of the entry. The min() keeps
  // subspan() within an entry shorter than a tag.
  const std::span<uint8_t> bytes = whole.subspan(type == ctBlob ? std::min<size_t>(whole.size(), 2) : 0);
  // The bounds are those of the value now in memory, which may differ from the size given at
  // opening if it was read again.
  if (Offset < 0 || Count < 0 || Offset + Count > static_cast<int64_t>(bytes.size()) ||
      static_cast<size_t>(Count) > Dest.size())
    return ChunkOutsideValue(ColumnName(transferColumn_));
  // memcpy() must not be given null pointers even for zero bytes, and an empty span may hold one.
  if (Count > 0) std::memcpy(Dest.data(), bytes.data() + Offset, static_cast<size_t>(Count));
  return TNvxResult::Success();
}

void TNvxAccessor::EndTransfer() noexcept {
  // Only the transfer's own copy is emptied. An entry of the pending list belongs to the edited
  // record and stays for its post.
  if (transferOwnsEntry_) transferValue_ = TNvxBlobData{};
  transferOwnsEntry_ = false;
  transferMeasured_ = false;
  transferWriting_ = false;
  transferEntry_ = -1;
  transferColumn_ = 0;
}

// Gives the column a zero-filled pending value of Size bytes, which WriteChunk() then fills. Parts
// that are not written stay zero.
TNvxResult TNvxAccessor::PrepareLongValue(int16_t Column, int32_t Size) {
  if (transferColumn_ != 0) EndTransfer();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  const int16_t type = Relation().GetColumnType(Column);
  if (!NvxTypeFacts(type).IsLong) return Services().Fail(NvxErr::BlobFieldExpected, ColumnName(Column));
  if (Size < 0) return ChunkOutsideValue(ColumnName(Column));
  transferMeasured_ = false;
  const int32_t at = PendingSlot(Column);
  TNvxBlobData& entry = pending_[static_cast<size_t>(at)];
  if (type == ctWideMemo) {
    entry.Text.clear();
    // Size is in bytes and is halved to units: 10 gives 5 units, and 7 gives 3, which hold 6
    // bytes.
    ClearForFill(entry.WideText, static_cast<size_t>(Size / 2));
    entry.WideText.assign(static_cast<size_t>(Size / 2), u'\0');
  } else {
    entry.WideText.clear();
    ClearForFill(entry.Text, static_cast<size_t>(Size));
    // For a blob, Size includes the tag: 10 bytes of data need a Size of 12.
    entry.Text.assign(static_cast<size_t>(Size), '\0');
  }
  // Size 0 sets the column to an empty value and opens nothing, so no WriteChunk() may follow.
  if (Size > 0) {
    transferColumn_ = Column;
    transferWriting_ = true;
    transferOwnsEntry_ = false;
    transferEntry_ = at;
  }
  return TNvxResult::Success();
}

// Chunks may come in any order and may overlap, but none can extend the value beyond its prepared
// size. Unlike in ReadChunk(), offset 0 of a blob is the first byte of its tag.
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

// Sets the pending value in one call, without a transfer. Bytes holds a blob's tag in front of its
// data. It must not point into the column's own pending value, which is cleared before the copy.
TNvxResult TNvxAccessor::SetLongValue(int16_t Column, std::span<const uint8_t> Bytes) {
  if (transferColumn_ != 0) EndTransfer();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  const int16_t type = Relation().GetColumnType(Column);
  if (!NvxTypeFacts(type).IsLong) return Services().Fail(NvxErr::BlobFieldExpected, ColumnName(Column));
  // An odd byte count is refused for a wide memo, not rounded. The check stands before
  // PendingSlot(), so a refused value leaves the pending list as it was.
  if (Bytes.size() > static_cast<size_t>(INT32_MAX) || (type == ctWideMemo && Bytes.size() % 2 != 0))
    return ChunkOutsideValue(ColumnName(Column));
  TNvxBlobData& entry = pending_[static_cast<size_t>(PendingSlot(Column))];
  if (type == ctWideMemo) {
    entry.Text.clear();
    ClearForFill(entry.WideText, Bytes.size() / 2);
    entry.WideText.resize(Bytes.size() / 2);
    // The bytes are copied rather than read as char16_t, since Source data need not be aligned for
    // that type.
    if (!Bytes.empty()) std::memcpy(entry.WideText.data(), Bytes.data(), Bytes.size());
  } else {
    entry.WideText.clear();
    ClearForFill(entry.Text, Bytes.size());
    entry.Text.assign(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  }
  return TNvxResult::Success();
}

// For a pending blob the size includes the tag, unlike that of OpenLongValue(): an entry of 10
// bytes gives 10 here and 8 there.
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
    // Only a blob has a tag; for a pending value of another type the answer is 0.
    return TNvxNumberResult::Value(relation.GetColumnType(Column) == ctBlob ? TagOf(entry.Text) : 0);
  }
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  const int32_t tag = relation.GetBlobTagOf(RecordBuffer(), Column);
  if (tag < 0) {
    // A negative tag is a negated error number, capped at 188: -5 gives 5, and -500 gives 188.
    const auto code = static_cast<int16_t>(std::min(-tag, 188));
    return TNvxNumberResult::From(Services().Fail(code, ColumnName(Column)));
  }
  return TNvxNumberResult::Value(tag);
}

// ---------------------------------------------------------------------------
// Long values whole

TNvxResult TNvxAccessor::ReadWholeValue(int16_t Column, std::string& Whole, uint16_t& Tag) {
  Whole.clear();
  // Measured is off, so the value is in memory when the call returns and can be moved out below.
  const TNvxNumberResult opened = OpenTransfer(Column, Tag, false);
  if (opened.Failed()) return opened.Status();
  if (TNvxBlobData* entry = TransferEntry(); entry != nullptr) {
    const int16_t type = Relation().GetColumnType(Column);
    // A value read for this transfer is moved out. A pending one has to be copied, because the
    // edited record still needs it.
    if (transferOwnsEntry_ && type != ctWideMemo) {
      Whole = std::move(entry->Text);
    } else {
      const std::span<uint8_t> bytes = EntryBytes(*entry, type);
      Whole.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  // Closing here means that a whole read leaves no transfer behind. One that was open before has
  // already been ended by OpenTransfer().
  EndTransfer();
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::ReadMemo(int16_t Column, std::string& Text, int32_t MaxLength) {
  uint16_t tag = 0;
  const TNvxResult read = ReadWholeValue(Column, Text, tag);
  // A negative MaxLength means no limit. The value is read whole in any case and then cut, so the
  // limit saves no reading.
  if (read.Ok() && MaxLength >= 0 && Text.size() > static_cast<size_t>(MaxLength)) Text.resize(static_cast<size_t>(MaxLength));
  return read;
}

TNvxResult TNvxAccessor::ReadBlob(int16_t Column, std::string& Data, int32_t MaxLength) {
  uint16_t tag = 0;
  std::string whole;
  const TNvxResult read = ReadWholeValue(Column, whole, tag);
  Data.clear();
  if (read.Failed()) return read;
  // An empty value has no tag either; anything else is its tag and its data,
  // as a blob holds them (the value read whole, then, is the result).
  if (Relation().GetColumnType(Column) == ctBlob && whole.size() > 2) {
    Data = std::move(whole);
  } else if (!whole.empty() || tag != 0) {
    // Reached by a blob with a tag but no data, which gives just its two tag bytes, and by a
    // non-empty value of another long type, which gets two zero bytes in front.
    Data.reserve(whole.size() + 2);
    // Low byte first, as TagOf() reads it: 0x1234 is stored as 0x34 0x12.
    Data.push_back(static_cast<char>(tag & 0xFF));
    Data.push_back(static_cast<char>(tag >> 8));
    Data += whole;
  }
  // The limit counts the tag: a MaxLength of 10 leaves at most 8 bytes of data.
  if (MaxLength >= 0 && Data.size() > static_cast<size_t>(MaxLength)) Data.resize(static_cast<size_t>(MaxLength));
  return read;
}

TNvxResult TNvxAccessor::ReadWideMemo(int16_t Column, std::u16string& Text, int32_t MaxChars) {
  uint16_t tag = 0;
  std::string bytes;
  const TNvxResult read = ReadWholeValue(Column, bytes, tag);
  // After a failed read the bytes are empty, so Text is emptied too instead of keeping its former
  // content.
  Text.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  // MaxChars counts UTF-16 units, not bytes.
  if (MaxChars >= 0 && Text.size() > static_cast<size_t>(MaxChars)) Text.resize(static_cast<size_t>(MaxChars));
  return read;
}
