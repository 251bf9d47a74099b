// The integer path of the decoded form: statements run as flat programs over
// 64-bit cells (NvxDecodedIntegerProgram.h), and NLoop bodies made of such
// statements run with their variables held in cells for the whole loop.
// Whatever a program does not take (another kind, an overflow, a division by
// zero) leaves the statement, unchanged, to the general path.

#include <bit>
#include <optional>

#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVarsVariables.h"

bool TNvxCoreSolver::CallDecodedInteger(const TNvxDecodedCode& Code, int32_t Node, int64_t& Out) {
  const int32_t depth = textCalls_.Depth;
  std::optional<TNvxVariant> deeper; // a value of its own only past the kept depths
  TNvxVariant& result = depth < TTextCallValues::kDepths ? textCalls_.Result[size_t(depth)] : deeper.emplace();
  if (!CallDecodedText(Code, Code.Node(Node), result) || result.Kind() != kEasyTypeInteger) return false;
  Out = result.Integer();
  return true;
}

bool TNvxCoreSolver::RunIntegerStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement,
                                         TNvxVariant& Value, bool WantValue) {
  const TNvxIntegerProgram& program = Statement.Program;
  if (!program.Present) return false;
  TNvxSingleVariable* target = DecodedVariable(Code, Statement.Local);
  if (target == nullptr || target->HasFlag(kVarConstant) || target->ValueType != kEasyTypeInteger ||
      target->Value()->Kind() != kEasyTypeInteger)
    return false;
  const TNvxIntegerCode& integers = Code.Integers();
  TNvxIntegerCode::TCells cells;
  integers.LoadConstants(cells);
  const uint16_t* reads = integers.Reads(program);
  for (int32_t k = 0; k < program.ReadCount; ++k) {
    const TNvxSingleVariable* variable = DecodedVariable(Code, reads[k]);
    if (variable == nullptr || variable->Value()->Kind() != kEasyTypeInteger) return false;
    cells[reads[k]] = variable->Value()->Integer();
  }
  if (program.ReadCount > 0) RaiseLevel(1); // a plain variable's value is data of the run
  const TNvxIntegerStep* steps = integers.Steps(program);
  const auto callText = [&](int32_t Node, int64_t& Out) { return CallDecodedInteger(Code, Node, Out); };
  if (RunIntegerSteps(steps, steps + program.Count, cells, callText) != nullptr) return false;
  target->Value()->SetInteger(cells[program.Result]);
  if (WantValue) Value.SetInteger(cells[program.Result]);
  position_ = Statement.End;
  return true;
}

bool TNvxCoreSolver::RunIntegerLoop(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t Last,
                                    int64_t& Step, int32_t& Statement) {
  using TKind = TNvxDecodedStatement::TKind;
  const TNvxIntegerCode& integers = Code.Integers();
  if (Loop.BodyCount == 0 || Loop.Local >= TNvxIntegerCode::kVariableCells) return false;
  // The places held in cells: the loop variable, the targets and every read;
  // none of them may be read by a text call, which reads the variables. The
  // body's programs lie one after the other, so a step runs them as one.
  uint32_t targets = uint32_t{1} << Loop.Local;
  uint32_t reads = 0;
  const TNvxIntegerProgram& firstProgram = Code.BodyStatement(Loop, 0).Program;
  int32_t stepCount = 0;
  for (int32_t k = 0; k < Loop.BodyCount; ++k) {
    const TNvxDecodedStatement& statement = Code.BodyStatement(Loop, k);
    const TNvxIntegerProgram& program = statement.Program;
    if (statement.Kind == TKind::Loop || !program.Present || program.First != firstProgram.First + stepCount)
      return false;
    stepCount += program.Count;
    if (statement.Kind != TKind::Value) targets |= uint32_t{1} << statement.Local;
    const uint16_t* read = integers.Reads(program);
    for (int32_t r = 0; r < program.ReadCount; ++r) reads |= uint32_t{1} << read[r];
  }
  if (((targets | reads) & integers.TextCallReads()) != 0) return false;
  // Each held variable plain and an Integer; the targets Integer variables that take a value.
  std::array<TNvxSingleVariable*, TNvxIntegerCode::kVariableCells> held{};
  TNvxIntegerCode::TCells cells;
  for (uint32_t places = targets | reads; places != 0; places &= places - 1) {
    const auto local = static_cast<uint16_t>(std::countr_zero(places));
    TNvxSingleVariable* variable = DecodedVariable(Code, local);
    if (variable == nullptr) return false;
    const bool target = (targets >> local & 1) != 0;
    if (target && (variable->HasFlag(kVarConstant) || variable->ValueType != kEasyTypeInteger)) return false;
    if (variable->Value()->Kind() != kEasyTypeInteger && local != Loop.Local) return false;
    held[local] = variable;
    cells[local] = variable->Value()->Integer();
  }
  // The first step's cancel check comes before anything changed.
  Step = 0;
  Statement = 0;
  if (LoopCancelled(0)) return true;
  integers.LoadConstants(cells);
  const auto callText = [&](int32_t Node, int64_t& Out) { return CallDecodedInteger(Code, Node, Out); };
  const auto storeHeld = [&] {
    for (uint32_t places = targets; places != 0; places &= places - 1) {
      const int local = std::countr_zero(places);
      held[static_cast<size_t>(local)]->Value()->SetInteger(cells[static_cast<size_t>(local)]);
    }
  };
  // A step that fails leaves its statement, and the rest of the loop, to the body walk.
  const auto handBack = [&](int64_t I, const TNvxIntegerStep* Failed) {
    storeHeld();
    Step = I;
    Statement = 0;
    const auto failedAt = static_cast<int32_t>(Failed - integers.Steps(firstProgram));
    for (int32_t done = 0; done + Code.BodyStatement(Loop, Statement).Program.Count <= failedAt; ++Statement) {
      done += Code.BodyStatement(Loop, Statement).Program.Count;
      if (Code.BodyStatement(Loop, Statement).Program.ReadCount > 0) RaiseLevel(1);
    }
    return true;
  };
  const bool bodyReads = reads != 0;
  const TNvxIntegerStep* const bodyFirst = integers.Steps(firstProgram);
  const TNvxIntegerStep* const bodyEnd = bodyFirst + stepCount;
  const int32_t lastEnd = Code.BodyStatement(Loop, Loop.BodyCount - 1).End;
  for (int64_t first = 0;; first += kCancelCheckInterval) {
    if (first > 0 && LoopCancelled(first)) {
      storeHeld();
      position_ = lastEnd;
      Step = first;
      return true;
    }
    const int64_t chunkLast = Last - first < kCancelCheckInterval ? Last : first + kCancelCheckInterval - 1;
    for (int64_t i = first;; ++i) {
      cells[Loop.Local] = i;
      if (const TNvxIntegerStep* failed = RunIntegerSteps(bodyFirst, bodyEnd, cells, callText))
        return handBack(i, failed);
      if (bodyReads) RaiseLevel(1);
      if (i == chunkLast) break;
    }
    if (chunkLast == Last) break;
  }
  // All steps ran: the body walk has nothing left of the last one.
  storeHeld();
  Step = Last;
  Statement = Loop.BodyCount;
  return true;
}
