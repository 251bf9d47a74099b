/*
 * Sets up and takes down the surroundings of a host test, from the database through the table and
 * the host to the module, each step using the one before. A derived fixture calls SetUp first, may
 * register its own classes, writes sources with Source and hands them to BuildAndLoad, which
 * compiles, loads and points the module at one of them. The free functions serve the registered
 * classes: Member and Records describe their members as bytes, and SetCellText returns a text from
 * a handler. Teardown also resets state that outlives a single fixture.
 */
#pragma once
// The scripting host over a real project folder: the engine interface
// started, a directory database "ProjectDb" connected through its component
// with a table Kunden (Nr, Name, Menge; Meier 7, Schulz 2, Nagel 0) open as a
// data-set table, and an open host whose module points at that table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "language/values/Nvx02Classes.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"

namespace hosttest {

// A member record as a host declares it.
inline std::vector<uint8_t> Records(const std::vector<THostMemberRecord>& Members) {
  // Records lie back to back at a fixed size, the one with index i at i times that size. An empty
  // list gives an empty vector.
  std::vector<uint8_t> bytes(Members.size() * kHostMemberRecordSize);
  for (size_t i = 0; i < Members.size(); ++i)
    WriteHostMemberRecord(Members[i], std::span<uint8_t, kHostMemberRecordSize>(bytes.data() + i * kHostMemberRecordSize,
                                                                             kHostMemberRecordSize));
  return bytes;
}

// An empty Result describes a member that returns nothing. Required is the number of arguments a
// call has to give.
inline THostMemberRecord Member(uint16_t Id, std::string Name, std::string Parameters, std::string Result,
                                bool Property = false, uint16_t Required = 0) {
  THostMemberRecord record;
  record.Number = Id;
  record.Name = std::move(Name);
  record.Parameters = std::move(Parameters);
  record.ResultType = std::move(Result);
  record.Flags = Property ? 1 : 0;
  record.RequiredArgCount = Required;
  return record;
}

// The text a handler writes into a cell (NvxSetWideString's way).
inline void SetCellText(TUserStack& Stack, int32_t Cell, std::u16string_view Text) {
  // Taken by reference: the text goes into the cell's own buffer and the cell is then pointed at
  // it, which would be lost on a copy.
  TUserStackCell& cell = Stack[Cell];
  char16_t* buffer = cell.TextBuffer();
  (void)SetWideResult(buffer, Text, 0);
  cell.SetPointer(buffer);
}

class HostTest : public apitest::ApiTest {
protected:
  void SetUp() override {
    database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetName("ProjectDb");
    database->SetLocation(dir.File("db"));
    database->SetPrivateDir(dir.File("private"));
    database->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database->CatalogueFlag = 1;
    database->CatalogueKind = 1;
    database->CreateDatabase();
    database->SetConnected(true);
    // Read only once the database is connected; creating the table and reading the last error both
    // go through this handle.
    session = database->SessionHandle();
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30),
                      apitest::ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(kunden.Create(session), 0) << LastError(session);
    table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName("Kunden");
    table->Open();
    for (const auto& [name, menge] : std::vector<std::pair<std::string, int>>{{"Meier", 7}, {"Schulz", 2}, {"Nagel", 0}})
      AppendKunde(name, menge);
    // Appending has moved the cursor, so it goes back to the first record before the tests start.
    table->First();
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "ProjectDb";
    host->SearchPaths = dir.Path().string();
    host->Open();
    // The module only borrows the host and the table, which the fixture owns. A test that resets
    // the host must not use the module afterwards.
    module.Scripting = host.get();
    module.PrimaryTable = table.get();
    module.TableHandles = {table->CursorHandle()};
  }

  // Takes things down against the order of SetUp: the host goes before the compilers, the table
  // before its database. Resetting an already empty host does nothing, so a test may drop it
  // earlier.
  void TearDown() override {
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
    table.reset();
    database.reset();
  }

  // The order matters: insert opens a new record, the buffer is read, changed and written back,
  // and only the post stores it. Fields 2 and 3 are Name and Menge, counted from 1 in the column
  // list; Nr is not set here.
  void AppendKunde(const std::string& Name, int Menge) {
    const int16_t cursor = table->CursorHandle();
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(2, Name);
    record.SetInteger(3, Menge);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session);
  }

  // Writes a source file into the project folder: its path.
  std::string Source(const std::string& Name, const std::string& Text) {
    const std::string path = dir.File(Name);
    nvxtest::WriteText(path, Text);
    return path;
  }

  // Compiles the files into "app.prg", loads it and points the module at File.
  void BuildAndLoad(const std::vector<std::string>& Files, const std::string& File) {
    // Drops the modules of an earlier call, so the program consists of exactly the given files.
    host->ClearModules();
    for (const std::string& file : Files) host->AddModule("Kunden", "", dir.File(file));
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
    module.FileName = dir.File(File);
  }

  std::unique_ptr<nvx::dataset::TNvxDatabase> database;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  std::unique_ptr<TNvxEasyScripting> host;
  TNvxEasyModule module;
  int16_t session = 0;
};

} // namespace hosttest
