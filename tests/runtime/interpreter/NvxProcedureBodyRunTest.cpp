// Translated procedure bodies against the job interpreter: bodies of job
// code (generated at random with a fixed seed, and a table of cases) run once
// through each, inside a job's run with its page begun, from the same
// globals; both must give the same result, value, output, run error (number,
// module, line), services' error and argument, globals, flags and aborted
// flag. The bodies hold try blocks (nested, in loops, errors caught and
// passed on), Exit from nested loops, output lines, fonts, settings (error
// trapping switched on and off), statements given as text, records
// appended, formulas defined, the primary table set, a report's data
// statements (access path, sort index, range, relations, selection,
// aggregates: the state they leave compared too) and statements that fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Values.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "tests/runtime/JobTestSupport.h"

namespace {

namespace Op = NvxJobOp;
using jobtest::kKunden;

// Writes a body's instructions.
class BodyWriter {
public:
  // Both references are kept, so the code and the coder must outlive the writer.
  BodyWriter(TNvxJobCode& Code, TNvxCoreCoder& Coder) : code_(Code), coder_(Coder) {}
  // Like the other emitters, this passes the write's error code to Check and returns the writer,
  // so that a body reads as one chain in instruction order.
  BodyWriter& op(uint8_t Opcode) { return Check(code_.Op(Opcode)); }
  BodyWriter& str(std::string_view Text) { return Check(code_.String(Text)); }
  BodyWriter& with(uint8_t Opcode, std::string_view Text) { return op(Opcode).str(Text); }
  // The text is compiled at once, while the body is being written, and the compiled code becomes
  // the instruction's operand. Variables it names must therefore be declared beforehand.
  BodyWriter& statements(std::u16string_view Text) { return with(Op::ExecuteCode, Compiled(Text)); }
  BodyWriter& condition(std::u16string_view Text) { return with(Op::TestCondition, Compiled(Text)); }
  BodyWriter& i16(int16_t Value) { return Check(code_.Int16(Value)); }
  BodyWriter& i32(int32_t Value) { return Check(code_.Int32(Value)); }
  BodyWriter& byte(uint8_t Value) { return Check(code_.Raw(std::span<const uint8_t>(&Value, 1))); }
  BodyWriter& assign(int32_t Variable) { return op(Op::AssignVariable).Check(code_.Int16(static_cast<int16_t>(Variable))); }
  // Cases place a marker before the statement that is to fail, since the run error's line is one
  // of the things compared.
  BodyWriter& at(int16_t Line) { return op(Op::Position).Check(code_.Int16(1)).Check(code_.Int16(Line)); }
  // An output line of one literal piece, and its line end.
  BodyWriter& line(std::u16string_view Text) {
    // The piece is a type byte followed by the wide text; PrintLine takes it from the text that
    // SetText left, and EndOfLine is a separate instruction, which lets ".NL 1" suppress it.
    std::string pieces(1, static_cast<char>(NvxCode::StringConst));
    EXPECT_EQ(EmitWideText(pieces, Text), 0);
    return with(Op::SetText, pieces).op(Op::PrintLine).op(Op::EndOfLine);
  }
  BodyWriter& settings(std::string_view Line) { return with(Op::SetText, Line).op(Op::ApplySettings); }
  // Operand receives the place of the still open jump target. It has to be handed to here() once
  // the target is reached; until then the jump leads nowhere useful.
  BodyWriter& forward(uint8_t Opcode, int32_t& Operand) { return Check(code_.ForwardJump(Opcode, Operand)); }
  // For a target already written: take Position() at the head of the loop and pass it here at its
  // end.
  BodyWriter& back(uint8_t Opcode, int32_t Target) { return Check(code_.BackwardJump(Opcode, Target)); }
  // Makes the jump whose operand place was kept lead to the next instruction to be written.
  // Handlers are closed the same way, because PushHandler also takes a forward target.
  BodyWriter& here(int32_t Operand) {
    code_.PatchJump(Operand, code_.WritePosition());
    return *this;
  }
  int32_t Position() const { return code_.WritePosition(); }
  // A data loop over Kunden whose body Body writes (the writer closes it with
  // its stop); Condition: the records it visits, all when empty.
  // Damage changes the record as a damaged program file may hold it.
  BodyWriter& loop(const std::function<void(BodyWriter&)>& Body, std::u16string_view Condition = {},
                   bool Sorted = false, const std::function<void(TNvxDataLoopRecord&)>& Damage = {}) {
    // The record stands in front of the body but must name the position behind it, which is
    // unknown until the body is written. So it is encoded once to reserve its bytes, and encoded
    // again over the same place at the end. Both encodings must have the same length, or the
    // overwrite would not match the space reserved.
    TNvxDataLoopRecord record;
    record.LoopSlot = kKunden;
    record.MainLoop = true;
    if (!Condition.empty()) {
      EXPECT_EQ(coder_.BeginScan(kKunden, 1, Condition), 0);
      EXPECT_EQ(coder_.CodeCondition(), 0) << NvxWideToAnsi(Condition);
      // Copied before Body runs, because the body's statements are compiled with the same coder.
      record.Condition = coder_.Code;
    }
    if (Sorted) { // by Name
      TNvxShortIndexFieldList key{};
      EXPECT_EQ(coder_.CompileShortIndexKey("Name", kKunden, key), 0);
      // The copy is limited to the shorter of the two keys, so it stays inside both arrays
      // whatever their sizes.
      std::copy_n(key.begin(), std::min(key.size(), kNvxSortKeySize), record.SortKey.begin());
      record.Sorted = true;
    }
    // Done before the first encoding, so the damage is in both. ContinuePosition is set later and
    // overrides whatever Damage may have put there.
    if (Damage) Damage(record);
    op(Op::DataLoop);
    const int32_t recordAt = Position();
    std::vector<uint8_t> bytes = record.Encode();
    Check(code_.Raw(bytes));
    Body(*this);
    op(Op::Stop);
    // Taken after the Stop, so the run goes on behind the loop with the first instruction that is
    // not part of its body.
    record.ContinuePosition = Position();
    bytes = record.Encode();
    code_.Overwrite(recordAt, bytes);
    return *this;
  }
  std::string Compiled(std::u16string_view Text) {
    std::string code;
    TNvxRltnSet used{};
    // Success is any result from 0 upwards, unlike the emitters, which must return exactly 0.
    EXPECT_GE(coder_.CompileInSession(0, kKunden, Text, used, code), 0) << NvxWideToAnsi(Text);
    return code;
  }

private:
  // Uses EXPECT rather than ASSERT: the function returns a value for the chain, so a failed write
  // is recorded and writing goes on.
  BodyWriter& Check(int16_t Written) {
    EXPECT_EQ(Written, 0);
    return *this;
  }
  TNvxJobCode& code_;
  TNvxCoreCoder& coder_;
};

// Runs one body twice, interpreted and translated, and compares what the two runs leave behind.
// The customer table, the variables and the session are shared by all runs of a test, so Run
// resets globals and link model first and clears abort flag and error last. Appended records are
// not removed; later runs see them.
class ProcedureBodyRun : public jobtest::JobTest {
protected:
  ProcedureBodyRun() {
    AddCustomers();
    int16_t error = 0;
    Store().SelectUnit(Store().AddUnit("test.job", "test.job", error, kUnitJob, "", ""));
    // The order matters: ResetGlobals takes the first entry for g and the last for the string t,
    // so further Integer variables belong between them.
    for (const char* name : {"g", "z", "r", "k1", "k2", "k3"}) numbers_.push_back(Variable(name, kNvxVarInteger));
    numbers_.push_back(Variable("t", kNvxVarString));
    // Declared without a definition; a case later defines it through its number, and must find the
    // name already known when "zwei * 10" is compiled.
    formula_ = Store().DeclareDefinedVariable("zwei", TNvxRltnSet{});
    EXPECT_GT(formula_, 0);
  }

  int32_t Variable(std::string_view Name, uint16_t Type) {
    const int32_t number = Store().DeclareVariable(Name, false, Type);
    EXPECT_GT(number, 0);
    return number;
  }
  int32_t Number(std::string_view Name) { return Store().FindVariable(Name); }

  // The kind goes in front of the value, so two values that print alike but differ in kind do not
  // compare equal.
  static std::string Show(const TNvxVariant& Value) {
    std::string text = std::to_string(Value.Kind()) + ":";
    if (Value.Kind() == kEasyTypeString) return text + NvxUtf16ToUtf8(Value.Text());
    return text + std::to_string(Value.V());
  }

  std::string Globals() {
    std::string text;
    for (const int32_t number : numbers_) {
      TNvxVariant value;
      int16_t level = 0;
      EXPECT_EQ(Store().GetValue(static_cast<uint16_t>(number), 3, level, value), 0);
      text += Show(value) + ";";
    }
    return text;
  }

  // Gives both runs the same start: g is 1, the other numbers are 0 and t is empty. The cases'
  // expected values rest on this, above all z = 0, which makes "div z" fail.
  void ResetGlobals() {
    TNvxVariant value;
    for (const int32_t number : numbers_) {
      if (number == numbers_.back()) value.SetString(u"");
      else value.SetInteger(number == numbers_.front() ? 1 : 0);
      // Its kind too: an assignment of another kind may have changed it.
      Store().GetVariable(static_cast<uint16_t>(number))->SetType(value.Kind());
      ASSERT_EQ(Store().SetValue(static_cast<uint16_t>(number), value), 0);
    }
  }

  // What the data statements leave: the primary table, Kunden's access path
  // and range, the link model and the selection.
  std::string DataState(TNvxJobMachine& Machine) {
    std::string text = "primary " + std::to_string(Machine.Context.PrimarySlot());
    if (TNvxAccessor* kunden = Machine.Context.AccessorBySlot(kKunden)) {
      text += " path " + std::to_string(kunden->PathKind()) + "/" + std::to_string(kunden->IndexNo());
      if (kunden->HasRange()) {
        text += " range";
        // Range ends are shown as decimal bytes, since index keys may hold bytes that are not
        // printable text.
        for (const uint8_t b : kunden->RangeStart()) text += " " + std::to_string(b);
        text += " to";
        for (const uint8_t b : kunden->RangeEnd()) text += " " + std::to_string(b);
      }
    }
    TNvxAdlModel& model = S().LinkModel();
    text += " links " + std::to_string(model.LinkCount()) + " model";
    for (TNvxRltnIdx slot = 1; slot <= 3; ++slot)
      if (RltnSetContains(model.ModelSlots(), slot)) text += " " + std::to_string(slot);
    const TNvxUnitBlock& page = Machine.PrintOut.PageSettings();
    // The selection is stored with its length in the first byte and the text behind it, which is
    // why the text starts at + 1 and can have at most 255 characters.
    text += " selection " + std::string(reinterpret_cast<const char*>(page.data()) + NvxPageSetting::Selection + 1,
                                        page[NvxPageSetting::Selection]);
    return text;
  }

  void ResetLinkModel() {
    TNvxAdlModel& model = S().LinkModel();
    // Links go first, then the slots, and Rebuild brings the model in line with the emptied state.
    // Without this the second run would start with the relations the first one set.
    model.ClearLinks();
    ASSERT_GE(model.SetModelSlots(TNvxRltnSet{}), 0);
    ASSERT_GE(model.Rebuild(), 0);
  }

  // Everything a run is judged by. Value, Globals and Data are rendered as text, so a difference
  // is readable in the failure message.
  struct TOutcome {
    int16_t Result = 0;
    std::string Value;
    std::string Output;
    int16_t RunError = 0, Module = 0, Line = 0;
    int16_t ServicesError = 0;
    std::string ErrorArgument;
    std::string Globals;
    bool TrapErrors = false;
    uint8_t Aborted = 0;
    int32_t RecordsAdded = 0;
    std::string Data;
    bool operator==(const TOutcome&) const = default;
  };

  // A job whose only instruction, a position marker, runs the body written
  // by Build behind the job's end: through the interpreter, or translated.
  TOutcome Run(const std::function<void(BodyWriter&)>& Build, bool Translated) {
    ResetGlobals();
    ResetLinkModel();
    // Taken before the run because records stay in the table; the difference afterwards is what
    // this run added.
    const int32_t records = Table(kKunden).GetRecordCount();
    TNvxJobRunner runner(S(), kKunden);
    BodyWriter writer(runner.Code(), Coder());
    // The job itself consists of the marker and a Stop. The body follows behind that Stop, so the
    // job's own run never falls into it; it is entered only through start.
    writer.at(900).op(Op::Stop);
    const int32_t start = writer.Position();
    Build(writer);
    TOutcome outcome;
    bool inside = false;
    TNvxJobMachine& machine = runner.Machine();
    machine.AtPosition = [&] {
      // The body's own position markers call this callback again. The flag makes those inner calls
      // return at once; without it the body would start itself anew at its first marker.
      if (std::exchange(inside, true)) return;
      TNvxJobInterpreter interpreter(machine);
      TNvxVariant value;
      // The host's watchdog: a generated body that runs long (loops in the
      // bodies of data loops) ends alike on both paths.
      machine.InstructionsLeft = 200'000;
      machine.SourceLines = {u"erste", u"zweite"};
      if (Translated) {
        const auto body = TNvxProcedureBody::Translate(runner.Code().Bytes(), start);
        // A body that the translator does not cover fails the test, so a comparison cannot pass
        // unnoticed on a body the translation left out.
        EXPECT_TRUE(body->Covered());
        TNvxBodyRegisters registers;
        // Gets the same machine, interpreter and code bytes as the other branch, but fresh
        // registers, so the two paths differ just in how the body is executed.
        outcome.Result =
            TNvxProcedureBodyRun(machine, interpreter, runner.Code().Bytes(), registers).Run(*body, value);
      } else {
        outcome.Result = interpreter.Execute(runner.Code().Bytes(), start, value);
      }
      // Read inside the callback, right behind the body, because the surrounding job goes on
      // afterwards and could change the machine's state.
      outcome.Value = Show(value);
      outcome.RunError = machine.RunError.Number;
      outcome.Module = machine.RunError.Module;
      outcome.Line = machine.RunError.Line;
      outcome.ServicesError = Services().ErrorCode();
      outcome.ErrorArgument = Services().ErrorArg();
      outcome.TrapErrors = machine.Flags.TrapErrors;
      outcome.Aborted = S().Aborted;
      outcome.Globals = Globals();
      outcome.Data = DataState(machine);
      inside = false;
    };
    (void)runner.Run(dir.File("out.txt"), 1);
    // The output file is read after the job's run has returned, not in the callback, where the
    // print-out is still in use.
    outcome.Output = nvxtest::ReadText(dir.File("out.txt"));
    outcome.RecordsAdded = Table(kKunden).GetRecordCount() - records;
    // Session and services live longer than this runner. An abort or error left standing would
    // carry over into the next run and make it differ for reasons of its own.
    S().Aborted = 0;
    Services().ClearError();
    return outcome;
  }

  // Interprets first and takes that as the reference. The fields are compared one by one, so a
  // failure names the one that differs. The reference is returned for callers to check against
  // expected results, which also catches both paths going wrong in the same way.
  TOutcome ExpectBothAlike(const std::function<void(BodyWriter&)>& Build) {
    const TOutcome reference = Run(Build, false);
    const TOutcome translated = Run(Build, true);
    EXPECT_EQ(translated.Result, reference.Result);
    EXPECT_EQ(translated.Value, reference.Value);
    EXPECT_EQ(translated.Output, reference.Output);
    EXPECT_EQ(translated.RunError, reference.RunError);
    EXPECT_EQ(translated.Module, reference.Module);
    EXPECT_EQ(translated.Line, reference.Line);
    EXPECT_EQ(translated.ServicesError, reference.ServicesError);
    EXPECT_EQ(translated.ErrorArgument, reference.ErrorArgument);
    EXPECT_EQ(translated.Globals, reference.Globals);
    EXPECT_EQ(translated.TrapErrors, reference.TrapErrors);
    EXPECT_EQ(translated.Aborted, reference.Aborted);
    EXPECT_EQ(translated.RecordsAdded, reference.RecordsAdded);
    EXPECT_EQ(translated.Data, reference.Data);
    return reference;
  }

  std::vector<int32_t> numbers_;
  int32_t formula_ = 0;
};

TEST_F(ProcedureBodyRun, EachConstructRunsAsTheInterpreterRunsIt) {
  // The rows run in order on the same table and are not independent: the row that appends a record
  // changes what the data loops further down visit.
  const struct {
    const char* Name;
    std::function<void(BodyWriter&)> Build;
    int16_t Result; // the interpreter's, so that each case shows what it provokes
    const char* Output;
  } cases[] = {
      {"a caught error goes on in the except part",
       [](BodyWriter& w) {
         int32_t handler = 0, skip = 0;
         // The usual shape of a try block: push the handler, run the body, pop it, jump over the
         // except part. On an error control goes to the handler's target, so "nie" is not printed.
         w.forward(Op::PushHandler, handler).at(2).statements(u"g := 10 div z").line(u"nie").op(Op::PopHandler);
         w.forward(Op::Jump, skip).here(handler).at(3).line(u"gefangen").here(skip).line(u"weiter").op(Op::Stop);
       },
       0, "gefangen\r\nweiter\r\n"},
      {"an error in the except part ends the run at its line",
       [](BodyWriter& w) {
         int32_t handler = 0, skip = 0;
         // Number 50 is an unknown font alias. The handler has been used up by the first error, so
         // this second one in the except part finds none and ends the run.
         w.forward(Op::PushHandler, handler).at(2).statements(u"g := 10 div z").op(Op::PopHandler);
         w.forward(Op::Jump, skip).here(handler).at(5).with(Op::SelectFont, "fehlt").here(skip).op(Op::Stop);
       },
       -50, ""},
      {"the inner handler catches first, the outer one the inner except part's error",
       [](BodyWriter& w) {
         int32_t outer = 0, inner = 0, skipInner = 0, skipOuter = 0;
         // The first division goes to the inner handler, which prints "innen"; the second, inside
         // that except part, goes to the outer one, which prints "aussen". Then g goes from 1 to
         // 6.
         w.forward(Op::PushHandler, outer).forward(Op::PushHandler, inner).at(2).statements(u"g := 10 div z");
         w.op(Op::PopHandler).forward(Op::Jump, skipInner).here(inner).line(u"innen").at(4).statements(u"g := 1 div z");
         w.here(skipInner).op(Op::PopHandler).forward(Op::Jump, skipOuter).here(outer).line(u"aussen").here(skipOuter);
         w.statements(u"g := g + 5").op(Op::Stop);
       },
       0, "innen\r\naussen\r\n"},
      {"error trapping passes a failure to the assignment and no handler sees it",
       [this](BodyWriter& w) {
         int32_t handler = 0, skip = 0;
         // With EC 1 set, the failed expression is handed on to the assignment to r. The empty
         // output shows that the handler was not entered, while the result still carries the
         // error.
         w.settings(".EC 1").forward(Op::PushHandler, handler).statements(u"10 div z").assign(Number("r"));
         w.at(3).statements(u"g := 10 div z").op(Op::PopHandler).forward(Op::Jump, skip).here(handler);
         w.line(u"nie").here(skip).op(Op::Stop);
       },
       -NvxErr::DivisionByZero, ""},
      {"Exit from a loop within a loop ends the body",
       [](BodyWriter& w) {
         w.statements(u"k1 := 0");
         const int32_t outer = w.Position();
         int32_t outerEnd = 0, innerEnd = 0, go = 0;
         w.condition(u"k1 < 5").forward(Op::JumpIfFalse, outerEnd).statements(u"k1 := k1 + 1").statements(u"k2 := 0");
         const int32_t inner = w.Position();
         w.condition(u"k2 < 5").forward(Op::JumpIfFalse, innerEnd).statements(u"k2 := k2 + 1").statements(u"g := g + 1");
         // For k1 = 1 the product reaches 5 at most, so the inner loop runs out. For k1 = 2 it is
         // 6 at k2 = 3, and Exit leaves both loops. By then g has gone from 1 over 6 to 9, and
         // "nie" is skipped.
         w.condition(u"k1 * k2 = 6").forward(Op::JumpIfFalse, go).op(Op::Exit).here(go).back(Op::Jump, inner);
         w.here(innerEnd).back(Op::Jump, outer).here(outerEnd).line(u"nie").op(Op::Stop);
       },
       0, ""},
      {"fonts and settings", [](BodyWriter& w) {
         // NL 1 swallows one line end, the one behind "a", so both texts land on one line and the
         // end behind "b" is written.
         w.with(Op::DefineFont, "f=Arial,9,B").with(Op::SelectFont, "f").settings(".NL 1").line(u"a").line(u"b").op(Op::Stop);
       },
       0, "ab\r\n"},
      {"a bad setting", [](BodyWriter& w) { w.at(7).settings(".QQ 1").op(Op::Stop); }, -82, ""},
      {"a definition without =", [](BodyWriter& w) { w.with(Op::DefineFont, "Arial").op(Op::Stop); }, -56, ""},
      {"a handler pushed once too often",
       [](BodyWriter& w) {
         int32_t handler = 0, end = 0;
         w.statements(u"k1 := 0");
         const int32_t loop = w.Position();
         // The limit of 60 lies above what the handler stack takes, so the push fails before the
         // condition does. Were all pushes accepted, the loop would jump to end and print nothing.
         w.condition(u"k1 < 60").forward(Op::JumpIfFalse, end).statements(u"k1 := k1 + 1");
         w.forward(Op::PushHandler, handler).back(Op::Jump, loop).here(handler).line(u"gefangen").here(end).op(Op::Stop);
       },
       0, "gefangen\r\n"}, // the failed push is caught by the handlers it pushed
      {"statements given as text",
       [](BodyWriter& w) {
         // The compiled expression is a string literal, so evaluating it yields the statement's
         // source text; RunText then compiles and runs that text at run time.
         w.with(Op::EvaluateText, w.Compiled(u"'g := g + 5'")).op(Op::RunText).line(u"a");
         w.at(4).with(Op::EvaluateText, w.Compiled(u"'g := 1 div z'")).op(Op::RunText).line(u"nie").op(Op::Stop);
       },
       -NvxErr::DivisionByZero, "a\r\n"},
      {"error trapping passes over a text's failures and its compile errors",
       [](BodyWriter& w) {
         w.settings(".EC 1").with(Op::EvaluateText, w.Compiled(u"'g := 1 div z'")).op(Op::RunText);
         w.with(Op::SetText, "g := (").op(Op::RunText).line(u"weiter").op(Op::Stop);
       },
       0, "weiter\r\n"},
      {"a text that does not compile", [](BodyWriter& w) { w.at(3).with(Op::SetText, "g := (").op(Op::RunText).op(Op::Stop); },
       -NvxErr::IncompleteExpression, ""},
      {"a number where a text belongs",
       [](BodyWriter& w) { w.at(2).with(Op::EvaluateText, w.Compiled(u"g")).op(Op::Stop); }, -NvxErr::TypeMismatch, ""},
      {"a record appended, then one that fails",
       [](BodyWriter& w) {
         std::string list{char(69), char(kKunden), char(40)};
         // A field assignment in coded form: the field's code, the equal sign, the value's code.
         // The names and values are compiled, the bytes around them written directly.
         list += w.Compiled(u"Name") + char(NvxCode::Equal) + w.Compiled(u"'Neu'") + char(41);
         w.with(Op::SetText, list).op(Op::AppendRecord);
         std::string failing{char(69), char(kKunden), char(40)};
         // The value fails while it is being evaluated, and no record is added. As both runs
         // execute this row, the table gains two records in all, one per run.
         failing += w.Compiled(u"Menge") + char(NvxCode::Equal) + w.Compiled(u"1 div z") + char(41);
         w.at(6).with(Op::SetText, failing).op(Op::AppendRecord).op(Op::Stop);
       },
       -NvxErr::DivisionByZero, ""},
      {"formulas defined from a text and from a value",
       [this](BodyWriter& w) {
         w.with(Op::SetText, "formel=g * 2").op(Op::DefineFromText);
         // With g at 1 the value is 2, so the next line's "zwei * 10" makes g 20, which the
         // comparison of globals then covers.
         w.with(Op::SetValueText, w.Compiled(u"g + 1")).op(Op::DefineVariable).i16(static_cast<int16_t>(formula_));
         w.statements(u"g := zwei * 10").at(5).with(Op::SetText, "kaputt=(").op(Op::DefineFromText).op(Op::Stop);
       },
       -NvxErr::IncompleteExpression, ""},
      {"the primary table set, then a slot without a table",
       [](BodyWriter& w) {
         w.op(Op::SetPrimaryTable).byte(3).at(8).op(Op::SetPrimaryTable).byte(77).op(Op::Stop);
       },
       -NvxErr::TableNotFound, ""},
      {"access paths: sorted, by number, the marked ones, then one that is no index",
       [](BodyWriter& w) {
         w.with(Op::SetText, "Name").op(Op::SetIndex).with(Op::SetText, " Nummer ").op(Op::SetAccessPath);
         w.with(Op::SetText, "Markierung").op(Op::SetAccessPath);
         w.at(4).with(Op::SetText, "Fehlt").op(Op::SetAccessPath).op(Op::Stop);
       },
       -NvxErr::InvalidTableAccess, ""},
      {"a sort index and its range, then a key without an index",
       [](BodyWriter& w) {
         // This row writes the range with blanks around the slash and the next row without. The
         // index is set first, because the range limits are kept as keys of the access path in
         // use.
         w.with(Op::SetText, "Name").op(Op::SetIndex).with(Op::SetText, "M / O").op(Op::SetFilter);
         w.at(6).with(Op::SetText, "Menge").op(Op::SetIndex).op(Op::Stop);
       },
       -NvxErr::BadIndexDefinition, ""},
      {"a range set and cleared", [](BodyWriter& w) {
         w.with(Op::SetText, "Name").op(Op::SetIndex).with(Op::SetText, "M/O").op(Op::SetFilter);
         w.with(Op::SetText, "  ").op(Op::SetFilter).op(Op::Stop);
       },
       0, ""},
      {"a sort index of another primary table, then one refused and caught",
       [](BodyWriter& w) {
         int32_t handler = 0, skip = 0;
         // Here "Name" is looked up in slot 3 rather than in Kunden, as the primary table was
         // changed just before.
         w.op(Op::SetPrimaryTable).byte(3).with(Op::SetText, "Name").op(Op::SetIndex);
         w.forward(Op::PushHandler, handler).with(Op::SetText, "Plz").op(Op::SetIndex);
         w.op(Op::PopHandler).forward(Op::Jump, skip).here(handler).line(u"gefangen").here(skip).op(Op::Stop);
       },
       0, "gefangen\r\n"},
      {"relations with a link, then a table that is not open",
       [](BodyWriter& w) {
         w.with(Op::SetText, "Kunden, Auftraege, $Auftraege[Kunde]=$Kunden[Nr]").op(Op::SetRelations);
         w.at(3).with(Op::SetText, "Kunden, Fehlt").op(Op::SetRelations).op(Op::Stop);
       },
       -NvxErr::InvalidTableNameOrNumber, ""},
      {"relations: an alias and an open bracket", [](BodyWriter& w) {
         int32_t handler = 0;
         // The handler's target is the very next instruction, so the run reaches the second
         // statement whether or not the alias is accepted. That one fails on its unclosed bracket,
         // and no except part takes it.
         w.forward(Op::PushHandler, handler).with(Op::SetText, "K=Kunden").op(Op::SetRelations).here(handler);
         w.at(2).with(Op::SetText, "Kunden, Orte(").op(Op::SetRelations).op(Op::Stop);
       },
       -NvxErr::IncompleteExpression, ""},
      {"a selection kept, then one too long to keep",
       [](BodyWriter& w) {
         w.with(Op::SetText, "Menge > 1").op(Op::SetSelection);
         // One character more than the length byte in front of the stored selection can express.
         w.at(9).with(Op::SetText, std::string(256, 'a')).op(Op::SetSelection).op(Op::Stop);
       },
       -NvxErr::LongerThan255Characters, ""},
      {"aggregates cleared, then a variable that is no statistic",
       [](BodyWriter& w) {
         // The instruction is followed by a list of texts that ends with an empty one. An empty
         // text alone is thus an empty list, which clears; the second list holds g and its end
         // mark.
         w.op(Op::Aggregates).str("").at(3).op(Op::Aggregates).str(w.Compiled(u"g")).str("").op(Op::Stop);
       },
       -NvxErr::VariableExpected, ""},
      {"data loops: every record (three and the two appended above), those of a condition, sorted, Exit ending one",
       [](BodyWriter& w) {
         // Five lines of "Satz": three customers and one appended record from each of the two
         // earlier runs. The condition "Menge > 1" then keeps two of the five.
         w.statements(u"g := 0").loop([](BodyWriter& b) { b.statements(u"g := g + Menge").line(u"Satz"); });
         w.loop([](BodyWriter& b) { b.line(u"mehr als eins"); }, u"Menge > 1");
         w.loop([](BodyWriter& b) { b.statements(u"t := t + Name"); }, {}, true);
         // Exit inside a data loop's body ends that loop alone: the text behind it is still
         // printed, unlike Exit from the plain loops above, which ends the whole body.
         w.loop([](BodyWriter& b) { b.statements(u"k1 := k1 + 1").op(Op::Exit); }).line(u"nach der Schleife");
         w.statements(u"g").op(Op::Return);
       },
       0, "Satz\r\nSatz\r\nSatz\r\nSatz\r\nSatz\r\nmehr als eins\r\nmehr als eins\r\nnach der Schleife\r\n"},
      {"a loop's condition leaves its verdict for the next jump",
       [](BodyWriter& w) {
         int32_t skip = 0;
         // g is 1, so the first test is true. The loop's own condition overwrites that verdict
         // with its last one, and the jump behind the loop skips "wahr".
         w.condition(u"g = 1").loop([](BodyWriter& b) { b.statements(u"g := g + 1"); }, u"Menge > 5");
         w.forward(Op::JumpIfFalse, skip).line(u"wahr").here(skip).op(Op::Stop);
       },
       0, ""},
      {"an error in a loop's body ends the body's run at its line",
       [](BodyWriter& w) {
         // Two records are printed before the third, whose Menge is 0, makes the division fail.
         // Neither the rest of the loop nor "nie" runs.
         w.loop([](BodyWriter& b) { b.at(12).statements(u"g := g + 10 div Menge").line(u"Satz"); }).line(u"nie");
         w.op(Op::Stop);
       },
       -NvxErr::DivisionByZero, "Satz\r\nSatz\r\n"},
      {"a try block around a loop does not catch its body's error (the body's run aborts the session)",
       [](BodyWriter& w) {
         int32_t handler = 0, skip = 0;
         // The handler belongs to the outer run, while the loop's body is run on its own. Its
         // error aborts the session, so "gefangen" must not appear.
         w.forward(Op::PushHandler, handler).loop([](BodyWriter& b) { b.statements(u"g := 10 div Menge"); });
         w.op(Op::PopHandler).forward(Op::Jump, skip).here(handler).line(u"gefangen").here(skip).op(Op::Stop);
       },
       -NvxErr::DivisionByZero, ""},
      {"error trapping inside a loop's body",
       [this](BodyWriter& w) {
         w.settings(".EC 1").loop([this](BodyWriter& b) { b.statements(u"10 div Menge").assign(Number("r")); });
         w.line(u"weiter").op(Op::Stop);
       },
       0, "weiter\r\n"},
      {"a loop's condition that fails on the third record", [](BodyWriter& w) {
         // Of the first two records just one satisfies the condition and is printed; evaluating it
         // for the third divides by zero.
         w.at(4).loop([](BodyWriter& b) { b.line(u"Satz"); }, u"10 div Menge > 1").op(Op::Stop);
       },
       -NvxErr::DivisionByZero, "Satz\r\n"},
      {"a job's source lines, then an index outside its table (damaged code, which no handler takes)",
       [](BodyWriter& w) {
         int32_t handler = 0;
         // Source line indexes count from 0: 1 gives "zweite" and 0 gives "erste". The job has two
         // lines, so 2 is the first index outside the table.
         w.op(Op::OutputSourceLine).i32(1).op(Op::EndOfLine).op(Op::OutputSourceLine).i32(0).op(Op::EndOfLine);
         w.forward(Op::PushHandler, handler).at(3).op(Op::OutputSourceLine).i32(2).here(handler).line(u"gefangen");
         w.op(Op::Stop);
       },
       -82, "zweite\r\nerste\r\n"},
      {"a text compiled into S, then one that does not compile",
       [](BodyWriter& w) {
         int32_t handler = 0;
         // The compiled code replaces the text that SetText left, and SetSelection takes it from
         // there.
         w.with(Op::SetText, "Menge > 1").op(Op::CompileText).op(Op::SetSelection);
         // The handler leads to the instruction right behind the failing one, so "weiter" is
         // printed. The same text then fails again with the handler used up, which ends the run.
         w.forward(Op::PushHandler, handler).with(Op::SetText, "g := (").op(Op::CompileText).here(handler);
         w.line(u"weiter").at(5).with(Op::SetText, "g := (").op(Op::CompileText).op(Op::Stop);
       },
       -NvxErr::IncompleteExpression, "weiter\r\n"},
      // Loop records that name slots no table can have (a damaged program
      // file) are refused before any walk.
      {"a loop slot beyond the last slot",
       [](BodyWriter& w) {
         w.loop([](BodyWriter& b) { b.line(u"Satz"); }, {}, false, [](TNvxDataLoopRecord& R) { R.LoopSlot = 255; });
         w.op(Op::Stop);
       },
       -82, ""},
      {"a negative loop slot",
       [](BodyWriter& w) {
         w.loop([](BodyWriter& b) { b.line(u"Satz"); }, {}, false, [](TNvxDataLoopRecord& R) { R.LoopSlot = -3; });
         w.op(Op::Stop);
       },
       -82, ""},
      {"a linked loop whose tables are slot 0 only",
       [](BodyWriter& w) {
         w.loop([](BodyWriter& b) { b.line(u"Satz"); }, {}, false, [](TNvxDataLoopRecord& R) {
           R.MainLoop = false;
           R.LoopSlot = 0;
           R.BodyTables = {};
           // Sets the lowest bit of the first word, so the set is not empty and still names no
           // slot a table can have.
           R.BodyTables.Words[0] = 1; // slot 0
         });
         w.op(Op::Stop);
       },
       -82, ""},
      {"a return inside a try block",
       [](BodyWriter& w) {
         int32_t handler = 0;
         // Return leaves with the handler still pushed. Both paths must deliver the value, g * 2 =
         // 2, without the matching pop.
         w.forward(Op::PushHandler, handler).statements(u"g * 2").op(Op::Return).here(handler).op(Op::Stop);
       },
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome reference = ExpectBothAlike(c.Build);
    EXPECT_EQ(reference.Result, c.Result);
    EXPECT_EQ(reference.Output, c.Output);
  }
}

// Data statements of a report as generated bodies hold them.
const struct {
  // Holds statements that succeed beside ones that fail, such as "Fehlt" and an index on Menge,
  // and empty texts that clear a range or selection.
  uint8_t Op;
  const char* Text;
} kDataStatements[] = {
    {Op::SetAccessPath, "Nummer"}, {Op::SetAccessPath, "Name"},         {Op::SetAccessPath, "Fehlt"},
    {Op::SetIndex, "Name"},        {Op::SetIndex, "Menge"},             {Op::SetFilter, "M/S"},
    {Op::SetFilter, ""},           {Op::SetRelations, "Kunden, Orte"},  {Op::SetRelations, "Kunden, Fehlt"},
    {Op::SetSelection, "Menge > 1"}, {Op::SetSelection, ""},
};

// Bodies generated at random (fixed seed): statements that may fail,
// output, fonts, settings, Exit and return, data statements, inside try
// blocks, loops, data loops and branches nested three deep.
TEST_F(ProcedureBodyRun, GeneratedBodiesRunAsTheInterpreterRunsThem) {
  // The generator is seeded with a constant and is the one source of choice, so a failing body is
  // the same on every run. Adding or reordering a draw changes all bodies that follow.
  std::mt19937 random(4711);
  const auto chance = [&](int Percent) { return static_cast<int>(random() % 100) < Percent; };
  const int32_t r = Number("r");
  int16_t line = 0;
  // Writes one to three statements and calls itself for the bodies of compound ones. Depth falls
  // by one per level and at 0 compound kinds are no longer drawn, which ends the recursion.
  std::function<void(BodyWriter&, int)> block = [&](BodyWriter& w, int Depth) {
    const int statements = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < statements; ++k) {
      // Numbers the statements through the whole body, so the line of a run error points to one
      // generated statement.
      w.at(++line);
      // With depth left, 40 percent of the draws give one of the four compound kinds, 100 to 103;
      // the others give a simple kind from 0 to 17.
      const auto kind = Depth > 0 && chance(40) ? 100 + random() % 4 : random() % 18;
      switch (kind) {
        case 0: w.statements(u"g := g + 1"); break;
        case 1: w.statements(u"g := g * 1000003 + 7"); break; // overflows after a few rounds
        case 2: w.statements(u"g := 10 div z"); break;
        // Fails when g is a multiple of 3, so the same statement succeeds or fails depending on
        // what ran before it.
        case 3: w.statements(u"10 div (g mod 3)").assign(r); break; // a failure that trapping passes on
        case 4: w.line(u"Zeile " + NvxAnsiToWide(std::to_string(line))); break;
        case 5: w.with(Op::SelectFont, chance(50) ? "fehlt" : "f"); break;
        case 6: w.settings(chance(50) ? ".EC 1" : ".EC 0"); break;
        case 7: w.settings(chance(80) ? ".NL 1" : ".QQ 1"); break;
        // Thinned out to 30 percent, as is the return below, because whatever follows an
        // unconditional exit in the same block would not run.
        case 8: if (chance(30)) w.op(Op::Exit); break;
        case 9: if (chance(30)) w.statements(u"g + 1").op(Op::Return); break;
        case 10: w.statements(u"t := t + 'x'"); break;
        case 11: w.with(Op::SetValueText, "text").assign(r); break; // a kind the Integer refuses
        case 12: w.statements(u"g := g - 1"); break;
        case 13: w.op(Op::PopHandler); break; // a pop without its push
        case 14: w.with(Op::EvaluateText, w.Compiled(chance(50) ? u"'g := g + 2'" : u"'r := 1 div z'")).op(Op::RunText); break;
        case 15: { // a data statement, now and then one that fails
          const auto& statement = kDataStatements[random() % std::size(kDataStatements)];
          w.with(Op::SetText, statement.Text).op(statement.Op);
          break;
        }
        case 17: // a source line of the job, now and then one outside its table
          // Indexes 0 and 1 exist; 2 is drawn in 5 percent of the cases, as that error cannot be
          // caught and ends the body.
          w.op(Op::OutputSourceLine).i32(chance(5) ? 2 : static_cast<int32_t>(random() % 2)).op(Op::EndOfLine);
          break;
        case 16: // aggregates: none, or a variable that is no statistic
          w.op(Op::Aggregates);
          if (chance(30)) w.str(w.Compiled(u"g"));
          w.str("");
          break;
        case 100: { // try .. except
          int32_t handler = 0, skip = 0;
          w.forward(Op::PushHandler, handler);
          block(w, Depth - 1);
          w.op(Op::PopHandler).forward(Op::Jump, skip).here(handler);
          block(w, Depth - 1);
          w.here(skip);
          break;
        }
        case 101: { // a counted loop
          // The counter is named after the depth, k3 outermost to k1 innermost, so a nested loop
          // does not disturb the one around it. This ties the starting depth of 3 to the variables
          // declared in the constructor.
          const std::u16string counter = u"k" + NvxAnsiToWide(std::to_string(Depth));
          int32_t end = 0;
          w.statements(counter + u" := 0");
          const int32_t loop = w.Position();
          // The counter is raised before the body, so a failure or jump within the body cannot
          // keep the loop from reaching 3.
          w.condition(counter + u" < 3").forward(Op::JumpIfFalse, end).statements(counter + u" := " + counter + u" + 1");
          block(w, Depth - 1);
          w.back(Op::Jump, loop).here(end);
          break;
        }
        case 103: { // a data loop, its body run per record
          // Both choices are drawn before the loop is written, ahead of the draws its body makes,
          // so their order is fixed.
          const bool conditioned = chance(30);
          const bool sorted = chance(30);
          w.loop([&](BodyWriter& b) { block(b, Depth - 1); }, conditioned ? u"Menge >= g mod 3" : u"", sorted);
          break;
        }
        // Reached by kind 102 alone: the other values have their own labels.
        default: { // if .. else
          int32_t otherwise = 0, end = 0;
          w.condition(u"g mod 2 = 0").forward(Op::JumpIfFalse, otherwise);
          block(w, Depth - 1);
          w.forward(Op::Jump, end).here(otherwise);
          block(w, Depth - 1);
          w.here(end);
          break;
        }
      }
    }
  };
  int32_t failed = 0, cases = 0;
  // Stops at the first body that differs, whose number the trace shows, instead of reporting its
  // consequences 400 times.
  for (int k = 0; k < 400 && !HasFailure(); ++k, ++cases) {
    SCOPED_TRACE(k);
    // A copy of the whole generator state. ExpectBothAlike calls build twice, and restoring the
    // copy each time makes it write the same instructions; line is reset for the same reason.
    const std::mt19937 seed = random;
    const auto build = [&](BodyWriter& w) {
      random = seed; // the same body for both runs
      line = 0;
      // Defines the alias f that the font statements select, so of the two names they draw "fehlt"
      // fails and "f" is known.
      w.with(Op::DefineFont, "f=Arial,9,B");
      block(w, 3);
      // A body that reaches its end returns g, so the comparison of values also sees the
      // arithmetic done on the way.
      w.statements(u"g").op(Op::Return);
    };
    if (ExpectBothAlike(build).Result < 0) ++failed;
    random.discard(1); // the next body differs from this one
  }
  // With all 400 bodies run, more than 40 and fewer than 360 must end in an error. Outside these
  // limits the bodies would test almost nothing but failures, or hardly any.
  EXPECT_GT(failed, cases / 10) << "the corpus reaches errors that end the run";
  EXPECT_LT(failed, cases * 9 / 10) << "and runs that end well";
}

} // namespace
