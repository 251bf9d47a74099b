/*
 * Swaps in a page manager of its own, starts the engine, builds an empty "Kunden" table on disk
 * and opens it through a database component named "Ziel". Tests take rows from Customers, store
 * them with Append and compare what Rows reads back. Rows opens a second table component under the
 * same database name, so it works only while the fixture's database component lives.
 */
#include "tests/designers/batchmove/WizardTestTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"

namespace nvxtest {

namespace {

// A void function of its own, because the ASSERT macros leave by a plain return, which a
// constructor does not allow.
void WizardMakeTable(const TempDir& Dir) {
  ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(Dir, [&](int16_t session) {
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30),
                      apitest::ColumnSpec("Ort", ctString, 30), apitest::ColumnSpec("Menge", ctLongInt)};
    for (TNvxColumnInfoRec& column : kunden.Columns) column.Attributes = 0x28; // may be NULL
    ASSERT_EQ(kunden.Create(session), 0);
  }));
}

} // namespace

TWizardTestTable::TWizardTestTable()
    : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
  EXPECT_EQ(NvxEngStart(), 0);
  WizardMakeTable(dir_);
  database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
  database_->SetDatabaseName("Ziel");
  database_->SetLocation(dir_.File("db"));
  database_->SetPrivateDir(dir_.File("private"));
  table_ = std::make_unique<nvx::dataset::TNvxTable>();
  table_->SetDatabaseName("Ziel");
  table_->SetTableName("Kunden");
  table_->Open();
}

TWizardTestTable::~TWizardTestTable() {
  // Takes down in reverse: table, database, engine, and only then the former page manager. The
  // folder, a member, is deleted after this body, when nothing holds its files any more.
  table_.reset();
  database_.reset();
  NvxEngStop();
  NvxReplacePageManager(std::move(savedManager_));
}

// Count 6 gives the four fixed rows, then {"Kunde 5", "Gießen", 104} and {"Kunde 6", "Gießen",
// 105}; Count 0 gives none.
std::vector<TWizardCustomer> TWizardTestTable::Customers(int Count) {
  const std::vector<TWizardCustomer> first = {
      {"Müller", "Köln", 3}, {"O'Brien \"Jr\"", "Straße; Nord", 5}, {"Schäfer", "Übach", 7}, {"", "Fürth", 11}};
  std::vector<TWizardCustomer> rows;
  for (int i = 0; i < Count; ++i)
    rows.push_back(i < int(first.size()) ? first[size_t(i)]
                                         : TWizardCustomer{"Kunde " + std::to_string(i + 1), "Gießen", 100 + i});
  return rows;
}

void TWizardTestTable::Append(const std::vector<TWizardCustomer>& Rows) {
  for (const TWizardCustomer& row : Rows) {
    table_->Append();
    // An empty name is left unassigned instead of being stored as an empty text; Rows shows a NULL
    // as "-".
    if (!row.Name.empty()) table_->FieldByName("Name").SetAsWideString(NvxUtf8ToUtf16(row.Name));
    table_->FieldByName("Ort").SetAsWideString(NvxUtf8ToUtf16(row.Ort));
    table_->FieldByName("Menge").SetAsInteger(row.Menge);
    table_->Post();
  }
}

std::vector<std::string> TWizardTestTable::Rows() const {
  nvx::dataset::TNvxTable reader;
  reader.SetDatabaseName("Ziel");
  reader.SetTableName("Kunden");
  reader.Open();
  std::vector<std::string> rows;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    std::string row;
    for (const char* column : {"Nr", "Name", "Ort", "Menge"}) {
      const platform::dataset::TField& field = reader.FieldByName(column);
      // The separator depends on the row so far being non-empty, which holds after "Nr": it yields
      // a number or "-".
      row += (row.empty() ? "" : "|") + (field.IsNull() ? std::string("-") : NvxUtf16ToUtf8(field.GetAsWideString()));
    }
    rows.push_back(row);
  }
  return rows;
}

} // namespace nvxtest
