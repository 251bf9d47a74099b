// The rollback file of a container (see hvCompoundFileRollback.h).
#include "foundation/hvCompoundFileRollback.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "foundation/NvxCodePage.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvMemory.h"
#include "platform/Checksum.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Invariant.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"

namespace {

// The header: magic, tile size, salt (64-bit), the container's size before
// the transaction (64-bit), and a checksum of those 28 bytes; the rest of 512
// bytes zero. A header of zeros: nothing to roll back.
constexpr char kMagic[8] = {'N', 'V', 'X', 'R', 'O', 'L', 'L', '1'};
constexpr int32_t kHeaderSize = 512;
constexpr int32_t kTileSizeOffset = 8;
constexpr int32_t kSaltOffset = 12;
constexpr int32_t kOriginalSizeOffset = 20;
constexpr int32_t kHeaderChecksumOffset = 28;
constexpr int32_t kHeaderChecked = 28;

// An entry: tile number, salt (64-bit), checksum of those 12 bytes and the
// tile's bytes, then the tile.
constexpr int32_t kEntryHead = 16;
constexpr int32_t kEntrySize = kEntryHead + kCompoundTileSize;
constexpr int32_t kEntrySaltOffset = 4;
constexpr int32_t kEntryChecksumOffset = 12;

constexpr uint8_t kSaved = 1;
constexpr uint8_t kTaken = 2;
constexpr uint8_t kFreed = 4;

int64_t EntryOffset(int64_t index) { return kHeaderSize + index * kEntrySize; }

uint32_t EntryChecksum(const uint8_t* entry) {
  return platform::Crc32c(entry + kEntryHead, kCompoundTileSize, platform::Crc32c(entry, kEntryChecksumOffset));
}

bool IsMissing(uint32_t error) {
  return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

} // namespace

ThvCompoundFileRollback::ThvCompoundFileRollback(ThvFileSystem& Fs, std::string_view ContainerName, bool ReadOnly,
                                                 bool Sync)
    : Fs(Fs), Name(NameFor(ContainerName)), ContainerDisplay(NvxAnsiToUtf8(ContainerName)), ReadOnly(ReadOnly), SyncWrites(Sync),
      Salt(std::random_device{}() * (uint64_t{1} << 32) ^ std::random_device{}()),
      Scratch(kEntrySize) {}

ThvCompoundFileRollback::~ThvCompoundFileRollback() { Close(); }

std::string ThvCompoundFileRollback::NameFor(std::string_view ContainerName) {
  return NvxUtf8ToAnsi(platform::CanonicalPath(NvxAnsiToUtf8(ContainerName))) + std::string(kRollbackSuffix);
}

void ThvCompoundFileRollback::Fail(const std::string& What) const {
  throw EhvCompoundFileError(platform::StrFormat("Fatal compound file error: %s of %s: %s", What.c_str(),
                                                 ContainerDisplay.c_str(),
                                                 platform::SystemErrorMessage(Fs.GetLastError()).c_str()));
}

void ThvCompoundFileRollback::Close() noexcept {
  if (File >= 0) Fs.CloseFile(File);
  File = kInvalidFileHandle;
}

void ThvCompoundFileRollback::MoveTo(TState To) noexcept {
  NVX_INVARIANT(CanMove(State, To));
  State = To;
}

// ---------------------------------------------------------------------------
// The rollback file's handle. Once open it stays open while the container
// does: a file that a handle holds open cannot be deleted (the share rules of
// platform/File.h), so the name keeps meaning this file, and a lock costs one
// read of its header instead of an open.

bool ThvCompoundFileRollback::Attach(bool Create) {
  if (File >= 0) return true;
  const uint32_t access = ReadOnly ? platform::fmOpenRead : platform::fmOpenReadWrite;
  File = Fs.OpenFile(Name, access | platform::fmShareDenyNone);
  if (File >= 0) return true;
  if (!IsMissing(Fs.GetLastError())) Fail("Cannot open the rollback file");
  if (!Create) return false;
  const ThvFileHandle created = Fs.CreateFile(Name);
  if (created < 0) Fail("Cannot create the rollback file");
  Fs.CloseFile(created);
  DirectorySynced = false;
  File = Fs.OpenFile(Name, access | platform::fmShareDenyNone);
  if (File < 0) Fail("Cannot open the rollback file");
  return true;
}

// ---------------------------------------------------------------------------
// A transaction

void ThvCompoundFileRollback::Begin(int64_t ContainerSize, int32_t TileCount) {
  MoveTo(TState::Open);
  Synced = true;
  OriginalSize = ContainerSize;
  OriginalTileCount = TileCount;
  EntryCount = 0;
  ++Salt;
  TileState.assign(static_cast<size_t>(std::max(TileCount, 0)), 0);
}

void ThvCompoundFileRollback::TileTaken(int32_t Tile) {
  if (IsActive() && Tile >= 0 && Tile < OriginalTileCount) TileState[static_cast<size_t>(Tile)] |= kTaken;
}

void ThvCompoundFileRollback::TileFreed(int32_t Tile) {
  if (IsActive() && Tile >= 0 && Tile < OriginalTileCount) TileState[static_cast<size_t>(Tile)] |= kFreed;
}

bool ThvCompoundFileRollback::NeedsSaving(int32_t Tile) const noexcept {
  if (!IsActive() || Tile < 0 || Tile >= OriginalTileCount) return false;
  const uint8_t state = TileState[static_cast<size_t>(Tile)];
  // A tile taken without having been freed first was free at the start.
  return (state & kSaved) == 0 && (state & (kTaken | kFreed)) != kTaken;
}

bool ThvCompoundFileRollback::TakenSinceBegin(int32_t Tile) const noexcept {
  return IsActive() && Tile >= 0 && Tile < OriginalTileCount && (TileState[static_cast<size_t>(Tile)] & kTaken) != 0;
}

void ThvCompoundFileRollback::WriteHeader() {
  Attach(true);
  // Its name must be on the disk before the container depends on it.
  if (SyncWrites && !DirectorySynced) {
    if (!Fs.SyncDirectoryOf(Name)) Fail("Cannot write the rollback file's folder to disk");
    DirectorySynced = true;
  }
  uint8_t* header = Scratch.data();
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, kMagic, sizeof kMagic);
  ThvMemory::WriteInteger(header, kTileSizeOffset, kCompoundTileSize);
  ThvMemory::WriteInt64(header, kSaltOffset, static_cast<int64_t>(Salt));
  ThvMemory::WriteInt64(header, kOriginalSizeOffset, OriginalSize);
  ThvMemory::WriteInteger(header, kHeaderChecksumOffset, static_cast<int32_t>(platform::Crc32c(header, kHeaderChecked)));
  if (Fs.Write(File, header, 0, kHeaderSize) != kHeaderSize) Fail("Cannot write the rollback file");
  MoveTo(TState::Hot);
}

void ThvCompoundFileRollback::ReadTiles(int32_t First, int32_t Count, uint8_t* Data) {
  const int32_t length = Count * kCompoundTileSize;
  int32_t got;
  if (First == kCompoundChainTableTile) {
    // As the container reads tiles: bytes 768..1023 of tile 0 are never read
    // (they carry locks) and saved as the zeros the container writes there.
    got = Fs.Read(Container, Data, 0, kCompoundLockAreaStart);
    std::memset(Data + kCompoundLockAreaStart, 0, kCompoundUnreadEnd - kCompoundLockAreaStart);
    if (got == kCompoundLockAreaStart) {
      const int32_t rest = Fs.Read(Container, Data + kCompoundUnreadEnd, kCompoundUnreadEnd, length - kCompoundUnreadEnd);
      got = rest < 0 ? rest : kCompoundUnreadEnd + rest;
    }
  } else {
    got = Fs.Read(Container, Data, int64_t{First} * kCompoundTileSize, length);
  }
  if (got < 0) Fail(platform::StrFormat("Cannot read page %d", First));
  if (got < length) std::memset(Data + got, 0, static_cast<size_t>(length - got));
}

void ThvCompoundFileRollback::SealEntry(uint8_t* Entry, int32_t Tile) const {
  std::memset(Entry, 0, kEntryHead);
  ThvMemory::WriteInteger(Entry, 0, Tile);
  ThvMemory::WriteInt64(Entry, kEntrySaltOffset, static_cast<int64_t>(Salt));
  ThvMemory::WriteInteger(Entry, kEntryChecksumOffset, static_cast<int32_t>(EntryChecksum(Entry)));
}

void ThvCompoundFileRollback::AppendEntries(const uint8_t* Entries, const int32_t* Tiles, int32_t Count) {
  const int32_t length = Count * kEntrySize;
  if (Fs.Write(File, Entries, EntryOffset(EntryCount), length) != length) Fail("Cannot write the rollback file");
  EntryCount += Count;
  for (int32_t i = 0; i < Count; ++i) TileState[static_cast<size_t>(Tiles[i])] |= kSaved;
  Synced = false;
}

void ThvCompoundFileRollback::Save(int32_t Tile) {
  if (!NeedsSaving(Tile)) return;
  if (State == TState::Open) WriteHeader();
  uint8_t* entry = Scratch.data();
  ReadTiles(Tile, 1, entry + kEntryHead);
  SealEntry(entry, Tile);
  AppendEntries(entry, &Tile, 1);
}

void ThvCompoundFileRollback::SaveAll(std::vector<int32_t> Tiles) {
  std::erase_if(Tiles, [this](int32_t tile) { return !NeedsSaving(tile); });
  if (Tiles.empty()) return;
  std::sort(Tiles.begin(), Tiles.end());
  Tiles.erase(std::unique(Tiles.begin(), Tiles.end()), Tiles.end());
  if (State == TState::Open) WriteHeader();
  // A batch's tiles are read run by run into the back of the scratch, then
  // moved to the front behind their entry heads (each entry lies at or
  // before the bytes it takes, so nothing is overwritten before it moved).
  const auto batchBytes = static_cast<size_t>(kSaveBatchTiles) * kEntrySize;
  if (BatchScratch.size() < batchBytes) BatchScratch.resize(batchBytes);
  uint8_t* scratch = BatchScratch.data();
  for (size_t first = 0; first < Tiles.size(); first += kSaveBatchTiles) {
    const auto count = static_cast<int32_t>(std::min<size_t>(kSaveBatchTiles, Tiles.size() - first));
    const int32_t* tiles = Tiles.data() + first;
    uint8_t* data = scratch + static_cast<size_t>(count) * kEntryHead;
    for (int32_t run = 0; run < count;) {
      int32_t length = 1;
      // Tile 0 reads apart (its lock bytes stay unread).
      while (run + length < count && tiles[run + length] == tiles[run] + length && tiles[run] != kCompoundChainTableTile)
        ++length;
      ReadTiles(tiles[run], length, data + static_cast<size_t>(run) * kCompoundTileSize);
      run += length;
    }
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* entry = scratch + static_cast<size_t>(i) * kEntrySize;
      std::memmove(entry + kEntryHead, data + static_cast<size_t>(i) * kCompoundTileSize, kCompoundTileSize);
      SealEntry(entry, tiles[i]);
    }
    AppendEntries(scratch, tiles, count);
  }
}

void ThvCompoundFileRollback::SyncSaved() {
  if (Synced) return;
  if (SyncWrites && !Fs.FlushFileBuffers(File)) Fail("Cannot write the rollback file to disk");
  Synced = true;
}

bool ThvCompoundFileRollback::Commit() {
  if (State == TState::Idle) return true;
  if (!HeaderWritten() || Empty(File)) {
    MoveTo(TState::Idle);
    return true;
  }
  if (State == TState::Hot) MoveTo(TState::Unfinished);
  return false;
}

bool ThvCompoundFileRollback::Empty(ThvFileHandle Handle) {
  // Zeros over the header: a write in place, cheaper to sync than a cut. The
  // entries behind it stay until the next transaction overwrites them; their
  // salt tells them from its own.
  static const uint8_t kZeros[kHeaderSize] = {};
  return Fs.Write(Handle, kZeros, 0, kHeaderSize) == kHeaderSize && (!SyncWrites || Fs.FlushFileBuffers(Handle));
}

void ThvCompoundFileRollback::RollBack() {
  NVX_INVARIANT(IsActive());
  if (State == TState::Open) {
    // Nothing was overwritten: only tiles appended since go.
    MoveTo(TState::Idle);
    if (Fs.GetFileSize(Container) > OriginalSize) Fs.SetFileSize(Container, OriginalSize);
    return;
  }
  // Until the restore has cleared the header, the file stays hot.
  MoveTo(TState::Unfinished);
  Restore(File, {Salt, OriginalSize});
  MoveTo(TState::Idle);
}

// ---------------------------------------------------------------------------
// A rollback file left behind

bool ThvCompoundFileRollback::ReadHeader(ThvFileHandle Handle, Header& Out) {
  uint8_t header[kHeaderSize];
  const int32_t got = Fs.Read(Handle, header, 0, kHeaderSize);
  // A failed read must not pass for a rollback file that holds nothing.
  if (got < 0) Fail("Cannot read the rollback file");
  if (got != kHeaderSize) return false;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
      ThvMemory::ReadInteger(header, kTileSizeOffset) != kCompoundTileSize ||
      static_cast<uint32_t>(ThvMemory::ReadInteger(header, kHeaderChecksumOffset)) !=
          platform::Crc32c(header, kHeaderChecked))
    return false;
  Out.Salt = static_cast<uint64_t>(ThvMemory::ReadInt64(header, kSaltOffset));
  Out.OriginalSize = ThvMemory::ReadInt64(header, kOriginalSizeOffset);
  return Out.OriginalSize >= 0 && Out.OriginalSize <= int64_t{kCompoundMaxTiles} * kCompoundTileSize;
}

bool ThvCompoundFileRollback::IsHot() {
  Header header;
  return Attach(false) && ReadHeader(File, header);
}

void ThvCompoundFileRollback::Replay() {
  // Whatever this process held of a transaction, the file's header decides.
  if (State != TState::Idle) MoveTo(TState::Idle);
  Header header;
  if (Attach(false) && ReadHeader(File, header)) Restore(File, header);
}

void ThvCompoundFileRollback::Restore(ThvFileHandle Handle, const Header& H) {
  // The entries up to the first one that is torn or of another transaction:
  // the rollback file was synced before any tile it saved was overwritten.
  uint8_t* entry = Scratch.data();
  for (int64_t index = 0;; ++index) {
    // The end of the file ends the entries; a failed read leaves them all
    // for the next replay.
    const int32_t got = Fs.Read(Handle, entry, EntryOffset(index), kEntrySize);
    if (got < 0) Fail("Cannot read the rollback file");
    if (got != kEntrySize) break;
    const int32_t tile = ThvMemory::ReadInteger(entry, 0);
    if (static_cast<uint64_t>(ThvMemory::ReadInt64(entry, kEntrySaltOffset)) != H.Salt ||
        static_cast<uint32_t>(ThvMemory::ReadInteger(entry, kEntryChecksumOffset)) != EntryChecksum(entry) ||
        tile < 0 || int64_t{tile} * kCompoundTileSize >= H.OriginalSize)
      break;
    if (Fs.Write(Container, entry + kEntryHead, int64_t{tile} * kCompoundTileSize, kCompoundTileSize) != kCompoundTileSize)
      Fail(platform::StrFormat("Cannot restore page %d", tile));
  }
  const int64_t size = Fs.GetFileSize(Container);
  if (size > H.OriginalSize) Fs.SetFileSize(Container, H.OriginalSize);
  if (SyncWrites && !Fs.FlushFileBuffers(Container)) Fail("Cannot write the restored container to disk");
  if (!Empty(Handle)) Fail("Cannot empty the rollback file");
}

void ThvCompoundFileRollback::RemoveIfEmpty() {
  Close();
  const ThvFileHandle handle = Fs.OpenFile(Name, platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) return;
  Header header;
  bool empty = false;
  try {
    empty = !ReadHeader(handle, header);
  } catch (const platform::Exception&) {
    // Unreadable: it stays, for the next process to look at.
  }
  Fs.CloseFile(handle);
  // Another process holding it open keeps it (it cannot be deleted then).
  if (empty) Fs.DeleteFile(Name);
}
