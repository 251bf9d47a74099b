// Creating tables: a new table with its columns, expressions and relation
// tables, temporary tables, copies of a structure and the index check report;
// and the upkeep of the system tables as user tables are opened.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessFiles.h"
#include "access/session/NvxLocSessNames.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/AsciiCase.h"
#include "platform/PathResolve.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSqlEngine.h"

using nvx::engine::TNvxTable;

namespace {

// Counted per table in AddNewColumns: the tenth Relation column is accepted, the eleventh fails
// the creation.
constexpr int32_t kMaxRelationColumns = 10;
constexpr int32_t kTemporaryNameLetters = 8;
constexpr int32_t kMaxTemporaryNameDraws = 100;
constexpr int32_t kTemporaryCapacity = 1000000;
// Temporary tables: exclusive, with the rights to insert and to make indexes.
constexpr uint16_t kTemporaryOpenFlags = kNvxOpenExclusive | kNvxOpenInsert | kNvxOpenIndex;
// Both columns of a relation table may lead to the same table, and the two prefixes keep their
// names apart.
constexpr std::string_view kRelationOwnerPrefix = "O-";
constexpr std::string_view kRelationPartnerPrefix = "R-";
constexpr std::string_view kSelfPartner = "@";
constexpr std::string_view kCheckReportName = "CheckResults";

// The recorded failure of an engine exception raised by a lower layer.
TNvxResult Failure(TNvxServices& Services, const ENvxEngine& Error) {
  // Lower layers may raise codes of either sign, so the sign is dropped. A code of 0 would not
  // read as a failure and is replaced by ErrorWritingFile.
  const auto code = static_cast<int16_t>(std::abs(Error.Code()));
  return Services.Fail(code > 0 ? code : NvxErr::ErrorWritingFile, NvxWideToAnsi(Error.Description()));
}

bool TakesDetail(int16_t Type) { return Type == ctEnum || Type == ctLink || Type == ctRelation; }

bool TakesSize(int16_t Type) {
  return Type == ctString || Type == ctFloat || Type == ctTime || Type == ctWideString || Type == ctRecordId;
}

// Display pseudo-columns of old files and unknown codes add nothing.
bool IsStoredType(int16_t Type) { return Type >= ctChar && Type <= ctGuid && Type != 14 && Type != 15; }

// An encryption that keeps the table's bytes unreadable without its key.
bool Encrypts(TNvxEncryptionMethod Method) { return Method != temDefault && Method != temNone && Method != temProtection; }

} // namespace

// Fills in a column description without a formula, for the tables the session defines in code.
TNvxColumnInfoRec NvxColumnSpec(std::string_view Name, int16_t Type, int32_t Size, std::string_view Detail,
                                uint8_t Attributes) {
  TNvxColumnInfoRec spec;
  spec.Name = Name;
  spec.Type = Type;
  spec.Size = Size;
  spec.Detail = Detail;
  spec.Attributes = Attributes;
  return spec;
}

// ---------------------------------------------------------------------------
// CreateTable

TNvxResult TNvxLocalSession::CreateTable(const TNvxNewTable& Definition) {
  // A level that is not a valid table level is replaced by the highest one rather than refused.
  const int16_t level = NvxIsTableLevel(Definition.Level) ? Definition.Level : kNvxMaxTableLevel;
  const std::string collation = Definition.Collation.empty() ? std::string(TNvxServices::kBuiltInCollation)
                                                             : Definition.Collation;
  // TestCollation reports a failure as a negative number, and Fail takes the positive code: a
  // result of -n is recorded as n.
  if (const int16_t tested = services_->TestCollation(collation); tested < 0)
    return services_->Fail(static_cast<int16_t>(-tested), collation);
  // A table without columns is a shape no level supports.
  if (Definition.Specs.empty()) return services_->Fail(NvxErr::NotSupportedAtLevel, Definition.Name);
  if (const TNvxResult named = CheckNewTableName(Definition.Name, level); named.Failed()) return named;
  if (SlotByName(Definition.Name) > 0)
    return services_->Fail(NvxErr::TableNameAlreadyOpen, NvxTableNameOfFile(Definition.Name));
  std::string fileName;
  if (const TNvxResult resolved = TableFileName(Definition.Name, fileName); resolved.Failed()) return resolved;
  // The file system is chosen by the folder of the table file and serves the relation tables too,
  // since they are created in that same folder.
  ThvFileSystem* files = services_->FileSystemForPath(platform::ExtractFilePath(fileName));
  if (files == nullptr) return services_->Fail(NvxErr::FileNotFoundOrAccessDenied, fileName);

  // The engine table, its columns and its encryption, in memory.
  std::unique_ptr<TNvxTable> created = NewTable();
  TNvxTable& table = *created;
  table.FileName = fileName;
  // Decided by the file extension alone, compared without regard to case, so ".REL" counts as
  // well.
  table.IsRelationTable = platform::SameTextIgnoringAsciiCase(NvxExtractExtShort(fileName), ".rel");
  try {
    table.PrepareCreate(level);
  } catch (const ENvxEngine& e) {
    return Failure(*services_, e);
  }
  TNvxDataFile1& data = *table.DataFile();
  data.SetCapacity(Definition.Capacity);
  // The built-in collation is stored as an empty name, the same as leaving the collation out of
  // the definition.
  data.SetCollationName(collation == TNvxServices::kBuiltInCollation ? std::string() : collation);
  // temDefault means that both method and key come from the session, and a key in the definition
  // is then ignored. Any other method, temNone included, takes the definition's own key.
  const bool ownKey = Definition.Encryption != temDefault;
  data.SetKind(ownKey ? Definition.Encryption : DefaultEncryption());
  table.Password = ownKey ? std::u16string(Definition.Key) : DefaultKey();
  data.SetPassword(table.Password);

  std::vector<TNotedRelationColumn> noted;
  std::string displaySpec;
  bool displayFlag = false;
  if (const TNvxResult added = AddNewColumns(table, Definition, noted, displaySpec, displayFlag); added.Failed())
    return added;
  // A table that is to get relation tables must have an auto-number column. Relation columns that
  // AddNewColumns left out of the list, because the old table already has them, do not bring this
  // demand.
  if (!noted.empty() && !data.HasRecordIdColumn())
    return services_->Fail(NvxErr::NoAutoNumberColumn, Definition.Name);
  const std::string folder(platform::ExtractFilePath(fileName));
  // Collects the file patterns of the table and of each relation table it will get, before
  // anything is written. The snapshot below needs the full list to clean up after a failure at any
  // later step.
  std::vector<std::string> patterns = nvx::session::TableFilePatterns(fileName);
  for (const TNotedRelationColumn& column : noted) {
    const std::string relationFile = folder + column.TableName;
    try {
      // An existing relation table file stops the creation here, before the main table is built,
      // so it is never overwritten. A file system error during the test is reported as a read
      // failure on that file.
      if (files->FileExists(relationFile)) return services_->Fail(NvxErr::TableFileExists, relationFile);
    } catch (const std::exception&) {
      return services_->Fail(NvxErr::ErrorReadingFile, relationFile);
    }
    const std::vector<std::string> more = nvx::session::TableFilePatterns(relationFile);
    patterns.insert(patterns.end(), more.begin(), more.end());
  }

  // In a slot, so that its expressions compile against it; not open, so it
  // gets no default accessor.
  table.IdDisplayUnique = displayFlag;
  (void)table.UpdateName();
  table.LoadColumnDefs();
  // Slot 0 means that none is free. The table is still owned by the local pointer then and goes
  // away on return.
  const TNvxRltnIdx slot = TakeEmptySlot(false);
  if (slot == 0) return TNvxResult::Error(NvxErr::TooManyOpenTables);
  // The session owns the table from here on. The reference taken above stays good because only the
  // pointer moves, not the object, but it ends with FreeSlot below.
  InstallRelation(slot, std::move(created));
  // Its Link columns lead to the open tables they name, so that link paths
  // in its expressions compile (the table is not open: the session-wide
  // binding passes it by).
  for (int16_t column = 1; column <= table.ColumnCount(); ++column) {
    // GetAdlColumnDef may return null for a column, so the pointer is tested before its type is
    // read.
    TNvxAdlColumnDef* link = table.GetAdlColumnDef(column);
    if (link != nullptr && link->ColumnType == ctLink) ResolveLinkColumn(table, slot, column, *link);
  }

  // Whatever this call writes goes again when it fails.
  const nvx::session::TFileSnapshot snapshot(*files, std::move(patterns));
  // Expressions are compiled and checks added to the data file before CreateStorage runs, so a
  // definition that does not compile never gets that far.
  TNvxResult result = CompileDefinition(table, slot, Definition, displaySpec);
  if (result.Ok()) {
    const TNvxNamedDefs none;
    // Missing key lists are passed as an empty set, since CreateStorage takes both by value or
    // reference and not as pointers.
    result = table.CreateStorage(Definition.CandidateKeys != nullptr ? Definition.CandidateKeys->AsNamedDefs() : none,
                                 Definition.ForeignKeys != nullptr ? Definition.ForeignKeys->AsNamedDefs() : none);
  }
  (void)table.AfterCreate();
  ResolveLinkColumns();
  if (result.Ok() && Definition.CreateRelationTables) {
    // When an old table is given, the relation tables take their owner name from its file, not
    // from the file being written now.
    const std::string owner = Definition.OldTable != nullptr ? Definition.OldTable->FileName : fileName;
    for (const TNotedRelationColumn& column : noted) {
      // Goes back into CreateTable while the main table still holds its slot, so a second free
      // slot is needed. The nesting ends after one step because a relation table has only Link
      // columns. The first failure stops the loop, and the snapshot then covers the relation
      // tables made before it as well.
      result = CreateRelationTable(owner, folder, column, Definition, level);
      if (result.Failed()) break;
    }
  }
  // The slot is freed on success and failure alike, and before the files are deleted, so that the
  // table no longer stands on files that are being removed. The caller gets a plain success and
  // must open the table itself.
  FreeSlot(slot);
  if (result.Failed()) snapshot.DeleteNew();
  return result.Failed() ? result : TNvxResult::Success();
}

// Adds the columns to the data file in memory and gathers what later steps need: the auto-number's
// display text and flag, and the Relation columns whose tables are still to be created. Nothing is
// undone on failure, since the caller drops the whole table.
TNvxResult TNvxLocalSession::AddNewColumns(TNvxTable& Table, const TNvxNewTable& Definition,
                                           std::vector<TNotedRelationColumn>& Noted, std::string& DisplaySpec,
                                           bool& DisplayFlag) {
  TNvxDataFile1& data = *Table.DataFile();
  int32_t relationColumns = 0;
  for (const TNvxColumnInfoRec& spec : Definition.Specs) {
    if (!IsStoredType(spec.Type)) continue;
    if (spec.Type == ctRelation && ++relationColumns > kMaxRelationColumns)
      return services_->Fail(NvxErr::TooManyIndexedLinks, spec.Name);
    // Detail and size are handed on only for the types that use them, so stray values in a
    // specification do not reach the data file. A negative result is the error code with its sign
    // turned.
    const int16_t added =
        data.AddColumn(spec.Name, spec.Type, NvxAnsiToWide(spec.Formula),
                       TakesDetail(spec.Type) ? NvxAnsiToWide(spec.Detail) : std::u16string(), spec.Attributes,
                       TakesSize(spec.Type) ? spec.Size : 0);
    if (added < 0) return services_->Fail(static_cast<int16_t>(-added), spec.Name);
    if (spec.Type == ctRecordId) {
      // For the auto-number column the detail text is not passed to AddColumn, because TakesDetail
      // excludes the type. It travels in DisplaySpec and is compiled later by CompileDefinition.
      DisplaySpec = spec.Detail;
      DisplayFlag = (spec.Attributes & kNvxColOldBit3) != 0;
    } else if (spec.Type == ctRelation) {
      const std::string relationTable = Table.GetRelationTableName(spec.Name);
      // The old table already has a Relation column leading to this relation table, so no new one
      // is planned. The column still counts towards the limit of ten.
      if (Definition.OldTable != nullptr && NvxHasRelationColumnTo(*Definition.OldTable, relationTable)) continue;
      // The number is the column count just after adding, not the position in Specs. Skipped types
      // make the two differ: if the second of three specifications is skipped, the third becomes
      // column 2.
      Noted.push_back({static_cast<int16_t>(data.Columns().size()), spec.Detail, relationTable});
    }
  }
  return TNvxResult::Success();
}

// Compiles everything in the definition that refers to columns, against the slot the new table
// stands in. The table must be installed there, with its column definitions loaded, before this is
// called.
TNvxResult TNvxLocalSession::CompileDefinition(TNvxTable& Table, TNvxRltnIdx Slot, const TNvxNewTable& Definition,
                                               const std::string& DisplaySpec) {
  TNvxCoder* coder = services_->Coder();
  // Clears the key first, so a list used again holds nothing from an earlier call. An empty text
  // gives an empty key and succeeds even without a coder; any other text without a coder is a
  // syntax error.
  const auto compileShort = [&](std::string_view Text, TNvxRltnIdx On, TNvxShortIndexFieldList& Key) {
    ClearShortIndexFields(Key);
    if (Text.empty()) return TNvxResult::Success();
    if (coder == nullptr) return services_->Fail(NvxErr::SyntaxError, Text);
    return TNvxResult::FromRaw(coder->CompileShortIndexKey(Text, On, Key));
  };
  try {
    // The auto-number's display columns.
    if (Table.DataFile()->HasRecordIdColumn()) {
      TNvxShortIndexFieldList shortDesc;
      if (const TNvxResult compiled = compileShort(DisplaySpec, Slot, shortDesc); compiled.Failed()) return compiled;
      TNvxIndexFieldList desc;
      IndexFieldsFromShort(desc, shortDesc);
      Table.SetIdDisplayDesc(desc);
    }
    // Calculated columns.
    for (int16_t column = 1; column <= Table.ColumnCount(); ++column)
      if (TNvxCalculation* calculation = Table.GetColumnDef(column)->Calculation.get()) calculation->Prepare(Slot);
    // Checks, then stored with the data file.
    if (Definition.Checks != nullptr) {
      for (TNvxCheckDef* check : *Definition.Checks) {
        TNvxCondition& condition = check->Condition();
        // Prepared before the text is stored, so a check that does not compile raises and never
        // reaches the data file.
        condition.Prepare(Slot);
        std::u16string text = condition.Text;
        // At the highest level a check that is not SQL gets a mark in front of its text. The mark
        // goes on a copy, so the condition's own text stays as it was.
        if (!condition.IsSql() && Table.GetLevel() >= kNvxMaxTableLevel) text.insert(0, 1, kNvxNativeTextMark);
        if (const int16_t added = Table.DataFile()->AddConstraint(check->Name(), text); added < 0)
          return services_->Fail(static_cast<int16_t>(-added), check->Name());
      }
    }
    // Foreign keys: both column lists must compile, the parent must be open.
    if (Definition.ForeignKeys != nullptr) {
      for (const TNvxForeignKeyDef* key : *Definition.ForeignKeys) {
        // Serves for the child and then the parent columns. Both are compiled only to see that
        // they are valid, and the result is not kept.
        TNvxShortIndexFieldList desc;
        if (const TNvxResult child = compileShort(NvxWideToAnsi(key->GetChildFieldNames()), Slot, desc);
            child.Failed())
          return child;
        const TNvxRltnIdx parent = SlotByName(key->ParentTableName());
        // An index of 0 or below means that no table of that name was found, and compiling the
        // parent's columns would have no slot to work on.
        if (parent <= 0) return services_->Fail(NvxErr::TableNotFound, key->ParentTableName());
        if (const TNvxResult parentKey = compileShort(NvxWideToAnsi(key->GetParentFieldNames()), parent, desc);
            parentKey.Failed())
          return parentKey;
      }
    }
  } catch (const ESqlParser& e) {
    // These handlers turn exceptions into results, so CreateTable goes on to free the slot and
    // delete the new files instead of being left halfway.
    return services_->Fail(static_cast<int16_t>(e.Code()), "");
  } catch (const ENvxEngine& e) {
    return Failure(*services_, e);
  } catch (const std::exception& e) {
    return services_->Fail(NvxErr::UnknownError, e.what());
  }
  return TNvxResult::Success();
}

// Creates the table of pairs behind a Relation column: two Link columns, one to the owner and one
// to the partner. For owner "Orders" and partner "Items" they are "O-Orders" and "R-Items"; with
// the partner "@" they are "O-Orders" and "R-Orders".
TNvxResult TNvxLocalSession::CreateRelationTable(const std::string& OwnerFileName, const std::string& Folder,
                                                 const TNotedRelationColumn& Column, const TNvxNewTable& Owner,
                                                 int16_t Level) {
  const std::string owner = NvxExtractBaseNameShort(OwnerFileName);
  const std::string partner = Column.Partner == kSelfPartner ? owner : NvxExtractBaseNameShort(Column.Partner);
  TNvxNewTable pairs;
  pairs.Name = Folder + Column.TableName;
  pairs.Collation = Owner.Collation;
  // Room for ten pairs per owner record, worked out in 64 bits and then capped. An owner capacity
  // of 300,000,000 gives 3,000,000,000, which is cut to 2,147,483,647 instead of overflowing.
  pairs.Capacity = static_cast<int32_t>(std::min<int64_t>(int64_t{10} * Owner.Capacity, INT32_MAX));
  pairs.Level = Level;
  pairs.Encryption = temNone;
  pairs.Specs = {NvxColumnSpec(std::string(kRelationOwnerPrefix) + owner, ctLink, 0, owner),
                 NvxColumnSpec(std::string(kRelationPartnerPrefix) + partner, ctLink, 0, partner)};
  return CreateTable(pairs);
}

// ---------------------------------------------------------------------------
// Tables the session makes for itself

TNvxResult TNvxLocalSession::CreateTemporaryTable(std::string_view BaseName, const TNvxFieldSpecList& Specs) {
  // Draws random names in the private directory until one can be created, then opens that table.
  // The name is the base name, an underscore and eight letters. When all draws fail, the caller
  // gets the error of the last one.
  TNvxResult created = TNvxResult::Error(NvxErr::ErrorWritingFile);
  for (int32_t draw = 0; draw < kMaxTemporaryNameDraws; ++draw) {
    std::string name = services_->PrivateDir() + std::string(BaseName) + "_";
    for (int32_t i = 0; i < kTemporaryNameLetters; ++i) name += static_cast<char>('a' + services_->RandomBelow(26));
    TNvxNewTable table;
    table.Name = name;
    table.Collation = services_->CollationName();
    table.Specs = Specs;
    table.Capacity = kTemporaryCapacity;
    table.Encryption = temNone;
    created = CreateTable(table);
    // A name taken meanwhile (or a file in the way) draws again.
    if (created == TNvxResult::Error(NvxErr::TableFileExists) ||
        created == TNvxResult::Error(NvxErr::TableNameAlreadyOpen) ||
        created == TNvxResult::Error(NvxErr::ErrorWritingFile))
      continue;
    // Any failure other than the three that draw again ends the loop at once, since another name
    // would not help against it.
    if (created.Failed()) return created;
    const TNvxResult opened = OpenTable(name, {}, true, true, true, kTemporaryOpenFlags);
    // The table exists on disk but cannot be opened, so its files are deleted again. The caller
    // sees the code returned here, not the one OpenTable gave.
    if (opened.Failed()) {
      std::string fileName;
      if (ResolveTableFileName(name, fileName))
        if (ThvFileSystem* files = services_->FileSystemForPath(platform::ExtractFilePath(fileName)))
          nvx::session::DeleteTableFiles(*files, fileName);
      return TNvxResult::FromRaw(-NvxErr::ExpressionTooLongOrDeep);
    }
    // Set only after opening, on the relation OpenTable put in the slot; CreateTable had already
    // discarded its own object.
    RelationBySlot(opened.Value())->IsTemporary = true;
    return opened;
  }
  return created;
}

// Copies the columns, collation and capacity into a new definition and creates it without
// encryption. No checks, candidate keys or foreign keys are taken over. The new table is not
// opened.
TNvxResult TNvxLocalSession::CopyTableStructure(TNvxRltnIdx Slot, std::string_view Name, int16_t Level,
                                                int32_t AutoNumberParam) {
  TNvxRelation* source = RelationBySlot(Slot);
  if (source == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(Slot));
  TNvxNewTable copy;
  copy.Name = Name;
  for (int16_t column = 1; column <= source->ColumnCount(); ++column) {
    TNvxColumnInfoRec spec;
    // Columns the source gives no description for are left out, so later columns can have lower
    // numbers in the copy.
    if (!source->GetColumnInfo(column, spec)) continue;
    // Replaces the source's own size for the auto-number column with the value the caller passes.
    if (spec.Type == ctRecordId) spec.Size = AutoNumberParam;
    copy.Specs.push_back(std::move(spec));
  }
  // Only a relation with an engine table and a data file has a collation and capacity to copy.
  // Others, such as a result set, keep the definition's collation and get the capacity used for
  // temporary tables.
  if (const TNvxTable* table = source->EngineTable(); table != nullptr && table->DataFile() != nullptr) {
    copy.Collation = table->DataFile()->CollationName();
    copy.Capacity = table->DataFile()->Capacity();
  } else {
    copy.Capacity = kTemporaryCapacity;
  }
  // Zero or a negative level takes the source's level, and one above the highest is lowered to it.
  copy.Level = Level <= 0 ? source->GetLevel() : std::min<int16_t>(Level, kNvxMaxTableLevel);
  copy.Key = DefaultKey();
  copy.Encryption = temNone;
  return CreateTable(copy);
}

// Creates a temporary report table and hands it to VerifyIndexes, for one slot or, with Slot 0,
// for every other relation in a slot. On success the result's value is the report's slot. A slot
// with no relation gives success without any report.
TNvxResult TNvxLocalSession::CheckTables(TNvxRltnIdx Slot) {
  if (Slot != 0 && RelationBySlot(Slot) == nullptr) return TNvxResult::Success();
  const TNvxFieldSpecList specs = {
      NvxColumnSpec("TableName", ctString, 40, {}, kNvxColNullable), NvxColumnSpec("ObjectType", ctEnum, 0, "Meta,Table,Index,Blob"),
      NvxColumnSpec("ObjectName", ctString, 40), NvxColumnSpec("Severity", ctByte, 0), NvxColumnSpec("Description", ctString, 255)};
  const TNvxResult report = CreateTemporaryTable(kCheckReportName, specs);
  if (report.Failed()) return report;
  TNvxRelation& reportTable = *RelationBySlot(report.Value());
  // For a single table the outcome of the check is not returned, only the report's slot, so the
  // caller has to read the report to learn it.
  if (Slot != 0) {
    (void)RelationBySlot(Slot)->VerifyIndexes(reportTable);
    return report;
  }
  TNvxResult failed = TNvxResult::Success();
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RelationBySlot(slot);
    // The report stands in a slot itself by now and must be passed over, or it would be checked
    // while it is being filled.
    if (relation == nullptr || relation == &reportTable) continue;
    // A failure does not stop the round, so the remaining tables are still checked. If several
    // fail, the last failure is the one returned.
    if (const TNvxResult checked = relation->VerifyIndexes(reportTable); checked.Failed()) failed = checked;
  }
  return failed.Failed() ? failed : report;
}

// ---------------------------------------------------------------------------
// User tables and the system tables

TNvxResult TNvxLocalSession::OpenUserTable(std::string_view Name, std::u16string_view Key, bool Tolerant,
                                           uint16_t Flags) {
  const TNvxResult opened = OpenTable(Name, Key, false, Tolerant, true, Flags);
  // The result of listing the table is dropped on purpose: a table that opened stays open and
  // usable even if it could not be entered in the system tables.
  if (opened.Ok()) (void)RegisterTable(*RelationBySlot(opened.Value()));
  return opened;
}

// Appends one record under a write lock that lasts until the function returns. The buffer is
// initialised first and then only the given columns are set from their text, so the others keep
// what InitNewRecord put there. The first value that cannot be stored ends the call before
// anything is appended.
TNvxResult TNvxLocalSession::AppendRow(TNvxRelation& Table,
                                       const std::vector<std::pair<int16_t, std::u16string>>& Values) {
  const TNvxRelationLock lock(Table, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
  if (const TNvxResult initialized = Table.InitNewRecord(record.data()); initialized.Failed()) return initialized;
  for (const auto& [column, text] : Values)
    if (const TNvxResult stored = Table.SetFieldFromWideText(record.data(), column, false, text); stored.Failed())
      return stored;
  return Table.AppendRecord(record.data(), {}).Status();
}

// Lists a table and its columns in the system tables. It succeeds without doing anything when
// either system table is missing or read-only, when the table is one of the two itself, or when
// the name is already listed.
TNvxResult TNvxLocalSession::RegisterTable(TNvxRelation& Table) {
  TNvxTable* tables = SystemTable(userTablesSlot_);
  TNvxTable* columns = SystemTable(userColumnsSlot_);
  if (tables == nullptr || columns == nullptr || tables->IsReadOnly() || columns->IsReadOnly())
    return TNvxResult::Success();
  const std::string& name = Table.Name();
  if (name == kUserTables || name == kUserColumns) return TNvxResult::Success();
  bool listed = false;
  ReadSystemRows(userTablesSlot_, [&](TNvxRelation& Rows, const uint8_t* Record) {
    std::u16string listedName;
    Rows.GetWideStringField(Record, kNameColumn, listedName);
    // The callback sees row after row, so an earlier match has to be kept. The comparison follows
    // the session's collation and is skipped once a match is found.
    listed = listed || services_->CompareShortStrings(NvxWideToAnsi(listedName), name, TNvxCollateFlags::None) == 0;
  });
  if (listed) return TNvxResult::Success();

  const TNvxTable* table = Table.EngineTable();
  // Relations without an engine table have no file, so their name stands in for it.
  const std::string fileName = table != nullptr ? StoredTableFileName(table->FileName) : name;
  // A key is kept only where the system tables keep it unreadable.
  const std::u16string key = table != nullptr && Encrypts(DefaultEncryption()) ? table->Password : std::u16string();
  const std::u16string wideName = NvxAnsiToWide(name);
  if (const TNvxResult appended =
          AppendRow(*tables, {{kNameColumn, wideName}, {kFileNameColumn, NvxAnsiToWide(fileName)}, {kKeyColumn, key}});
      appended.Failed())
    return appended;
  for (int16_t column = 1; column <= Table.ColumnCount(); ++column) {
    std::string columnName;
    Table.GetColumnName(column, columnName);
    const std::u16string type = NvxAnsiToWide(std::to_string(Table.GetColumnType(column)));
    // One row for each column, tied to the table's row by the table name, with the type written as
    // a decimal number. DeleteSystemRows finds these rows again by that name.
    if (const TNvxResult appended = AppendRow(*columns, {{kColumnTableColumn, wideName},
                                                         {kColumnNameColumn, NvxAnsiToWide(columnName)},
                                                         {kColumnTypeColumn, type}});
        appended.Failed())
      return appended;
  }
  return TNvxResult::Success();
}

// Deletes the rows whose Column holds exactly Name, either the first one only or all of them. A
// missing system table counts as success. The write lock covers the whole scan, so record numbers
// do not shift through others while it runs.
TNvxResult TNvxLocalSession::DeleteSystemRows(TNvxRltnIdx Slot, int16_t Column, std::string_view Name, bool FirstOnly) {
  TNvxTable* rows = SystemTable(Slot);
  if (rows == nullptr) return TNvxResult::Success();
  const TNvxRelationLock lock(*rows, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  std::vector<uint8_t> record(static_cast<size_t>(rows->GetRecordSize()));
  // Reads the record into the shared buffer as well as comparing it. DeleteRecord is given that
  // same buffer right after a match, so nothing may overwrite it in between. A record that cannot
  // be read counts as no match.
  const auto matches = [&](int32_t RecordNo) {
    std::u16string text;
    return rows->ReadRecord(RecordNo, record.data()).Ok() && rows->GetWideStringField(record.data(), Column, text) &&
           NvxWideToAnsi(text) == Name;
  };
  // Stopping at the first match allows a plain forward scan. Deleting them all does not: with five
  // records and 3 deleted, record 5 moves to place 3, and a forward scan going on to 4 would miss
  // it.
  if (FirstOnly) {
    for (TNvxNumberResult n = rows->FirstRecord(); n.Ok(); n = rows->NextRecord(n.Value()))
      if (matches(n.Value())) return rows->DeleteRecord(record.data(), n.Value());
    return TNvxResult::Success();
  }
  // Backwards: a deletion moves the last record, already looked at, into its place.
  for (TNvxNumberResult n = rows->LastRecord(); n.Ok(); n = rows->PriorRecord(n.Value()))
    if (matches(n.Value()))
      if (const TNvxResult deleted = rows->DeleteRecord(record.data(), n.Value()); deleted.Failed()) return deleted;
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::UnregisterTable(TNvxRelation& Table) {
  if (!hasSystemTables_) return TNvxResult::Success();
  // A table has one row in the first system table but one per column in the second, hence the
  // different last argument. If the first deletion fails, the column rows are left alone.
  if (const TNvxResult tables = DeleteSystemRows(userTablesSlot_, kNameColumn, Table.Name(), true); tables.Failed())
    return tables;
  return DeleteSystemRows(userColumnsSlot_, kColumnTableColumn, Table.Name(), false);
}
