// The container's layout: folder entries, virtual files with their tile
// buffers, and the chain table with the tile allocator. Opening, locking, the
// lock thread, paths and the file-system view are in hvCompoundFileAccess.cpp.
#include "foundation/hvCompoundFile.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "foundation/NvxCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/AsciiCase.h"
#include "platform/FileNameMatch.h"
#include "platform/Invariant.h"
#include "platform/Format.h"

namespace {

constexpr int32_t T = kCompoundTileSize;
constexpr int64_t kMaxContainerBytes = int64_t{kCompoundMaxTiles} * kCompoundTileSize;
// Tiles a virtual file keeps in memory before it reuses its oldest buffer.
constexpr size_t kMaxBuffersPerFile = 32;
// Changed tiles whose bytes must be saved before they are overwritten are
// kept beyond that, up to this many buffers, so that one sync of the rollback
// file covers them all; the commit trims the buffers back to the limit.
constexpr size_t kMaxHeldBuffersPerFile = 256;
// Tile writes held back until the commit; beyond this many they go early.
constexpr size_t kMaxHeldWrites = 256;
constexpr double kUnixEpochDateTime = 25569.0; // 1970-01-01 counted from 1899-12-30

// Now as a local date-time: days since 1899-12-30, the time as the fraction.
double LocalDateTimeNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  const double localSeconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_usec / 1e6;
  return localSeconds / 86400.0 + kUnixEpochDateTime;
}

int64_t TilesFor(int64_t bytes) { return (bytes + T - 1) / T; }

} // namespace

bool hvCompoundSameName(std::string_view A, std::string_view B) noexcept {
  return platform::SameTextIgnoringAsciiCase(A, B);
}

std::string hvCompoundEntryName(std::string_view Name) {
  const size_t end = std::min(Name.find('\0'), static_cast<size_t>(kCompoundMaxNameLength));
  return std::string(Name.substr(0, end));
}

// ---------------------------------------------------------------------------
// Folder entries

void ThvCompoundDirEntry::Encode(uint8_t* Out) const {
  std::memset(Out, 0, kCompoundEntrySize);
  const std::string name = hvCompoundEntryName(Name);
  std::memcpy(Out, name.data(), name.size());
  ThvMemory::WriteByte(Out, kCompoundEntryFlagsOffset, Flags);
  ThvMemory::WriteInt64(Out, kCompoundEntrySizeOffset, Size);
  ThvMemory::WriteDouble(Out, kCompoundEntryCreatedOffset, Created);
  ThvMemory::WriteDouble(Out, kCompoundEntryModifiedOffset, Modified);
  ThvMemory::WriteInteger(Out, kCompoundEntryFirstTileOffset, FirstTile);
}

ThvCompoundDirEntry ThvCompoundDirEntry::Decode(const uint8_t* In) {
  ThvCompoundDirEntry entry;
  const auto* name = reinterpret_cast<const char*>(In);
  entry.Name = hvCompoundEntryName(std::string_view(name, kCompoundNameSize));
  entry.Flags = ThvMemory::ReadByte(In, kCompoundEntryFlagsOffset);
  entry.Size = ThvMemory::ReadInt64(In, kCompoundEntrySizeOffset);
  entry.Created = ThvMemory::ReadDouble(In, kCompoundEntryCreatedOffset);
  entry.Modified = ThvMemory::ReadDouble(In, kCompoundEntryModifiedOffset);
  entry.FirstTile = ThvMemory::ReadInteger(In, kCompoundEntryFirstTileOffset);
  return entry;
}

// ---------------------------------------------------------------------------
// ThvVirtualFile

ThvVirtualFile::ThvVirtualFile(ThvCompoundFileImpl& Impl, ThvVirtualDirectory* Parent, int32_t EntryIndex,
                               int32_t FirstTile, int64_t Size)
    : Impl(&Impl), Parent(Parent), EntryIndex(EntryIndex), FirstTile(FirstTile), Size(Size),
      MaxBuffers(FirstTile == kCompoundChainTableTile && Parent == nullptr ? 0 : kMaxBuffersPerFile) {}

ThvVirtualFile::ThvVirtualFile(ThvVirtualDirectory& Parent, int32_t EntryIndex)
    : ThvVirtualFile(Parent.GetImpl(), &Parent, EntryIndex, kCompoundEndOfChain, -1) {
  ReadEntryFields();
}

std::unique_ptr<ThvVirtualFile> ThvVirtualFile::CreateDetached(ThvCompoundFileImpl& Impl, int64_t Size,
                                                               int32_t FirstTile) {
  return std::unique_ptr<ThvVirtualFile>(new ThvVirtualFile(Impl, nullptr, -1, FirstTile, Size));
}

ThvVirtualFile::~ThvVirtualFile() = default;

void ThvVirtualFile::ReadEntryFields() {
  ForgetChain();
  // The entry was removed (by another process, or by a rollback of the
  // transaction that made it, which may also have cut the folder before it):
  // the object reads as an empty file from now on and never again stands for
  // whatever may use the entry next.
  const bool gone = Removed || EntryIndex >= Parent->GetEntryCount();
  const ThvCompoundDirEntry entry = gone ? ThvCompoundDirEntry{} : Parent->ReadEntry(EntryIndex);
  if (gone || entry.Name.empty()) {
    Removed = true;
    FirstTile = kCompoundEndOfChain;
    Size = 0;
    return;
  }
  const int32_t tileCount = Impl->GetTileCount();
  int32_t first = entry.FirstTile;
  // A deleted entry (another process removed the file) reads as an empty file.
  if (first == kCompoundNoTile && entry.Size == 0) first = kCompoundEndOfChain;
  if (first != kCompoundEndOfChain && (first < kCompoundFirstDataTile || first >= tileCount))
    Impl->Damaged(platform::StrFormat("the entry \"%s\" starts at tile %d", NvxAnsiToUtf8(entry.Name).c_str(), first));
  if (entry.Size < 0 || entry.Size > int64_t{tileCount} * T)
    Impl->Damaged(platform::StrFormat("the entry \"%s\" has the size %lld", NvxAnsiToUtf8(entry.Name).c_str(),
                                      static_cast<long long>(entry.Size)));
  FirstTile = first;
  Size = entry.Size;
}

void ThvVirtualFile::CheckNotRemoved() {
  GetSize();
  if (Removed) throw EhvCompoundFileError("The file was removed from compound file " + Impl->DisplayName() + ".");
}

int32_t ThvVirtualFile::GetFirstTile() {
  GetSize();
  return FirstTile;
}

bool ThvVirtualFile::HasChanges() const noexcept {
  if (EntryStale) return true;
  for (const ThvTileBuffer& buffer : Buffers)
    if ((buffer.Flags & tbFree) == 0 && (buffer.Flags & (tbModified | tbUnallocated)) != 0) return true;
  return false;
}

bool ThvVirtualFile::Release() noexcept {
  if (OpenCount > 0) --OpenCount;
  return OpenCount == 0;
}

int64_t ThvVirtualFile::GetSize() {
  if (Size < 0 && Parent != nullptr) ReadEntryFields();
  return Size;
}

// ---- chain walked so far

void ThvVirtualFile::TruncateChain(size_t Count) noexcept {
  if (Count >= ChainTiles.size()) return;
  for (size_t i = Count; i < ChainTiles.size(); ++i) {
    const auto tile = static_cast<uint32_t>(ChainTiles[i]);
    ChainSeen[tile / 64] &= ~(uint64_t{1} << (tile % 64));
  }
  ChainTiles.resize(Count);
  ChainComplete = false;
}

bool ThvVirtualFile::ChainHolds(int32_t Tile) const noexcept {
  const auto tile = static_cast<uint32_t>(Tile);
  return tile / 64 < ChainSeen.size() && (ChainSeen[tile / 64] & (uint64_t{1} << (tile % 64))) != 0;
}

void ThvVirtualFile::ReplaceInChain(size_t Index, int32_t Tile) {
  const auto old = static_cast<uint32_t>(ChainTiles[Index]);
  ChainSeen[old / 64] &= ~(uint64_t{1} << (old % 64));
  const auto tile = static_cast<uint32_t>(Tile);
  if (ChainSeen.size() <= tile / 64) ChainSeen.resize(tile / 64 + 1, 0);
  ChainSeen[tile / 64] |= uint64_t{1} << (tile % 64);
  ChainTiles[Index] = Tile;
}

void ThvVirtualFile::AppendToChain(int32_t Tile) {
  const auto tile = static_cast<uint32_t>(Tile);
  if (ChainSeen.size() <= tile / 64) ChainSeen.resize(tile / 64 + 1, 0);
  uint64_t& word = ChainSeen[tile / 64];
  const uint64_t bit = uint64_t{1} << (tile % 64);
  if ((word & bit) != 0)
    Impl->Damaged(platform::StrFormat("the chain starting at tile %d comes back to tile %d", FirstTile, Tile));
  word |= bit;
  ChainTiles.push_back(Tile);
}

// ---- tile buffers

ThvTileBuffer* ThvVirtualFile::FindAttached(int64_t Position) noexcept {
  if (LastHit != nullptr && (LastHit->Flags & tbFree) == 0 && Position >= LastHit->Position &&
      Position - LastHit->Position < T)
    return LastHit;
  const auto found = Attached.find(Position / T);
  return found == Attached.end() ? nullptr : LastHit = &*found->second;
}

void ThvVirtualFile::FreeBuffer(ThvTileBuffer& Buffer) noexcept {
  if (LastHit == &Buffer) LastHit = nullptr;
  if ((Buffer.Flags & tbFree) != 0) return;
  const auto found = Attached.find(Buffer.Position / T);
  NVX_INVARIANT(found != Attached.end() && &*found->second == &Buffer);
  FreeBuffers.push_back(found->second); // within its reserve
  Attached.erase(found);
  Buffer.Flags = tbFree;
  Buffer.Tile = kCompoundNoTile;
}

// A buffer to attach, moved to the front: a free one, else (at the limit) the
// oldest reusable one, else a new one. A changed buffer whose tile must be
// saved first is not reused but kept (moved to the front) until the file holds
// kMaxHeldBuffersPerFile buffers: then every changed buffer of the file is
// saved with one sync of the rollback file and written, and the buffers are
// trimmed back to the limit. The buffer comes free and in no index: the caller
// attaches it (Attach).
ThvTileBuffer& ThvVirtualFile::TakeBuffer() {
  if (FreeBuffers.empty() && MaxBuffers != 0 && Buffers.size() >= MaxBuffers) {
    if (ThvTileBuffer* oldest = ReusableBuffer()) {
      if ((oldest->Flags & (tbModified | tbUnallocated)) != 0) {
        if (Flushing) Impl->SecureModifiedTiles(this);
        Impl->CommitTile(*this, *oldest);
      }
      FreeBuffer(*oldest);
    } else if (Buffers.size() >= kMaxHeldBuffersPerFile) {
      FlushBuffers(false);
      TrimBuffers(MaxBuffers - 1);
    }
  }
  if (FreeBuffers.empty()) {
    FreeBuffers.reserve(Buffers.size() + 1);
    Buffers.emplace_front();
    // Not cleared: a buffer is loaded, cleared or overwritten whole when attached.
    Buffers.front().Data = std::make_unique_for_overwrite<uint8_t[]>(T);
    return Buffers.front();
  }
  const TBufferList::iterator chosen = FreeBuffers.back();
  FreeBuffers.pop_back();
  Buffers.splice(Buffers.begin(), Buffers, chosen);
  return Buffers.front();
}

ThvTileBuffer* ThvVirtualFile::ReusableBuffer() {
  // From the oldest end; a kept buffer moves to the front, so that the next
  // search does not pass it again.
  auto it = Buffers.end();
  for (size_t unseen = Buffers.size(); unseen > 0; --unseen) {
    const auto current = std::prev(it);
    if ((current->Flags & tbPinned) != 0) {
      it = current;
    } else if (!Flushing && Impl->MustSaveBeforeWrite(*current)) {
      Buffers.splice(Buffers.begin(), Buffers, current);
    } else {
      return &*current;
    }
  }
  return nullptr;
}

void ThvVirtualFile::TrimBuffers(size_t Count) noexcept {
  auto it = Buffers.end();
  while (it != Buffers.begin() && Buffers.size() > Count) {
    const auto current = std::prev(it);
    if ((current->Flags & (tbModified | tbUnallocated | tbPinned)) != 0 && (current->Flags & tbFree) == 0) {
      it = current;
      continue;
    }
    if ((current->Flags & tbFree) != 0) {
      std::erase(FreeBuffers, current);
    } else {
      Attached.erase(current->Position / T);
    }
    if (LastHit == &*current) LastHit = nullptr;
    Buffers.erase(current);
  }
}

void ThvVirtualFile::Attach(ThvTileBuffer& Buffer, int32_t Tile, int64_t Position, uint8_t Flags) {
  // Buffer is the front one that TakeBuffer gave.
  NVX_INVARIANT(&Buffer == &Buffers.front() && (Buffer.Flags & tbFree) != 0);
  try {
    const bool added = Attached.emplace(Position / T, Buffers.begin()).second;
    NVX_INVARIANT(added);
  } catch (...) {
    FreeBuffers.push_back(Buffers.begin()); // within its reserve
    throw;
  }
  Buffer.Tile = Tile;
  Buffer.Position = Position;
  Buffer.Flags = Flags;
}

ThvTileBuffer& ThvVirtualFile::AttachTile(int32_t Tile, int64_t Position, bool Load) {
  // One buffer per tile position of a file, each on a tile boundary.
  NVX_INVARIANT(Position >= 0 && Position % T == 0 && FindAttached(Position) == nullptr);
  ThvTileBuffer& buffer = TakeBuffer();
  Attach(buffer, Tile, Position, Tile < 0 ? tbUnallocated : 0);
  if (Tile < 0) {
    // Not yet allocated: nothing to read, and no bytes of an earlier tile.
    std::memset(buffer.Data.get(), 0, T);
  } else {
    try {
      if (Load) Impl->LoadTile(buffer);
    } catch (...) {
      FreeBuffer(buffer);
      throw;
    }
  }
  LastHit = &buffer;
  return buffer;
}

// Finds the buffer of Position. A write at the end of a file that ends at a
// tile boundary attaches a buffer not yet allocated, after the file's last
// tile got its tile (in memory): a file has at most one such buffer, and tiles
// are allocated in the order of the positions they hold.
ThvTileBuffer& ThvVirtualFile::BufferAt(int64_t Position, bool ForWrite, bool Whole) {
  const int64_t size = GetSize();
  if (ForWrite && Position == size && Position % T == 0) {
    if (ThvTileBuffer* buffer = FindAttached(Position)) return *buffer;
    if (Position > 0)
      if (ThvTileBuffer* last = FindAttached(Position - 1)) Impl->AllocateTileOf(*this, *last);
    Impl->CheckRoomForTile();
    return AttachTile(kCompoundEndOfChain, Position);
  }
  if (ThvTileBuffer* buffer = FindAttached(Position)) return *buffer;
  const int32_t tile = Impl->TileAtOffset(*this, Position);
  if (tile < 0)
    Impl->Damaged(platform::StrFormat("the chain starting at tile %d ends before byte %lld of its file", FirstTile,
                                      static_cast<long long>(Position)));
  return AttachTile(tile, Position - Position % T, !Whole);
}

int32_t ThvVirtualFile::Read(void* Buffer, int32_t Count, int64_t Position) {
  if (Count <= 0 || Position < 0) return 0;
  const int64_t size = GetSize();
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count && Position < size) {
    // A whole tile that no buffer holds goes straight into the caller's
    // memory: the page cache above keeps it, a second copy here would not help.
    // Neighbouring tiles of the chain come with one read.
    if (Position % T == 0 && Count - done >= T && size - Position >= T && FindAttached(Position) == nullptr) {
      const int32_t tile = Impl->TileAtOffset(*this, Position);
      if (tile >= 0) {
        const int64_t whole = std::min<int64_t>({(Count - done) / T, (size - Position) / T, kCompoundRunTiles});
        int32_t run = 1;
        while (run < whole && FindAttached(Position + int64_t{run} * T) == nullptr &&
               Impl->TileAtOffset(*this, Position + int64_t{run} * T) == tile + run)
          ++run;
        Impl->LoadTilesInto(tile, run, out + done);
        done += run * T;
        Position += int64_t{run} * T;
        continue;
      }
    }
    ThvTileBuffer& buffer = BufferAt(Position, false);
    const auto offset = static_cast<int32_t>(Position - buffer.Position);
    const auto chunk = static_cast<int32_t>(std::min<int64_t>({T - offset, Count - done, size - Position}));
    std::memcpy(out + done, buffer.Data.get() + offset, static_cast<size_t>(chunk));
    done += chunk;
    Position += chunk;
  }
  return done;
}

int32_t ThvVirtualFile::Write(const void* Buffer, int32_t Count, int64_t Position) {
  CheckNotRemoved();
  if (Count <= 0 || Position < 0 || Position > GetSize()) return 0;
  if (Position + Count > kMaxContainerBytes) Impl->Full();
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    // A tile written whole is not read first; one whose old bytes are safe
    // already needs no buffer either.
    const bool whole = Position % T == 0 && Count - done >= T;
    if (whole && (Impl->PutWholeTile(*this, Position, in + done) || Impl->AppendWholeTile(*this, Position, in + done))) {
      done += T;
      Position += T;
      continue;
    }
    ThvTileBuffer& buffer = BufferAt(Position, true, whole);
    const auto offset = static_cast<int32_t>(Position - buffer.Position);
    const int32_t chunk = std::min(T - offset, Count - done);
    std::memcpy(buffer.Data.get() + offset, in + done, static_cast<size_t>(chunk));
    buffer.Flags |= tbModified;
    done += chunk;
    Position += chunk;
    if (Position > Size) Size = Position;
  }
  return done;
}

void ThvVirtualFile::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EhvCompoundFileError(platform::StrFormat("Invalid file size %lld.", static_cast<long long>(NewSize)));
  if (NewSize > kMaxContainerBytes) Impl->Full();
  if (Parent != nullptr) CheckNotRemoved();
  const int64_t oldSize = GetSize();
  // A buffer not yet allocated gets its tile first (in memory), so that the
  // chain and the buffers agree on which tile holds which position.
  for (ThvTileBuffer& buffer : Buffers)
    if ((buffer.Flags & tbFree) == 0 && (buffer.Flags & tbUnallocated) != 0) Impl->AllocateTileOf(*this, buffer);
  // Growing: the rest of the last tile reads as zeros, whatever it held.
  if (NewSize > oldSize && oldSize % T != 0) {
    ThvTileBuffer& last = BufferAt(oldSize, true);
    const auto offset = static_cast<size_t>(oldSize - last.Position);
    std::memset(last.Data.get() + offset, 0, T - offset);
    last.Flags |= tbModified;
  }
  const int64_t keep = TilesFor(NewSize) * T;
  for (ThvTileBuffer& buffer : Buffers)
    if ((buffer.Flags & (tbFree | tbPinned)) == 0 && buffer.Position >= keep) FreeBuffer(buffer);
  Impl->SetChainLength(*this, static_cast<int32_t>(keep / T));
  Size = NewSize;
  if (NewSize == 0) FirstTile = kCompoundEndOfChain;
  if (Parent != nullptr) Parent->UpdateEntry(EntryIndex, FirstTile, Size);
}

void ThvVirtualFile::FlushBuffers(bool ReleaseBuffers) {
  Flushing = true;
  try {
    Impl->SecureModifiedTiles(this);
    for (auto it = Buffers.rbegin(); it != Buffers.rend(); ++it) { // oldest first
      ThvTileBuffer& buffer = *it;
      if ((buffer.Flags & tbFree) != 0) continue;
      if ((buffer.Flags & (tbModified | tbUnallocated)) != 0) Impl->CommitTile(*this, buffer);
      if (ReleaseBuffers && (buffer.Flags & tbPinned) == 0) FreeBuffer(buffer);
    }
  } catch (...) {
    Flushing = false;
    throw;
  }
  Flushing = false;
}

void ThvVirtualFile::Commit() {
  if (Parent != nullptr && Removed) {
    for (ThvTileBuffer& buffer : Buffers) FreeBuffer(buffer); // nothing of it may reach a tile
    EntryStale = false;
    return;
  }
  if (Parent != nullptr) {
    if (!Flushing) {
      FlushBuffers(false);
      TrimBuffers(MaxBuffers);
    }
    if (Size >= 0) Parent->UpdateEntry(EntryIndex, FirstTile, Size);
    EntryStale = false;
    return;
  }
  if (FirstTile == kCompoundRootTile) Impl->SetRootSize(static_cast<int32_t>(std::min<int64_t>(Size, INT32_MAX)));
  FlushBuffers(false);
  if (MaxBuffers != 0) TrimBuffers(MaxBuffers);
  // Committing the chain table's tiles cannot allocate tiles here, but a
  // second pass costs nothing when nothing changed.
  if (FirstTile == kCompoundChainTableTile) FlushBuffers(false);
}

void ThvVirtualFile::ResetBuffers() {
  for (ThvTileBuffer& buffer : Buffers) FreeBuffer(buffer);
  EntryStale = false;
  if (MaxBuffers != 0) TrimBuffers(MaxBuffers);
  ForgetChain();
  if (Parent != nullptr) Size = -1;
}

// ---------------------------------------------------------------------------
// ThvVirtualDirectory

ThvVirtualDirectory::ThvVirtualDirectory(ThvCompoundFileImpl& Impl, int64_t Size)
    : ThvVirtualFile(Impl, nullptr, -1, kCompoundRootTile, Size) {}

std::unique_ptr<ThvVirtualDirectory> ThvVirtualDirectory::CreateRoot(ThvCompoundFileImpl& Impl, int64_t Size) {
  return std::unique_ptr<ThvVirtualDirectory>(new ThvVirtualDirectory(Impl, Size));
}

int32_t ThvVirtualDirectory::GetEntryCount() {
  return static_cast<int32_t>(std::min<int64_t>(GetSize() / kCompoundEntrySize, INT32_MAX));
}

ThvCompoundDirEntry ThvVirtualDirectory::ReadEntry(int32_t Index) {
  uint8_t bytes[kCompoundEntrySize];
  if (Index < 0 || Read(bytes, kCompoundEntrySize, int64_t{Index} * kCompoundEntrySize) != kCompoundEntrySize)
    GetImpl().Damaged(platform::StrFormat("entry %d lies outside its folder", Index));
  return ThvCompoundDirEntry::Decode(bytes);
}

std::string ThvVirtualDirectory::ReadEntryName(int32_t Index) {
  char name[kCompoundNameSize];
  if (Read(name, kCompoundNameSize, int64_t{Index} * kCompoundEntrySize) != kCompoundNameSize)
    GetImpl().Damaged(platform::StrFormat("entry %d lies outside its folder", Index));
  return hvCompoundEntryName(std::string_view(name, kCompoundNameSize));
}

void ThvVirtualDirectory::WriteEntry(int32_t Index, const ThvCompoundDirEntry& Entry) {
  uint8_t bytes[kCompoundEntrySize];
  Entry.Encode(bytes);
  if (Index < 0 || Write(bytes, kCompoundEntrySize, int64_t{Index} * kCompoundEntrySize) != kCompoundEntrySize)
    throw EhvCompoundFileError(platform::StrFormat("Cannot write entry %d of a folder of compound file %s.", Index,
                                                   GetImpl().DisplayName().c_str()));
}

int32_t ThvVirtualDirectory::FindEntry(std::string_view Pattern, int32_t StartIndex) {
  const int32_t count = GetEntryCount();
  const bool wildcards = platform::HasWildcards(Pattern);
  const std::string literal = hvCompoundEntryName(Pattern);
  const std::string patternUtf8 = wildcards ? NvxAnsiToUtf8(Pattern) : std::string();
  for (int32_t i = std::max(StartIndex, 0); i < count; ++i) {
    const std::string name = ReadEntryName(i);
    if (Pattern.empty()) {
      if (name.empty()) return i;
      continue;
    }
    if (name.empty()) continue;
    if (wildcards ? platform::MatchFilePattern(patternUtf8, NvxAnsiToUtf8(name)) : hvCompoundSameName(literal, name)) return i;
  }
  return -1;
}

int32_t ThvVirtualDirectory::IndexOf(std::string_view Name) {
  const std::string literal = hvCompoundEntryName(Name);
  if (literal.empty()) return -1;
  const int32_t count = GetEntryCount();
  for (int32_t i = 0; i < count; ++i)
    if (hvCompoundSameName(literal, ReadEntryName(i))) return i;
  return -1;
}

int32_t ThvVirtualDirectory::AddEntry(std::string_view Name, bool IsDirectory, int32_t FirstTile) {
  int32_t index = FindEntry("", 0);
  if (index < 0) index = GetEntryCount();
  ThvCompoundDirEntry entry;
  entry.Name = hvCompoundEntryName(Name);
  entry.Flags = IsDirectory ? kCompoundDirectoryFlag : 0;
  entry.Created = entry.Modified = LocalDateTimeNow();
  entry.FirstTile = FirstTile;
  WriteEntry(index, entry);
  return index;
}

void ThvVirtualDirectory::RemoveEntry(int32_t Index) {
  ThvCompoundDirEntry entry;
  entry.FirstTile = kCompoundNoTile;
  WriteEntry(Index, entry);
}

void ThvVirtualDirectory::RenameEntry(int32_t Index, std::string_view NewName) {
  ThvCompoundDirEntry entry = ReadEntry(Index);
  entry.Name = hvCompoundEntryName(NewName);
  WriteEntry(Index, entry);
}

void ThvVirtualDirectory::UpdateEntry(int32_t Index, int32_t FirstTile, int64_t Size) {
  ThvCompoundDirEntry entry = ReadEntry(Index);
  if (entry.FirstTile == FirstTile && entry.Size == Size) return;
  entry.FirstTile = FirstTile;
  entry.Size = Size;
  entry.Modified = LocalDateTimeNow();
  WriteEntry(Index, entry);
}

// ---------------------------------------------------------------------------
// ThvCompoundFileImpl: header and chain table

uint8_t* ThvCompoundFileImpl::HeaderData() const {
  if (HeaderTile == nullptr) Damaged("its header could not be read");
  return HeaderTile->Data.get();
}

int32_t ThvCompoundFileImpl::ReadHeaderInt(int32_t Offset) const { return ThvMemory::ReadInteger(HeaderData(), Offset); }

void ThvCompoundFileImpl::WriteHeaderInt(int32_t Offset, int32_t Value) {
  ThvMemory::WriteInteger(HeaderData(), Offset, Value);
  HeaderTile->Flags |= tbModified;
}

int32_t ThvCompoundFileImpl::GetTileCount() const {
  // 2 only while the container is being opened; afterwards a missing header is damage.
  if (HeaderTile == nullptr && ChainTable == nullptr) return 2;
  return ReadHeaderInt(kCompoundTileCountOffset);
}

void ThvCompoundFileImpl::SetTileCount(int32_t Value) {
  WriteHeaderInt(kCompoundTileCountOffset, Value);
  ChainTable->Size = kCompoundChainStart + int64_t{4} * Value;
}

int32_t ThvCompoundFileImpl::GetRootSize() const { return ReadHeaderInt(kCompoundRootSizeOffset); }

void ThvCompoundFileImpl::SetRootSize(int32_t Value) {
  if (GetRootSize() != Value) WriteHeaderInt(kCompoundRootSizeOffset, Value);
}

int32_t ThvCompoundFileImpl::GetFreeHead() const { return ReadHeaderInt(kCompoundFreeHeadOffset); }

void ThvCompoundFileImpl::SetFreeHead(int32_t Value) { WriteHeaderInt(kCompoundFreeHeadOffset, Value); }

uint32_t ThvCompoundFileImpl::GetChangeCounter() const {
  return static_cast<uint32_t>(ReadHeaderInt(kCompoundChangeCounterOffset));
}

void ThvCompoundFileImpl::SetChangeCounter(uint32_t Value, bool MarkModified) {
  const uint8_t flags = HeaderTile != nullptr ? HeaderTile->Flags : 0;
  WriteHeaderInt(kCompoundChangeCounterOffset, static_cast<int32_t>(Value));
  if (!MarkModified) HeaderTile->Flags = flags;
}

void ThvCompoundFileImpl::CheckLink(int32_t Tile, int32_t Next) const {
  if (Next < kCompoundFirstDataTile || Next >= GetTileCount())
    Damaged(platform::StrFormat("tile %d links to tile %d", Tile, Next));
}

size_t ThvCompoundFileImpl::WalkChain(ThvVirtualFile& File, size_t Count) {
  std::vector<int32_t>& tiles = File.ChainTiles;
  if (tiles.empty() && !File.ChainComplete) {
    const int32_t first = File.GetFirstTile();
    if (first < 0) {
      File.ChainComplete = true;
      return 0;
    }
    if (first >= GetTileCount()) Damaged(platform::StrFormat("a chain starts at tile %d", first));
    File.AppendToChain(first);
  }
  const bool isChainTable = &File == ChainTable;
  while (tiles.size() < Count && !File.ChainComplete) {
    const int32_t last = tiles.back();
    // The chain table's own links must lie in the part of it already walked.
    if (isChainTable && (kCompoundChainStart + int64_t{4} * last) / T >= static_cast<int64_t>(tiles.size()))
      Damaged(platform::StrFormat("the chain table's tile %d is linked from beyond itself", last));
    const int32_t next = NextTile(last);
    if (next < 0) {
      File.ChainComplete = true;
      break;
    }
    CheckLink(last, next);
    File.AppendToChain(next);
  }
  return tiles.size();
}

int32_t ThvCompoundFileImpl::ChainTableTile(int32_t Index) {
  if (WalkChain(*ChainTable, static_cast<size_t>(Index) + 1) <= static_cast<size_t>(Index))
    Damaged(platform::StrFormat("the chain table ends before its tile number %d", Index));
  return ChainTable->ChainTiles[static_cast<size_t>(Index)];
}

ThvTileBuffer& ThvCompoundFileImpl::ChainTableBuffer(int32_t Index) {
  const int64_t position = int64_t{Index} * T;
  if (ThvTileBuffer* buffer = ChainTable->FindAttached(position)) return *buffer;
  return ChainTable->AttachTile(ChainTableTile(Index), position);
}

uint8_t* ThvCompoundFileImpl::ChainEntry(int32_t Tile, bool ForWrite) {
  if (Tile < 0 || Tile >= GetTileCount()) Damaged(platform::StrFormat("tile %d lies outside the container", Tile));
  const int64_t position = kCompoundChainStart + int64_t{4} * Tile;
  ThvTileBuffer& buffer = ChainTableBuffer(static_cast<int32_t>(position / T));
  if (ForWrite) buffer.Flags |= tbModified;
  return buffer.Data.get() + position % T;
}

int32_t ThvCompoundFileImpl::NextTile(int32_t Tile) { return ThvMemory::ReadInteger(ChainEntry(Tile, false), 0); }

void ThvCompoundFileImpl::SetNextTile(int32_t Tile, int32_t Next) {
  ThvMemory::WriteInteger(ChainEntry(Tile, true), 0, Next);
}

int32_t ThvCompoundFileImpl::TileAtOffset(ThvVirtualFile& File, int64_t Position) {
  if (Position < 0) return kCompoundEndOfChain;
  const auto index = static_cast<size_t>(Position / T);
  if (WalkChain(File, index + 1) <= index) return kCompoundEndOfChain;
  return File.ChainTiles[index];
}

int32_t ThvCompoundFileImpl::ChainTableGrowth(int32_t Count) {
  // The chain table grows by tiles appended to its own chain until it covers
  // its length plus 4 bytes for each new tile, each growth tile and one more.
  if (Count <= 0) return 0;
  const int64_t chainLength = kCompoundChainStart + int64_t{4} * GetTileCount();
  const auto chainTiles = static_cast<int64_t>(WalkChain(*ChainTable, std::numeric_limits<size_t>::max()));
  int32_t growth = 0;
  while ((chainTiles + growth) * T < chainLength + 4 * (int64_t{Count} + growth + 1)) ++growth;
  return growth;
}

bool ThvCompoundFileImpl::HasRoomFor(int32_t Count) {
  return int64_t{GetTileCount()} + Count + ChainTableGrowth(Count) <= kCompoundMaxTiles;
}

void ThvCompoundFileImpl::CheckRoomForTile() {
  // Every open file may hold one tile not yet allocated.
  if (!HasRoomFor(static_cast<int32_t>(OpenFiles.size()) + 1)) Full();
}

int32_t ThvCompoundFileImpl::AllocateTiles(int32_t& Last, int32_t Count, std::vector<int32_t>* NewTiles,
                                           const ThvVirtualFile* For) {
  if (Count <= 0) return Last;
  const int32_t tileCount = GetTileCount();

  // 1. Free tiles first. The free chain is walked before anything changes.
  std::vector<int32_t> taken;
  std::unordered_set<int32_t> takenSet;
  int32_t head = GetFreeHead();
  while (static_cast<int32_t>(taken.size()) < Count && head >= 0) {
    if (head < kCompoundFirstDataTile || head >= tileCount || !takenSet.insert(head).second ||
        (For != nullptr && For->ChainHolds(head)))
      Damaged(platform::StrFormat("the free chain reaches tile %d", head));
    taken.push_back(head);
    Rollback->TileTaken(head);
    head = NextTile(head);
  }
  const int32_t needed = Count - static_cast<int32_t>(taken.size());

  // 2. Room in the chain table for the tiles appended at the end.
  if (!HasRoomFor(needed)) Full();
  const int32_t growth = ChainTableGrowth(needed);

  int32_t previous = Last;
  const auto link = [&](int32_t tile) {
    if (previous >= 0)
      SetNextTile(previous, tile);
    else
      Last = tile;
    previous = tile;
    if (NewTiles != nullptr) NewTiles->push_back(tile);
  };
  for (const int32_t tile : taken) link(tile);
  if (!taken.empty()) SetFreeHead(head);

  if (growth > 0) {
    int32_t chainLast = ChainTable->ChainTiles.back();
    for (int32_t i = 0; i < growth; ++i) {
      const int32_t tile = GetTileCount();
      SetTileCount(tile + 1);
      Rollback->TileTaken(tile);
      ChainTable->AppendToChain(tile);
      // The new chain-table tile lies past the end of the file: it starts as zeros.
      ThvTileBuffer& buffer = ChainTable->TakeBuffer();
      ChainTable->Attach(buffer, tile, int64_t{static_cast<int32_t>(ChainTable->ChainTiles.size()) - 1} * T,
                         tbModified);
      std::memset(buffer.Data.get(), 0, T);
      SetNextTile(chainLast, tile);
      chainLast = tile;
    }
    SetNextTile(chainLast, kCompoundEndOfChain);
  }

  // 3. The rest at the end of the file.
  for (int32_t i = 0; i < needed; ++i) {
    const int32_t tile = GetTileCount();
    SetTileCount(tile + 1);
    Rollback->TileTaken(tile);
    link(tile);
  }
  // 4. The last tile ends the chain.
  SetNextTile(previous, kCompoundEndOfChain);
  NVX_INVARIANT(GetTileCount() == tileCount + growth + needed && GetTileCount() <= kCompoundMaxTiles);
  return previous;
}

// Lowers TileCount while the container's last tile is free, unlinking those
// tiles from the free chain (one walk of the chain, not one per tile).
void ThvCompoundFileImpl::TrimFreeTail() {
  const int32_t tileCount = GetTileCount();
  std::vector<int32_t> freeTiles;
  std::vector<bool> isFree(static_cast<size_t>(tileCount), false);
  int32_t tile = GetFreeHead();
  while (tile >= 0) {
    if (tile < kCompoundFirstDataTile || tile >= tileCount || isFree[static_cast<size_t>(tile)])
      Damaged(platform::StrFormat("the free chain reaches tile %d", tile));
    isFree[static_cast<size_t>(tile)] = true;
    freeTiles.push_back(tile);
    tile = NextTile(tile);
  }
  const int32_t terminal = tile; // the negative value that ends the free chain
  int32_t newCount = tileCount;
  while (newCount > kCompoundFirstDataTile && isFree[static_cast<size_t>(newCount - 1)]) --newCount;
  if (newCount == tileCount) return;

  std::vector<int32_t> kept;
  for (const int32_t t : freeTiles)
    if (t < newCount) kept.push_back(t);
  const int32_t head = kept.empty() ? terminal : kept.front();
  if (GetFreeHead() != head) SetFreeHead(head);
  for (size_t i = 0; i < kept.size(); ++i) {
    const int32_t next = i + 1 < kept.size() ? kept[i + 1] : terminal;
    if (NextTile(kept[i]) != next) SetNextTile(kept[i], next);
  }
  SetTileCount(newCount);
}

void ThvCompoundFileImpl::SetChainLength(ThvVirtualFile& File, int32_t Count) {
  const auto count = static_cast<size_t>(std::max(Count, 0));
  const size_t have = WalkChain(File, count + 1); // one more tells whether the chain goes on
  if (have > count) {
    WalkChain(File, std::numeric_limits<size_t>::max());
    const std::vector<int32_t> rest(File.ChainTiles.begin() + static_cast<std::ptrdiff_t>(count), File.ChainTiles.end());
    if (count > 0)
      SetNextTile(File.ChainTiles[count - 1], kCompoundEndOfChain);
    else
      File.FirstTile = kCompoundEndOfChain;
    File.TruncateChain(count);
    File.ChainComplete = true;
    FreeTiles(rest);
  } else if (have < count) {
    int32_t last = have > 0 ? File.ChainTiles.back() : kCompoundEndOfChain;
    std::vector<int32_t> fresh;
    AllocateTiles(last, static_cast<int32_t>(count - have), &fresh, &File);
    if (have == 0) File.FirstTile = last;
    // Free tiles still hold the bytes of the files they came from: they read
    // as zeros, and the commit clears them.
    for (const int32_t tile : fresh) {
      File.AppendToChain(tile);
      HeldWrites.MarkFresh(tile);
    }
  }
  // The chain now has exactly Count tiles, all walked.
  NVX_INVARIANT(File.ChainComplete && File.ChainTiles.size() == count);
}

void ThvCompoundFileImpl::LoadTile(ThvTileBuffer& Buffer) { LoadTileInto(Buffer.Tile, Buffer.Data.get()); }

void ThvCompoundFileImpl::LoadTileInto(int32_t Tile, uint8_t* Data) {
  uint8_t* data = Data;
  const int32_t tile = Tile;
  if (HeaderTile != nullptr && tile >= GetTileCount())
    Damaged(platform::StrFormat("tile %d lies outside the container", tile));
  if (HeldWrites.ReadInto(tile, data)) return;
  // A moved tile whose new bytes are not known yet reads as its old tile.
  const int32_t source = Moves.SourceOf(tile);
  if (source != tile) return LoadTileInto(source, Data);
  int64_t got;
  if (tile == kCompoundChainTableTile) {
    // Bytes 768..1023 carry other processes' locks and are never read.
    got = FileRead(data, kCompoundLockAreaStart, 0);
    std::memset(data + kCompoundLockAreaStart, 0, kCompoundUnreadEnd - kCompoundLockAreaStart);
    if (got == kCompoundLockAreaStart) {
      const int64_t rest = FileRead(data + kCompoundUnreadEnd, T - kCompoundUnreadEnd, kCompoundUnreadEnd);
      got = rest < 0 ? rest : kCompoundUnreadEnd + rest;
    }
  } else {
    got = FileRead(data, T, int64_t{tile} * T);
  }
  if (got < 0)
    Fatal(platform::StrFormat("Cannot read page %d of %s", tile, DisplayName().c_str()));
  if (got == 0) Damaged(platform::StrFormat("tile %d lies beyond the end of the file", tile));
  if (got < T) std::memset(data + got, 0, static_cast<size_t>(T - got)); // the end of the file
}

void ThvCompoundFileImpl::LoadTilesInto(int32_t First, int32_t Count, uint8_t* Data) {
  if (Count == 1 || First == kCompoundChainTableTile || HeldWrites.HoldsAny(First, Count) ||
      Moves.PendingIn(First, Count)) {
    for (int32_t i = 0; i < Count; ++i) LoadTileInto(First + i, Data + int64_t{i} * T);
    return;
  }
  if (int64_t{First} + Count > GetTileCount())
    Damaged(platform::StrFormat("tile %d lies outside the container", GetTileCount()));
  const int64_t bytes = int64_t{Count} * T;
  const int64_t got = FileRead(Data, static_cast<int32_t>(bytes), int64_t{First} * T);
  if (got < 0) Fatal(platform::StrFormat("Cannot read pages %d to %d of %s", First, First + Count - 1, DisplayName().c_str()));
  if (got <= bytes - T)
    Damaged(platform::StrFormat("tile %d lies beyond the end of the file", First + static_cast<int32_t>(got / T)));
  if (got < bytes) std::memset(Data + got, 0, static_cast<size_t>(bytes - got)); // the end of the file
}

void ThvCompoundFileImpl::AllocateTileOf(ThvVirtualFile& File, ThvTileBuffer& Buffer) {
  if ((Buffer.Flags & tbUnallocated) != 0) {
    const auto index = static_cast<size_t>(Buffer.Position / T);
    const size_t have = WalkChain(File, index + 1);
    if (have > index) {
      Buffer.Tile = File.ChainTiles[index]; // the chain reaches the position already
    } else if (have < index) {
      Damaged(platform::StrFormat("the chain starting at tile %d ends before byte %lld of its file", File.FirstTile,
                                  static_cast<long long>(Buffer.Position)));
    } else {
      int32_t last = have > 0 ? File.ChainTiles.back() : kCompoundEndOfChain;
      const int32_t tile = AllocateTiles(last, 1, nullptr, &File);
      if (have == 0) File.FirstTile = tile;
      File.AppendToChain(tile);
      Buffer.Tile = tile;
    }
    Buffer.Flags &= static_cast<uint8_t>(~tbUnallocated);
  }
}

void ThvCompoundFileImpl::CommitTile(ThvVirtualFile& File, ThvTileBuffer& Buffer) {
  AllocateTileOf(File, Buffer);
  // The buffer's tile is the one the chain names for its position.
  NVX_INVARIANT(static_cast<size_t>(Buffer.Position / T) >= File.ChainTiles.size() ||
                File.ChainTiles[static_cast<size_t>(Buffer.Position / T)] == Buffer.Tile);
  if (TileMoves(File, Buffer.Tile)) MoveTiles(File, {static_cast<size_t>(Buffer.Position / T)}, false);
  PrepareOverwrite(Buffer.Tile);
  HoldWrite(Buffer.Tile, Buffer.Data.get());
  Buffer.Flags &= static_cast<uint8_t>(~tbModified);
  if (HeldWrites.Count() >= kMaxHeldWrites) WriteHeldTiles();
}

bool ThvCompoundFileImpl::PutWholeTile(ThvVirtualFile& File, int64_t Position, const uint8_t* Data) {
  // Only for files with an entry and without a change of size: the entry
  // then needs no update, and the file no buffer to remember its change.
  if (File.Parent == nullptr || Position + T > File.GetSize() || File.FindAttached(Position) != nullptr) return false;
  int32_t tile = TileAtOffset(File, Position);
  if (tile < 0 || !Rollback->IsActive()) return false;
  if (TileMoves(File, tile)) {
    MoveTiles(File, {static_cast<size_t>(Position / T)}, false);
    tile = TileAtOffset(File, Position);
  }
  if (Rollback->NeedsSaving(tile)) return false;
  PrepareOverwrite(tile);
  HoldWrite(tile, Data);
  if (HeldWrites.Count() >= kMaxHeldWrites) WriteHeldTiles();
  return true;
}

bool ThvCompoundFileImpl::AppendWholeTile(ThvVirtualFile& File, int64_t Position, const uint8_t* Data) {
  if (File.Parent == nullptr || File.IsDirectory() || Position != File.GetSize() || Position % T != 0 ||
      !Rollback->IsActive() || File.FindAttached(Position) != nullptr)
    return false;
  // Tiles are allocated in the order of the positions they hold: a last
  // buffer not yet allocated gets its tile first.
  if (Position > 0)
    if (ThvTileBuffer* last = File.FindAttached(Position - 1)) AllocateTileOf(File, *last);
  const auto index = static_cast<size_t>(Position / T);
  if (WalkChain(File, index + 1) != index) return false;
  CheckRoomForTile();
  int32_t last = index > 0 ? File.ChainTiles.back() : kCompoundEndOfChain;
  const int32_t tile = AllocateTiles(last, 1, nullptr, &File);
  if (index == 0) File.FirstTile = tile;
  File.AppendToChain(tile);
  File.Size = Position + T;
  File.EntryStale = true;
  // A tile taken from the free chain that held data at the start is saved.
  PrepareOverwrite(tile);
  HoldWrite(tile, Data);
  if (HeldWrites.Count() >= kMaxHeldWrites) WriteHeldTiles();
  return true;
}

void ThvCompoundFileImpl::HoldWrite(int32_t Tile, const uint8_t* Data) {
  HeldWrites.Put(Tile, Data);
  Moves.Written(Tile);
}

void ThvCompoundFileImpl::WriteHeldTiles() {
  if (HeldWrites.Empty()) return;
  NVX_INVARIANT(Rollback->IsActive());
  // Fresh tiles past the end of the file read as zeros once it grows; those
  // below it held data, perhaps of the last commit.
  const auto freshEnd = static_cast<int32_t>(TilesFor(FileSize()));
  Rollback->SaveAll(HeldWrites.FreshBelow(freshEnd));
  Rollback->SyncSaved();
  int32_t failed = -1;
  const bool written = HeldWrites.Write(freshEnd, [&](int32_t First, int32_t Count, const uint8_t* Data) {
    if (FileWrite(Data, Count * T, int64_t{First} * T)) return true;
    failed = First;
    return false;
  });
  if (!written) Fatal(platform::StrFormat("Cannot commit pages from %d of %s", failed, DisplayName().c_str()));
}

void ThvCompoundFileImpl::PrepareOverwrite(int32_t Tile) {
  // Tiles are written only inside a write transaction, and only once their
  // bytes of the last commit are safe in the rollback file: a held tile
  // reaches the file only through WriteHeldTiles, which syncs them first.
  NVX_INVARIANT(Rollback->IsActive());
  Rollback->Save(Tile);
  NVX_INVARIANT(!Rollback->NeedsSaving(Tile));
}

bool ThvCompoundFileImpl::MustSaveBeforeWrite(const ThvTileBuffer& Buffer) const noexcept {
  return (Buffer.Flags & (tbFree | tbUnallocated)) == 0 && (Buffer.Flags & tbModified) != 0 &&
         Rollback->NeedsSaving(Buffer.Tile);
}

std::vector<int32_t> ThvCompoundFileImpl::SecureTiles(ThvVirtualFile& File, std::vector<int32_t> Tiles,
                                                      std::vector<size_t> Indexes, bool CopyPending) {
  return MovesTilesOf(File) ? MoveTiles(File, std::move(Indexes), CopyPending) : std::move(Tiles);
}

void ThvCompoundFileImpl::SecureTilesAhead(ThvVirtualFile& File,
                                           const std::vector<std::pair<int64_t, int64_t>>& Ranges) {
  NVX_INVARIANT(Rollback->IsActive());
  const int64_t size = File.GetSize();
  std::vector<int32_t> tiles;
  std::vector<size_t> indexes;
  for (const auto& [from, to] : Ranges) {
    for (int64_t at = std::max<int64_t>(from, 0) / T * T; at < std::min(to, size); at += T) {
      const int32_t tile = TileAtOffset(File, at);
      if (tile < 0) break;
      tiles.push_back(tile);
      indexes.push_back(static_cast<size_t>(at / T));
    }
  }
  // Tiles that move read as before until written.
  Rollback->SaveAll(SecureTiles(File, std::move(tiles), std::move(indexes), true));
}

void ThvCompoundFileImpl::SecureModifiedTiles(ThvVirtualFile* File) {
  std::vector<int32_t> unsaved;
  const auto collect = [this, &unsaved](ThvVirtualFile& object) {
    std::vector<int32_t> tiles;
    std::vector<size_t> indexes;
    for (const ThvTileBuffer& buffer : object.Buffers)
      if ((buffer.Flags & (tbFree | tbUnallocated)) == 0 && (buffer.Flags & tbModified) != 0 && buffer.Tile >= 0) {
        tiles.push_back(buffer.Tile);
        indexes.push_back(static_cast<size_t>(buffer.Position / T));
      }
    if (tiles.empty()) return;
    const std::vector<int32_t> secured = SecureTiles(object, std::move(tiles), std::move(indexes), false);
    unsaved.insert(unsaved.end(), secured.begin(), secured.end());
  };
  if (File != nullptr) {
    collect(*File);
  } else {
    for (const auto& object : OpenFiles)
      if (object) collect(*object);
    // Fresh tiles that held data are cleared by the commit.
    const std::vector<int32_t> fresh = HeldWrites.FreshBelow(GetTileCount());
    unsaved.insert(unsaved.end(), fresh.begin(), fresh.end());
  }
  Rollback->SaveAll(std::move(unsaved));
}

bool ThvCompoundFileImpl::MovesTilesOf(const ThvVirtualFile& File) const noexcept {
  return Settings.MoveOverwrittenTiles && File.Parent != nullptr && !File.IsDirectory() && !File.Removed &&
         Rollback->IsActive();
}

bool ThvCompoundFileImpl::TileMoves(const ThvVirtualFile& File, int32_t Tile) const noexcept {
  // Only a tile that held the file's bytes at the start moves: one that this
  // transaction took (from the free chain, or by an earlier move) is saved
  // when it held data, and the free chain keeps its place.
  return MovesTilesOf(File) && Rollback->NeedsSaving(Tile) && !Rollback->TakenSinceBegin(Tile);
}

std::vector<int32_t> ThvCompoundFileImpl::MoveTiles(ThvVirtualFile& File, std::vector<size_t> Indexes,
                                                    bool CopyPending) {
  NVX_INVARIANT(MovesTilesOf(File));
  std::vector<int32_t>& chain = File.ChainTiles;
  std::vector<int32_t> unsaved;
  std::erase_if(Indexes, [&](size_t index) {
    if (index >= chain.size()) return true;
    if (TileMoves(File, chain[index])) return false;
    unsaved.push_back(chain[index]);
    return true;
  });
  std::sort(Indexes.begin(), Indexes.end());
  Indexes.erase(std::unique(Indexes.begin(), Indexes.end()), Indexes.end());
  if (Indexes.empty()) return unsaved;
  const auto count = static_cast<int32_t>(Indexes.size());
  // Room for them all at the end (free tiles come first, but may be few), and
  // still for a new tile of every open file: else they are saved and
  // overwritten in place, as without moves.
  if (!HasRoomFor(count + static_cast<int32_t>(OpenFiles.size()) + 1)) {
    for (const size_t index : Indexes) unsaved.push_back(chain[index]);
    return unsaved;
  }
  std::vector<int32_t> fresh;
  int32_t last = kCompoundEndOfChain;
  AllocateTiles(last, count, &fresh, &File);
  bool firstMoved = false;
  for (int32_t k = 0; k < count; ++k) {
    const size_t index = Indexes[static_cast<size_t>(k)];
    const int32_t old = chain[index];
    const int32_t tile = fresh[static_cast<size_t>(k)];
    // The new tile links where the old one did; the old one keeps its link
    // until the commit frees it.
    SetNextTile(tile, NextTile(old));
    if (index > 0)
      SetNextTile(chain[index - 1], tile);
    else
      firstMoved = true;
    File.ReplaceInChain(index, tile);
    if (index == 0) File.FirstTile = tile;
    if (ThvTileBuffer* buffer = File.FindAttached(static_cast<int64_t>(index) * T)) buffer->Tile = tile;
    Moves.Moved(old, tile, CopyPending);
    // A tile that this transaction freed held data at its start.
    if (Rollback->NeedsSaving(tile)) unsaved.push_back(tile);
  }
  // The entry names the new first tile at once: the object may go before the commit.
  if (firstMoved) File.Parent->UpdateEntry(File.EntryIndex, File.FirstTile, File.GetSize());
  return unsaved;
}

void ThvCompoundFileImpl::FreeTiles(const std::vector<int32_t>& Tiles) {
  if (Tiles.empty()) return;
  const int32_t lastTile = GetTileCount() - 1;
  bool freesLastTile = false;
  int32_t next = GetFreeHead();
  for (auto it = Tiles.rbegin(); it != Tiles.rend(); ++it) {
    const int32_t tile = *it;
    Rollback->TileFreed(tile);
    HeldWrites.Drop(tile); // a free tile's bytes do not matter
    Moves.Written(tile);
    // Links that stand already (a chain freed whole) leave the chain table as it is.
    if (NextTile(tile) != next) SetNextTile(tile, next);
    next = tile;
    freesLastTile = freesLastTile || tile == lastTile;
  }
  SetFreeHead(next);
  if (freesLastTile) TrimFreeTail();
}

void ThvCompoundFileImpl::ReleaseMovedTiles() {
  if (Moves.Empty()) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(T));
  for (const auto& [tile, old] : Moves.TakePending()) {
    LoadTileInto(old, bytes.data());
    HeldWrites.Put(tile, bytes.data());
  }
  // Lowest first: the next transaction's moves take them in order, as runs of
  // neighbouring tiles.
  std::vector<int32_t> replaced = Moves.TakeReplaced();
  std::sort(replaced.begin(), replaced.end());
  FreeTiles(replaced);
}
