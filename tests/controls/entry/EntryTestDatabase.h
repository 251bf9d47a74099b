#pragma once
// A temporary database for the data-bound controls: table "Werte" with one
// column per type the entry controls show and two records, a data set over
// it with a data source, and a fresh read of a stored record through the
// engine (what is on disk, not what the data set holds).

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
#include "tests/support/TempDir.h"

namespace controls::test {

class EntryTableTest : public testing::Test {
protected:
  EntryTableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~EntryTableTest() override {
    source.SetDataSet(nullptr);
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir.File("private");
    const std::string location = dir.File("db");
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [&](int16_t session) {
      apitest::TTableDefinition values;
      values.Spec.Name = "Werte";
      values.Spec.Level = 5;
      values.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1),   apitest::ColumnSpec("Text", ctString, 40),
                        apitest::ColumnSpec("Zahl", ctLongInt),     apitest::ColumnSpec("Betrag", ctFloat),
                        apitest::ColumnSpec("Datum", ctDate),       apitest::ColumnSpec("Zeit", ctTime),
                        apitest::ColumnSpec("Stempel", ctTimeStamp), apitest::ColumnSpec("JaNein", ctBoolean)};
      for (TNvxColumnInfoRec& column : values.Columns) column.Attributes = 0x28; // may be NULL
      ASSERT_EQ(values.Create(session), 0);
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    table = NewTable();
    table->Open();
    table->Append();
    table->FieldByName("Text").SetAsString("erster");
    table->FieldByName("Zahl").SetAsInteger(7);
    table->FieldByName("Betrag").SetAsString("3,14159");
    table->FieldByName("Zeit").SetAsString("12:30");
    table->FieldByName("JaNein").SetAsBoolean(true);
    table->Post();
    table->Append();
    table->FieldByName("Text").SetAsString("zweiter"); // every other column null
    table->Post();
    table->First();
    source.SetDataSet(table.get());
  }

  std::unique_ptr<nvx::dataset::TNvxTable> NewTable() const {
    auto result = std::make_unique<nvx::dataset::TNvxTable>();
    result->SetDatabaseName("Db");
    result->SetTableName("Werte");
    return result;
  }

  // Column of record Nr as a fresh data set reads it: its text, "<null>" for null.
  std::string Stored(int32_t Nr, const char* Column) const {
    auto reader = NewTable();
    reader->Open();
    for (reader->First(); !reader->Eof(); reader->Next()) {
      if (reader->GetRecordNumber() != Nr) continue;
      const platform::dataset::TField& field = reader->FieldByName(Column);
      return field.IsNull() ? std::string("<null>") : field.GetAsString();
    }
    return "<no record>";
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  platform::dataset::TDataSource source;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

} // namespace controls::test
