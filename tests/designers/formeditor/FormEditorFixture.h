#pragma once
// A small real database for the designers' form tests: a folder database
// "Test" in the test's temporary folder holding the table Kunden (one column
// per element type the palette and the editor meet) with two records, and
// the standard form over it written as a form file.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxPageMan.h"
#include "forms/model/LmxMask.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/support/TempDir.h"

namespace formeditortest {

using nvx::dataset::TNvxDataType;

struct TColumn {
  const char* Name;
  TNvxDataType Type;
  int32_t Size;
};

// Kunden's columns in order.
inline const std::vector<TColumn>& KundenColumns() {
  static const std::vector<TColumn> columns = {
      {"Nr", TNvxDataType::dtAutoInc, 0},     {"Name", TNvxDataType::dtString, 30},
      {"Geburtstag", TNvxDataType::dtDate, 0}, {"Aktiv", TNvxDataType::dtBoolean, 0},
      {"Betrag", TNvxDataType::dtFloat, 0},   {"Notiz", TNvxDataType::dtMemo, 0},
      {"Bild", TNvxDataType::dtBlob, 0},
  };
  return columns;
}

class TFormDatabase {
public:
  TFormDatabase() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~TFormDatabase() {
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }
  TFormDatabase(const TFormDatabase&) = delete;
  TFormDatabase& operator=(const TFormDatabase&) = delete;

  // Makes the database and Kunden; call from SetUp (ASSERTs inside).
  void Make() {
    const std::string privateDir = dir.File("private");
    const std::string location = dir.File("db");
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Test");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName("Test");
    table.SetTableName("Kunden");
    table.SetTableLevel(5);
    for (const TColumn& column : KundenColumns())
      table.FieldDefsNvx().Add(column.Name, column.Type, false, column.Size);
    table.CreateTable();
    table.Open();
    for (const char* name : {"Anna", "Bert"}) {
      table.Append();
      table.FieldByName("Name").SetAsString(name);
      table.Post();
    }
    table.Close();
  }

  std::unique_ptr<nvx::dataset::TNvxTable> NewTable() const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Test");
    table->SetTableName("Kunden");
    return table;
  }

  // The standard form over Kunden's columns, saved as Name in the folder.
  std::string WriteStandardForm(const std::string& Name) const {
    std::vector<nvx::forms::TLmxColumnInfo> columns;
    for (const TColumn& column : KundenColumns()) columns.push_back({column.Name, column.Type, 2, {}});
    nvx::forms::TLmxMask form;
    form.BuildStandardForm(&columns);
    const std::string file = dir.File(Name);
    nvx::forms::SaveFormFile(form, file);
    return file;
  }

  nvxtest::TempDir dir;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

} // namespace formeditortest
