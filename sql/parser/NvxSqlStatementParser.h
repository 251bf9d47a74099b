#pragma once
// The SQL grammar: a recursive-descent parser over TSqlParser's tokens that
// builds the statement model (sql/statement) with the value and condition
// trees of sql/expression and sql/functions. The productions read from the
// current token and leave the token after their construct current; every
// node belongs to its parent as soon as it is made, so a failure leaves
// nothing behind. doc/design/sql.md lists the grammar.
//
// Errors are ESqlParser (ENvxSqlUnexpectedToken for "expected" errors) at the
// current token: 25 syntax, 45 a character or text not allowed, 50 an unknown
// word, 56 a token expected, 58 no table name, 60 nesting deeper than the
// trees allow, 150 more values than columns, 26 a table name that leaves the
// database folder.
//
// Usage: set Text (and the flags of TSqlParser), then ParseScript for a whole
// text, or ParseConditionText / ParseExpressionText for one condition or
// expression that must make up the whole text.

#include <memory>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/lexer/NvxSqlParser.h"
#include "sql/statement/NvxSqlCommand.h"
#include "sql/statement/NvxSqlColumnDefinition.h"
#include "sql/statement/NvxSqlDefinitionCommands.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"

// The depth the parser's nesting may reach. Each level of brackets adds up to
// four nodes to a tree (a factor, its expression, term and function), so this
// keeps every tree the parser builds within kNvxSqlMaxDepth.
inline constexpr int32_t kNvxSqlMaxParseNesting = kNvxSqlMaxDepth / 4;

class TNvxSqlStatementParser final : public TSqlParser {
public:
  // ---- entries
  // Every statement of the text, each normalized; none for an empty text or
  // one of comments only. Session may be null (no path check of table names).
  std::vector<std::unique_ptr<TNvxSqlCommand>> ParseScript(TNvxLocalSession* Session);
  // Starts on the text and returns its first statement (none for an empty text).
  std::unique_ptr<TNvxSqlCommand> ParseFirst(TNvxLocalSession* Session);
  // The next statement; none at the end of the text.
  std::unique_ptr<TNvxSqlCommand> ParseNext();
  // The whole text as one search condition.
  std::unique_ptr<TNvxSearchCondition> ParseConditionText(TNvxLocalSession* Session);
  // The whole text as one value expression.
  std::unique_ptr<TNvxExpression> ParseExpressionText(TNvxLocalSession* Session);
  // The current token must be the end of the text.
  void ExpectEnd() const { CheckToken(TNvxSqlToken::EndOfStatement); }

  // ---- statements and queries (NvxSqlStatementParser.cpp)
  std::unique_ptr<TNvxSqlCommand> ParseStatement();
  std::unique_ptr<TNvxSqlQuery> ParseQuery();
  std::unique_ptr<TNvxSqlTableExpression> ParseTableExpression();
  std::unique_ptr<TNvxSqlTableTerm> ParseTableTerm();
  std::unique_ptr<TNvxSqlTablePrimitive> ParseTablePrimitive();
  std::unique_ptr<TNvxSqlSelectExpression> ParseSelect();
  std::unique_ptr<TNvxSqlSelectElement> ParseSelectElement();
  std::unique_ptr<TNvxSqlTableReference> ParseTableReference();
  std::unique_ptr<TNvxSqlTableReference> ParseJoin(std::unique_ptr<TNvxSqlTableReference> Left);
  std::unique_ptr<TNvxSqlSortSpecification> ParseSortSpecification();
  std::unique_ptr<TNvxSqlColumnNames> ParseColumnList();
  // Read: a table only read (a query's FROM, TABLE t), which the session
  // opens through its own path rule (CheckTablePath).
  std::string ParseTableName(bool Read = false);
  std::string ParseDottedName();

  // ---- conditions and expressions (NvxSqlStatementParserConditions.cpp)
  std::unique_ptr<TNvxSearchCondition> ParseSearchCondition();
  std::unique_ptr<TNvxBooleanTerm> ParseBooleanTerm();
  std::unique_ptr<TNvxBooleanFactor> ParseBooleanFactor();
  std::unique_ptr<TNvxSqlValueSet> ParseValueList();
  std::unique_ptr<TNvxExpression> ParseExpression();
  std::unique_ptr<TNvxTerm> ParseTerm();
  std::unique_ptr<TNvxFactor> ParseFactor();

  // ---- functions (NvxSqlStatementParserFunctions.cpp)
  std::unique_ptr<TNvxFunction> ParseStdFunction();
  std::unique_ptr<TNvxFunction> ParseNativeFunction(uint8_t Group, uint8_t Number, int32_t Entry);
  std::unique_ptr<TNvxFunction> ParseUserAggregate(uint16_t ClassId);
  void ParseArguments(TNvxFunction& Function, int32_t Minimum, int32_t Maximum);

  // ---- data-changing and definition statements (NvxSqlStatementParserDefinitions.cpp)
  std::unique_ptr<TNvxSqlCommand> ParseInsert();
  std::unique_ptr<TNvxSqlCommand> ParseUpdate();
  std::unique_ptr<TNvxSqlCommand> ParseDelete();
  std::unique_ptr<TNvxSqlCommand> ParseCreateTable();
  void ParseTableOptions(TNvxSqlTableOptions& Options);
  std::unique_ptr<TNvxSqlColumnDefinition> ParseColumnDefinition();
  std::unique_ptr<TNvxSqlColumnDefinition> ParseDataType();
  void ParseTableConstraint(TNvxSqlTableConstraints& Constraints, const std::string& Name);
  std::unique_ptr<TNvxSqlCommand> ParseAlterTable();
  std::unique_ptr<TNvxSqlCommand> ParseCreateIndex(bool Unique);
  std::unique_ptr<TNvxSqlCommand> ParseCreateFulltextIndex();
  // "<index> ON <table> (" of CREATE [FULLTEXT] INDEX.
  void ParseIndexTarget(std::string& IndexName, TNvxSqlCommand& Command);
  std::unique_ptr<TNvxSqlCommand> ParseUpdateIndex();
  std::unique_ptr<TNvxSqlCommand> ParseDrop();

private:
  // Counts the nesting of the recursive productions; deeper than the trees
  // may nest is error 60 at the current token, long before the stack ends.
  class TNesting {
  public:
    explicit TNesting(TNvxSqlStatementParser& Parser);
    ~TNesting() { --parser_.depth_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

  private:
    TNvxSqlStatementParser& parser_;
  };

  // A name token's text in code page 1252.
  std::string TokenName() const;
  // The current token's text read as a decimal integer; error 25 at it otherwise.
  int32_t TokenInteger() const;
  // A table name read from the text: error 26 when the session's path rule
  // puts its file outside the database folder. A plain name of a table only
  // read (Read) is left to the opening, which applies the same rule: its text
  // cannot leave the folder, and the file system is not asked at each parse.
  void CheckTablePath(const std::string& Name, bool Read = false) const;
  bool IsToken(TNvxSqlToken Kind) const noexcept { return Token == Kind; }
  // True (and the next token read) when the current token is Kind.
  bool Accept(TNvxSqlToken Kind);
  [[noreturn]] void Error(uint16_t Code, std::string Argument) const;
  // Runs a production; an error the trees raise while it builds them (a tree
  // too deep) becomes a syntax error at the current token.
  template <class TProduction>
  auto AtToken(TProduction Production) {
    try {
      return Production();
    } catch (const ENvxEngine& e) {
      Error(static_cast<uint16_t>(e.Code()), NvxWideToAnsi(e.Description()));
    }
  }

  // The literal of a number token.
  std::unique_ptr<TNvxSimpleFactor> NumberLiteral();
  // A column reference from the current name token.
  std::unique_ptr<TNvxSimpleFactor> ColumnReference();
  std::unique_ptr<TNvxFactor> ParseCase(TNvxSign Sign);
  // The comparison or predicate after the left operand.
  std::unique_ptr<TNvxBooleanFactor> ParsePredicate(std::unique_ptr<TNvxExpression> Left, bool Not);
  // A query in brackets after IN, EXISTS or ALL/ANY/SOME.
  std::unique_ptr<TNvxSqlQuery> ParseSubQuery();
  // A list of names in brackets for keys.
  std::vector<std::string> ParseNameList();

  int32_t depth_ = 0;
};

