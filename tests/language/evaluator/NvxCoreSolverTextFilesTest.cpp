// Programs' text files through the evaluator (files written by programs read
// by Python and the other way round, the check pass, file errors), the text
// attributes, and ExecMacro's module entry and exit.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/files/NvxEasyFile.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::Var;
using nvxtest::Word;

using nvxtest::kCheck;

// Fixture for statements that open, read and write real files in a temporary directory. The
// statements keep their file handle in the declared variable h, so it carries over from one Do or
// Eval to the next.
class ProgramTextFiles : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    handle = Declare("h", kEasyTypeInteger);
    line = Declare("s", kEasyTypeString);
  }
  // Open files are held outside the fixture, and some tests end with one still open, such as the
  // endless-line test, so they are closed here before the next test starts.
  void TearDown() override { EasyFileCloseAll(); }

  std::string FilePath(const std::string& Name) const { return (dir.Path() / Name).string(); }
  // Runs a statement that must succeed.
  TNvxVariant Do(const std::string& Statement) {
    // The statement is UTF-8 in the test source and UTF-16 for the evaluator. EXPECT is used
    // because ASSERT cannot return from a function with a result, so after a failure the test runs
    // on with whatever value came back.
    const auto run = Eval(NvxUtf8ToUtf16(Statement));
    EXPECT_EQ(run.Error, 0) << Statement << ": " << NvxUtf16ToUtf8(evaluator->ErrorText);
    return run.Value;
  }
  std::string Text(const std::string& Statement) { return NvxUtf16ToUtf8(Do(Statement).Text()); }

  int32_t handle = 0;
  int32_t line = 0;
};

TEST_F(ProgramTextFiles, WrittenByProgramsReadByPython) {
  if (!nvxtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
  const std::string path = FilePath("out.txt");
  EXPECT_GT(Do("h := Rewrite('" + path + "')").Integer(), 0);
  EXPECT_EQ(Text("Writeln(h, 'Grüße aus Köln')"), "Grüße aus Köln") << "Writeln yields its text";
  // Write leaves the line open; the Writeln of an empty text after it only adds the line end, so
  // both calls together make one line.
  Do("Write(h, 'Preis: 5 €')");
  Do("Writeln(h, '')");
  Do("Close(h)");
  // The file was closed before this, and TAppend must keep its two lines and continue behind them.
  EXPECT_GT(Do("h := TAppend('" + path + "')").Integer(), 0);
  Do("Writeln(h, 'angehängt')");
  Do("Close(h)");

  std::string output;
  ASSERT_TRUE(nvxtest::RunPython("data = open(r'" + path + "', 'rb').read()\n"
                                 "print(repr(data.decode('cp1252').split('\\r\\n')))\n",
                                 output))
      << output;
  // Python splits the raw bytes at CR LF, so the empty last element proves that the last line was
  // ended too. A lone LF or a UTF-8 byte sequence would show up in this list.
  EXPECT_EQ(output, "['Grüße aus Köln', 'Preis: 5 €', 'angehängt', '']\n");
}

TEST_F(ProgramTextFiles, MadeByPythonReadByPrograms) {
  if (!nvxtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
  const std::string path = FilePath("in.txt");
  std::string output;
  // Lines ended by CR LF and by LF alone, a Ctrl-Z in the text, no end at the last line.
  ASSERT_TRUE(nvxtest::RunPython("open(r'" + path +
                                     "', 'wb').write('Straße\\r\\nÄrger\\x1a!\\nZoë und 10 €\\nRest'.encode('cp1252'))\n",
                                 output))
      << output;
  EXPECT_GT(Do("h := Reset('" + path + "')").Integer(), 0);
  EXPECT_EQ(Do("EoT(h)").Integer(), 0);
  EXPECT_EQ(Text("ReadLn(h)"), "Straße");
  EXPECT_EQ(Text("ReadLn(h)"), "Ärger!") << "Ctrl-Z is dropped";
  // The reads share one position: of the line "Zoë und 10 €" this takes "Z", the next read takes
  // "oë ", and ReadLn returns only what is left of the line.
  EXPECT_EQ(Text("Read(h)"), "Z") << "one character by default";
  EXPECT_EQ(Text("Read(h, 3)"), "oë ");
  EXPECT_EQ(Text("ReadLn(h)"), "und 10 €");
  EXPECT_EQ(Text("Read(h, 0)"), "Rest") << "a count of 0 reads the rest";
  EXPECT_EQ(Do("EoT(h)").Integer(), 1);
  // Reading past the end is no error: Text expects error 0 and gets an empty text.
  EXPECT_EQ(Text("ReadLn(h)"), "");
  EXPECT_EQ(Do("Close(h)").Integer(), 0);
}

TEST_F(ProgramTextFiles, OutsideTheRunPassNothingIsTouched) {
  const std::string path = FilePath("never.txt");
  const auto open = Eval(NvxUtf8ToUtf16("Rewrite('" + path + "')"), kCheck);
  EXPECT_EQ(open.Error, -1) << "the handle is data of the run";
  EXPECT_EQ(open.Value.Integer(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // No file was ever opened as 7. The check pass accepts the handle all the same, while the run
  // pass answers an unknown one with error 37.
  const auto write = Eval(u"Write(7, 'Text')", kCheck);
  EXPECT_EQ(write.Error, 0);
  EXPECT_EQ(NvxUtf16ToUtf8(write.Value.Text()), "Text") << "Write yields its text in every pass";
  // Without the actions flag the run pass acts neither.
  std::string code = Compiled(NvxUtf8ToUtf16("Rewrite('" + path + "')"));
  uint16_t level = 0;
  int32_t position = 1;
  TNvxVariant value;
  // Execute is called directly to leave the actions flag unset. Skipping the action counts as
  // success here, unlike the -1 of the check pass.
  EXPECT_EQ(evaluator->Execute(0, code, level, value, TNvxCoreSolver::kModeRun, position), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProgramTextFiles, FileErrorsBecomeTheEvaluationsError) {
  const std::string missing = FilePath("missing.txt");
  // A failed open reports the path as its error text; a bad handle, whether 0, negative or merely
  // unknown, gives 37 with an empty text.
  const struct {
    std::string Statement;
    int16_t Error;
    std::string Text;
  } cases[] = {
      {"Reset('" + missing + "')", 1, missing},
      {"Close(0)", 37, ""},
      {"Writeln(42, 'x')", 37, ""},
      {"ReadLn(-1)", 37, ""},
      {"EoT(300)", 37, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    const auto run = Eval(NvxUtf8ToUtf16(c.Statement));
    EXPECT_EQ(run.Error, c.Error);
    EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), c.Text);
  }
  // A closed handle is no handle any more.
  Do("h := Rewrite('" + FilePath("once.txt") + "')");
  Do("Close(h)");
  EXPECT_EQ(Eval(u"Close(h)").Error, 37);
  // Table texts write no files.
  const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
  // The scope object above lasts to the end of the test, so statements that need real files must
  // come before it. The error text is the function's name here, not the path.
  EXPECT_EQ(Eval(NvxUtf8ToUtf16("Rewrite('" + FilePath("table.txt") + "')")).Error, 82);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "Rewrite");
  EXPECT_FALSE(std::filesystem::exists(FilePath("table.txt")));
}

// A device and a named pipe are no text files; a line is never longer than a
// value read from one file may be.
TEST_F(ProgramTextFiles, DevicesPipesAndEndlessLinesAreRefused) {
  const std::string pipe = FilePath("rohr.txt"), huge = FilePath("riesig.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Creates the file, which resize_file requires to exist; the temporary stream closes it at the
  // end of the statement.
  std::ofstream(huge, std::ios::binary).put('x');
  std::filesystem::resize_file(huge, uintmax_t{200} << 20); // one line of 200 MB, sparse
  // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so without
  // the refusal at Reset the test could hang.
  for (const std::string& name : {std::string("/dev/zero"), pipe}) {
    SCOPED_TRACE(name);
    const auto run = Eval(NvxUtf8ToUtf16("h := Reset('" + name + "')"));
    EXPECT_EQ(run.Error, NvxErr::CannotOpenFile);
    EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), name);
  }
  EXPECT_GT(Do("h := Reset('" + huge + "')").Integer(), 0);
  // The file opens normally; it is the read that fails, since no line end follows within the
  // limit. The error text still names the file, though the statement holds only its handle.
  EXPECT_EQ(Eval(u"ReadLn(h)").Error, NvxErr::ErrorReadingFile);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), huge);
}

TEST_F(ProgramTextFiles, TextAttributesAreSwitchCharacters) {
  // Zero switches an attribute off and other numbers switch it on, negative ones included:
  // Bold(-5) gives 6 like Bold(1), Bold(0) gives 7.
  const struct {
    const char16_t* Source;
    char16_t Character;
  } cases[] = {{u"Bold(1)", 6}, {u"Bold(0)", 7}, {u"Bold(-5)", 6}, {u"Italic(1)", 11}, {u"Italic(0)", 12}};
  for (const auto& c : cases) {
    const auto run = Eval(c.Source);
    EXPECT_EQ(run.Error, 0);
    EXPECT_EQ(run.Value.Text(), std::u16string(1, c.Character)) << NvxUtf16ToUtf8(c.Source);
  }
}

// A language runtime that knows one module and records entries and exits.
class ModuleHost : public TNvxHostCallbacks {
public:
  std::vector<std::string> Calls;
  // Records the attempt before answering, so a refused module appears in Calls as well, without a
  // "leave" after it.
  bool OnEnterModule(std::string_view FileName) override {
    Calls.push_back("enter " + std::string(FileName));
    return FileName == "tools.mod";
  }
  void OnLeaveModule() override { Calls.push_back("leave"); }
};

class ExecMacroTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    x = Declare("x", kEasyTypeInteger);
    evaluator->SetHost(&host);
  }
  // The evaluator belongs to the base class and outlives host, a member of this one, so it must
  // let go of the pointer first.
  void TearDown() override { evaluator->SetHost(nullptr); }

  static std::string ExecMacro(const std::string& Module, const std::vector<std::string>& Expressions) {
    return nvxtest::ExecMacroCode(Module, Expressions);
  }
  // Drops the last byte, the closing bracket, from a copy of the code.
  static std::string Unclosed(std::string Code) {
    Code.pop_back();
    return Code;
  }
  // Reads x straight from the variable store, so the check does not depend on another evaluation.
  int64_t X() {
    TNvxVariant value;
    int16_t level = 0;
    store->GetValue(static_cast<uint16_t>(x), TNvxCoreSolver::kModeRun, level, value);
    return value.Integer();
  }
  std::string SetX(int Value) { return Var(x) + CodeBytes({253, 68, Value}); }

  ModuleHost host;
  int32_t x = 0;
};

TEST_F(ExecMacroTest, TheLastExpressionsValueInTheModule) {
  // Both expressions run in order: the first sets x to 3, the second gives 2 + 5 = 7, which
  // becomes the result of the whole call.
  const auto run = Run(ExecMacro("tools.mod", {SetX(3), CodeBytes({68, 2, 43, 68, 5})}));
  EXPECT_EQ(run.Error, 0);
  EXPECT_EQ(run.Value.Integer(), 7);
  EXPECT_EQ(X(), 3);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"enter tools.mod", "leave"}));
}

TEST_F(ExecMacroTest, AnUnknownModuleEvaluatesNothing) {
  const auto run = Run(ExecMacro("missing.mod", {SetX(9)}));
  EXPECT_EQ(run.Error, 37);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "missing.mod");
  EXPECT_EQ(X(), 0);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"enter missing.mod"})) << "nothing entered, nothing left";
  // Without a runtime no module exists.
  evaluator->SetHost(nullptr);
  // The module name is one the host would accept, so the error comes from the missing host alone.
  EXPECT_EQ(Run(ExecMacro("tools.mod", {SetX(9)})).Error, 37);
  EXPECT_EQ(X(), 0);
}

TEST_F(ExecMacroTest, TheModuleIsLeftWhenAnExpressionFails) {
  const struct {
    const char* Name;
    std::string Code;
    int16_t Error;
  } cases[] = {
      {"division by zero", ExecMacro("tools.mod", {CodeBytes({68, 1, 154, 68, 0}), SetX(5)}), 178},
      {"missing bracket", Unclosed(ExecMacro("tools.mod", {CodeBytes({68, 1})})), 56},
      {"no module name", CodeBytes({220, 40, 68, 1, 41}), 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Entries and exits are counted per case, so the calls of the previous one must go.
    host.Calls.clear();
    EXPECT_EQ(Run(c.Code).Error, c.Error);
    const size_t entered = static_cast<size_t>(std::count(host.Calls.begin(), host.Calls.end(), "enter tools.mod"));
    // Compared with the entries rather than with 1, because the code without a module name never
    // enters tools.mod and must then not leave either.
    EXPECT_EQ(static_cast<size_t>(std::count(host.Calls.begin(), host.Calls.end(), "leave")), entered);
  }
  EXPECT_EQ(X(), 0) << "the expression after the failing one did not run";
}

} // namespace
