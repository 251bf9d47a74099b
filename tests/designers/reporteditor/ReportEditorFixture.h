/*
 * Gives each test its own page manager, engine session, customer table, scripting host and bare
 * report file, with the files in one temporary folder. The constructor swaps the page manager,
 * starts the engine and redirects the configuration folder; SetUp then builds database, table and
 * host, each relying on the one before. Open passes raw pointers to the table and the host into an
 * editor, so a test must let go of its editors before the fixture is destroyed. The destructor
 * takes things down in reverse and restores the page manager and the environment variable.
 */
#pragma once
// The report editor's tests: a database with a customer table (its index
// "NachName"), the scripting host, and report files in a temporary folder.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "designers/reporteditor/LmxReportFrm.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "tests/support/TempDir.h"

namespace reporteditortest {

struct TCustomer {
  const char* Name;
  const char* Ort;
};
// Both texts have to fit the string columns of size 30 created below.
inline constexpr TCustomer kCustomers[] = {{"Albers", "Bonn"}, {"Schulze", "Berlin"}, {"Weber", "Dachau"}};

inline std::vector<uint8_t> FileBytes(const std::string& Path) {
  // A file that cannot be opened gives an empty vector, so callers check the size before they look
  // at single bytes.
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

class ReportEditorFixture : public ::testing::Test {
protected:
  // The swap happens in the initialiser list, before NvxEngStart, so the engine starts on this
  // test's own page manager.
  ReportEditorFixture() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
    // The editor keeps its grid and unit in the registry file there.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfigHome_ = old;
    // The old value was copied into a string first, because setenv may invalidate the pointer that
    // getenv returned.
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
  }
  ~ReportEditorFixture() override {
    // Users go before what they use: the host, then the table, then its database, then the engine.
    // The old page manager returns only after the engine has stopped working with the current one.
    host_.reset();
    NvxEasyFreeAllCompilers();
    table_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
    // The optional tells a variable that was unset from one set to an empty text; an unset one
    // must be removed again.
    if (oldConfigHome_) setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  void SetUp() override {
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetName("Berichte");
    database_->SetLocation(dir_.File("db"));
    database_->SetPrivateDir(dir_.File("private"));
    database_->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database_->CatalogueFlag = 1;
    database_->CatalogueKind = 1;
    database_->CreateDatabase();
    database_->SetConnected(true);
    // The table is created through the session handle, so the database has to be connected by now.
    CreateCustomerTable(database_->SessionHandle());
    table_ = std::make_unique<nvx::dataset::TNvxTable>();
    table_->SetName("Kunden");
    table_->SetDatabaseName("Berichte");
    table_->SetTableName("Kunden");
    table_->Open();
    for (const TCustomer& customer : kCustomers) {
      table_->Append();
      table_->FieldByName("Name").SetAsString(customer.Name);
      table_->FieldByName("Ort").SetAsString(customer.Ort);
      table_->Post();
    }
    // Added after the rows, so the index is built over the three customers already stored.
    table_->AddIndex("NachName", "Name", "", {});
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "Berichte";
    host_->SearchPaths = dir_.Path().string();
    host_->Open();
    // Only the header is written, with no strings and no body; the editor opens such a file as an
    // empty report.
    WriteBytes(ReportFile(), {'W', 'N', 'V', 'X', 'R', 'P', 59, 0});
  }

  static void CreateCustomerTable(int16_t Session) {
    // The braces zero the whole structure, so fields not set below hold 0 and the copied name
    // stays terminated.
    NvxTableSpec spec{};
    std::strcpy(spec.name, "Kunden");
    spec.level = 5;
    const struct {
      const char* Name;
      uint16_t Type;
      int32_t Size;
    } columns[] = {{"Nr", NVX_RECORD_ID, 1}, {"Name", NVX_STRING, 30}, {"Ort", NVX_STRING, 30}};
    std::vector<NvxColumnInfo> infos(std::size(columns));
    for (size_t i = 0; i < infos.size(); ++i) {
      std::strcpy(infos[i].name, columns[i].Name);
      infos[i].type = columns[i].Type;
      infos[i].size = columns[i].Size;
    }
    ASSERT_GE(NvxCreateTable(Session, reinterpret_cast<const uint8_t*>(&spec), u"", static_cast<int16_t>(infos.size()),
                             reinterpret_cast<const uint8_t*>(infos.data()), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
  }

  std::string ReportFile() const { return dir_.File("Kunden.ber"); }

  // An editor over File, shown offscreen; null when it refused the file.
  std::unique_ptr<designers::TLmxReportForm> Open(const std::string& File) {
    auto form = designers::OpenReportEditor(nullptr, File, {table_.get()}, "Kunden", host_.get());
    if (form) {
      form->ElementName = "Kunden.Liste";
      form->show();
    }
    return form;
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes last.
  nvxtest::TempDir dir_;
  std::optional<std::string> oldConfigHome_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<nvx::dataset::TNvxTable> table_;
  std::unique_ptr<TNvxEasyScripting> host_;
};

} // namespace reporteditortest
