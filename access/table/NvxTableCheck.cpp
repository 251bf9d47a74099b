// The engine table's consistency check: every index against the records,
// and the memo and blob files against the chains the records name. Findings
// go as rows into a report relation; the check changes nothing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableChains.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// The numeric order matters: TCheckResult compares these values, so an error has to stay greater
// than a warning, and both greater than its starting severity of 0.
constexpr uint8_t kWarning = 1;
constexpr uint8_t kError = 2;

// Builds the text of a finding about one field, for example "Record 7, field Notes - Block is used
// twice."
std::string RecordMessage(int32_t RecordNo, std::string_view Column, std::string_view What) {
  return "Record " + std::to_string(RecordNo) + ", field " + std::string(Column) + " - " + std::string(What);
}

// The result of a block-file check: the first finding of the highest severity sets it.
class TCheckResult {
public:
  void Finding(uint8_t Severity, TNvxBlockFileFinding Finding) {
    // Equal severity does not replace the stored finding. With WrongCount (1), then FreeListCycle
    // (1), then BadBlock (2), the result goes WrongCount, WrongCount, BadBlock, and a later Leaks
    // (1) leaves it alone.
    if (Severity <= severity_) return;
    severity_ = Severity;
    finding_ = Finding;
  }
  TNvxBlockFileFinding Value() const noexcept { return finding_; }

private:
  uint8_t severity_ = 0;
  TNvxBlockFileFinding finding_ = TNvxBlockFileFinding::Sound;
};

} // namespace

// Fills a zeroed record buffer and appends it to Report. The report relation must have five
// columns in this order: table name, kind of check, object name, severity, message.
void TNvxTable::WriteVerifyRow(std::string_view TableName, uint8_t Kind, TNvxRelation* Report, std::string_view Message,
                               uint8_t Severity, std::string_view ObjectName) {
  // Without a report the checks still run; VerifyBlockFile then delivers its finding through the
  // return value alone.
  if (Report == nullptr) return;
  std::vector<uint8_t> row(static_cast<size_t>(std::max(Report->GetRecordSize(), 1)), 0);
  try {
    Report->SetStringField(row.data(), 1, false, TableName);
    Report->SetByteField(row.data(), 2, false, Kind);
    Report->SetStringField(row.data(), 3, false, ObjectName);
    Report->SetByteField(row.data(), 4, false, Severity);
    Report->SetStringField(row.data(), 5, false, Message);
  } catch (const std::exception&) {
    return; // a report relation of another shape takes no row
  }
  (void)Report->AppendRecord(row.data(), {});
}

TNvxResult TNvxTable::VerifyIndexes(TNvxRelation& Report) {
  (void)Flush(false);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  // The findings arrive as rows in Report, so the returned values are dropped and the indexes are
  // checked whatever the block files show.
  if (HasMemoColumns()) (void)VerifyBlockFile(&Report, ctMemo);
  if (HasBlobColumns()) (void)VerifyBlockFile(&Report, ctBlob);
  // An index that cannot be checked is reported once the others are, with
  // its own name (the checks after it may set the error text anew).
  TNvxResult result = TNvxResult::Success();
  std::string failedName;
  // The counter is wider than a slot number, so it can step past 255, where a uint8_t would wrap
  // to 0. A failed index does not stop the loop; only the first failure is kept.
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot)
    if (const TNvxResult checked = VerifyIndex(static_cast<uint8_t>(slot), Report); checked.Failed() && result.Ok()) {
      result = checked;
      failedName = Services().ErrorArg();
    }
  return result.Ok() ? result : Fail(result.ErrorNumber(), failedName);
}

// Success means that the check ran, not that the index is sound: findings, even a corrupt tree,
// are reported as rows. The failure returned here is for a tree that refuses keys.
TNvxResult TNvxTable::VerifyIndex(uint8_t Slot, TNvxRelation& Report) {
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return TNvxResult::Success();
  const std::string name = NvxWideToAnsi(index->Name());
  const auto row = [&](std::string_view Message, uint8_t Severity) {
    WriteVerifyRow(Name(), kVerifyIndex, &Report, Message, Severity, name);
  };
  if (!EnsureIndexOpen(Slot)) {
    row("Index cannot be found", kWarning);
    return TNvxResult::Success();
  }
  TNvxBTree& tree = index->Tree();
  // Keys that wait to go into the tree and cannot (a batch that failed to go
  // in) leave it unreadable, not corrupt: the check cannot count it.
  if (tree.RefusesKeys()) return KeyUpkeepFailed(Slot, NvxErr::ErrorWritingIndex);
  int32_t keys = 0, unordered = 0;
  if (tree.CountKeys(keys, unordered) != 0 || tree.ErrorState() != 0) {
    row("Index ist corrupt", kError);
    return TNvxResult::Success();
  }
  const int32_t records = GetRecordCount();
  // Three numbers must agree: the keys counted in the tree, the index's own key count and the
  // record count. With 10 records, 10 counted keys and a key count of 9, the row is written.
  if (keys != records || index->GetKeyCount() != keys) row("Index has wrong number of items", kError);
  if (unordered > 0) row("Index has unordered sequence", kError);

  const auto keyLength = static_cast<size_t>(index->KeyLength());
  std::vector<uint8_t> previous(keyLength), current(keyLength), expected(keyLength);
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  // Besides the order, every key must be the key its record gives now (a key
  // left behind by a change names a record that no longer has it).
  bool mismatch = false;
  // A key starts with its record number. The range test comes first, so a number outside the table
  // is a mismatch and is never used for a read. The key is then rebuilt from the record and
  // compared over its full length.
  const auto matchesRecord = [&](const uint8_t* Key) {
    const int32_t recordNo = ThvMemory::ReadInteger(Key, 0);
    if (recordNo < 1 || recordNo > records || dataFile_->ReadRecord(recordNo, record.data()) < 0) return false;
    return BuildKey(record.data(), index->Description(), expected.data(), recordNo).Ok() &&
           std::equal(expected.begin(), expected.end(), Key);
  };
  // An index without a first key has nothing to walk; if the table has records, the count
  // comparison above has already reported it.
  if (index->First(previous.data()) != 0) return TNvxResult::Success();
  int32_t walked = 1;
  mismatch = !matchesRecord(previous.data());
  // Next is called with the buffer still holding the key before it, so current has to start out as
  // the first key.
  current = previous;
  while (index->Next(current.data()) == 0) {
    // Bounds the walk when links lead back: with 5 records, the sixth key ends it.
    if (++walked > records) {
      row("Index contains loop", kError);
      break;
    }
    uint8_t distinct = 1;
    if (CompareKeys(current.data(), previous.data(), distinct, index->Description()))
      row("Index is not correctly sorted", kError);
    // After the first mismatch no more records are read, and the walk goes on for order and count
    // alone. One row after the loop covers all mismatches.
    mismatch = mismatch || !matchesRecord(current.data());
    previous = current;
  }
  if (mismatch) row("Index does not match the table records", kError);
  if (walked < records) row("Index does not include all table records", kWarning);
  return TNvxResult::Success();
}

// Works by marking the scanned blocks: 0 is untouched, -1 is free, a positive value is the record
// using the block. The free chain has to be marked before the record chains, and the search for
// lost blocks has to come last.
TNvxBlockFileCheck TNvxTable::VerifyBlockFile(TNvxRelation* Report, int16_t ColumnType) {
  const bool memo = ColumnType == ctMemo;
  if (!(memo && HasMemoColumns()) && !(ColumnType == ctBlob && HasBlobColumns())) return TNvxBlockFileFinding::Sound;
  // VerifyIndexes calls this while holding its own read lock, so read locks on the table must be
  // able to nest.
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxBlockFileCheck::Failure(lock.Result());
  const std::string objectName = memo ? "Memo" : "Blob";
  const auto row = [&](std::string_view Message, uint8_t Severity) {
    WriteVerifyRow(Name(), kVerifyBlob, Report, Message, Severity, objectName);
  };
  TNvxBlockedBinaryFile* file = LongValueFile(ColumnType);
  if (file == nullptr || file->Damaged()) {
    row("Storage file is corrupt", kError);
    return TNvxBlockFileFinding::Damaged;
  }
  std::vector<TNvxBlockScanEntry> blocks;
  int32_t firstFree = 0;
  const int16_t scanned = file->ScanBlocks(blocks, firstFree);
  if (scanned < 0) {
    row("Read error", kError);
    return TNvxBlockFileCheck::Failure(TNvxResult::FromRaw(scanned));
  }
  TCheckResult result;
  if (scanned == 1) {
    row("Wrong block count", kWarning);
    result.Finding(kWarning, TNvxBlockFileFinding::WrongCount);
  }
  const auto count = static_cast<int32_t>(blocks.size());

  // The free chain.
  for (int32_t block = firstFree; block >= 1 && block <= count;) {
    TNvxBlockScanEntry& entry = blocks[static_cast<size_t>(block - 1)];
    // A block already marked in this pass means that the chain has come back to itself; stopping
    // here keeps the loop finite.
    if (entry.Mark != 0) {
      row("Freelist contains cycles", kWarning);
      result.Finding(kWarning, TNvxBlockFileFinding::FreeListCycle);
      break;
    }
    entry.Mark = -1;
    block = entry.Link;
  }

  // The chains of the records.
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  for (int32_t recordNo = 1; recordNo <= GetRecordCount(); ++recordNo) {
    if (dataFile_->ReadRecord(recordNo, record.data()) < 0) {
      row("Read error", kError);
      return TNvxBlockFileCheck::Failure(TNvxResult::Error(NvxErr::ErrorReadingFile));
    }
    for (int16_t column = 1; column <= ColumnCount(); ++column) {
      // Selects columns by the file that holds their values, so column types sharing this file are
      // checked together.
      if (LongValueFile(GetColumnType(column)) != file) continue;
      int32_t block = GetBlockRef(record.data(), column);
      if (block == 0) continue;
      std::string columnName;
      GetColumnName(column, columnName);
      // A bad first block ends the whole check, whereas the faults found further along a chain end
      // only that chain.
      if (block < 0 || block > count) {
        row(RecordMessage(recordNo, columnName, "Points to non-existing block."), kError);
        result.Finding(kError, TNvxBlockFileFinding::BadBlock);
        return result.Value();
      }
      // The first block's Info applies to the whole chain. For a blob with Length 1200 and blocks
      // of 512 bytes, the blocks hold 504, 1012, then 1520 bytes in total, so the chain ends at
      // index 2.
      const int32_t length = blocks[static_cast<size_t>(block - 1)].Info;
      for (int32_t index = 0; block != 0 && block != count + 1; ++index) {
        if (block < 1 || block > count + 1) {
          row(RecordMessage(recordNo, columnName, "Invalid block in chain."), kError);
          result.Finding(kError, TNvxBlockFileFinding::BadBlock);
          break;
        }
        TNvxBlockScanEntry& entry = blocks[static_cast<size_t>(block - 1)];
        if (entry.Mark == -1) {
          row(RecordMessage(recordNo, columnName, "Chain contains unused block."), kError);
          result.Finding(kError, TNvxBlockFileFinding::UnusedInChain);
          break;
        }
        // The mark may come from another chain or from this one, so a chain that loops is also
        // reported here and cannot run forever.
        if (entry.Mark > 0) {
          row(RecordMessage(recordNo, columnName, "Block is used twice."), kError);
          result.Finding(kError, TNvxBlockFileFinding::UsedTwice);
          break;
        }
        entry.Mark = recordNo;
        entry.State = column;
        if (NvxChainEndsAt(entry, index, length, file->BlockSize(), memo)) break;
        block = NvxChainLink(entry, memo);
      }
    }
  }

  // Blocks that are neither free nor part of a chain are lost space.
  for (int32_t block = 1; block <= count; ++block) {
    // Writes one row per block. A chain cut short above leaves its remaining blocks unmarked, so
    // they can show up here as well.
    if (blocks[static_cast<size_t>(block - 1)].Mark != 0) continue;
    row("Unused block not in freelist", kWarning);
    result.Finding(kWarning, TNvxBlockFileFinding::Leaks);
  }
  return result.Value();
}

} // namespace nvx::engine
