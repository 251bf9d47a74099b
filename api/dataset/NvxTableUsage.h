#pragma once
// The lock state of a table as the table-usage window shows it: the counters
// of its lock file and one entry per session slot (who uses the table, which
// table lock it holds, which record it has locked). Read from the record the
// engine interface hands out (NvxCursorGetLockInfo): six 32-bit counters,
// then from byte 28 one entry of 276 bytes per slot.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nvx::dataset {

struct TNvxTableUsageEntry {
  std::string SessionName; // code page 1252, as the lock file keeps it
  uint32_t Identity = 0;   // the connection number of the session
  bool InUse = false;
  int32_t TableLock = 0; // 1 read, -1 write, 0 none
  int32_t LockedRecord = 0;
};

struct TNvxTableUsage {
  int32_t SlotCount = 0;
  int32_t SessionCount = 0;
  int32_t LockState = 0;
  int32_t WaitingCount = 0;
  int32_t UpgradeWaiting = 0;
  int32_t ChangeCounterLow = 0;
  std::vector<TNvxTableUsageEntry> Entries;

  static constexpr size_t kHeaderSize = 28;
  static constexpr size_t kEntrySize = 276;
  static constexpr size_t kMaxEntries = 1000;
  static constexpr size_t kRecordSize = kHeaderSize + kEntrySize * kMaxEntries;
  // The entries the first counter names, as far as the record holds them.
  static TNvxTableUsage ReadFrom(std::span<const uint8_t> Record);
};

} // namespace nvx::dataset
