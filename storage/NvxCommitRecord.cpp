// TNvxCommitRecord: the commit point of a transaction over several tables.
//
// Bytes (little-endian): magic (uint32), id (uint64), journal count (uint32),
// per journal its name's length (uint16) and bytes (code page 1252), then a
// CRC-32C of everything before it (uint32).

#include "storage/NvxCommitRecord.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <random>

#include "foundation/NvxStream.h"
#include "foundation/hvMemory.h"
#include "platform/Checksum.h"

namespace {

// Builds the record in memory, appends a checksum and writes it with one call; reading accepts the
// file only when size, magic, id, checksum and name lengths agree. Create and ReadJournalNames are
// shells around Write and ReadNames, which do the byte work, and turn what the file system raises
// into a result, while Exists lets it through. The methods share the file name fixed at
// construction, and no handle stays open between calls.
constexpr int16_t kCommitWriteFailed = -kNvxStreamWriteFailed;
// Magic, id and count make 16 bytes, so a record without names is 16 + 4 = 20 bytes long, the
// least ReadNames accepts.
constexpr size_t kHeadSize = 4 + 8 + 4;
constexpr size_t kChecksumSize = 4;

// Closes a handle of the file system at the end of a scope.
class THandle {
public:
  THandle(ThvFileSystem& fileSystem, ThvFileHandle handle) : fileSystem_(fileSystem), handle_(handle) {}
  ~THandle() {
    // A negative handle means the file was not opened, so there is nothing to close.
    if (handle_ >= 0) fileSystem_.CloseFile(handle_);
  }
  // A copy would close the same handle a second time.
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ThvFileHandle Get() const noexcept { return handle_; }

private:
  ThvFileSystem& fileSystem_;
  ThvFileHandle handle_;
};

} // namespace

TNvxCommitRecord::TNvxCommitRecord(ThvFileSystem& FileSystem, std::string_view Folder, uint64_t Id)
    : fileSystem_(FileSystem), folder_(Folder), id_(Id), fileName_(folder_ + FileNameOf(Id)) {}

std::string TNvxCommitRecord::FileNameOf(uint64_t Id) {
  // Sixteen hex digits and the closing zero. The padding keeps the length fixed: id 255 becomes
  // 00000000000000ff before the extension.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Id));
  return std::string(name) + std::string(kNvxCommitRecordExtension);
}

uint64_t TNvxCommitRecord::NewId() {
  std::random_device device;
  // Two 32-bit draws make the high and the low half; a draw of 0 is repeated.
  for (;;) {
    const uint64_t id = (static_cast<uint64_t>(device()) << 32) | device();
    if (id != 0) return id;
  }
}

int16_t TNvxCommitRecord::Create(const std::vector<std::string>& JournalNames, bool Sync) {
  // A container raises what it cannot commit: here it is a failed write.
  try {
    return Write(JournalNames, Sync);
  } catch (const std::exception&) {
    // Deleting the half-made file may raise as well; that is swallowed so that the caller still
    // gets the failure code.
    try {
      fileSystem_.DeleteFile(fileName_);
    } catch (const std::exception&) {
    }
    return kCommitWriteFailed;
  }
}

int16_t TNvxCommitRecord::Write(const std::vector<std::string>& JournalNames, bool Sync) {
  std::vector<uint8_t> bytes(kHeadSize);
  ThvMemory::WriteInteger(bytes.data(), 0, static_cast<int32_t>(kNvxCommitRecordMagic));
  ThvMemory::WriteInt64(bytes.data(), 4, static_cast<int64_t>(id_));
  ThvMemory::WriteInteger(bytes.data(), 12, static_cast<int32_t>(JournalNames.size()));
  for (const std::string& name : JournalNames) {
    // The length field has 16 bits. No file exists yet at this point, so there is nothing to
    // delete.
    if (name.size() > std::numeric_limits<uint16_t>::max()) return kCommitWriteFailed;
    const size_t at = bytes.size();
    bytes.resize(at + 2 + name.size());
    ThvMemory::WriteWord(bytes.data(), static_cast<int32_t>(at), static_cast<uint16_t>(name.size()));
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  // Taken before the checksum's own four bytes are appended; ReadNames computes it over the same
  // range.
  const uint32_t checksum = platform::Crc32c(bytes.data(), bytes.size());
  bytes.resize(bytes.size() + kChecksumSize);
  ThvMemory::WriteInteger(bytes.data(), static_cast<int32_t>(bytes.size() - kChecksumSize),
                          static_cast<int32_t>(checksum));

  bool written = false;
  {
    // The inner scope closes the handle before the folder is synced or the file deleted below.
    const THandle file(fileSystem_, fileSystem_.CreateFile(fileName_));
    if (file.Get() < 0) return kCommitWriteFailed;
    const auto size = static_cast<int32_t>(bytes.size());
    written = fileSystem_.Write(file.Get(), bytes.data(), 0, size) == size &&
              (!Sync || fileSystem_.FlushFileBuffers(file.Get()));
  }
  // The journals name the record only once its folder names it for good.
  if (written && (!Sync || fileSystem_.SyncDirectoryOf(fileName_))) return kNvxStreamOk;
  fileSystem_.DeleteFile(fileName_);
  return kCommitWriteFailed;
}

int16_t TNvxCommitRecord::Remove(bool Sync) {
  try {
    // A file that is already gone counts as deleted, so Remove can be repeated.
    if (!fileSystem_.DeleteFile(fileName_) && fileSystem_.FileExists(fileName_)) return kCommitWriteFailed;
    if (Sync && !fileSystem_.SyncDirectoryOf(fileName_)) return kCommitWriteFailed;
  } catch (const std::exception&) {
    return kCommitWriteFailed;
  }
  return kNvxStreamOk;
}

bool TNvxCommitRecord::Exists() { return fileSystem_.FileExists(fileName_); }

bool TNvxCommitRecord::ReadJournalNames(std::vector<std::string>& Names) {
  Names.clear();
  try {
    return ReadNames(Names);
  } catch (const std::exception&) {
    Names.clear();
    return false;
  }
}

bool TNvxCommitRecord::ReadNames(std::vector<std::string>& Names) {
  const THandle file(fileSystem_, fileSystem_.OpenFile(fileName_, platform::fmOpenRead | platform::fmShareDenyNone));
  if (file.Get() < 0) return false;
  int64_t size = 0;
  try {
    size = fileSystem_.GetFileSize(file.Get());
  } catch (const std::exception&) {
    return false;
  }
  // Checked before the buffer is allocated; the upper bound of 16 MiB also keeps the int32 casts
  // below in range.
  if (size < static_cast<int64_t>(kHeadSize + kChecksumSize) || size > (1 << 24)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (fileSystem_.Read(file.Get(), bytes.data(), 0, static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    return false;
  const ThvConstMemoryView view(bytes.data(), bytes.size());
  const size_t body = bytes.size() - kChecksumSize;
  // Comparing the id refuses a record that lies under another id's file name.
  if (static_cast<uint32_t>(view.ReadInteger(0)) != kNvxCommitRecordMagic ||
      static_cast<uint64_t>(view.ReadInt64(4)) != id_ ||
      static_cast<uint32_t>(view.ReadInteger(static_cast<int32_t>(body))) != platform::Crc32c(bytes.data(), body))
    return false;
  const int32_t count = view.ReadInteger(12);
  size_t at = kHeadSize;
  for (int32_t i = 0; i < count; ++i) {
    if (at + 2 > body) return false;
    const size_t length = view.ReadWord(static_cast<int32_t>(at));
    if (at + 2 + length > body) return false;
    Names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 2), length);
    at += 2 + length;
  }
  // The names must end exactly at the checksum: one name of 5 bytes gives 16 + 2 + 5 = 23.
  // Leftover bytes refuse the record.
  return at == body;
}
