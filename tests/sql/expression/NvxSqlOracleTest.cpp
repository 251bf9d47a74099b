// The part of the dialect that standard SQL shares, against sqlite3: random
// conditions, values and aggregates over groups (tests/sql/expression_oracle.py
// writes them with sqlite's answers at build time) must give sqlite's results
// on the same rows.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/NvxCodePage.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/ReferenceLines.h"
#include "tests/sql/support/SqlTreeBuilder.h"

#ifdef NVX_SQL_EXPRESSION_ORACLE

namespace {

using integration::Column;

// One line of the oracle's file. For "cond", Expected holds a single string with a digit for each
// row; for "value", a cell for each row; for other kinds, a cell for each group, in order of group
// number from 0.
struct TOracleCase {
  std::string Kind;
  std::string Notation;
  std::vector<std::string> Expected;
};

using sqltest::Split;

// Undoes the escapes that keep tabs and line ends out of a file split at both. An escaped t or n
// becomes the control character, another escaped character stands for itself, and a lone backslash
// at the end is kept.
std::string Unescaped(std::string_view Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\\' && i + 1 < Text.size()) {
      const char next = Text[++i];
      out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
    } else {
      out.push_back(Text[i]);
    }
  }
  return out;
}

// An oracle cell as a value: N, i:<int>, r:<real>, s:<text>, \N.
TNvxVariant CellValue(const std::string& Cell) {
  TNvxVariant value;
  // A text "N" cannot be mistaken for NULL, because it arrives as "s:N".
  if (Cell == "N" || Cell == "\\N") {
    value.SetNull();
  } else if (Cell.starts_with("i:")) {
    value.SetInteger(std::stoll(Cell.substr(2)));
  } else if (Cell.starts_with("r:")) {
    value.SetReal(std::stod(Cell.substr(2)));
  } else {
    // Whatever has no other mark is taken as text after a two-character prefix. A cell shorter
    // than that makes substr throw.
    value.SetString(NvxUtf8ToUtf16(Unescaped(Cell.substr(2))));
  }
  return value;
}

// Numbers compare by value (an integer sum and a real one agree), texts and
// NULL exactly.
bool Agrees(const TNvxVariant& Ours, const TNvxVariant& Expected) {
  // NULL agrees with NULL alone, never with 0 or a text.
  if (Ours.IsNull() || Expected.IsNull()) return Ours.IsNull() && Expected.IsNull();
  const auto number = [](const TNvxVariant& V, double& N) {
    if (V.Kind() == kNvxVarInteger) N = static_cast<double>(V.Integer());
    else if (V.Kind() == kNvxVarReal) N = V.Real();
    else return false;
    return true;
  };
  double a = 0, b = 0;
  // The tolerance grows with the expected value but not below 1e-9: 2,000,000 may differ by 0.002,
  // while 0.5 may differ by 1e-9.
  if (number(Ours, a) && number(Expected, b)) return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
  // A number and a text disagree even when they look alike, such as 5 and "5".
  return Ours.Kind() == kNvxVarString && Expected.Kind() == kNvxVarString && Ours.Text() == Expected.Text();
}

// The kind goes before the value, so a message can tell an integer from a text with the same
// digits.
std::string ShownOrNull(const TNvxVariant& V) {
  return V.IsNull() ? "NULL" : std::to_string(V.Kind()) + ":" + NvxAnsiToUtf8(V.ToString());
}

class SqlOracleTest : public integration::SessionDatabase {
protected:
  static constexpr TNvxRltnIdx kDaten = 1;

  void SetUp() override {
    const auto nullable = kNvxColNullable;
    // Every column accepts NULL, since the oracle's rows may hold one anywhere.
    Create(NewTable("Daten", {Column("G", ctLongInt, 0, {}, nullable), Column("I", ctLongInt, 0, {}, nullable),
                              Column("J", ctLongInt, 0, {}, nullable), Column("R", ctFloat, 2, {}, nullable),
                              Column("S", ctString, 12, {}, nullable), Column("T", ctString, 12, {}, nullable)}));
    ASSERT_EQ(OpenTable("Daten"), kDaten);
    context_ = std::make_unique<TNvxDbContext>(S(), 0);
    context_->AddAccessor(NvxCreatePositionedAccessor(S(), kDaten, "Oracle"));
    std::ifstream in(NVX_SQL_EXPRESSION_ORACLE);
    ASSERT_TRUE(in.good()) << NVX_SQL_EXPRESSION_ORACLE;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cells = Split(line, '\t');
      if (cells.front() == "row") {
        std::map<int16_t, TNvxVariant> row;
        // Cell 0 is the word "row", so cell and column numbers coincide. Rows are appended in file
        // order, which makes the nth of them record n.
        for (int16_t column = 1; column <= 6; ++column) row[column] = CellValue(cells[static_cast<size_t>(column)]);
        const TNvxNumberResult appended = Append(kDaten, row);
        ASSERT_TRUE(appended.Ok()) << Error();
        groups_.push_back(row[1].Integer());
        continue;
      }
      // Lines other than rows need a kind and a notation; the cells after those two are the
      // expected results.
      cases_.push_back({cells[0], cells[1], std::vector<std::string>(cells.begin() + 2, cells.end())});
    }
  }
  void TearDown() override { context_.reset(); }

  // Evaluation reads columns through this accessor, so the record has to be set before each
  // evaluation.
  void Show(int32_t RecordNo) { ASSERT_EQ(context_->AccessorBySlot(kDaten)->GoToRecord(RecordNo), TNvxResult::Success()); }
  int32_t RowCount() const { return static_cast<int32_t>(groups_.size()); }

  std::unique_ptr<TNvxDbContext> context_;
  std::vector<TOracleCase> cases_;
  std::vector<int64_t> groups_; // each row's G
};

TEST_F(SqlOracleTest, ConditionsValuesAndAggregatesAgreeWithSqlite) {
  // Without this check a missing or truncated set of cases would pass with nothing compared.
  ASSERT_GT(cases_.size(), 500u);
  int32_t failures = 0;
  for (const TOracleCase& c : cases_) {
    // Looked at between cases only, so a single "value" case can still report many rows.
    if (failures > 10) break;
    SCOPED_TRACE(c.Kind + " " + c.Notation);
    const TNvxSqlBinding binding{*context_, 0};
    try {
      if (c.Kind == "cond") {
        auto condition = sqltest::Condition(c.Notation);
        condition->WalkNodes(binding);
        std::string truths;
        for (int32_t record = 1; record <= RowCount(); ++record) {
          Show(record);
          TNvxSqlReads reads;
          const TNvxTruth truth = condition->Evaluate(reads);
          // One digit for each record: "102" means true, false, undecided.
          truths.push_back(truth == TNvxTruth::True ? '1' : truth == TNvxTruth::False ? '0' : '2');
        }
        EXPECT_EQ(truths, c.Expected.at(0));
        failures += truths != c.Expected.at(0);
      } else if (c.Kind == "value") {
        auto expression = sqltest::Value(c.Notation);
        expression->Bind(binding);
        for (int32_t record = 1; record <= RowCount(); ++record) {
          Show(record);
          TNvxVariant value;
          expression->Evaluate(value);
          const TNvxVariant expected = CellValue(c.Expected.at(static_cast<size_t>(record - 1)));
          const bool agrees = Agrees(value, expected);
          EXPECT_TRUE(agrees) << "row " << record << ": " << ShownOrNull(value) << " against "
                              << ShownOrNull(expected);
          failures += !agrees;
        }
      } else {
        auto expression = sqltest::Value(c.Notation);
        expression->Bind(binding);
        // The group number is both the value of G and the index of the expected cell.
        for (int64_t group = 0; group < static_cast<int64_t>(c.Expected.size()); ++group) {
          // Clears what the previous group accumulated. A group without rows is evaluated straight
          // after this, which tests the aggregates over nothing.
          expression->ResetAggregates();
          for (int32_t record = 1; record <= RowCount(); ++record) {
            if (groups_[static_cast<size_t>(record - 1)] != group) continue;
            Show(record);
            TNvxSqlReads reads;
            expression->AccumulateAggregates(reads);
          }
          TNvxVariant value;
          expression->Evaluate(value);
          const TNvxVariant expected = CellValue(c.Expected[static_cast<size_t>(group)]);
          const bool agrees = Agrees(value, expected);
          EXPECT_TRUE(agrees) << "group " << group << ": " << ShownOrNull(value) << " against "
                              << ShownOrNull(expected);
          failures += !agrees;
        }
      }
    } catch (const ENvxEngine& e) {
      // An engine error counts as one failure, and the run continues with the next case.
      ADD_FAILURE() << "engine error " << e.Code() << ": " << NvxUtf16ToUtf8(e.Description());
      ++failures;
    }
  }
}

} // namespace

#endif
