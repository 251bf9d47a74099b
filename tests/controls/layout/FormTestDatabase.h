#pragma once
// A temporary database for the layout and picture controls: table "Auswahl"
// with an enumeration, a text, a boolean and a blob column and one record,
// a data set over it with a data source, and a fresh read of the stored
// record through the engine (what is on disk, not what the data set holds).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/dataset/NvxBlobStream.h"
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

class FormTableTest : public testing::Test {
protected:
  FormTableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~FormTableTest() override {
    source.SetDataSet(nullptr);
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    privateDir_ = dir.File("private");
    location_ = dir.File("db");
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [&](int16_t session) {
      apitest::TTableDefinition values;
      values.Spec.Name = "Auswahl";
      values.Spec.Level = 5;
      values.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Farbe", ctEnum, 0, "Rot,Gruen,Blau"),
                        apitest::ColumnSpec("Stufe", ctString, 10), apitest::ColumnSpec("JaNein", ctBoolean),
                        apitest::ColumnSpec("Bild", ctBlob)};
      for (TNvxColumnInfoRec& column : values.Columns) column.Attributes = 0x28; // may be NULL
      ASSERT_EQ(values.Create(session), 0);
    }));
    database_ = NewDatabase("Db");
    table = NewTable();
    table->Open();
    table->Append();
    table->FieldByName("Stufe").SetAsString("mittel");
    table->Post();
    table->First();
    source.SetDataSet(table.get());
  }

  // Another database component (a session of its own) on the same files.
  std::unique_ptr<nvx::dataset::TNvxDatabase> NewDatabase(const std::string& Name) const {
    auto database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetDatabaseName(Name);
    database->SetLocation(location_);
    database->SetPrivateDir(privateDir_);
    return database;
  }

  std::unique_ptr<nvx::dataset::TNvxTable> NewTable(const std::string& Database = "Db") const {
    auto result = std::make_unique<nvx::dataset::TNvxTable>();
    result->SetDatabaseName(Database);
    result->SetTableName("Auswahl");
    return result;
  }

  // The column of the first record as a fresh data set reads it; "<null>" for null.
  std::string Stored(const char* Column) const {
    auto reader = NewTable();
    reader->Open();
    const platform::dataset::TField& field = reader->FieldByName(Column);
    return field.IsNull() ? std::string("<null>") : field.GetAsString();
  }

  // The blob column's bytes of the first record as a fresh data set reads them.
  std::vector<uint8_t> StoredBlob(const char* Column) const {
    auto reader = NewTable();
    reader->Open();
    nvx::dataset::TNvxBlobStream stream(reader->FieldByName(Column), platform::dataset::TBlobStreamMode::bmRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty()) stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  platform::dataset::TDataSource source;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::string location_;
  std::string privateDir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

} // namespace controls::test
