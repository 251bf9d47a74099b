// Columns and field lists named as arguments of a decoded built-in call: the
// field operand, the link path or the field list the walker's readers read
// from the code, taken from the argument's node instead. The node is not
// evaluated; the member reaches the column through the slot's accessor per
// run, as the walker's does.

#include "language/evaluator/NvxBuiltinCall.h"

#include "language/evaluator/NvxDecodedCode.h"

bool TNvxBuiltinCall::DecodedColumn(uint8_t Byte, const TNvxDecodedNode*& Field, const TNvxLinkPath*& Path) {
  Field = nullptr;
  Path = nullptr;
  if (state_->Bracketed && Byte == NextByte() && state_->Next < state_->ArgumentCount && !state_->HandedBack) {
    const int32_t argument = state_->Arguments[state_->Next];
    const TNvxDecodedNode& node = state_->Code->Node(argument);
    // The operand alone: the walker reads it and finds "," or ")" after it.
    if (node.Operand == argument) {
      ++state_->Next;
      if (node.Op == TNvxDecodedNode::TOp::LinkPath)
        Path = &state_->Code->Path(node.Variable);
      else
        Field = &node;
      return true;
    }
  }
  HandBack(); // anything else is the walker's error to report
  return false;
}

bool TNvxBuiltinCall::DecodedFieldList(uint8_t Byte, std::string& Items) {
  if (state_->Bracketed && Byte == NextByte() && state_->Next < state_->ArgumentCount && !state_->HandedBack) {
    const int32_t argument = state_->Arguments[state_->Next];
    const TNvxDecodedNode& node = state_->Code->Node(argument);
    if (node.Operand == argument && node.Op == TNvxDecodedNode::TOp::FieldList) {
      ++state_->Next;
      Items = state_->Code->FieldList(node.Variable);
      return true;
    }
  }
  HandBack(); // anything else is the walker's error to report
  return false;
}
