// TNvxRedoLog: the transaction journal of a table.

#include <cstring>
#include <limits>

#include "foundation/NvxCrypt.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "storage/NvxLocks.h"

namespace {

constexpr int16_t kReadFailed = -kNvxStreamReadFailed;
constexpr int16_t kWriteFailed = -kNvxStreamWriteFailed;
constexpr int16_t kWrongMagic = -1;

constexpr int32_t kLengthSize = 4;
// The largest payload whose entry length still fits the int32 length field.
constexpr size_t kMaxPayload = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kNvxRedoEntryHeadSize;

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

} // namespace

TNvxRedoLog::TNvxRedoLog(ThvFileSystem& FileSystem, int32_t RecordSize, bool IsRelationTable,
                         std::string_view BaseName, TNvxEncryption* Encryption)
    : fileName_(JournalName(BaseName, IsRelationTable)),
      stream_(std::make_unique<ThvFileSystemStream>(FileSystem)), encryption_(Encryption),
      recordSize_(RecordSize > 0 ? RecordSize : 0), recordBuffer_(static_cast<size_t>(recordSize_)) {}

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

int16_t TNvxRedoLog::CreateFile() {
  hasFile_ = false;
  if (const int16_t result = stream_->CreateFile(fileName_, kNvxRedoLogOpenMode)) return result;
  if (const int16_t result = HoldFile()) return result;
  uint8_t start[kNvxRedoLogHeaderSize];
  ThvMemory::WriteInteger(start, 0, static_cast<int32_t>(kNvxRedoLogMagic));
  ThvMemory::WriteInteger(start, 4, 0);
  position_ = 0;
  return WriteAt(kNvxRedoLogHeaderSize, start);
}

int16_t TNvxRedoLog::OpenFile() {
  hasFile_ = false;
  if (const int16_t result = stream_->Open(fileName_, kNvxRedoLogOpenMode)) return result;
  if (const int16_t result = HoldFile()) return result;
  uint8_t start[kNvxRedoLogHeaderSize];
  if (const int16_t result = ReadAt(kNvxRedoLogHeaderSize, start, 0)) return result;
  if (static_cast<uint32_t>(ThvMemory::ReadInteger(start, 0)) != kNvxRedoLogMagic) return kWrongMagic;
  if (ThvMemory::ReadInteger(start, 4) != 0) return kReadFailed;
  const int64_t size = stream_->GetSize();
  if (size < 0) return static_cast<int16_t>(size);
  position_ = size;
  return kNvxStreamOk;
}

int16_t TNvxRedoLog::Discard() {
  if (!hasFile_) return kNvxStreamOk;
  // Cut first, while the file is still held: whoever opens it between the
  // close and the delete finds an empty journal, never changes to undo that
  // were committed.
  int16_t result = stream_->SetSize(kNvxRedoLogHeaderSize);
  if (result == kNvxStreamOk) result = stream_->Flush();
  stream_->Close();
  const int16_t deleted = stream_->DeleteFile();
  hasFile_ = false;
  position_ = 0;
  return deleted != kNvxStreamOk ? deleted : result;
}

int16_t TNvxRedoLog::Flush() { return hasFile_ ? stream_->Flush() : kNvxStreamOk; }

int16_t TNvxRedoLog::WriteAt(int32_t Count, const void* Bytes) {
  if (const int16_t result = stream_->Write(Count, Bytes, position_, false)) return result;
  position_ += Count;
  return kNvxStreamOk;
}

int16_t TNvxRedoLog::ReadAt(int32_t Count, void* Bytes, int64_t Position) {
  return stream_->Read(Count, Bytes, Position, false);
}

// ---------------------------------------------------------------------------
// Writing

void TNvxRedoLog::AddEntry(uint8_t Kind, int32_t Number, const void* Payload, size_t PayloadSize) {
  const size_t start = scratch_.size();
  const size_t length = kNvxRedoEntryHeadSize + PayloadSize;
  scratch_.resize(start + length + kLengthSize);
  uint8_t* entry = scratch_.data() + start;
  entry[0] = Kind;
  ThvMemory::WriteInteger(entry, 1, Number);
  if (PayloadSize > 0) {
    std::memcpy(entry + kNvxRedoEntryHeadSize, Payload, PayloadSize);
    if (encryption_ != nullptr) encryption_->Encrypt(entry + kNvxRedoEntryHeadSize, PayloadSize);
  }
  ThvMemory::WriteInteger(entry, static_cast<int32_t>(length), static_cast<int32_t>(length));
}

int16_t TNvxRedoLog::LogRecord(uint8_t Kind, int32_t RecordNo, const void* Image, const TNvxBlobDataList* Values) {
  if (!hasFile_) return -kNvxStreamOpenFailed;
  size_t total = kNvxRedoEntryHeadSize + kLengthSize + (Image ? static_cast<size_t>(recordSize_) : 0);
  if (Values != nullptr) {
    for (const TNvxBlobData& value : *Values) {
      if (value.ColumnNo <= 0) continue;
      const size_t size = BytesOf(value).Size;
      if (size > kMaxPayload) return kWriteFailed;
      total += kNvxRedoEntryHeadSize + kLengthSize + size;
    }
  }
  if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return kWriteFailed;

  scratch_.clear();
  scratch_.reserve(total);
  AddEntry(Kind, RecordNo, Image, Image ? static_cast<size_t>(recordSize_) : 0);
  if (Values != nullptr) {
    for (const TNvxBlobData& value : *Values) {
      if (value.ColumnNo <= 0) continue;
      const ValueBytes bytes = BytesOf(value);
      AddEntry(bytes.Kind, value.ColumnNo, bytes.Data, bytes.Size);
    }
  }
  const int64_t start = position_;
  const int16_t result = WriteAt(static_cast<int32_t>(scratch_.size()), scratch_.data());
  if (result != kNvxStreamOk) {
    // Whatever part reached the file goes again: the journal ends with the
    // last whole change.
    position_ = start;
    stream_->SetSize(start);
  }
  return result;
}

int16_t TNvxRedoLog::LogAppend(int32_t RecordNo) { return LogRecord(kNvxRedoAppend, RecordNo, nullptr, nullptr); }

int16_t TNvxRedoLog::LogModify(int32_t RecordNo, const void* OldRecord, const TNvxBlobDataList& Values) {
  return LogRecord(kNvxRedoModify, RecordNo, OldRecord, &Values);
}

int16_t TNvxRedoLog::LogDelete(int32_t RecordNo, const void* Record, const TNvxBlobDataList& Values) {
  return LogRecord(kNvxRedoDelete, RecordNo, Record, &Values);
}

// ---------------------------------------------------------------------------
// Reading backwards

int16_t TNvxRedoLog::ReadPrevious() {
  NvxClearBlobDataList(blobValues_);
  if (!hasFile_) return -kNvxStreamOpenFailed;
  int64_t position = position_;
  bool valuesSeen = false;
  for (;;) {
    // Every step moves back by at least one whole entry, so the walk ends.
    if (position < kNvxRedoLogHeaderSize) return kReadFailed;
    if (position == kNvxRedoLogHeaderSize) return valuesSeen ? kReadFailed : kNvxRedoAtStart;

    uint8_t lengthBytes[kLengthSize];
    if (const int16_t result = ReadAt(kLengthSize, lengthBytes, position - kLengthSize)) return result;
    const int32_t length = ThvMemory::ReadInteger(lengthBytes, 0);
    if (length < kNvxRedoEntryHeadSize || length > position - kLengthSize - kNvxRedoLogHeaderSize) return kReadFailed;
    const int64_t start = position - kLengthSize - length;

    scratch_.resize(static_cast<size_t>(length));
    if (const int16_t result = ReadAt(length, scratch_.data(), start)) return result;
    const ThvConstMemoryView entry(scratch_.data(), scratch_.size());
    const uint8_t kind = entry.ReadByte(0);
    const int32_t number = entry.ReadInteger(1);
    const int32_t payloadSize = length - kNvxRedoEntryHeadSize;
    uint8_t* payload = scratch_.data() + kNvxRedoEntryHeadSize;

    switch (kind) {
    case kNvxRedoBlobBytes:
    case kNvxRedoBlobWide: {
      if (number < 1 || number > kNvxRedoMaxColumn) return kReadFailed;
      if (kind == kNvxRedoBlobWide && payloadSize % 2 != 0) return kReadFailed;
      if (encryption_ != nullptr && payloadSize > 0) encryption_->Decrypt(payload, static_cast<size_t>(payloadSize));
      if (blobValues_.size() < static_cast<size_t>(number)) blobValues_.resize(static_cast<size_t>(number));
      TNvxBlobData& value = blobValues_[static_cast<size_t>(number) - 1];
      value.ColumnNo = number;
      value.Text.clear();
      value.WideText.clear();
      if (kind == kNvxRedoBlobBytes) {
        value.Text.assign(reinterpret_cast<const char*>(payload), static_cast<size_t>(payloadSize));
      } else {
        value.WideText.resize(static_cast<size_t>(payloadSize) / 2);
        std::memcpy(value.WideText.data(), payload, static_cast<size_t>(payloadSize));
      }
      valuesSeen = true;
      position = start;
      continue;
    }
    case kNvxRedoAppend:
      if (number < 1 || payloadSize != 0 || valuesSeen) return kReadFailed;
      break;
    case kNvxRedoModify:
    case kNvxRedoDelete:
      if (number < 1 || payloadSize != recordSize_) return kReadFailed;
      if (payloadSize > 0) {
        if (encryption_ != nullptr) encryption_->Decrypt(payload, static_cast<size_t>(payloadSize));
        std::memcpy(recordBuffer_.data(), payload, static_cast<size_t>(payloadSize));
      }
      break;
    default:
      return kReadFailed;
    }
    position_ = start;
    lastKind_ = kind;
    lastNumber_ = number;
    return kNvxRedoEntryRead;
  }
}
