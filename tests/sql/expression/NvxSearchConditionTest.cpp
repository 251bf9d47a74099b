// Search conditions bound to a real two-table context: three-valued logic as
// in standard SQL (the mended AND, OR and IN), the predicates' NULL rules,
// the bind flags, Simplify, and the slots an outcome depends on.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlErrors.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;
using Tr = TNvxTruth;

// Gives the outcome as a word, so that a failed EXPECT_STREQ prints "undecided" rather than a
// number. Whatever is neither True nor False counts as undecided.
const char* Name(Tr Truth) { return Truth == Tr::True ? "true" : Truth == Tr::False ? "false" : "undecided"; }

struct TTruthCase {
  std::string Notation;
  Tr Expected;
  // Bind flags for this case alone. Zero binds without options, so a case names a flag only when
  // its outcome depends on one.
  uint8_t Flags = 0;
};

class ConditionTest : public SqlSession {
protected:
  void SetUp() override {
    SqlSession::SetUp();
    // Zweite holds N = 3 throughout unless a test adds another row. Cases rely on it: Zweite.N = 3
    // is true, Zweite.N = 4 is false.
    AddRow(kZweite, {{1, Int(3)}, {2, Text(u"drei")}});
  }
  // Shows a Werte row with these values.
  void Row(const std::map<int16_t, TNvxVariant>& Values) { AddRow(kWerte, Values); }
  // Evaluates against the rows shown last, so Row has to be called first. The checks are EXPECTs,
  // so one wrong outcome does not hide the cases after it, and the trace names the notation at
  // fault.
  void Expect(const std::vector<TTruthCase>& Cases) {
    for (const TTruthCase& c : Cases) {
      SCOPED_TRACE(c.Notation);
      EXPECT_STREQ(Name(Test(c.Notation, c.Flags)), Name(c.Expected));
    }
  }
};

// Literal conditions of each outcome.
constexpr const char* kFalse = "(= 1 2)";
constexpr const char* kTrue = "(= 1 1)";
// Comparing with null gives an undecided outcome without needing a column, so the truth tables do
// not depend on the row.
constexpr const char* kUnknown = "(= 1 null)";

// Replaces the marks #F, #T and #U by the literal conditions: "(and #F #U)" becomes "(and (= 1 2)
// (= 1 null))".
std::string Of(std::string Pattern) {
  for (const auto& [mark, text] : {std::pair{"F", kFalse}, {"T", kTrue}, {"U", kUnknown}}) {
    // Each search starts from the beginning again. It ends because no inserted text contains a
    // "#".
    for (size_t at = Pattern.find(std::string("#") + mark); at != std::string::npos;
         at = Pattern.find(std::string("#") + mark))
      Pattern.replace(at, 2, text);
  }
  return Pattern;
}

// Mixed operands come in both orders because evaluation may stop early: in "(and #U #F)" the
// undecided first factor must not end the AND, as the false one behind it decides.
TEST_F(ConditionTest, AndOrAndNotFollowStandardSqlWhateverTheOrder) {
  Row({});
  Expect({
      {Of("(and #F #U)"), Tr::False},
      {Of("(and #U #F)"), Tr::False},
      {Of("(and #U #T)"), Tr::Undecided},
      {Of("(and #T #U)"), Tr::Undecided},
      {Of("(and #T #T #T)"), Tr::True},
      {Of("(or #U #T)"), Tr::True},
      {Of("(or #T #U)"), Tr::True},
      {Of("(or #U #F)"), Tr::Undecided},
      {Of("(or #F #U)"), Tr::Undecided},
      {Of("(or #F #F)"), Tr::False},
      {Of("(not #U)"), Tr::Undecided},
      {Of("(not (or #U #F))"), Tr::Undecided},
      {Of("(not (and #U #F))"), Tr::True},
      {Of("(or (and #U #F) (not #F))"), Tr::True},
  });
}

// IN behaves like an OR of equalities. For 1 in (null, 2) the null leaves the answer open, and NOT
// keeps it open, but a match anywhere settles it. The last case matches through a computed item, 3
// - 2 = 1.
TEST_F(ConditionTest, InIsUndecidedWithANullUnlessAnItemMatches) {
  Row({{1, Int(1)}});
  Expect({
      {"(in 1 null 2)", Tr::Undecided},
      {"(in 1 2 null)", Tr::Undecided},
      {"(in 1 null 1)", Tr::True},
      {"(in 1 1 null)", Tr::True},
      {"(in 1 2 3)", Tr::False},
      {"(in null 1 2)", Tr::Undecided},
      {"(not (in 1 null 2))", Tr::Undecided},
      {"(not (in N 2 3))", Tr::True},
      {"(in N (- 3 2) Zweite.N)", Tr::True},
  });
}

TEST_F(ConditionTest, BetweenHoldsForItsBoundsAndBetweenThem) {
  for (const auto& [n, expected] : {std::pair{0, Tr::False}, {1, Tr::True}, {3, Tr::True}, {5, Tr::True}, {6, Tr::False}}) {
    Row({{1, Int(n)}});
    SCOPED_TRACE(n);
    // The negated form is checked beside the plain one: for 0 the first is false and the second
    // true.
    Expect({{"(between N 1 5)", expected}, {"(not (between N 1 5))", NvxNot(expected)}});
  }
  Row({});
  Expect({{"(between N 1 5)", Tr::Undecided}});
  Row({{1, Int(6)}});
  // BETWEEN is the AND of two comparisons, so one false bound decides in spite of a null: 6 <= 5
  // is false, and so is 6 >= 7.
  Expect({{"(between N null 5)", Tr::False}, {"(between N 7 null)", Tr::False}});
  Row({{1, Int(3)}});
  // With 3 the known bound holds, 3 <= 5, so the null bound leaves the outcome undecided.
  Expect({{"(between N null 5)", Tr::Undecided}});
}

// N is left out of the row and is therefore NULL. Even N = N is undecided then, while the two null
// tests always give true or false.
TEST_F(ConditionTest, ComparisonsWithNullAreUndecidedAndIsNullDecides) {
  Row({{3, Text(u"x")}});
  Expect({
      {"(= N null)", Tr::Undecided},
      {"(<> N null)", Tr::Undecided},
      {"(= N N)", Tr::Undecided},
      {"(isnull N)", Tr::True},
      {"(notnull N)", Tr::False},
      {"(isnull S)", Tr::False},
      {"(notnull S)", Tr::True},
      {"(< N 5)", Tr::Undecided},
  });
}

// The escape character makes the next wildcard an ordinary character: "50!%" matches just "50%",
// while "50!%%" also lets text follow. Under NativeWildcards "*" and "?" take over and "%" is an
// ordinary character, so "a%" no longer matches "abc".
TEST_F(ConditionTest, LikeMatchesWildcardsWithEscapeCaseAndNativeWildcards) {
  Row({{3, Text(u"abc")}, {4, Text(u"50%")}});
  Expect({
      {"(like S \"a%\")", Tr::True},
      {"(like S \"_b_\")", Tr::True},
      {"(like S \"a_\")", Tr::False},
      {"(like S \"%\")", Tr::True},
      {"(like S \"abc%%\")", Tr::True},
      {"(like S \"%%b%%%\")", Tr::True},
      {"(like W \"50!%%\" !)", Tr::True},
      {"(like S \"A%\")", Tr::False},
      {"(like S \"A%\")", Tr::True, NvxSqlBind::IgnoreCase},
      {"(like W \"50!%\" !)", Tr::True},
      {"(like W \"5!%\" !)", Tr::False},
      {"(like S \"a!%\" !)", Tr::False},
      {"(like S null)", Tr::Undecided},
      {"(like N \"1%\")", Tr::Undecided},
      {"(like S \"a*\")", Tr::True, NvxSqlBind::NativeWildcards},
      {"(like S \"a?c\")", Tr::True, NvxSqlBind::NativeWildcards},
      {"(like S \"a%\")", Tr::False, NvxSqlBind::NativeWildcards},
  });
}

// PartialCompare reads a trailing "*" as a prefix match when a column is compared, and the rest
// may be empty: "Sm" matches "Sm*". Between two literals the star stays an ordinary character even
// with the flag. Case also affects order: "B" sorts before "a" until case is ignored.
TEST_F(ConditionTest, BindFlagsChooseCaseAndPrefixComparison) {
  Row({{3, Text(u"Smith")}, {4, Text(u"Sm")}});
  Expect({
      {"(= S \"Sm*\")", Tr::True, NvxSqlBind::PartialCompare},
      {"(= W \"Sm*\")", Tr::True, NvxSqlBind::PartialCompare},
      {"(= (lit 1 \"S\") \"Sm*\")", Tr::False, NvxSqlBind::PartialCompare},
      {"(= S \"Sm*\")", Tr::False},
      {"(= (lit 1 \"Sm*\") \"Sm*\")", Tr::True},
      {"(= \"abc\" \"ABC\")", Tr::False},
      {"(= \"abc\" \"ABC\")", Tr::True, NvxSqlBind::IgnoreCase},
      {"(< \"B\" \"a\")", Tr::True},
      {"(< \"B\" \"a\")", Tr::False, NvxSqlBind::IgnoreCase},
  });
}

TEST_F(ConditionTest, HasLooksForAPartOfTheTextRegardingCase) {
  Row({{3, Text(u"abcd")}});
  Expect({
      {"(has S \"\")", Tr::False},
      {"(has S \"bc\")", Tr::True},
      {"(has S \"BC\")", Tr::False},
      {"(has S null)", Tr::Undecided},
  });
}

TEST_F(ConditionTest, ALiteralComparedWithAnEnumerationReadsItsValueNames) {
  Row({{8, Int(2)}});
  // The name is turned into the stored number, so "Gruen" and 2 both match this row. A name the
  // enumeration lacks is an error, not a false comparison.
  Expect({{"(= E \"Gruen\")", Tr::True}, {"(= E \"Rot\")", Tr::False}, {"(= E 2)", Tr::True}});
  EXPECT_EQ(ErrorOf([&] { Test("(= E \"Lila\")"); }), NvxErr::UnknownIdentifier);
}

TEST_F(ConditionTest, OperandsOfTypesThatNeverCompareAreRefusedAtBind) {
  Row({});
  std::u16string text;
  // The error text gives the right operand's type first and then the type it was to become: N is
  // LongInt, S is string.
  EXPECT_EQ(ErrorOf([&] { Test("(= S N)"); }, &text), NvxErr::TypeMismatch);
  EXPECT_EQ(NvxUtf16ToUtf8(text), "LongInt->string");
  EXPECT_EQ(ErrorOf([&] { Test("(between N 1 (+ \"x\" \"y\"))"); }, &text), NvxErr::TypeMismatch);
  EXPECT_EQ(NvxUtf16ToUtf8(text), "WideString->LongInt");
  // A literal compared with a column takes the column's type.
  EXPECT_EQ(ErrorOf([&] { Test("(= S 1)"); }), 0);
  // The literal is accepted as a candidate for N's type, so the failure is its content, not a type
  // mismatch.
  EXPECT_EQ(ErrorOf([&] { Test("(= N \"zwei\")"); }), NvxErr::InvalidNumber);
}

// Brackets go where precedence makes them needless and stay around an OR inside an AND. The fold
// needs both null tests to name the same two operands as the equality, in either order; with S in
// place of Zweite.N nothing is folded.
TEST_F(ConditionTest, SimplifyUnwrapsBracketsAndFoldsTheNullSafeEquality) {
  struct TCase {
    std::string Notation;
    std::string Simplified;
  } cases[] = {
      {"(brackets (= N 1))", "N = 1"},
      {"(not (brackets (= N 1)))", "NOT (N = 1)"},
      {"(and (brackets (= N 1)) (brackets (brackets (= S \"a\"))))", "N = 1 AND S = 'a'"},
      {"(brackets (or (= N 1) (= N 2)))", "N = 1 OR N = 2"},
      {"(and (= N 1) (brackets (or (= N 1) (= N 2))))", "N = 1 AND (N = 1 OR N = 2)"},
      {"(or (= N Zweite.N) (and (isnull N) (isnull Zweite.N)))",
       "(N = Zweite.N OR (N IS NULL AND Zweite.N IS NULL))"},
      {"(or (not (<> N Zweite.N)) (brackets (and (isnull Zweite.N) (isnull N))))",
       "(N = Zweite.N OR (N IS NULL AND Zweite.N IS NULL))"},
      {"(or (= N Zweite.N) (and (isnull N) (isnull S)))", "N = Zweite.N OR N IS NULL AND S IS NULL"},
  };
  for (const TCase& c : cases) {
    auto condition = Condition(c.Notation);
    condition->Simplify();
    EXPECT_EQ(NvxUtf16ToUtf8(condition->ToSqlText()), c.Simplified) << c.Notation;
  }
  // The folded predicate: true for two NULLs, false for NULL and a value.
  auto folded = Condition("(or (= N Zweite.N) (and (isnull N) (isnull Zweite.N)))");
  folded->Simplify();
  // The fold leaves one term with one factor where the OR had two terms.
  ASSERT_EQ(folded->TermCount(), 1);
  ASSERT_EQ(folded->Term(0).FactorCount(), 1);
  EXPECT_EQ(folded->Term(0).Factor(0).Operator(), TNvxSqlOperator::NullSafeEqual);
  // Binding follows Simplify, so the folded predicate itself is bound. The evaluations below reuse
  // that binding while the rows change.
  folded->WalkNodes(Binding());
  TNvxSqlReads reads;
  Row({{1, Int(3)}});
  EXPECT_EQ(folded->Evaluate(reads), Tr::True);
  Row({});
  // N is NULL and Zweite.N is 3. A plain equality would be undecided here.
  EXPECT_EQ(folded->Evaluate(reads), Tr::False);
  AddRow(kZweite, {});
  EXPECT_EQ(folded->Evaluate(reads), Tr::True);
}

TEST_F(ConditionTest, AnOutcomeReportsTheSlotsItWasComputedFrom) {
  Row({{1, Int(0)}});
  // Binds a fresh tree for each notation and returns whether Werte and whether Zweite were read,
  // in that order.
  const auto readsOf = [&](std::string_view Notation) {
    auto condition = Condition(Notation);
    condition->WalkNodes(Binding());
    TNvxSqlReads reads;
    (void)condition->Evaluate(reads);
    return std::pair{RltnSetContains(reads.Slots, kWerte), RltnSetContains(reads.Slots, kZweite)};
  };
  // AND stops at its first false factor, OR at its first true term; every
  // other branch counts.
  EXPECT_EQ(readsOf("(and (= Werte.N 1) (= Zweite.N 3))"), std::pair(true, false));
  // N is 0, so the first factor is true and the AND has to read Zweite as well.
  EXPECT_EQ(readsOf("(and (= Werte.N 0) (= Zweite.N 4))"), std::pair(true, true));
  EXPECT_EQ(readsOf("(or (= Werte.N 0) (= Zweite.N 4))"), std::pair(true, false));
  // The first term is false, so the OR goes on to Zweite. That it is false too does not take its
  // slot out of the reads.
  EXPECT_EQ(readsOf("(or (= Werte.N 1) (= Zweite.N 4))"), std::pair(true, true));
  EXPECT_EQ(readsOf("(= 1 2)"), std::pair(false, false));
}

} // namespace
