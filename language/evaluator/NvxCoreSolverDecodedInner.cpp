// Constructs inside an expression of the decoded form (NvxDecodedCode.h): a
// conversion ("as") and a rounding (";n") after an expression, an
// assignment of a variable or an element inside an expression, and a link
// path read. Each does what
// the walker does, through the routines the walker calls; whatever fails
// hands back. An assignment counts as a write of the statement under way, so
// that a statement handed back after it is replayed by the walker on the
// values the decoded run read; its outcome is kept as a call's, so that the
// replay takes it instead of storing again over what later calls changed.

#include <algorithm>

#include "foundation/NvxString.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"

// As ApplyConversion in the run pass.
bool TNvxCoreSolver::ConvertDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  return EvalDecoded(Code, Node.Left, Value) && ConvertValue(Value, Value, true, Node.Variable) >= 0 &&
         IsDecodedKind(Value.Kind());
}

// As ApplyRounding: a Real rounded to the decimals (0 to 10), an Integer as
// it is; another kind leaves the ";" to the walker's caller: handed back.
bool TNvxCoreSolver::RoundDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  if (!EvalDecoded(Code, Node.Left, Value)) return false;
  if (Value.Kind() != kEasyTypeInteger && Value.Kind() != kEasyTypeReal) return false;
  int64_t decimals = Node.Constant.Kind() == kEasyTypeInteger ? Node.Constant.Integer() : 0;
  uint16_t kind = 0;
  if (Node.Written && IntegerOfVariable(Node.Variable, decimals, kind) != 0) return false;
  if (Value.Kind() == kEasyTypeReal) {
    double real = Value.Real();
    NvxRoundToDecimals(real, static_cast<int32_t>(std::clamp<int64_t>(decimals, 0, 10)));
    Value.SetReal(real);
  }
  return true;
}

// "(v := expression)" as EvalVariable assigns: a constant is refused before
// the value is computed; the value is the expression's.
bool TNvxCoreSolver::AssignDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  if (store_->IsConstant(Node.Variable) || !EvalDecoded(Code, Node.Left, Value) || Value.IsEmpty()) return false;
  int16_t error = 0;
  AssignVariable(Node.Variable, Value, error);
  frame_.Invalidate();
  if (error > 0) return false;
  KeepStore(Value);
  return true;
}

// "(a[i, ...] := expression)" as EvalArrayElement assigns in the run pass.
bool TNvxCoreSolver::AssignElementInside(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                         TNvxVariant& Value) {
  if (!StoreDecodedElement(Code, Node, Node.Left, Value)) return false;
  KeepStore(Value);
  return true;
}

// A store is kept as a call's outcome: a walker replaying the statement
// takes it instead of storing again over what later calls changed.
void TNvxCoreSolver::KeepStore(const TNvxVariant& Value) {
  callOutcomes_.emplace_back();
  KeepOutcome(callOutcomes_.size() - 1, Value);
  ++decodedWrites_;
}

// As EvalLinkPath reads: the path's slots and columns were read once; the
// accessors, the records and the target column are found again per run.
bool TNvxCoreSolver::AssignDecodedLinkPath(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                           TNvxVariant& Value) {
  std::u16string errorText = ErrorText;
  TLinkTarget target;
  const bool followed = FollowForEvaluation(Code.Path(Node.Variable), target);
  frame_.Invalidate(); // a field's value may come from code of its own
  if (!followed) {
    errorCode_ = 0;
    ErrorText = std::move(errorText);
    return false;
  }
  if (target.Accessor != nullptr) target.Accessor->PopState();
  // The value; a missing record is the walker's error 19, after it.
  if (!EvalDecoded(Code, Node.Left, Value) || Value.IsEmpty() || target.Missing) return false;
  const size_t outcome = callOutcomes_.size();
  callOutcomes_.emplace_back();
  WriteLinkTarget(target, Value);
  frame_.Invalidate(); // a record's codes (checks, calculated columns) may have run
  KeepOutcome(outcome, Value);
  if (!Failed()) return IsDecodedKind(Value.Kind());
  errorCode_ = 0; // the walker's replay reports it
  return false;
}

bool TNvxCoreSolver::ReadDecodedLinkPath(const TNvxLinkPath& Path, TNvxVariant& Value) {
  std::u16string errorText = std::move(ErrorText);
  ErrorText.clear();
  Value.Clear();
  ReadLinkPath(Path, Value);
  frame_.Invalidate(); // a field's value may come from code of its own
  const bool read = !Failed() && IsDecodedKind(Value.Kind());
  if (Failed()) errorCode_ = 0;
  ErrorText = std::move(errorText);
  if (read) LogRead(Value);
  return read;
}

