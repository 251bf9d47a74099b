// Sub-query predicates: the rewrite into EXISTS over a correlated sub-query,
// IsCorrelated, and re-running a sub-query only when an outer value changed.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/statement/NvxSqlSubQuery.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

// Binds sub-query predicates and checks the text they turn into, the errors they raise and how
// often the sub-query runs. Query parses a whole statement, and Predicate picks the sub-query
// predicate out of its WHERE; the reference is valid only while the query lives. Most tests work
// on that predicate alone, while the last binds the outer query and evaluates record by record.
// ADate supplies the date that rows of Werte cannot leave out.
TNvxVariant ADate() {
  TNvxVariant value;
  value.SetDate(NvxDateToDayNumber(NvxPackDate(2007, 12, 31)));
  return value;
}

class SqlSubQueryTest : public SqlSession {
protected:
  // The query of Text (one select block) and its WHERE's first predicate.
  std::unique_ptr<TNvxSqlQuery> Query(std::string_view Text) {
    TNvxSqlStatementParser parser;
    parser.Text = NvxUtf8ToUtf16(Text);
    std::unique_ptr<TNvxSqlCommand> command = parser.ParseFirst(&S());
    // The cast is unchecked, so Text must be a query and no other kind of statement.
    return std::unique_ptr<TNvxSqlQuery>(static_cast<TNvxSqlQuery*>(command.release()));
  }
  static TNvxSqlSubQueryComparison& Predicate(TNvxSqlQuery& Query) {
    // Throws std::bad_cast when the first factor of the WHERE is no sub-query predicate, so test
    // statements have to begin their WHERE with one.
    return dynamic_cast<TNvxSqlSubQueryComparison&>(Query.SingleSelect()->Where()->Term(0).Factor(0));
  }
};

TEST_F(SqlSubQueryTest, PredicatesAreRewrittenIntoExistsOverACorrelatedSubQuery) {
  // The comparison is turned round to put the sub-query's column on the left: H < ANY becomes N >
  // H. ALL looks for a counterexample: H > ALL becomes NOT EXISTS with N >= H, so for H = 5 a 7 in
  // the sub-query makes it false. With GROUP BY or DISTINCT the comparison goes into HAVING. An
  // existing condition it joins is put in parentheses, which keeps an OR inside it together.
  const struct {
    const char* Text;
    const char* Rewritten;
  } cases[] = {
      {"SELECT * FROM Werte WHERE N IN (SELECT N FROM Zweite WHERE S = 'x')",
       "EXISTS (SELECT N FROM Zweite WHERE N = N AND (S = 'x'))"},
      {"SELECT * FROM Werte WHERE N NOT IN (SELECT N FROM Zweite)", "NOT EXISTS (SELECT N FROM Zweite WHERE N = N)"},
      {"SELECT * FROM Werte WHERE H < ANY (SELECT N FROM Zweite)", "EXISTS (SELECT N FROM Zweite WHERE N > H)"},
      {"SELECT * FROM Werte WHERE H > ALL (SELECT N FROM Zweite)", "NOT EXISTS (SELECT N FROM Zweite WHERE N >= H)"},
      {"SELECT * FROM Werte WHERE H <> ALL (SELECT N FROM Zweite WHERE N > 2)",
       "NOT EXISTS (SELECT N FROM Zweite WHERE N = H AND (N > 2))"},
      {"SELECT * FROM Werte WHERE H = ANY (SELECT MAX(N) FROM Zweite GROUP BY S HAVING COUNT(*) > 1)",
       "EXISTS (SELECT MAX(N) FROM Zweite GROUP BY S HAVING MAX(N) = H AND (COUNT(*) > 1))"},
      {"SELECT * FROM Werte WHERE H = SOME (SELECT DISTINCT N FROM Zweite WHERE N > 0)",
       "EXISTS (SELECT DISTINCT N FROM Zweite WHERE N > 0 HAVING N = H)"},
      {"SELECT * FROM Werte WHERE EXISTS (SELECT N FROM Zweite)", "EXISTS (SELECT N FROM Zweite)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::unique_ptr<TNvxSqlQuery> query = Query(c.Text);
    TNvxSqlSubQueryComparison& predicate = Predicate(*query);
    // Read before Bind, which turns the operator into Exists in each case.
    const bool wasExists = predicate.Operator() == TNvxSqlOperator::Exists;
    EXPECT_FALSE(predicate.Query()->IsCorrelated());
    predicate.Bind(Binding());
    EXPECT_EQ(predicate.Operator(), TNvxSqlOperator::Exists);
    EXPECT_EQ(NvxUtf16ToUtf8(predicate.ToSqlText()), c.Rewritten);
    // A plain EXISTS has no outer operand to move into the sub-query, so it stays uncorrelated.
    EXPECT_EQ(predicate.Query()->IsCorrelated(), !wasExists) << "the outer operand reads the outer row";
  }
}

TEST_F(SqlSubQueryTest, QuantifiedLikeAndHasAreRefusedAtBind) {
  for (const char* text : {"SELECT * FROM Werte WHERE S LIKE ALL (SELECT S FROM Zweite)",
                           "SELECT * FROM Werte WHERE S HAS ANY (SELECT S FROM Zweite)"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<TNvxSqlQuery> query = Query(text);
    // Parsing lies outside ErrorOf, so the statement must parse and only Bind may raise the error.
    EXPECT_EQ(ErrorOf([&] { Predicate(*query).Bind(Binding()); }), NvxErr::SyntaxError);
  }
}

TEST_F(SqlSubQueryTest, ASubQueryHasNoNativeText) {
  std::unique_ptr<TNvxSqlQuery> query = Query("SELECT * FROM Werte WHERE EXISTS (SELECT N FROM Zweite)");
  EXPECT_EQ(ErrorOf([&] { (void)Predicate(*query).ToNativeText(); }), NvxErr::FeatureNotSupported);
}

// The outer query feeds its current N into the sub-query through a variable:
// the sub-query runs again only when that value changed between rows.
TEST_F(SqlSubQueryTest, ACorrelatedSubQueryRunsAgainOnlyWhenTheOuterValueChanges) {
  std::unique_ptr<TNvxSqlQuery> outer = Query("SELECT N FROM Werte WHERE EXISTS (SELECT N FROM Zweite)");
  TNvxSqlVariableList outerVariables;
  outer->SetVariables(&outerVariables);
  outer->BindConditions(Context(), 0);
  TNvxSqlSubQueryComparison& predicate = Predicate(*outer);
  TNvxSqlQuery& inner = *predicate.Query();
  // Links the sub-query to the outer query, whose columns it is about to use.
  inner.SetParentCommand(outer.get());
  TNvxSqlVariable* variable = nullptr;
  // The sub-query's text names no outer column, so the test asks for Werte.N itself. That yields
  // the variable and enters one outer reference.
  ASSERT_TRUE(outer->ResolveForSubQuery(inner, "Werte.N", variable));
  ASSERT_NE(variable, nullptr);
  ASSERT_EQ(outer->OuterReferences().size(), 1u);

  int32_t runs = 0;
  inner.OnRequery = [&] { ++runs; };
  // Gives the predicate the table Zweite as its rows. The one record added next makes EXISTS true
  // each time, whether or not the sub-query ran again.
  predicate.SetRelation(S().RelationBySlot(kZweite));
  AddRow(kZweite, {{1, Int(1)}});
  // The value differs from the row before at records 1, 3, 6 and 7, which makes four runs. The
  // final 1 shows that only the last value counts, not all those seen earlier.
  const int64_t values[] = {1, 1, 2, 2, 2, 3, 1};
  for (const int64_t value : values) AddRow(kWerte, {{1, Int(value)}, {5, ADate()}, {8, Int(1)}});
  std::vector<int64_t> seen;
  for (int32_t record = 1; record <= 7; ++record) {
    Show(kWerte, record);
    // Has to come between Show and Evaluate: it brings the variable to the current row's N, and
    // Evaluate decides from that whether to run again.
    outer->RefreshOuterValues();
    TNvxSqlReads reads;
    EXPECT_EQ(predicate.Evaluate(reads), TNvxTruth::True);
    seen.push_back(variable->Value.Integer());
  }
  EXPECT_EQ(seen, std::vector<int64_t>(std::begin(values), std::end(values)));
  EXPECT_EQ(runs, 4) << "runs for 1, 2, 3 and 1 again";
}

} // namespace
