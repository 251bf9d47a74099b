// A table's indexes through the engine interface: listing, describing,
// creating, dropping and rebuilding; the auto-number counter.

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "access/table/NvxTable.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/PathResolve.h"
#include "storage/NvxIndexFile.h"

namespace {

// The progress of the engine's index operations, handed on to the caller's
// callback (which cannot stop them).
nvx::engine::TNvxTableProgress ProgressOf(TNvxApiProgress Progress) {
  // A null callback must become an empty progress here; wrapped in the lambda below, it would be
  // called through a null pointer.
  if (Progress == nullptr) return {};
  // The pointer is captured by value because the returned function outlives this call and its
  // parameter.
  return [Progress](int32_t Done, int32_t Total) { (void)Progress(Done, Total); };
}

// The file name of an index, without its folder.
std::string IndexFileName(const TNvxIndexFile& File) {
  const std::string path = NvxWideToAnsi(File.FileName());
  // The copy gives the result its own storage, independent of the local path, which ends with this
  // function.
  return std::string(platform::ExtractFileName(path));
}

// The information record of an open index.
TNvxIndexInfoRec IndexInfoOf(TNvxIndexFile& File) {
  TNvxIndexInfoRec info;
  info.Name = IndexFileName(File);
  info.KeyLength = static_cast<int16_t>(File.KeyLength());
  TNvxBTree& tree = File.Tree();
  // Height and page count go into 16-bit fields, so they are limited before the cast: 40000 pages
  // are reported as 32767 rather than as a negative number.
  info.Figure1 = static_cast<int16_t>(std::clamp(tree.GetHeight(), 0, int32_t{INT16_MAX}));
  info.Figure2 = static_cast<int16_t>(std::clamp(tree.GetPageCount(), 0, int32_t{INT16_MAX}));
  // The tree's key limit is compared in 64 bits and held to 2147483647, so a larger one does not
  // lose its upper half.
  info.Capacity = std::min<int64_t>(tree.MaxKeyCount(), INT32_MAX);
  // -1: the index cannot count its keys (keys that wait to go into its
  // tree and cannot), never a count of 0.
  const int32_t keys = File.GetKeyCount();
  // Whatever negative number comes back is flattened to -1, while a true 0 stays 0.
  info.Figure3 = keys >= 0 ? keys : -1;
  return info;
}

} // namespace

int16_t NvxTableGetIndexList(int16_t Table, char* Buffer, int32_t Maximum) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    TNvxRelation& relation = *session.RelationBySlot(slot);
    std::string list;
    // The highest slot is included in the walk. The 16-bit counter can pass 255, where an 8-bit
    // one would wrap to 0 and start again.
    for (int16_t index = 0; index <= relation.HighestIndexSlot(); ++index) {
      TNvxIndexFile* file = relation.GetIndex(static_cast<uint8_t>(index));
      // Slots may have gaps. They are skipped without a mark, so a name's place in the list is not
      // its slot number: with slots 0 and 2 in use, the second name belongs to slot 2.
      if (file == nullptr) continue;
      if (!list.empty()) list += ',';
      const std::string path = NvxWideToAnsi(file->FileName());
      list += platform::ExtractFileName(path);
    }
    NvxCopyToBuffer(list, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetIndexList(Table, Buffer, Maximum); }));
}

int16_t NvxTableCreateIndex(int16_t Table, const char* Name, const char* Definition, uint8_t Unique,
                            int32_t Capacity, TNvxApiProgress Progress) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    const TNvxResult created =
        table->CreateIndex(NvxArgText(Name), NvxArgText(Definition), ProgressOf(Progress), Capacity, Unique != 0);
    // The engine's reason for a failure is not told apart in the return value: whatever went wrong
    // in CreateIndex answers InvalidIndexDefinition.
    return created.Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::InvalidIndexDefinition);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableCreateIndex(Table, Name, Definition, Unique); }));
}

int16_t NvxTableDropIndex(int16_t Table, const char* Name) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // On success the result carries the index's slot number, which DropIndex takes below. It must
    // not be read before the test for failure.
    const TNvxResult found = table->FindIndex(NvxArgText(Name));
    if (found.Failed()) {
      // A missing index is reported by the return code alone, so the error the search left in the
      // session's services is cleared.
      session.Services().ClearError();
      return NvxApiRaw(TNvxApiCode::NoIndex);
    }
    return table->DropIndex(static_cast<uint8_t>(found.Value())).Ok() ? int16_t{0}
                                                                      : NvxApiRaw(TNvxApiCode::CannotDropIndex);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableDropIndex(Table, Name); }));
}

int16_t NvxTableRebuildIndexes(int16_t Table, const char* Name, TNvxApiProgress Progress) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // Only a null name means all indexes. An empty text is searched for like any other name.
    if (Name == nullptr)
      return table->RebuildIndexes(ProgressOf(Progress)).Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::EngineFailure);
    const TNvxResult found = table->FindIndex(Name);
    if (found.Failed()) return NvxApiRaw(TNvxApiCode::NoIndex);
    // A single index is rebuilt by its slot number, with the same progress wrapper as the full
    // rebuild.
    const TNvxResult rebuilt = table->RebuildIndex(static_cast<uint8_t>(found.Value()), 0, ProgressOf(Progress), false);
    return rebuilt.Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::EngineFailure);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableRebuildIndexes(Table, Name); }));
}

int16_t NvxGetIndexDefinition(int16_t Table, const char* Name, char* Buffer, int16_t Maximum, uint8_t Names,
                              int32_t LengthMode) {
  // The buffer is emptied before the handle is even looked at, so a failed call, a bad handle
  // included, does not leave an old text in it.
  NvxCopyToBuffer("", Buffer, Maximum);
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    TNvxRelation& relation = *session.RelationBySlot(slot);
    const TNvxResult found = relation.FindIndex(NvxArgText(Name));
    if (found.Failed()) return NvxApiRaw(TNvxApiCode::NoIndex);
    const auto index = static_cast<uint8_t>(found.Value());
    // The index has to be open before its text is fetched and before GetIndex is dereferenced
    // below.
    if (!relation.EnsureIndexOpen(index)) return NvxApiRaw(TNvxApiCode::IndexUnavailable);
    std::string text;
    // Only the low byte of LengthMode is handed on: 0x0102 arrives as 2.
    relation.GetIndexDescText(index, Names != 0, text, static_cast<int16_t>(LengthMode & 0xFF), false);
    NvxCopyToBuffer(text, Buffer, Maximum);
    const TNvxIndexFile& file = *relation.GetIndex(index);
    // Success has three values here: 2 for the primary index, 1 for a unique one, 0 for the
    // others. The primary test comes first, because a primary index that is also unique would
    // otherwise answer 1. Either the file's own flag or the relation's primary slot is enough.
    if (file.IsPrimary() || index == relation.PrimaryIndexSlot()) return 2;
    return file.IsUnique() ? int16_t{1} : int16_t{0};
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.GetIndexDefinition(Table, Name, Buffer, Maximum, Names, LengthMode);
  }));
}

int16_t NvxTableGetIndexInfo(int16_t Table, const char* Name, uint8_t* IndexInfo) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    if (IndexInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const std::span<uint8_t, TNvxIndexInfoRec::kSize> block(IndexInfo, TNvxIndexInfoRec::kSize);
    // The block is zeroed before the search, since an unknown index and one that cannot be opened
    // both answer 0 below. A caller has to look into the block, not at the result, to see whether
    // an index was described.
    std::fill(block.begin(), block.end(), uint8_t{0});
    TNvxRelation& relation = *session.RelationBySlot(slot);
    const TNvxResult found = relation.FindIndex(NvxArgText(Name));
    if (found.Failed()) {
      // An unknown name counts as a normal answer here, so the error from the search must not stay
      // behind in the session's services.
      session.Services().ClearError();
      return 0;
    }
    const auto index = static_cast<uint8_t>(found.Value());
    if (!relation.EnsureIndexOpen(index)) return 0;
    // The index is open at this point, which IndexInfoOf needs because it reads the key length and
    // the tree's figures from it.
    IndexInfoOf(*relation.GetIndex(index)).WriteTo(block);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetIndexInfo(Table, Name, IndexInfo); }));
}

int16_t NvxTableResetAutoInc(int16_t Table) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // The table's record id counter is what gets reset; a failure in the engine is passed on as
    // EngineFailure without its cause.
    return table->ResetRecordIdCounter().Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::EngineFailure);
  });
}
