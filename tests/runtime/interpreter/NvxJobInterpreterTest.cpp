// The job-code interpreter over hand-assembled code: every instruction, the
// refusal of unknown opcodes and of jumps out of the code, error trapping,
// try blocks, and the user's abort between instructions.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/NvxCodePage.h"
#include "language/lexicon/Nvx02Code.h"
#include "runtime/interpreter/NvxJobSettingsApply.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "tests/runtime/JobTestSupport.h"

namespace {

namespace Op = NvxJobOp;
using jobtest::kKunden;

// Writes instructions into a job code.
class Assembler {
public:
  // The code written to belongs to the runner and is only referenced, so the runner must outlive
  // the assembler. The writing calls return the assembler, so that an instruction and its operands
  // read as one chain.
  explicit Assembler(TNvxJobCode& Code) : code_(Code) {}
  Assembler& op(uint8_t Opcode) { return Check(code_.Op(Opcode)); }
  Assembler& str(std::string_view Text) { return Check(code_.String(Text)); }
  Assembler& i16(int16_t Value) { return Check(code_.Int16(Value)); }
  Assembler& i32(int32_t Value) { return Check(code_.Int32(Value)); }
  // Writes a bare byte without a length, for slot numbers and for an encoded record that is copied
  // in byte by byte.
  Assembler& byte(uint8_t Value) { return Check(code_.Raw(std::span<const uint8_t>(&Value, 1))); }
  Assembler& with(uint8_t Opcode, std::string_view Text) { return op(Opcode).str(Text); }
  // An output line of one literal piece, and its line end.
  Assembler& line(std::u16string_view Text) {
    // SetText takes compiled output pieces, not plain text: a StringConst byte and then the text
    // in its wide form. PrintLine puts the pieces out and EndOfLine adds the line end.
    std::string pieces(1, static_cast<char>(NvxCode::StringConst));
    EXPECT_EQ(EmitWideText(pieces, Text), 0);
    return with(Op::SetText, pieces).op(Op::PrintLine).op(Op::EndOfLine);
  }
  // A forward jump to patch with here().
  Assembler& jump(uint8_t Opcode, int32_t& Operand) { return Check(code_.ForwardJump(Opcode, Operand)); }
  Assembler& here(int32_t Operand) {
    code_.PatchJump(Operand, code_.WritePosition());
    return *this;
  }
  int32_t Position() const { return code_.WritePosition(); }

private:
  // A failed write is reported without ending the test, because a fatal assertion cannot be used
  // in a function that returns a value.
  Assembler& Check(int16_t Written) {
    EXPECT_EQ(Written, 0);
    return *this;
  }
  TNvxJobCode& code_;
};

class JobInterpreter : public jobtest::JobTest {
protected:
  JobInterpreter() {
    AddCustomers();
    // A unit of the variable store whose variables the code below names.
    int16_t error = 0;
    // The unit has to be selected before a test declares variables or compiles code that names
    // them.
    Store().SelectUnit(Store().AddUnit("test.job", "test.job", error, kUnitJob, "", ""));
  }

  // The language's compiled code of a condition or of statements.
  std::string Condition(std::u16string_view Text) {
    // The coder leaves its result in its own Code member, which the next compile uses again, so a
    // copy is returned.
    EXPECT_EQ(Coder().BeginScan(kKunden, 1, Text), 0);
    EXPECT_EQ(Coder().CodeCondition(), 0) << NvxWideToAnsi(Text);
    return Coder().Code;
  }
  // This also compiles a bare expression such as 6 * 7 or a field name, whose value the
  // instruction under test then takes over.
  std::string Statements(std::u16string_view Text) {
    std::string code;
    TNvxRltnSet used{};
    EXPECT_EQ(Coder().CompileInSession(0, kKunden, Text, used, code), 0) << NvxWideToAnsi(Text);
    return code;
  }
  // A variable must be declared before any text naming it is compiled. The number returned is the
  // operand that AssignVariable expects.
  int32_t Variable(std::string_view Name, uint16_t Type = kNvxVarInteger) {
    const int32_t number = Store().DeclareVariable(Name, false, Type);
    EXPECT_GT(number, 0);
    return number;
  }
  TNvxVariant ValueOf(int32_t Number) {
    TNvxVariant value;
    int16_t level = 0;
    EXPECT_EQ(Store().GetValue(static_cast<uint16_t>(Number), 3, level, value), 0);
    return value;
  }

  struct TOutcome {
    int16_t Result = 0;
    std::string Output;
  };
  // Assembles with Build into a runner's code and runs it into a text file;
  // the session stack must be as deep afterwards.
  TOutcome Run(const std::function<void(Assembler&)>& Build,
               const std::function<void(TNvxJobRunner&)>& Prepare = {}) {
    // Every run has a fresh runner, but the variables, the tables and the session are the
    // fixture's. What one run assigns or appends is still there in the next, as are its abort and
    // error state.
    TNvxJobRunner runner(S(), kKunden);
    Assembler assembler(runner.Code());
    Build(assembler);
    // Prepare runs after the assembly and before the start, for things that the runner needs
    // beside its code, such as source lines.
    if (Prepare) Prepare(runner);
    const size_t depth = Services().Stack().Count();
    TOutcome outcome;
    outcome.Result = runner.Run(dir.File("out.txt"), 1);
    EXPECT_EQ(Services().Stack().Count(), depth) << "the session stack balances";
    outcome.Output = nvxtest::ReadText(dir.File("out.txt"));
    return outcome;
  }
};

// The cases depend on their order. Op 3 leaves 42 in zahl and op 13 later replaces it with 5,
// which the check at the end expects. The case that appends a record comes last, because the data
// loop before it expects exactly three customers.
TEST_F(JobInterpreter, EveryInstructionDoesItsPart) {
  const int32_t number = Variable("zahl");
  const int32_t text = Variable("text", kNvxVarString);
  const struct {
    const char* Name;
    std::function<void(Assembler&)> Build;
    int16_t Result;
    std::string Output;
  } cases[] = {
      {"0 jumps", [&](Assembler& a) { int32_t j = 0; a.jump(Op::Jump, j).line(u"nie").here(j).line(u"ja").op(Op::Stop); },
       0, "ja\r\n"},
      {"1 and 5: a false condition jumps",
       [&](Assembler& a) {
         // One operand variable serves both jumps, because here(j) has patched the first before
         // the second overwrites j. Menge > 100 fails for the current record and skips its line,
         // while Menge > 1 holds and prints.
         int32_t j = 0;
         a.with(Op::TestCondition, Condition(u"Menge > 100")).jump(Op::JumpIfFalse, j).line(u"nie").here(j);
         a.with(Op::TestCondition, Condition(u"Menge > 1")).jump(Op::JumpIfFalse, j).line(u"ja").here(j).op(Op::Stop);
       },
       0, "ja\r\n"},
      {"2 stops", [&](Assembler& a) { a.line(u"a").op(Op::Stop).line(u"b").op(Op::Stop); }, 0, "a\r\n"},
      {"3 and 6: a value into a variable",
       [&](Assembler& a) { a.with(Op::ExecuteCode, Statements(u"6 * 7")).op(Op::AssignVariable).i16(number).op(Op::Stop); },
       0, ""},
      {"7 takes a text; 13 runs it",
       [&](Assembler& a) { a.with(Op::EvaluateText, Statements(u"'zahl := 5'")).op(Op::RunText).op(Op::Stop); }, 0, ""},
      {"7 refuses a number", [&](Assembler& a) { a.with(Op::EvaluateText, Statements(u"5")).op(Op::Stop); }, -44, ""},
      {"8 loops over the records",
       [&](Assembler& a) {
         TNvxDataLoopRecord record;
         record.LoopSlot = kKunden;
         record.MainLoop = true;
         std::string pieces = Statements(u"$Name");
         // The continue position is that of the closing op 2. Counted from start, it is 1 byte for
         // op 8, the record, 3 bytes for op 9 and its string length, the pieces, and 3 bytes for
         // ops 12, 27 and the op 2 that ends the body. Any instruction added to the body has to be
         // added to this sum.
         const int32_t start = a.Position();
         // op 8, the record, the body (op 9, op 12, op 27, op 2), then the closing op 2
         record.ContinuePosition = start + 1 + record.Length() + 3 + static_cast<int32_t>(pieces.size()) + 3;
         // Encoding has to wait until the continue position is set, since the bytes are a copy of
         // the record.
         const std::vector<uint8_t> bytes = record.Encode();
         a.op(Op::DataLoop);
         for (uint8_t b : bytes) a.byte(b);
         a.with(Op::SetText, pieces).op(Op::PrintLine).op(Op::EndOfLine).op(Op::Stop).op(Op::Stop);
       },
       0, "Meier\r\nSchulz\r\nNagel\r\n"},
      {"10 defines a formula from a text",
       [&](Assembler& a) { a.with(Op::SetText, "formel=Menge * 2").op(Op::DefineFromText).op(Op::Stop); }, 0, ""},
      {"11 prints a source line by its index",
       [&](Assembler& a) { a.op(Op::OutputSourceLine).i32(1).op(Op::EndOfLine).op(Op::Stop); }, 0, "zweite\r\n"},
      {"11 refuses an index outside the line table", [&](Assembler& a) { a.op(Op::OutputSourceLine).i32(2).op(Op::Stop); },
       -82, ""},
      {"16 refuses an access path that is no index", [&](Assembler& a) { a.with(Op::SetText, "Fehlt").op(Op::SetAccessPath).op(Op::Stop); },
       -36, ""},
      {"16 takes the physical order", [&](Assembler& a) { a.with(Op::SetText, "nummer").op(Op::SetAccessPath).op(Op::Stop); },
       0, ""},
      {"17 clears a range", [&](Assembler& a) { a.with(Op::SetText, "").op(Op::SetFilter).op(Op::Stop); }, 0, ""},
      {"20 refuses a table that is not open", [&](Assembler& a) { a.with(Op::SetText, "Kunden, Fehlt").op(Op::SetRelations).op(Op::Stop); },
       -58, ""},
      {"35 refuses a key without an index", [&](Assembler& a) { a.with(Op::SetText, "Menge").op(Op::SetIndex).op(Op::Stop); },
       -98, ""},
      {"18 makes a slot primary", [&](Assembler& a) { a.op(Op::SetPrimaryTable).byte(3).op(Op::Stop); }, 0, ""},
      {"18 refuses a slot without a table", [&](Assembler& a) { a.op(Op::SetPrimaryTable).byte(77).op(Op::Stop); }, -88,
       ""},
      {"19 and 27: NL 1 suppresses one line end",
       [&](Assembler& a) { a.with(Op::SetText, ".NL 1").op(Op::ApplySettings).line(u"a").line(u"b").op(Op::Stop); }, 0,
       "ab\r\n"},
      {"19 refuses an unknown setting", [&](Assembler& a) { a.with(Op::SetText, ".QQ 1").op(Op::ApplySettings).op(Op::Stop); },
       -82, ""},
      {"21 keeps the selection", [&](Assembler& a) { a.with(Op::SetText, "Menge > 1").op(Op::SetSelection).op(Op::Stop); },
       0, ""},
      {"25 compiles a text", [&](Assembler& a) { a.with(Op::SetText, "zahl := 1").op(Op::CompileText).op(Op::Stop); }, 0,
       ""},
      {"26 exits", [&](Assembler& a) { a.line(u"a").op(Op::Exit).line(u"b").op(Op::Stop); }, 0, "a\r\n"},
      {"28 sets a text value",
       [&](Assembler& a) { a.with(Op::SetValueText, "Wort").op(Op::AssignVariable).i16(text).op(Op::Stop); }, 0, ""},
      {"31 and 32: fonts", [&](Assembler& a) { a.with(Op::DefineFont, "f=Arial,9,B").with(Op::SelectFont, "f").op(Op::Stop); },
       0, ""},
      {"31 refuses a definition without =", [&](Assembler& a) { a.with(Op::DefineFont, "Arial").op(Op::Stop); }, -56, ""},
      {"32 refuses an unknown font", [&](Assembler& a) { a.with(Op::SelectFont, "fehlt").op(Op::Stop); }, -50, ""},
      {"33 returns", [&](Assembler& a) { a.with(Op::SetValueText, "R").op(Op::Return).line(u"nie").op(Op::Stop); }, 0, ""},
      {"34 marks the position", [&](Assembler& a) { a.op(Op::Position).i16(1).i16(7).op(Op::Stop); }, 0, ""},
      {"36 and 37: a handler catches an error",
       [&](Assembler& a) {
         // Selecting the missing font fails, so control goes to the handler and the line nie is
         // passed over. The jump over the handler belongs to the path without an error; without it
         // that path would run into the handler's line as well. Both paths meet at weiter.
         int32_t handler = 0, skip = 0;
         a.jump(Op::PushHandler, handler).with(Op::SelectFont, "fehlt").line(u"nie").op(Op::PopHandler);
         a.jump(Op::Jump, skip).here(handler).line(u"gefangen").here(skip).line(u"weiter").op(Op::Stop);
       },
       0, "gefangen\r\nweiter\r\n"},
      {"38 needs statistic variables",
       [&](Assembler& a) { a.op(Op::Aggregates).str(Statements(u"zahl")).str("").op(Op::Stop); }, -89, ""},
      {"38 with no variables clears the marks", [&](Assembler& a) { a.op(Op::Aggregates).str("").op(Op::Stop); }, 0, ""},
      {"22 appends a record",
       [&](Assembler& a) {
         // The list is put together by hand from two compiled parts, the field Name and the text
         // 'Neu', joined by the Equal code. The slot byte says which table gets the record.
         std::string list{char(69), char(kKunden), char(40)};
         list += Statements(u"Name") + char(NvxCode::Equal) + Statements(u"'Neu'") + char(41);
         a.with(Op::SetText, list).op(Op::AppendRecord).op(Op::Stop);
       },
       0, ""},
  };
  for (const auto& c : cases) {
    // Every runner gets the same two source lines, though only op 11 reads them. Its index counts
    // from 0: 1 prints zweite, and 2 is the first index outside the table.
    const TOutcome outcome = Run(c.Build, [](TNvxJobRunner& Runner) {
      Runner.Machine().SourceLines = {u"erste", u"zweite"};
    });
    EXPECT_EQ(outcome.Result, c.Result) << c.Name << ": " << Error();
    EXPECT_EQ(outcome.Output, c.Output) << c.Name;
    // The abort flag and the error text belong to the session and outlive the runner, so a refused
    // case would otherwise affect the ones after it.
    S().Aborted = 0;
    Services().ClearError();
  }
  EXPECT_EQ(ValueOf(number).Integer(), 5) << "42 by op 3, then 5 by op 13; op 25 only compiles";
  EXPECT_EQ(ValueOf(text).Text(), u"Wort");
  // The three customers of the fixture and the one appended by op 22.
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 4);
}

// Three kinds of broken code must give the same error: opcodes without an instruction, jump and
// handler targets outside the code, and operands or code that stop too early.
TEST_F(JobInterpreter, UnknownOpcodesAndBrokenCodeEndTheRunWith82) {
  // The string case writes only a length of 400 with no such text behind it, and the operand case
  // gives Position one of its two numbers. The case without op 2 is made of valid instructions and
  // fails only when the run reaches the end of the code.
  const struct {
    const char* Name;
    std::function<void(Assembler&)> Build;
  } cases[] = {
      {"14", [](Assembler& a) { a.op(14).op(Op::Stop); }},
      {"15", [](Assembler& a) { a.op(15).op(Op::Stop); }},
      {"24", [](Assembler& a) { a.op(24).op(Op::Stop); }},
      {"29", [](Assembler& a) { a.op(29).op(Op::Stop); }},
      {"30", [](Assembler& a) { a.op(30).op(Op::Stop); }},
      {"39", [](Assembler& a) { a.op(39).op(Op::Stop); }},
      {"255", [](Assembler& a) { a.op(255).op(Op::Stop); }},
      {"a jump before the code", [](Assembler& a) { a.op(Op::Jump).i32(-100).op(Op::Stop); }},
      {"a jump behind the code", [](Assembler& a) { a.op(Op::JumpIfFalse).i32(1000).op(Op::Stop); }},
      {"a handler outside the code", [](Assembler& a) { a.op(Op::PushHandler).i32(5000).op(Op::Stop); }},
      {"a string longer than the code", [](Assembler& a) { a.op(Op::SetText).i16(400).op(Op::Stop); }},
      {"an operand cut by the end", [](Assembler& a) { a.op(Op::Position).i16(1); }},
      {"no closing op 2", [](Assembler& a) { a.line(u"x"); }},
      {"a data loop record cut short", [](Assembler& a) { a.op(Op::DataLoop).i32(0).op(Op::Stop); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Build).Result, -82) << c.Name;
    S().Aborted = 0;
  }
}

TEST_F(JobInterpreter, ErrorTrappingPassesOnlyToAnAssignment) {
  const int32_t number = Variable("zahl");
  // Both runs use the same code with trapping switched on by .EC 1, apart from the assignment
  // after the failing division, so that instruction alone decides between going on and ending.
  const auto trapped = [&](bool AssignmentFollows) {
    return Run([&](Assembler& a) {
      // Statements expects the compile to succeed, so 10 div 0 is an error of the run and not of
      // the compiler.
      a.with(Op::SetText, ".EC 1").op(Op::ApplySettings).with(Op::ExecuteCode, Statements(u"10 div 0"));
      if (AssignmentFollows) a.op(Op::AssignVariable).i16(number);
      a.line(u"weiter").op(Op::Stop);
    });
  };
  const TOutcome assigned = trapped(true);
  EXPECT_EQ(assigned.Result, 0);
  EXPECT_EQ(assigned.Output, "weiter\r\n");
  // The first run must leave no abort state behind that could end the second one for another
  // reason.
  S().Aborted = 0;
  EXPECT_LT(trapped(false).Result, 0) << "no assignment follows: the error ends the run";
}

TEST_F(JobInterpreter, CtrlUEndsALongJobUnlessNB1) {
  // A loop of 20000 rounds; at the 1000th look the host sets the session's
  // cancel flag, as the Ctrl+U key does.
  const int32_t rounds = Variable("runden");
  const std::string count = Statements(u"runden := runden + 1");
  int32_t polls = 0;
  // The callback returns false and so asks for no abort itself; the run can be ended only through
  // the Cancel flag. The flag is set at exactly the 1000th call, once for each count from 0.
  S().SetAbortPoll([&] {
    if (++polls == 1000) S().Cancel = true;
    return false;
  });
  const auto endless = [&](bool NB1) {
    return Run([&](Assembler& a) {
      if (NB1) a.with(Op::SetText, ".NB 1").op(Op::ApplySettings);
      const int32_t start = a.Position();
      // The count goes up before the test, so at 19999 the condition still holds and the loop goes
      // round once more; at 20000 it fails and the jump to done is taken.
      a.with(Op::ExecuteCode, count).with(Op::TestCondition, Condition(u"runden < 20000"));
      int32_t done = 0;
      // A jump operand is a distance from its own position. The opcode is written before the
      // argument is evaluated, so Position() is already the place of the operand, and start minus
      // that place leads back to the first instruction of the loop.
      a.jump(Op::JumpIfFalse, done).op(Op::Jump).i32(start - a.Position()).here(done).op(Op::Stop);
    });
  };
  EXPECT_EQ(endless(false).Result, 0) << "an abort ends the run without an error";
  EXPECT_EQ(S().Aborted, 1);
  // The variable is not set back afterwards: the second run goes on from this value and still has
  // to reach 20000.
  EXPECT_LT(ValueOf(rounds).Integer(), 20000);
  S().Aborted = 0;
  S().Cancel = false;
  // Without this the counter would already be past 1000, the callback would never set Cancel
  // again, and the second run would prove nothing about NB 1.
  polls = 0;
  EXPECT_EQ(endless(true).Result, 0);
  EXPECT_EQ(ValueOf(rounds).Integer(), 20000) << "NB 1: the loop ran to its end";
  // The callback refers to the local counter, so it must be removed before the test returns and
  // the counter is gone.
  S().SetAbortPoll({});
}

} // namespace
