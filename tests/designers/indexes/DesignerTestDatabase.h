#pragma once
// A real database in a temporary folder for the table tools' tests: the
// database component "Db" over it, tables made through the data set with
// the columns and records a test names, and the engine's own view of a
// table (record count, index definition) read through the interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "tests/support/TempDir.h"

namespace designers::test {

struct TColumn {
  std::string Name;
  nvx::dataset::TNvxDataType Type;
  int32_t Size = 0;
  std::string Specification = {};
};

class DesignerDatabaseTest : public testing::Test {
protected:
  DesignerDatabaseTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DesignerDatabaseTest() override {
    tables_.clear();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const int16_t session = NvxCreateSession("");
    ASSERT_GT(session, 0);
    location_ = dir.File("db");
    ASSERT_EQ(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location_.c_str(), 1, 1, u""), 0);
    ASSERT_EQ(NvxDeleteSession(session), 0);
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(location_);
    database_->SetPrivateDir(dir.File("private"));
  }

  // Creates the table through the data set and gives it the records (one
  // text per column, in column order; "" leaves a column empty); the
  // component returned is closed.
  nvx::dataset::TNvxTable& MakeTable(const std::string& Name, const std::vector<TColumn>& Columns, int16_t Level = 4,
                                     const std::vector<std::vector<std::string>>& Records = {}) {
    auto table = NewTable(Name);
    table->SetTableLevel(Level);
    for (const TColumn& column : Columns)
      table->FieldDefsNvx().Add(column.Name, column.Type, false, column.Size).SetSpecification(column.Specification);
    table->CreateTable();
    if (!Records.empty()) {
      table->Open();
      for (const std::vector<std::string>& record : Records) {
        table->Append();
        for (size_t i = 0; i < record.size() && i < Columns.size(); ++i)
          if (!record[i].empty()) table->FieldByName(Columns[i].Name).SetAsString(record[i]);
        table->Post();
      }
      table->Close();
    }
    tables_.push_back(std::move(table));
    return *tables_.back();
  }

  std::unique_ptr<nvx::dataset::TNvxTable> NewTable(const std::string& Name) const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(Name);
    return table;
  }

  // The engine's definition text of an index of the table ("" when it has none).
  static std::string IndexDefinition(nvx::dataset::TNvxTable& Table, const std::string& Index) {
    Table.OpenTableHandle();
    std::array<char, 1025> text{};
    if (NvxGetIndexDefinition(Table.TableHandle(), Index.c_str(), text.data(), 1024, 1, 0) < 0) return {};
    return text.data();
  }

  static int32_t RecordCount(nvx::dataset::TNvxTable& Table) {
    Table.OpenTableHandle();
    return NvxTableGetRecordCount(Table.TableHandle());
  }

  // The table's index names and definitions as a fresh component reads them.
  std::vector<std::pair<std::string, std::string>> IndexList(const std::string& Name) const {
    auto reader = NewTable(Name);
    reader->UpdateIndexDefs();
    std::vector<std::pair<std::string, std::string>> list;
    for (int32_t i = 0; i < reader->IndexDefs().Count(); ++i) {
      const platform::dataset::TIndexDef& def = reader->IndexDefs().Items(i);
      list.emplace_back(def.Name(), def.Fields() + "|" + def.DescFields() + "|" + def.Expression());
    }
    return list;
  }

  nvxtest::TempDir dir;
  std::string location_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::vector<std::unique_ptr<nvx::dataset::TNvxTable>> tables_;
};

} // namespace designers::test
