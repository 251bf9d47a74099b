// Reading a procedure into its Integer form (NvxIntegerProcedure.h).

#include "runtime/interpreter/NvxIntegerProcedure.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/jobcode/NvxJobCode.h"

namespace {

using TCellOp = TNvxCellStep::TOp;

// An operand of a step: a cell of the frame or a constant (a Real by its bits).
struct TOperand {
  bool Constant = false;
  int64_t Value = 0;
  int32_t Cell = 0;
  bool Real = false;
};

TCellOp WithValue(TCellOp Op) noexcept {
  switch (Op) {
    case TCellOp::Add: return TCellOp::AddValue;
    case TCellOp::Subtract: return TCellOp::SubtractValue;
    case TCellOp::Multiply: return TCellOp::MultiplyValue;
    case TCellOp::Div: return TCellOp::DivValue;
    default: return TCellOp::ModValue;
  }
}

// The branch taken unless Left Operator Right holds.
TCellOp Branch(uint8_t Operator, bool WithConstant) noexcept {
  const int offset = Operator - NvxCode::Less;
  const TCellOp first = WithConstant ? TCellOp::LessValue : TCellOp::Less;
  return static_cast<TCellOp>(static_cast<int>(first) + offset);
}

// The Real branch taken unless Left Operator Right holds.
TCellOp RealBranch(uint8_t Operator, bool WithConstant) noexcept {
  const TCellOp first = WithConstant ? TCellOp::LessRealValue : TCellOp::LessReal;
  return static_cast<TCellOp>(static_cast<int>(first) + (Operator - NvxCode::Less));
}

// The Real step of Op with a constant right operand.
TCellOp WithRealValue(TCellOp Op) noexcept {
  switch (Op) {
    case TCellOp::AddReal: return TCellOp::AddRealValue;
    case TCellOp::SubtractReal: return TCellOp::SubtractRealValue;
    case TCellOp::MultiplyReal: return TCellOp::MultiplyRealValue;
    default: return TCellOp::DivideRealValue;
  }
}

// A procedure's shape on cells (NvxCellKinds): false unless each of its
// locals (the parameters first) is a plain Integer or Real, a parameter
// passed by value, and its result is an Integer or a Real. RealLocals: a bit
// per Real local.
bool KindsOf(const TNvxEasyProc& Procedure, uint32_t& Kinds, uint64_t* RealLocals = nullptr) noexcept {
  const auto count = static_cast<size_t>(Procedure.ParamCount);
  const size_t locals = Procedure.LocalDefs.size();
  if (count > locals || count > static_cast<size_t>(TNvxIntegerProcedure::kMaxParameters) ||
      locals > static_cast<size_t>(TNvxIntegerProcedure::kMaxLocals))
    return false;
  if (Procedure.ResultType != kNvxVarInteger && Procedure.ResultType != kNvxVarReal) return false;
  Kinds = static_cast<uint32_t>(count) | (Procedure.ResultType == kNvxVarReal ? NvxCellKinds::kRealResult : 0);
  uint64_t reals = 0;
  for (size_t k = 0; k < locals; ++k) {
    const TNvxLocalVarDef& local = Procedure.LocalDefs[k];
    if (local.Kind != kSingleKind) return false;
    // A local besides the parameters is a plain one: none kept between calls.
    if (k < count ? (local.Flags & kVarByReference) != 0 : local.Flags != 0) return false;
    if (local.ValueType == kNvxVarReal) {
      reals |= uint64_t{1} << k;
      if (k < count) Kinds |= NvxCellKinds::RealParameter(static_cast<int32_t>(k));
    } else if (local.ValueType != kNvxVarInteger) {
      return false;
    }
  }
  if (RealLocals != nullptr) *RealLocals = reals;
  return true;
}

// The place of a local among the frame's cells, or -1 for another variable.
int32_t LocalPlace(uint16_t Number, int32_t Locals) noexcept {
  const int32_t place = (Number & ~kLocalNumberBit) - 1;
  return (Number & kLocalNumberBit) != 0 && place >= 0 && place < Locals ? place : -1;
}

// Whether a step writes a value into its Target cell (the others jump, call or end).
bool WritesTarget(TCellOp Op) noexcept {
  switch (Op) {
    case TCellOp::Call:
    case TCellOp::Jump:
    case TCellOp::Return:
    case TCellOp::ReturnValue:
    case TCellOp::GiveUp: return false;
    default:
      return !(Op >= TCellOp::Less && Op <= TCellOp::GreaterValue) &&
             !(Op >= TCellOp::LessReal && Op <= TCellOp::GreaterReal) &&
             !(Op >= TCellOp::LessRealValue && Op <= TCellOp::GreaterRealValue);
  }
}

// The comparison that holds exactly where Operator does not (Reals on
// cells are finite, and OrderReals orders them totally).
uint8_t Negated(uint8_t Operator) noexcept {
  switch (Operator) {
    case NvxCode::Less: return NvxCode::GreaterEqual;
    case NvxCode::LessEqual: return NvxCode::Greater;
    case NvxCode::Equal: return NvxCode::NotEqual;
    case NvxCode::NotEqual: return NvxCode::Equal;
    case NvxCode::GreaterEqual: return NvxCode::Less;
    default: return NvxCode::LessEqual; // Greater
  }
}

// Right Operator Left: the same truth as Left Operator Right.
uint8_t Mirrored(uint8_t Operator) noexcept {
  switch (Operator) {
    case NvxCode::Less: return NvxCode::Greater;
    case NvxCode::LessEqual: return NvxCode::GreaterEqual;
    case NvxCode::GreaterEqual: return NvxCode::LessEqual;
    case NvxCode::Greater: return NvxCode::Less;
    default: return Operator; // Equal, NotEqual
  }
}

} // namespace

// Lays the body's steps out as straight runs of cell steps: a run follows
// the body from a step to the next as long as the next is reached from
// nowhere else, so the instructions of a run are counted together before
// the cell step that follows them.
class TNvxIntegerProcedureTranslator {
public:
  TNvxIntegerProcedureTranslator(TNvxIntegerProcedure& Into, const TNvxProcedureBody& Body,
                                 const TNvxIntegerProcedure::TDeclarations& Declarations, bool Strict,
                                 int32_t Locals, uint64_t RealLocals)
      : p_(Into), body_(Body), declarations_(Declarations), strict_(Strict), locals_(Locals),
        realLocals_(RealLocals), start_(static_cast<size_t>(Body.StepCount()), -1),
        entries_(static_cast<size_t>(Body.StepCount()), 0) {}

  bool Translate() {
    namespace Op = NvxJobOp;
    const int32_t count = body_.StepCount();
    entries_[0] = 1; // the call
    for (int32_t k = 0; k < count; ++k) {
      const TNvxBodyStep& step = body_.Step(k);
      if (step.Op != Op::Jump && step.Next >= 0) ++entries_[static_cast<size_t>(step.Next)];
      if ((step.Op == Op::Jump || step.Op == Op::JumpIfFalse) && step.Target >= 0)
        ++entries_[static_cast<size_t>(step.Target)];
    }
    // A condition and the jump behind it become one step: the jump is
    // reached from the condition alone (as the job compiler lays them out),
    // so no condition register is kept. Other code runs as ever.
    for (int32_t k = 0; k < count; ++k)
      if (body_.Step(k).Op == Op::JumpIfFalse && !FusedJump(k)) return false;
    FindAssigned();
    // The locals' cells, then the temporaries.
    top_ = frameCells_ = locals_;
    for (std::vector<int32_t> pending{0}; !pending.empty() || !exits_.empty();) {
      if (pending.empty()) {
        Exit(pending);
        continue;
      }
      const int32_t first = pending.back();
      pending.pop_back();
      if (start_[static_cast<size_t>(first)] < 0 && !Run(first, pending)) return false;
    }
    for (const auto& [step, bodyStep] : jumps_)
      p_.steps_[static_cast<size_t>(step)].Target = start_[static_cast<size_t>(bodyStep)];
    for (const auto& [step, label] : labelJumps_)
      p_.steps_[static_cast<size_t>(step)].Target = labels_[static_cast<size_t>(label)];
    return frameCells_ <= TNvxIntegerProcedure::kMaxFrameCells;
  }

private:
  // The local an assignment statement (step Op::ExecuteCode) sets, -1 for none.
  int32_t AssignedPlace(const TNvxBodyStep& Step) const {
    if (Step.Op == NvxJobOp::AssignVariable) return LocalPlace(static_cast<uint16_t>(Step.Number), locals_);
    if (Step.Op != NvxJobOp::ExecuteCode) return -1;
    const auto code = TNvxDecodedCode::Translate(Step.Text, 1);
    if (!code) return -1;
    const TNvxDecodedStatement& statement = code->Statement(code->Root());
    return Assigns(statement) ? LocalPlace(statement.Variable, locals_) : -1;
  }

  // "v := value", "v := v + value" alike: Expression is the whole value.
  static bool Assigns(const TNvxDecodedStatement& Statement) noexcept {
    return Statement.Kind == TNvxDecodedStatement::TKind::Assign ||
           Statement.Kind == TNvxDecodedStatement::TKind::Append;
  }

  // The locals assigned on every way to each step (the parameters at the
  // start): only those may be read there, so a local is never read before
  // a value of its own kind was stored.
  void FindAssigned() {
    namespace Op = NvxJobOp;
    const int32_t count = body_.StepCount();
    std::vector<int32_t> sets(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) sets[static_cast<size_t>(k)] = AssignedPlace(body_.Step(k));
    assigned_.assign(static_cast<size_t>(count), ~uint64_t{0});
    assigned_[0] = (uint64_t{1} << p_.parameters_) - 1;
    for (bool changed = true; changed;) {
      changed = false;
      for (int32_t k = 0; k < count; ++k) {
        const TNvxBodyStep& step = body_.Step(k);
        const int32_t set = sets[static_cast<size_t>(k)];
        const uint64_t out = assigned_[static_cast<size_t>(k)] | (set >= 0 ? uint64_t{1} << set : 0);
        const auto meet = [&](int32_t Into) {
          if (Into < 0) return;
          uint64_t& in = assigned_[static_cast<size_t>(Into)];
          if ((in & out) != in) {
            in &= out;
            changed = true;
          }
        };
        if (step.Op == Op::Return || step.Op == Op::Stop || step.Op == Op::Exit) continue;
        if (step.Op == Op::Jump || step.Op == Op::JumpIfFalse) meet(step.Target);
        if (step.Op != Op::Jump) meet(step.Next);
      }
    }
  }

  bool FusedJump(int32_t Jump) const {
    if (entries_[static_cast<size_t>(Jump)] != 1) return false;
    for (int32_t k = 0; k < body_.StepCount(); ++k)
      if (body_.Step(k).Next == Jump) return body_.Step(k).Op == NvxJobOp::TestCondition;
    return false;
  }

  // One straight run from body step First; the steps it jumps to go to Pending.
  bool Run(int32_t First, std::vector<int32_t>& Pending) {
    namespace Op = NvxJobOp;
    counted_ = 0;
    for (int32_t k = First;;) {
      start_[static_cast<size_t>(k)] = static_cast<int32_t>(p_.steps_.size());
      const TNvxBodyStep& step = body_.Step(k);
      ++counted_;
      readable_ = assigned_[static_cast<size_t>(k)];
      int32_t next = step.Next;
      switch (step.Op) {
        case Op::Position: break;
        case Op::Jump: next = step.Target; break;
        case Op::TestCondition:
          if (!Condition(step, next, Pending)) return false;
          break;
        case Op::ExecuteCode:
          if (step.Next >= 0 && body_.Step(step.Next).Op == Op::Return) return ReturnedValue(step);
          if (step.Next >= 0 && body_.Step(step.Next).Op == Op::AssignVariable) {
            if (!LetAssignment(step, next)) return false;
            break;
          }
          if (!Assignment(step)) return false;
          break;
        case Op::Return: // reached without a value: the reference reports it
        case Op::Stop: Emit({.Op = TCellOp::GiveUp}); return true;
        default: return false; // an assignment, a text value
      }
      if (next < 0) {
        Emit({.Op = TCellOp::GiveUp});
        return true;
      }
      if (start_[static_cast<size_t>(next)] >= 0 || entries_[static_cast<size_t>(next)] > 1) {
        JumpTo({.Op = TCellOp::Jump}, next, Pending);
        return true;
      }
      k = next;
    }
  }

  // A value followed by its return (the translated body holds no other statement).
  bool ReturnedValue(const TNvxBodyStep& Step) {
    if (Step.Next < 0 || body_.Step(Step.Next).Op != NvxJobOp::Return) return false;
    const auto code = TNvxDecodedCode::Translate(Step.Text, 1);
    if (!code) return false;
    NoteDepth(code->Depth());
    TOperand value;
    // The value is returned as it is: of the result's type, or the reference decides.
    if (!Value(*code, value) || value.Real != p_.RealResult()) return false;
    ++counted_; // the return
    if (value.Constant) Emit({.Op = TCellOp::ReturnValue, .Value = value.Value});
    else Emit({.Op = TCellOp::Return, .Left = value.Cell});
    // The return is reached from here only; other ways to it give up.
    if (entries_[static_cast<size_t>(Step.Next)] == 1) start_[static_cast<size_t>(Step.Next)] = -2;
    return true;
  }

  // A local := a numeric expression of the local's kind.
  bool Assignment(const TNvxBodyStep& Step) {
    const auto code = TNvxDecodedCode::Translate(Step.Text, 1);
    if (!code) return false;
    const TNvxDecodedStatement& statement = code->Statement(code->Root());
    const int32_t place = LocalPlace(statement.Variable, locals_);
    if (!Assigns(statement) || place < 0) return false;
    NoteDepth(code->Depth());
    return Store(*code, statement.Expression, place, 0);
  }

  // "let v = value": the value's code and the AssignVariable step behind it,
  // which stores the value as it is where it is of the local's kind. Next:
  // the step after the pair.
  bool LetAssignment(const TNvxBodyStep& Step, int32_t& Next) {
    const TNvxBodyStep& assign = body_.Step(Step.Next);
    const int32_t place = LocalPlace(static_cast<uint16_t>(assign.Number), locals_);
    if (place < 0 || entries_[static_cast<size_t>(Step.Next)] != 1) return false;
    const auto code = TNvxDecodedCode::Translate(Step.Text, 1);
    if (!code) return false;
    const TNvxDecodedStatement& statement = code->Statement(code->Root());
    if (statement.Kind != TNvxDecodedStatement::TKind::Value) return false;
    NoteDepth(code->Depth());
    if (!Store(*code, statement.Expression, place, 1)) return false;
    start_[static_cast<size_t>(Step.Next)] = -2; // laid out with its value
    Next = assign.Next;
    return true;
  }

  // Node Index of Code stored into the local at Place, of its own kind (another
  // would change the local's kind, or fail strictly typed: the reference's).
  // Stores: the instructions of the store itself, counted after the value's.
  bool Store(const TNvxDecodedCode& Code, int32_t Index, int32_t Place, int32_t Stores) {
    const int32_t mark = top_;
    const size_t first = p_.steps_.size();
    TOperand value;
    if (!Expression(Code, Index, value) || value.Real != RealLocal(Place)) return false;
    top_ = mark;
    counted_ += Stores;
    if (value.Constant) {
      Emit({.Op = TCellOp::Load, .Target = Place, .Value = value.Value});
    } else if (value.Cell != Place) {
      // The expression's last step writes the local itself, where it made the value.
      TNvxCellStep* last = p_.steps_.size() > first ? &p_.steps_.back() : nullptr;
      if (last != nullptr && WritesTarget(last->Op) && last->Target == value.Cell) last->Target = Place;
      else Emit({.Op = TCellOp::Move, .Target = Place, .Left = value.Cell});
    }
    return true;
  }

  bool RealLocal(int32_t Place) const noexcept { return (realLocals_ >> Place & 1) != 0; }

  // A condition and the jump behind it. A comparison alone is one branch,
  // which carries the jump's instruction. And, or and not are laid out as
  // branches in the walker's order and with its short circuit (a list ends
  // at the first member that decides it, which the skip markers of compiled
  // conditions let the walker do): where the condition does not hold they
  // reach an exit step that counts the jump's instruction and goes on at the
  // jump's target; where it holds the body goes on and its next step counts it.
  bool Condition(const TNvxBodyStep& Step, int32_t& Next, std::vector<int32_t>& Pending) {
    // Its operands may call: the procedures on cells have no effects.
    const auto condition = TNvxDecodedCondition::Translate(Step.Text, 1, true);
    const int32_t jump = Step.Next;
    // A condition nothing reads is the reference's.
    if (!condition || jump < 0 || body_.Step(jump).Op != NvxJobOp::JumpIfFalse) return false;
    NoteDepth(condition->Depth());
    // A call in an operand nests below the condition's levels too, which the
    // condition's depth bounds from above (a limit met earlier only gives up earlier).
    conditionNesting_ = condition->Depth();
    const TNvxBodyStep& jumpStep = body_.Step(jump);
    const TNvxDecodedTest& root = condition->Test(condition->Root());
    bool laid = false;
    if (root.Kind == TNvxDecodedTest::TKind::Compare) {
      TNvxCellStep branch;
      laid = Comparison(*condition, root, false, branch);
      if (laid) {
        ++counted_;
        JumpTo(branch, jumpStep.Target, Pending);
      }
    } else {
      const int32_t notHeld = NewLabel();
      laid = Test(*condition, condition->Root(), false, notHeld);
      exits_.push_back({notHeld, jumpStep.Target});
      ++counted_;
    }
    conditionNesting_ = 0;
    if (!laid) return false;
    start_[static_cast<size_t>(jump)] = -2; // laid out with its condition
    Next = jumpStep.Next;
    return true;
  }

  // Test Index of Condition: a branch to Label where its truth is JumpWhen,
  // on where it is not.
  bool Test(const TNvxDecodedCondition& Condition, int32_t Index, bool JumpWhen, int32_t Label) {
    using TKind = TNvxDecodedTest::TKind;
    const TNvxDecodedTest& test = Condition.Test(Index);
    if (test.Kind == TKind::Compare) {
      TNvxCellStep branch;
      if (!Comparison(Condition, test, JumpWhen, branch)) return false;
      ToLabel(branch, Label);
      return true;
    }
    if (test.Kind == TKind::Not) return Test(Condition, test.First, !JumpWhen, Label);
    // A member whose truth is Decides ends the list with that truth.
    const bool decides = test.Kind == TKind::Or;
    if (JumpWhen == decides) {
      for (int32_t k = 0; k < test.Count; ++k)
        if (!Test(Condition, Condition.Child(test, k), JumpWhen, Label)) return false;
      return true;
    }
    // The other truth needs every member: one that decides skips the rest.
    const int32_t decided = NewLabel();
    for (int32_t k = 0; k + 1 < test.Count; ++k)
      if (!Test(Condition, Condition.Child(test, k), decides, decided)) return false;
    if (!Test(Condition, Condition.Child(test, test.Count - 1), JumpWhen, Label)) return false;
    labels_[static_cast<size_t>(decided)] = static_cast<int32_t>(p_.steps_.size());
    return true;
  }

  // A comparison of two numeric expressions, nothing else: its operands'
  // steps emitted and its branch made into Into, which jumps (its target
  // left to the caller) where the comparison's truth is JumpWhen.
  bool Comparison(const TNvxDecodedCondition& Condition, const TNvxDecodedTest& Test, bool JumpWhen,
                  TNvxCellStep& Into) {
    if (Test.Operator < NvxCode::Less || Test.Operator > NvxCode::Greater || Test.Operands[0] < 0 ||
        Test.Operands[1] < 0 || Test.Operands[2] >= 0)
      return false;
    const int32_t mark = top_;
    // Expressions leave top_ just above the temporary holding their value.
    TOperand left, right;
    if (!Value(Condition.Operand(Test.Operands[0]), left) || !Value(Condition.Operand(Test.Operands[1]), right))
      return false;
    // A branch goes on unless its comparison holds.
    uint8_t comparison = JumpWhen ? Negated(Test.Operator) : Test.Operator;
    // A constant goes right, the comparison mirrored (OrderReals mirrors as Integers do).
    if (left.Constant && !right.Constant) {
      std::swap(left, right);
      comparison = Mirrored(comparison);
    }
    if (left.Real || right.Real) { // compared as Reals, an Integer widened
      left = RealCell(left);
      right = RealConstantOrCell(right);
      Into = {.Op = RealBranch(comparison, right.Constant), .Left = left.Cell, .Right = right.Cell,
              .Value = right.Value};
    } else {
      // A cell for a constant goes above the operands' temporaries.
      if (left.Constant) left = InCell(left);
      Into = {.Op = Branch(comparison, right.Constant), .Left = left.Cell, .Right = right.Cell, .Value = right.Value};
    }
    top_ = mark;
    return true;
  }

  int32_t NewLabel() {
    labels_.push_back(-1);
    return static_cast<int32_t>(labels_.size()) - 1;
  }

  // Emits Step, its target the cell step where Label is placed.
  void ToLabel(TNvxCellStep Step, int32_t Label) {
    labelJumps_.emplace_back(static_cast<int32_t>(p_.steps_.size()), Label);
    Emit(Step);
  }

  // The exit of a condition not held (Condition): the jump's instruction
  // counted, then on at the jump's target.
  void Exit(std::vector<int32_t>& Pending) {
    const TExit exit = exits_.back();
    exits_.pop_back();
    labels_[static_cast<size_t>(exit.Label)] = static_cast<int32_t>(p_.steps_.size());
    counted_ = 1;
    JumpTo({.Op = TCellOp::Jump}, exit.BodyStep, Pending);
  }

  // The root of a code that is a plain expression, as an operand.
  bool Value(const TNvxDecodedCode& Code, TOperand& Into) {
    const TNvxDecodedStatement& statement = Code.Statement(Code.Root());
    return statement.Kind == TNvxDecodedStatement::TKind::Value && Expression(Code, statement.Expression, Into);
  }

  // Node Index of Code: its steps emitted, its value in Into (a temporary
  // the expression took last, a parameter or a constant).
  bool Expression(const TNvxDecodedCode& Code, int32_t Index, TOperand& Into) {
    using TFrom = TNvxDecodedNode::TOp;
    const TNvxDecodedNode& from = Code.Node(Index);
    const int32_t mark = top_;
    switch (from.Op) {
      case TFrom::Identity: return Expression(Code, from.Left, Into);
      case TFrom::Constant:
        if (from.Constant.Kind() == kNvxVarReal) {
          Into = {.Constant = true, .Value = std::bit_cast<int64_t>(from.Constant.Real()), .Real = true};
          return true;
        }
        if (from.Constant.Kind() != kNvxVarInteger) return false;
        Into = {.Constant = true, .Value = from.Constant.Integer()};
        return true;
      case TFrom::Variable: {
        // A local of the frame by its place, a value stored in it on every way here.
        const int32_t place = LocalPlace(Code.Variables()[from.Local], locals_);
        if (place < 0 || (readable_ >> place & 1) == 0) return false;
        Into = {.Cell = place, .Real = RealLocal(place)};
        return true;
      }
      case TFrom::Negate: {
        TOperand operand;
        if (!Expression(Code, from.Left, operand)) return false;
        top_ = mark;
        if (operand.Constant) operand = InCell(operand);
        top_ = mark;
        Into = {.Cell = Temporary(), .Real = operand.Real};
        Emit({.Op = operand.Real ? TCellOp::NegateReal : TCellOp::Negate, .Target = Into.Cell, .Left = operand.Cell});
        return true;
      }
      case TFrom::Add: return Binary(Code, from, TCellOp::Add, Into);
      case TFrom::Subtract: return Binary(Code, from, TCellOp::Subtract, Into);
      case TFrom::Multiply: return Binary(Code, from, TCellOp::Multiply, Into);
      case TFrom::Div: return Binary(Code, from, TCellOp::Div, Into);
      case TFrom::Mod: return Binary(Code, from, TCellOp::Mod, Into);
      case TFrom::Divide: return Binary(Code, from, TCellOp::DivideReal, Into);
      case TFrom::Call: return Call(Code, from, Into);
      default: return false; // texts, reals, fields, elements, other calls
    }
  }

  bool Binary(const TNvxDecodedCode& Code, const TNvxDecodedNode& From, TCellOp Op, TOperand& Into) {
    const int32_t mark = top_;
    TOperand left, right;
    if (!Expression(Code, From.Left, left) || !Expression(Code, From.Right, right)) return false;
    if ((left.Real || right.Real) && (Op == TCellOp::Div || Op == TCellOp::Mod)) {
      if (strict_) return false; // a strict procedure fails there: the reference's
      // Rounded to Integers as the walker rounds them: a divisor alone by the checked rounding.
      const TCellOp dividend = TCellOp::RoundClamped;
      const TCellOp divisor = left.Real ? TCellOp::RoundClamped : TCellOp::RoundChecked;
      if (left.Real) left = Rounded(left, dividend);
      if (right.Real) right = Rounded(right, divisor);
    }
    if (left.Real || right.Real || Op == TCellOp::DivideReal) return RealBinary(Op, left, right, mark, Into);
    const bool commutes = Op == TCellOp::Add || Op == TCellOp::Multiply;
    if (left.Constant && !right.Constant && commutes) std::swap(left, right);
    if (left.Constant) left = InCell(left); // above the right operand's temporary
    top_ = mark;
    Into = {.Cell = Temporary()};
    if (right.Constant)
      Emit({.Op = WithValue(Op), .Target = Into.Cell, .Left = left.Cell, .Value = right.Value});
    else
      Emit({.Op = Op, .Target = Into.Cell, .Left = left.Cell, .Right = right.Cell});
    return true;
  }

  // Both operands as Reals: Op's Real step.
  bool RealBinary(TCellOp Op, TOperand Left, TOperand Right, int32_t Mark, TOperand& Into) {
    switch (Op) {
      case TCellOp::Add: Op = TCellOp::AddReal; break;
      case TCellOp::Subtract: Op = TCellOp::SubtractReal; break;
      case TCellOp::Multiply: Op = TCellOp::MultiplyReal; break;
      case TCellOp::DivideReal: break;
      default: return false;
    }
    // Reals add and multiply alike either way round, to the bit.
    if (Left.Constant && !Right.Constant && (Op == TCellOp::AddReal || Op == TCellOp::MultiplyReal))
      std::swap(Left, Right);
    Left = RealCell(Left); // above the right operand's temporary
    Right = RealConstantOrCell(Right);
    top_ = Mark;
    Into = {.Cell = Temporary(), .Real = true};
    if (Right.Constant)
      Emit({.Op = WithRealValue(Op), .Target = Into.Cell, .Left = Left.Cell, .Value = Right.Value});
    else
      Emit({.Op = Op, .Target = Into.Cell, .Left = Left.Cell, .Right = Right.Cell});
    return true;
  }

  // A constant as a Real constant (an Integer's as the walker widens it), other operands as RealCell makes them.
  TOperand RealConstantOrCell(TOperand Operand) {
    if (!Operand.Constant) return RealCell(Operand);
    if (!Operand.Real) Operand = {.Constant = true, .Value = RealBits(Operand.Value), .Real = true};
    return Operand;
  }

  // The operand as a Real in a cell: a constant loaded, an Integer widened.
  TOperand RealCell(TOperand Operand) {
    if (Operand.Constant && !Operand.Real) Operand = {.Constant = true, .Value = RealBits(Operand.Value), .Real = true};
    if (Operand.Constant) return {.Cell = InCell(Operand).Cell, .Real = true};
    if (Operand.Real) return Operand;
    const TOperand into{.Cell = Temporary(), .Real = true};
    Emit({.Op = TCellOp::Widen, .Target = into.Cell, .Left = Operand.Cell});
    return into;
  }

  // A Real operand as an Integer in a cell, by the rounding step Op.
  TOperand Rounded(TOperand Operand, TCellOp Op) {
    if (Operand.Constant) Operand = InCell(Operand);
    const TOperand into{.Cell = Temporary()};
    Emit({.Op = Op, .Target = into.Cell, .Left = Operand.Cell});
    return into;
  }

  static int64_t RealBits(int64_t Integer) noexcept { return std::bit_cast<int64_t>(static_cast<double>(Integer)); }

  // The arguments into consecutive cells from the top; the callee's frame starts at the first.
  bool Call(const TNvxDecodedCode& Code, const TNvxDecodedNode& From, TOperand& Into) {
    if (From.Choices.size() > static_cast<size_t>(TNvxIntegerProcedure::kMaxParameters)) return false;
    // The callee's shape as declared now; a callee without a declaration is taken for Integers.
    const TNvxEasyProc* callee = declarations_ ? declarations_(From.Variable) : nullptr;
    uint32_t kinds = 0;
    if (callee != nullptr && !KindsOf(*callee, kinds)) return false;
    const auto count = static_cast<int32_t>(From.Choices.size());
    if (callee != nullptr && static_cast<int32_t>(kinds & 0xFF) != count) return false;
    kinds = (kinds & ~uint32_t{0xFF}) | static_cast<uint32_t>(count);
    const int32_t base = top_;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t place = top_;
      TOperand value;
      if (!Expression(Code, From.Choices[static_cast<size_t>(k)], value)) return false;
      const bool realParameter = (kinds & NvxCellKinds::RealParameter(k)) != 0;
      if (value.Real && !realParameter) return false; // rounded to an Integer: the reference's
      if (realParameter && !value.Real) {
        if (value.Constant) {
          value = {.Constant = true, .Value = RealBits(value.Value), .Real = true};
        } else {
          top_ = place;
          Emit({.Op = TCellOp::Widen, .Target = Temporary(), .Left = value.Cell});
          continue;
        }
      }
      top_ = place;
      if (value.Constant) Emit({.Op = TCellOp::Load, .Target = Temporary(), .Value = value.Value});
      else if (value.Cell != place) Emit({.Op = TCellOp::Move, .Target = Temporary(), .Left = value.Cell});
      else Temporary();
    }
    top_ = base;
    Into = {.Cell = Temporary(), .Real = (kinds & NvxCellKinds::kRealResult) != 0};
    Emit({.Op = TCellOp::Call,
          .Target = Into.Cell,
          .Left = base,
          .Right = static_cast<int32_t>(From.Choices.size()),
          .Value = static_cast<int64_t>(p_.calls_.size())});
    p_.calls_.push_back({.Procedure = From.Variable, .Kinds = kinds, .Nesting = From.Nesting + conditionNesting_});
    return true;
  }

  TOperand InCell(const TOperand& Constant) {
    const TOperand into{.Cell = Temporary(), .Real = Constant.Real};
    Emit({.Op = TCellOp::Load, .Target = into.Cell, .Value = Constant.Value});
    return into;
  }

  int32_t Temporary() {
    frameCells_ = std::max(frameCells_, top_ + 1);
    return top_++;
  }

  void JumpTo(TNvxCellStep Step, int32_t BodyStep, std::vector<int32_t>& Pending) {
    jumps_.emplace_back(static_cast<int32_t>(p_.steps_.size()), BodyStep);
    if (start_[static_cast<size_t>(BodyStep)] < 0) Pending.push_back(BodyStep);
    Emit(Step);
  }

  // The instructions counted since the last step go with this one.
  void Emit(TNvxCellStep Step) {
    Step.Instructions = static_cast<uint16_t>(counted_);
    counted_ = 0;
    p_.steps_.push_back(Step);
  }

  void NoteDepth(int32_t Depth) { p_.maxCodeDepth_ = std::max(p_.maxCodeDepth_, Depth); }

  TNvxIntegerProcedure& p_;
  const TNvxProcedureBody& body_;
  const TNvxIntegerProcedure::TDeclarations& declarations_;
  bool strict_ = false; // the procedure's strict typing
  int32_t locals_ = 0;      // the locals, the parameters first: the frame's first cells
  uint64_t realLocals_ = 0; // a bit per Real local
  std::vector<uint64_t> assigned_; // by body step: the locals assigned on every way to it
  uint64_t readable_ = 0;          // the locals the step being laid out may read
  std::vector<int32_t> start_;   // by body step: its first cell step; -1 not laid out, -2 laid out with the step before
  std::vector<int32_t> entries_; // by body step: the ways into it
  std::vector<std::pair<int32_t, int32_t>> jumps_; // cell step, the body step it goes to
  int32_t top_ = 0;        // the next free cell
  int32_t frameCells_ = 0; // the cells a frame takes
  int32_t counted_ = 0;    // instructions not yet given to a step
  int32_t conditionNesting_ = 0; // the nesting a condition adds to the calls in its operands
  std::vector<int32_t> labels_;  // by label: the cell step it stands at
  std::vector<std::pair<int32_t, int32_t>> labelJumps_; // cell step, the label it goes to
  struct TExit {
    int32_t Label = 0;    // where the branches of a condition not held go
    int32_t BodyStep = 0; // the jump's target
  };
  std::vector<TExit> exits_; // not laid out yet
};

namespace {

// The declaration's words: the result type, the parameter count, the procedure's flags, then each local's kind, type and flags.
uint32_t LocalWord(const TNvxLocalVarDef& Local) noexcept {
  return static_cast<uint32_t>(static_cast<uint16_t>(Local.Kind)) << 24 |
         static_cast<uint32_t>(Local.ValueType) << 8 | Local.Flags;
}

std::vector<uint32_t> DeclarationOf(const TNvxEasyProc& Procedure) {
  std::vector<uint32_t> declaration{static_cast<uint16_t>(Procedure.ResultType),
                                    static_cast<uint16_t>(Procedure.ParamCount), static_cast<uint16_t>(Procedure.Flags)};
  for (const TNvxLocalVarDef& local : Procedure.LocalDefs) declaration.push_back(LocalWord(local));
  return declaration;
}

} // namespace

bool TNvxIntegerProcedure::Fits(const TNvxEasyProc& Procedure) const noexcept {
  // Compared in place: checked once per run on cells, which a loop may start per call.
  if (declaration_.size() != Procedure.LocalDefs.size() + 3 ||
      declaration_[0] != static_cast<uint16_t>(Procedure.ResultType) ||
      declaration_[1] != static_cast<uint16_t>(Procedure.ParamCount) ||
      declaration_[2] != static_cast<uint16_t>(Procedure.Flags))
    return false;
  for (size_t k = 0; k < Procedure.LocalDefs.size(); ++k)
    if (declaration_[k + 3] != LocalWord(Procedure.LocalDefs[k])) return false;
  return true;
}

std::unique_ptr<TNvxIntegerProcedure> TNvxIntegerProcedure::Translate(const TNvxProcedureBody& Body,
                                                                      const TNvxEasyProc& Procedure,
                                                                      const TDeclarations& Declarations) {
  uint32_t kinds = 0;
  uint64_t realLocals = 0;
  if (!Body.Covered() || !KindsOf(Procedure, kinds, &realLocals)) return nullptr;
  std::unique_ptr<TNvxIntegerProcedure> procedure(new TNvxIntegerProcedure());
  procedure->parameters_ = static_cast<int32_t>(kinds & 0xFF);
  procedure->kinds_ = kinds;
  procedure->declaration_ = DeclarationOf(Procedure);
  const auto locals = static_cast<int32_t>(Procedure.LocalDefs.size());
  if (!TNvxIntegerProcedureTranslator(*procedure, Body, Declarations, Procedure.IsStrict(), locals, realLocals)
           .Translate())
    return nullptr;
  return procedure;
}
