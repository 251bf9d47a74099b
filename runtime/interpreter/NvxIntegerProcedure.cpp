// Reading a procedure into its Integer form (NvxIntegerProcedure.h).

#include "runtime/interpreter/NvxIntegerProcedure.h"

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/jobcode/NvxJobCode.h"

class TNvxIntegerProcedureTranslator {
public:
  explicit TNvxIntegerProcedureTranslator(TNvxIntegerProcedure& Into) : p_(Into) {}

  bool Body(const TNvxProcedureBody& Body) {
    namespace Op = NvxJobOp;
    using TKind = TNvxIntegerBodyStep::TKind;
    for (int32_t k = 0; k < Body.StepCount(); ++k) {
      const TNvxBodyStep& from = Body.Step(k);
      TNvxIntegerBodyStep step;
      step.Next = from.Next;
      step.Target = from.Target;
      switch (from.Op) {
        case Op::Position: step.Kind = TKind::Position; break;
        case Op::Jump: step.Kind = TKind::Jump; break;
        case Op::JumpIfFalse: step.Kind = TKind::JumpIfFalse; break;
        case Op::Return: step.Kind = TKind::Return; break;
        case Op::Stop: step.Kind = TKind::Stop; break;
        case Op::TestCondition:
          step.Kind = TKind::Test;
          if (!Condition(from.Text, step)) return false;
          break;
        case Op::ExecuteCode: {
          // Only a value returned at once: the body has no other statement.
          if (from.Next < 0 || Body.Step(from.Next).Op != Op::Return) return false;
          step.Kind = TKind::Value;
          const auto code = TNvxDecodedCode::Translate(from.Text, 1);
          if (!code) return false;
          step.Left = Value(*code);
          step.Depth = code->Depth();
          if (step.Left < 0) return false;
          break;
        }
        default: return false; // an assignment, a text value
      }
      p_.steps_.push_back(step);
    }
    return true;
  }

private:
  // A comparison of two Integer expressions, nothing else.
  bool Condition(std::string_view Text, TNvxIntegerBodyStep& Step) {
    const auto condition = TNvxDecodedCondition::Translate(Text, 1);
    if (!condition) return false;
    const TNvxDecodedTest& test = condition->Test(condition->Root());
    if (test.Kind != TNvxDecodedTest::TKind::Compare || test.Operator < NvxCode::Less ||
        test.Operator > NvxCode::Greater || test.Operands[0] < 0 || test.Operands[1] < 0 || test.Operands[2] >= 0)
      return false;
    Step.Operator = test.Operator;
    Step.Left = Value(condition->Operand(test.Operands[0]));
    Step.Right = Value(condition->Operand(test.Operands[1]));
    Step.Depth = condition->Depth();
    return Step.Left >= 0 && Step.Right >= 0;
  }

  // A code that is a plain expression: its root node, -1 when it is none.
  int32_t Value(const TNvxDecodedCode& Code) {
    const TNvxDecodedStatement& statement = Code.Statement(Code.Root());
    if (statement.Kind != TNvxDecodedStatement::TKind::Value) return -1;
    return Node(Code, statement.Expression);
  }

  int32_t Node(const TNvxDecodedCode& Code, int32_t Index) {
    using TFrom = TNvxDecodedNode::TOp;
    using TOp = TNvxIntegerNode::TOp;
    const TNvxDecodedNode& from = Code.Node(Index);
    TNvxIntegerNode node;
    switch (from.Op) {
      case TFrom::Identity: return Node(Code, from.Left);
      case TFrom::Constant:
        if (from.Constant.Kind() != kNvxVarInteger) return -1;
        node.Value = from.Constant.Integer();
        break;
      case TFrom::Variable: {
        // A parameter: a local of the frame by its place.
        const uint16_t number = Code.Variables()[from.Local];
        const int32_t place = (number & ~kLocalNumberBit) - 1;
        if ((number & kLocalNumberBit) == 0 || place < 0 || place >= p_.parameters_) return -1;
        node.Op = TOp::Parameter;
        node.Value = place;
        break;
      }
      case TFrom::Negate:
        node.Op = TOp::Negate;
        if ((node.Left = Node(Code, from.Left)) < 0) return -1;
        break;
      case TFrom::Add:
      case TFrom::Subtract:
      case TFrom::Multiply:
      case TFrom::Div:
      case TFrom::Mod:
        node.Op = from.Op == TFrom::Add        ? TOp::Add
                  : from.Op == TFrom::Subtract ? TOp::Subtract
                  : from.Op == TFrom::Multiply ? TOp::Multiply
                  : from.Op == TFrom::Div      ? TOp::Div
                                               : TOp::Mod;
        if ((node.Left = Node(Code, from.Left)) < 0 || (node.Right = Node(Code, from.Right)) < 0) return -1;
        break;
      case TFrom::Call: {
        if (from.Choices.size() > static_cast<size_t>(TNvxIntegerProcedure::kMaxParameters)) return -1;
        node.Op = TOp::Call;
        node.Procedure = from.Variable;
        node.Nesting = from.Nesting;
        std::vector<int32_t> arguments;
        for (const int32_t argument : from.Choices) {
          arguments.push_back(Node(Code, argument));
          if (arguments.back() < 0) return -1;
        }
        node.FirstArgument = static_cast<int32_t>(p_.arguments_.size());
        node.ArgumentCount = static_cast<int32_t>(arguments.size());
        p_.arguments_.insert(p_.arguments_.end(), arguments.begin(), arguments.end());
        break;
      }
      default: return -1; // texts, reals, fields, elements, other calls
    }
    p_.nodes_.push_back(node);
    return static_cast<int32_t>(p_.nodes_.size()) - 1;
  }

  TNvxIntegerProcedure& p_;
};

namespace {

std::vector<uint32_t> DeclarationOf(const TNvxEasyProc& Procedure) {
  std::vector<uint32_t> declaration{static_cast<uint16_t>(Procedure.ResultType),
                                    static_cast<uint16_t>(Procedure.ParamCount)};
  for (const TNvxLocalVarDef& local : Procedure.LocalDefs)
    declaration.push_back(static_cast<uint32_t>(static_cast<uint16_t>(local.Kind)) << 24 |
                          static_cast<uint32_t>(local.ValueType) << 8 | local.Flags);
  return declaration;
}

} // namespace

bool TNvxIntegerProcedure::Fits(const TNvxEasyProc& Procedure) const noexcept {
  return DeclarationOf(Procedure) == declaration_;
}

std::unique_ptr<TNvxIntegerProcedure> TNvxIntegerProcedure::Translate(const TNvxProcedureBody& Body,
                                                                      const TNvxEasyProc& Procedure) {
  if (!Body.Covered() || Procedure.ResultType != kNvxVarInteger) return nullptr;
  const auto count = static_cast<size_t>(Procedure.ParamCount);
  if (count != Procedure.LocalDefs.size() || count > static_cast<size_t>(kMaxParameters)) return nullptr;
  for (const TNvxLocalVarDef& parameter : Procedure.LocalDefs)
    if (parameter.Kind != kSingleKind || parameter.ValueType != kNvxVarInteger ||
        (parameter.Flags & kVarByReference) != 0)
      return nullptr;
  std::unique_ptr<TNvxIntegerProcedure> procedure(new TNvxIntegerProcedure());
  procedure->parameters_ = static_cast<int32_t>(count);
  procedure->declaration_ = DeclarationOf(Procedure);
  if (!TNvxIntegerProcedureTranslator(*procedure).Body(Body)) return nullptr;
  return procedure;
}
