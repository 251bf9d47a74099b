// Search conditions, predicates, value expressions and factors.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "sql/functions/NvxSqlCaseOperation.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/statement/NvxSqlSubQuery.h"
#include "storage/NvxFieldCodec.h"

namespace {

using T = TNvxSqlToken;
using Op = TNvxSqlOperator;

// Tokens after a bracket that make the bracket an operand, not a condition.
bool ContinuesOperand(T Token) {
  switch (Token) {
    case T::Equal:
    case T::NotEqual:
    case T::Less:
    case T::LessEqual:
    case T::Greater:
    case T::GreaterEqual:
    case T::Is:
    case T::In:
    case T::Between:
    case T::Like:
    case T::Has:
    case T::Not:
    case T::Plus:
    case T::Minus:
    case T::Asterisk:
    case T::Divide:
    case T::Div:
    case T::Mod: return true;
    default: return false;
  }
}

// Writes Operator only when it returns true. LIKE and HAS count as comparisons here, while
// BETWEEN, IN and IS have their own branches in ParsePredicate.
bool ComparisonOperator(T Token, Op& Operator) {
  switch (Token) {
    case T::Equal: Operator = Op::Equal; return true;
    case T::NotEqual: Operator = Op::NotEqual; return true;
    case T::Less: Operator = Op::Less; return true;
    case T::LessEqual: Operator = Op::LessEqual; return true;
    case T::Greater: Operator = Op::Greater; return true;
    case T::GreaterEqual: Operator = Op::GreaterEqual; return true;
    case T::Like: Operator = Op::Like; return true;
    case T::Has: Operator = Op::Has; return true;
    default: return false;
  }
}

// The table part of a qualified column: cut to its file name, without ".dat".
std::u16string QualifierOf(std::u16string Name) {
  // A path such as "C:\data\Orders.dat" becomes "Orders". The length test has to come first,
  // because Size() - 4 on a shorter name would wrap round and make substr throw.
  const size_t cut = Name.find_last_of(u"\\:/");
  if (cut != std::u16string::npos) Name.erase(0, cut + 1);
  if (Name.size() >= 4 && NvxCompareStrW(std::u16string_view(Name).substr(Name.size() - 4), u".dat") == 0)
    Name.resize(Name.size() - 4);
  return Name;
}

} // namespace

// ---------------------------------------------------------------------------
// Conditions

std::unique_ptr<TNvxSearchCondition> TNvxSqlStatementParser::ParseSearchCondition() {
  // The guard lives until the function returns, so it spans the recursion: a bracketed
  // sub-condition comes back here through ParseBooleanFactor.
  const TNesting nesting(*this);
  // OR binds loosest because each of its operands is a whole AND chain: "a = 1 OR b = 2 AND c = 3"
  // gives two terms, the second holding two factors.
  auto condition = std::make_unique<TNvxSearchCondition>(ParseBooleanTerm());
  while (Accept(T::Or)) condition->AddTerm(ParseBooleanTerm());
  return condition;
}

std::unique_ptr<TNvxBooleanTerm> TNvxSqlStatementParser::ParseBooleanTerm() {
  auto term = std::make_unique<TNvxBooleanTerm>(ParseBooleanFactor());
  while (Accept(T::And)) term->AddFactor(ParseBooleanFactor());
  return term;
}

std::unique_ptr<TNvxBooleanFactor> TNvxSqlStatementParser::ParseBooleanFactor() {
  // This is the NOT in front of the predicate. A second one, between operand and operator as in "a
  // NOT IN (1)", is read further down and combined with this flag.
  const bool negated = Accept(T::Not);
  if (IsToken(T::LeftBracket)) {
    // A bracket is a sub-condition unless what follows its closing bracket
    // continues an operand: "(a + b) > c" compares an expression. The look
    // ahead reads tokens only, and no deeper than the parser may nest.
    const int32_t position = Position, start = TokenStart, params = ParamCount;
    // The five saved fields are the scanner state and must be put back together. ParamCount is one
    // of them because the look-ahead runs over parameters that the real parse will read again.
    const T token = Token;
    const std::u16string text = TokenText;
    int32_t open = 0;
    // The first round meets the opening bracket, so open starts at 1. The step after the matching
    // bracket leaves Token on what follows it: ">" for "(a + b) > c", but AND for "(a = 1) AND b =
    // 2".
    do {
      if (IsToken(T::LeftBracket)) ++open;
      else if (IsToken(T::RightBracket)) --open;
      NextToken();
    } while (open > 0 && open <= kNvxSqlMaxParseNesting && !IsToken(T::EndOfStatement));
    // If the scan stopped at the end of the statement or at the nesting limit, open is not 0 and
    // the bracket is parsed as a sub-condition. The real parse then reports the problem, not the
    // look-ahead.
    const bool operand = open == 0 && ContinuesOperand(Token);
    Position = position;
    TokenStart = start;
    ParamCount = params;
    Token = token;
    TokenText = text;
    if (!operand) {
      NextToken();
      // The sub-condition's factor carries only the NOT flag and the nested condition; no operator
      // or operand is set.
      auto factor = std::make_unique<TNvxBooleanFactor>();
      factor->SetNot(negated);
      factor->SetSubCondition(ParseSearchCondition());
      Expect(T::RightBracket);
      return factor;
    }
  }
  if (Accept(T::Contains)) {
    Expect(T::LeftBracket);
    // Only the first token is restricted to a parameter or a string; from there the search text is
    // read as an ordinary expression, which stops at IN.
    if (!IsToken(T::Parameter) && !IsToken(T::String)) ErrorExpected(T::String);
    std::unique_ptr<TNvxExpression> search = ParseExpression();
    Expect(T::In);
    // Stays empty for "IN *"; "IN Orders.*" sets it to Orders.
    std::string table;
    if (!Accept(T::Asterisk)) {
      CheckToken(T::Identifier);
      table = TokenName();
      NextToken();
      Expect(T::Dot);
      Expect(T::Asterisk);
    }
    Expect(T::RightBracket);
    auto factor = std::make_unique<TNvxSqlFulltextPredicate>(std::move(table));
    factor->SetNot(negated);
    factor->SetLeft(std::move(search));
    return factor;
  }
  if (Accept(T::Exists)) {
    // EXISTS has no left operand, so only the query, the NOT flag and the operator are set.
    auto factor = std::make_unique<TNvxSqlSubQueryComparison>(ParseSubQuery());
    factor->SetNot(negated);
    factor->SetOperator(Op::Exists);
    return factor;
  }
  std::unique_ptr<TNvxExpression> left = ParseExpression();
  // Comparing the two flags makes a double negation cancel out: "a NOT LIKE 'x'" gives true, while
  // "NOT a NOT LIKE 'x'" gives false.
  return ParsePredicate(std::move(left), Accept(T::Not) != negated);
}

std::unique_ptr<TNvxSqlQuery> TNvxSqlStatementParser::ParseSubQuery() {
  Expect(T::LeftBracket);
  std::unique_ptr<TNvxSqlQuery> query = ParseQuery();
  Expect(T::RightBracket);
  return query;
}

std::unique_ptr<TNvxBooleanFactor> TNvxSqlStatementParser::ParsePredicate(std::unique_ptr<TNvxExpression> Left,
                                                                           bool Not) {
  // Moves Left into the new factor, so it may run only once per call. The subquery branches, which
  // need another factor class, move Left themselves instead.
  auto plain = [&](Op Operator) {
    auto factor = std::make_unique<TNvxBooleanFactor>();
    factor->SetNot(Not);
    factor->SetOperator(Operator);
    factor->SetLeft(std::move(Left));
    return factor;
  };
  Op comparison = Op::Equal;
  // Expressions never take AND, so in "a BETWEEN 1 AND 5 AND b = 2" the first AND separates the
  // bounds here and the second is left for ParseBooleanTerm. The upper bound is stored as the
  // right operand.
  if (Accept(T::Between)) {
    auto factor = plain(Op::Between);
    factor->SetLowerBound(ParseExpression());
    Expect(T::And);
    factor->SetRight(ParseExpression());
    return factor;
  }
  if (ComparisonOperator(Token, comparison)) {
    NextToken();
    if (IsToken(T::All) || IsToken(T::Any) || IsToken(T::Some)) {
      // ANY and SOME are treated alike; both leave the flag false.
      const bool all = IsToken(T::All);
      NextToken();
      auto factor = std::make_unique<TNvxSqlSubQueryComparison>(ParseSubQuery());
      factor->SetNot(Not);
      factor->SetOperator(comparison);
      factor->SetAll(all);
      factor->SetLeft(std::move(Left));
      return factor;
    }
    auto factor = plain(comparison);
    factor->SetRight(ParseExpression());
    if (comparison == Op::Like && Accept(T::Escape)) {
      CheckToken(T::String);
      // The escape must be exactly one UTF-16 unit, so an empty string or a character stored as a
      // surrogate pair is a syntax error.
      if (TokenText.size() != 1) ErrorSyntax();
      factor->SetEscape(TokenText[0]);
      NextToken();
    }
    return factor;
  }
  if (Accept(T::In)) {
    // The bracket is consumed before the test for SELECT, which is why this branch calls
    // ParseQuery and closes the bracket itself instead of using ParseSubQuery.
    Expect(T::LeftBracket);
    if (IsToken(T::Select)) {
      auto factor = std::make_unique<TNvxSqlSubQueryComparison>(ParseQuery());
      factor->SetNot(Not);
      factor->SetOperator(Op::In);
      factor->SetLeft(std::move(Left));
      Expect(T::RightBracket);
      return factor;
    }
    auto factor = plain(Op::In);
    factor->SetValueSet(ParseValueList());
    Expect(T::RightBracket);
    return factor;
  }
  if (Accept(T::Is)) {
    // IS NOT NULL is an operator of its own and leaves the factor's NOT flag alone, so "NOT a IS
    // NOT NULL" keeps both.
    auto factor = plain(Accept(T::Not) ? Op::IsNotNull : Op::IsNull);
    Expect(T::Null);
    return factor;
  }
  // There is no factor to return here, so the function relies on ErrorExpected not returning.
  ErrorExpected(T::Equal);
}

std::unique_ptr<TNvxSqlValueSet> TNvxSqlStatementParser::ParseValueList() {
  // The loop below reads a value before it looks for a comma, so an empty list such as "IN ()"
  // fails in ParseFactor.
  auto values = std::make_unique<TNvxSqlValueSet>();
  do values->Add(ParseExpression());
  while (Accept(T::Comma));
  return values;
}

// ---------------------------------------------------------------------------
// Expressions

std::unique_ptr<TNvxExpression> TNvxSqlStatementParser::ParseExpression() {
  const TNesting nesting(*this);
  // Terms are kept as a flat list in source order, each with the operator before it: "a - b + c"
  // is a, then Minus b, then Plus c.
  auto expression = std::make_unique<TNvxExpression>(ParseTerm());
  while (IsToken(T::Plus) || IsToken(T::Minus)) {
    const TNvxAddOperator op = IsToken(T::Minus) ? TNvxAddOperator::Minus : TNvxAddOperator::Plus;
    NextToken();
    expression->AddTerm(op, ParseTerm());
  }
  return expression;
}

std::unique_ptr<TNvxTerm> TNvxSqlStatementParser::ParseTerm() {
  auto term = std::make_unique<TNvxTerm>(ParseFactor());
  // Ends at the first token that is not a multiplying operator and leaves it unread for
  // ParseExpression.
  for (;;) {
    TNvxMultiplyOperator op{};
    if (IsToken(T::Asterisk)) op = TNvxMultiplyOperator::Times;
    else if (IsToken(T::Divide)) op = TNvxMultiplyOperator::Divide;
    else if (IsToken(T::Div)) op = TNvxMultiplyOperator::Div;
    else if (IsToken(T::Mod)) op = TNvxMultiplyOperator::Mod;
    else return term;
    NextToken();
    term->AddFactor(op, ParseFactor());
  }
}

std::unique_ptr<TNvxSimpleFactor> TNvxSqlStatementParser::NumberLiteral() {
  // A copy in which the locale's decimal separator becomes a point, so with a comma as separator
  // "1,5" is parsed as "1.5".
  std::u16string text = TokenText;
  if (LocaleDecimals)
    for (char16_t& ch : text)
      if (ch == DecimalSeparator) ch = u'.';
  TNvxVariant value;
  // The parsed value serves only to find the literal's column type. A negative result is an error
  // number with its sign reversed.
  const int16_t result = ParseValueLiteral(text, value);
  if (result < 0) Error(static_cast<uint16_t>(-result), TokenName());
  auto literal = TNvxSimpleFactor::CreateLiteral(TokenText, EasyTypeToColumnType(value.Kind()));
  NextToken();
  return literal;
}

std::unique_ptr<TNvxSimpleFactor> TNvxSqlStatementParser::ColumnReference() {
  std::u16string name = TokenText;
  NextToken();
  if (Accept(T::Dot)) {
    CheckName();
    // Only the qualifier is trimmed, so "C:\data\Orders.dat" followed by ".Id" becomes
    // "Orders.Id". A name without a dot is passed on as written.
    name = QualifierOf(std::move(name)) + u"." + TokenText;
    NextToken();
  }
  return TNvxSimpleFactor::CreateColumn(name);
}

std::unique_ptr<TNvxFactor> TNvxSqlStatementParser::ParseFactor() {
  // At most one sign is accepted. It is stored after the switch, except for CASE, which returns
  // early and therefore gets it as an argument.
  TNvxSign sign = TNvxSign::None;
  if (Accept(T::Plus)) sign = TNvxSign::Plus;
  else if (Accept(T::Minus)) sign = TNvxSign::Minus;
  if (IsToken(T::Case)) return ParseCase(sign);
  std::unique_ptr<TNvxSimpleFactor> factor;
  switch (Token) {
    case T::LeftBracket:
      NextToken();
      factor = std::make_unique<TNvxSimpleFactor>();
      factor->SetExpression(ParseExpression());
      Expect(T::RightBracket);
      break;
    case T::True:
    case T::False:
      factor = TNvxSimpleFactor::CreateLiteral(TokenText, ctBoolean);
      NextToken();
      break;
    case T::Null:
      factor = TNvxSimpleFactor::CreateLiteral(TokenText, kNvxSqlNullType);
      NextToken();
      break;
    case T::Number: factor = NumberLiteral(); break;
    case T::String:
      factor = TNvxSimpleFactor::CreateLiteral(TokenText, ctWideString);
      NextToken();
      break;
    case T::Parameter:
      factor = std::make_unique<TNvxSimpleFactor>();
      factor->SetVariable(TokenName());
      NextToken();
      break;
    case T::Identifier: {
      // The word is tried as a date or time type, an SQL function, a function among the reserved
      // words and a user aggregate, and only then as a column. A Name token skips these lookups,
      // so it can refer to a column whose name matches one of them.
      const std::string word = TokenName();
      const uint8_t type = SqlTypeOfName(word);
      if (type == NvxSqlType::Time || type == NvxSqlType::Date || type == NvxSqlType::TimeStamp) {
        NextToken();
        // After one of these type words a string must follow, as in DATE '...'; the word decides
        // the literal's column type.
        CheckToken(T::String);
        const int16_t columnType = type == NvxSqlType::Time ? ctTime : type == NvxSqlType::Date ? ctDate : ctTimeStamp;
        factor = TNvxSimpleFactor::CreateLiteral(TokenText, columnType);
        NextToken();
        break;
      }
      uint8_t group = 0;
      uint8_t number = 0;
      // Set inside the condition below, where && makes sure FindResWord has run before ResWordKind
      // reads it. A reserved word that is not a function falls through to the later branches.
      int32_t entry = 0;
      if (SqlFunctionOfName(word) != 0) {
        factor = std::make_unique<TNvxSimpleFactor>();
        factor->SetFunction(ParseStdFunction());
      } else if (LookupResWord(word, group, number) && (entry = FindResWord(group, number)) > 0 &&
                 ResWordKind(entry) == kResWordKindFunction) {
        factor = std::make_unique<TNvxSimpleFactor>();
        factor->SetFunction(ParseNativeFunction(group, number, entry));
      } else if (const uint16_t classId = NvxClassRegistryStarted() ? AggregateClassId(word) : 0; classId != 0) {
        // The class id is looked up only once the class registry has started; before that it
        // counts as 0 and the word becomes a column.
        factor = std::make_unique<TNvxSimpleFactor>();
        factor->SetFunction(ParseUserAggregate(classId));
      } else {
        factor = ColumnReference();
      }
      break;
    }
    case T::Name: factor = ColumnReference(); break;
    default: ErrorExpected(T::Identifier);
  }
  factor->Sign = sign;
  return factor;
}

std::unique_ptr<TNvxFactor> TNvxSqlStatementParser::ParseCase(TNvxSign Sign) {
  // Conditions and results are added in step, one of each per WHEN. ELSE adds a result without a
  // condition, so "CASE WHEN a = 1 THEN 10 ELSE 20 END" holds one condition and two results.
  auto operation = std::make_unique<TNvxSqlCaseOperation>();
  operation->Sign = Sign;
  Expect(T::Case);
  if (IsToken(T::When)) {
    while (Accept(T::When)) {
      operation->AddCondition(ParseSearchCondition());
      Expect(T::Then);
      operation->AddResult(ParseExpression());
    }
  } else {
    // The form with an operand is rewritten as equality tests: "CASE x WHEN 1 THEN ..." stores the
    // condition x = 1. The operand is read once and cloned, since each comparison owns its left
    // side.
    std::unique_ptr<TNvxExpression> operand = ParseExpression();
    do {
      Expect(T::When);
      auto comparison = std::make_unique<TNvxBooleanFactor>();
      comparison->SetOperator(Op::Equal);
      comparison->SetLeft(operand->Clone());
      comparison->SetRight(ParseExpression());
      operation->AddCondition(std::make_unique<TNvxSearchCondition>(std::move(comparison)));
      Expect(T::Then);
      operation->AddResult(ParseExpression());
    } while (IsToken(T::When));
  }
  if (Accept(T::Else)) operation->AddResult(ParseExpression());
  Expect(T::End);
  return operation;
}
