#pragma once
// The real scripting host for the editor's tests: the engine started in a
// temporary folder, a directory database "ModuleDb" with a table Kunden
// (Nr, Name), an open host, and a helper that compiles modules into a
// program and loads it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/system/NvxSystemClasses.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace sourceeditortest {

class SourceHostTest : public ::testing::Test {
protected:
  SourceHostTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~SourceHostTest() override {
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    database.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetName("ModuleDb");
    database->SetLocation(dir.File("db"));
    database->SetPrivateDir(dir.File("private"));
    database->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database->CatalogueFlag = 1;
    database->CatalogueKind = 1;
    database->CreateDatabase();
    database->SetConnected(true);
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30)};
    ASSERT_EQ(kunden.Create(database->SessionHandle()), 0);
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "ModuleDb";
    host->SearchPaths = dir.Path().string();
    host->Open();
  }

  // A new data-set table over Kunden, opened.
  std::unique_ptr<nvx::dataset::TNvxTable> KundenTable() const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("ModuleDb");
    table->SetTableName("Kunden");
    return table;
  }

  // Writes a module into the test's folder: its path.
  std::string Source(const std::string& Name, const std::string& Text) const {
    const std::string path = dir.File(Name);
    nvxtest::WriteText(path, Text);
    return path;
  }

  // Compiles the modules into "app.prg" and loads it.
  void BuildAndLoad(const std::vector<std::string>& Files) {
    host->ClearModules();
    for (const std::string& file : Files) host->AddModule("Kunden", "", file);
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database;
  std::unique_ptr<TNvxEasyScripting> host;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

} // namespace sourceeditortest
