/*
 * Decodes the engine's raw lock record into counters and slot entries. ReadFrom takes the counters
 * first, because the slot count helps to limit how many entries it passes to ReadEntry.
 */
#include "api/dataset/NvxTableUsage.h"

#include <algorithm>

#include "foundation/hvMemory.h"

namespace nvx::dataset {

namespace {

constexpr size_t kNameBytes = 256;
constexpr int32_t kIdentityAt = 256, kInUseAt = 260, kTableLockAt = 264, kLockedRecordAt = 272;

TNvxTableUsageEntry ReadEntry(const uint8_t* Entry) {
  TNvxTableUsageEntry entry;
  // The first byte is the name's length; the limit of 255 keeps the name short of the identity at
  // byte 256.
  const size_t length = std::min<size_t>(Entry[0], kNameBytes - 1);
  entry.SessionName.assign(reinterpret_cast<const char*>(Entry + 1), length);
  entry.Identity = static_cast<uint32_t>(ThvMemory::ReadInteger(Entry, kIdentityAt));
  entry.InUse = Entry[kInUseAt] != 0;
  entry.TableLock = ThvMemory::ReadInteger(Entry, kTableLockAt);
  entry.LockedRecord = ThvMemory::ReadInteger(Entry, kLockedRecordAt);
  return entry;
}

} // namespace

TNvxTableUsage TNvxTableUsage::ReadFrom(std::span<const uint8_t> Record) {
  TNvxTableUsage usage;
  // A record without a full header gives zero counters and no entries.
  if (Record.size() < kHeaderSize) return usage;
  const uint8_t* bytes = Record.data();
  int32_t* counters[] = {&usage.SlotCount,    &usage.SessionCount,   &usage.LockState,
                         &usage.WaitingCount, &usage.UpgradeWaiting, &usage.ChangeCounterLow};
  for (size_t i = 0; i < std::size(counters); ++i) *counters[i] = ThvMemory::ReadInteger(bytes, static_cast<int32_t>(4 * i));
  // The count is the engine's word; the entries are only what the record holds.
  const size_t held = (Record.size() - kHeaderSize) / kEntrySize;
  // A negative count becomes 0. With 580 bytes and a SlotCount of 5, (580 - 28) / 276 allows 2
  // entries, so 2 are read.
  const size_t count = std::min({static_cast<size_t>(std::max(usage.SlotCount, 0)), held, kMaxEntries});
  for (size_t i = 0; i < count; ++i) usage.Entries.push_back(ReadEntry(bytes + kHeaderSize + i * kEntrySize));
  return usage;
}

} // namespace nvx::dataset
