// A table's full-text indexes through the engine interface: counting,
// describing and creating them.

#include <span>

#include "access/fulltext/NvxFTIndexFile.h"
#include "access/table/NvxTable.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"

// Counts, describes and creates full-text indexes on the engine table behind a handle. Each call
// goes through NvxWithTable, which is given one function for a table of a local session and one
// that passes the same request to the server. The local functions first fetch the engine table and
// answer BadTableHandle without one, then turn the engine's results into interface codes.
int16_t NvxTableGetFulltextIndexCount(int16_t Table) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    return static_cast<int16_t>(table->FulltextIndexCount());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetFulltextIndexCount(Table); }));
}

int16_t NvxTableGetFulltextIndex(int16_t Table, int16_t Number, uint8_t* Description) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // The lookup also serves as the range check: a number for which the table has no index comes
    // back as null and is answered with NoIndex.
    nvx::engine::TNvxFulltextIndex* index = table->FulltextIndex(Number);
    if (index == nullptr) return NvxApiRaw(TNvxApiCode::NoIndex);
    if (Description == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const std::span<uint8_t, TNvxFulltextIndexRec::kSize> block(Description, TNvxFulltextIndexRec::kSize);
    TNvxFulltextIndexRec record;
    record.Name = index->Name();
    // An index that is not ready still has its name written to the block, so the caller can tell
    // which one is unavailable. Definition and dictionary then stay at the record's defaults.
    if (!table->FulltextIndexReady(Number)) {
      record.WriteTo(block);
      return NvxApiRaw(TNvxApiCode::IndexUnavailable);
    }
    // Definition and dictionary are known only to this class of index; for another class the call
    // still succeeds, with both left at their defaults.
    if (const auto* file = dynamic_cast<const nvx::engine::TNvxFTIndexFile*>(index); file != nullptr) {
      record.Definition = file->Definition;
      record.Dictionary = file->DictionaryName();
    }
    record.WriteTo(block);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetFulltextIndex(Table, Number, Description); }));
}

int16_t NvxTableCreateFulltextIndex(int16_t Table, const char* Name, const char* Definition, const char* Dictionary,
                                    TNvxApiProgress Progress) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    nvx::engine::TNvxTable::TNvxFulltextProgress progress;
    // The callback's answer is dropped, so it can watch the build but not stop it. Without a
    // callback, progress stays default-constructed.
    if (Progress != nullptr) progress = [Progress](int32_t Done, int32_t Total) { (void)Progress(Done, Total); };
    const int16_t created =
        table->CreateFulltextIndex(NvxArgText(Name), NvxArgText(Definition), progress, NvxArgText(Dictionary));
    // Just two results pass through unchanged, success and IndexUnavailable. Any other result of
    // the engine is reported as InvalidIndexDefinition.
    if (created == 0 || created == NvxApiRaw(TNvxApiCode::IndexUnavailable)) return created;
    return NvxApiRaw(TNvxApiCode::InvalidIndexDefinition);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.TableCreateFulltextIndex(Table, Name, Definition, Dictionary);
  }));
}
