// Bound trees as SQL text and as native text: the exact texts, the nodes
// that have no faithful native form, and the native texts compiled by the
// language as a cursor's filter, which must select exactly the records the
// SQL condition holds for.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

#include "access/cursor/NvxCursor.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "sql/expression/NvxSqlErrors.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

// Fixture for rendering bound trees. Both helpers return the SQL text first and the native text
// second.
class SqlTextTest : public SqlSession {
protected:
  void TearDown() override {
    // Cursors are kept in a table outside the fixture, so those of this session are freed before
    // the session itself is taken down.
    NvxCursorTable().FreeSession(S());
    SqlSession::TearDown();
  }
  void SetUp() override {
    SqlSession::SetUp();
    AddRow(kZweite, {{1, Int(3)}});
  }
  std::pair<std::string, std::string> TextsOfCondition(std::string_view Notation, uint8_t Flags = 0) {
    auto condition = TreeBuilder(&variables).Condition(Notation);
    // Binding comes before rendering, because the native text depends on the operands' types:
    // compared with E, 'Gruen' is written as 2.
    condition->WalkNodes(Binding(Flags));
    // Both texts are made on each call, so a condition without a native form raises its error here
    // even for a caller interested in the SQL text alone.
    return {NvxUtf16ToUtf8(condition->ToSqlText()), NvxUtf16ToUtf8(condition->ToNativeText())};
  }
  std::pair<std::string, std::string> TextsOfValue(std::string_view Notation) {
    auto expression = TreeBuilder(&variables).Value(Notation);
    expression->Bind(Binding());
    return {NvxUtf16ToUtf8(expression->ToSqlText()), NvxUtf16ToUtf8(expression->ToNativeText())};
  }
};

struct TTextCase {
  std::string Notation;
  std::string Sql;
  std::string Native;
};

// The SQL text keeps what was written, while the native text spells out the meaning. A NOT is
// carried down to the comparisons, turning AND into OR and "=" into "<>", so NOT N BETWEEN 1 AND 5
// becomes N < 1 OR N > 5. A comparison on UPPER(S) gets a test that S is set. Columns of Werte
// stand in braces, while the one of Zweite keeps its table's name.
TEST_F(SqlTextTest, ConditionsRenderAsSqlAndAsNativeText) {
  const TTextCase cases[] = {
      {"(between N 1 5)", "N BETWEEN 1 AND 5", "{N} VON 1 BIS 5"},
      {"(not (between N 1 5))", "NOT N BETWEEN 1 AND 5", "({N} < 1 OR {N} > 5)"},
      {"(not (and (= N 1) (isnull S)))", "NOT (N = 1 AND S IS NULL)", "({N} <> 1 OR NOT IsUndef ({S}))"},
      {"(not (or (< N 1) (in S \"a\" \"b\")))", "NOT (N < 1 OR S IN ('a', 'b'))", "({N} >= 1 AND ({S} <> 'a' AND {S} <> 'b'))"},
      {"(> (UPPER S) \"A\")", "UPPER(S) > 'A'", "(NOT IsUndef ({S}) AND UPPER({S}) > 'A')"},
      {"(isnull N)", "N IS NULL", "IsUndef({N})"},
      {"(notnull N)", "N IS NOT NULL", "NOT IsUndef ({N})"},
      {"(like S \"1%\")", "S LIKE '1%'", "{S} LIKE '1*'"},
      {"(like S \"5_0\")", "S LIKE '5_0'", "{S} LIKE '5?0'"},
      {"(like S \"50!%\" !)", "S LIKE '50!%' ESCAPE '!'", ""},
      {"(in N 1 2 3)", "N IN (1, 2, 3)", "{N} in [1, 2, 3]"},
      {"(and (= N 1) (or (= S \"x\") (<> S \"y\")))", "N = 1 AND (S = 'x' OR S <> 'y')",
       "{N} = 1 AND ({S} = 'x' OR {S} <> 'y')"},
      {"(or (< N 1) (>= F 2.5))", "N < 1 OR F >= 2.5", "{N} < 1 OR {F} >= 2.5"},
      {"(= Zweite.N 3)", "Zweite.N = 3", "Zweite.N = 3"},
      {"(= S \"it's\")", "S = 'it''s'", "{S} = 'it''s'"},
      {"(= S \"a\\\" + \\\"b\")", "S = 'a\" + \"b'", "{S} = 'a\" + \"b'"},
      {"(= D \"31.12.2007\")", "D = '31.12.2007'", "{D} = 31.12.2007"},
      {"(= D (date \"31.12.2007\"))", "D = DATE '31.12.2007'", "{D} = 31.12.2007"},
      {"(= E \"Gruen\")", "E = 'Gruen'", "{E} = 2"},
      {"(= B true)", "B = TRUE", "{B} = 1"},
      {"(has S \"bc\")", "S HAS 'bc'", "{S} HAS 'bc'"},
      {"(isnull (+ N (neg 1)))", "N + -1 IS NULL", "IsUndef({N} + -1)"},
      {"(= (* N (+ 2 3)) 10)", "N*(2 + 3) = 10", "{N} * (2 + 3) = 10"},
      {"(= (mod N 2) (div N 2))", "N MOD 2 = N DIV 2", "{N} mod 2 = {N} div 2"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Notation);
    auto condition = TreeBuilder(&variables).Condition(c.Notation);
    condition->WalkNodes(Binding());
    EXPECT_EQ(NvxUtf16ToUtf8(condition->ToSqlText()), c.Sql);
    // A case without a native text skips the call, since ToNativeText raises an error for a
    // condition that has no native form.
    if (!c.Native.empty()) {
      EXPECT_EQ(NvxUtf16ToUtf8(condition->ToNativeText()), c.Native);
    }
  }
}

// SUBSTRING is built from the two ends of the text. For "abcde" from 2 for 3, RightStr takes 5 - 2
// + 1 = 4 characters, "bcde", and LeftStr cuts them to "bcd". CASE becomes nested Choice calls:
// each further WHEN sits in the last argument of the one before, and a missing ELSE is written as
// NULL.
TEST_F(SqlTextTest, FunctionsAndCaseRenderAsSqlAndAsNativeText) {
  const TTextCase cases[] = {
      {"(UPPER S)", "UPPER(S)", "UPPER({S})"},
      {"(CEILING F)", "CEILING(F)", "Ceil({F})"},
      {"(COUNT *)", "COUNT(*)", "COUNT(1)"},
      {"(COUNT N)", "COUNT(N)", "COUNT({N})"},
      {"(EXTRACT year D)", "EXTRACT(YEAR FROM D)", "Year({D})"},
      {"(EXTRACT weekday D)", "EXTRACT(WEEKDAY FROM D)", "WeekDayNo({D})"},
      {"(SUBSTRING S 2 3)", "SUBSTRING(S FROM 2 FOR 3)", "LeftStr(RightStr({S}, Length({S}) - 2 + 1),3)"},
      {"(SUBSTRING S 2)", "SUBSTRING(S FROM 2)", "RightStr({S}, Length({S}) - 2 + 1)"},
      {"(TRIM both \"x\" S)", "TRIM(BOTH 'x' FROM S)", "LTrim(RTrim({S}, 'x'), 'x')"},
      {"(TRIM leading \"x\" S)", "TRIM(LEADING 'x' FROM S)", "LTrim({S}, 'x')"},
      {"(CHAR_LENGTH S)", "CHAR_LENGTH(S)", "Length({S})"},
      {"(LOG F)", "LOG(F)", "Log({F})"},
      {"(MAKEDATEX 2008 2 29)", "MAKEDATE(2008,2,29)", "MakeDate(2008,2,29)"},
      {"(CAST S VARCHAR 3)", "CAST(S AS VARCHAR(3))", "({S} AS String)"},
      {"(CAST N DOUBLE)", "CAST(N AS DECIMAL)", "({N} AS Real)"},
      {"(MAXN N 3)", "MAXN(N, 3)", "MAXN({N}, 3)"},
      {"(PICK N (> F 1))", "PICK(N FROM F > 1)", "PICK({N}, {F} > 1)"},
      {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", "CombineDateTime(Today, Now)"},
      {"(case (when (> N 1) \"a\"))", "CASE WHEN N > 1 THEN 'a' END", "Choice(Sel({N} > 1), 'a', NULL)"},
      {"(case (when (> N 1) 1) (when (< N 0) 2) (else 3))", "CASE WHEN N > 1 THEN 1 WHEN N < 0 THEN 2 ELSE 3 END",
       "Choice(Sel({N} > 1), 1, Choice(Sel({N} < 0), 2, 3))"},
      {"(neg (case (when (= 1 1) 5)))", "-CASE WHEN 1 = 1 THEN 5 END", "-Choice(Sel(1 = 1), 5, NULL)"},
      {"(native LeftStr S 2)", "LeftStr(S, 2)", "LeftStr({S}, 2)"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Notation);
    // The builder gets its notation in brackets, so a bare name such as CURRENT_TIMESTAMP is
    // wrapped first.
    std::string notation = c.Notation.front() == '(' ? c.Notation : "(" + c.Notation + ")";
    const auto [sql, native] = TextsOfValue(notation);
    EXPECT_EQ(sql, c.Sql);
    EXPECT_EQ(native, c.Native);
  }
}

TEST_F(SqlTextTest, ALikeWithLettersTestsTheirCaseBesideTheNativeLikeUnlessCaseIsIgnored) {
  // With case ignored the native LIKE is enough, and the wildcards are merely exchanged: "%" for
  // "*" and "_" for "?".
  EXPECT_EQ(TextsOfCondition("(like S \"Sm%\")", NvxSqlBind::IgnoreCase).second, "{S} LIKE 'Sm*'");
  EXPECT_EQ(TextsOfCondition("(like S \"a_c\")", NvxSqlBind::IgnoreCase).second, "{S} LIKE 'a?c'");
  // LIKE alone would also accept "smith", so HAS, which regards case, checks the letters at their
  // place: the first two characters of "Smith" contain 'Sm', those of "smith" do not.
  EXPECT_EQ(TextsOfCondition("(like S \"Sm%\")").second,
            "(NOT IsUndef ({S}) AND {S} LIKE 'Sm*' AND LeftStr({S}, 2) HAS 'Sm')");
  // Each run of letters is tested at its own position. The "c" is the third character, reached as
  // the last one of the first three, and the "x" is the last of the whole text.
  EXPECT_EQ(TextsOfCondition("(like S \"a_c%x\")").second,
            "(NOT IsUndef ({S}) AND {S} LIKE 'a?c*x' AND LeftStr({S}, 1) HAS 'a' AND "
            "RightStr(LeftStr({S}, 3), 1) HAS 'c' AND RightStr({S}, 1) HAS 'x')");
  // The digit needs no case test but still takes up a character, so the "b" is looked for behind
  // the first one.
  EXPECT_EQ(TextsOfCondition("(like S \"1%b%\")").second,
            "(NOT IsUndef ({S}) AND {S} LIKE '1*b*' AND RightStr({S}, Length({S}) - 1) HAS 'b')");
  // A middle piece has no fixed position, so Pos finds the first 'ab' and 'c' is looked for behind
  // it. For "xabyc", Pos is 2 and the last 5 - 2 - 1 = 2 characters, "yc", contain the 'c'.
  EXPECT_EQ(TextsOfCondition("(like S \"%ab%c%\")").second,
            "(NOT IsUndef ({S}) AND {S} LIKE '*ab*c*' AND Pos('ab', {S}) > 0 AND "
            "RightStr({S}, Length({S}) - Pos('ab', {S}) - 1) HAS 'c')");
}

// Refused are variables, patterns that are no plain literal, patterns with an escape, and patterns
// holding "*" or "?", which are ordinary characters in SQL but wildcards in the native LIKE.
TEST_F(SqlTextTest, WhatHasNoFaithfulNativeFormIsRefused) {
  for (const char* notation : {"(= N :v)", "(= :v N)", "(< N :v)", "(like S N)", "(like S \"a*b\")",
                               "(like S \"a?b\")", "(like S \"50!%\" !)", "(like S (neg \"a\"))",
                               "(= W (LIKEPREFIX \"a\" \"!\"))"}) {
    auto condition = TreeBuilder(&variables).Condition(notation);
    // Binding stands outside the error check: these conditions are valid SQL, and just the request
    // for native text has to fail.
    condition->WalkNodes(Binding());
    EXPECT_EQ(ErrorOf([&] { (void)condition->ToNativeText(); }), NvxErr::FeatureNotSupported) << notation;
  }
}

// ---------------------------------------------------------------------------
// The native text as a cursor's filter

class NativeFilterTest : public SqlTextTest {
protected:
  // The cursor table owns the cursor, so the reference returned is good until TearDown frees the
  // session's cursors.
  TNvxCursor& OpenCursor() {
    const uint16_t handle = NvxCursorTable().Store(
        [&](uint16_t Handle) { return std::make_unique<TNvxCursor>(Handle, S(), kWerte, "Cursor"); });
    TNvxCursor& cursor = *NvxCursorTable().Get(handle);
    EXPECT_EQ(cursor.Open(), TNvxCursorResult::Ok) << Error();
    return cursor;
  }
  static std::set<int32_t> MarksOf(TNvxCursor& Cursor) {
    std::vector<int32_t> buffer(static_cast<size_t>(Cursor.Marks().Top()));
    // The buffer is made large enough for the highest mark and then cut to the number GetMarks
    // returned. Otherwise the unused zeros would end up in the set as a record 0.
    buffer.resize(static_cast<size_t>(Cursor.GetMarks(buffer)));
    return {buffer.begin(), buffer.end()};
  }
  // The reference result: evaluates the bound tree on each record in turn. IsTrue leaves out
  // undecided records as well as false ones, which is what a filter has to do. Records are
  // numbered from 1.
  std::set<int32_t> SqlRows(TNvxSearchCondition& Condition) {
    std::set<int32_t> rows;
    for (int32_t record = 1; record <= Table(kWerte).GetRecordCount(); ++record) {
      Show(kWerte, record);
      if (Condition.IsTrue()) rows.insert(record);
    }
    return rows;
  }
};

TEST_F(NativeFilterTest, TheNativeTextSelectsTheRecordsTheConditionHoldsFor) {
  const char* words[] = {"abc", "Abc", "it's", "x", "50%", "Smith", "a\"b"};
  // The different moduli leave N, F and S NULL on different rows, so NULLs occur singly and
  // together; row 0 lacks all three. N runs from -3 to 5 and F from 0 to 5 in halves. The word
  // depends on the same i % 7 as the missing N, so "abc" occurs only beside a NULL N.
  for (int i = 0; i < 40; ++i) {
    std::map<int16_t, TNvxVariant> row;
    if (i % 7 != 0) row[1] = Int(i % 9 - 3);
    if (i % 5 != 0) row[2] = Real((i % 11) * 0.5);
    if (i % 6 != 0) row[3] = Text(NvxUtf8ToUtf16(words[i % 7]));
    TNvxVariant day;
    day.SetDate(NvxDateToDayNumber(NvxPackDate(2007, 12, 25 + i % 10)));
    row[5] = day;
    row[8] = Int(1 + i % 3);
    AddRow(kWerte, row);
  }
  TNvxCursor& cursor = OpenCursor();
  // The cursor's SQL filter runs its native text under strict typing, where a
  // NULL column stays NULL.
  const bool strict = Solver().SetStrictTyping(true);
  // Many conditions are negated, because that is where a NULL could slip through: NOT of an
  // undecided comparison is still undecided, so a row with NULL S must not be selected by "(not
  // (like S \"5%\"))".
  const char* conditions[] = {
      "(between N (neg 1) 3)",
      "(not (between N 0 2))",
      "(isnull N)",
      "(notnull S)",
      "(like S \"5%\")",
      "(like S \"_0_\")",
      "(in N 1 3 5)",
      "(and (> N 0) (or (= S \"x\") (< F 2)))",
      "(= S \"it's\")",
      "(= S \"a\\\"b\")",
      "(>= D \"30.12.2007\")",
      "(= E \"Blau\")",
      "(or (isnull F) (> (+ N F) 3))",
      "(= (mod N 2) 0)",
      "(< (UPPER S) \"B\")",
      "(> (CHAR_LENGTH S) 3)",
      "(= (case (when (> N 2) \"hoch\") (else \"tief\")) \"hoch\")",
      "(not (< N 2))",
      "(not (like S \"5%\"))",
      "(not (in N 1 2))",
      "(not (and (> N 0) (< F 2)))",
      "(not (or (isnull N) (= S \"x\")))",
      "(not (> (CHAR_LENGTH S) 2))",
      "(and (notnull N) (not (between (+ N F) 1 3)))",
  };
  for (const char* notation : conditions) {
    SCOPED_TRACE(notation);
    auto condition = TreeBuilder(&variables).Condition(notation);
    condition->WalkNodes(Binding());
    const std::u16string native = condition->ToNativeText();
    ASSERT_EQ(cursor.SetFilterText(native, TNvxCursor::kMarkAdd), TNvxCursorResult::Ok) << NvxUtf16ToUtf8(native) << ": " << Error();
    // Compares sets of record numbers: on one side the filter compiled from the native text, on
    // the other the SQL tree evaluated directly.
    EXPECT_EQ(MarksOf(cursor), SqlRows(*condition)) << NvxUtf16ToUtf8(native);
  }
  Solver().SetStrictTyping(strict);
}

// One case rule for every comparison of a filter: with case ignored, =, <>,
// IN, NOT IN and LIKE all ignore it; else all of them compare exactly. The
// native text selects what the SQL condition holds for under either rule.
TEST_F(NativeFilterTest, EveryComparisonFollowsTheConditionsCaseRule) {
  // The last ones hold the middle pieces of a pattern only in another order with their case.
  const char* words[] = {"Anna",   "ANNA",   "anna",     "bert",     "Bert", "Smith", "smith",
                         "SMITHS", "xSmith", "aSmb",     "aSMb",     "Ab12cD", "ab12cd", "AnnaBert",
                         "annabert", "12",   "BnAb",     "c1C"};
  // The loop runs one step past the words. The last row has neither S nor W, so NULL is tested
  // against every condition too.
  for (size_t i = 0; i <= std::size(words); ++i) {
    std::map<int16_t, TNvxVariant> row;
    if (i < std::size(words)) {
      row[3] = Text(NvxUtf8ToUtf16(words[i]));
      row[4] = Text(NvxUtf8ToUtf16(words[i]));
    }
    TNvxVariant day;
    // D and E are the same on every row, as the conditions below concern S and W alone.
    day.SetDate(NvxDateToDayNumber(NvxPackDate(2007, 12, 25)));
    row[5] = day;
    row[8] = Int(1);
    AddRow(kWerte, row);
  }
  TNvxCursor& cursor = OpenCursor();
  const bool strict = Solver().SetStrictTyping(true);
  // The patterns put letters at the start, at the end, and between wildcards, since each place has
  // its own native case test. "%1%c%" on "c1C" shows why order matters: ignoring case the "C"
  // behind the 1 matches, but with case the only "c" stands before it, so merely finding a "c"
  // somewhere would be wrong.
  const char* conditions[] = {
      "(= S \"anna\")",
      "(<> S \"anna\")",
      "(in S \"Anna\" \"bert\")",
      "(not (in S \"Anna\" \"bert\"))",
      "(in W \"ANNA\")",
      "(or (= S \"ANNA\") (like S \"b%\"))",
      "(like S \"Sm%\")",
      "(not (like S \"Sm%\"))",
      "(like S \"%ith\")",
      "(like S \"%mit%\")",
      "(like W \"%MITH%\")",
      "(like S \"S_i%\")",
      "(like S \"_n_a\")",
      "(like S \"A__a%\")",
      "(like S \"a%b\")",
      "(like S \"Ab%cD\")",
      "(like S \"%12%\")",
      "(like S \"a%S%b\")",
      "(like S \"A%B%\")",
      "(like S \"%n%B%\")",
      "(like S \"A%n%r%\")",
      "(like S \"%nn%Be%t\")",
      "(like S \"%1%c%\")",
      "(like S \"%a%1%D\")",
  };
  for (const uint8_t flags : {uint8_t{0}, NvxSqlBind::IgnoreCase}) {
    // The case rule is given twice, to the condition when it is bound and to the cursor with its
    // filter. The two must agree, or the two sides would compare by different rules.
    const uint16_t filterFlags = TNvxCursor::kMarkAdd | (flags != 0 ? TNvxCursor::kIgnoreCase : 0);
    for (const char* notation : conditions) {
      SCOPED_TRACE(std::string(notation) + (flags != 0 ? " ignoring case" : " with case"));
      auto condition = TreeBuilder(&variables).Condition(notation);
      condition->WalkNodes(Binding(flags));
      const std::u16string native = condition->ToNativeText();
      ASSERT_EQ(cursor.SetFilterText(native, filterFlags), TNvxCursorResult::Ok) << NvxUtf16ToUtf8(native) << ": " << Error();
      EXPECT_EQ(MarksOf(cursor), SqlRows(*condition)) << NvxUtf16ToUtf8(native);
    }
  }
  Solver().SetStrictTyping(strict);
}

// Letters among the pieces between "%" of which one has a "_", or among
// many pieces, have no native test of their case: refused, unless case is
// ignored anyway.
TEST_F(SqlTextTest, ALikeWhoseMiddleLettersHaveNoNativeCaseTestIsRefusedOnlyWithCase) {
  // Pos looks for fixed text, so a piece with "_" cannot be located that way. In "%1_%b%" the
  // piece with "_" has no letters itself, but the "b" must be looked for behind it. The last
  // pattern has fixed pieces, but too many of them.
  for (const char* notation : {"(like S \"x%a_b%\")", "(like S \"%1_%b%\")", "(like S \"%a%b%c%d%\")"}) {
    SCOPED_TRACE(notation);
    EXPECT_EQ(ErrorOf([&] { TextsOfCondition(notation); }), NvxErr::FeatureNotSupported);
    // Ignoring case, the native LIKE needs no further test, so the same patterns have a native
    // form.
    EXPECT_NO_THROW(TextsOfCondition(notation, NvxSqlBind::IgnoreCase));
  }
}

} // namespace
