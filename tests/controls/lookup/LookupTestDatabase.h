#pragma once
// A temporary database for the lookup, relation and memo controls: table
// "Partner" (Name, the key of its records K1, K2, K3), and table "Akten"
// with a link column to it, a relation column over it, a text column and two
// memo columns; one record whose relation lists K1, K2 and K3. A data set
// over "Akten" with a data source, and a fresh read through the engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"
#include "tests/support/TempDir.h"

namespace controls::test {

class LookupTableTest : public testing::Test {
protected:
  LookupTableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~LookupTableTest() override {
    source.SetDataSet(nullptr);
    partner.reset();
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir.File("private");
    const std::string location = dir.File("db");
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [&](int16_t session) {
      apitest::TTableDefinition partners;
      partners.Spec.Name = "Partner";
      partners.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Id", ctRecordId, 1, "Name")};
      ASSERT_EQ(partners.Create(session), 0);
      apitest::TTableDefinition files;
      files.Spec.Name = "Akten";
      files.Spec.Level = 5;
      files.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1),
                       datasettest::Nullable(apitest::ColumnSpec("Titel", ctString, 40)),
                       datasettest::Nullable(apitest::ColumnSpec("Partner", ctLink, 0, "Partner")),
                       datasettest::Nullable(apitest::ColumnSpec("Partners", ctRelation, 0, "Partner")),
                       datasettest::Nullable(apitest::ColumnSpec("Notiz", ctMemo)),
                       datasettest::Nullable(apitest::ColumnSpec("Bericht", ctMemo))};
      ASSERT_EQ(files.Create(session), 0);
      datasettest::FillTextColumn(session, u"Partner", "Name", {"K1", "K2", "K3"});
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    table = NewTable("Akten");
    table->Open();
    table->Append();
    table->FieldByName("Titel").SetAsString("erste");
    table->FieldByName("Partners").SetAsString("K1/K2/K3");
    table->FieldByName("Notiz").SetAsString("eine Notiz");
    table->Post();
    table->First();
    source.SetDataSet(table.get());
  }

  std::unique_ptr<nvx::dataset::TNvxTable> NewTable(const char* Name) const {
    auto result = std::make_unique<nvx::dataset::TNvxTable>();
    result->SetDatabaseName("Db");
    result->SetTableName(Name);
    return result;
  }

  // Column of the first record of "Akten" as a fresh data set reads it.
  std::string Stored(const char* Column) const {
    auto reader = NewTable("Akten");
    reader->Open();
    reader->First();
    if (reader->Eof()) return "<no record>";
    const platform::dataset::TField& field = reader->FieldByName(Column);
    return field.IsNull() ? std::string() : field.GetAsString();
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  std::unique_ptr<nvx::dataset::TNvxTable> partner;
  platform::dataset::TDataSource source;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

} // namespace controls::test
