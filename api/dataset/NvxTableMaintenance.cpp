// TNvxTable: creating, restructuring, emptying and deleting the table, and
// creating, deleting and rebuilding its indexes, from the component's
// definition collections (NvxTableSpecs.h makes the records).
#include <array>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableMessages.h"
#include "api/dataset/NvxTableProgress.h"
#include "api/dataset/NvxTableSpecs.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"

namespace nvx::dataset {

using platform::dataset::TIndexOption;

namespace {

// Each action text has one %s, for a table or an index name. The callers below convert table names
// to UTF-8 first and hand index names over as they were given.
constexpr const char* kCreatingTable = "Erzeugen von Tabelle \"%s\"";
constexpr const char* kAlteringTable = "Tabelle %s ändern";
constexpr const char* kCreatingIndex = "Index \"%s\" erzeugen";
constexpr const char* kDeletingIndex = "Löschen von Index \"%s\"";
constexpr const char* kRebuildingIndex = "Index %s erneuern";
constexpr const char* kDeletingTable = "Löschen von Tabelle \"%s\"";
constexpr const char* kEmptyingTable = "Tabelle %s löschen";
constexpr const char* kCreatingFulltextIndex = "Creating full-text index %s";

// The engine's create and alter calls take record counts as 16-bit numbers. The cast checks
// nothing, so a collection must stay within 32767 records.
template <class TRecord>
int16_t CountOf(const std::vector<TRecord>& Records) {
  return static_cast<int16_t>(Records.size());
}

// Definitions separate fields with ";", the full-text call gets them separated with ",":
// "Titel;Text" becomes "Titel,Text".
std::string CommaList(std::string_view Fields) {
  std::string list(Fields);
  for (char& c : list)
    if (c == ';') c = ',';
  return list;
}

} // namespace

// The definition records of the whole table, built before the engine is called.
struct TNvxTable::TTableSpecs {
  // Holds exactly one record; it is a vector so that NvxRecordBlocks can pack it like the other
  // collections.
  std::vector<TNvxTableSpec> Table;
  std::vector<TNvxColumnInfoRec> Columns;
  // Only the ixPrimary definitions land here. CreateTableIndexes builds the other indexes after
  // the table exists.
  std::vector<TNvxKeySpec> Keys;
  std::vector<TNvxCheckSpec> Checks;
  std::vector<TNvxIntegrityRuleSpec> ForeignKeys;
};

// Serves both CreateTable and AlterTable. The NvxBuild functions raise on a bad definition, and
// since both callers run this before their engine call, such an error leaves the stored table
// untouched.
TNvxTable::TTableSpecs TNvxTable::BuildTableSpecs() {
  TTableSpecs specs;
  TNvxTableSpec& table = specs.Table.emplace_back();
  // Longer names are cut to 255 bytes; substr from 0 is also valid for shorter and empty strings.
  table.Name = tableName_.substr(0, 255);
  table.Level = tableLevel_;
  table.LanguageDriver = langDriver_.substr(0, 3);
  table.Encryption = EncryptionByte;
  table.Capacity = capacity_;
  for (int32_t i = 0; i < FieldDefsNvx().GetCount(); ++i) specs.Columns.push_back(NvxBuildFieldSpec(FieldDefsNvx().GetItem(i)));
  for (int32_t i = 0; i < indexDefs_.Count(); ++i)
    if (indexDefs_.Items(i).Options().Contains(TIndexOption::ixPrimary))
      specs.Keys.push_back(NvxBuildKeySpec(indexDefs_.Items(i)));
  for (int32_t i = 0; i < Constraints().Count(); ++i) specs.Checks.push_back(NvxBuildCheckSpec(Constraints().Items(i)));
  for (int32_t i = 0; i < ForeignKeyDefs().Count(); ++i)
    specs.ForeignKeys.push_back(NvxBuildForeignKeySpec(ForeignKeyDefs().Items(i)));
  return specs;
}

// ---- the table

void TNvxTable::CreateTable() {
  // The component must be closed, since tableHandle_ is used below for the new table. OpenDatabase
  // comes before the first use of SessionHandle().
  CheckInactive();
  OpenDatabase();
  const TTableSpecs specs = BuildTableSpecs();
  // The packed blocks are named locals because the engine gets bare pointers into them, which must
  // stay valid until the call returns.
  const std::vector<uint8_t> table = NvxRecordBlocks(specs.Table), columns = NvxRecordBlocks(specs.Columns),
                             keys = NvxRecordBlocks(specs.Keys), checks = NvxRecordBlocks(specs.Checks),
                             foreignKeys = NvxRecordBlocks(specs.ForeignKeys);
  const int16_t created = NvxCreateTable(SessionHandle(), table.data(), TableKey.c_str(), CountOf(specs.Columns),
                                         columns.data(), CountOf(specs.Keys), keys.data(), CountOf(specs.Checks),
                                         checks.data(), CountOf(specs.ForeignKeys), foreignKeys.data());
  if (created < 0) NvxRaiseApiErrorFmt(SessionHandle(), kCreatingTable, NvxAnsiToUtf8(tableName_), created);
  // Without index definitions the table is never opened here. A lone primary index does pass this
  // test; CreateTableIndexes then opens the table and skips that definition.
  if (indexDefs_.Count() == 0 && fulltextIndexDefs_.Count() == 0) return;
  try {
    CreateTableIndexes();
  } catch (...) {
    // A table without the indexes asked for is not the table asked for: the
    // new table goes again, and the error names the index.
    if (tableHandle_ > 0) (void)NvxCloseTable(tableHandle_);
    // Cleared so that the component does not keep the number of a closed table.
    tableHandle_ = 0;
    (void)NvxDeleteTable(SessionHandle(), NvxAnsiToWide(tableName_).c_str(), TableKey.c_str());
    // Passes on the index error itself; the results of the close and the delete are dropped so
    // that neither can take its place.
    throw;
  }
  (void)NvxCloseTable(tableHandle_);
  // The handle was needed only to build the indexes, so the component ends closed, as
  // CheckInactive found it.
  tableHandle_ = 0;
}

// Stops at the first index that fails, by exception; CreateTable relies on that to remove the
// half-finished table. Ordinary indexes come before full-text ones.
void TNvxTable::CreateTableIndexes() {
  OpenTableHandle();
  for (int32_t i = 0; i < indexDefs_.Count(); ++i) {
    const platform::dataset::TIndexDef& def = indexDefs_.Items(i);
    // The primary index already went to NvxCreateTable as a key, and the engine makes the indexes
    // with its own names itself; creating either here would ask for it twice.
    if (def.Options().Contains(TIndexOption::ixPrimary) || NvxIsEngineIndexName(def.Name())) continue;
    const std::string& fields = def.Options().Contains(TIndexOption::ixExpression) ? def.Expression() : def.Fields();
    CreateIndexFromDef(def.Name(), fields, def.DescFields(), def.Options());
  }
  for (int32_t i = 0; i < fulltextIndexDefs_.Count(); ++i) {
    const TNvxFulltextIndexDef& def = fulltextIndexDefs_.Items(i);
    CreateFulltextIndex(def.Name(), def.Fields, def.Dictionary);
  }
}

// Restructures the open table to match the current definitions. It must be active with no edit
// pending, and it is closed and opened again whether the engine succeeds or fails.
void TNvxTable::AlterTable() {
  CheckActive();
  CheckBrowseMode();
  // Built while the cursor is still open, so a definition error leaves the component open and
  // usable.
  const TTableSpecs specs = BuildTableSpecs();
  const std::vector<uint8_t> table = NvxRecordBlocks(specs.Table), columns = NvxRecordBlocks(specs.Columns),
                             keys = NvxRecordBlocks(specs.Keys), checks = NvxRecordBlocks(specs.Checks),
                             foreignKeys = NvxRecordBlocks(specs.ForeignKeys);
  const TNvxProgressScope progress(*this);
  // Taken before anything is closed, because the error path needs the session to fetch the
  // failure's reason.
  const int16_t session = SessionHandle();
  // Only the component's cursor goes here; tableHandle_ is still needed, as the restructure works
  // through it.
  CloseEngineCursor();
  const int16_t altered = NvxAlterTable(tableHandle_, table.data(), TableKey.c_str(), CountOf(specs.Columns),
                                        columns.data(), CountOf(specs.Keys), keys.data(), CountOf(specs.Checks),
                                        checks.data(), CountOf(specs.ForeignKeys), foreignKeys.data(),
                                        &NvxDataSetProgressCallback);
  // Open again in every case, so that fields and definitions are read anew
  // (the table is the old one when the restructure failed or was stopped);
  // the failure is taken while the session still holds its reason.
  if (altered < 0) {
    try {
      NvxRaiseApiErrorFmt(session, kAlteringTable, NvxAnsiToUtf8(tableName_), altered);
    } catch (const ENorvexError&) {
      Close();
      Open();
      throw;
    }
  }
  Close();
  Open();
}

// Works on an open or a closed component and leaves it in the state it was found in, also when the
// deletion fails.
void TNvxTable::EmptyTable() {
  const bool openedHere = !Active();
  if (openedHere) Open();
  try {
    CheckBrowseMode();
    const int16_t emptied = NvxCursorDeleteAll(CursorHandle());
    if (emptied < 0) NvxRaiseApiErrorFmt(SessionHandle(), kEmptyingTable, NvxAnsiToUtf8(tableName_), emptied);
    // The record the cursor stood on is gone, so the data set is positioned anew. This matters
    // when the table was already open and stays open.
    First();
  } catch (...) {
    if (openedHere) Close();
    throw;
  }
  if (openedHere) Close();
}

// Needs a closed component, then closes the database object's tables before asking the engine to
// delete.
void TNvxTable::DeleteTable() {
  CheckInactive();
  OpenDatabase();
  GetDatabase().CloseTables();
  // Cleared right after CloseTables, so that no later call uses a handle from before it.
  tableHandle_ = 0;
  const int16_t deleted =
      NvxDeleteTable(SessionHandle(), NvxAnsiToWide(tableName_).c_str(), TableKey.c_str());
  if (deleted < 0) NvxRaiseApiErrorFmt(SessionHandle(), kDeletingTable, NvxAnsiToUtf8(tableName_), deleted);
}

// ---- indexes

void TNvxTable::CreateIndexFromDef(std::string_view Name, std::string_view Fields, std::string_view DescFields,
                                   platform::dataset::TIndexOptions Options) {
  // Expects tableHandle_ to be open: CreateTableIndexes and AddIndex see to that first. The engine
  // gets the normalized name, while an error shows the name the caller gave.
  const std::string name = NormalizeIndexName(Name);
  const std::string description = NvxIndexFieldsDescription(Fields, Options, DescFields);
  // Routes the engine's progress calls to this component. The destructor puts the previous data
  // set back even when the raise below leaves the method.
  const TNvxProgressScope progress(*this);
  const int16_t created = NvxTableCreateIndex(tableHandle_, name.c_str(), description.c_str(),
                                              Options.Contains(TIndexOption::ixUnique) ? 1 : 0, capacity_,
                                              &NvxDataSetProgressCallback);
  if (created < 0) NvxRaiseApiErrorFmt(SessionHandle(), kCreatingIndex, std::string(Name), created);
}

// Adds one index, opening the table for the time of the call if it was closed.
void TNvxTable::AddIndex(std::string_view Name, std::string_view Fields, std::string_view DescFields,
                         platform::dataset::TIndexOptions Options) {
  const bool openedHere = !Active();
  if (openedHere) Open();
  try {
    CreateIndexFromDef(Name, Fields, DescFields, Options);
  } catch (...) {
    // Marks the definitions as out of date on failure as well as on success, so the list is not
    // taken as current after an attempt.
    indexDefs_.SetUpdated(false);
    if (openedHere) Close();
    throw;
  }
  indexDefs_.SetUpdated(false);
  if (openedHere) Close();
}

// Opens only the table handle, not the data set, and leaves that handle open. A failed drop raises
// before SetUpdated, so the definitions then keep their state.
void TNvxTable::DeleteIndex(std::string_view Name) {
  OpenTableHandle();
  const std::string name = NormalizeIndexName(Name);
  const int16_t dropped = NvxTableDropIndex(tableHandle_, name.c_str());
  if (dropped < 0) NvxRaiseApiErrorFmt(SessionHandle(), kDeletingIndex, std::string(Name), dropped);
  indexDefs_.SetUpdated(false);
}

// Unlike AddIndex it does not open a closed table but raises. The set of indexes stays the same,
// so the definitions are not marked as out of date.
void TNvxTable::RebuildIndex(std::string_view Name) {
  CheckActive();
  const std::string name = NormalizeIndexName(Name);
  const TNvxProgressScope progress(*this);
  const int16_t rebuilt = NvxTableRebuildIndexes(tableHandle_, name.c_str(), &NvxDataSetProgressCallback);
  if (rebuilt < 0) NvxRaiseApiErrorFmt(SessionHandle(), kRebuildingIndex, std::string(Name), rebuilt);
}

void TNvxTable::CreateFulltextIndex(std::string_view Name, std::string_view Fields, std::string_view Dictionary) {
  OpenTableHandle();
  // The views need not end in a null character, so they are copied into strings before c_str()
  // goes to the engine. The name is passed as given, without NormalizeIndexName.
  const std::string name(Name), fields = CommaList(Fields), dictionary(Dictionary);
  const TNvxProgressScope progress(*this);
  const int16_t created = NvxTableCreateFulltextIndex(tableHandle_, name.c_str(), fields.c_str(), dictionary.c_str(),
                                                      &NvxDataSetProgressCallback);
  if (created < 0) NvxRaiseApiErrorFmt(SessionHandle(), kCreatingFulltextIndex, name, created);
  fulltextIndexDefs_.SetUpdated(false);
}

} // namespace nvx::dataset
