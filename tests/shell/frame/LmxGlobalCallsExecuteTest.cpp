// Execute: how the text splits into program and arguments, and a real
// script started directly and waited for: its arguments arrive exactly as
// given (shell syntax included), a missing program gives 1.
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "language/values/Nvx02UserStack.h"
#include "shell/frame/LmxGlobalCalls.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using shell::frame::TLmxGlobalCalls;

namespace {

// A frame that offers nothing but its window.
class ExecuteHost : public shell::frame::ILmxGlobalHost {
public:
  // Both widgets the host hands out are the same plain window, so the run test can read its state
  // after the call.
  QWidget* FrameWidget() override { return &frame; }
  QWidget* KeyTarget() override { return &frame; }
  bool CallActiveDataWindow(uint16_t, uint16_t, int16_t&, TUserStack&, bool) override { return false; }
  bool IsForm(const std::string&) override { return false; }
  void OpenFormWindow(const std::string&, bool) override {}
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
  void Trace(const QString&) override {}
  void AbortProgram() override {}
  QPrinter& Printer() override { return printer; }

  QWidget frame;
  QPrinter printer;
};

// A table of texts and the parts expected from them. Blanks separate arguments, and double quotes
// hold blanks inside one part.
TEST(LmxGlobalCallsExecuteTest, SplitsProgramAndArguments) {
  struct Case {
    std::string Text;
    std::string Program;
    std::vector<std::string> Arguments;
  };
  // Two blanks in a row give no empty argument, but a written pair of quotes does: p "" x splits
  // into p, an empty text and x. Semicolons, $(id) and backquotes are ordinary characters. A quote
  // that is never closed runs to the end of the text.
  for (const Case& c : std::vector<Case>{
           {"prog", "prog", {}},
           {"prog a b", "prog", {"a", "b"}},
           {"prog  a", "prog", {"a"}},
           {"\"/opt/mit blank/p.sh\" eins zwei", "/opt/mit blank/p.sh", {"eins", "zwei"}},
           {"\"/opt/mit blank/p.sh\"", "/opt/mit blank/p.sh", {}},
           {"\"/opt/p.sh\" \"a b\" c", "/opt/p.sh", {"a b", "c"}},
           {"p \"\" x", "p", {"", "x"}},
           {"p a;b $(id) `id`", "p", {"a;b", "$(id)", "`id`"}},
           {"\"/opt/offen", "/opt/offen", {}},
       }) {
    const TLmxGlobalCalls::TExecuteCommand command = TLmxGlobalCalls::SplitCommandLine(c.Text);
    EXPECT_EQ(command.Program, c.Program) << c.Text;
    EXPECT_EQ(command.Arguments, c.Arguments) << c.Text;
  }
}

// The program is replaced by xdg-open for a web address and for a document on disk; an absolute
// program path and a bare name stay as they are.
TEST(LmxGlobalCallsExecuteTest, DocumentsAndAddressesGoToTheOpener) {
  nvxtest::TempDir dir;
  const std::string document = dir.File("brief.pdf");
  nvxtest::WriteText(document, "%PDF");
  struct Case {
    std::string Program;
    std::string Expected;
  };
  for (const Case& c : std::vector<Case>{{"https://example.invalid/a", "xdg-open"},
                                         {document, "xdg-open"},
                                         {"/bin/sh", "/bin/sh"},
                                         {"sh", "sh"}}) {
    // The given argument -x shows which way was taken. A real program keeps it, while xdg-open
    // gets the address or document as its sole argument and -x is dropped.
    const TLmxGlobalCalls::TExecuteCommand command =
        TLmxGlobalCalls::ResolveExecutable({c.Program, {"-x"}});
    EXPECT_EQ(command.Program, c.Expected) << c.Program;
    const std::vector<std::string> arguments =
        c.Expected == "xdg-open" ? std::vector<std::string>{c.Program} : std::vector<std::string>{"-x"};
    EXPECT_EQ(command.Arguments, arguments) << c.Program;
  }
}

class LmxGlobalCallsExecuteRunTest : public ::testing::Test {
protected:
  // Calls member 2 as a program would and gives back its result. Cell 0 is the result, cell 1 the
  // object itself, and the arguments start at cell 2: command text, wait flag and one more number.
  int64_t Execute(const std::string& Text, int64_t Wait) {
    TUserStackBuilder builder;
    builder.Begin();
    // The result cell starts at -5, which no test expects, so a handler that leaves the cell
    // untouched cannot pass for success (0) or for a failed start (1).
    EXPECT_EQ(builder.PushInt64(-5), 0);
    EXPECT_EQ(builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushText(QString::fromStdString(Text).toStdU16String()), 0);
    EXPECT_EQ(builder.PushInt64(Wait), 0);
    EXPECT_EQ(builder.PushInt64(0), 0);
    TUserStack stack = builder.Stack();
    // 99 must be overwritten: the handler has to set the error to 0 itself, even when the program
    // could not be started.
    int16_t error = 99;
    calls.GlobalCall(235, 2, error, stack, true);
    EXPECT_EQ(error, 0);
    return stack[0].Int64();
  }

  nvxtest::TempDir dir;
  ExecuteHost host;
  TLmxGlobalCalls calls{host};
};

// The folder name holds blanks, so the script is found only if the quoted first part is kept
// together as the program.
TEST_F(LmxGlobalCallsExecuteRunTest, AQuotedScriptGetsItsParametersLiterallyAndIsWaitedFor) {
  const std::filesystem::path folder = dir.Path() / "Ordner mit Blank";
  std::filesystem::create_directories(folder);
  const std::string script = (folder / "args.sh").string();
  const std::string out = dir.File("args.txt");
  // The list is written to a temporary name and then renamed: the file
  // exists complete only once the script is done.
  nvxtest::WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out +
                                 ".part'\nsleep 0.2\nmv '" + out + ".part' '" + out + "'\n");
  // The script is started directly, so it needs the execute permission besides its first line
  // naming the shell.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Six arguments come out of this text. The unquoted a;touch${IFS}pwned holds no blank and stays
  // whole, and |x is the last argument rather than a pipe.
  const std::string parameters = "eins \"zwei drei\" a;touch${IFS}pwned \"$(touch pwned)\" \"`touch pwned`\" |x";
  EXPECT_EQ(Execute("\"" + script + "\" " + parameters, 1), 0);
  // The read needs the finished file. Had the call returned before the script's 0.2 seconds and
  // its rename were over, there would be nothing to read here.
  EXPECT_EQ(nvxtest::ReadText(out), "[eins]\n[zwei drei]\n[a;touch${IFS}pwned]\n[$(touch pwned)]\n[`touch pwned`]\n[|x]\n");
  // A shell evaluating the parameters would have created this file in its working directory, so
  // both the script's folder and the test's own directory are checked.
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
  // Whatever waiting does to the frame window, it has to be usable again once the call returns.
  EXPECT_TRUE(host.frame.isEnabled());
}

// The failed start is told by the result 1, while the call's error stays 0, as Execute checks.
TEST_F(LmxGlobalCallsExecuteRunTest, ProgramsThatCannotStartGiveOne) {
  // A missing script with an argument, a quoted missing path with a blank, a bare name that is not
  // installed, and no text at all.
  for (const std::string& text : {dir.File("fehlt.sh") + " a", "\"" + dir.File("auch fehlt") + "\"",
                                  std::string("nvx-kein-solches-programm"), std::string()}) {
    EXPECT_EQ(Execute(text, 1), 1) << text;
    // Without waiting the answer must be 1 as well, so a failed start has to be noticed before the
    // call returns.
    EXPECT_EQ(Execute(text, 0), 1) << text;
  }
}

} // namespace
