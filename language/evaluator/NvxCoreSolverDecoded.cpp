// Running the decoded form of a code (NvxDecodedCode.h) in the run pass.
//
// The typed paths take integers without building a value per step, read
// variables in place and append to a text variable in place. Whatever they
// do not take (another kind, an overflow, a division by zero, a constant
// assigned, a variable that is not a plain one) hands the statement, before
// it changed anything, to the reference walker, which then does exactly what
// it does without this form: the same value, error, error position and level.

#include <algorithm>
#include <optional>

#include "foundation/NvxDynArray.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/evaluator/NvxKeptCode.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxRelation.h"

bool TNvxCoreSolver::IsDecodedKind(uint16_t Kind) noexcept {
  return (Kind >= kEasyTypeInteger && Kind <= kEasyTypeDateTime) || Kind == kEasyTypeNothing;
}

void TNvxCoreSolver::SetPreDecoded(bool On) noexcept {
  preDecoded_ = On;
  if (!On && decoded_) decoded_->Clear();
  if (!On && decodedConditions_) decodedConditions_->Clear();
}

bool TNvxCoreSolver::RunDecoded(TNvxVariant& Value) {
  if (!preDecoded_ || mode_ != kModeRun || testOnly_ || singleFactor_ || store_ == nullptr) return false;
  if (!decoded_) decoded_ = std::make_unique<TNvxDecodedCache>();
  // The kept code's own form where ExecuteKept runs it, else the cache's.
  const TNvxDecodedCode* code =
      kept_ != nullptr && code_ == &kept_->Code() ? kept_->Decoded(position_)
                                                  : decoded_->Find(*code_, position_, decodedRuns_ > 0);
  if (code == nullptr) return false;
  // Where the walker would stop at its nesting limit, it stops itself.
  if (nesting_ + code->Depth() + kDecodedNestingReserve > kMaxNesting || StackSpaceLeft() < kDecodedStackReserve)
    return false;
  frame_.Invalidate(); // the store may have changed since the last run
  // Runs nested in this one keep it in the cache.
  const TNvxScopedValue<int32_t> running(decodedRuns_, decodedRuns_ + 1);
  const int32_t start = position_;
  const size_t firstCall = callOutcomes_.size();
  const size_t firstRead = readLog_.size();
  const size_t firstWrite = decodedWrites_;
  const TNvxScopedValue<bool> logged(logReads_, code->HasCalls());
  // The statement's outcomes and reads end with it, also when it throws.
  const TNvxScopeExit forget([&] {
    callOutcomes_.resize(firstCall);
    readLog_.resize(firstRead);
    decodedWrites_ = firstWrite;
  });
  // A replaying walker starts from the value it was given, as it would have
  // (a routine without result leaves it as it is).
  std::optional<TNvxVariant> given;
  if (code->HasCalls()) given = Value;
  if (RunDecodedStatement(*code, code->Statement(code->Root()), Value, true)) return true;
  position_ = start;
  return WalkAfterCalls(firstCall, firstRead, firstWrite, Value, given ? &*given : nullptr);
}

TNvxSingleVariable* TNvxCoreSolver::PlainVariable(uint16_t Number) noexcept {
  TNvxVariable* variable = store_->GetVariable(Number);
  if (variable == nullptr || variable->Kind() != kSingleKind) return nullptr;
  auto* single = static_cast<TNvxSingleVariable*>(variable);
  single->Refresh();
  return single->HasStorage() ? single : nullptr;
}

TNvxSingleVariable* TNvxCoreSolver::DecodedVariable(const TNvxDecodedCode& Code, uint16_t Local) noexcept {
  if (TNvxSingleVariable* found = frame_.Found(Local)) return found;
  TNvxSingleVariable* variable = PlainVariable(Code.Variables()[Local]);
  if (variable != nullptr) frame_.Remember(Local, variable);
  return variable;
}

const TNvxVariant* TNvxCoreSolver::DecodedOperand(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Scratch) {
  const TNvxDecodedNode& node = Code.Node(Index);
  if (node.Op == TNvxDecodedNode::TOp::Constant) return &node.Constant;
  if (node.Op == TNvxDecodedNode::TOp::Variable) {
    TNvxSingleVariable* variable = DecodedVariable(Code, node.Local);
    if (variable == nullptr) return EvalDecoded(Code, Index, Scratch) ? &Scratch : nullptr;
    if (!IsDecodedKind(variable->Value()->Kind())) return nullptr;
    RaiseLevel(1);
    LogRead(*variable->Value());
    return variable->Value();
  }
  return EvalDecoded(Code, Index, Scratch) ? &Scratch : nullptr;
}

bool TNvxCoreSolver::EvalDecoded(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value) {
  using TOp = TNvxDecodedNode::TOp;
  const TNvxDecodedNode& node = Code.Node(Index);
  switch (node.Op) {
    case TOp::Constant: Value = node.Constant; return true;
    case TOp::Variable: {
      TNvxSingleVariable* variable = DecodedVariable(Code, node.Local);
      if (variable == nullptr) {
        // A formula variable: its definition read inline.
        if (!ReadDecodedFormula(Code.Variables()[node.Local], Value) || !IsDecodedKind(Value.Kind())) return false;
        LogRead(Value);
        return true;
      }
      if (!IsDecodedKind(variable->Value()->Kind())) return false;
      Value = *variable->Value();
      RaiseLevel(1); // a plain variable's value is data of the run
      LogRead(Value);
      return true;
    }
    case TOp::Field: {
      // As EvalField reads a field; its failures are the walker's to report.
      INvxSolverAccessor* accessor = SlotAccessor(node.Slot);
      if (accessor == nullptr) return false;
      RaiseLevel(ContextIndexOfSlot(node.Slot));
      const int16_t type = SlotRelation(node.Slot, *accessor).GetColumnType(node.Column);
      const bool read = type >= 0 && accessor->GetFieldValue(mode_, node.Column, Value) >= 0;
      frame_.Invalidate(); // a field's value may come from code of its own
      if (!read) return false;
      if (!StrictTyping() && Value.IsNull()) Value.SetType(ColumnTypeToEasyType(type));
      if (!IsDecodedKind(Value.Kind())) return false;
      LogRead(Value);
      return true;
    }
    case TOp::LinkPath: return ReadDecodedLinkPath(Code.Path(node.Variable), Value);
    case TOp::AssignLinkPath: return AssignDecodedLinkPath(Code, node, Value);
    case TOp::RecordLoop: return RecordLoopDecoded(Code, node, Value);
    case TOp::WholeArray: return false; // no value: the walker reports it
    case TOp::FieldList: Value = node.Constant; return true;
    case TOp::Identity: return EvalDecoded(Code, node.Left, Value);
    case TOp::TextFunction:
    case TOp::TwoTextFunction: return CallDecodedText(Code, node, Value);
    case TOp::Substring: return SubstringDecoded(Code, node, Value);
    case TOp::ArrayElement: return ArrayElementDecoded(Code, node, Value);
    case TOp::Call: return CallDecoded(Code, node, Value, ObjectClassId(currentObject_) != 0 ? currentObject_ : 0);
    case TOp::Builtin: return CallDecodedBuiltin(Code, node, Value);
    case TOp::StackCall: return StackCallDecoded(Code, node, Value) && IsDecodedKind(Value.Kind());
    case TOp::Automation: return AutomationCallDecoded(Code, node, Value) && IsDecodedKind(Value.Kind());
    case TOp::MemberStep: return MemberStepDecoded(Code, node, Value) && IsDecodedKind(Value.Kind());
    case TOp::Loop: return LoopDecoded(Code, node, Value);
    case TOp::Macro: return MacroDecoded(Code, node, Value);
    case TOp::Table: // as the walker's operand: the slot's number, of its place in the context
      Value.SetInteger(node.Slot);
      RaiseLevel(ContextIndexOfSlot(node.Slot));
      return true;
    case TOp::All:
      Value = node.Constant;
      RaiseLevel(1);
      return true;
    case TOp::Convert: return ConvertDecoded(Code, node, Value);
    case TOp::Round: return RoundDecoded(Code, node, Value);
    case TOp::Assign: return AssignDecoded(Code, node, Value);
    case TOp::AssignElement: return AssignElementInside(Code, node, Value);
    case TOp::PositionList: {
      // As EvalPositionList in the run pass: every choice evaluated, its value dropped.
      TNvxVariant scratch;
      const TNvxVariant* selector = DecodedOperand(Code, node.Left, scratch);
      if (selector == nullptr || selector->Kind() != kEasyTypeInteger) return false;
      for (const int32_t choice : node.Choices)
        if (!EvalDecoded(Code, choice, scratch)) return false;
      Value = node.Constant;
      return true;
    }
    case TOp::Choice: {
      // As EvalChoice in the run pass: a selector outside the choices takes the last.
      TNvxVariant scratch;
      const TNvxVariant* selector = DecodedOperand(Code, node.Left, scratch);
      if (selector == nullptr || selector->Kind() != kEasyTypeInteger) return false;
      const auto choices = static_cast<int64_t>(node.Choices.size());
      const int64_t k = selector->Integer() >= 1 && selector->Integer() <= choices ? selector->Integer() : choices;
      return EvalDecoded(Code, node.Choices[static_cast<size_t>(k - 1)], Value);
    }
    case TOp::Negate:
      if (!EvalDecoded(Code, node.Left, Value)) return false;
      if (Value.Kind() == kEasyTypeReal) {
        Value.SetReal(-Value.Real());
        return true;
      }
      if (Value.Kind() != kEasyTypeInteger || Value.Integer() == INT64_MIN) return false;
      Value.SetInteger(-Value.Integer());
      return true;
    default: break;
  }
  if (!EvalDecoded(Code, node.Left, Value) || Value.IsEmpty()) return false;
  TNvxVariant scratch;
  const TNvxVariant* rightOperand = DecodedOperand(Code, node.Right, scratch);
  if (rightOperand == nullptr || rightOperand->IsEmpty()) return false;
  const TNvxVariant& right = *rightOperand;
  const bool integers = Value.Kind() == kEasyTypeInteger && right.Kind() == kEasyTypeInteger;
  int16_t result = 0;
  switch (node.Op) {
    case TOp::Add:
    case TOp::Subtract: {
      int64_t sum = 0;
      if (integers && !(node.Op == TOp::Add ? __builtin_add_overflow(Value.Integer(), right.Integer(), &sum)
                                            : __builtin_sub_overflow(Value.Integer(), right.Integer(), &sum))) {
        Value.SetInteger(sum);
        return true;
      }
      result = node.Op == TOp::Add ? AddValues(Value, right) : SubtractValues(Value, right);
      break;
    }
    case TOp::Multiply:
    case TOp::Divide:
    case TOp::Mod:
    case TOp::Div: {
      const int32_t op = node.Op == TOp::Multiply ? NvxCode::Multiply
                         : node.Op == TOp::Divide ? NvxCode::Divide
                         : node.Op == TOp::Mod    ? NvxCode::Mod
                                                  : NvxCode::Div;
      if (integers && IntegerTerm(op, Value, right)) return true;
      switch (node.Op) {
        case TOp::Multiply: result = MultiplyValues(Value, right, Value); break;
        case TOp::Divide: result = DivideValues(Value, right, Value); break;
        case TOp::Mod: result = ModuloValues(Value, right, Value); break;
        default: result = IntDivideValues(Value, right, Value); break;
      }
      break;
    }
    default: return false;
  }
  return result >= 0 && IsDecodedKind(Value.Kind());
}

// A pure built-in of texts; arguments of another kind (which the walker
// converts or refuses) hand the code back.
bool TNvxCoreSolver::CallDecodedText(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  // The first argument's value goes into the value kept for this depth.
  const int32_t depth = textCalls_.Depth;
  std::optional<TNvxVariant> deeper; // a value of its own only past the kept depths
  TNvxVariant& firstScratch =
      depth < TTextCallValues::kDepths ? textCalls_.Argument[size_t(depth)] : deeper.emplace();
  ++textCalls_.Depth;
  const TNvxScopeExit leave([this] { --textCalls_.Depth; });
  const TNvxVariant* first = DecodedOperand(Code, Node.Left, firstScratch);
  if (first == nullptr || first->Kind() != kEasyTypeString) return false;
  if (Node.Op == TNvxDecodedNode::TOp::TextFunction) {
    Node.Text(first->Text(), Value);
  } else if (Node.Right < 0) { // the second text left out: "", as the group's reader leaves it
    static const std::u16string none;
    Node.TwoTexts(first->Text(), none, Value);
  } else {
    // A call in the second argument may change the variable the first lies in.
    if (Code.Node(Node.Right).HasCall && first != &firstScratch) {
      firstScratch = *first;
      first = &firstScratch;
    }
    TNvxVariant secondScratch;
    const TNvxVariant* second = DecodedOperand(Code, Node.Right, secondScratch);
    if (second == nullptr || second->Kind() != kEasyTypeString) return false;
    Node.TwoTexts(first->Text(), second->Text(), Value);
  }
  return IsDecodedKind(Value.Kind());
}

// As ApplySubstring: a text's characters from a 1-based start; a value that
// is no text, or a start or count that is no Integer (which the walker
// converts or refuses), hands the code back.
bool TNvxCoreSolver::SubstringDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  if (!EvalDecoded(Code, Node.Left, Value) || Value.Kind() != kEasyTypeString) return false;
  TNvxVariant scratch;
  const TNvxVariant* start = DecodedOperand(Code, Node.Right, scratch);
  if (start == nullptr || start->Kind() != kEasyTypeInteger) return false;
  const int64_t from = std::max<int64_t>(start->Integer(), 1);
  int64_t count = 1;
  if (Node.Count >= 0) {
    const TNvxVariant* counted = DecodedOperand(Code, Node.Count, scratch);
    if (counted == nullptr || counted->Kind() != kEasyTypeInteger) return false;
    count = counted->Integer();
  }
  const std::u16string& text = Value.Text();
  if (count <= 0 || from > static_cast<int64_t>(text.size())) {
    Value.SetString(u"");
    return true;
  }
  Value.SetString(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::min<int64_t>(count, INT32_MAX))));
  return true;
}

// The indexes of an element, each an Integer (else the walker converts or
// refuses them), and its array: nullptr to hand back.
TNvxArrayVariable* TNvxCoreSolver::DecodedElement(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                                  std::span<int64_t> Indexes) {
  size_t dimensions = 0;
  for (const int32_t index : Node.Choices) {
    TNvxVariant scratch;
    const TNvxVariant* value = DecodedOperand(Code, index, scratch);
    if (value == nullptr || value->Kind() != kEasyTypeInteger) return nullptr;
    if (dimensions == Indexes.size()) return nullptr;
    Indexes[dimensions++] = value->Integer();
  }
  return store_->ArrayOf(Node.Variable);
}

// As EvalArrayElement reads an element in the run pass (no level of its
// own); an index that is no Integer, no array or an index out of bounds
// hands the code back.
bool TNvxCoreSolver::ArrayElementDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                         TNvxVariant& Value) {
  std::array<int64_t, TNvxArrayBounds::kMaxDimensions> indexes{};
  const TNvxArrayVariable* array = DecodedElement(Code, Node, indexes);
  // Elements of other kinds leave the walker's value as it was: its own.
  if (array == nullptr || !(IsDecodedKind(array->ValueType) || array->ValueType == kEasyTypeBit) ||
      array->GetElement(std::span<const int64_t>(indexes.data(), Node.Choices.size()), Value) < 0 ||
      !IsDecodedKind(Value.Kind()))
    return false;
  LogRead(Value);
  return true;
}

// "a[i, ...] := expression" as EvalArrayElement assigns in the run pass: the
// indexes, then the value, then the element; a value the element's kind does
// not take or an index out of bounds hands back (nothing stored).
bool TNvxCoreSolver::AssignElementDecoded(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement,
                                          TNvxVariant& Value) {
  if (!StoreDecodedElement(Code, Code.Node(Statement.Appended), Statement.Expression, Value)) return false;
  position_ = Statement.End;
  return true;
}

bool TNvxCoreSolver::StoreDecodedElement(const TNvxDecodedCode& Code, const TNvxDecodedNode& Element,
                                         int32_t Assigned, TNvxVariant& Value) {
  if (!MayAct()) return false;
  std::array<int64_t, TNvxArrayBounds::kMaxDimensions> indexes{};
  TNvxArrayVariable* array = DecodedElement(Code, Element, indexes);
  return array != nullptr && EvalDecoded(Code, Assigned, Value) && !Value.IsEmpty() &&
         IsAssignable(array->ValueType, Value.Kind(), StrictTyping()) &&
         array->SetElement(std::span<const int64_t>(indexes.data(), Element.Choices.size()), Value) >= 0;
}

// Stores as AssignVariable does; the same kind goes straight into the variable.
void TNvxCoreSolver::StoreDecoded(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement,
                                  const TNvxVariant& Value) {
  TNvxSingleVariable* variable = DecodedVariable(Code, Statement.Local);
  if (variable != nullptr && !variable->HasFlag(kVarConstant) && variable->ValueType == Value.Kind() &&
      Value.Kind() != kEasyTypeEmpty && Value.Kind() != kEasyTypeAny) {
    *variable->Value() = Value;
    return;
  }
  AssignVariable(Statement.Variable, Value, errorCode_);
  frame_.Invalidate();
}

bool TNvxCoreSolver::RunDecodedStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement,
                                         TNvxVariant& Value, bool WantValue) {
  using TKind = TNvxDecodedStatement::TKind;
  const uint16_t level = dependencyLevel_;
  const auto handBack = [&] {
    dependencyLevel_ = level;
    return false;
  };
  switch (Statement.Kind) {
    case TKind::Value:
      if (!EvalDecoded(Code, Statement.Expression, Value)) return handBack();
      position_ = Statement.End;
      return true;
    case TKind::Append: {
      // "t := t + x" on a text variable: x is added to its text in place.
      TNvxSingleVariable* variable = DecodedVariable(Code, Statement.Local);
      if (variable != nullptr && !variable->HasFlag(kVarConstant) && variable->ValueType == kEasyTypeString &&
          variable->Value()->Kind() == kEasyTypeString) {
        TNvxVariant appended;
        if (!EvalDecoded(Code, Statement.Appended, appended)) return handBack();
        if (appended.Kind() == kEasyTypeString) {
          RaiseLevel(1);
          variable->Value()->AppendText(appended.Text());
          if (WantValue) Value = *variable->Value();
          position_ = Statement.End;
          return true;
        }
      }
      [[fallthrough]];
    }
    case TKind::Assign: {
      // A constant is refused before its value is computed: the walker's.
      const TNvxSingleVariable* target = DecodedVariable(Code, Statement.Local);
      if (target != nullptr ? target->HasFlag(kVarConstant) : store_->IsConstant(Statement.Variable)) return false;
      if (RunIntegerStatement(Code, Statement, Value, WantValue)) return true;
      dependencyLevel_ = level;
      if (!EvalDecoded(Code, Statement.Expression, Value) || Value.IsEmpty()) return handBack();
      StoreDecoded(Code, Statement, Value);
      position_ = Failed() ? Statement.InnerEnd : Statement.End;
      return true;
    }
    case TKind::Loop: return RunDecodedLoop(Code, Statement, Value);
    case TKind::Element: return AssignElementDecoded(Code, Statement, Value) || handBack();
    case TKind::Macro: return false; // a construct inside an expression (TOp::Macro)
  }
  return false;
}

bool TNvxCoreSolver::RunDecodedLoop(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop,
                                    TNvxVariant& Value) {
  int64_t last = 0;
  if (!DecodedLoopCount(Code, Loop, last)) return false;
  // The loop is one factor of the walker's nesting while its body runs.
  RunDecodedSteps(Code, Loop, last, 1, Value);
  return true;
}

bool TNvxCoreSolver::DecodedLoopCount(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t& Last) {
  if (!MayAct()) return false;
  const uint16_t level = dependencyLevel_;
  TNvxVariant count;
  if (!EvalDecoded(Code, Loop.Expression, count) || count.Kind() != kEasyTypeInteger) {
    dependencyLevel_ = level;
    return false;
  }
  Last = count.Integer();
  return true;
}

void TNvxCoreSolver::RunDecodedSteps(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t Last,
                                     int32_t Nesting, TNvxVariant& Value) {
  const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Nesting);
  position_ = Loop.BodyStart;
  // The integer path runs the steps it can; the body walk goes on from where it stopped.
  int64_t i = 0;
  int32_t resume = 0;
  if (Last >= 0 && RunIntegerLoop(Code, Loop, Last, i, resume) && Failed()) return;
  TNvxVariant result;
  for (; i <= Last && !Failed(); ++i) {
    if (resume == 0) {
      if (LoopCancelled(i)) return;
      TNvxSingleVariable* variable = DecodedVariable(Code, Loop.Local);
      if (variable != nullptr && !variable->HasFlag(kVarConstant) && variable->ValueType == kEasyTypeInteger) {
        variable->Value()->SetInteger(i);
      } else {
        TNvxVariant round;
        round.SetInteger(i);
        AssignVariable(Loop.Variable, round, errorCode_);
        frame_.Invalidate();
      }
    }
    if (!Failed()) RunDecodedBody(Code, Loop, resume, result);
    resume = 0;
    if (i == Last) break;
  }
  if (Failed()) return;
  position_ = Loop.End;
  Value.SetInteger(Last);
}

// The body's statements as EvalNLoop's body walk runs them: each after its
// ",", until an error or the body's end.
void TNvxCoreSolver::RunDecodedBody(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int32_t First,
                                    TNvxVariant& Result) {
  const auto bound = BoundTo(Loop.BodyEnd); // the walker's statements end with the body
  position_ = First == 0 ? Loop.BodyStart : Code.BodyStatement(Loop, First - 1).End;
  for (int32_t k = First; k < Loop.BodyCount && !Failed() && position_ < Loop.BodyEnd; ++k) {
    const TNvxDecodedStatement& statement = Code.BodyStatement(Loop, k);
    if (position_ != statement.Start - 1) break; // the walker went elsewhere: it goes on
    RunListStatement(Code, statement, Result, nullptr);
  }
  // What the decoded statements did not reach, the walker's body walk does.
  while (!Failed() && position_ < Loop.BodyEnd) {
    if (!Accept(NvxCode::And)) return Fail(NvxErr::Expected, u",");
    Result.Clear();
    EvalExpression(Result);
    frame_.Invalidate();
  }
}

void TNvxCoreSolver::RunListStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement,
                                      TNvxVariant& Value, const TNvxVariant* Given) {
  ++position_; // its ","
  const int32_t start = position_;
  const size_t firstCall = callOutcomes_.size();
  const size_t firstRead = readLog_.size();
  const size_t firstWrite = decodedWrites_;
  if (RunDecodedStatement(Code, Statement, Value, Given != nullptr)) {
    callOutcomes_.resize(firstCall);
    readLog_.resize(firstRead);
    decodedWrites_ = firstWrite;
    return;
  }
  position_ = start;
  if (!WalkAfterCalls(firstCall, firstRead, firstWrite, Value, Given)) WalkStatement(Value, Given);
  frame_.Invalidate();
}

void TNvxCoreSolver::WalkStatement(TNvxVariant& Value, const TNvxVariant* Given) {
  if (Given != nullptr)
    Value = *Given;
  else
    Value.Clear();
  EvalExpression(Value);
}
