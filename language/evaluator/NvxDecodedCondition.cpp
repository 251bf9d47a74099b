// Reading a condition into TNvxDecodedCondition. The translator follows the
// reference walker's descent (EvalList, EvalUnit, EvalComparison) byte for
// byte and gives up wherever the walker would do something it does not model.

#include "language/evaluator/NvxDecodedCondition.h"

#include <algorithm>

#include "language/evaluator/NvxConditionBrackets.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"

class TNvxConditionTranslator {
public:
  TNvxConditionTranslator(std::string_view Code, int32_t Start, TNvxDecodedCondition& Out, bool WithCalls)
      : code_(Code), out_(Out), position_(Start), withCalls_(WithCalls) {}

  bool Translate() {
    out_.root_ = List(true);
    // Bytes after the condition are the walker's error.
    return out_.root_ >= 0 && position_ > static_cast<int32_t>(code_.size());
  }

private:
  // Deeper conditions are left to the walker, whose guard measures the stack.
  static constexpr int32_t kMaxDepth = 200;

  int32_t Peek() const noexcept {
    return position_ >= 1 && position_ <= static_cast<int32_t>(code_.size())
               ? static_cast<uint8_t>(code_[static_cast<size_t>(position_ - 1)])
               : -1;
  }

  int32_t Add(TNvxDecodedTest Test) {
    out_.tests_.push_back(Test);
    return static_cast<int32_t>(out_.tests_.size()) - 1;
  }

  // An or-list of and-lists, or an and-list of units; each right operand
  // after its skip marker, which must span it exactly.
  int32_t List(bool IsOr) {
    const uint8_t separator = IsOr ? NvxCode::Or : NvxCode::And;
    int32_t first = IsOr ? List(false) : Unit();
    if (first < 0 || Peek() != separator) return first;
    std::vector<int32_t> members{first};
    while (Peek() == separator) {
      ++position_;
      uint16_t skip = 0;
      if (Peek() != NvxCode::SkipMarker || ReadSkipMarker(code_, position_, skip) != 0) return -1;
      const int32_t end = position_ + skip;
      const int32_t member = IsOr ? List(false) : Unit();
      if (member < 0 || position_ != end) return -1;
      members.push_back(member);
    }
    TNvxDecodedTest list;
    list.Kind = IsOr ? TNvxDecodedTest::TKind::Or : TNvxDecodedTest::TKind::And;
    list.First = static_cast<int32_t>(out_.children_.size());
    list.Count = static_cast<int32_t>(members.size());
    out_.children_.insert(out_.children_.end(), members.begin(), members.end());
    return Add(list);
  }

  // One unit: each is one level of the walker's nesting.
  int32_t Unit() {
    if (++depth_ > kMaxDepth) return -1;
    int32_t unit = -1;
    if (Peek() == NvxCode::Not) {
      ++position_;
      const int32_t negated = Unit();
      if (negated >= 0) {
        TNvxDecodedTest test;
        test.Kind = TNvxDecodedTest::TKind::Not;
        test.First = negated;
        unit = Add(test);
      }
    } else if (Peek() == NvxCode::Open && !NvxBracketIsComparisonOperand(code_, position_)) {
      ++position_;
      unit = List(true);
      if (unit >= 0 && Peek() == NvxCode::Close) {
        ++position_;
      } else {
        unit = -1;
      }
    } else {
      unit = Comparison();
    }
    --depth_;
    return unit;
  }

  int32_t Comparison() {
    TNvxDecodedTest test;
    if ((test.Operands[0] = Operand()) < 0) return -1;
    test.Operator = TNvxDecodedCondition::kNoOperator;
    const int32_t next = Peek();
    if (next >= NvxCode::From && next <= TNvxDecodedCondition::kNoOperator) {
      test.Operator = static_cast<uint8_t>(next);
      ++position_;
    }
    if (test.Operator != TNvxDecodedCondition::kNoOperator) {
      const bool embedded = Peek() == NvxCode::Embedded;
      if ((test.Operands[1] = Operand()) < 0) return -1;
      if (test.Operator == NvxCode::In && (!embedded || !Elements(test))) return -1;
      if (test.Operator == NvxCode::From) {
        if (Peek() != NvxCode::LessEqual) return -1;
        ++position_;
        if ((test.Operands[2] = Operand()) < 0) return -1;
      }
    }
    return Add(test);
  }

  // The elements of the embedded list just read as the right operand, as
  // the walker's DecideIn runs them: each an expression from its position in
  // the list's code, the next one after its separator.
  bool Elements(TNvxDecodedTest& Test) {
    const TNvxDecodedCode& list = *out_.operands_[static_cast<size_t>(Test.Operands[1])];
    const TNvxDecodedNode& root = list.Node(list.Statement(list.Root()).Expression);
    if (root.Op != TNvxDecodedNode::TOp::Constant || root.Constant.Kind() != kNvxVarString) return false;
    std::string bytes(root.Constant.Text().size(), '\0');
    std::transform(root.Constant.Text().begin(), root.Constant.Text().end(), bytes.begin(),
                   [](char16_t c) { return static_cast<char>(c & 0xFF); });
    Test.ElementFirst = static_cast<int32_t>(out_.operands_.size());
    for (int32_t position = 1; position <= static_cast<int32_t>(bytes.size());) {
      std::unique_ptr<TNvxDecodedCode> element = TNvxDecodedCode::Translate(bytes, position);
      if (!element || element->HasCalls()) return false;
      const TNvxDecodedStatement& statement = element->Statement(element->Root());
      if (statement.Kind != TNvxDecodedStatement::TKind::Value) return false;
      position = statement.End + 1;
      out_.depth_ = std::max(out_.depth_, depth_ + element->Depth());
      out_.operands_.push_back(std::move(element));
      out_.starts_.push_back(0);
      ++Test.ElementCount;
    }
    return true;
  }

  // An expression as the walker's Execute runs it from the position.
  int32_t Operand() {
    // A condition is decided again by the walker where its decoded form
    // declines, so its operands must have no effects: no procedure calls,
    // unless the caller runs procedures without effects.
    std::unique_ptr<TNvxDecodedCode> operand = TNvxDecodedCode::Translate(code_, position_);
    if (!operand || (operand->HasCalls() && !withCalls_)) return -1;
    const TNvxDecodedStatement& statement = operand->Statement(operand->Root());
    if (statement.Kind != TNvxDecodedStatement::TKind::Value) return -1;
    out_.starts_.push_back(position_);
    position_ = statement.End;
    out_.depth_ = std::max(out_.depth_, depth_ + operand->Depth());
    out_.operands_.push_back(std::move(operand));
    return static_cast<int32_t>(out_.operands_.size()) - 1;
  }

  std::string_view code_;
  TNvxDecodedCondition& out_;
  int32_t position_;
  bool withCalls_;
  int32_t depth_ = 0;
};

std::unique_ptr<TNvxDecodedCondition> TNvxDecodedCondition::Translate(std::string_view Code, int32_t Start,
                                                                      bool WithCalls) {
  auto decoded = std::make_unique<TNvxDecodedCondition>();
  TNvxConditionTranslator translator(Code, Start, *decoded, WithCalls);
  if (!translator.Translate()) return nullptr;
  return decoded;
}
