// Creating, restructuring and closing tables through the engine interface.

#include "api/table/NvxEngTable.h"

#include <memory>
#include <string>
#include <vector>

#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngCheckText.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"

namespace {

// How a new table is opened once so that the catalogue lists it.
constexpr uint16_t kCatalogueOpenMode = 0xFBFF;
// Stands in for a capacity of zero or below, in creating and altering alike: a spec with 0 gives a
// table of 1000, one with 250 keeps 250.
constexpr int32_t kDefaultCapacity = 1000;

// Record I of a list of blocks of TRecord's size.
template <class TRecord>
TRecord ReadBlock(const uint8_t* List, int32_t I) {
  return TRecord::ReadFrom(std::span<const uint8_t, TRecord::kSize>(List + static_cast<size_t>(I) * TRecord::kSize,
                                                                    TRecord::kSize));
}

// A check as the caller wrote it, compiled once the level is known.
struct TNvxCheckText {
  // The condition stays text at this stage because NvxAlterTable may still rewrite it for the new
  // level before CompileChecks turns it into a TNvxCondition.
  std::string Name;
  std::u16string Condition;
};
using TNvxCheckTexts = std::vector<TNvxCheckText>;

// The definitions a new structure is made of, read from the caller's blocks.
struct TDefinition {
  TNvxTableSpec Spec;
  TNvxFieldSpecList Columns;
  TNvxCandidateKeyDefs Keys;
  TNvxCheckTexts Checks;
  TNvxForeignKeyDefs ForeignKeys;
  // NvxAlterTable asks this before it refuses constraints at level 3 and below. Column definitions
  // do not count as constraints.
  bool HasConstraints() const { return Keys.GetCount() > 0 || !Checks.empty() || ForeignKeys.GetCount() > 0; }
};

// The caller's arguments gathered so that the local and the server path test and use the same set.
// The pointers are borrowed and valid only during the call. Both table functions fill the struct
// by position, so the order of the fields must stay that of their initializer lists.
struct TBlocks {
  const uint8_t* TableSpec;
  int16_t ColumnCount;
  const uint8_t* Columns;
  int16_t KeyCount;
  const uint8_t* Keys;
  int16_t CheckCount;
  const uint8_t* Checks;
  int16_t ForeignKeyCount;
  const uint8_t* ForeignKeys;

  // A list of Count blocks is there; a count below 0 never is.
  static bool Present(int16_t Count, const uint8_t* List) { return Count == 0 || (Count > 0 && List != nullptr); }
  bool Complete() const {
    // A table needs at least one column, while the other three lists may be empty, and with a
    // count of 0 their pointer may be null. A count of 2 with a null list, or a count of -1, makes
    // the whole set incomplete.
    return TableSpec != nullptr && ColumnCount > 0 && Present(ColumnCount, Columns) && Present(KeyCount, Keys) &&
           Present(CheckCount, Checks) && Present(ForeignKeyCount, ForeignKeys);
  }
  TNvxRemoteTableDefinition ForServer() const {
    // The server gets the caller's blocks undecoded, so this path never goes through
    // ReadDefinition or CompileChecks.
    return {TableSpec, ColumnCount, Columns, KeyCount, Keys, CheckCount, Checks, ForeignKeyCount, ForeignKeys};
  }
};

// The record sizes are declared in two places. Changing a layout in one of them alone stops the
// build here instead of shifting every block after the first in a list.
static_assert(TNvxTableSpec::kSize == kNvxTableSpecBytes && TNvxKeySpec::kSize == kNvxKeySpecBytes &&
              TNvxCheckSpec::kSize == kNvxCheckSpecBytes && TNvxIntegrityRuleSpec::kSize == kNvxForeignKeySpecBytes &&
              TNvxColumnInfoRec::kSize == kNvxColumnInfoBytes && TNvxIndexInfoRec::kSize == kNvxIndexInfoBytes);

// Call this only after Blocks.Complete() has held, since the pointers are used untested. It
// appends to the lists, so Definition must start out empty.
void ReadDefinition(const TBlocks& Blocks, TDefinition& Definition) {
  Definition.Spec = TNvxTableSpec::ReadFrom(std::span<const uint8_t, TNvxTableSpec::kSize>(Blocks.TableSpec,
                                                                                           TNvxTableSpec::kSize));
  for (int32_t i = 0; i < Blocks.ColumnCount; ++i) Definition.Columns.push_back(ReadBlock<TNvxColumnInfoRec>(Blocks.Columns, i));
  for (int32_t i = 0; i < Blocks.KeyCount; ++i) {
    const TNvxKeySpec key = ReadBlock<TNvxKeySpec>(Blocks.Keys, i);
    Definition.Keys.Add(std::make_unique<TNvxCandidateKeyDef>(key.Name, key.Primary, key.Columns));
  }
  for (int32_t i = 0; i < Blocks.CheckCount; ++i) {
    const TNvxCheckSpec check = ReadBlock<TNvxCheckSpec>(Blocks.Checks, i);
    Definition.Checks.push_back({check.Name, check.Condition});
  }
  for (int32_t i = 0; i < Blocks.ForeignKeyCount; ++i) {
    const TNvxIntegrityRuleSpec rule = ReadBlock<TNvxIntegrityRuleSpec>(Blocks.ForeignKeys, i);
    // The record holds the actions as 16-bit numbers and the definition takes one byte, so only
    // the low byte counts: 3 stays 3, 256 would become 0.
    Definition.ForeignKeys.Add(std::make_unique<TNvxForeignKeyDef>(
        rule.Name, rule.ChildColumns, rule.ParentTable, rule.ParentColumns, static_cast<uint8_t>(rule.UpdateAction),
        static_cast<uint8_t>(rule.DeleteAction)));
  }
}

// The checks made for a table of Level: false, with error 7 recorded, for a
// check whose kind of condition is not registered.
bool CompileChecks(TNvxServices& Services, const TNvxCheckTexts& Checks, int16_t Level, TNvxCheckDefs& Defs) {
  // Defs is filled in the order of the checks and keeps those already made when a later one fails;
  // both callers then give up and drop the list.
  for (const TNvxCheckText& check : Checks) {
    std::unique_ptr<TNvxCondition> condition = TNvxCondition::CreateForLevel(Services, check.Condition, Level);
    if (condition == nullptr) {
      (void)Services.Fail(NvxErr::InvalidSearchCondition, check.Name);
      return false;
    }
    Defs.Add(std::make_unique<TNvxCheckDef>(check.Name, std::move(condition)));
  }
  return true;
}

std::string CollationOf(const TNvxTableSpec& Spec) {
  // Only an empty driver is replaced; "*" and any other text pass through as they stand.
  return Spec.LanguageDriver.empty() ? std::string(TNvxServices::kBuiltInCollation) : Spec.LanguageDriver;
}

TNvxEncryptionMethod EncryptionOf(const TNvxTableSpec& Spec) {
  // The bound is tested before the cast, so a byte above temRijndael becomes temDefault rather
  // than a value outside the known kinds.
  return Spec.Encryption <= temRijndael ? static_cast<TNvxEncryptionMethod>(Spec.Encryption) : temDefault;
}

} // namespace

int16_t NvxCreateTable(int16_t Session, const uint8_t* TableSpec, const char16_t* Password, int16_t ColumnCount,
                       const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys, int16_t CheckCount,
                       const uint8_t* Checks, int16_t ForeignKeyCount, const uint8_t* ForeignKeys) {
  const TBlocks blocks{TableSpec, ColumnCount, Columns, KeyCount, Keys, CheckCount, Checks, ForeignKeyCount, ForeignKeys};
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    // This has to come before ReadDefinition, which would otherwise read through a null pointer.
    if (!blocks.Complete()) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TDefinition definition;
    ReadDefinition(blocks, definition);
    TNvxCheckDefs checks;
    if (!CompileChecks(session.Services(), definition.Checks, definition.Spec.Level, checks))
      return NvxApiRaw(TNvxApiCode::CannotCreateTable);
    TNvxNewTable table;
    table.Name = definition.Spec.Name;
    table.Collation = CollationOf(definition.Spec);
    // The new table only points to the keys, checks and foreign keys, so definition and checks
    // must live until CreateTable has returned. The columns are moved instead, leaving
    // definition.Columns not to be used afterwards.
    table.CandidateKeys = &definition.Keys;
    table.Checks = &checks;
    table.ForeignKeys = &definition.ForeignKeys;
    table.Specs = std::move(definition.Columns);
    table.Capacity = definition.Spec.Capacity > 0 ? definition.Spec.Capacity : kDefaultCapacity;
    table.Level = definition.Spec.Level;
    table.Key = NvxArgText(Password);
    table.Encryption = EncryptionOf(definition.Spec);
    if (session.CreateTable(table).Failed()) return NvxApiRaw(TNvxApiCode::CannotCreateTable);
    // Opened and closed once, the table enters the catalogue.
    const std::u16string key = definition.Spec.Encryption != 0 ? table.Key : session.DefaultKey();
    // With encryption 0 the table opens under the session's default key, otherwise under the
    // password given. The result stays 0 even if this open fails, because the table has been
    // created by then.
    const TNvxResult opened = session.OpenUserTable(table.Name, key, false, kCatalogueOpenMode);
    if (opened.Ok()) (void)session.CloseRelation(static_cast<TNvxRltnIdx>(opened.Value()), true, true);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return blocks.Complete() ? server.CreateTable(blocks.ForServer(), Password) : NvxApiRaw(TNvxApiCode::InvalidRecord);
  }));
}

int16_t NvxAlterTable(int16_t Table, const uint8_t* TableSpec, const char16_t* Password, int16_t ColumnCount,
                      const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys, int16_t CheckCount,
                      const uint8_t* Checks, int16_t ForeignKeyCount, const uint8_t* ForeignKeys,
                      TNvxApiProgress Progress) {
  const TBlocks blocks{TableSpec, ColumnCount, Columns, KeyCount, Keys, CheckCount, Checks, ForeignKeyCount, ForeignKeys};
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    if (!blocks.Complete()) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TDefinition definition;
    ReadDefinition(blocks, definition);
    const int16_t level = definition.Spec.Level;
    // Tested before anything is compiled or altered, so a refused call leaves the table as it was.
    if (level <= 3 && definition.HasConstraints()) {
      (void)session.Services().Fail(NvxErr::NotSupportedAtLevel, "");
      return NvxApiRaw(TNvxApiCode::RestructureFailed);
    }
    const int16_t oldLevel = session.RelationBySlot(slot)->GetLevel();
    // The old level comes from the open relation and the new one from the spec. The conversion
    // must precede CompileChecks, which reads each condition by the rules of the new level.
    for (TNvxCheckText& check : definition.Checks) check.Condition = NvxConvertCheckText(check.Condition, oldLevel, level);
    TNvxCheckDefs checks;
    if (!CompileChecks(session.Services(), definition.Checks, level, checks))
      return NvxApiRaw(TNvxApiCode::RestructureFailed);
    // A key whose index the table has already is carried over with the
    // table's indexes; only new keys are made.
    TNvxCandidateKeyDefs newKeys;
    nvx::engine::TNvxTable* old = session.EngineTableBySlot(slot);
    for (int32_t i = 0; i < definition.Keys.GetCount(); ++i) {
      const TNvxCandidateKeyDef& key = *definition.Keys.GetItem(i);
      // Keys are matched by name alone. With keys A and B defined and an index A present, newKeys
      // receives only B; without an engine table in the slot, every key counts as new.
      if (old != nullptr && old->FindIndex(key.Name()).Ok()) continue;
      // The key is made with an empty column list and then given its fields one at a time, as they
      // are already split. GetItem counts from 0, so GetCount() - 1 is the key just added.
      newKeys.Add(std::make_unique<TNvxCandidateKeyDef>(key.Name(), key.IsPrimary(), ""));
      for (const std::string& field : key.Fields()) newKeys.GetItem(newKeys.GetCount() - 1)->AddField(field);
    }
    TNvxAlteration alteration;
    alteration.Collation = CollationOf(definition.Spec);
    // As in creating, these are pointers to locals that must outlive the AlterTable call. Here the
    // key list is newKeys, not the full list of the definition.
    alteration.CandidateKeys = &newKeys;
    alteration.Checks = &checks;
    alteration.ForeignKeys = &definition.ForeignKeys;
    alteration.Specs = std::move(definition.Columns);
    alteration.Capacity = definition.Spec.Capacity > 0 ? definition.Spec.Capacity : kDefaultCapacity;
    alteration.Level = level;
    alteration.Key = NvxArgText(Password);
    alteration.Encryption = EncryptionOf(definition.Spec);
    // Without a callback the member stays unset. The lambda copies the function pointer, so it
    // does not depend on this function's parameter.
    if (Progress != nullptr) alteration.Progress = [Progress](int32_t Done, int32_t Total) { return Progress(Done, Total); };
    return session.AlterTable(slot, alteration).Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::RestructureFailed);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    // The server is given the caller's table handle, whereas the local branch works with the slot
    // found for it.
    return blocks.Complete() ? server.AlterTable(Table, blocks.ForServer(), Password)
                             : NvxApiRaw(TNvxApiCode::InvalidRecord);
  }));
}

int16_t NvxCloseTable(int16_t Table) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    // Any failure of the release is answered with the same code, whatever its cause.
    return session.ReleaseRelation(slot).Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::CannotDeleteTable);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CloseTable(Table); }));
}
