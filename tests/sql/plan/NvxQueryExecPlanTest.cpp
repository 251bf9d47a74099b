// Query execution plans over three real tables: condition joins of every kind
// nested both ways, with and without WHERE and index ranges, and plans of the
// table-link model with inner and optional links, each run twice, give
// exactly sqlite3's rows (tests/sql/plan_oracle.py, computed at build time)
// and a brute-force nested loop's.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/ReferenceLines.h"
#include "tests/sql/support/SqlTreeBuilder.h"

#ifdef NVX_SQL_PLAN_ORACLE

namespace {

using integration::Column;
using TRow = std::array<int32_t, 3>; // record numbers of A, B, C; 0 for none
using TRows = std::vector<TRow>;

using sqltest::Split;

// Cases from the oracle file are run three ways and compared as text: by the plan, by sqlite and
// by nested loops. "data" lines refill a table, and the lines after them build a plan over the
// current contents. This function makes row lists comparable by sorting them and joining them with
// semicolons, so {1,2,0} becomes "1.2.0" and an empty list "-"; duplicates stay visible, order
// does not count. Plan and nested loops move the same accessors in context_, so the expected joins
// are computed before the plan runs and the WHERE filter after it.
std::string Shown(TRows Rows) {
  std::vector<std::string> texts;
  for (const TRow& row : Rows)
    texts.push_back(std::to_string(row[0]) + "." + std::to_string(row[1]) + "." + std::to_string(row[2]));
  std::sort(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ";") + text;
  return joined.empty() ? "-" : joined;
}

// Any name not listed, not just "cross", gives a cross join.
TNvxJoinKind KindOf(const std::string& Name) {
  if (Name == "inner") return TNvxJoinKind::Inner;
  if (Name == "left") return TNvxJoinKind::Left;
  if (Name == "right") return TNvxJoinKind::Right;
  if (Name == "full") return TNvxJoinKind::Full;
  return TNvxJoinKind::Cross;
}

class PlanTest : public integration::SessionDatabase {
protected:
  static constexpr TNvxRltnIdx kA = 1, kB = 2, kC = 3;

  void SetUp() override {
    const auto nullable = kNvxColNullable;
    for (const char* name : {"A", "B", "C"})
      Create(NewTable(name, {Column("K", ctLongInt, 0, {}, nullable), Column("V", ctLongInt, 0, {}, nullable)}));
    // The slot must equal the table's place in the alphabet, since the test computes it from the
    // letter: 'B' - 'A' + 1 = 2.
    ASSERT_EQ(OpenTable("A"), kA);
    ASSERT_EQ(OpenTable("B"), kB);
    ASSERT_EQ(OpenTable("C"), kC);
    for (const TNvxRltnIdx slot : {kB, kC}) {
      const TNvxResult made = Table(slot).CreateIndexFromText("ik", "K", {}, 0, false);
      ASSERT_TRUE(made.Ok()) << Error();
      // The index slot is kept for the ranges set later. A has no index and so no entry.
      index_[slot] = static_cast<uint8_t>(made.Value());
    }
    context_ = std::make_unique<TNvxDbContext>(S(), 0);
    for (const TNvxRltnIdx slot : {kA, kB, kC}) context_->AddAccessor(NvxCreatePositionedAccessor(S(), slot, "Plan"));
  }
  void TearDown() override { context_.reset(); }

  // The table's rows become those of a "data" line.
  void Fill(TNvxRltnIdx Slot, const std::vector<std::string>& Cells) {
    // Records counts from 1 up to the record count, so the refilled table has to number its
    // records from 1 without gaps.
    ASSERT_TRUE(Table(Slot).DeleteAll().Ok()) << Error();
    // The first two cells are the word "data" and the table's letter. A cell such as "1:N" is a
    // row with K = 1 and V NULL.
    for (size_t i = 2; i < Cells.size(); ++i) {
      const std::vector<std::string> kv = Split(Cells[i], ':');
      std::map<int16_t, TNvxVariant> row;
      for (int16_t column = 1; column <= 2; ++column)
        if (kv[static_cast<size_t>(column - 1)] != "N") row[column] = nvxtest::IntValue(std::stoi(kv[static_cast<size_t>(column - 1)]));
      ASSERT_TRUE(Append(Slot, row).Ok()) << Error();
    }
  }

  std::unique_ptr<TNvxSearchCondition> Bound(const std::string& Notation) {
    // No condition is a null pointer, which Holds takes as true for every row.
    if (Notation == "-") return nullptr;
    auto condition = sqltest::Condition(Notation);
    condition->WalkNodes({*context_, 0});
    return condition;
  }
  std::unique_ptr<TNvxExpression> BoundValue(const std::string& Notation) {
    auto expression = sqltest::Value(Notation);
    expression->Bind({*context_, 0});
    return expression;
  }

  // Every row of the plan, run twice: the second run must give the same rows.
  TRows Run(TNvxQueryExecutionPlan& Plan) {
    TRows first;
    for (int run = 0; run < 2; ++run) {
      TRows rows;
      Plan.First();
      while (Plan.Next()) {
        TRow row{};
        for (size_t i = 0; i < 3; ++i)
          row[i] = std::max(context_->AccessorBySlot(static_cast<TNvxRltnIdx>(i + 1))->RecordNo(), 0);
        rows.push_back(row);
      }
      EXPECT_TRUE(Plan.LastResult().Ok()) << Error();
      if (run == 0) first = rows;
      else EXPECT_EQ(Shown(rows), Shown(first)) << "a second First";
    }
    return first;
  }

  // ---- the brute force: nested loops over every record, NULL-extended as
  // each join kind says, conditions evaluated on the records shown.

  bool Holds(TNvxSearchCondition* Condition, const TRow& Row) {
    // A missing condition accepts the row without moving the accessors.
    if (Condition == nullptr) return true;
    for (size_t i = 0; i < 3; ++i) {
      TNvxAccessor& accessor = *context_->AccessorBySlot(static_cast<TNvxRltnIdx>(i + 1));
      // All three accessors are placed, also those of tables not in the row. One left on an old
      // record would feed its values into the condition where NULL belongs.
      if (Row[i] == 0) accessor.Reset();
      else EXPECT_TRUE(accessor.GoToRecord(Row[i]).Ok());
    }
    // A comparison with NULL is unknown, not true, so it rejects the row just as false does.
    return Condition->IsTrue();
  }
  // Each record becomes a row with only its own table filled: record 2 of B is {0,2,0}.
  TRows Records(TNvxRltnIdx Slot) {
    TRows rows;
    for (int32_t record = 1; record <= Table(Slot).GetRecordCount(); ++record) {
      TRow row{};
      row[static_cast<size_t>(Slot - 1)] = record;
      rows.push_back(row);
    }
    return rows;
  }
  TRows Join(const TRows& Outer, const TRows& Inner, TNvxJoinKind Kind, TNvxSearchCondition* On) {
    TRows rows;
    // Matches are kept by position over all outer rows, because an inner row counts as unmatched
    // only after the last outer row has been tried.
    std::vector<bool> innerMatched(Inner.size());
    const auto both = [](TRow A, const TRow& B) {
      // Adding works as a merge because the two sides never fill the same table: {1,0,0} and
      // {0,2,0} give {1,2,0}.
      for (size_t i = 0; i < 3; ++i) A[i] += B[i];
      return A;
    };
    for (const TRow& outer : Outer) {
      bool matched = false;
      for (size_t j = 0; j < Inner.size(); ++j) {
        if (!Holds(On, both(outer, Inner[j]))) continue;
        rows.push_back(both(outer, Inner[j]));
        matched = true;
        innerMatched[j] = true;
      }
      // The outer row needs no change to be NULL-extended, as the inner tables' places are already
      // 0.
      if (!matched && (Kind == TNvxJoinKind::Left || Kind == TNvxJoinKind::Full)) rows.push_back(outer);
    }
    if (Kind == TNvxJoinKind::Right || Kind == TNvxJoinKind::Full)
      for (size_t j = 0; j < Inner.size(); ++j)
        if (!innerMatched[j]) rows.push_back(Inner[j]);
    return rows;
  }
  // This filter comes after the joins, so unlike an ON condition it can also remove NULL-extended
  // rows.
  TRows Where(const TRows& Rows, TNvxSearchCondition* Condition) {
    TRows kept;
    std::copy_if(Rows.begin(), Rows.end(), std::back_inserter(kept), [&](const TRow& Row) { return Holds(Condition, Row); });
    return kept;
  }

  std::unique_ptr<TNvxDbContext> context_;
  std::map<TNvxRltnIdx, uint8_t> index_;
};

TEST_F(PlanTest, JoinsOfEveryKindGiveSqlitesRowsAndTheBruteForceRows) {
  std::ifstream in(NVX_SQL_PLAN_ORACLE);
  ASSERT_TRUE(in.good()) << NVX_SQL_PLAN_ORACLE;
  // The links are set up once and serve all link cases; refilling the tables does not touch them.
  ASSERT_EQ(S().LinkModel().SetPrimarySlot(kA), 0);
  ASSERT_EQ(S().LinkModel().AddLink(u"$A[K]=$B[K]", false), 0) << Error();
  ASSERT_EQ(S().LinkModel().AddLink(u"$B[V]=$C[K]", false), 0) << Error();
  int32_t cases = 0, failures = 0;
  // Ten cases that differ from sqlite end the loop, which keeps the output of a broken plan
  // readable.
  for (std::string line; std::getline(in, line) && failures < 10;) {
    const std::vector<std::string> cells = Split(line, '\t');
    if (cells[0] == "data") {
      Fill(static_cast<TNvxRltnIdx>(cells[1][0] - 'A' + 1), cells);
      continue;
    }
    SCOPED_TRACE(line);
    ++cases;
    TNvxQueryExecutionPlan plan(S());
    std::unique_ptr<TNvxSearchCondition> on1, on2, where;
    TRows expected;
    if (cells[0] == "join") {
      const std::string& shape = cells[1];
      const TNvxJoinKind kind1 = KindOf(cells[2]), kind2 = KindOf(cells[3]);
      on1 = Bound(cells[5]);
      on2 = Bound(cells[7]);
      where = Bound(cells[9]);
      plan.SetContext(*context_);
      // Shape L is (A kind1 B) kind2 C: the first join's result is the outer side of the second.
      if (shape == "L") {
        plan.AddRelation(kA);
        plan.AddRelation(kB);
        plan.AddConditionJoin(kind1, on1.get());
        plan.AddRelation(kC);
        plan.AddConditionJoin(kind2, on2.get());
      } else {
        // Here it is A kind1 (B kind2 C). With all three relations added, the first join takes the
        // last two, so kind2 must come before kind1.
        plan.AddRelation(kA);
        plan.AddRelation(kB);
        plan.AddRelation(kC);
        plan.AddConditionJoin(kind2, on2.get());
        plan.AddConditionJoin(kind1, on1.get());
      }
      plan.Open();
      if (cells[4] != "-")
        for (const std::string& range : Split(cells[4], ',')) {
          // "B=A.K": the inner table's index on K within [A.K, A.K].
          const auto slot = static_cast<TNvxRltnIdx>(range[0] - 'A' + 1);
          std::vector<std::unique_ptr<TNvxExpression>> bounds;
          // The expression is built twice because the plan takes ownership of each bound
          // separately.
          bounds.push_back(BoundValue(range.substr(2)));
          bounds.push_back(BoundValue(range.substr(2)));
          plan.SetSlotRange(slot, index_[slot], std::move(bounds));
        }
      // The ranges are left out of the nested loops, so a range may shorten the plan's search but
      // must not change its rows.
      expected = shape == "L" ? Join(Join(Records(kA), Records(kB), kind1, on1.get()), Records(kC), kind2, on2.get())
                              : Join(Records(kA), Join(Records(kB), Records(kC), kind2, on2.get()), kind1, on1.get());
    } else {
      const TNvxJoinKind kindB = KindOf(cells[1]), kindC = KindOf(cells[2]);
      where = Bound(cells[3]);
      TNvxRltnSet slots{}, optional{};
      for (const TNvxRltnIdx slot : {kA, kB, kC}) RltnSetInclude(slots, slot);
      // In a link plan only "left" makes a table optional.
      if (kindB == TNvxJoinKind::Left) RltnSetInclude(optional, kB);
      if (kindC == TNvxJoinKind::Left) RltnSetInclude(optional, kC);
      plan.Build(S().LinkModel(), *context_, slots, optional);
      // These two conditions repeat the links of the model, so that the nested loops join on the
      // same columns.
      on1 = Bound("(= A.K B.K)");
      on2 = Bound("(= B.V C.K)");
      // B and C are joined first. If A 1 matches B 1 but B 1 has no C, an optional B with an inner
      // C gives {1,0,0}, neither {1,1,0} nor no row.
      expected = Join(Records(kA), Join(Records(kB), Records(kC), kindC, on2.get()), kindB, on1.get());
    }
    plan.SetWhere(where.get());
    const std::string ours = Shown(Run(plan));
    // The last cell holds sqlite's rows in the form that Shown writes.
    const std::string& sqlite = cells.back();
    EXPECT_EQ(ours, sqlite);
    EXPECT_EQ(ours, Shown(Where(expected, where.get()))) << "brute force";
    failures += ours != sqlite;
  }
  // A truncated oracle file would otherwise pass with few cases or none.
  EXPECT_GT(cases, 2000);
}

} // namespace

#endif
