// Arguments of built-ins that name a column or a field list, as the
// translator of the decoded form reads them.

#include "language/evaluator/NvxDecodedArguments.h"

#include "foundation/NvxCodePage.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"

int32_t NvxLeadingOperand(std::string_view Code, int32_t Start, const std::vector<TNvxDecodedNode>& Nodes,
                          size_t First) {
  using TOp = TNvxDecodedNode::TOp;
  if (Start < 1 || static_cast<size_t>(Start) > Code.size() || First >= Nodes.size()) return -1;
  const auto byte = static_cast<uint8_t>(Code[static_cast<size_t>(Start - 1)]);
  const TOp op = Nodes[First].Op;
  if (byte == NvxCode::LinkPath) {
    // A link path assigned adds the assigned value's nodes first.
    int32_t after = Start;
    TNvxLinkPath path;
    if (ReadCodeLinkPath(Code, after, path) != 0 ||
        (static_cast<size_t>(after) <= Code.size() && uint8_t(Code[static_cast<size_t>(after - 1)]) == NvxCode::Assign))
      return -1;
  }
  const bool leads = (byte == NvxCode::Field && op == TOp::Field) || (byte == NvxCode::LinkPath && op == TOp::LinkPath) ||
                     (byte == NvxCode::Fields && op == TOp::FieldList);
  return leads ? static_cast<int32_t>(First) : -1;
}

namespace {

// A short string at Position into Node's Variable (its place in Lists) and Constant (its text).
bool KeepShortString(std::string_view Code, int32_t& Position, std::vector<std::string>& Lists,
                     TNvxDecodedNode& Node) {
  std::string bytes;
  if (ReadCodeShortString(Code, Position, bytes) != 0 || Lists.size() > UINT16_MAX) return false;
  Node.Variable = static_cast<uint16_t>(Lists.size());
  Node.Constant.SetString(NvxAnsiToWide(bytes));
  Lists.push_back(std::move(bytes));
  return true;
}

} // namespace

bool NvxReadFieldList(std::string_view Code, int32_t& Position, std::vector<std::string>& Lists,
                      TNvxDecodedNode& Node) {
  Node.Op = TNvxDecodedNode::TOp::FieldList;
  return KeepShortString(Code, Position, Lists, Node);
}

bool NvxReadPrintedText(std::string_view Code, int32_t& Position, std::vector<std::string>& Lists,
                        TNvxDecodedNode& Node) {
  Node.Op = TNvxDecodedNode::TOp::Builtin;
  Node.GroupCode = NvxCode::Print;
  Node.Group = NvxEvalPrint;
  Node.Written = false;
  return KeepShortString(Code, Position, Lists, Node);
}
