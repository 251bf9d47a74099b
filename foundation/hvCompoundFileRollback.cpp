// The rollback file of a container (see hvCompoundFileRollback.h).
#include "foundation/hvCompoundFileRollback.h"

#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvMemory.h"
#include "platform/Checksum.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/LastError.h"

namespace {

constexpr int32_t T = kCompoundTileSize;

// The header: magic, tile size, salt, the container's size before the
// transaction, and a checksum of those 24 bytes; the rest of 512 bytes zero.
constexpr char kMagic[8] = {'N', 'V', 'X', 'R', 'O', 'L', 'L', '1'};
constexpr int32_t kHeaderSize = 512;
constexpr int32_t kTileSizeOffset = 8;
constexpr int32_t kSaltOffset = 12;
constexpr int32_t kOriginalSizeOffset = 16;
constexpr int32_t kHeaderChecksumOffset = 24;
constexpr int32_t kHeaderChecked = 24;

// An entry: tile number, salt, checksum of the first 8 bytes and the tile's
// bytes, 4 zero bytes, then the tile.
constexpr int32_t kEntryHead = 16;
constexpr int32_t kEntrySize = kEntryHead + T;
constexpr int32_t kEntryChecksumOffset = 8;

constexpr uint8_t kSaved = 1;
constexpr uint8_t kTaken = 2;
constexpr uint8_t kFreed = 4;

int64_t EntryOffset(int64_t index) { return kHeaderSize + index * kEntrySize; }

uint32_t EntryChecksum(const uint8_t* entry) {
  return platform::Crc32c(entry + kEntryHead, T, platform::Crc32c(entry, kEntryChecksumOffset));
}

bool IsMissing(uint32_t error) {
  return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

} // namespace

ThvCompoundFileRollback::ThvCompoundFileRollback(ThvFileSystem& Fs, std::string_view ContainerName, bool Sync)
    : Fs(Fs), Name(std::string(ContainerName) + std::string(kRollbackSuffix)),
      ContainerDisplay(NvxAnsiToUtf8(ContainerName)), SyncWrites(Sync),
      Salt(static_cast<uint32_t>(platform::TickCount64() * 2654435761u ^ reinterpret_cast<uintptr_t>(this))),
      Scratch(kEntrySize) {}

ThvCompoundFileRollback::~ThvCompoundFileRollback() { Close(); }

void ThvCompoundFileRollback::Fail(const std::string& What) const {
  throw EhvCompoundFileError(platform::StrFormat("Fatal compound file error: %s of %s: %s", What.c_str(),
                                                 ContainerDisplay.c_str(),
                                                 platform::SystemErrorMessage(Fs.GetLastError()).c_str()));
}

void ThvCompoundFileRollback::Close() noexcept {
  if (File >= 0) Fs.CloseFile(File);
  File = kInvalidFileHandle;
}

// ---------------------------------------------------------------------------
// A transaction

void ThvCompoundFileRollback::Begin(int64_t ContainerSize, int32_t TileCount) {
  Close();
  Active = true;
  Synced = true;
  OriginalSize = ContainerSize;
  OriginalTileCount = TileCount;
  EntryCount = 0;
  ++Salt;
  TileState.assign(static_cast<size_t>(std::max(TileCount, 0)), 0);
}

void ThvCompoundFileRollback::TileTaken(int32_t Tile) {
  if (Active && Tile >= 0 && Tile < OriginalTileCount) TileState[static_cast<size_t>(Tile)] |= kTaken;
}

void ThvCompoundFileRollback::TileFreed(int32_t Tile) {
  if (Active && Tile >= 0 && Tile < OriginalTileCount) TileState[static_cast<size_t>(Tile)] |= kFreed;
}

bool ThvCompoundFileRollback::NeedsSaving(int32_t Tile) const noexcept {
  if (!Active || Tile < 0 || Tile >= OriginalTileCount) return false;
  const uint8_t state = TileState[static_cast<size_t>(Tile)];
  // A tile taken without having been freed first was free at the start.
  return (state & kSaved) == 0 && (state & (kTaken | kFreed)) != kTaken;
}

bool ThvCompoundFileRollback::OpenForWriting() {
  File = Fs.OpenFile(Name, platform::fmOpenReadWrite | platform::fmShareExclusive);
  if (File < 0) {
    if (!IsMissing(Fs.GetLastError())) return false;
    File = Fs.CreateFile(Name);
    if (File < 0) return false;
    DirectorySynced = false;
  }
  // Its name must be on the disk before the container depends on it.
  if (SyncWrites && !DirectorySynced) {
    if (!Fs.SyncDirectoryOf(Name)) return false;
    DirectorySynced = true;
  }
  return true;
}

void ThvCompoundFileRollback::WriteHeader() {
  uint8_t* header = Scratch.data();
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, kMagic, sizeof kMagic);
  ThvMemory::WriteInteger(header, kTileSizeOffset, T);
  ThvMemory::WriteInteger(header, kSaltOffset, static_cast<int32_t>(Salt));
  ThvMemory::WriteInt64(header, kOriginalSizeOffset, OriginalSize);
  ThvMemory::WriteInteger(header, kHeaderChecksumOffset, static_cast<int32_t>(platform::Crc32c(header, kHeaderChecked)));
  if (Fs.Write(File, header, 0, kHeaderSize) != kHeaderSize) Fail("Cannot write the rollback file");
}

void ThvCompoundFileRollback::Save(int32_t Tile) {
  if (!NeedsSaving(Tile)) return;
  if (File < 0) {
    if (!OpenForWriting()) Fail("Cannot open the rollback file");
    WriteHeader();
  }
  uint8_t* entry = Scratch.data();
  std::memset(entry, 0, kEntryHead);
  const int32_t got = Fs.Read(Container, entry + kEntryHead, int64_t{Tile} * T, T);
  if (got < 0) Fail(platform::StrFormat("Cannot read page %d", Tile));
  std::memset(entry + kEntryHead + got, 0, static_cast<size_t>(T - got));
  ThvMemory::WriteInteger(entry, 0, Tile);
  ThvMemory::WriteInteger(entry, 4, static_cast<int32_t>(Salt));
  ThvMemory::WriteInteger(entry, kEntryChecksumOffset, static_cast<int32_t>(EntryChecksum(entry)));
  if (Fs.Write(File, entry, EntryOffset(EntryCount), kEntrySize) != kEntrySize) Fail("Cannot write the rollback file");
  ++EntryCount;
  TileState[static_cast<size_t>(Tile)] |= kSaved;
  Synced = false;
}

void ThvCompoundFileRollback::SyncSaved() {
  if (Synced) return;
  if (SyncWrites && !Fs.FlushFileBuffers(File)) Fail("Cannot write the rollback file to disk");
  Synced = true;
}

bool ThvCompoundFileRollback::Commit() {
  Active = false;
  if (File < 0) return true;
  try {
    Fs.SetFileSize(File, 0);
  } catch (const platform::Exception&) {
    return false;
  }
  if (SyncWrites && !Fs.FlushFileBuffers(File)) return false;
  Close();
  return true;
}

void ThvCompoundFileRollback::RollBack() {
  Active = false;
  Header header;
  header.Salt = Salt;
  header.OriginalSize = OriginalSize;
  if (File < 0) {
    // Nothing was overwritten: only tiles appended since go.
    if (Fs.GetFileSize(Container) > OriginalSize) Fs.SetFileSize(Container, OriginalSize);
    return;
  }
  Restore(File, header);
  Close();
}

// ---------------------------------------------------------------------------
// A rollback file left behind

bool ThvCompoundFileRollback::ReadHeader(ThvFileHandle Handle, Header& Out) {
  uint8_t header[kHeaderSize];
  if (Fs.Read(Handle, header, 0, kHeaderSize) != kHeaderSize) return false;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || ThvMemory::ReadInteger(header, kTileSizeOffset) != T ||
      static_cast<uint32_t>(ThvMemory::ReadInteger(header, kHeaderChecksumOffset)) !=
          platform::Crc32c(header, kHeaderChecked))
    return false;
  Out.Salt = static_cast<uint32_t>(ThvMemory::ReadInteger(header, kSaltOffset));
  Out.OriginalSize = ThvMemory::ReadInt64(header, kOriginalSizeOffset);
  return Out.OriginalSize >= 0 && Out.OriginalSize <= int64_t{kCompoundMaxTiles} * T;
}

bool ThvCompoundFileRollback::IsHot() {
  const ThvFileHandle handle = Fs.OpenFile(Name, platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) {
    if (IsMissing(Fs.GetLastError())) return false;
    Fail("Cannot open the rollback file");
  }
  Header header;
  const bool hot = ReadHeader(handle, header);
  Fs.CloseFile(handle);
  return hot;
}

void ThvCompoundFileRollback::Replay() {
  Close();
  Active = false;
  const ThvFileHandle handle = Fs.OpenFile(Name, platform::fmOpenReadWrite | platform::fmShareExclusive);
  if (handle < 0) {
    if (IsMissing(Fs.GetLastError())) return;
    Fail("Cannot open the rollback file");
  }
  File = handle;
  Header header;
  if (ReadHeader(File, header)) Restore(File, header);
  Close();
}

void ThvCompoundFileRollback::Restore(ThvFileHandle Handle, const Header& H) {
  // The entries up to the first one that is torn or of another transaction:
  // the rollback file was synced before any tile it saved was overwritten.
  uint8_t* entry = Scratch.data();
  for (int64_t index = 0;; ++index) {
    if (Fs.Read(Handle, entry, EntryOffset(index), kEntrySize) != kEntrySize) break;
    const int32_t tile = ThvMemory::ReadInteger(entry, 0);
    if (static_cast<uint32_t>(ThvMemory::ReadInteger(entry, 4)) != H.Salt ||
        static_cast<uint32_t>(ThvMemory::ReadInteger(entry, kEntryChecksumOffset)) != EntryChecksum(entry) ||
        tile < 0 || int64_t{tile} * T >= H.OriginalSize)
      break;
    if (Fs.Write(Container, entry + kEntryHead, int64_t{tile} * T, T) != T)
      Fail(platform::StrFormat("Cannot restore page %d", tile));
  }
  const int64_t size = Fs.GetFileSize(Container);
  if (size > H.OriginalSize) Fs.SetFileSize(Container, H.OriginalSize);
  if (SyncWrites && !Fs.FlushFileBuffers(Container)) Fail("Cannot write the restored container to disk");
  Fs.SetFileSize(Handle, 0);
  if (SyncWrites && !Fs.FlushFileBuffers(Handle)) Fail("Cannot write the rollback file to disk");
}

void ThvCompoundFileRollback::RemoveIfEmpty() {
  Close();
  const ThvFileHandle handle = Fs.OpenFile(Name, platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) return;
  bool empty = false;
  try {
    empty = Fs.GetFileSize(handle) == 0;
  } catch (const platform::Exception&) {
  }
  Fs.CloseFile(handle);
  if (empty) Fs.DeleteFile(Name);
}
