/*
 * Turns a prefix text notation into the SQL expression and condition trees that the tests examine.
 * Read scans the text into a tree of TNode values, then Converter walks those nodes and assembles
 * the engine's objects. Values descend through expression, term, factor and atom, conditions
 * through search condition, conjunction and predicate; a predicate leads back to values, and CASE
 * or PICK leads back to a condition. A node that needs a looser level than its place allows is
 * wrapped in brackets, so the built tree keeps the notation's nesting.
 */
#include "tests/sql/support/SqlTreeBuilder.h"

#include <cctype>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "language/lexicon/NvxResWords.h"
#include "sql/functions/NvxCoreFunction.h"
#include "sql/functions/NvxSqlCaseOperation.h"
#include "sql/functions/NvxSqlCastFunction.h"
#include "sql/functions/NvxSqlPickFunction.h"
#include "sql/functions/NvxSqlStdFunction.h"
#include "sql/lexer/NvxSqlVocabulary.h"
#include "storage/NvxFieldCodec.h"

namespace sqltest {
namespace {

struct TNode;
TNode ListNode();

// A node holds its children by value and so owns its subtree; references from Head() and Arg()
// last no longer than the root node.
struct TNode {
  bool IsList = false;
  // Keeps a quoted "12" or "null" apart from the bare words, which would be read as a number or
  // NULL.
  bool IsString = false;
  std::string Atom;
  std::vector<TNode> Items;

  const std::string& Head() const {
    if (!IsList || Items.empty() || Items.front().IsList) throw std::invalid_argument("a list without a head");
    return Items.front().Atom;
  }
  // On an empty list the unsigned subtraction would wrap to a huge value, so callers check Items
  // or call Head() first.
  size_t Arity() const { return Items.size() - 1; }
  // Counts from 0 behind the head: in (+ a b), Arg(0) is Items[1], and Arg(2) throws because 2 + 1
  // reaches the size of 3.
  const TNode& Arg(size_t I) const {
    if (I + 1 >= Items.size()) throw std::invalid_argument("too few arguments for " + Head());
    return Items[I + 1];
  }
};

TNode ListNode() {
  TNode node;
  node.IsList = true;
  return node;
}

// Reads the notation into nodes without recursion.
TNode Read(std::string_view Text) {
  // The lists still open. The bottom entry is an artificial root that collects the top-level
  // items.
  std::vector<TNode> open;
  open.push_back(ListNode());
  size_t i = 0;
  while (i < Text.size()) {
    const char ch = Text[i];
    if (std::isspace(static_cast<unsigned char>(ch))) {
      ++i;
    } else if (ch == '(') {
      // The root counts in the size, so the 2000th nested list is accepted and the 2001st refused.
      // Converter does recurse over these nodes, so the limit bounds its call depth too.
      if (static_cast<int32_t>(open.size()) > kMaxNotationDepth) throw std::invalid_argument("notation too deep");
      open.push_back(ListNode());
      ++i;
    } else if (ch == ')') {
      if (open.size() < 2) throw std::invalid_argument("unbalanced )");
      // Moved out before the pop, which destroys the stack entry; the finished list then becomes
      // the last item of its parent.
      TNode done = std::move(open.back());
      open.pop_back();
      open.back().Items.push_back(std::move(done));
      ++i;
    } else if (ch == '"') {
      TNode text;
      text.IsString = true;
      for (++i;; ++i) {
        if (i >= Text.size()) throw std::invalid_argument("unterminated string");
        if (Text[i] == '"') break;
        // A backslash makes the next character literal, whatever it is: \" puts a quote into the
        // text and \n gives the letter n.
        if (Text[i] == '\\' && i + 1 < Text.size()) ++i;
        text.Atom.push_back(Text[i]);
      }
      ++i;
      open.back().Items.push_back(std::move(text));
    } else {
      TNode atom;
      while (i < Text.size() && !std::isspace(static_cast<unsigned char>(Text[i])) && Text[i] != '(' &&
             Text[i] != ')' && Text[i] != '"')
        atom.Atom.push_back(Text[i++]);
      open.back().Items.push_back(std::move(atom));
    }
  }
  // More than one open list means a missing closing bracket. Blank text and two items side by
  // side, such as a b, are refused as well.
  if (open.size() != 1 || open.front().Items.size() != 1) throw std::invalid_argument("not one item");
  return std::move(open.front().Items.front());
}

std::u16string Wide(const std::string& Text) { return NvxUtf8ToUtf16(Text); }

std::string Upper(std::string Text) {
  // toupper is undefined for negative values, which UTF-8 bytes can be where char is signed, hence
  // the cast.
  for (char& ch : Text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return Text;
}

// Heads such as or, expr and case are matched in lower case exactly, while function names pass
// through Upper() and may be written in either case. So (date "...") is a literal, but (DATE ...)
// goes to the function lookup.
class Converter {
public:
  explicit Converter(TNvxSqlVariableList* Variables) : variables_(Variables) {}

  // A sum becomes a flat chain, anything else a single term. An empty list also takes the second
  // way and is refused when Factor() calls Head().
  std::unique_ptr<TNvxExpression> Expression(const TNode& Node) const {
    if (Node.IsList && !Node.Items.empty() && !Node.Items.front().IsList) {
      const std::string& head = Node.Head();
      if (head == "+" || head == "-") return Chain(Node, head == "+" ? TNvxAddOperator::Plus : TNvxAddOperator::Minus);
      if (head == "expr") return MixedChain(Node);
    }
    return std::make_unique<TNvxExpression>(Term(Node));
  }

  std::unique_ptr<TNvxSearchCondition> Condition(const TNode& Node) const {
    const std::string& head = Node.Head();
    if (head == "or") {
      auto condition = std::make_unique<TNvxSearchCondition>(Conjunction(Node.Arg(0)));
      for (size_t i = 1; i < Node.Arity(); ++i) condition->AddTerm(Conjunction(Node.Arg(i)));
      return condition;
    }
    return std::make_unique<TNvxSearchCondition>(Conjunction(Node));
  }

private:
  // With one argument no operator is applied, so (- a) is just a; a sign is written with neg.
  std::unique_ptr<TNvxExpression> Chain(const TNode& Node, TNvxAddOperator Operator) const {
    auto expression = std::make_unique<TNvxExpression>(Term(Node.Arg(0)));
    for (size_t i = 1; i < Node.Arity(); ++i) expression->AddTerm(Operator, Term(Node.Arg(i)));
    return expression;
  }

  std::unique_ptr<TNvxExpression> MixedChain(const TNode& Node) const {
    auto expression = std::make_unique<TNvxExpression>(Term(Node.Arg(0)));
    // Operators sit at odd positions with their operand behind them: (expr a + b - c) has Arity 5,
    // so i = 1 adds b and i = 3 subtracts c.
    for (size_t i = 1; i + 1 < Node.Arity(); i += 2) {
      const std::string& op = Node.Arg(i).Atom;
      if (op != "+" && op != "-") throw std::invalid_argument("expr takes + and -");
      expression->AddTerm(op == "+" ? TNvxAddOperator::Plus : TNvxAddOperator::Minus, Term(Node.Arg(i + 1)));
    }
    return expression;
  }

  // Leaves Operator untouched when it returns false.
  static bool MultiplyOperator(const std::string& Text, TNvxMultiplyOperator& Operator) {
    if (Text == "*") Operator = TNvxMultiplyOperator::Times;
    else if (Text == "/") Operator = TNvxMultiplyOperator::Divide;
    else if (Text == "div") Operator = TNvxMultiplyOperator::Div;
    else if (Text == "mod") Operator = TNvxMultiplyOperator::Mod;
    else return false;
    return true;
  }

  // A product stays flat here: (+ a (* b c)) gives a + b * c. A sum falls through to Factor(),
  // which brackets it: (+ a (- b c)) gives a + (b - c).
  std::unique_ptr<TNvxTerm> Term(const TNode& Node) const {
    TNvxMultiplyOperator op{};
    if (Node.IsList && !Node.Items.empty() && !Node.Items.front().IsList) {
      if (Node.Arity() >= 1 && MultiplyOperator(Node.Head(), op)) {
        auto term = std::make_unique<TNvxTerm>(Factor(Node.Arg(0)));
        for (size_t i = 1; i < Node.Arity(); ++i) term->AddFactor(op, Factor(Node.Arg(i)));
        return term;
      }
      if (Node.Head() == "term") {
        auto term = std::make_unique<TNvxTerm>(Factor(Node.Arg(0)));
        for (size_t i = 1; i + 1 < Node.Arity(); i += 2) {
          if (!MultiplyOperator(Node.Arg(i).Atom, op)) throw std::invalid_argument("term takes * / div mod");
          term->AddFactor(op, Factor(Node.Arg(i + 1)));
        }
        return term;
      }
    }
    return std::make_unique<TNvxTerm>(Factor(Node));
  }

  std::unique_ptr<TNvxFactor> Literal(const std::string& Text, int16_t Type) const {
    return TNvxSimpleFactor::CreateLiteral(Wide(Text), Type);
  }

  // The order of the tests matters: quoted text is taken first and may be empty, and a word that
  // fits no other form ends as a column name.
  std::unique_ptr<TNvxFactor> Atom(const TNode& Node) const {
    const std::string& text = Node.Atom;
    if (Node.IsString) return Literal(text, ctWideString);
    if (text.empty()) throw std::invalid_argument("empty atom");
    if (text == "null") return Literal("NULL", 255);
    if (text == "true" || text == "false") return Literal(Upper(text), ctBoolean);
    // Lets (COUNT *) count a constant that is not null, and so each row.
    if (text == "*") return Literal("1", ctLongInt);
    const bool number = std::isdigit(static_cast<unsigned char>(text[0])) ||
                        (text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1])));
    if (number) {
      // The literal is stored unsigned and the minus goes to Sign: -1.5 becomes the Float literal
      // 1.5 with Sign Minus. Without a dot or exponent letter the type is HugeInt.
      auto factor = Literal(text[0] == '-' ? text.substr(1) : text,
                            text.find_first_of(".eE") != std::string::npos ? ctFloat : ctHugeInt);
      if (text[0] == '-') factor->Sign = TNvxSign::Minus;
      return factor;
    }
    if (text[0] == ':') {
      auto factor = std::make_unique<TNvxSimpleFactor>();
      factor->SetVariable(text.substr(1));
      factor->SetVariableList(variables_);
      return factor;
    }
    return TNvxSimpleFactor::CreateColumn(Wide(text));
  }

  std::unique_ptr<TNvxFactor> Bracketed(std::unique_ptr<TNvxExpression> Expression) const {
    auto factor = std::make_unique<TNvxSimpleFactor>();
    factor->SetExpression(std::move(Expression));
    return factor;
  }

  std::unique_ptr<TNvxFactor> Factor(const TNode& Node) const {
    if (!Node.IsList) return Atom(Node);
    const std::string& head = Node.Head();
    TNvxMultiplyOperator op{};
    // As a factor, a chain needs brackets: (* a (* b c)) gives a * (b * c), not a flat chain of
    // three. Expression() then builds the node at its own level.
    if (head == "+" || head == "-" || head == "expr" || head == "term" || (MultiplyOperator(head, op) && Node.Arity() > 0))
      return Bracketed(Expression(Node));
    if (head == "paren") return Bracketed(Expression(Node.Arg(0)));
    if (head == "neg" || head == "pos") {
      auto factor = Factor(Node.Arg(0));
      // A signed factor is bracketed before it takes another sign.
      if (factor->Sign != TNvxSign::None) factor = Bracketed(std::make_unique<TNvxExpression>(std::move(factor)));
      // Assigning over an existing sign would lose it, so (neg -4) has become -(-4) by way of the
      // bracket.
      factor->Sign = head == "neg" ? TNvxSign::Minus : TNvxSign::Plus;
      return factor;
    }
    if (head == "date") return Literal(Node.Arg(0).Atom, ctDate);
    if (head == "time") return Literal(Node.Arg(0).Atom, ctTime);
    if (head == "ts") return Literal(Node.Arg(0).Atom, ctTimeStamp);
    // The type is given as its number; std::stoi throws if the text does not start with one.
    if (head == "lit") return Literal(Node.Arg(1).Atom, static_cast<int16_t>(std::stoi(Node.Arg(0).Atom)));
    if (head == "case") return Case(Node);
    auto factor = std::make_unique<TNvxSimpleFactor>();
    factor->SetFunction(Function(Node));
    return factor;
  }

  // Conditions and results are appended in the order written. An else adds a result without a
  // condition, so two when branches and an else give two conditions and three results.
  std::unique_ptr<TNvxFactor> Case(const TNode& Node) const {
    auto operation = std::make_unique<TNvxSqlCaseOperation>();
    for (size_t i = 0; i < Node.Arity(); ++i) {
      const TNode& branch = Node.Arg(i);
      if (branch.Head() == "when") {
        operation->AddCondition(Condition(branch.Arg(0)));
        operation->AddResult(Expression(branch.Arg(1)));
      } else if (branch.Head() == "else") {
        operation->AddResult(Expression(branch.Arg(0)));
      } else {
        throw std::invalid_argument("case takes when and else");
      }
    }
    return operation;
  }

  std::unique_ptr<TNvxFunction> Function(const TNode& Node) const {
    const std::string head = Upper(Node.Head());
    if (head == "NATIVE") {
      uint8_t group = 0, number = 0;
      if (!LookupResWord(NvxUtf8ToAnsi(Node.Arg(0).Atom), group, number))
        throw std::invalid_argument("no reserved word " + Node.Arg(0).Atom);
      auto function = std::make_unique<TNvxCoreFunction>(group, number);
      for (size_t i = 1; i < Node.Arity(); ++i) function->AddArgument(Expression(Node.Arg(i)));
      return function;
    }
    if (head == "EXTRACT") {
      // The part selects the function code, so just the value becomes an argument; code 0 means an
      // unknown name.
      const uint8_t code = SqlExtractPartOfName(Node.Arg(0).Atom);
      if (code == 0) throw std::invalid_argument("no EXTRACT part " + Node.Arg(0).Atom);
      auto function = std::make_unique<TSqlStdFunction>(code);
      function->AddArgument(Expression(Node.Arg(1)));
      return function;
    }
    if (head == "TRIM") {
      const std::string mode = Upper(Node.Arg(0).Atom);
      const uint8_t code = mode == "BOTH"      ? NvxSqlFn::TrimBoth
                           : mode == "LEADING" ? NvxSqlFn::TrimLeading
                                               : NvxSqlFn::TrimTrailing;
      auto function = std::make_unique<TSqlStdFunction>(code);
      function->AddArgument(Expression(Node.Arg(1)));
      function->AddArgument(Expression(Node.Arg(2)));
      return function;
    }
    if (head == "CAST") {
      const uint8_t type = SqlTypeOfName(Node.Arg(1).Atom);
      if (type == 0) throw std::invalid_argument("no SQL type " + Node.Arg(1).Atom);
      // The size is optional: (CAST a TYPE 30) has Arity 3 and passes 30, while (CAST a TYPE)
      // passes 0.
      auto function = std::make_unique<TSqlCastFunction>(type, Node.Arity() > 2 ? std::stoi(Node.Arg(2).Atom) : 0);
      function->AddArgument(Expression(Node.Arg(0)));
      return function;
    }
    if (head == "PICK") {
      auto function = std::make_unique<TSqlPickFunction>();
      function->AddArgument(Expression(Node.Arg(0)));
      // The second argument is a condition, which the general argument loop below would wrongly
      // convert as a value.
      function->SetCondition(Condition(Node.Arg(1)));
      return function;
    }
    const uint8_t code = SqlFunctionOfName(head);
    // These two names get their codes directly below, so a failed lookup is no error for them.
    if (code == 0 && head != "LIKEPREFIX" && head != "LIKEUPPERBOUND") throw std::invalid_argument("no function " + head);
    auto function = std::make_unique<TSqlStdFunction>(head == "LIKEPREFIX"       ? NvxSqlFn::LikePrefix
                                                      : head == "LIKEUPPERBOUND" ? NvxSqlFn::LikeUpperBound
                                                                                 : code);
    for (size_t i = 0; i < Node.Arity(); ++i) function->AddArgument(Expression(Node.Arg(i)));
    return function;
  }

  // An and directly under an or needs no brackets, since it is built here as one term of the
  // search condition.
  std::unique_ptr<TNvxBooleanTerm> Conjunction(const TNode& Node) const {
    if (Node.Head() == "and") {
      auto term = std::make_unique<TNvxBooleanTerm>(Predicate(Node.Arg(0)));
      for (size_t i = 1; i < Node.Arity(); ++i) term->AddFactor(Predicate(Node.Arg(i)));
      return term;
    }
    return std::make_unique<TNvxBooleanTerm>(Predicate(Node));
  }

  std::unique_ptr<TNvxBooleanFactor> Predicate(const TNode& Node) const {
    using Op = TNvxSqlOperator;
    const std::string& head = Node.Head();
    auto factor = std::make_unique<TNvxBooleanFactor>();
    if (head == "not") {
      factor = Predicate(Node.Arg(0));
      // Flips the flag instead of setting it, so (not (not c)) cancels out.
      factor->SetNot(!factor->Not());
      return factor;
    }
    if (head == "brackets" || head == "or" || head == "and") {
      // An or or and in a predicate's place becomes a bracketed subcondition: (and (or a b) c)
      // keeps a or b together. The node itself is passed on, and Condition() descends to its
      // arguments.
      factor->SetSubCondition(Condition(head == "brackets" ? Node.Arg(0) : Node));
      return factor;
    }
    const struct {
      const char* Name;
      Op Operator;
    } comparisons[] = {{"=", Op::Equal},        {"<>", Op::NotEqual}, {"<", Op::Less},
                       {"<=", Op::LessEqual},   {">", Op::Greater},   {">=", Op::GreaterEqual},
                       {"like", Op::Like},      {"has", Op::Has},     {"nullsafe", Op::NullSafeEqual}};
    for (const auto& comparison : comparisons)
      if (head == comparison.Name) {
        factor->SetOperator(comparison.Operator);
        factor->SetLeft(Expression(Node.Arg(0)));
        factor->SetRight(Expression(Node.Arg(1)));
        // Takes the first UTF-16 unit of the escape text; at() throws std::out_of_range if that
        // text is empty.
        if (head == "like" && Node.Arity() > 2) factor->SetEscape(Wide(Node.Arg(2).Atom).at(0));
        return factor;
      }
    if (head == "isnull" || head == "notnull") {
      factor->SetOperator(head == "isnull" ? Op::IsNull : Op::IsNotNull);
      factor->SetLeft(Expression(Node.Arg(0)));
      return factor;
    }
    if (head == "between") {
      factor->SetOperator(Op::Between);
      factor->SetLeft(Expression(Node.Arg(0)));
      factor->SetLowerBound(Expression(Node.Arg(1)));
      // The upper bound goes to the right side: (between x 1 9) sets left x, lower bound 1 and
      // right 9.
      factor->SetRight(Expression(Node.Arg(2)));
      return factor;
    }
    if (head == "in") {
      factor->SetOperator(Op::In);
      factor->SetLeft(Expression(Node.Arg(0)));
      auto values = std::make_unique<TNvxSqlValueSet>();
      for (size_t i = 1; i < Node.Arity(); ++i) values->Add(Expression(Node.Arg(i)));
      factor->SetValueSet(std::move(values));
      return factor;
    }
    throw std::invalid_argument("no predicate " + head);
  }

  // Not owned, and null when the builder was made without a list; it is handed to each variable
  // factor.
  TNvxSqlVariableList* variables_;
};

} // namespace

std::unique_ptr<TNvxExpression> TreeBuilder::Value(std::string_view Notation) const {
  // Read() finishes before Expression() starts, so unbalanced brackets or an unterminated string
  // throw before a tree object exists.
  return Converter(variables_).Expression(Read(Notation));
}

std::unique_ptr<TNvxSearchCondition> TreeBuilder::Condition(std::string_view Notation) const {
  return Converter(variables_).Condition(Read(Notation));
}

} // namespace sqltest
