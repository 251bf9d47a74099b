// Text files, text attributes and Print in the decoded form against the
// reference walker: generated programs (fixed seed) open, read, write and
// close text files, switch attributes and print, with arguments of other
// kinds, handles that name no file, and statements that fail after a member
// acted. Each program runs once through each way from the same files,
// variables and host; both give the same values, error numbers, positions,
// texts and levels per statement, the same variables, file and printed
// texts, so a member that acts does so once either way.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/files/NvxEasyFile.h"
#include "language/variables/Nvx02Host.h"
#include "tests/language/DecodedRunSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

// Records what it prints; every second print fails, so that a failure after the print shows.
class PrintingHost : public TNvxHostCallbacks {
public:
  std::string Printed;
  int16_t OnPrint(std::string_view Text, TNvxDbContext* /*Context*/) override {
    Printed += std::string(Text) + ";";
    return ++prints_ % 2 == 0 ? -NvxErr::ErrorWritingFile : 0;
  }
  void Reset() {
    Printed.clear();
    prints_ = 0;
  }

private:
  int32_t prints_ = 0;
};

class DecodedTextFiles : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    for (const auto& [name, kind] : kVariables) variables_.push_back(static_cast<uint16_t>(Declare(name, kind)));
    evaluator->SetHost(&host_);
  }
  void TearDown() override {
    EasyFileCloseAll();
    evaluator->SetHost(nullptr);
  }

  std::string Path(const char* Name) const { return (dir.Path() / Name).string(); }

  // The statement with IN, OUT and NONE standing for the files' paths; empty when it does not compile.
  std::string Code(std::string Statement) {
    for (const auto& [mark, name] : {std::pair{"IN", "in.txt"}, {"OUT", "out.txt"}, {"NONE", "none/x.txt"}})
      for (size_t at = Statement.find(mark); at != std::string::npos; at = Statement.find(mark))
        Statement.replace(at, std::string_view(mark).size(), Path(name));
    std::string code;
    return FreeForm(NvxUtf8ToUtf16(Statement), code) == 0 ? code : std::string();
  }

  struct TProgram {
    std::string Runs;      // per statement: error, position, level, value, error text
    std::string Variables; // h, n and s afterwards
    std::string Written;   // out.txt
    std::string Printed;
    int32_t Failures = 0;
    bool operator==(const TProgram&) const = default;
    friend void PrintTo(const TProgram& P, std::ostream* Out) {
      *Out << P.Runs << P.Variables << "\nout: " << P.Written << "\nprinted: " << P.Printed;
    }
  };

  // Runs the codes one after the other from the same files, variables and
  // host, the decoded form on or off.
  TProgram RunProgram(const std::vector<std::string>& Codes, bool Decoded) {
    EasyFileCloseAll();
    std::ofstream(Path("in.txt"), std::ios::binary) << "eins\r\nzwei\r\ndrei";
    std::filesystem::remove(Path("out.txt"));
    for (size_t k = 0; k < variables_.size(); ++k) {
      TNvxVariant start;
      start.SetType(kVariables[k].second);
      store->GetVariable(variables_[k])->SetType(kVariables[k].second);
      store->SetValue(variables_[k], start);
    }
    host_.Reset();
    TProgram program;
    for (const std::string& code : Codes) {
      evaluator->ErrorText.clear();
      const nvxtest::DecodedRun run = nvxtest::RunOneWay(*evaluator, code, Decoded);
      program.Runs += std::to_string(run.Error) + "@" + std::to_string(run.Position) + " level " +
                      std::to_string(run.Level) + " " + nvxtest::ShowValue(run.Value);
      if (run.Error > 0) {
        program.Runs += " (" + NvxUtf16ToUtf8(evaluator->ErrorText) + ")";
        ++program.Failures;
      }
      program.Runs += "\n";
    }
    EasyFileCloseAll(); // the written text reaches the file
    for (const uint16_t number : variables_) {
      TNvxVariant value;
      int16_t level = 0;
      store->GetValue(number, TNvxCoreSolver::kModeRun, level, value);
      program.Variables += nvxtest::ShowValue(value) + ";";
    }
    std::ifstream out(Path("out.txt"), std::ios::binary);
    program.Written.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    program.Printed = host_.Printed;
    return program;
  }

  static constexpr std::pair<const char*, uint16_t> kVariables[] = {
      {"h", kEasyTypeInteger}, {"n", kEasyTypeInteger}, {"s", kEasyTypeString}};
  std::vector<uint16_t> variables_;
  PrintingHost host_;
};

TEST_F(DecodedTextFiles, GeneratedProgramsActOnceAndAgreeWithTheWalker) {
  const std::vector<std::string> opens = {"h := Reset('IN')", "h := Rewrite('OUT')", "h := TAppend('OUT')",
                                          "h := Reset('NONE')", "h := Reset(IN)", "h := Reset(7)"};
  const std::vector<std::string> statements = {
      "s := ReadLn(h)", "s := Read(h, 3)", "s := Read(h)", "s := s + Read(h, n - 2)", "n := EoT(h)",
      "n := EoT(h) + Length(ReadLn(h))", "s := ReadLn(h) + ReadLn(h)", "n := Length(ReadLn(h)) div n",
      "Writeln(h, s + 'x')", "Write(h, 'ä' + s)", "Writeln(h, n)", "Writeln(h, 2.5)", "Write(h)",
      "Writeln(h, 'a') + Writeln(h, 'b')", "n := Length(Writeln(h, 'c')) div (n - n)", "Writeln(h + 3, 'd')",
      "Close(h)", "Close(h + 7)", "Close(1.0)", "Close('x')", "n := EoT(h) + (1 div 0)",
      "s := Bold(n) + 'x' + Italic(n + 1)", "s := Bold('a')", "s := Italic(1.5)", "s := Bold(n) + Str(1 div n)",
      "Print(n + 1)", "n := Length(Print(s)) + 1", "Print(1) + Print(2)", "s := Print(n) + Str(1 div n)",
      "Writeln(h, Print(7))", "NLoop(n, 2, Writeln(h, 'z'))", "n := 1", "n := 4",
  };
  std::mt19937 random(2049);
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  int32_t programs = 0, decoded = 0, codes = 0, failed = 0, acted = 0;
  for (int k = 0; k < 300 && !HasFailure(); ++k) {
    std::vector<std::string> sources{pick(opens)};
    for (int m = 2 + static_cast<int>(random() % 4); m > 0; --m) sources.push_back(pick(statements));
    if (random() % 3 == 0) sources.push_back(pick(opens)); // a second file open
    sources.push_back(pick(statements));
    std::vector<std::string> program;
    for (const std::string& source : sources) {
      std::string code = Code(source);
      if (code.empty()) continue;
      ++codes;
      if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++decoded;
      program.push_back(std::move(code));
    }
    std::string joined;
    for (const std::string& source : sources) joined += source + "; ";
    SCOPED_TRACE(joined);
    const TProgram reference = RunProgram(program, false);
    EXPECT_EQ(RunProgram(program, true), reference);
    ++programs;
    if (reference.Failures > 0) ++failed;
    if (!reference.Written.empty() || !reference.Printed.empty()) ++acted;
  }
  EXPECT_EQ(programs, 300);
  EXPECT_GE(decoded, codes * 3 / 4) << "the corpus runs in the decoded form";
  EXPECT_GE(failed, 50) << "handles without a file, kinds refused, errors after an action";
  EXPECT_GE(acted, 100) << "files written, texts printed";
}

// The groups' calls and Print are covered, in brackets or written bare as
// the walker reads them; a member the walker refuses or an empty bracket is
// left to it whole.
TEST_F(DecodedTextFiles, TheTranslatorTakesTheGroupsAsTheWalkerReadsThem) {
  const struct {
    const char* Source;
    bool Covered;
  } cases[] = {
      {"Writeln(h, 'x')", true}, {"s := ReadLn(h)", true}, {"Bold(1) + Italic(0)", true},
      {"Print(1 + 2)", true},    {"h := Reset('a.txt')", true}, {"n := EoT(h) + 1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    const std::string code = Code(c.Source);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(TNvxDecodedCode::Translate(code, 1) != nullptr, c.Covered);
  }
  // Damaged: a member number the group does not know, as the walker reports it.
  const std::string unknown{char(NvxCode::GroupTextFile), char(12), char(NvxCode::Open), char(NvxCode::ByteConst),
                            char(1), char(NvxCode::Close)};
  const nvxtest::DecodedRun reference = nvxtest::RunOneWay(*evaluator, unknown, false);
  const nvxtest::DecodedRun fast = nvxtest::RunOneWay(*evaluator, unknown, true);
  EXPECT_EQ(reference.Error, NvxErr::TextNotAllowedHere);
  EXPECT_EQ(fast.Error, reference.Error);
  EXPECT_EQ(fast.Position, reference.Position);
}

// A statement that fails after a member acted is replayed by the walker,
// which takes the member's outcome: the line is read once, the text
// written once, the text printed once.
TEST_F(DecodedTextFiles, AMemberActsOnceWhereTheStatementFailsAfterIt) {
  const std::vector<std::string> program = {Code("h := Reset('IN')"), Code("s := ReadLn(h) + Str(1 div n)"),
                                            Code("s := ReadLn(h)"), Code("Close(h)"), Code("h := Rewrite('OUT')"),
                                            Code("n := Length(Writeln(h, 'einmal')) div n"),
                                            Code("n := Length(Print(s)) div n")};
  const TProgram reference = RunProgram(program, false);
  EXPECT_EQ(reference.Failures, 3);
  EXPECT_NE(reference.Variables.find(":zwei;"), std::string::npos) << "the first line read once";
  EXPECT_EQ(reference.Written, "einmal\r\n");
  EXPECT_EQ(std::count(reference.Printed.begin(), reference.Printed.end(), ';'), 1);
  EXPECT_EQ(RunProgram(program, true), reference);
  for (const std::string& code : program) EXPECT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
}

} // namespace
