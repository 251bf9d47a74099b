// Index order against SQLite as the oracle: random rows of several column
// mixes go into a table and into an SQLite table; every index, filled once by
// the sorted rebuild and then key by key as rows are appended, must walk (both
// ways) exactly as SQLite's ORDER BY over the same columns and then the row
// number. Texts are ASCII letters, digits and blanks, which SQLite's NOCASE
// orders as the engine's collation does.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxDate.h"
#include "tests/storage/NvxRelationTableSupport.h"

namespace {

using nvxtest::FileRelation;
using nvxtest::Null;
using nvxtest::RelationFilesTest;

// An SQLite database in memory with one table "t".
class Oracle {
public:
  // The handle belongs to this object alone: it is opened here and closed in the destructor.
  // Copying is deleted because two owners would close one handle twice.
  Oracle() { EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  ~Oracle() { sqlite3_close(db_); }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  void Execute(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql << ": " << message;
    sqlite3_free(message);
  }
  // Inserts one row; the table's first column "id" is its rowid.
  void Insert(int64_t rowid, const std::vector<TNvxVariant>& values) {
    // One placeholder stands for the row number and one for each value: two values give INSERT
    // INTO t VALUES (?,?,?). The values have to come in the order of the columns in CREATE TABLE.
    std::string sql = "INSERT INTO t VALUES (?";
    for (size_t i = 0; i < values.size(); ++i) sql += ",?";
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int64(statement, 1, rowid);
    for (size_t i = 0; i < values.size(); ++i) Bind(statement, static_cast<int>(i + 2), values[i]);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  std::vector<int32_t> Order(const std::string& orderBy) {
    std::vector<int32_t> rows;
    // The row number as the last sort term makes the order total, so rows with equal columns have
    // just one right sequence. It ascends even behind descending columns, as the record number
    // must in the indexes under test.
    const std::string sql = "SELECT rowid FROM t ORDER BY " + orderBy + ", rowid";
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return rows;
  }

private:
  // Gives each value a form whose SQLite order is the order expected of the index key: dates
  // become day numbers, times and time stamps integers that grow with time.
  static void Bind(sqlite3_stmt* statement, int at, const TNvxVariant& value) {
    switch (value.Kind()) {
      case kNvxVarNull:
        sqlite3_bind_null(statement, at);
        break;
      case kNvxVarInteger:
        sqlite3_bind_int64(statement, at, value.Integer());
        break;
      case kNvxVarReal:
        sqlite3_bind_double(statement, at, value.Real());
        break;
      case kNvxVarString: {
        const std::string text = NvxUtf16ToUtf8(value.Text());
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The local text is gone before
        // Insert steps the statement, so a mere pointer to it would dangle.
        sqlite3_bind_text(statement, at, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
      }
      case kNvxVarDate:
        sqlite3_bind_int64(statement, at, value.DayNumber());
        break;
      case kNvxVarTime:
        sqlite3_bind_int64(statement, at, value.Ticks() / 10'000);
        break;
      case kNvxVarTimeStamp:
        // The day number is widened before it is multiplied, as 32 bits would not do: day 25
        // already gives 2'160'000'000 milliseconds, above the 32-bit maximum of 2'147'483'647.
        sqlite3_bind_int64(statement, at,
                           int64_t{NvxDateToDayNumber(value.TimeStamp().Date)} * 86'400'000 + value.TimeStamp().Time);
        break;
      default:
        ADD_FAILURE() << "no SQLite value for kind " << value.Kind();
    }
  }

  sqlite3* db_ = nullptr;
};

using Generator = std::function<TNvxVariant(std::mt19937&)>;

// A generator that gives null one time in Chance.
Generator Nullable(Generator values, uint32_t chance = 6) {
  // The null decision takes a random number of its own, and the wrapped generator is not called
  // for a null. The chance is a divisor and must not be 0.
  return [values = std::move(values), chance](std::mt19937& random) {
    return random() % chance == 0 ? Null() : values(random);
  };
}

// Both bounds can come up, and low must not exceed high. A narrow range makes the later index
// columns decide: -3 to 3 has only seven values, so ties are frequent.
Generator Integers(int64_t low, int64_t high) {
  return [low, high](std::mt19937& random) {
    TNvxVariant value;
    value.SetInteger(std::uniform_int_distribution<int64_t>(low, high)(random));
    return value;
  };
}

Generator Reals(std::vector<double> choices) {
  return [choices = std::move(choices)](std::mt19937& random) {
    TNvxVariant value;
    value.SetReal(choices[random() % choices.size()]);
    return value;
  };
}

// Short texts of a few letters in either case, digits and blanks, so that
// equal texts and texts that differ only in case or by a prefix come often.
Generator Texts(size_t longest) {
  return [longest](std::mt19937& random) {
    static constexpr std::u16string_view kChars = u"aAbBcC 09zZ";
    std::u16string text(random() % (longest + 1), u' ');
    for (char16_t& c : text) c = kChars[random() % kChars.size()];
    TNvxVariant value;
    value.SetString(text);
    return value;
  };
}

Generator Dates() {
  return [](std::mt19937& random) {
    TNvxVariant value;
    value.SetDate(NvxDateToDayNumber(NvxPackDate(2020 + static_cast<int32_t>(random() % 3),
                                                  1 + static_cast<int32_t>(random() % 12),
                                                  1 + static_cast<int32_t>(random() % 3))));
    return value;
  };
}

Generator Times() {
  return [](std::mt19937& random) {
    TNvxVariant value;
    const auto hours = static_cast<int64_t>(random() % 5);
    const auto minutes = static_cast<int64_t>(random() % 3);
    value.SetTime(NvxMsToTicks(hours * 3'600'000 + minutes * 59'999));
    return value;
  };
}

Generator Stamps() {
  return [](std::mt19937& random) {
    TNvxVariant value;
    // Three days with four times each give 12 stamps. The latest time, 3 * 7'000'000 = 21'000'000
    // ms, stays below the 86'400'000 ms of a day, so the sum in Bind cannot run into the next day.
    value.SetTimeStamp(NvxMakeTimeStamp(NvxPackDate(2024, 2, 1 + static_cast<int32_t>(random() % 3)),
                                        static_cast<int32_t>(random() % 4) * 7'000'000));
    return value;
  };
}

struct MixColumn {
  dftest::ColumnSpec Spec;
  std::string SqlType;
  Generator Values;
};

struct Mix {
  const char* Name;
  int16_t Level;
  std::vector<MixColumn> Columns;
  // Each index definition with the ORDER BY that gives its order in SQLite.
  std::vector<std::pair<std::string, std::string>> Indexes;
};

// The nullable flag is used twice, for the column and for its generator, so a column declared
// without null is never given one.
MixColumn Col(std::string name, int16_t type, int32_t size, bool nullable, std::string sqlType, Generator values) {
  return {nvxtest::TableColumn(std::move(name), type, size, nullable), std::move(sqlType),
          nullable ? Nullable(std::move(values)) : std::move(values)};
}

// In a definition a leading minus means descending, and the ORDER BY has to say the same by hand.
// At level 5 null sorts below the values, as in SQLite. At level 3 null sorts as 0 and the flag
// decides behind it, hence coalesce and IS NOT NULL: ascending F gives -2.5, null, 0.0, 0.125,
// 3.0, and a descending column turns that round. The part S:5 is matched by the first three
// characters.
std::vector<Mix> Mixes() {
  return {
      {"level 5: numbers, texts, dates; descending and shortened parts",
       5,
       {Col("N", ctLongInt, 0, true, "INTEGER", Integers(-3, 3)),
        Col("S", ctString, 12, true, "TEXT", Texts(6)),
        Col("F", ctFloat, 2, true, "REAL", Reals({-1e300, -1.5, 0.0, 2.25, 7.0, 1e20})),
        Col("D", ctDate, 0, false, "INTEGER", Dates()),
        Col("B", ctBoolean, 0, false, "INTEGER", Integers(0, 1))},
       {{"S, N", "S COLLATE NOCASE, N"},
        {"-N, F", "N DESC, F"},
        {"D, -S, B", "D, S COLLATE NOCASE DESC, B"},
        {"S:5, -F", "substr(S, 1, 3) COLLATE NOCASE, F DESC"}}},
      {"level 3: null flags order last among equal values",
       3,
       {Col("I", ctSmallInt, 0, true, "INTEGER", Integers(-2, 2)),
        Col("S", ctString, 10, false, "TEXT", Texts(5)),
        Col("F", ctFloat, 2, true, "REAL", Reals({-2.5, 0.0, 0.125, 3.0})),
        Col("T", ctTime, 3, false, "INTEGER", Times())},
       {{"S, -I", "S COLLATE NOCASE, coalesce(I, 0) DESC, I IS NOT NULL DESC"},
        {"F, S", "coalesce(F, 0), F IS NOT NULL, S COLLATE NOCASE"},
        {"T, I", "T, coalesce(I, 0), I IS NOT NULL"}}},
      {"level 5: wide texts, 64-bit integers, time stamps",
       5,
       {Col("W", ctWideString, 8, true, "TEXT", Texts(5)),
        Col("H", ctHugeInt, 0, true, "INTEGER", Integers(INT64_MIN + 1, INT64_MAX)),
        Col("Z", ctTimeStamp, 0, true, "INTEGER", Stamps()),
        Col("K", ctHugeInt, 0, false, "INTEGER", Integers(-2, 2))},
       {{"W, -K", "W COLLATE NOCASE, K DESC"},
        {"Z, W", "Z, W COLLATE NOCASE"},
        {"-H", "H DESC"},
        {"K, -Z", "K, Z DESC"}}},
      {"level 1: OEM texts and 6-byte reals",
       1,
       {Col("S", ctString, 8, false, "TEXT", Texts(4)),
        Col("F", ctFloat, 2, false, "REAL", Reals({-1e30, -0.75, 0.0, 0.5, 1.25, 4096.0})),
        Col("I", ctSmallInt, 0, false, "INTEGER", Integers(-5, 5))},
       {{"F, S", "F, S COLLATE NOCASE"}, {"-S, I", "S COLLATE NOCASE DESC, I"}}},
  };
}

class IndexOrderTest : public nvxtest::RelationFilesTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(IndexOrderTest, EveryIndexWalksAsSqliteOrdersTheRows) {
  // The mix is copied because the vector from Mixes() is destroyed at the end of this statement; a
  // reference to the element would dangle.
  const Mix mix = Mixes()[GetParam()];
  SCOPED_TRACE(mix.Name);
  std::vector<dftest::ColumnSpec> specs;
  // An INTEGER PRIMARY KEY column is SQLite's rowid itself, so the number that Insert binds first
  // is the one Order sorts by and returns.
  std::string create = "CREATE TABLE t (id INTEGER PRIMARY KEY";
  for (const MixColumn& column : mix.Columns) {
    specs.push_back(column.Spec);
    create += ", " + column.Spec.Name + " " + column.SqlType;
  }
  FileRelation& table = AddTable(1, "Werte.dat", mix.Level, specs);
  Oracle oracle;
  oracle.Execute(create + ")");

  // A fixed seed for each mix makes the same build draw the same rows on every run, so a failure
  // can be repeated.
  std::mt19937 random(20240611u + static_cast<uint32_t>(GetParam()));
  const auto appendRows = [&](int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
      std::vector<uint8_t> record = table.NewRecord();
      std::vector<TNvxVariant> values;
      for (size_t c = 0; c < mix.Columns.size(); ++c) {
        values.push_back(mix.Columns[c].Values(random));
        // Column numbers start at 1, hence c + 1. A failed ASSERT leaves only this lambda, not the
        // test; the check for 300 rows further down then finds the missing ones.
        ASSERT_EQ(table.SetFieldFromVariant(record.data(), static_cast<int16_t>(c + 1), values.back()),
                  TNvxResult::Success());
      }
      // Append's record number becomes the rowid, so that both sides break ties by the same
      // number.
      oracle.Insert(table.Append(record), values);
    }
  };
  appendRows(150);
  std::vector<uint8_t> slots;
  for (const auto& [definition, orderBy] : mix.Indexes) {
    const TNvxResult created = table.CreateIndexFromText("I" + std::to_string(slots.size()), definition, {}, 0, false);
    ASSERT_TRUE(created.Ok()) << definition << ": " << services->GetErrorText();
    slots.push_back(static_cast<uint8_t>(created.Value()));
  }
  appendRows(150); // these keys go in one by one

  for (size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(mix.Indexes[i].first);
    const std::vector<int32_t> expected = oracle.Order(mix.Indexes[i].second);
    // 150 rows came before the creation and 150 after it. Without this check, two empty lists
    // would pass as equal.
    ASSERT_EQ(expected.size(), 300u);
    EXPECT_EQ(table.Walk(slots[i]), expected);
    // WalkBack is held to the same list as Walk, so it has to return its records turned round into
    // forward order.
    EXPECT_EQ(table.WalkBack(slots[i]), expected);
  }
  EXPECT_EQ(table.ReadLocks + table.WriteLocks + table.ExclusiveLocks, 0);
}

// The end of the range is exclusive: 0 to 3 are the four mixes. A mix added to the list runs only
// when the end grows with it, and an end beyond the list would read past the vector.
INSTANTIATE_TEST_SUITE_P(Mixes, IndexOrderTest, ::testing::Range<size_t>(0, 4));

// More rows than one sorted batch holds (a hundred full pages), with long
// keys so that the batch stays small: the batches and the interleaved
// insertion between them keep the order.
TEST_F(RelationFilesTest, ARebuildOverSeveralBatchesKeepsTheOrder) {
  FileRelation& table = AddTable(1, "Lang.dat", 5, {nvxtest::TableColumn("T", ctString, 250), nvxtest::TableColumn("N", ctLongInt)});
  Oracle oracle;
  oracle.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, T TEXT, N INTEGER)");
  std::mt19937 random(77);
  // At most three characters out of 11 make 1 + 11 + 121 + 1331 = 1464 texts, so 13'000 rows
  // repeat them, and the descending N and the record number have to order the ties.
  const Generator texts = Texts(3);
  for (int32_t n = 0; n < 13'000; ++n) {
    std::vector<uint8_t> record = table.NewRecord();
    const std::vector<TNvxVariant> values{texts(random), Integers(0, 1000)(random)};
    ASSERT_EQ(table.SetFieldFromVariant(record.data(), 1, values[0]), TNvxResult::Success());
    ASSERT_EQ(table.SetFieldFromVariant(record.data(), 2, values[1]), TNvxResult::Success());
    oracle.Insert(table.Append(record), values);
  }
  std::vector<std::pair<int32_t, int32_t>> progress;
  const TNvxResult created = table.CreateIndexFromText(
      "TN", "T, -N", [&](int32_t done, int32_t total) { progress.emplace_back(done, total); }, 0, false);
  ASSERT_TRUE(created.Ok()) << services->GetErrorText();
  const auto slot = static_cast<uint8_t>(created.Value());
  // Guards the premise of the test. With 129 entries a page, a hundred pages hold 12'900 keys and
  // the 13'000 rows need a second batch; from 130 on, one batch would do and the test would no
  // longer reach the step between batches.
  ASSERT_LT(table.GetIndex(slot)->Tree().MaxEntries() * 100, 13'000) << "the rows fill more than one batch";
  EXPECT_EQ(table.Walk(slot), oracle.Order("T COLLATE NOCASE, N DESC"));

  // Progress runs from (0, total) to (total, total), total twice the rows.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), std::make_pair(0, 26'000));
  EXPECT_EQ(progress.back(), std::make_pair(26'000, 26'000));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

} // namespace

namespace {

// -0.0 and 0.0 are one key: a seek for either finds the record holding the
// other, in ascending and descending Float indexes, with and without null
// flags, at both level families.
TEST_F(RelationFilesTest, NegativeAndPositiveZeroAreOneFloatKey) {
  struct Case {
    int16_t Level;
    bool Nullable;
    const char* Definition;
  };
  const Case cases[] = {{5, true, "F"}, {5, true, "-F"}, {5, false, "F"}, {3, true, "-F"}, {3, false, "F"}};
  int32_t table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Definition) + " at level " + std::to_string(c.Level) +
                 (c.Nullable ? " with null flags" : ""));
    ++table;
    FileRelation& relation = AddTable(static_cast<uint8_t>(table), "Null" + std::to_string(table) + ".dat",
                                      c.Level, {nvxtest::TableColumn("F", ctFloat, 2, c.Nullable)});
    const auto recordOf = [&](double value) {
      std::vector<uint8_t> record = relation.NewRecord();
      TNvxVariant variant;
      variant.SetReal(value);
      EXPECT_EQ(relation.SetFieldFromVariant(record.data(), 1, variant), TNvxResult::Success());
      return record;
    };
    for (const double value : {-1.0, 0.0, 1.0}) {
      std::vector<uint8_t> record = recordOf(value);
      relation.Append(record);
    }
    const TNvxResult created = relation.CreateIndexFromText("Z" + std::to_string(table), c.Definition, {}, 0, false);
    ASSERT_TRUE(created.Ok()) << services->GetErrorText();
    const auto slot = static_cast<uint8_t>(created.Value());
    // The two zeros compare equal but differ in their sign bit, so a key made of the raw bits
    // would place them apart.
    std::vector<uint8_t> negativeZero = recordOf(-0.0);
    EXPECT_EQ(relation.FindRecordByKey(negativeZero.data(), slot).Value(), 2) << "-0.0 finds 0.0";

    // A key of -0.0 added after the build lies beside 0.0 and is found as its equal.
    const int32_t added = relation.Append(negativeZero);
    std::vector<uint8_t> zero = recordOf(0.0);
    EXPECT_EQ(relation.FindRecordByKey(zero.data(), slot).Value(), 2);
    // Record 2 is left out of this search, so the equal key it reports has to be that of the added
    // record.
    EXPECT_EQ(relation.FindKeyConflict(zero.data(), slot, 2).Value(), added);
    const std::vector<int32_t> walk = relation.Walk(slot);
    // Descending turns the values round but not the record numbers within a tie: 3 (1.0), then 2
    // and the added record (both zero), then 1 (-1.0).
    const std::vector<int32_t> expected =
        c.Definition[0] == '-' ? std::vector<int32_t>{3, 2, added, 1} : std::vector<int32_t>{1, 2, added, 3};
    EXPECT_EQ(walk, expected);
  }
}

} // namespace
