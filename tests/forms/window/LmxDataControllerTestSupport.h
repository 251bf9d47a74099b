#pragma once
// A directory database with a table "Kunden" (Nr, Name, Ort, PLZ) of a given
// size filled through the engine interface, open as a data-set table, and
// calls of the record commands as a program makes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "forms/window/LmxDataController.h"
#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "foundation/NvxPageMan.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvx::forms::controllertest {

inline constexpr const char* kCities[] = {"Berlin", "München", "Hamburg", "Köln", "Bremen"};

// Record i (1-based): Name "K<i>", Ort one of kCities, PLZ spread over
// 0..99998.
inline int32_t PlzOf(int32_t I) { return static_cast<int32_t>((static_cast<int64_t>(I) * 7919) % 99999); }

// The engine interface started on a page manager of its own, and a folder.
class ControllerEngineTest : public ::testing::Test {
protected:
  ControllerEngineTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~ControllerEngineTest() override {
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }
  static std::string LastError(int16_t Session) { return apitest::LastEngineError(Session); }

  nvxtest::TempDir dir;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

class ControllerTableTest : public ControllerEngineTest {
protected:
  void SetUp() override {
    database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetName("CtlDb");
    database->SetLocation(dir.File("db"));
    database->SetPrivateDir(dir.File("private"));
    database->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database->CatalogueFlag = 1;
    database->CatalogueKind = 1;
    database->CreateDatabase();
    database->SetConnected(true);
    session = database->SessionHandle();
  }

  void TearDown() override {
    table.reset();
    database.reset();
  }

  // Creates Name ("Kunden") with Count records and an index "NachPlz" on PLZ, and
  // opens it as the controller's data set.
  void OpenKunden(int32_t Count, const std::string& Name = "Kunden") {
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = Name;
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 20),
                      apitest::ColumnSpec("Ort", ctString, 20), apitest::ColumnSpec("PLZ", ctLongInt)};
    ASSERT_EQ(kunden.Create(session), 0) << LastError(session);
    const std::u16string wideName(Name.begin(), Name.end());
    const int16_t handle = NvxOpenTable(session, wideName.c_str(), u"", 0x0F, 0, 1);
    ASSERT_GT(handle, 0) << LastError(session);
    const int16_t cursor = NvxCursorOpen(handle, "Fill");
    ASSERT_GT(cursor, 0);
    for (int32_t i = 1; i <= Count; ++i) {
      ASSERT_EQ(NvxCursorInsert(cursor), 0);
      apitest::RecordBuffer record(cursor);
      ASSERT_EQ(record.Read(), 0);
      record.SetText(2, "K" + std::to_string(i));
      record.SetText(3, NvxWideToAnsi(QString::fromUtf8(kCities[i % 5]).toStdU16String()));
      record.SetInteger(4, PlzOf(i));
      ASSERT_EQ(record.Write(), 0);
      ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session);
    }
    ASSERT_EQ(NvxTableCreateIndex(handle, "NachPlz", "PLZ", 0, 0, nullptr), 0) << LastError(session);
    ASSERT_EQ(NvxCursorClose(cursor), 0);
    table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("CtlDb");
    table->SetTableName(Name);
    table->Open();
    table->First();
    controller.SetDataSet(table.get());
  }

  int16_t Cursor() const { return table->CursorHandle(); }

  std::set<int32_t> Marks() const {
    std::vector<int32_t> numbers(static_cast<size_t>(NvxCursorGetMarkCount(Cursor())));
    const int32_t n = NvxCursorGetMarks(Cursor(), numbers.data(), static_cast<int32_t>(numbers.size()));
    numbers.resize(static_cast<size_t>(std::max(n, 0)));
    return {numbers.begin(), numbers.end()};
  }

  void MarkRecords(const std::vector<int32_t>& Numbers) {
    ASSERT_EQ(NvxCursorClearMarks(Cursor()), 0);
    ASSERT_EQ(NvxCursorAddMarks(Cursor(), Numbers.data(), static_cast<int32_t>(Numbers.size())), 0);
  }

  // Walks the whole table on a cursor of its own: the record numbers whose
  // PLZ is above Limit, and every Name.
  void ScanTable(int32_t Limit, std::set<int32_t>& Above, std::set<std::string>& Names) const {
    const int16_t scan = NvxCursorOpen(NvxCursorGetTable(Cursor()), "Scan");
    ASSERT_GT(scan, 0);
    for (int16_t step = NvxCursorFirst(scan); step >= 0; step = NvxCursorMove(scan, 1)) {
      apitest::RecordBuffer record(scan);
      ASSERT_EQ(record.Read(), 0);
      if (record.Integer(4) > Limit) Above.insert(NvxCursorGetRecordNumber(scan));
      Names.insert(record.Text(2));
    }
    ASSERT_EQ(NvxCursorClose(scan), 0);
  }

  // Calls command Id as a program does: result and Self cells, then the
  // arguments; the Error, with the result cell in Result.
  struct TCall {
    int16_t Error = 0;
    int64_t Result = 0;
    std::u16string Text;
  };
  TCall Call(uint16_t Id, const std::vector<int64_t>& Ints = {}, const std::u16string* Text = nullptr) {
    TUserStackBuilder builder;
    builder.Begin();
    EXPECT_EQ(builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushInt64(0), 0);
    if (Text != nullptr) {
      EXPECT_EQ(builder.PushText(*Text), 0);
    }
    for (int64_t value : Ints) {
      EXPECT_EQ(builder.PushInt64(value), 0);
    }
    TUserStack stack = builder.Stack();
    TCall call;
    controller.EasyCommand(kLmxWriteGroup, Id, call.Error, stack, true);
    call.Result = stack[0].Kind == kCellText ? 0 : stack[0].Int64();
    if (stack[0].Kind == kCellText) call.Text = stack.Text(0);
    return call;
  }
  TCall CallText(uint16_t Id, const std::u16string& Text, const std::vector<int64_t>& Ints = {}) {
    return Call(Id, Ints, &Text);
  }

  static constexpr uint16_t kLmxWriteGroup = 235;

  std::unique_ptr<nvx::dataset::TNvxDatabase> database;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  TLmxDataController controller;
  int16_t session = 0;
};

// The table of ControllerTableTest with 3 records ("K1" first) and a
// scripting host whose module works on it.
class ControllerHostTest : public ControllerTableTest {
protected:
  void SetUp() override {
    ControllerTableTest::SetUp();
    OpenKunden(3);
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "CtlDb";
    host->SearchPaths = dir.Path().string();
    host->Open();
    module.Scripting = host.get();
    module.PrimaryTable = table.get();
    module.TableHandles = {table->CursorHandle()};
  }
  void TearDown() override {
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
    ControllerTableTest::TearDown();
  }

  // Compiles module text as "m.mod" and runs it.
  void RunProgram(const std::string& Text) {
    nvxtest::WriteText(dir.File("m.mod"), Text);
    host->ClearModules();
    host->AddModule("Kunden", "", dir.File("m.mod"));
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
    module.FileName = dir.File("m.mod");
    module.RunProcedure(1, dir.File("out.txt"), false);
  }

  std::unique_ptr<TNvxEasyScripting> host;
  TNvxEasyModule module;
};

} // namespace nvx::forms::controllertest
