/*
 * Carries out the statements that create, change, rebuild and drop tables and indexes. Apart from
 * CREATE TABLE, which has nothing to open yet, a command opens its table in DoPrepare through the
 * base class, reaches it through Table() in Execute and gives it back in Unprepare if it was the
 * one to open it. ALTER TABLE first assembles a full description of the table as it shall be, from
 * the present table and the statement's changes, and hands that to the session in one call.
 * Failures come back as negative codes.
 */
#include "sql/command/NvxDefinitionCommands.h"

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"
#include "sql/statement/NvxSqlDefinitionCommands.h"

using nvx::engine::TNvxTable;

namespace {

// Names compare as the engine compares them: by the collation, without case.
bool NamesMatch(std::string_view A, std::string_view B) { return NvxCompareShort(A, B) == 0; }

// Open flags: shared, and exclusive; both with every right.
constexpr uint16_t kSharedOpenFlags = 0xF8FF;
// Differs from the shared mask in the single bit 0x0100. DROP TABLE is the statement that asks for
// it.
constexpr uint16_t kExclusiveOpenFlags = 0xF9FF;
// The keyword column of a dictionary the statement creates.
constexpr int32_t kDictionaryWordLength = 40;
// A column name is at most this long.
constexpr size_t kMaxColumnName = 40;


// Clone answers a pointer to a base class, so the cast relies on it giving an object of Def's own
// class. The caller owns the copy.
template <class TDef>
std::unique_ptr<TDef> CopyOf(const TDef& Def) {
  return std::unique_ptr<TDef>(static_cast<TDef*>(Def.Clone().release()));
}

// An empty list drops nothing. The comparison ignores case, so a constraint is found however the
// statement spells it.
bool IsDropped(const std::vector<std::string>& Dropped, std::string_view Name) {
  return std::any_of(Dropped.begin(), Dropped.end(), [&](const std::string& D) { return NamesMatch(D, Name); });
}

std::string Collation(const std::string& Language) {
  return Language.empty() ? std::string(TNvxServices::kBuiltInCollation) : Language;
}

} // namespace

// ---------------------------------------------------------------------------
// The base

int32_t TNvxDdlCommand::OpenTable(uint16_t Flags) {
  const std::string& name = SqlCommand().TableName();
  // A table released in the transaction and waiting for its end is this statement's now.
  const TNvxRltnIdx open = Session().SlotByName(name);
  // This has to be settled before the table is opened, since afterwards the name has a slot in
  // either case. A table that was not open gives 0 here and counts as opened by this command; one
  // that was open and could not be taken over belongs to another user and must survive Unprepare.
  const bool usedElsewhere = open > 0 && !Session().TakeOverReleased(open);
  const TNvxResult opened = Session().OpenTableWithRetry(name, u"", true, true, Flags);
  if (opened.Failed()) return NvxCommandCode(opened);
  slot_ = static_cast<TNvxRltnIdx>(opened.Value());
  openedTable_ = !usedElsewhere;
  return 0;
}

// None before OpenTable has succeeded and again after Unprepare, so Execute can test it to see
// whether the command is prepared.
TNvxTable* TNvxDdlCommand::Table() const { return slot_ > 0 ? Session().EngineTableBySlot(slot_) : nullptr; }

void TNvxDdlCommand::Unprepare() {
  TNvxCommand::Unprepare();
  // A dropped table left its slot; only a table still there is closed.
  TNvxRelation* relation = slot_ > 0 ? Session().RelationBySlot(slot_) : nullptr;
  // A slot number alone does not prove that it still holds this table, hence the comparison of
  // names before it is released.
  if (openedTable_ && relation != nullptr && TNvxLocalSession::SameTableName(relation->Name(), SqlCommand().TableName()))
    (void)Session().ReleaseRelation(slot_);
  // With both members reset, a second Unprepare finds no slot and closes nothing.
  openedTable_ = false;
  slot_ = 0;
}

// ---------------------------------------------------------------------------
// CREATE

int32_t TNvxCreateCommand::DoPrepare() {
  if (dynamic_cast<TNvxSqlCreateTableCommand*>(&SqlCommand()) != nullptr) return 0;
  // A failed open and a slot that holds no engine table get the same answer, whatever code
  // OpenTable gave.
  if (OpenTable(kSharedOpenFlags) < 0 || Table() == nullptr) {
    Services().SetError(NvxErr::UnknownIdentifier, SqlCommand().TableName());
    return NvxSqlCode::CannotOpenForIndex;
  }
  return 0;
}

int32_t TNvxCreateCommand::Execute() {
  if (dynamic_cast<TNvxSqlCreateTableCommand*>(&SqlCommand()) != nullptr) return CreateTable();
  // DoPrepare refused a missing table, so this is not tested again. Execute therefore needs a
  // successful Prepare before it.
  TNvxTable& table = *Table();
  if (const auto* index = dynamic_cast<const TNvxSqlCreateIndexCommand*>(&SqlCommand())) {
    const TNvxResult created = table.CreateIndex(index->IndexName, index->GetIndexText(), {}, 0, index->Unique);
    return created.Failed() ? NvxCommandCode(created) : 0;
  }
  if (const auto* fulltext = dynamic_cast<const TNvxSqlCreateFulltextIndexCommand*>(&SqlCommand())) {
    // A dictionary whose file already exists is used as it is, even when the statement says
    // CREATE. A new one takes the level of the table it serves.
    if (fulltext->CreateDictionary && !Session().TableFileExists(fulltext->DictionaryName))
      if (const int32_t made = CreateDictionary(fulltext->DictionaryName, table.GetLevel()); made < 0) return made;
    // Joins the names with commas and no blanks: Title and Body become "Title,Body".
    std::string columns;
    for (const std::string& column : fulltext->Columns) columns += (columns.empty() ? "" : ",") + column;
    const int16_t created = table.CreateFulltextIndex(fulltext->IndexName, columns, {}, fulltext->DictionaryName);
    // This call reports failure by a negative number, not by a TNvxResult as CreateIndex does.
    return created < 0 ? NvxSqlCode::CommandFailed : 0;
  }
  Services().SetError(NvxErr::UnknownError, "CREATE");
  return -NvxErr::UnknownError;
}

// Works in four steps: create the table, open it to get a slot, index the keyword column through
// that slot, and close it again.
int32_t TNvxCreateCommand::CreateDictionary(const std::string& Name, int16_t Level) {
  TNvxNewTable dictionary;
  dictionary.Name = Name;
  dictionary.Level = Level;
  dictionary.Specs = {NvxColumnSpec("Wort", ctString, kDictionaryWordLength), NvxColumnSpec("Id", ctRecordId, 1)};
  if (Session().CreateTable(dictionary).Failed()) return NvxSqlCode::CommandFailed;
  const TNvxResult opened = Session().OpenUserTable(Name, u"", false, kSharedOpenFlags);
  if (opened.Failed()) return NvxSqlCode::CommandFailed;
  const auto slot = static_cast<TNvxRltnIdx>(opened.Value());
  // The outcome is kept while the table is closed below, so that a failed index does not leave the
  // dictionary open.
  const TNvxResult indexed = Session().EngineTableBySlot(slot)->CreateIndex("NachWort", "Wort", {}, 0, false);
  (void)Session().CloseRelation(slot, true, true);
  return indexed.Failed() ? NvxSqlCode::CommandFailed : 0;
}

int32_t TNvxCreateCommand::CreateTable() {
  const auto& create = static_cast<const TNvxSqlCreateTableCommand&>(SqlCommand());
  // The description below holds pointers, not copies: to this local list and to the keys inside
  // the statement. They must stay alive until the session's CreateTable returns.
  TNvxCheckDefs checks;
  for (int32_t i = 0; i < create.Constraints.CheckCount(); ++i) checks.Add(create.CheckDef(i, Services()));
  TNvxNewTable table;
  table.Name = create.TableName();
  table.Collation = Collation(create.Options.Language);
  table.CandidateKeys = &create.Constraints.Keys;
  table.ForeignKeys = &create.Constraints.ForeignKeys;
  table.Checks = &checks;
  // Columns are numbered from 1.
  for (int32_t column = 1; column <= create.ColumnCount(); ++column) {
    TNvxColumnInfoRec info;
    create.FillColumnInfo(column, info);
    table.Specs.push_back(std::move(info));
  }
  table.Capacity = create.Capacity;
  table.Level = create.Options.Level;
  table.Key = create.Options.Password;
  table.Encryption = static_cast<TNvxEncryptionMethod>(create.Options.Encryption);
  if (Session().CreateTable(table).Failed()) return NvxSqlCode::CreateTableFailed;
  // Opening lists the table in the system tables of a database that has them.
  const TNvxResult opened = Session().OpenUserTable(table.Name, table.Key, false, kSharedOpenFlags);
  // A failed open is not reported: the table has been created by now, and that is what the
  // statement asked for.
  if (opened.Ok()) (void)Session().CloseRelation(static_cast<TNvxRltnIdx>(opened.Value()), true, true);
  return 0;
}

// ---------------------------------------------------------------------------
// ALTER TABLE

int32_t TNvxAlterTableCommand::DoPrepare() { return OpenTable(kSharedOpenFlags); }

int32_t TNvxAlterTableCommand::Execute() {
  TNvxTable* table = Table();
  if (table == nullptr) return NvxSqlCode::TableNotOpen;
  const auto& alter = static_cast<const TNvxSqlAlterTableCommand&>(SqlCommand());
  const int16_t tableLevel = table->GetLevel();

  // The new column list starts as the present one, each column pointing at itself as its source.
  // The changes are then applied to it in the order written. For columns A, B, C with B dropped
  // and D added, the sources end as 1, 3, 0.
  TNvxAlteration alteration;
  for (int16_t column = 1; column <= table->ColumnCount(); ++column) {
    TNvxColumnInfoRec info;
    (void)table->GetColumnInfo(column, info);
    info.SourceColumn = column;
    alteration.Specs.push_back(std::move(info));
  }
  auto& specs = alteration.Specs;
  const auto find = [&](const std::string& Name) {
    return std::find_if(specs.begin(), specs.end(), [&](const TNvxColumnInfoRec& I) { return NamesMatch(I.Name, Name); });
  };
  for (int32_t i = 0; i < alter.OldNameCount(); ++i) {
    const std::string& oldName = alter.OldNames[static_cast<size_t>(i)];
    const TNvxSqlColumnDefinition* definition = alter.NewDefinitions[static_cast<size_t>(i)].get();
    // An empty old name marks an added column. It goes to the end and has source 0, as there is no
    // old column to take values from. Such an entry must carry a definition.
    if (oldName.empty()) {
      TNvxColumnInfoRec added;
      definition->FillColumnInfo(added);
      added.SourceColumn = 0;
      specs.push_back(std::move(added));
      continue;
    }
    // The search runs over the list as changed so far: a column renamed earlier in the same
    // statement is found under its new name, and one already dropped is not found.
    const auto spec = find(oldName);
    if (spec == specs.end()) {
      Services().SetError(NvxErr::NotAColumn, oldName);
      return NvxSqlCode::CommandFailed;
    }
    // No definition means the column is dropped. The erase invalidates spec, which is not used
    // again in this round.
    if (definition == nullptr) {
      specs.erase(spec);
    } else if (alter.NewType(i) == 0) {
      // Type 0 means a new name without a new type. The name is cut to 40 bytes before it is used
      // anywhere, so the column and the texts that mention it agree.
      std::string newName = alter.NewName(i).substr(0, kMaxColumnName);
      // The Detail text of a ctRecordId column can contain the old name, so it is replaced there
      // as an identifier. The new name may be moved into the column only after this loop, which
      // still needs it.
      for (TNvxColumnInfoRec& other : specs)
        if (other.Type == ctRecordId)
          other.Detail = NvxWideToAnsi(
              ReplaceIdentifier(NvxAnsiToWide(other.Detail), NvxAnsiToWide(oldName), NvxAnsiToWide(newName)));
      spec->Name = std::move(newName);
    } else {
      // A change of type replaces the definition in place. Name and source column are carried over
      // from the old entry, otherwise the link to the column's present values would be lost.
      TNvxColumnInfoRec modified;
      definition->FillColumnInfo(modified);
      modified.Name = spec->Name;
      modified.SourceColumn = spec->SourceColumn;
      *spec = std::move(modified);
    }
  }

  // Constraints: the table's, less those the statement drops, and the new ones.
  TNvxCandidateKeyDefs keys;
  if (std::unique_ptr<TNvxCandidateKeyDef> primary = table->PrimaryKeyDef();
      primary != nullptr && !IsDropped(alter.DroppedConstraints, primary->Name()))
    keys.Add(std::move(primary));
  // The lists own what is added to them, so they get copies and the statement keeps its
  // definitions for another Execute.
  for (const TNvxCandidateKeyDef* key : alter.Constraints.Keys) keys.Add(CopyOf(*key));
  TNvxCheckDefs checks;
  for (int32_t i = 0; i < table->GetCheckCount(); ++i)
    if (const TNvxCheckDef* check = table->GetCheck(i); check != nullptr && !IsDropped(alter.DroppedConstraints, check->Name()))
      checks.Add(CopyOf(*check));
  // New checks are built with the level the table has now, not the one the statement may set.
  for (int32_t i = 0; i < alter.Constraints.CheckCount(); ++i) checks.Add(alter.CheckDef(i, Services(), tableLevel));
  TNvxForeignKeyDefs foreignKeys;
  for (int32_t i = 0; i < table->GetForeignKeyCount(); ++i)
    if (const TNvxForeignKeyDef* key = table->GetForeignKey(i);
        key != nullptr && !IsDropped(alter.DroppedConstraints, key->Name()))
      foreignKeys.Add(CopyOf(*key));
  for (const TNvxForeignKeyDef* key : alter.Constraints.ForeignKeys) foreignKeys.Add(CopyOf(*key));

  alteration.Collation = Collation(alter.Options.Language);
  // As with CREATE TABLE, the session gets pointers to these local lists, which have to last until
  // AlterTable returns.
  alteration.CandidateKeys = &keys;
  alteration.Checks = &checks;
  alteration.ForeignKeys = &foreignKeys;
  alteration.Capacity = table->GetCapacity();
  // Level 0 or less in the statement means that none was given, and the table keeps its own.
  alteration.Level = alter.Options.Level > 0 ? alter.Options.Level : tableLevel;
  alteration.Key = alter.Options.Password;
  alteration.Encryption = static_cast<TNvxEncryptionMethod>(alter.Options.Encryption);
  const TNvxResult altered = Session().AlterTable(Slot(), alteration);
  // On success the session's own value is passed on instead of a flat 0.
  return altered.Failed() ? NvxCommandCode(altered) : altered.Value();
}

// ---------------------------------------------------------------------------
// UPDATE [FULLTEXT]INDEX

int32_t TNvxUpdateIndexCommand::DoPrepare() { return OpenTable(kSharedOpenFlags); }

int32_t TNvxUpdateIndexCommand::Execute() {
  TNvxTable* table = Table();
  if (table == nullptr) {
    Services().SetError(NvxErr::TableNotFound, SqlCommand().TableName());
    return NvxSqlCode::TableNotOpen;
  }
  const auto& update = static_cast<const TNvxSqlUpdateIndexCommand&>(SqlCommand());
  // A star stands for the whole set of indexes of one kind: full-text or ordinary, depending on
  // the statement.
  if (update.IndexName == "*") {
    if (update.Fulltext) {
      table->RebuildFulltextIndexes();
      return 0;
    }
    // Without the right to index nothing would be rebuilt: that is no success.
    if ((table->OpenFlags() & kNvxOpenIndex) == 0) {
      Services().SetError(NvxErr::NoRightToCreateIndex, "");
      return NvxSqlCode::CommandFailed;
    }
    return table->RebuildIndexes({}).Failed() ? NvxSqlCode::CommandFailed : 0;
  }
  // An ordinary index is looked for first. If there is none of that name, control falls through to
  // the full-text indexes, so UPDATE INDEX can also rebuild a full-text index by its name.
  if (!update.Fulltext) {
    if (const TNvxResult index = table->FindIndex(update.IndexName); index.Ok())
      return table->RebuildIndex(static_cast<uint8_t>(index.Value()), 0, {}, true).Failed() ? NvxSqlCode::CommandFailed
                                                                                             : 0;
  }
  const int16_t number = table->FulltextIndexOf(update.IndexName);
  if (number < 1) {
    Services().SetError(NvxErr::IndexNotPresent, update.IndexName);
    return NvxSqlCode::IndexNotFound;
  }
  // Here any number other than 0 is a failure, while the ordinary rebuild above answers a
  // TNvxResult.
  return table->RebuildFulltextIndex(number, {}) != 0 ? NvxSqlCode::CommandFailed : 0;
}

// ---------------------------------------------------------------------------
// DROP

int32_t TNvxDropCommand::DoPrepare() {
  const auto& drop = static_cast<const TNvxSqlDropCommand&>(SqlCommand());
  // Dropping an index leaves the table in shared use; dropping the table itself needs it
  // exclusively.
  return OpenTable(drop.IsIndexDrop() ? kSharedOpenFlags : kExclusiveOpenFlags);
}

int32_t TNvxDropCommand::Execute() {
  TNvxTable* table = Table();
  if (table == nullptr) return NvxSqlCode::TableNotOpen;
  const auto& drop = static_cast<const TNvxSqlDropCommand&>(SqlCommand());
  if (!drop.IsIndexDrop()) {
    // The table pointer must not be used after this call. Unprepare looks at the slot afresh for
    // the same reason.
    const TNvxResult deleted = Session().DeleteTable(drop.TableName(), u"", 1);
    return deleted.Failed() ? NvxCommandCode(deleted) : 0;
  }
  // When an ordinary and a full-text index share a name, the ordinary one is dropped and the other
  // stays.
  if (const TNvxResult index = table->FindIndex(drop.IndexName); index.Ok())
    return table->DropIndex(static_cast<uint8_t>(index.Value())).Failed() ? NvxSqlCode::CommandFailed : 0;
  const int16_t number = table->FulltextIndexOf(drop.IndexName);
  if (number < 1) {
    Services().SetError(NvxErr::IndexNotPresent, drop.IndexName);
    return NvxSqlCode::IndexNotFound;
  }
  return table->DropFulltextIndex(number) != 0 ? NvxSqlCode::CommandFailed : 0;
}
