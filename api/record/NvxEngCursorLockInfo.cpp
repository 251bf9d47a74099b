// The lock state of a cursor's table through the engine interface.

#include <algorithm>
#include <cstring>
#include <memory>

#include "access/table/NvxTable.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/hvMemory.h"
#include "storage/NvxLocks.h"

namespace {

// The record's layout (the lock file's picture, as the interface passes it).
constexpr int32_t kHeaderSize = 28;
// Ends right after the four-byte LockedRecord at 272. Bytes 261 to 263 and 268 to 271 belong to no
// field written here.
constexpr int32_t kEntrySize = 276;
constexpr int32_t kEntryIdentity = 256;
constexpr int32_t kEntryInUse = 260;
constexpr int32_t kEntryTableLock = 264;
constexpr int32_t kEntryLockedRecord = 272;

void WriteEntry(const TNvxLockInfoEntry& Entry, uint8_t* At) {
  std::memcpy(At, Entry.SessionName, sizeof Entry.SessionName);
  ThvMemory::WriteInteger(At, kEntryIdentity, static_cast<int32_t>(Entry.Identity1));
  ThvMemory::WriteByte(At, kEntryInUse, Entry.InUse);
  ThvMemory::WriteInteger(At, kEntryTableLock, Entry.TableLock);
  ThvMemory::WriteInteger(At, kEntryLockedRecord, Entry.LockedRecord);
}

// Writes Info into Record's Size bytes: the header and the entries that fit.
void WriteLockInfo(const TNvxLockInfoRec& Info, uint8_t* Record, int32_t Size) {
  // Bounds the index into Entries; the header still reports the unclamped SlotCount, so a caller
  // can tell that entries were left out.
  const int32_t listed = std::clamp(Info.SlotCount, 0, kNvxLockInfoMaxEntries);
  // Size must be at least kHeaderSize, which NvxCursorGetLockInfo checks first. The division drops
  // a partial entry: Size 600 leaves 572 bytes, so two entries fit and 580 bytes are written.
  const int32_t fitting = std::min(listed, (Size - kHeaderSize) / kEntrySize);
  // Zeroes the gaps between fields and header bytes 24 to 27, which nothing below sets; bytes past
  // the last fitting entry keep the caller's content.
  std::fill_n(Record, kHeaderSize + fitting * kEntrySize, uint8_t{0});
  // The order here is the record's layout: element i lands at offset 4 * i, so reordering changes
  // what callers read.
  const int32_t counters[] = {Info.SlotCount,    Info.SessionCount,   Info.LockState,
                              Info.WaitingCount, Info.UpgradeWaiting, Info.ChangeCounterLow};
  for (int32_t i = 0; i < 6; ++i) ThvMemory::WriteInteger(Record, 4 * i, counters[i]);
  for (int32_t i = 0; i < fitting; ++i) WriteEntry(Info.Entries[i], Record + kHeaderSize + i * kEntrySize);
}

} // namespace

int16_t NvxCursorGetLockInfo(int16_t Cursor, uint8_t* LockInfo, int32_t Size) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    nvx::engine::TNvxTable* table = cursor.Session().EngineTableBySlot(cursor.Slot());
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    // Tested after the table lookup, so a cursor without a table reports BadCursorHandle even when
    // the buffer is unusable too.
    if (LockInfo == nullptr || Size < kHeaderSize) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const auto info = std::make_unique<TNvxLockInfoRec>();
    table->GetLockInfo(*info);
    WriteLockInfo(*info, LockInfo, Size);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetLockInfo(Cursor, LockInfo, Size); }));
}
