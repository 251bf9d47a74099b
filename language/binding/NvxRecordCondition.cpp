/*
 * Turns a filter condition into flat tables of tests and operands and decides them against a
 * record's bytes. Make translates the code, takes over its tests and operands or gives up on the
 * whole condition, then sizes the value slots and looks for the fast root comparison. Decide
 * starts at the root test and goes down through lists and negations to comparisons, which a
 * shortcut or the evaluator's own comparison settles. Operand values and scratch texts are members
 * reused from record to record, so one object can decide only one record at a time.
 */
#include "language/binding/NvxRecordCondition.h"

#include "foundation/NvxCodePage.h"

#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"

namespace {

// These run the other way from what Decide returns: 0 here becomes 1 there and 1 becomes 0, while
// -1 stays -1.
constexpr int32_t kTrue = 0;
constexpr int32_t kFalse = 1;
constexpr int32_t kUndecided = -1;

// The kinds the decoded condition compares: numbers, texts, times, dates and Nothing.
bool IsPlainKind(uint16_t Kind) noexcept {
  return (Kind >= kEasyTypeInteger && Kind <= kEasyTypeDateTime) || Kind == kEasyTypeNothing;
}

} // namespace

TNvxRecordCondition::TNvxRecordCondition(TNvxCoreSolver& Solver, std::unique_ptr<TNvxDecodedCondition> Condition,
                                         int16_t Level)
    : solver_(Solver),
      condition_(std::move(Condition)),
      level_(Level),
      services_(Solver.Services()),
      strict_(Solver.StrictTyping()) {
  for (size_t b = 0; b < ansi_.size(); ++b)
    ansi_[b] = NvxCodePageToUtf16Char(static_cast<uint8_t>(b), TNvxCodePage::Ansi1252);
}

TNvxRecordCondition::~TNvxRecordCondition() = default;

std::unique_ptr<TNvxRecordCondition> TNvxRecordCondition::Make(TNvxCoreSolver& Solver, const std::string& Code,
                                                               TNvxRltnIdx Slot, TNvxRelation& Relation) {
  std::unique_ptr<TNvxDecodedCondition> decoded = TNvxDecodedCondition::Translate(Code, 1);
  if (decoded == nullptr) return nullptr;
  // Taken before the move below, which leaves decoded empty.
  const int32_t root = decoded->Root();
  std::unique_ptr<TNvxRecordCondition> test(
      new TNvxRecordCondition(Solver, std::move(decoded), Relation.GetLevel()));
  if (!test->TakeTest(Relation, Slot, root, test->root_)) return nullptr;
  // Value finds an operand's value at the operand's own place, so this waits until the last
  // operand is in.
  test->values_.resize(test->operands_.size());
  test->realRoot_ = test->RealComparisonOfRoot();
  return test;
}

// Builds the test in a local and appends it after its children, since the recursion grows tests_
// and could leave a reference into it dangling. Children so come before their parent: for "A and
// not B", A gets place 0, B 1, the negation 2 and the list, as the root, 3. A false result can
// leave entries behind in both tables, which is why Make then drops the whole object.
bool TNvxRecordCondition::TakeTest(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place) {
  using TKind = TNvxDecodedTest::TKind;
  const TNvxDecodedTest& source = condition_->Test(Index);
  TTest test;
  switch (source.Kind) {
    case TKind::Or:
    case TKind::And:
      test.Kind = source.Kind == TKind::Or ? TTest::TKind::Or : TTest::TKind::And;
      for (int32_t k = 0; k < source.Count; ++k) {
        int32_t child = -1;
        if (!TakeTest(Relation, Slot, condition_->Child(source, k), child)) return false;
        test.Children.push_back(child);
      }
      break;
    case TKind::Not: {
      test.Kind = TTest::TKind::Not;
      int32_t negated = -1;
      if (!TakeTest(Relation, Slot, source.First, negated)) return false;
      test.Children.push_back(negated);
      break;
    }
    case TKind::Compare:
      // "in" compares element by element in an order of its own: the evaluator's.
      if (source.Operator == NvxCode::In) return false;
      test.Operator = source.Operator;
      // Stops at the first missing operand, so the places stay -1 from there on. The check below
      // then asks for one operand without an operator, two with one and three for "from ... upto".
      for (size_t k = 0; k < 3 && source.Operands[k] >= 0; ++k)
        if (!TakeOperand(Relation, Slot, source.Operands[k], test.Operands[k])) return false;
      if (test.Operands[0] < 0 || (source.Operator != TNvxDecodedCondition::kNoOperator && test.Operands[1] < 0) ||
          (source.Operator == NvxCode::From && test.Operands[2] < 0))
        return false;
      ChooseShortcut(test);
      break;
  }
  Place = static_cast<int32_t>(tests_.size());
  tests_.push_back(std::move(test));
  return true;
}

// Accepts a constant or a column of the walked slot, once Identity nodes are peeled off. Each use
// gets a place of its own, even the same column twice, so reading the right operand cannot
// overwrite the left one's value.
bool TNvxRecordCondition::TakeOperand(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place) {
  using TOp = TNvxDecodedNode::TOp;
  const TNvxDecodedCode& code = condition_->Operand(Index);
  if (code.Root() < 0 || code.Statement(code.Root()).Kind != TNvxDecodedStatement::TKind::Value) return false;
  int32_t at = code.Statement(code.Root()).Expression;
  while (at >= 0 && code.Node(at).Op == TOp::Identity) at = code.Node(at).Left;
  if (at < 0) return false;
  const TNvxDecodedNode& node = code.Node(at);
  TOperand operand;
  if (node.Op == TOp::Constant) {
    // What the decoded condition hands back stays the evaluator's.
    if (node.Constant.IsEmpty() || node.Constant.Kind() == kEasyTypeAny) return false;
    // Points into the decoded condition, which condition_ keeps alive as long as the test.
    operand.Constant = &node.Constant;
  } else if (node.Op == TOp::Field && node.Slot == Slot) {
    const TNvxColumnDef* def = Relation.GetColumnDef(node.Column);
    if (def == nullptr || NvxTypeFacts(def->ColumnType).IsLong) return false;
    operand.ColumnType = def->ColumnType;
    operand.Offset = def->Offset;
    operand.Size = def->Size;
    operand.HasNullFlag = def->HasNullFlag();
    operand.NullKind = ColumnTypeToEasyType(def->ColumnType);
  } else {
    return false;
  }
  Place = static_cast<int32_t>(operands_.size());
  operands_.push_back(operand);
  return true;
}

inline int32_t TNvxRecordCondition::DecideTest(const uint8_t* Record, int32_t Index) {
  const TTest& test = tests_[static_cast<size_t>(Index)];
  if (test.Kind != TTest::TKind::Compare)
    return test.Kind == TTest::TKind::Not ? DecideNot(Record, test) : DecideList(Record, test);
  // A comparison of a number column (the usual filter) first.
  if (test.Shortcut == TShortcut::Number) [[likely]]
    return DecideNumber(Record, test);
  switch (test.Shortcut) {
    case TShortcut::Text: return DecideText(Record, test);
    case TShortcut::Pattern: return DecidePattern(Record, test);
    default: return DecideByValues(Record, test);
  }
}

int32_t TNvxRecordCondition::Decide(const uint8_t* Record) {
  int32_t truth = kUndecided;
  try {
    truth = DecideTest(Record, root_);
  } catch (...) {
    return -1; // the evaluator meets it again and reports it
  }
  return truth == kUndecided ? -1 : truth == kTrue ? 1 : 0;
}

// The ways other than a number comparison stay out of line: inlined into
// Decide, they would make it save their registers for every record.
[[gnu::noinline]] int32_t TNvxRecordCondition::DecideByValues(const uint8_t* Record, const TTest& Test) {
  const TNvxVariant* left = Value(Record, Test.Operands[0]);
  if (left == nullptr) return kUndecided;
  if (Test.Operator == TNvxDecodedCondition::kNoOperator) {
    const TNvxVariant none;
    const int32_t decision = solver_.DecideValues(Test.Operator, *left, none, nullptr);
    // Negative means no decision; of the rest, 0 is true and any other value false.
    return decision < 0 ? kUndecided : decision == kTrue ? kTrue : kFalse;
  }
  const TNvxVariant* right = Value(Record, Test.Operands[1]);
  const TNvxVariant* upper = Test.Operands[2] >= 0 ? Value(Record, Test.Operands[2]) : nullptr;
  if (right == nullptr || (Test.Operands[2] >= 0 && upper == nullptr)) return kUndecided;
  const int32_t decision = solver_.DecideValues(Test.Operator, *left, *right, upper);
  return decision < 0 ? kUndecided : decision == kTrue ? kTrue : kFalse;
}

[[gnu::noinline]] int32_t TNvxRecordCondition::DecideNot(const uint8_t* Record, const TTest& Test) {
  const int32_t truth = DecideTest(Record, Test.Children.front());
  // Undecided must not be turned into a truth, or the caller would not ask the evaluator.
  return truth == kUndecided ? kUndecided : truth == kTrue ? kFalse : kTrue;
}

[[gnu::noinline]] int32_t TNvxRecordCondition::DecideList(const uint8_t* Record, const TTest& Test) {
  // The first operand that decides the list ends it, as the skip markers do.
  const int32_t decided = Test.Kind == TTest::TKind::Or ? kTrue : kFalse;
  int32_t truth = kUndecided;
  for (const int32_t child : Test.Children) {
    truth = DecideTest(Record, child);
    // An undecided operand ends the list as well, even if a later one would settle it: "or" over
    // undecided and true is undecided. When no operand decides, the last truth stands, which is
    // false for "or" and true for "and".
    if (truth == kUndecided || truth == decided) return truth;
  }
  return truth;
}

// The pointer is to the constant or to an entry of values_ that the next read of the same operand
// overwrites. Null tells the caller to leave the record undecided.
const TNvxVariant* TNvxRecordCondition::Value(const uint8_t* Record, int32_t Place) {
  const TOperand& operand = operands_[static_cast<size_t>(Place)];
  if (operand.Constant != nullptr) return operand.Constant;
  TNvxVariant& value = values_[static_cast<size_t>(Place)];
  if (operand.ColumnType == ctString || operand.ColumnType == ctChar)
    ReadAnsiText(Record, operand, value);
  else
    NvxFieldToVariant(Record, operand.ColumnType, operand.Offset, value, level_, operand.HasNullFlag, operand.Size);
  // As a field read gives it: without strict typing a null is its kind's zero value.
  if (!strict_ && value.IsNull()) value.SetType(operand.NullKind);
  if (value.IsEmpty() || !IsPlainKind(value.Kind())) return nullptr;
  return &value;
}

void TNvxRecordCondition::ReadAnsiText(const uint8_t* Record, const TOperand& Operand, TNvxVariant& Value) {
  if (!NvxReadStringField(Record, {Operand.Offset, Operand.Size, level_, Operand.HasNullFlag}, bytes_)) {
    Value.SetNull();
    return;
  }
  text_.resize(bytes_.size());
  // The cast matters where char is signed: byte 0xE9 would otherwise index ansi_ at -23.
  for (size_t i = 0; i < bytes_.size(); ++i)
    text_[i] = ansi_[static_cast<uint8_t>(bytes_[i])];
  // An empty text moved in keeps the room of the one before; the append fills it.
  Value.SetString(std::u16string());
  Value.AppendText(text_);
}
