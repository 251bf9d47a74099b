// A filter's result does not depend on whether an index exists, nor on the
// decoded form of its condition: a table of 20,000 records with nulls in
// every ordered column kind, random conditions (fixed seed; "and" or "or"
// lists of comparisons, some negated), the cursor's condition filter (and,
// without indexes, its count alone) with no index, with an ascending and
// with a descending index on every column, in both typing modes, against a
// brute-force walk by the language's null rule (with strict typing a null
// field is Nothing and every comparison with it is false; without it a null
// field reads as the zero value of its column's kind).

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;

constexpr int32_t kRecords = 20000;
constexpr TNvxRltnIdx kWerte = 4;

struct TColumnCase {
  std::u16string Name;
  int16_t Type;
  int32_t Size;
  std::vector<std::u16string> Literals; // condition operands, near the zero value and around the data
};

const std::vector<TColumnCase>& Columns() {
  static const std::vector<TColumnCase> columns = {
      {u"S", ctString, 12, {u"''", u"'A'", u"'b'", u"'M'", u"'mei'", u"'Z'"}},
      {u"W", ctWideString, 12, {u"''", u"'a'", u"'K'", u"'x'"}},
      {u"K", ctSmallInt, 0, {u"-5", u"0", u"1", u"3", u"-1"}},
      {u"I", ctLongInt, 0, {u"-5", u"0", u"1", u"7", u"-100"}},
      {u"H", ctHugeInt, 0, {u"-5", u"0", u"2", u"50"}},
      {u"F", ctFloat, 0, {u"-5", u"0", u"0.5", u"-0.5", u"3.25"}},
      {u"D", ctDate, 0, {u"0", u"600100", u"738000", u"740000"}},
      {u"T", ctTime, 0, {u"0", u"5000", u"-1"}},
      {u"Z", ctTimeStamp, 0, {u"0", u"738000", u"740000"}},
  };
  return columns;
}

class CursorNullFilterTest : public CursorSession {
protected:
  void SetUp() override {
    MakeSmallDatabase();
    TNvxFieldSpecList specs;
    for (const TColumnCase& c : Columns())
      specs.push_back(Column(NvxUtf16ToUtf8(c.Name), c.Type, c.Size, {}, kNvxColNullable));
    Create(NewTable("Werte", specs));
    ASSERT_EQ(OpenTable("Werte"), kWerte);
    Fill();
  }

  // Every column null in about one record of five, else a value near zero.
  void Fill() {
    std::mt19937 random(4301);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const char16_t* texts[] = {u"", u"a", u"A", u"b", u"Meier", u"mei", u"Zorn", u"x", u"K"};
    for (int32_t i = 0; i < kRecords; ++i) {
      std::map<int16_t, TNvxVariant> values;
      for (int16_t column = 1; column <= static_cast<int16_t>(Columns().size()); ++column) {
        if (pick(5) == 0) continue;
        TNvxVariant v;
        switch (Columns()[static_cast<size_t>(column - 1)].Type) {
          case ctString:
          case ctWideString: v.SetString(texts[pick(std::size(texts))]); break;
          case ctFloat: v.SetReal((pick(41) - 20) / 4.0); break;
          case ctDate: v.SetDate(737990 + pick(20)); break;
          case ctTime: v.SetTime(int64_t{pick(10)} * 1000); break;
          case ctTimeStamp: v.SetTimeStamp({NvxDayNumberToDate(737990 + pick(20)), pick(3) * 1000}); break;
          default: v.SetInteger(pick(21) - 10); break;
        }
        values[column] = v;
      }
      ASSERT_TRUE(Append(kWerte, values).Ok()) << Error();
    }
    for (int32_t record = 1; record <= kRecords; ++record) {
      const Bytes image = Read(kWerte, record);
      std::vector<TNvxVariant>& row = stored_.emplace_back(Columns().size());
      for (size_t column = 0; column < row.size(); ++column)
        Table(kWerte).GetFieldAsVariant(image.data(), static_cast<int16_t>(column + 1), row[column]);
    }
  }
  std::vector<std::vector<TNvxVariant>> stored_; // the values as stored, Nothing for null

  struct TComparison {
    int16_t Column;
    std::u16string Operator;
    std::u16string Literal;
    std::u16string Upper; // "from ... upto"
    bool Negated = false; // "not" before it
  };
  struct TCondition {
    std::vector<TComparison> Parts;
    bool AnyPart = false; // joined by "or", else by "and"
    std::u16string Text() const {
      std::u16string text;
      for (const TComparison& p : Parts) {
        if (!text.empty()) text += AnyPart ? u" or " : u" and ";
        if (p.Negated) text += u"not ";
        text += Columns()[static_cast<size_t>(p.Column - 1)].Name + u" " + p.Operator + u" " + p.Literal;
        if (!p.Upper.empty()) text += u" upto " + p.Upper;
      }
      return text;
    }
  };

  std::vector<TCondition> RandomConditions(int Count) {
    std::mt19937 random(20261213);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::u16string operators[] = {u"<", u"<=", u"=", u"<>", u">=", u">", u"from", u"like"};
    const auto comparison = [&] {
      const auto column = static_cast<int16_t>(1 + pick(Columns().size()));
      const TColumnCase& c = Columns()[static_cast<size_t>(column - 1)];
      const bool text = c.Type == ctString || c.Type == ctWideString;
      std::u16string op = operators[pick(text ? 8 : 7)];
      TComparison p{column, op, c.Literals[pick(c.Literals.size())], {}};
      if (op == u"from") p.Upper = c.Literals[pick(c.Literals.size())];
      if (op == u"like") p.Literal = p.Literal.substr(0, p.Literal.size() - 1) + u"*'";
      p.Negated = pick(6) == 0;
      return p;
    };
    std::vector<TCondition> conditions;
    for (int i = 0; i < Count; ++i) {
      TCondition condition{{comparison()}, pick(3) == 0};
      for (size_t more = pick(4) == 0 ? 1 + pick(2) : 0; more > 0; --more) condition.Parts.push_back(comparison());
      conditions.push_back(std::move(condition));
    }
    return conditions;
  }

  TNvxVariant Constant(const std::u16string& Literal) {
    const TRun run = Eval(Literal, kRun, kWerte);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(Literal);
    return run.Value;
  }

  // One comparison by the language's rule, decided here from the field's
  // value and the operands' values.
  bool Meets(TNvxVariant Field, const TComparison& P, const TNvxVariant& Right, const TNvxVariant& Upper, bool Strict) {
    const int16_t type = Columns()[static_cast<size_t>(P.Column - 1)].Type;
    if (Field.IsNull()) {
      if (Strict) return false;
      Field.SetType(ColumnTypeToEasyType(type));
    }
    const TNvxCollateFlags flags = Services().CompareFlags;
    if (P.Operator == u"like") return NvxMatchWildcardW(Field.Text(), Right.Text(), false, 0, u'*', u'?');
    const int16_t order = Solver().CompareVariants(Field, Right, flags);
    EXPECT_GE(order, 0) << NvxUtf16ToUtf8(P.Literal);
    if (order <= 0) return false;
    if (P.Operator == u"from") {
      const int16_t high = Solver().CompareVariants(Field, Upper, flags);
      return order != 1 && high != 0 && high != 3;
    }
    if (P.Operator == u"<") return order < 2;
    if (P.Operator == u"<=") return order < 3;
    if (P.Operator == u"=") return order == 2;
    if (P.Operator == u"<>") return order != 2;
    if (P.Operator == u">=") return order > 1;
    return order > 2;
  }

  std::set<int32_t> BruteForce(const TCondition& Condition, uint16_t Flags, bool Strict) {
    const TNvxCollateFlags saved = std::exchange(Services().CompareFlags, NvxConditionCompareFlags(Flags));
    std::vector<std::pair<TNvxVariant, TNvxVariant>> operands;
    for (const TComparison& p : Condition.Parts)
      operands.emplace_back(Constant(p.Literal), p.Upper.empty() ? TNvxVariant() : Constant(p.Upper));
    std::set<int32_t> found;
    for (int32_t record = 1; record <= kRecords; ++record) {
      // "and" and "or" decide as soon as one part does.
      bool holds = !Condition.AnyPart;
      for (size_t i = 0; i < Condition.Parts.size() && holds != Condition.AnyPart; ++i) {
        const TComparison& p = Condition.Parts[i];
        holds = Meets(stored_[static_cast<size_t>(record - 1)][static_cast<size_t>(p.Column - 1)], p,
                      operands[i].first, operands[i].second, Strict) != p.Negated;
      }
      if (holds) found.insert(record);
    }
    Services().CompareFlags = saved;
    return found;
  }

  // The records marked; with Count, action 0 (a count alone) must find as
  // many and leave the marks as they are.
  std::set<int32_t> Filtered(TNvxCursor& Cursor, const TCondition& Condition, uint16_t Flags, bool Strict, bool Count) {
    const bool saved = Solver().SetStrictTyping(Strict);
    Cursor.ClearMarks();
    const TNvxCursorNumber marked = Cursor.MarkByConditionText(Condition.Text(), {}, Flags);
    const TNvxCursorNumber counted =
        Count ? Cursor.MarkByConditionText(Condition.Text(), {}, Flags & ~uint16_t{0x0F}) : marked;
    Solver().SetStrictTyping(saved);
    EXPECT_TRUE(marked.Ok()) << Error();
    EXPECT_TRUE(counted.Ok()) << Error();
    const std::vector<int32_t> marks = MarksOf(Cursor);
    EXPECT_EQ(static_cast<size_t>(marked.Value()), marks.size());
    EXPECT_EQ(counted.Raw(), marked.Raw());
    return {marks.begin(), marks.end()};
  }
};

TEST_F(CursorNullFilterTest, AnIndexNeverChangesWhichRecordsAFilterFinds) {
  const std::vector<TCondition> conditions = RandomConditions(36);
  constexpr uint16_t flags = TNvxCursor::kMarkAdd | TNvxCursor::kIgnoreCase;
  std::map<std::pair<size_t, bool>, std::set<int32_t>> expected;
  for (size_t i = 0; i < conditions.size(); ++i)
    for (const bool strict : {false, true}) expected[{i, strict}] = BruteForce(conditions[i], flags, strict);

  TNvxCursor& cursor = OpenCursor(kWerte);
  const auto check = [&](const char* Indexes, bool Count = false) {
    for (size_t i = 0; i < conditions.size(); ++i) {
      for (const bool strict : {false, true}) {
        SCOPED_TRACE(NvxUtf16ToUtf8(conditions[i].Text()) + (strict ? " strict, " : " loose, ") + Indexes);
        EXPECT_EQ(Filtered(cursor, conditions[i], flags, strict, Count), (expected[{i, strict}]));
      }
    }
  };
  check("no index", true);
  std::vector<uint8_t> made;
  for (const TColumnCase& c : Columns())
    made.push_back(CreateIndex(kWerte, "Auf" + NvxUtf16ToUtf8(c.Name), NvxUtf16ToUtf8(c.Name)));
  check("ascending indexes");
  for (auto slot = made.rbegin(); slot != made.rend(); ++slot) ASSERT_TRUE(Table(kWerte).DropIndex(*slot).Ok()) << Error();
  for (const TColumnCase& c : Columns())
    CreateIndex(kWerte, "Ab" + NvxUtf16ToUtf8(c.Name), "-" + NvxUtf16ToUtf8(c.Name));
  check("descending indexes");
}

} // namespace
