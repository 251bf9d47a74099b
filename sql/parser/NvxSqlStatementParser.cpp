// The statement list, the dispatch on the first word, and queries: table
// expressions, select blocks, table references, joins and sort lists.

#include "sql/parser/NvxSqlStatementParser.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "platform/PathResolve.h"

namespace {

using T = TNvxSqlToken;

// The words that can open a join. ParseTableReference loops while one of them is current, so a
// word added here needs a branch in ParseJoin as well.
bool IsJoinWord(T Token) { return Token == T::Full || Token == T::Inner || Token == T::Join || Token == T::Left || Token == T::Right; }

} // namespace

TNvxSqlStatementParser::TNesting::TNesting(TNvxSqlStatementParser& Parser) : parser_(Parser) {
  if (++parser_.depth_ > kNvxSqlMaxParseNesting) {
    // A constructor that throws gets no destructor call, so the count is taken back by hand before
    // Error throws; otherwise the depth would stay one too high.
    --parser_.depth_;
    parser_.Error(NvxErr::ExpressionTooLongOrDeep, {});
  }
}

// ---------------------------------------------------------------------------
// Helpers

std::string TNvxSqlStatementParser::TokenName() const { return NvxWideToAnsi(TokenText); }

int32_t TNvxSqlStatementParser::TokenInteger() const {
  // Nine digits at most keep the value below within int32_t: 999999999 fits, while ten digits
  // could exceed 2147483647. Leading zeros count towards the nine.
  if (Token != T::Number || TokenText.empty() || TokenText.size() > 9) ErrorSyntax();
  int32_t value = 0;
  for (const char16_t ch : TokenText) {
    if (ch < u'0' || ch > u'9') ErrorSyntax();
    value = value * 10 + (ch - u'0');
  }
  return value;
}

void TNvxSqlStatementParser::CheckTablePath(const std::string& Name, bool Read) const {
  if (Session == nullptr || (Read && platform::IsPlainFileName(Name))) return;
  std::string fileName;
  if (Session->TableFileName(Name, fileName).Failed()) Error(NvxErr::IllegalFileName, Name);
}

bool TNvxSqlStatementParser::Accept(TNvxSqlToken Kind) {
  if (Token != Kind) return false;
  NextToken();
  return true;
}

void TNvxSqlStatementParser::Error(uint16_t Code, std::string Argument) const {
  // Row, column and line are those of the current token at the time of the call, so a check has to
  // run before NextToken leaves the word it complains about.
  RaiseSqlError(static_cast<int16_t>(Code), TokenRow(), TokenColumn(), TokenLineText(), std::move(Argument));
}

// ---------------------------------------------------------------------------
// Entries

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseFirst(TNvxLocalSession* ForSession) {
  // ParseNext looks at the current token without reading one first, so the text has to be started
  // before it is called.
  if (ForSession != nullptr) Start(*ForSession);
  else Start();
  depth_ = 0;
  return ParseNext();
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseNext() {
  // The null result is the end signal ParseScript's loop stops on; a semicolon that closes the
  // last statement has been consumed by then.
  if (Token == T::EndOfStatement) return nullptr;
  return AtToken([&] {
    std::unique_ptr<TNvxSqlCommand> statement = ParseStatement();
    // Runs inside AtToken so that an engine error from it gets a text position too; by then the
    // current token is the one after the statement.
    statement->Normalize();
    return statement;
  });
}

std::vector<std::unique_ptr<TNvxSqlCommand>> TNvxSqlStatementParser::ParseScript(TNvxLocalSession* ForSession) {
  std::vector<std::unique_ptr<TNvxSqlCommand>> statements;
  // An error in a later statement leaves through the exception and discards those already
  // collected, so the caller gets the whole script or nothing.
  for (auto statement = ParseFirst(ForSession); statement; statement = ParseNext())
    statements.push_back(std::move(statement));
  return statements;
}

std::unique_ptr<TNvxSearchCondition> TNvxSqlStatementParser::ParseConditionText(TNvxLocalSession* ForSession) {
  if (ForSession != nullptr) Start(*ForSession);
  else Start();
  depth_ = 0;
  return AtToken([&] {
    std::unique_ptr<TNvxSearchCondition> condition = ParseSearchCondition();
    // Without this, a text that goes on after a complete condition would be accepted and its rest
    // ignored; a closing semicolon is refused as well.
    ExpectEnd();
    return condition;
  });
}

std::unique_ptr<TNvxExpression> TNvxSqlStatementParser::ParseExpressionText(TNvxLocalSession* ForSession) {
  if (ForSession != nullptr) Start(*ForSession);
  else Start();
  depth_ = 0;
  return AtToken([&] {
    std::unique_ptr<TNvxExpression> expression = ParseExpression();
    ExpectEnd();
    return expression;
  });
}

// ---------------------------------------------------------------------------
// Statements

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseStatement() {
  std::unique_ptr<TNvxSqlCommand> statement;
  switch (Token) {
    case T::Alter:
      NextToken();
      Expect(T::Table);
      statement = ParseAlterTable();
      break;
    case T::Create:
      NextToken();
      if (Accept(T::FulltextIndex)) statement = ParseCreateFulltextIndex();
      else if (Accept(T::Index)) statement = ParseCreateIndex(false);
      else if (Accept(T::Table)) statement = ParseCreateTable();
      else if (Accept(T::Unique)) {
        Expect(T::Index);
        statement = ParseCreateIndex(true);
      } else {
        ErrorExpected(T::Table);
      }
      break;
    case T::Delete:
      NextToken();
      statement = ParseDelete();
      break;
    case T::Drop:
      NextToken();
      statement = ParseDrop();
      break;
    case T::Insert:
      NextToken();
      statement = ParseInsert();
      break;
    case T::Update:
      NextToken();
      // INDEX or FULLTEXTINDEX is tested and left current, so ParseUpdateIndex can still see which
      // of the two was written.
      statement = IsToken(T::Index) || IsToken(T::FulltextIndex) ? ParseUpdateIndex() : ParseUpdate();
      break;
    default: statement = ParseQuery(); break;
  }
  // The semicolon may be left out after the last statement, but two statements need one between
  // them.
  if (!Accept(T::Semicolon)) CheckToken(T::EndOfStatement);
  return statement;
}

// ---------------------------------------------------------------------------
// Queries

std::unique_ptr<TNvxSqlQuery> TNvxSqlStatementParser::ParseQuery() {
  const TNesting nesting(*this);
  auto query = std::make_unique<TNvxSqlQuery>(Session, nullptr, ParseTableExpression());
  // ORDER BY is read here and not in ParseSelect, so in SELECT .. UNION SELECT .. ORDER BY A the
  // sort belongs to the whole union.
  if (Accept(T::Order)) {
    Expect(T::By);
    do query->SortList().Add(ParseSortSpecification());
    while (Accept(T::Comma));
  }
  return query;
}

std::unique_ptr<TNvxSqlTableExpression> TNvxSqlStatementParser::ParseTableExpression() {
  const TNesting nesting(*this);
  // Reading a term first makes INTERSECT bind tighter than UNION and EXCEPT: in A UNION B
  // INTERSECT C the right side is B INTERSECT C.
  auto expression = std::make_unique<TNvxSqlTableExpression>(ParseTableTerm());
  if (IsToken(T::Union) || IsToken(T::Except)) {
    // Has to be read before NextToken replaces the token that tells UNION from EXCEPT.
    expression->IsUnion = IsToken(T::Union);
    NextToken();
    expression->All = Accept(T::All);
    if (Accept(T::Corresponding) && IsToken(T::By)) {
      NextToken();
      expression->Columns = ParseColumnList();
    }
    expression->SetRight(ParseTableExpression());
  }
  return expression;
}

std::unique_ptr<TNvxSqlTableTerm> TNvxSqlStatementParser::ParseTableTerm() {
  const TNesting nesting(*this);
  auto term = std::make_unique<TNvxSqlTableTerm>(ParseTablePrimitive());
  if (Accept(T::Intersect)) {
    term->All = Accept(T::All);
    if (Accept(T::Corresponding) && IsToken(T::By)) {
      NextToken();
      term->Columns = ParseColumnList();
    }
    term->SetNext(ParseTableTerm());
  }
  return term;
}

std::unique_ptr<TNvxSqlTablePrimitive> TNvxSqlStatementParser::ParseTablePrimitive() {
  if (Accept(T::LeftBracket)) {
    auto primitive = std::make_unique<TNvxSqlTableSimplePrimitive>(ParseTableExpression());
    Expect(T::RightBracket);
    return primitive;
  }
  if (Accept(T::Table)) {
    if (Token == T::EndOfStatement) ErrorExpected(T::Name);
    const std::string name = TokenName();
    // Checked while the name is still current, so an error points at it and not at the token
    // behind.
    CheckTablePath(name, true);
    NextToken();
    return std::make_unique<TNvxSqlTableSimplePrimitive>(name);
  }
  // Tests without consuming, as ParseSelect expects the SELECT itself.
  CheckToken(T::Select);
  return ParseSelect();
}

std::unique_ptr<TNvxSqlSelectExpression> TNvxSqlStatementParser::ParseSelect() {
  auto select = std::make_unique<TNvxSqlSelectExpression>(Session);
  Expect(T::Select);
  if (Accept(T::Top)) {
    CheckToken(T::Number);
    select->Top = TokenInteger();
    NextToken();
  }
  select->Distinct = Accept(T::Distinct);
  if (Accept(T::Asterisk)) {
    // An empty table name with a null expression stands for all columns; ParseSelectElement builds
    // T.* the same way with the name filled in. After a lone asterisk the list is closed, as FROM
    // must follow.
    select->AddElement(std::make_unique<TNvxSqlSelectElement>(std::string(), nullptr));
  } else {
    do {
      select->AddElement(ParseSelectElement());
      if (IsToken(T::As) || IsToken(T::Identifier)) {
        Accept(T::As);
        select->SetAlias(select->ElementCount() - 1, ParseDottedName());
      }
    } while (Accept(T::Comma));
  }
  Expect(T::From);
  do select->FromList().Add(ParseTableReference());
  while (Accept(T::Comma));
  if (Accept(T::Where)) select->SetWhere(ParseSearchCondition());
  if (Accept(T::Group)) {
    Expect(T::By);
    do select->AddGroupExpression(ParseExpression());
    while (Accept(T::Comma));
    if (Accept(T::Raster)) {
      Expect(T::From);
      // The bounds are read in separate statements because the evaluation order of call arguments
      // is unspecified, and the keywords between them must be consumed in turn.
      std::unique_ptr<TNvxExpression> from = ParseExpression();
      Expect(T::To);
      std::unique_ptr<TNvxExpression> to = ParseExpression();
      Expect(T::Step);
      select->SetRaster(std::move(from), std::move(to), ParseExpression());
    }
  }
  if (Accept(T::Having)) select->SetHaving(ParseSearchCondition());
  return select;
}

std::unique_ptr<TNvxSqlSelectElement> TNvxSqlStatementParser::ParseSelectElement() {
  if (IsToken(T::Identifier) || IsToken(T::Name)) {
    // Telling T.* from T.A takes two tokens beyond the name. The state is saved so that, when no
    // asterisk follows the dot, ParseExpression can read the name again from the start.
    SaveState();
    const std::string table = TokenName();
    NextToken();
    if (Accept(T::Dot) && IsToken(T::Asterisk)) {
      NextToken();
      return std::make_unique<TNvxSqlSelectElement>(table, nullptr);
    }
    RestoreState();
  }
  return std::make_unique<TNvxSqlSelectElement>(std::string(), ParseExpression());
}

std::string TNvxSqlStatementParser::ParseDottedName() {
  CheckName();
  std::string name = TokenName();
  NextToken();
  while (Accept(T::Dot)) {
    if (!IsToken(T::Identifier) && !IsToken(T::Name) && !IsToken(T::String)) ErrorUnknownWord(TokenText);
    name += "." + TokenName();
    NextToken();
  }
  return name;
}

std::string TNvxSqlStatementParser::ParseTableName(bool Read) {
  if (!IsToken(T::Identifier) && !IsToken(T::Name) && !IsToken(T::String))
    Error(NvxErr::InvalidTableNameOrNumber, {});
  std::string name = TokenName();
  CheckTablePath(name, Read);
  NextToken();
  return name;
}

std::unique_ptr<TNvxSqlTableReference> TNvxSqlStatementParser::ParseTableReference() {
  const TNesting nesting(*this);
  std::unique_ptr<TNvxSqlTableReference> reference;
  if (Accept(T::LeftBracket)) {
    reference = ParseTableReference();
    Expect(T::RightBracket);
  } else {
    reference = std::make_unique<TNvxSqlTableReference>(ParseTableName(true));
    Accept(T::As);
    // Without an alias the table name serves as one, so the reference has an alias in either case.
    // Join words have tokens of their own and are not mistaken for an alias.
    reference->SetAlias(IsToken(T::Identifier) || IsToken(T::Name) || IsToken(T::String) ? ParseDottedName()
                                                                                          : reference->TableName());
  }
  while (IsJoinWord(Token)) reference = ParseJoin(std::move(reference));
  return reference;
}

std::unique_ptr<TNvxSqlTableReference> TNvxSqlStatementParser::ParseJoin(std::unique_ptr<TNvxSqlTableReference> Left) {
  TNvxSqlJoinKind kind = TNvxSqlJoinKind::Inner;
  if (Accept(T::Left)) kind = TNvxSqlJoinKind::LeftOuter;
  else if (Accept(T::Right)) kind = TNvxSqlJoinKind::RightOuter;
  else if (Accept(T::Full)) kind = TNvxSqlJoinKind::FullOuter;
  else Accept(T::Inner);
  // OUTER is optional after LEFT, RIGHT and FULL; after INNER it is left current and the next
  // Expect refuses it.
  if (kind != TNvxSqlJoinKind::Inner) Accept(T::Outer);
  Expect(T::Join);
  // The right operand takes in joins of its own before ON is read. A JOIN B ON X JOIN C ON Y
  // becomes (A JOIN B) JOIN C through the caller's loop, while A JOIN B JOIN C ON Y ON X puts B
  // JOIN C on the right.
  auto join = std::make_unique<TNvxSqlTableReference>(kind, std::move(Left), ParseTableReference());
  Expect(T::On);
  std::unique_ptr<TNvxSearchCondition> condition = ParseSearchCondition();
  condition->Simplify();
  join->SetJoinCondition(std::move(condition));
  return join;
}

std::unique_ptr<TNvxSqlSortSpecification> TNvxSqlStatementParser::ParseSortSpecification() {
  if (Token == T::EndOfStatement) ErrorExpected(T::Name);
  // Any token but the end is taken as the name here, so ORDER BY 2 arrives as the text "2".
  std::string name = TokenName();
  NextToken();
  if (Accept(T::Dot)) {
    if (Token == T::EndOfStatement) ErrorExpected(T::Name);
    name += "." + TokenName();
    NextToken();
  }
  auto specification = std::make_unique<TNvxSqlSortSpecification>(std::move(name));
  if (Accept(T::Desc)) specification->Ascending = false;
  Accept(T::Asc);
  return specification;
}

std::unique_ptr<TNvxSqlColumnNames> TNvxSqlStatementParser::ParseColumnList() {
  auto columns = std::make_unique<TNvxSqlColumnNames>();
  Expect(T::LeftBracket);
  do {
    CheckName();
    std::string name = TokenName();
    NextToken();
    if (Accept(T::Dot)) {
      CheckName();
      // Replaces the qualifier instead of extending it, unlike ParseDottedName: (T.A, B) gives the
      // names A and B.
      name = TokenName();
      NextToken();
    }
    columns->push_back(std::move(name));
  } while (Accept(T::Comma));
  Expect(T::RightBracket);
  return columns;
}
