// TNvxRedoLog: the transaction journal of a table.

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "foundation/NvxCrypt.h"
#include "foundation/NvxString.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvMemory.h"
#include "platform/Checksum.h"
#include "storage/NvxLocks.h"

namespace {

constexpr int16_t kReadFailed = -kNvxStreamReadFailed;
constexpr int16_t kWriteFailed = -kNvxStreamWriteFailed;

constexpr int32_t kLengthSize = 4;
// The largest payload whose entry length still fits the int32 length field.
constexpr size_t kMaxPayload = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kNvxRedoEntryHeadSize -
                               kNvxRedoEntryLeadSize - kNvxRedoEntryTailSize;
// Offsets within an entry of the checksummed form, from its leading length.
constexpr int32_t kKindAt = kNvxRedoEntryLeadSize;

std::string JournalName(std::string_view baseName, bool isRelationTable) {
  std::string dir, name, extension;
  NvxSplitPathShort(baseName, dir, name, extension);
  return dir + name + (isRelationTable ? ".rtr" : ".tra");
}

// The bytes of a value as the journal keeps it: kind 4 for a wide text that
// is not empty, else kind 3 with the single-byte text.
struct ValueBytes {
  uint8_t Kind;
  const void* Data;
  size_t Size;
};

ValueBytes BytesOf(const TNvxBlobData& value) {
  if (!value.WideText.empty())
    return {kNvxRedoBlobWide, value.WideText.data(), value.WideText.size() * sizeof(char16_t)};
  return {kNvxRedoBlobBytes, value.Text.data(), value.Text.size()};
}

bool IsRecordKind(uint8_t kind) { return kind <= kNvxRedoDelete; }
// The id before the file name in a commit-record entry's payload.
constexpr int32_t kCommitIdSize = 8;
bool IsValueKind(uint8_t kind) { return kind == kNvxRedoBlobBytes || kind == kNvxRedoBlobWide; }

uint32_t NewSalt() {
  std::random_device device;
  return static_cast<uint32_t>(device());
}

} // namespace

// The file systems below may raise (a container that cannot commit a tile):
// here that is a failed transfer, reported as Failure.
template <class TBody>
int16_t TNvxRedoLog::Guarded(int16_t Failure, TBody&& Body) noexcept {
  try {
    return Body();
  } catch (const std::exception&) {
    return Failure;
  }
}

TNvxRedoLog::TNvxRedoLog(ThvFileSystem& FileSystem, int32_t RecordSize, bool IsRelationTable,
                         std::string_view BaseName, TNvxEncryption* Encryption)
    : fileName_(JournalName(BaseName, IsRelationTable)), fileSystem_(FileSystem),
      stream_(std::make_unique<ThvFileSystemStream>(FileSystem)), encryption_(Encryption),
      recordSize_(RecordSize > 0 ? RecordSize : 0), recordBuffer_(static_cast<size_t>(recordSize_)) {
  // Every transfer happens while this handle holds byte 0 (HoldFile), which
  // keeps every other handle out of the file: none can meet a foreign lock.
  stream_->SetTransfersTestForeignLocks(false);
}

TNvxRedoLog::~TNvxRedoLog() = default;

// ---------------------------------------------------------------------------
// The file

int16_t TNvxRedoLog::HoldFile() {
  // The stream keeps a file whose handle holds a lock open after a failed
  // transfer, instead of closing it until the next one: the journal must not
  // be free for another session to open meanwhile.
  if (stream_->LockRegion(true, 0, 1)) {
    hasFile_ = true;
    return kNvxStreamOk;
  }
  stream_->Close();
  return -kNvxStreamOpenFailed;
}

int64_t TNvxRedoLog::EntrySize(int32_t Length) const noexcept {
  return plain_ ? int64_t{Length} + kLengthSize : int64_t{Length} + kNvxRedoEntryLeadSize + kNvxRedoEntryTailSize;
}

int16_t TNvxRedoLog::CreateFile() {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    hasFile_ = false;
    plain_ = false;
    lost_ = false;
    writtenIn_ = 0;
    if (const int16_t result = stream_->CreateFile(fileName_, kNvxRedoLogOpenMode)) return result;
    if (const int16_t result = HoldFile()) return result;
    // A new salt for every journal: entries of an earlier journal that a crash
    // left in the file's blocks never pass for entries of this one.
    salt_ = NewSalt();
    folderSynced_ = false;
    syncedEnd_ = -1;
    durableEnd_ = 0;
    syncFailed_ = false;
    pending_.clear();
    written_ = 0;
    uint8_t start[kNvxRedoLogHeaderSize];
    ThvMemory::WriteInteger(start, 0, static_cast<int32_t>(kNvxRedoLogMagic));
    ThvMemory::WriteInteger(start, 4, static_cast<int32_t>(salt_));
    ThvMemory::WriteInteger(start, 8, 0);
    position_ = 0;
    if (const int16_t result = WriteAt(kNvxRedoLogHeaderSize, start)) return result;
    NoteWrite();
    written_ = position_;
    return kNvxStreamOk;
  });
}

int16_t TNvxRedoLog::StartAfresh() {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    ThvCompoundFileIntf* container = fileSystem_.AsContainer();
    if (!hasFile_ || !lost_ || container == nullptr) return kWriteFailed;
    // The loss is known here: the handle's next commit need not report it.
    container->RollbackTold(stream_->GetHandle());
    const uint32_t salt = NewSalt();
    uint8_t start[kNvxRedoLogHeaderSize];
    ThvMemory::WriteInteger(start, 0, static_cast<int32_t>(kNvxRedoLogMagic));
    ThvMemory::WriteInteger(start, 4, static_cast<int32_t>(salt));
    ThvMemory::WriteInteger(start, 8, 0);
    // The start first, then the cut: entries of the old salt behind it never
    // read as entries of the new one.
    if (const int16_t result = stream_->Write(kNvxRedoLogHeaderSize, start, 0, false)) return result;
    if (const int16_t result = stream_->SetSize(kNvxRedoLogHeaderSize)) return result;
    NoteWrite();
    salt_ = salt;
    pending_.clear();
    position_ = written_ = kNvxRedoLogHeaderSize;
    syncedEnd_ = -1;
    durableEnd_ = 0;
    lost_ = false;
    return kNvxStreamOk;
  });
}

int16_t TNvxRedoLog::OpenFile() {
  return Guarded(kReadFailed, [&]() -> int16_t {
    hasFile_ = false;
    syncedEnd_ = -1;
    syncFailed_ = false;
    pending_.clear();
    written_ = 0;
    lost_ = false;
    writtenIn_ = 0;
    commitRecordName_.clear();
    commitRecordId_ = 0;
    if (const int16_t result = stream_->Open(fileName_, kNvxRedoLogOpenMode)) return result;
    if (const int16_t result = HoldFile()) return result;
    // A start that is not whole (short, zeros, other bytes) never reached the
    // disk: the journal was never flushed, so no page it protects was written.
    const int64_t size = stream_->GetSize();
    if (size < 0) return static_cast<int16_t>(size);
    written_ = size;
    durableEnd_ = size; // as found
    uint8_t start[kNvxRedoLogHeaderSize] = {};
    if (size < kNvxRedoLogPlainHeaderSize) return kNvxRedoNoHeader;
    if (const int16_t result = ReadAt(kNvxRedoLogPlainHeaderSize, start, 0)) return result;
    const auto magic = static_cast<uint32_t>(ThvMemory::ReadInteger(start, 0));
    if (magic != kNvxRedoLogMagic && magic != kNvxRedoLogPlainMagic) return kNvxRedoNoHeader;
    plain_ = magic == kNvxRedoLogPlainMagic;
    folderSynced_ = true; // found in its folder
    if (size < HeaderSize()) return kNvxRedoNoHeader;
    if (!plain_) {
      if (const int16_t result = ReadAt(kNvxRedoLogHeaderSize, start, 0)) return result;
      salt_ = static_cast<uint32_t>(ThvMemory::ReadInteger(start, 4));
    }
    if (ThvMemory::ReadInteger(start, HeaderSize() - 4) != 0) return kNvxRedoNoHeader;
    position_ = size;
    if (plain_) return kNvxStreamOk;
    // A crash in the middle of a change's write leaves it torn at the end: the
    // journal ends with the last whole change, and the file with it.
    position_ = WholeChangesEnd(size);
    if (position_ < size) {
      if (const int16_t result = stream_->SetSize(position_)) return result;
      NoteWrite();
      written_ = position_;
      durableEnd_ = std::min(durableEnd_, written_);
      if (sync_)
        if (const int16_t result = stream_->Flush()) return result;
    }
    return kNvxStreamOk;
  });
}

int64_t TNvxRedoLog::WholeChangesEnd(int64_t Size) {
  int64_t end = kNvxRedoLogHeaderSize;
  uint8_t lengthBytes[kLengthSize];
  auto entryAt = [&](int64_t at, Entry& entry) {
    return at + kLengthSize <= Size && ReadAt(kLengthSize, lengthBytes, at) == kNvxStreamOk &&
           ReadEntryAt(at, ThvMemory::ReadInteger(lengthBytes, 0), Size, entry) == kNvxStreamOk;
  };
  for (;;) {
    Entry record;
    if (!entryAt(end, record)) return end;
    if (record.Kind == kNvxRedoCommitRecord) {
      if (!TakeCommitRecord(record)) return end;
      end = record.Start + EntrySize(record.PayloadSize + kNvxRedoEntryHeadSize);
      continue;
    }
    if (!IsRecordKind(record.Kind)) return end;
    int64_t at = record.Start + EntrySize(record.PayloadSize + kNvxRedoEntryHeadSize);
    for (int32_t i = 0; i < record.Values; ++i) {
      Entry value;
      if (!entryAt(at, value) || !IsValueKind(value.Kind)) return end;
      at += EntrySize(value.PayloadSize + kNvxRedoEntryHeadSize);
    }
    end = at;
  }
}

bool TNvxRedoLog::TakeCommitRecord(const Entry& Found) {
  // The payload is in scratch_ (ReadEntryAt).
  if (Found.Number != 0 || Found.Values != 0 || Found.PayloadSize <= kCommitIdSize) return false;
  commitRecordId_ = static_cast<uint64_t>(ThvMemory::ReadInt64(scratch_.data(), 0));
  commitRecordName_.assign(reinterpret_cast<const char*>(scratch_.data()) + kCommitIdSize,
                           static_cast<size_t>(Found.PayloadSize - kCommitIdSize));
  return true;
}

int16_t TNvxRedoLog::Discard() { return EndFile(sync_); }

int16_t TNvxRedoLog::DiscardInCommit() { return EndFile(false); }

int16_t TNvxRedoLog::EndFile(bool Sync) {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    pending_.clear();
    if (!hasFile_) return kNvxStreamOk;
    // Cut first, while the file is still held: whoever opens it between the
    // close and the delete finds an empty journal, never changes to undo that
    // were committed.
    int16_t result = stream_->SetSize(HeaderSize());
    if (result == kNvxStreamOk && Sync) result = stream_->Flush();
    stream_->Close();
    const int16_t deleted = stream_->DeleteFile();
    hasFile_ = false;
    position_ = 0;
    written_ = 0;
    return deleted != kNvxStreamOk ? deleted : result;
  });
}

int16_t TNvxRedoLog::WritePending() {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    // Asked with nothing waiting too: the table writes pages after this call.
    if (const int16_t lost = CheckNothingLost()) return lost;
    if (pending_.empty()) return kNvxStreamOk;
    if (!hasFile_) return -kNvxStreamOpenFailed;
    const int16_t result =
        stream_->Write(static_cast<int32_t>(pending_.size()), pending_.data(), written_, false);
    if (result != kNvxStreamOk) {
      // A container that rolled back with the failure took earlier entries
      // along: a cut to written_ would fill the gap with zeros.
      if (const int16_t lost = CheckNothingLost()) return lost;
      // Whatever part reached the file goes again: the file ends with its
      // last whole change, and the entries wait for the next try. The cut
      // needs a sync of its own.
      (void)stream_->SetSize(written_);
      syncedEnd_ = -1;
      return result;
    }
    NoteWrite();
    written_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
    // One change far above the limit does not keep its memory for the journal's life.
    if (pending_.capacity() > 4 * kNvxRedoPendingLimit) pending_.shrink_to_fit();
    return kNvxStreamOk;
  });
}

int16_t TNvxRedoLog::Flush() {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    if (const int16_t result = WritePending()) return result;
    if (!hasFile_ || !sync_) return kNvxStreamOk;
    // Nothing written since the last sync: the file on disk is the journal
    // already (a transaction's spills after its first append add no entry).
    // A container's flush is its commit, which takes other files' writes
    // along: it always goes through.
    if (written_ == syncedEnd_ && folderSynced_ && fileSystem_.AsContainer() == nullptr) return kNvxStreamOk;
    if (syncFailed_)
      if (const int16_t result = RewriteSinceDurable()) return result;
    if (const int16_t result = stream_->Flush()) {
      // A system may forget the writes a failed sync did not make durable
      // (while the file still reads them) and report the next sync as done:
      // they go again before it. A container's failed commit rolls back
      // instead (LostWrites).
      if (fileSystem_.AsContainer() == nullptr) syncFailed_ = true;
      return result;
    }
    // A new journal protects nothing until its folder names it for good.
    if (!folderSynced_) {
      if (!fileSystem_.SyncDirectoryOf(fileName_)) return kWriteFailed;
      folderSynced_ = true;
    }
    syncedEnd_ = written_;
    durableEnd_ = written_;
    syncFailed_ = false;
    return kNvxStreamOk;
  });
}

int16_t TNvxRedoLog::RewriteSinceDurable() {
  // What the file reads must be this journal's: a cache that let go of the
  // pages reads the device's bytes, which must never pass for durable entries.
  uint8_t start[kNvxRedoLogHeaderSize];
  const bool whole = ReadAt(kNvxRedoLogHeaderSize, start, 0) == kNvxStreamOk &&
                     static_cast<uint32_t>(ThvMemory::ReadInteger(start, 0)) == kNvxRedoLogMagic &&
                     static_cast<uint32_t>(ThvMemory::ReadInteger(start, 4)) == salt_ &&
                     ThvMemory::ReadInteger(start, 8) == 0 && WholeChangesEnd(written_) == written_;
  if (!whole) {
    lost_ = true;
    return kWriteFailed;
  }
  std::vector<uint8_t> chunk;
  for (int64_t at = durableEnd_; at < written_;) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(written_ - at, kNvxRedoPendingLimit));
    chunk.resize(static_cast<size_t>(count));
    if (const int16_t result = stream_->Read(count, chunk.data(), at, false)) return result;
    if (const int16_t result = stream_->Write(count, chunk.data(), at, false)) return result;
    at += count;
  }
  return kNvxStreamOk;
}

void TNvxRedoLog::NoteWrite() {
  if (ThvCompoundFileIntf* container = fileSystem_.AsContainer()) writtenIn_ = container->GetTransactionNo();
}

int16_t TNvxRedoLog::CheckNothingLost() {
  if (lost_) return kWriteFailed;
  ThvCompoundFileIntf* container = writtenIn_ != 0 ? fileSystem_.AsContainer() : nullptr;
  if (container == nullptr || !container->WasRolledBack(writtenIn_)) return kNvxStreamOk;
  lost_ = true;
  return kWriteFailed;
}

int16_t TNvxRedoLog::WriteAt(int32_t Count, const void* Bytes) {
  if (const int16_t result = stream_->Write(Count, Bytes, position_, false)) return result;
  position_ += Count;
  return kNvxStreamOk;
}

int16_t TNvxRedoLog::ReadAt(int32_t Count, void* Bytes, int64_t Position) {
  if (Count < 0 || Position < 0) return kReadFailed;
  auto* out = static_cast<uint8_t*>(Bytes);
  const int64_t end = Position + Count;
  if (Position < written_) {
    const auto fromFile = static_cast<int32_t>(std::min(end, written_) - Position);
    if (const int16_t result = stream_->Read(fromFile, out, Position, false)) return result;
    out += fromFile;
    Position += fromFile;
  }
  if (Position == end) return kNvxStreamOk;
  if (end - written_ > static_cast<int64_t>(pending_.size())) return kReadFailed;
  std::memcpy(out, pending_.data() + (Position - written_), static_cast<size_t>(end - Position));
  return kNvxStreamOk;
}

uint32_t TNvxRedoLog::Checksum(int64_t Position, const uint8_t* Bytes, size_t Size) const noexcept {
  uint8_t seed[12];
  ThvMemory::WriteInteger(seed, 0, static_cast<int32_t>(salt_));
  ThvMemory::WriteInt64(seed, 4, Position);
  return platform::Crc32c(Bytes, Size, platform::Crc32c(seed, sizeof seed));
}

// ---------------------------------------------------------------------------
// Writing

void TNvxRedoLog::AddEntry(uint8_t Kind, int32_t Number, const void* Payload, size_t PayloadSize,
                           int32_t ValueCount, bool Encrypt) {
  const size_t start = pending_.size();
  const auto length = static_cast<int32_t>(kNvxRedoEntryHeadSize + PayloadSize);
  pending_.resize(start + static_cast<size_t>(EntrySize(length)));
  uint8_t* entry = pending_.data() + start;
  ThvMemory::WriteInteger(entry, 0, length);
  entry[kKindAt] = Kind;
  ThvMemory::WriteInteger(entry, kKindAt + 1, Number);
  uint8_t* payload = entry + kKindAt + kNvxRedoEntryHeadSize;
  if (PayloadSize > 0) {
    std::memcpy(payload, Payload, PayloadSize);
    if (Encrypt && encryption_ != nullptr) encryption_->Encrypt(payload, PayloadSize);
  }
  uint8_t* tail = payload + PayloadSize;
  ThvMemory::WriteWord(tail, 0, static_cast<uint16_t>(ValueCount));
  const size_t checked = static_cast<size_t>(tail + 2 - entry);
  ThvMemory::WriteInteger(tail, 2, static_cast<int32_t>(Checksum(written_ + int64_t(start), entry, checked)));
  ThvMemory::WriteInteger(tail, 6, length);
}

int16_t TNvxRedoLog::KeepChange(size_t PendingBefore) {
  position_ = written_ + static_cast<int64_t>(pending_.size());
  if (pending_.size() < kNvxRedoPendingLimit) return kNvxStreamOk;
  const int16_t result = WritePending();
  if (result != kNvxStreamOk) {
    // The change fails; the entries before it keep waiting.
    pending_.resize(PendingBefore);
    position_ = written_ + static_cast<int64_t>(PendingBefore);
  }
  return result;
}

int16_t TNvxRedoLog::LogRecord(uint8_t Kind, int32_t RecordNo, const void* Image, const TNvxBlobDataList* Values) {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    if (!hasFile_) return -kNvxStreamOpenFailed;
    if (const int16_t lost = CheckNothingLost()) return lost;
    // Changes are only ever added in this journal's own form.
    if (plain_) return kWriteFailed;
    const size_t frame = kNvxRedoEntryHeadSize + kNvxRedoEntryLeadSize + kNvxRedoEntryTailSize;
    size_t total = frame + (Image ? static_cast<size_t>(recordSize_) : 0);
    int32_t valueCount = 0;
    if (Values != nullptr) {
      for (const TNvxBlobData& value : *Values) {
        if (value.ColumnNo <= 0) continue;
        const size_t size = BytesOf(value).Size;
        if (size > kMaxPayload) return kWriteFailed;
        total += frame + size;
        ++valueCount;
      }
    }
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || valueCount > kNvxRedoMaxColumn)
      return kWriteFailed;

    // A change goes behind the last one, never where a backward reading stands.
    if (position_ != written_ + static_cast<int64_t>(pending_.size())) return kWriteFailed;
    // The waiting entries go out in one write, whose size is an int32.
    if (pending_.size() + total > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      if (const int16_t result = WritePending()) return result;
    const size_t before = pending_.size();
    AddEntry(Kind, RecordNo, Image, Image ? static_cast<size_t>(recordSize_) : 0, valueCount);
    if (Values != nullptr) {
      for (const TNvxBlobData& value : *Values) {
        if (value.ColumnNo <= 0) continue;
        const ValueBytes bytes = BytesOf(value);
        AddEntry(bytes.Kind, value.ColumnNo, bytes.Data, bytes.Size, 0);
      }
    }
    return KeepChange(before);
  });
}

int16_t TNvxRedoLog::LogCommitRecord(uint64_t Id, std::string_view FileName) {
  return Guarded(kWriteFailed, [&]() -> int16_t {
    if (!hasFile_) return -kNvxStreamOpenFailed;
    if (plain_ || FileName.empty() || FileName.size() > 4096) return kWriteFailed;
    if (const int16_t lost = CheckNothingLost()) return lost;
    std::vector<uint8_t> payload(kCommitIdSize + FileName.size());
    ThvMemory::WriteInt64(payload.data(), 0, static_cast<int64_t>(Id));
    std::copy(FileName.begin(), FileName.end(), payload.begin() + kCommitIdSize);
    if (position_ != written_ + static_cast<int64_t>(pending_.size())) return kWriteFailed;
    const size_t before = pending_.size();
    AddEntry(kNvxRedoCommitRecord, 0, payload.data(), payload.size(), 0, false);
    return KeepChange(before);
  });
}

int16_t TNvxRedoLog::LogAppend(int32_t RecordNo) { return LogRecord(kNvxRedoAppend, RecordNo, nullptr, nullptr); }

int16_t TNvxRedoLog::LogModify(int32_t RecordNo, const void* OldRecord, const TNvxBlobDataList& Values) {
  return LogRecord(kNvxRedoModify, RecordNo, OldRecord, &Values);
}

int16_t TNvxRedoLog::LogDelete(int32_t RecordNo, const void* Record, const TNvxBlobDataList& Values) {
  return LogRecord(kNvxRedoDelete, RecordNo, Record, &Values);
}

// ---------------------------------------------------------------------------
// Reading

int16_t TNvxRedoLog::ReadEntryAt(int64_t Start, int32_t Length, int64_t End, Entry& Result) {
  if (Length < kNvxRedoEntryHeadSize || EntrySize(Length) > End - Start) return kReadFailed;
  const auto size = static_cast<size_t>(EntrySize(Length));
  scratch_.resize(size);
  if (const int16_t result = ReadAt(static_cast<int32_t>(size), scratch_.data(), Start)) return result;
  const uint8_t* entry = scratch_.data();
  int32_t kindAt = 0;
  if (!plain_) {
    const uint8_t* tail = entry + kNvxRedoEntryLeadSize + Length;
    if (ThvMemory::ReadInteger(entry, 0) != Length || ThvMemory::ReadInteger(tail, 6) != Length ||
        static_cast<uint32_t>(ThvMemory::ReadInteger(tail, 2)) != Checksum(Start, entry, size - 8))
      return kReadFailed;
    Result.Values = ThvMemory::ReadWord(tail, 0);
    kindAt = kKindAt;
  } else {
    Result.Values = -1; // not counted in the earlier form
  }
  Result.Kind = entry[kindAt];
  Result.Number = ThvMemory::ReadInteger(entry, kindAt + 1);
  Result.PayloadSize = Length - kNvxRedoEntryHeadSize;
  Result.Start = Start;
  // The payload stays in scratch_, from here.
  scratch_.erase(scratch_.begin(), scratch_.begin() + kindAt + kNvxRedoEntryHeadSize);
  scratch_.resize(static_cast<size_t>(Result.PayloadSize));
  return kNvxStreamOk;
}

int16_t TNvxRedoLog::ReadEntryBefore(int64_t End, Entry& Result) {
  uint8_t lengthBytes[kLengthSize];
  if (const int16_t result = ReadAt(kLengthSize, lengthBytes, End - kLengthSize)) return result;
  const int32_t length = ThvMemory::ReadInteger(lengthBytes, 0);
  if (length < kNvxRedoEntryHeadSize || EntrySize(length) > End - HeaderSize()) return kReadFailed;
  return ReadEntryAt(End - EntrySize(length), length, End, Result);
}

int16_t TNvxRedoLog::ReadPrevious() {
  return Guarded(kReadFailed, [&]() -> int16_t {
    NvxClearBlobDataList(blobValues_);
    if (!hasFile_) return -kNvxStreamOpenFailed;
    int64_t position = position_;
    int32_t valuesSeen = 0;
    for (;;) {
      // Every step moves back by at least one whole entry, so the walk ends.
      if (position < HeaderSize()) return kReadFailed;
      if (position == HeaderSize()) return valuesSeen > 0 ? kReadFailed : kNvxRedoAtStart;

      Entry entry;
      if (const int16_t result = ReadEntryBefore(position, entry)) return result;
      uint8_t* payload = scratch_.data();
      const int32_t payloadSize = entry.PayloadSize;

      // The name of a commit record changes nothing to undo.
      if (entry.Kind == kNvxRedoCommitRecord && !plain_) {
        if (valuesSeen > 0 || entry.Number != 0) return kReadFailed;
        position = entry.Start;
        position_ = position;
        continue;
      }

      if (IsValueKind(entry.Kind)) {
        const int32_t number = entry.Number;
        if (number < 1 || number > kNvxRedoMaxColumn) return kReadFailed;
        if (entry.Kind == kNvxRedoBlobWide && payloadSize % 2 != 0) return kReadFailed;
        if (encryption_ != nullptr && payloadSize > 0) encryption_->Decrypt(payload, static_cast<size_t>(payloadSize));
        if (blobValues_.size() < static_cast<size_t>(number)) blobValues_.resize(static_cast<size_t>(number));
        TNvxBlobData& value = blobValues_[static_cast<size_t>(number) - 1];
        value.ColumnNo = number;
        value.Text.clear();
        value.WideText.clear();
        if (entry.Kind == kNvxRedoBlobBytes) {
          value.Text.assign(reinterpret_cast<const char*>(payload), static_cast<size_t>(payloadSize));
        } else {
          value.WideText.resize(static_cast<size_t>(payloadSize) / 2);
          std::memcpy(value.WideText.data(), payload, static_cast<size_t>(payloadSize));
        }
        ++valuesSeen;
        position = entry.Start;
        continue;
      }
      if (!IsRecordKind(entry.Kind) || entry.Number < 1) return kReadFailed;
      // A record entry of the checksummed form counts the values behind it.
      if (!plain_ && entry.Values != valuesSeen) return kReadFailed;
      if (entry.Kind == kNvxRedoAppend) {
        if (payloadSize != 0 || valuesSeen > 0) return kReadFailed;
      } else {
        if (payloadSize != recordSize_) return kReadFailed;
        if (payloadSize > 0) {
          if (encryption_ != nullptr) encryption_->Decrypt(payload, static_cast<size_t>(payloadSize));
          std::memcpy(recordBuffer_.data(), payload, static_cast<size_t>(payloadSize));
        }
      }
      position_ = entry.Start;
      lastKind_ = entry.Kind;
      lastNumber_ = entry.Number;
      return kNvxRedoEntryRead;
    }
  });
}
