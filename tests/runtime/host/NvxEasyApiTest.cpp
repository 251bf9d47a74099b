// The language API's edge cases: sessions and compilers, statement text and
// conditions, used units, variables, objects and symbols.

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/module/NvxCompiler.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// Adds a probe to the project: a global object whose member Melde notes its argument in reported,
// so tests can see which host calls a program really made and in which order. Three small modules
// are loaded with it: a.mod has one procedure, b.mod two and m.mod none, only variables.
class LanguageApi : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    host->RegisterEasyClass(":Probe", "", hosttest::Records({Member(1, "Melde", "N: Integer", "", false, 1)}));
    // Cells 0 and 1 hold the result and Self, so the first argument is in cell 2. Command is the
    // number given to Melde above; other commands are not noted. A call without ExtMode gets the
    // suffix and so fails a comparison that expects the bare number.
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool ExtMode) {
      if (Command == 1) reported.push_back(std::to_string(Stack[2].Int64()) + (ExtMode ? "" : " passive"));
    });
    Source("a.mod", "procedure Eins: Integer\nreturn 1\nendproc\n");
    Source("b.mod", "procedure Zwei: Integer\nreturn 2\nendproc\nprocedure Drei: Integer\nreturn 3\nendproc\n");
    Source("m.mod", "vardef t: String\nvardef z: Integer[4]\nt := 'abc'\n");
    BuildAndLoad({"a.mod", "b.mod", "m.mod"}, "m.mod");
  }

  // Runs a text in the session with the open customer table as its only handle; a test of a
  // missing handle has to call EasyExecuteText itself.
  int16_t ExecuteText(std::u16string_view Text, int32_t Mode = 0) {
    const int16_t handles[] = {table->CursorHandle()};
    return EasyExecuteText(session, 0, handles, Text, Mode);
  }

  std::vector<std::string> reported;
};

// Separates texts that do not compile from those that fail while running. In Melde(1 div 0) the
// argument fails before the call is made, so the result is EvaluationFailed and nothing is
// reported.
TEST_F(LanguageApi, StatementTextRunsWithHostCallsOrReportsWhyNot) {
  struct Case {
    const char16_t* Text;
    int16_t Result;
    std::vector<std::string> Reported;
    bool CompileError; // the session's last error holds a compile error
  };
  const Case cases[] = {
      {u"Melde(5)", 0, {"5"}, false},
      {u"Melde(5); Melde(6)", 0, {"5", "6"}, false},
      {u"Melde(", NvxEasyResult::NotCompiled, {}, true},
      {u"Unbekannt(1)", NvxEasyResult::NotCompiled, {}, true},
      {u"Melde(1 div 0)", NvxEasyResult::EvaluationFailed, {}, false},
  };
  for (const Case& c : cases) {
    reported.clear();
    const std::string text = NvxUtf16ToUtf8(c.Text);
    EXPECT_EQ(ExecuteText(c.Text), c.Result) << text;
    EXPECT_EQ(reported, c.Reported) << text;
    // The last error's text starts with its number, so "0 " at the front would mean that no error
    // was recorded.
    if (c.CompileError) {
      EXPECT_NE(LastError(session).substr(0, 2), "0 ") << text;
    }
  }
  reported.clear();
  EXPECT_EQ(EasyExecuteText(session, 0, {}, u"Melde(1)", 0), NvxEasyResult::BadCursor) << "no table handle";
  EXPECT_TRUE(reported.empty());
}

// Runs the same text in three modes on one compiler and compares the debugger's state with the one
// before the first run, so a change that any mode leaves behind shows.
TEST_F(LanguageApi, StatementTextLeavesTheDebuggerAsItWas) {
  TNvxDebugger& debugger = EasyGetCompiler(session)->Debugger();
  const uint8_t before = debugger.State();
  for (const int32_t mode : {0, 1, 3}) {
    EXPECT_EQ(ExecuteText(u"Melde(1)", mode), 0) << "mode " << mode;
    EXPECT_EQ(debugger.State(), before) << "mode " << mode;
  }
}

TEST_F(LanguageApi, ConditionsAndSessions) {
  const uint8_t empty[4] = {0, 0, 0, 0};
  const int16_t handles[] = {table->CursorHandle()};
  EXPECT_EQ(EasyTestCondition(session, 0, handles, empty), 0) << "empty code holds";
  // A table handle is needed even for empty code, which holds when there is one.
  EXPECT_EQ(EasyTestCondition(session, 0, {}, empty), NvxEasyResult::BadCursor);
  EXPECT_EQ(EasyObjectClassOf(session, 999), NvxEasyResult::BadObject);
  EXPECT_EQ(EasyNewObject(session, "GibtsNicht"), NvxEasyResult::NotFound);
  EXPECT_EQ(EasyAddBreakpoint(session, dir.File("fehlt.mod"), 1), NvxEasyResult::ModuleUnknown);
  EXPECT_EQ(EasyFreeCompiler(99), NvxEasyResult::BadSession) << "no such session";
  // The host goes before the compiler of its session is freed. After that the session number is no
  // longer valid, so the second call reports BadSession instead of freeing again.
  host.reset();
  EXPECT_EQ(EasyFreeCompiler(session), NvxEasyResult::Ok);
  EXPECT_EQ(EasyFreeCompiler(session), NvxEasyResult::BadSession) << "freed already";
}

TEST_F(LanguageApi, UsedUnitsKeepTheKnownOnesBeforeAnUnknownOne) {
  EXPECT_EQ(EasyProcedureCount(session, ""), 3);
  // The list is separated by commas; a name may stand in quotes and may lack the extension, as b
  // does here. Both units are found, and together they have the three procedures.
  EXPECT_EQ(EasyUseUnits(session, "\"" + dir.File("b") + "\", " + dir.File("a.mod")), 0);
  EXPECT_EQ(EasyProcedureCount(session, ""), 3);
  // The call fails because of the second name, yet it has replaced the earlier list: b.mod alone
  // is in use, which leaves two procedures instead of three.
  EXPECT_EQ(EasyUseUnits(session, dir.File("b.mod") + ", " + dir.File("fehlt")), NvxEasyResult::UnitNotFound);
  EXPECT_EQ(EasyProcedureCount(session, ""), 2) << "b stays used";
  std::string name;
  EXPECT_EQ(EasyProcedureName(session, 99, name), NvxEasyResult::NotFound);
  EXPECT_EQ(EasyProcedureName(session, 2, name), 4);
  EXPECT_EQ(name, "Zwei");
}

// Two folders hold a module of one name: its path names each of them, for
// used units, breakpoints and procedures alike; its bare name names neither
// (error 20 with the name) instead of the first of them.
TEST_F(LanguageApi, AModuleNameTwoFoldersShareIsTakenByItsPathOnly) {
  for (const char* folder : {"x", "y"}) std::filesystem::create_directories(dir.File(folder));
  const std::string first = Source("x/hilfe.mod", "procedure Eins: Integer\nreturn 1\nendproc\n");
  const std::string second =
      Source("y/hilfe.mod", "procedure Zwei: Integer\nreturn 2\nendproc\nprocedure Drei: Integer\nreturn 3\nendproc\n");
  host->ClearModules();
  for (const std::string& file : {first, second}) host->AddModule("Kunden", "", file);
  // SetUp has already loaded app.prg; it is unloaded before the program with the two folders is
  // built and takes its place.
  host->UnloadProgram();
  host->CompileProgram(dir.File("zwei.prg"));
  host->LoadProgram(dir.File("zwei.prg"));

  EXPECT_EQ(EasyUseUnits(session, "hilfe"), NvxEasyResult::UnitNotFound);
  EXPECT_NE(LastError(session).find("hilfe"), std::string::npos) << LastError(session);
  EXPECT_EQ(EasyUseUnits(session, second), 0);
  EXPECT_EQ(EasyProcedureCount(session, ""), 2) << "the procedures of y/hilfe.mod";
  // Asking by path does not depend on the used units: first answers with its one procedure though
  // only second is in use.
  EXPECT_EQ(EasyProcedureCount(session, first), 1);
  EXPECT_EQ(EasyProcedureCount(session, second), 2);
  EXPECT_LT(EasyProcedureCount(session, "hilfe.mod"), 0);

  EXPECT_EQ(EasyAddBreakpoint(session, "hilfe.mod", 1), NvxEasyResult::ModuleUnknown);
  EXPECT_EQ(EasyAddBreakpoint(session, second, 2), 0);
  EXPECT_EQ(EasyBreakpointCount(session, second), 1);
  EXPECT_EQ(EasyBreakpointCount(session, first), 0) << "the other folder's module has none";
  TNvxEasyModule probe;
  probe.Scripting = host.get();
  probe.FileName = second;
  probe.LoadBreakpoints();
  ASSERT_EQ(probe.BreakpointCount(), 1);
  EXPECT_EQ(probe.Breakpoint(0), 2);
  EXPECT_EQ(probe.ProcedureName(1), "Drei");
}

TEST_F(LanguageApi, VariablesShowTextsQuotedAndArraysCounted) {
  // The module has to run first, as t gets its text only from the assignment in m.mod.
  module.RunProcedure(1, dir.File("out.txt"), false);
  std::map<std::string, std::string> values;
  // Variables are numbered from 1 up to and including the count; the number after that gives
  // NotFound, as checked at the end.
  for (int32_t index = 1; index <= EasyVariableCount(session); ++index) {
    std::string name;
    std::string value;
    ASSERT_EQ(EasyGetVariable(session, index, name, value), 0);
    values[name] = value;
  }
  EXPECT_EQ(values["t"], "\"abc\"");
  EXPECT_EQ(values["z"], "5 items");
  std::string name;
  std::string value;
  EXPECT_EQ(EasyGetVariable(session, EasyVariableCount(session) + 1, name, value), NvxEasyResult::NotFound);
}

TEST_F(LanguageApi, MemberListsNameEachMemberByNameAndAlias) {
  // Fills the module's member list with the global names; MemberHelp, MemberCount and MemberName
  // below all read this list until the next ListMembers.
  module.ListMembers(0);
  struct Case {
    const char* Name;
    const char* Help;
  };
  // The help for an alias gives the member's main name: FindenBeenden leads to CloseFindFile. An
  // unknown name gets a fixed text instead of an error. Its umlaut is written as UTF-8 bytes; the
  // escape ends at the g, which is no hex digit, whereas a letter from a to f there would be read
  // as part of it.
  const Case globals[] = {
      {"Eins", "Eins: Integer"},
      {"Melde", "Melde(N: Integer)"},
      {"StrAdd", "StrAdd(Zeichenkette1: String; Zeichenkette2: String): String"},
      {"FindenBeenden", "CloseFindFile"},
      {"CommWrite", "CommWrite(CommHandle: Integer; Ausgabe: String): Integer"},
      {"GibtsNicht", "Keine Hilfe verf\xc3\xbcgbar"},
  };
  for (const Case& c : globals) EXPECT_EQ(module.MemberHelp(c.Name), c.Help) << c.Name;
  int32_t eins = 0;
  // Goes through the whole list, since looking up the name would not show a second entry.
  for (int32_t i = 0; i < module.MemberCount(); ++i) eins += module.MemberName(i) == "Eins" ? 1 : 0;
  EXPECT_EQ(eins, 1) << "a procedure of the program once";

  // Listing a class replaces the global names, so the only entry left is the single member of the
  // probe.
  module.ListMembers(ClassIdOfName(":Probe"));
  ASSERT_EQ(module.MemberCount(), 1);
  EXPECT_EQ(module.MemberName(0), "Melde");
  EXPECT_EQ(EasyListMembers(session, 999, [](std::string_view, std::string_view, std::string_view) {}),
            NvxEasyResult::NotFound);
}

} // namespace
