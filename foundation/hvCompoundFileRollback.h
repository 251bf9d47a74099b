#pragma once
// The rollback file of a container: what makes a commit take effect whole or
// not at all. It lies beside the container, named after it with
// kRollbackSuffix, and is written only by the process that holds the
// container's write lock. doc/formats/container.md describes its bytes and
// the order of writes.
//
// A write transaction starts when the process takes the write lock, and again
// after each commit while it keeps the lock. Before a tile that held data when
// the transaction started is first overwritten, its bytes go into the rollback
// file, and the rollback file reaches the disk before the tile is written.
// Tiles appended to the container and tiles that were free need no copy: a
// rollback cuts the container back to its size and the free tiles' bytes do not
// matter. During a transaction the container is never cut below its size at
// the start; the rest of a cut comes after the commit. A commit syncs the
// container, then overwrites the rollback file's header with zeros: the moment
// that reaches the disk is the commit. A rollback file that still holds a valid
// header is hot: a writer died in the middle of a transaction, and whoever next
// holds the write lock copies the saved tiles back and cuts the container to
// its old size before anybody reads it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"

inline constexpr std::string_view kRollbackSuffix = "-rollback";

class ThvCompoundFileRollback {
public:
  // Where the rollback file's transaction stands (doc/formats/container.md
  // lists the moves).
  enum class TState : uint8_t {
    Idle,       // no transaction
    Open,       // a transaction that has saved no tile: the file holds no valid header
    Hot,        // a transaction that saved tiles: its header is on the file, a crash is undone
    Unfinished, // ended, but its header is not cleared yet: hot until cleared or replayed
  };
  // A transaction opens from Idle; saving its first tile makes it hot; it
  // ends in Idle, or Unfinished while its header cannot be cleared, which a
  // later commit or a replay clears. A lock replays a header that reads hot
  // before a new transaction opens, so one may open over Unfinished only when
  // the header reads cleared. Staying in a state is no move.
  static constexpr bool CanMove(TState From, TState To) noexcept {
    switch (From) {
      case TState::Idle: return To == TState::Open;
      case TState::Open: return To == TState::Hot || To == TState::Idle;
      case TState::Hot: return To == TState::Idle || To == TState::Unfinished;
      case TState::Unfinished: return To == TState::Idle || To == TState::Open;
    }
    return false;
  }

  // Fs: the file system of the container file; ContainerName: its name
  // (engine text); ReadOnly: the container is only read. Sync: rollback file
  // and container are synced at each step (else only the order of writes is
  // kept). SetContainer gives the container file's handle.
  ThvCompoundFileRollback(ThvFileSystem& Fs, std::string_view ContainerName, bool ReadOnly, bool Sync);
  ~ThvCompoundFileRollback();
  ThvCompoundFileRollback(const ThvCompoundFileRollback&) = delete;
  ThvCompoundFileRollback& operator=(const ThvCompoundFileRollback&) = delete;

  // The rollback file of a container: beside its canonical path (symbolic
  // links resolved), so that every process finds the same one however it
  // names the container (engine text).
  static std::string NameFor(std::string_view ContainerName);
  const std::string& GetName() const noexcept { return Name; }
  void SetContainer(ThvFileHandle Handle) noexcept { Container = Handle; }

  // ---- a transaction

  // Starts one: the container's size and tile count now are what a rollback
  // returns to.
  void Begin(int64_t ContainerSize, int32_t TileCount);
  TState GetState() const noexcept { return State; }
  bool IsActive() const noexcept { return State == TState::Open || State == TState::Hot; }
  int64_t GetOriginalSize() const noexcept { return OriginalSize; }
  // A tile was taken for a chain (from the free chain or at the end), or put
  // on the free chain.
  void TileTaken(int32_t Tile);
  void TileFreed(int32_t Tile);
  // True while the tile's bytes at the start must still be saved before the
  // tile is overwritten.
  bool NeedsSaving(int32_t Tile) const noexcept;
  // True when the tile was taken for a chain during the transaction (it was
  // free at its start, or freed and taken again).
  bool TakenSinceBegin(int32_t Tile) const noexcept;
  // Copies the tile's present bytes from the container into the rollback file.
  void Save(int32_t Tile);
  // The same for every tile of Tiles that needs saving (in any order, repeats
  // allowed): neighbouring tiles are read with one read, and the entries of
  // up to kSaveBatchTiles tiles go to the rollback file with one write.
  void SaveAll(std::vector<int32_t> Tiles);
  static constexpr int32_t kSaveBatchTiles = 32;
  // Makes every saved tile durable: called before a saved tile is overwritten.
  void SyncSaved();
  // Ends the transaction after the container was synced: the rollback file's
  // header is cleared and synced. False when that failed (the file stays hot,
  // Unfinished). Also clears the header an earlier commit left Unfinished.
  bool Commit();
  // Puts the container back as it was at Begin, syncs it and clears the
  // rollback file's header. Raises when that fails; the file then stays hot.
  void RollBack();

  // ---- a rollback file left behind

  // True when the rollback file holds a transaction that did not end.
  bool IsHot();
  // Copies its tiles back into the container and cuts the container to its
  // old size, syncs it and empties the rollback file. The caller holds the
  // write lock. Raises EhvCompoundFileError when it cannot.
  void Replay();
  // Closes the rollback file and deletes it when it holds no valid header and
  // no other process has it open (the caller holds the write lock).
  void RemoveIfEmpty();

private:
  struct Header {
    uint64_t Salt = 0;
    int64_t OriginalSize = 0;
  };

  // Opens the rollback file when it is not open; a missing one is created
  // when Create, else the answer is false. Raises when it cannot be opened.
  bool Attach(bool Create);
  void Close() noexcept;
  // The one place that changes State; the move must be allowed.
  void MoveTo(TState To) noexcept;
  bool HeaderWritten() const noexcept { return State == TState::Hot || State == TState::Unfinished; }
  void WriteHeader();
  // Clears a rollback file's header and syncs it; false on failure.
  bool Empty(ThvFileHandle Handle);
  // The valid header of an open rollback file, or false; raises when the
  // file cannot be read (a failed read never passes for an empty file).
  bool ReadHeader(ThvFileHandle File, Header& Out);
  void Restore(ThvFileHandle File, const Header& H);
  // Reads the container's bytes of Count tiles from First on into Data
  // (zeros past its end; tile 0 as the container reads it).
  void ReadTiles(int32_t First, int32_t Count, uint8_t* Data);
  // Fills the entry head (tile number, salt, checksum) of Entry, whose tile
  // bytes are in place.
  void SealEntry(uint8_t* Entry, int32_t Tile) const;
  // Appends Count entries from Entries to the file and marks their tiles saved.
  void AppendEntries(const uint8_t* Entries, const int32_t* Tiles, int32_t Count);
  [[noreturn]] void Fail(const std::string& What) const;

  ThvFileSystem& Fs;
  std::string Name;
  std::string ContainerDisplay;
  bool ReadOnly;
  bool SyncWrites;
  ThvFileHandle Container = kInvalidFileHandle;
  ThvFileHandle File = kInvalidFileHandle; // once open, open until the container closes

  TState State = TState::Idle;
  bool Synced = true;     // every saved tile is on the disk
  bool DirectorySynced = false; // the rollback file's name is durable
  uint64_t Salt = 0; // new for each transaction, from a random start per container
  int64_t OriginalSize = 0;
  int32_t OriginalTileCount = 0;
  int64_t EntryCount = 0;
  std::vector<uint8_t> TileState; // per tile below OriginalTileCount: kSaved, kTaken, kFreed bits
  std::vector<uint8_t> Scratch;
  std::vector<uint8_t> BatchScratch; // SaveAll: the tiles read, then their entries
};
