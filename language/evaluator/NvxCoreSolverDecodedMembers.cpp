// Members of objects, members of global classes and outside routines in the
// decoded form (NvxDecodedCode.h, TOp::StackCall).
//
// A call is made as EvalStackCall makes it: the member's attributes found per
// run (classes and routines may be registered, declared or dropped between
// runs, and an object's class is known only from its value), the result
// cell, the object's handle, one cell per parameter from the argument nodes
// (left out, by value, VAR, an array named whole, an object), the call, the
// VAR cells written back and the result cell as the value. Whatever the
// walker would refuse or read otherwise before the call (a count of
// arguments the signature does not take, a kind it converts or refuses, a
// memo column passed as a text) hands back with nothing done. From the call
// on the member may have acted, so its outcome (the value, the error with
// its text, the level) is kept with the outcomes of procedure calls: a
// statement handed back later is replayed by the walker, whose EvalStackCall
// takes that outcome instead of calling again.
//
// The walker's member step takes any operand after the "." of an object: a
// routine or a procedure is called with the object as the value given, an
// automation member is asked of an automation object (TOp::Automation, two
// effect points: the name's look-up and the invoke), and any other operand
// makes its own value (TOp::MemberStep).

#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxAutomation.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxRelation.h"

bool TNvxCoreSolver::StackCallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  if (RunningTableText()) return false; // refused there: the walker reports it
  if (Node.Stores) return false;
  const bool member = Node.GroupCode == NvxCode::Property || Node.GroupCode == NvxCode::Method;
  // The value the walker's operand starts from: the object acted on, or
  // after a member step the object before it.
  if (Node.Left >= 0) {
    if (!SteppedObject(Code, Node.Left, Value)) return false;
  } else if (!member) {
    Value.Clear();
  } else {
    const uint16_t objectKind = ObjectClassId(currentObject_);
    Value.SetObject(objectKind != 0 ? objectKind : kEasyTypeObject, objectKind != 0 ? currentObject_ : 0);
  }
  if (member && Value.IsNull()) return false;

  // Errors before the call are the walker's to report: the text is put back.
  std::u16string errorText = ErrorText;
  const auto handBack = [&] {
    errorCode_ = 0;
    ErrorText = std::move(errorText);
    return false;
  };
  const uint8_t kind = StackCallKind(Node.GroupCode, Node.Written);
  TMemberAttributes attributes;
  if (!StackCallAttributes(kind, Node.Variable, Value, attributes)) return handBack();
  const std::vector<TEasyMemberSignature>& signature = attributes.Signature;
  const size_t parameters = signature.size() - 1;
  const size_t written = Node.Choices.size();
  // The walker reads a parameter's argument while its separator follows.
  if (written > parameters || static_cast<int32_t>(written) < attributes.RequiredArgCount) return handBack();
  const int32_t handle = StackCallOnObject(kind) ? Value.Handle() : 0;
  const uint16_t resultType = signature[0].ValueType;

  TUserStackBuilder builder;
  builder.Begin();
  if (!PushStackCell(builder, resultType) || !Pushed(builder.PushInt64(handle))) return handBack();
  std::vector<TStackArgument> arguments(parameters);
  for (size_t i = 1; i <= parameters; ++i) {
    const int32_t argument = i <= written ? Node.Choices[i - 1] : -1;
    if (!PushDecodedArgument(builder, Code, signature[i], argument, arguments[i - 1])) return handBack();
  }
  if (Failed() || !MayAct()) return handBack();

  // The call: from here its outcome is kept for a replaying walker.
  const size_t outcome = callOutcomes_.size();
  callOutcomes_.emplace_back();
  {
    // The walker calls from within the factors around the call.
    const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
    TUserStack stack = builder.Stack();
    Guarded([&] { CallStackTarget(kind, Node.Variable, handle, stack); });
    PopStackArguments(builder, arguments);
  }
  if (!Failed()) {
    while (builder.Count() > 1) builder.Pop(); // the arguments left and the object cell
    PopStackResult(builder, resultType, Value);
  }
  frame_.Invalidate(); // the member may have changed any variable
  KeepOutcome(outcome, Value);
  if (Failed()) return handBack();
  return true;
}

bool TNvxCoreSolver::DecodedObject(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value) {
  using TOp = TNvxDecodedNode::TOp;
  const TNvxDecodedNode& node = Code.Node(Index);
  switch (node.Op) {
    case TOp::StackCall: return StackCallDecoded(Code, node, Value);
    case TOp::Automation: return AutomationCallDecoded(Code, node, Value);
    case TOp::MemberStep: return MemberStepDecoded(Code, node, Value);
    case TOp::Variable: break;
    default: return EvalDecoded(Code, Index, Value);
  }
  // As EvalVariable reads a plain variable, of any kind.
  TNvxSingleVariable* variable = DecodedVariable(Code, node.Local);
  if (variable == nullptr || variable->Value()->IsEmpty()) return false;
  Value = *variable->Value();
  RaiseLevel(1);
  LogRead(Value);
  return true;
}

bool TNvxCoreSolver::TakesMemberStep(uint16_t Kind) noexcept {
  return Kind == kEasyTypeOleObject || NvxIsObjectType(Kind);
}

// A value the walker would not step from leaves its "." unread: its error.
bool TNvxCoreSolver::SteppedObject(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value) {
  return DecodedObject(Code, Index, Value) && TakesMemberStep(Value.Kind());
}

// The object, then the operand in its place, as the walker's EvalOperand
// reads it with the object in the value register: a procedure is called for
// a language object.
bool TNvxCoreSolver::MemberStepDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                       TNvxVariant& Value) {
  if (!SteppedObject(Code, Node.Left, Value)) return false;
  const TNvxDecodedNode& operand = Code.Node(Node.Right);
  if (operand.Op != TNvxDecodedNode::TOp::Call) return DecodedObject(Code, Node.Right, Value);
  return CallDecoded(Code, operand, Value, NvxIsObjectType(Value.Kind()) ? Value.Handle() : 0);
}

// The object and the name's look-up, the arguments and the value assigned
// (each of any kind the decoded form carries or an object), and the invoke,
// as EvalAutomationCall does in the run pass with actions allowed. Anything
// before the look-up hands back with nothing done.
bool TNvxCoreSolver::AutomationCallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                           TNvxVariant& Value) {
  if (RunningTableText() || !MayAct() || Node.Left < 0) return false; // the walker refuses, or asks nothing
  if (Node.Stores) return false;
  if (!SteppedObject(Code, Node.Left, Value) || Value.Kind() != kEasyTypeOleObject) return false;
  const std::shared_ptr<platform::AutomationObject> object = NvxDispatchOf(Value);
  if (object == nullptr) return false;
  Value.Clear();
  // The walker asks from within the factors around the member.
  const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
  const size_t lookUp = callOutcomes_.size();
  callOutcomes_.emplace_back();
  int32_t id = 0;
  const bool found = LookUpAutomationMember(*object, Code.Name(Node.Variable), id);
  TNvxVariant identifier;
  identifier.SetInteger(id);
  KeepOutcome(lookUp, identifier);
  if (!found) {
    errorCode_ = 0; // the walker's replay reports it
    return false;
  }
  std::vector<platform::AutomationValue> arguments;
  arguments.reserve(Node.Choices.size() + 1);
  uint16_t flags = platform::kInvokeMethod | platform::kInvokePropertyGet;
  std::vector<int32_t> named;
  for (size_t k = 0; k <= Node.Choices.size(); ++k) {
    const int32_t argument = k < Node.Choices.size() ? Node.Choices[k] : Node.Right;
    if (argument < 0) break;
    TNvxVariant value;
    if (!DecodedObject(Code, argument, value)) return false;
    NvxToAutomationValue(value, arguments.emplace_back());
  }
  if (Node.Right >= 0) {
    flags = platform::kInvokePropertyPut;
    named.push_back(platform::kDispIdPropertyPut);
  }
  const size_t invoke = callOutcomes_.size();
  callOutcomes_.emplace_back();
  InvokeAutomationMember(*object, id, flags, arguments, named, Value);
  frame_.Invalidate(); // the object may have changed any variable
  KeepOutcome(invoke, Value);
  if (!Failed()) return true;
  errorCode_ = 0; // the walker's replay reports it
  return false;
}

// One parameter's cell from argument node Index (-1: left out), as
// PushStackArgument reads it from the code; false hands back (nothing is
// reported: the walker reports what it refuses).
bool TNvxCoreSolver::PushDecodedArgument(TUserStackBuilder& Builder, const TNvxDecodedCode& Code,
                                         const TEasyMemberSignature& Parameter, int32_t Index,
                                         TStackArgument& Argument) {
  using TOp = TNvxDecodedNode::TOp;
  const uint16_t type = Parameter.ValueType;
  const bool byReference = Parameter.Mode == kEasyParamByReference;
  if (Parameter.Dimensions != 0) {
    if (Index < 0) return Pushed(Builder.PushInt64(0));
    const TNvxDecodedNode& node = Code.Node(Index);
    return (type == kEasyTypeInteger || type == kEasyTypeReal) && node.Op == TOp::WholeArray &&
           PushWholeArray(Builder, Parameter, node.Variable, Argument);
  }
  if (NvxIsObjectType(type) || type == kClassIdAny) {
    if (Index < 0) return Pushed(Builder.PushInt64(0));
    TNvxVariant object;
    return DecodedObject(Code, Index, object) && NvxIsObjectType(object.Kind()) &&
           Pushed(Builder.PushInt64(object.Handle()));
  }
  if (type < kEasyTypeInteger || type > kEasyTypeDateTime) return false;
  if (Index < 0) return PushAbsentArgument(Builder, type, byReference, Argument);

  const TNvxDecodedNode& node = Code.Node(Index);
  TNvxVariant value;
  uint16_t variable = 0;
  if (byReference) {
    // A VAR argument is a variable operand, read as the walker reads it.
    if (node.Op != TOp::Variable || !node.Written) return false;
    variable = node.Variable;
    // As ReadVariable reads a plain variable; any other is the walker's.
    TNvxSingleVariable* plain = PlainVariable(variable);
    if (plain == nullptr) return false;
    plain->GetValue(value);
    RaiseLevel(1);
    LogRead(value);
    if (!IsAssignable(type, value.Kind(), StrictTyping()) || ConvertValue(value, value, false, type) < 0) return false;
    Argument = {TStackArgument::TBack::Scalar, variable, type};
  } else {
    // A memo column alone passes its whole text: the walker reads it so.
    if (node.Op == TOp::Field && type == kEasyTypeString) {
      INvxSolverAccessor* accessor = SlotAccessor(node.Slot);
      if (accessor == nullptr || accessor->Relation().GetColumnType(node.Column) == ctMemo) return false;
    }
    if (!EvalDecoded(Code, Index, value) || !ArgumentAs(type, value)) return false;
  }
  return PushArgumentValue(Builder, Parameter, value, variable);
}
