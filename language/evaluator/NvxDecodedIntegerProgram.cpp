// Compiling a decoded expression's integer path into steps over cells
// (NvxDecodedIntegerProgram.h). Temporaries are given out as a stack: an
// operation's value takes the first free one, its right operand the next.

#include "language/evaluator/NvxDecodedIntegerProgram.h"

#include <algorithm>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"

class TNvxIntegerCode::TBuilder {
public:
  TBuilder(TNvxIntegerCode& Out, const TNvxDecodedCode& Code) : out_(Out), code_(Code) {}

  // The cell holding the node's value, with the steps that compute it; -1
  // where the integer path never takes the node.
  // The recursion is bounded: the translator keeps trees at most
  // TNvxDecodedCode::kMaxHeight nodes high.
  int32_t Cell(int32_t Index, uint8_t FreeTemporary) {
    using TOp = TNvxDecodedNode::TOp;
    const TNvxDecodedNode& node = code_.Node(Index);
    switch (node.Op) {
      case TOp::Constant:
        return node.Constant.Kind() == kEasyTypeInteger ? ConstantCell(node.Constant.Integer()) : -1;
      case TOp::Variable:
        if (node.Local >= kVariableCells) return -1;
        Read(node.Local);
        return node.Local;
      case TOp::Identity: return Cell(node.Left, FreeTemporary);
      case TOp::Negate: {
        const int32_t operand = Cell(node.Left, FreeTemporary);
        return operand < 0 ? -1 : Emit(TNvxIntegerStep::TOp::Negate, FreeTemporary, operand, operand);
      }
      case TOp::TextFunction:
      case TOp::TwoTextFunction: {
        // A field's value may come from code that changes variables, and a
        // procedure has effects a failed step could not undo: such a call is
        // the general path's.
        if (ReadsField(Index) || node.HasCall) return -1;
        MarkTextCallReads(node.Left);
        if (node.Right >= 0) MarkTextCallReads(node.Right);
        const int32_t cell = Emit(TNvxIntegerStep::TOp::CallText, FreeTemporary, 0, 0);
        if (cell >= 0) out_.steps_.back().Node = Index;
        return cell;
      }
      case TOp::Add: return Binary(TNvxIntegerStep::TOp::Add, node, FreeTemporary);
      case TOp::Subtract: return Binary(TNvxIntegerStep::TOp::Subtract, node, FreeTemporary);
      case TOp::Multiply: return Binary(TNvxIntegerStep::TOp::Multiply, node, FreeTemporary);
      case TOp::Mod: return Binary(TNvxIntegerStep::TOp::Mod, node, FreeTemporary);
      case TOp::Div: return Binary(TNvxIntegerStep::TOp::Div, node, FreeTemporary);
      default: return -1; // "/" gives a Real; a field is read on the general path
    }
  }

  int32_t ReadFirst() const noexcept { return readFirst_; }

private:
  static constexpr uint8_t kFirstTemporary = kVariableCells;
  static constexpr uint8_t kFirstConstant = kVariableCells + kTemporaries;

  int32_t Binary(TNvxIntegerStep::TOp Op, const TNvxDecodedNode& Node, uint8_t FreeTemporary) {
    const int32_t left = Cell(Node.Left, FreeTemporary);
    if (left < 0) return -1;
    const bool leftInTemporary = left == kFirstTemporary + FreeTemporary;
    const int32_t right = Cell(Node.Right, static_cast<uint8_t>(FreeTemporary + (leftInTemporary ? 1 : 0)));
    return right < 0 ? -1 : Emit(Op, FreeTemporary, left, right);
  }

  int32_t Emit(TNvxIntegerStep::TOp Op, uint8_t Temporary, int32_t Left, int32_t Right) {
    if (Temporary >= kTemporaries) return -1;
    TNvxIntegerStep step;
    step.Op = Op;
    step.Target = static_cast<uint8_t>(kFirstTemporary + Temporary);
    step.Left = static_cast<uint8_t>(Left);
    step.Right = static_cast<uint8_t>(Right);
    out_.steps_.push_back(step);
    return step.Target;
  }

  int32_t ConstantCell(int64_t Value) {
    std::vector<int64_t>& constants = out_.constants_;
    for (size_t k = 0; k < constants.size(); ++k)
      if (constants[k] == Value) return kFirstConstant + static_cast<int32_t>(k);
    if (constants.size() >= kConstantCells) return -1;
    constants.push_back(Value);
    return kFirstConstant + static_cast<int32_t>(constants.size()) - 1;
  }

  void Read(uint16_t Local) {
    for (size_t k = static_cast<size_t>(readFirst_); k < out_.reads_.size(); ++k)
      if (out_.reads_[k] == Local) return;
    out_.reads_.push_back(Local);
  }

  bool ReadsField(int32_t Index) const {
    const TNvxDecodedNode& node = code_.Node(Index);
    return node.Op == TNvxDecodedNode::TOp::Field || (node.Left >= 0 && ReadsField(node.Left)) ||
           (node.Right >= 0 && ReadsField(node.Right)) || (node.Count >= 0 && ReadsField(node.Count)) ||
           std::any_of(node.Choices.begin(), node.Choices.end(), [this](int32_t C) { return ReadsField(C); });
  }

  void MarkTextCallReads(int32_t Index) {
    const TNvxDecodedNode& node = code_.Node(Index);
    if (node.Op == TNvxDecodedNode::TOp::Variable) {
      out_.textCallReads_ |= node.Local < 32 ? uint32_t{1} << node.Local : ~uint32_t{0};
      return;
    }
    if (node.Left >= 0) MarkTextCallReads(node.Left);
    if (node.Right >= 0) MarkTextCallReads(node.Right);
    if (node.Count >= 0) MarkTextCallReads(node.Count);
    for (const int32_t choice : node.Choices) MarkTextCallReads(choice);
  }

  TNvxIntegerCode& out_;
  const TNvxDecodedCode& code_;
  int32_t readFirst_ = static_cast<int32_t>(out_.reads_.size());
};

TNvxIntegerProgram TNvxIntegerCode::Compile(const TNvxDecodedCode& Code, int32_t Root, int32_t Target) {
  const size_t stepsBefore = steps_.size();
  const size_t readsBefore = reads_.size();
  const size_t constantsBefore = constants_.size();
  const uint32_t textCallReadsBefore = textCallReads_;
  TBuilder builder(*this, Code);
  int32_t cell = Target < kVariableCells ? builder.Cell(Root, 0) : -1;
  if (cell >= 0 && Target >= 0) {
    // The value goes straight into the target's cell: by the last step, or a move.
    const bool computed = steps_.size() > stepsBefore && steps_.back().Target == cell;
    if (computed) {
      steps_.back().Target = static_cast<uint8_t>(Target);
    } else {
      TNvxIntegerStep move;
      move.Target = static_cast<uint8_t>(Target);
      move.Left = move.Right = static_cast<uint8_t>(cell);
      steps_.push_back(move);
    }
    cell = Target;
  }
  if (cell < 0) { // nothing of it is kept
    steps_.resize(stepsBefore);
    reads_.resize(readsBefore);
    constants_.resize(constantsBefore);
    textCallReads_ = textCallReadsBefore;
    return {};
  }
  TNvxIntegerProgram program;
  program.First = static_cast<int32_t>(stepsBefore);
  program.Count = static_cast<int32_t>(steps_.size() - stepsBefore);
  program.ReadFirst = builder.ReadFirst();
  program.ReadCount = static_cast<int32_t>(reads_.size()) - builder.ReadFirst();
  program.Result = static_cast<uint8_t>(cell);
  program.Present = true;
  return program;
}
