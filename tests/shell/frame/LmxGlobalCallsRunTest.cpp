// ":LmxGlobal" registered with the real scripting host, and statements run
// the frame's way: programs reach the members by name and by German alias
// (code page 1252 in the records), failed calls become run-time errors with
// their texts, and EndProg asks the frame to close once the run is over.
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxPageMan.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/frame/LmxGlobalCalls.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using shell::frame::TLmxCodeRunner;
using shell::frame::TLmxGlobalCalls;

namespace {

// The frame as the run sees it: it records what it is asked to do.
class RunFrame : public shell::frame::ILmxGlobalHost, public shell::frame::ILmxCodeRunHost {
public:
  QWidget* FrameWidget() override { return &frame; }
  QWidget* KeyTarget() override { return &frame; }
  bool CallActiveDataWindow(uint16_t, uint16_t, int16_t&, TUserStack&, bool) override { return false; }
  // One known form name is enough: the members that open forms ask here before they open a window.
  bool IsForm(const std::string& Name) override { return Name == "Kunden"; }
  void OpenFormWindow(const std::string& Name, bool ReuseOpen) override {
    done.push_back("open " + Name + (ReuseOpen ? " reuse" : " new"));
  }
  int64_t FindDataWindowObject(const std::string&, const std::string&) override { return 0; }
  int32_t ExecFormDialog(const std::string&, int32_t) override { return 0; }
  bool IsElement(const std::string&) override { return false; }
  bool IsReport(const std::string&) override { return false; }
  void PrintElement(const std::string&, int32_t, int32_t, const std::string&) override {}
  int64_t ProjectObject() override { return 0; }
  int64_t FamilyObject(int32_t) override { return 0; }
  int64_t FamilyElementObject(int64_t, int32_t) override { return 0; }
  int64_t FamilyIndexObject(int64_t, int32_t) override { return 0; }
  std::optional<shell::frame::TLmxObjectInfo> DescribeObject(int64_t) override { return std::nullopt; }
  std::string ProjectFileName() override { return {}; }
  void ChangeMasterPassword() override {}
  nvx::dataset::TNvxTable* TableByNumber(int32_t, std::unique_ptr<nvx::dataset::TNvxTable>&) override {
    return nullptr;
  }
  void Trace(const QString& Line) override { done.push_back("trace " + Line.toStdString()); }
  void AbortProgram() override { done.push_back("abort"); }
  QPrinter& Printer() override { return printer; }

  // The context, debugger and close requests go into the same list as the members' calls. The
  // tests compare the whole list, so an unexpected context switch or a wrong order fails them.
  void SetCurrentContext(nvx::forms::TLmxDataWindow*, TNvxEasyModule*) override { done.push_back("context"); }
  void SetDebuggerDisplay(bool On) override { done.push_back(On ? "debugger on" : "debugger off"); }
  void PostCloseRequest() override { done.push_back("close"); }
  // A script run-time error is recorded with its reason, another exception as "other". A test that
  // expects a reason therefore also checks the exception's type.
  void ShowScriptError(const std::exception& Error) override {
    const auto* runtime = dynamic_cast<const EEasyRuntime*>(&Error);
    done.push_back("error " + (runtime != nullptr ? runtime->Reason : std::string("other")));
  }

  QWidget frame;
  QPrinter printer;
  std::vector<std::string> done;
};

// A database "RunDb" with a table "Kunden" open as the module's primary
// table, and an open scripting host over it.
class LmxGlobalCallsRunTest : public ::testing::Test {
protected:
  // A fresh page manager is put in place before the engine starts, and the earlier one is kept for
  // the destructor to put back.
  LmxGlobalCallsRunTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Takes things down in the reverse order of their use: scripting host, compilers and system
  // classes, then the table, then its database, then the engine, and the page manager last.
  ~LmxGlobalCallsRunTest() override {
    // The host's handler calls into the member calls, which is declared later and so destroyed
    // earlier than host_. Without this reset the handler would outlive its target.
    host_.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
    table_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // The order matters: the table needs a connected database, the host opens over the database by
  // name, and the program can be compiled only after the classes it may use are registered.
  void SetUp() override {
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetName("RunDb");
    database_->SetLocation(dir_.File("db"));
    database_->SetPrivateDir(dir_.File("private"));
    database_->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database_->CatalogueFlag = 1;
    database_->CatalogueKind = 1;
    database_->CreateDatabase();
    database_->SetConnected(true);
    // The table is created through the session handle of the connected database and then opened
    // below as a dataset of its own.
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30)};
    ASSERT_EQ(kunden.Create(database_->SessionHandle()), 0);
    table_ = std::make_unique<nvx::dataset::TNvxTable>();
    table_->SetDatabaseName("RunDb");
    table_->SetTableName("Kunden");
    table_->Open();
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "RunDb";
    host_->SearchPaths = dir_.Path().string();
    host_->Open();
    // The module gets plain pointers; host_ and table_ keep the ownership and must stay alive
    // while statements run.
    module.Scripting = host_.get();
    module.PrimaryTable = table_.get();
    module.TableHandles = {table_->CursorHandle()};

    // The result types the records name are classes of the object model.
    for (const char* name : {"DataWnd", "Project", "Control"}) host_->RegisterEasyClass(name, "", {});
    // The records tell the compiler the members' names, aliases and parameters; the object
    // registered next under the same name carries out the calls.
    host_->RegisterEasyClass(":LmxGlobal", "", shell::frame::GlobalCallRecordBytes());
    host_->RegisterEasyObject(":LmxGlobal", [this](int16_t Group, int16_t Command, int16_t& Error, TUserStack& Stack,
                                                   bool ExtMode) { calls.GlobalCall(Group, Command, Error, Stack, ExtMode); });
    // A minimal module gives the statements a compiled program to run in. The same path is used
    // for AddModule and for module.FileName, which ties the two together.
    nvxtest::WriteText(dir_.File("m.mod"), "vardef n: Integer\nn := 1\n");
    host_->ClearModules();
    host_->AddModule("Kunden", "", dir_.File("m.mod"));
    host_->CompileProgram(dir_.File("app.prg"));
    host_->LoadProgram(dir_.File("app.prg"));
    module.FileName = dir_.File("m.mod");
  }

  // A failing statement does not throw out of here: the runner passes the error to
  // ShowScriptError, so it ends up in frame.done.
  void Run(const std::u16string& Text) { runner.RunStatement(module, QString::fromStdU16String(Text), 0); }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<nvx::dataset::TNvxTable> table_;
  std::unique_ptr<TNvxEasyScripting> host_;

protected:
  TNvxEasyModule module;
  RunFrame frame;
  TLmxGlobalCalls calls{frame};
  TLmxCodeRunner runner{frame, calls};
};

// Checks names, German aliases and nested calls through the compiler, not by calling the handler
// directly.
TEST_F(LmxGlobalCallsRunTest, ProgramsReachTheMembersByNameAndAlias) {
  struct Case {
    std::u16string Statement;
    int32_t Format;
    std::string File;
  };
  // The formats show that the inner results arrive: RGB(3, 0, 0) is 3 and is stored as 2, RGB(0,
  // 1, 0) - 254 is 256 - 254 = 2 and is stored as 1. The 7 is outside the known formats and
  // becomes 0.
  for (const Case& c : std::vector<Case>{{u"SetOutputFile('a.txt', 7)", 0, "a.txt"},
                                         {u"SetzeAusgabeDatei('b.txt', RGB(3, 0, 0))", 2, "b.txt"},
                                         {u"SetOutputFile('c.txt', RGB(0, 1, 0) - 254)", 1, "c.txt"}}) {
    Run(c.Statement);
    EXPECT_EQ(calls.OutputFormat(), c.Format) << QString::fromStdU16String(c.Statement).toStdString();
    EXPECT_EQ(calls.OutputFileName(), c.File);
  }
  // The aliases with umlauts are held as code page 1252 bytes in the records but written as UTF-16
  // here, so they are found only if the two are brought to one encoding. This one reuses an open
  // window, the next opens a new one.
  Run(u"DatensätzeBearbeiten('Kunden')");
  Run(u"FormularÖffnen('Kunden')");
  Run(u"Trace('fertig')");
  EXPECT_EQ(frame.done, (std::vector<std::string>{"open Kunden reuse", "open Kunden new", "trace fertig"}));
}

// A member that fails ends the statement with a run-time error whose reason is the member's own
// error text.
TEST_F(LmxGlobalCallsRunTest, FailedCallsEndTheRunWithTheirText) {
  for (const auto& [statement, reason] : std::vector<std::pair<std::u16string, std::string>>{
           {u"Message('Hallo', 'Titel', 5)", "Unbekannter Meldungstyp 5"},
           {u"DdeExecute(1, 'Befehl')", "DDE wird auf diesem System nicht unterstützt."},
       }) {
    frame.done.clear();
    Run(statement);
    // Exactly one entry: the error is shown once, and nothing else was asked of the frame.
    EXPECT_EQ(frame.done, std::vector<std::string>{"error " + reason});
  }
}

// The member itself only asks for the abort; the close request comes from the runner once the
// statement has ended, hence "abort" before "close".
TEST_F(LmxGlobalCallsRunTest, EndProgClosesTheFrameAfterTheRun) {
  Run(u"EndProg");
  EXPECT_EQ(frame.done, (std::vector<std::string>{"abort", "close"}));
  // The next run starts without the request.
  frame.done.clear();
  // If the end request were still set from the run before, "close" would follow the trace line.
  Run(u"Trace('weiter')");
  EXPECT_EQ(frame.done, (std::vector<std::string>{"trace weiter"}));
}

} // namespace
