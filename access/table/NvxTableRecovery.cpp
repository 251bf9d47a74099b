// Undoing a journal found on disk: the table goes back to what it held before
// the journal's first change, whatever part of the changes reached which file
// before the session died or the machine stopped.
//
// The files may hold any mix of states: each file as of some flush, the data
// file's records rewritten in place without its header, chains freed and
// taken again. So nothing is undone step by step against them; the state
// before the journal is rebuilt instead:
// - records: the record count before the first change, and for every place a
//   change wrote, the record image it held before (the journal holds every
//   such image, see NvxTableJournal.cpp); places no change wrote are as they were;
// - memo and blob values: values that a change freed are written anew from
//   the journal; the chains of every other value were never freed; the free
//   chain is rebuilt from the blocks the records name;
// - indexes: rebuilt from the records.
// Done again after a crash in the middle, it gives the same table.

#include <algorithm>
#include <map>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableChains.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

struct TChange {
  uint8_t Kind = 0;
  int32_t RecordNo = 0;
  std::vector<uint8_t> Image;
  TNvxBlobDataList Values;
};

// A record as it was before the journal's first change: its image, and the
// memo and blob values that changes freed (by column).
struct TPriorRecord {
  std::vector<uint8_t> Image;
  std::map<int16_t, TNvxBlobData> Values;
};

// What the journal says of the table before its first change.
struct TPriorState {
  int32_t RecordCount = 0;
  std::map<int32_t, TPriorRecord> Records; // by record number before the changes
};

// The record count before the deletion of change I: a deletion that moved the
// last record into the gap follows the entry of that last record.
int32_t CountBeforeDeletion(const std::vector<TChange>& Changes, size_t I) {
  const int32_t deleted = Changes[I].RecordNo;
  if (I > 0 && Changes[I - 1].Kind == kNvxRedoModify && Changes[I - 1].RecordNo > deleted)
    return Changes[I - 1].RecordNo;
  return deleted;
}

TPriorState PriorState(const std::vector<TChange>& Changes, int32_t CurrentCount) {
  TPriorState prior;
  prior.RecordCount = CurrentCount;
  for (size_t i = 0; i < Changes.size(); ++i) {
    if (Changes[i].Kind == kNvxRedoAppend) {
      prior.RecordCount = Changes[i].RecordNo - 1;
      break;
    }
    if (Changes[i].Kind == kNvxRedoDelete) {
      prior.RecordCount = CountBeforeDeletion(Changes, i);
      break;
    }
  }
  // Which record of before the changes each place holds as the changes go
  // on (0: one appended since): places are written by changes, deletions
  // move the last record into their gap, appends fill places anew.
  std::map<int32_t, int32_t> origins;
  int32_t appendedFrom = INT32_MAX;
  const auto originOf = [&](int32_t Place) {
    if (const auto it = origins.find(Place); it != origins.end()) return it->second;
    return Place >= appendedFrom || Place > prior.RecordCount ? 0 : Place;
  };
  const auto capture = [&](int32_t Origin, const TChange& Change) {
    if (Origin <= 0) return;
    TPriorRecord& record = prior.Records[Origin];
    if (record.Image.empty()) record.Image = Change.Image;
    for (const TNvxBlobData& value : Change.Values)
      if (value.ColumnNo > 0) record.Values.emplace(static_cast<int16_t>(value.ColumnNo), value);
  };
  for (size_t i = 0; i < Changes.size(); ++i) {
    const TChange& change = Changes[i];
    switch (change.Kind) {
      case kNvxRedoAppend:
        appendedFrom = std::min(appendedFrom, change.RecordNo);
        origins.erase(origins.lower_bound(change.RecordNo), origins.end());
        break;
      case kNvxRedoModify:
        capture(originOf(change.RecordNo), change);
        break;
      case kNvxRedoDelete: {
        const int32_t last = CountBeforeDeletion(Changes, i);
        capture(originOf(change.RecordNo), change);
        if (change.RecordNo < last) origins[change.RecordNo] = originOf(last);
        origins[last] = 0;
        break;
      }
      default:
        break;
    }
  }
  return prior;
}

} // namespace

TNvxResult TNvxTable::RecoverFromJournal(TNvxRedoLog& Journal) {
  const auto damaged = [&] {
    return Fail(NvxErr::ErrorReadingFile, Journal.GetFileName());
  };
  const auto size = static_cast<size_t>(GetRecordSize());
  std::vector<TChange> changes;
  for (int16_t read = Journal.ReadPrevious(); read != kNvxRedoAtStart; read = Journal.ReadPrevious()) {
    if (read < 0) return damaged();
    TChange change{Journal.GetKind(), Journal.GetNumber(), {}, Journal.GetBlobDataList()};
    if (change.Kind != kNvxRedoAppend) change.Image.assign(Journal.GetRecordBuffer(), Journal.GetRecordBuffer() + size);
    changes.push_back(std::move(change));
  }
  std::reverse(changes.begin(), changes.end());
  const TPriorState prior = PriorState(changes, GetRecordCount());
  dirty_ = true;

  // The records, with the values that changes freed left out for now.
  const auto failed = [&](int16_t Result) {
    SetError(NvxErr::ErrorWritingFile, FileName);
    return TNvxResult::FromRaw(Result < 0 ? Result : int16_t{-NvxErr::ErrorWritingFile});
  };
  while (GetRecordCount() > prior.RecordCount)
    if (const TNvxResult removed = RemoveLastRecord(); removed.Failed()) return failed(removed.Raw());
  while (GetRecordCount() < prior.RecordCount) {
    const auto it = prior.Records.find(GetRecordCount() + 1);
    if (it == prior.Records.end()) return damaged();
    if (const int32_t appended = dataFile_->AppendRecord(it->second.Image.data()); appended < 0)
      return failed(static_cast<int16_t>(appended));
  }
  std::vector<uint8_t> record(size);
  for (const auto& [recordNo, before] : prior.Records) {
    if (recordNo > prior.RecordCount) continue;
    record = before.Image;
    for (const auto& [column, value] : before.Values) SetBlockRef(record.data(), column, 0);
    if (const int16_t written = dataFile_->WriteRecord(recordNo, record.data()); written < 0) return failed(written);
  }

  for (const int16_t type : {ctMemo, ctBlob})
    if (const TNvxResult restored = RestoreLongValueFile(type); restored.Failed()) return restored;
  for (const auto& [recordNo, before] : prior.Records) {
    if (recordNo > prior.RecordCount || before.Values.empty()) continue;
    if (dataFile_->ReadRecord(recordNo, record.data()) < 0) return damaged();
    for (const auto& [column, value] : before.Values) {
      const int16_t type = GetColumnType(column);
      TNvxBlockedBinaryFile* file = LongValueFile(type);
      if (file == nullptr) continue;
      const std::string_view bytes =
          type == ctWideMemo && !value.WideText.empty()
              ? std::string_view(reinterpret_cast<const char*>(value.WideText.data()),
                                 value.WideText.size() * sizeof(char16_t))
              : std::string_view(value.Text);
      const int32_t first = file->WriteString(0, bytes);
      if (first < 0) return failed(static_cast<int16_t>(first));
      SetBlockRef(record.data(), column, first);
    }
    if (const int16_t written = dataFile_->WriteRecord(recordNo, record.data()); written < 0) return failed(written);
  }

  if (const TNvxResult rebuilt = RebuildAllIndexes(); rebuilt.Failed()) return rebuilt;
  if (const TNvxResult flushed = FlushFiles(); flushed.Failed()) return flushed;
  dirty_ = false;
  filesUnsynced_ = false;
  return TNvxResult::Success();
}

TNvxResult TNvxTable::RestoreLongValueFile(int16_t ColumnType) {
  TNvxBlockedBinaryFile* file = LongValueFile(ColumnType);
  if (file == nullptr) return TNvxResult::Success();
  const bool memo = ColumnType == ctMemo;
  std::vector<TNvxBlockScanEntry> blocks;
  int32_t firstFree = 0;
  if (const int16_t scanned = file->ScanBlocks(blocks, firstFree); scanned < 0)
    return Fail(static_cast<int16_t>(-scanned), Name());
  // The header may count blocks that the file does not hold: a spill wrote
  // it and the blocks the file grew by, unsynced, and only the header reached
  // the disk. No record of before the journal names such a block (they were
  // durable at its start); the file's own blocks alone count.
  const int64_t inFile = std::max<int64_t>(file->FileSize() / file->BlockSize() - 1, 0);
  const auto blockCount = static_cast<int32_t>(std::min<int64_t>(file->BlockCount(), inFile));
  std::vector<bool> used(static_cast<size_t>(blockCount) + 1, false);
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  for (int32_t recordNo = 1; recordNo <= GetRecordCount(); ++recordNo) {
    if (dataFile_->ReadRecord(recordNo, record.data()) < 0) return TNvxResult::Error(NvxErr::ErrorReadingFile);
    for (int16_t column = 1; column <= ColumnCount(); ++column) {
      const int16_t type = GetColumnType(column);
      if (LongValueFile(type) != file) continue;
      if (const int32_t first = GetBlockRef(record.data(), column); first > 0)
        NvxMarkChain(blocks, file->BlockSize(), memo, first, used);
    }
  }
  // Every block no record names goes on the free chain, in block order.
  std::vector<int32_t> unused;
  for (int32_t block = 1; block <= blockCount; ++block)
    if (!used[static_cast<size_t>(block)]) unused.push_back(block);
  std::vector<uint8_t> buffer(static_cast<size_t>(file->BlockSize()), 0);
  for (size_t i = 0; i < unused.size(); ++i) {
    const int32_t next = i + 1 < unused.size() ? unused[i + 1] : blockCount + 1;
    ThvMemory::WriteInteger(buffer.data(), TNvxBlockedBinaryFile::kLinkOffset, next);
    if (file->WriteBlock(unused[i], buffer) < 0) return TNvxResult::Error(NvxErr::ErrorWritingFile);
  }
  try {
    const auto header = file->Storage().CreateSite();
    header->LoadPage(0);
    header->WriteInteger(TNvxBlockedBinaryFile::kHeaderFirstFree, unused.empty() ? blockCount + 1 : unused.front());
    header->WriteInteger(TNvxBlockedBinaryFile::kHeaderBlockCount, blockCount);
  } catch (const std::exception&) {
    return TNvxResult::Error(NvxErr::ErrorWritingFile);
  }
  // Read anew from the rebuilt header: a header that named blocks past the
  // file's end opened the file as damaged, and a damaged file writes no value.
  // Nothing is written here: the undo's one flush at its end writes it all,
  // so that a recovery that cannot finish leaves the files as they were.
  if (file->ReloadHeader() < 0 || file->Damaged()) return TNvxResult::Error(NvxErr::ErrorReadingFile);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::RebuildAllIndexes() {
  // An index that cannot be rebuilt stays marked damaged; the others are
  // rebuilt all the same, and the first failure is returned.
  TNvxResult result = TNvxResult::Success();
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr) continue;
    if (index->IsOpen()) {
      (void)index->DiscardChanges();
      (void)index->CloseFile();
    } else if (!IsSystemIndexKind(index->Kind()) && index->ReadDescription() < 0) {
      // A user index keeps its description in its own file alone.
      index->SetDamaged(true);
      const TNvxResult damaged =
          Fail(NvxErr::IndexDamaged, NvxWideToAnsi(IndexDamagedArgument(NvxWideToAnsi(index->FileName()))));
      if (result.Ok()) result = damaged;
      continue;
    }
    index->SetDamaged(false);
    if (const TNvxResult rebuilt = RebuildIndex(static_cast<uint8_t>(slot), 0, {}, false); rebuilt.Failed()) {
      index->SetDamaged(true);
      if (result.Ok()) result = rebuilt;
    }
  }
  return result;
}

} // namespace nvx::engine
