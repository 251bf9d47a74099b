// TNvxDataSet: memo and blob values of record buffers. A value is read from
// the engine when first asked for and kept in the buffer's blob-cache entry
// until the buffer is refilled; streams read and change it there.
//
// A blob value is its 16-bit tag and the data; an odd tag marks a link to a
// file, and a 16-bit length and the file's path relative to the database's
// folder follow. Reading a linked value appends the file's content. The path
// must stay inside the database's folder (symbolic links followed): a path
// that leads out is refused, so a crafted database cannot make the program
// read other files. A linked file that is missing keeps its link and reads
// without content.

#include <climits>
#include <cstring>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxDatabase.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/PathResolve.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TField;
using platform::dataset::TRecordBuffer;

namespace {

constexpr size_t kTagBytes = 2;
constexpr size_t kLinkHeaderBytes = 4; // tag and path length

uint16_t ReadUInt16(const uint8_t* At) noexcept { return static_cast<uint16_t>(At[0] | (At[1] << 8)); }

// The folder a linked blob's path is relative to: a directory database's
// folder, or the folder that holds a single-file database.
std::string LinkFolder(const TNvxDatabase& Database) {
  std::string folder = Database.Location();
  if (Database.DatabaseType() == TNvxDatabaseType::dbtSingleFile) {
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  }
  return platform::CanonicalPath(folder.empty() ? std::string(".") : folder);
}

} // namespace

TNvxDataSet::TBlobInfo& TNvxDataSet::BlobInfoOf(const TField& Field, TRecordBuffer Buffer) const {
  const TFieldColumn* column = ColumnOf(Field);
  if (column == nullptr || column->BlobSlot < 0)
    platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldNotFound, Field.FieldName(), this);
  TBookkeeping info = Bookkeeping(Buffer);
  if (!blobCache_.Holds(info.BlobEntry)) {
    info.BlobEntry = blobCache_.Acquire(static_cast<size_t>(blobFieldCount_));
    StoreBookkeeping(Buffer, info);
  }
  return blobCache_.Slot(info.BlobEntry, static_cast<size_t>(column->BlobSlot));
}

const std::vector<uint8_t>& TNvxDataSet::GetBlobData(const TField& Field, TRecordBuffer Buffer) {
  TBlobInfo& blob = BlobInfoOf(Field, Buffer);
  if (!blob.Loaded) {
    blob.Bytes = ReadBlobIntoCache(Field, Buffer);
    blob.Loaded = true;
  }
  return blob.Bytes;
}

bool TNvxDataSet::IsBlobModified(const TField& Field, TRecordBuffer Buffer) const {
  const TFieldColumn* column = ColumnOf(Field);
  if (column == nullptr || column->BlobSlot < 0) return false;
  const TBlobInfo* blob = blobCache_.FindSlot(Bookkeeping(Buffer).BlobEntry, static_cast<size_t>(column->BlobSlot));
  return blob != nullptr && blob->Modified;
}

void TNvxDataSet::StoreBlobData(const TField& Field, TRecordBuffer Buffer, std::vector<uint8_t> Bytes) {
  TBlobInfo& blob = BlobInfoOf(Field, Buffer);
  blob.Bytes = std::move(Bytes);
  blob.Loaded = true;
}

void TNvxDataSet::WriteBlobData(const TField& Field, TRecordBuffer Buffer, const void* Source, int32_t Count,
                                int64_t Offset) {
  TBlobInfo& blob = BlobInfoOf(Field, Buffer);
  const auto end = static_cast<size_t>(Offset) + static_cast<size_t>(Count);
  if (end > static_cast<size_t>(INT32_MAX))
    platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kValueTooLarge, Field.DisplayName(), this);
  blob.Bytes.resize(end);
  if (Count > 0) std::memcpy(blob.Bytes.data() + Offset, Source, static_cast<size_t>(Count));
  blob.Loaded = true;
}

void TNvxDataSet::MarkBlobModified(const TField& Field, TRecordBuffer Buffer) {
  BlobInfoOf(Field, Buffer).Modified = true;
}

void TNvxDataSet::ClearBlobCache(TRecordBuffer Buffer) const {
  TBookkeeping info = Bookkeeping(Buffer);
  if (info.BlobEntry == TNvxBufferCache<TBlobInfo>::kNone) return;
  blobCache_.Release(info.BlobEntry);
  info.BlobEntry = TNvxBufferCache<TBlobInfo>::kNone;
  StoreBookkeeping(Buffer, info);
}

std::vector<uint8_t> TNvxDataSet::ReadBlobIntoCache(const TField& Field, TRecordBuffer Buffer) {
  const TFieldColumn& column = *ColumnOf(Field);
  int32_t reference = 0;
  if (!NvxReadIntegerField(Buffer, column.Place, reference) || reference == 0) return {};

  // The cursor goes to the buffer's record and back, whatever happens.
  const int32_t remembered = NvxCursorGetRecordNumber(cursorHandle_);
  const TNvxPositionState rememberedState = positionState_;
  struct TRestore {
    TNvxDataSet& Self;
    int32_t Number;
    TNvxPositionState State;
    ~TRestore() {
      try {
        Self.SetToRecordNumber(Number);
      } catch (...) { // the value's own error is the one to report
      }
      Self.positionState_ = State;
    }
  } restore{*this, remembered, rememberedState};
  InternalSetToRecord(Buffer);

  int16_t tag = 0;
  const int32_t size = NvxCursorGetBlobSize(cursorHandle_, column.Column, -1, &tag);
  CheckResult(size, msg::kReadingBlob);
  if (size == 0) return {};
  const bool tagged = column.Type == TNvxDataType::dtBlob;
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + (tagged ? kTagBytes : 0));
  uint8_t* data = bytes.data();
  if (tagged) {
    bytes[0] = static_cast<uint8_t>(tag & 0xFF);
    bytes[1] = static_cast<uint8_t>((tag >> 8) & 0xFF);
    data += kTagBytes;
  }
  CheckResult(NvxCursorReadBlob(cursorHandle_, data, size), tagged ? msg::kReadingBlob : msg::kReadingMemo);
  if (tagged && (tag & 1) != 0) AppendLinkedFile(bytes);
  return bytes;
}

void TNvxDataSet::AppendLinkedFile(std::vector<uint8_t>& Bytes) const {
  if (Bytes.size() < kLinkHeaderBytes) return;
  const size_t length = std::min<size_t>(ReadUInt16(Bytes.data() + kTagBytes), Bytes.size() - kLinkHeaderBytes);
  std::string path = NvxAnsiToUtf8(
      std::string_view(reinterpret_cast<const char*>(Bytes.data() + kLinkHeaderBytes), length));
  if (path.empty() || database_ == nullptr) return;
  const std::string folder = LinkFolder(*database_);
  std::string portable = path;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  const std::string file = hvExpandRelativePath(folder, portable);
  if (!platform::StaysInsideFolder(file, folder))
    platform::dataset::DatabaseErrorFmt(msg::kLinkedFileOutside, path, this);
  std::string content;
  const int64_t room = INT32_MAX - static_cast<int64_t>(Bytes.size());
  if (platform::ReadRegularFile(file, room, content) != platform::BoundedRead::Ok) return;
  Bytes.insert(Bytes.end(), content.begin(), content.end());
}

void TNvxDataSet::ReleaseCaches(TRecordBuffer Buffer) const {
  ClearBlobCache(Buffer);
  ClearRelationCache(Buffer);
}

std::unique_ptr<platform::Stream> TNvxDataSet::CreateBlobStream(TField& Field,
                                                               platform::dataset::TBlobStreamMode Mode) {
  if (Mode != platform::dataset::TBlobStreamMode::bmRead) {
    const auto state = State();
    const bool editing = (state >= platform::dataset::TDataSetState::dsEdit &&
                          state <= platform::dataset::TDataSetState::dsNewValue) ||
                         state == platform::dataset::TDataSetState::dsInternalCalc;
    if (!editing) platform::dataset::DatabaseError(platform::dataset::msg::kNotEditing, this);
  }
  return std::make_unique<TNvxBlobStream>(Field, Mode);
}

} // namespace nvx::dataset
