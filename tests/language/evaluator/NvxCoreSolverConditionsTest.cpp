// Conditions on a small database of real table files: the three-valued logic
// in every truth mode, level pairs, the skip markers the first run inserts,
// key ranges derived for an index (never dropping a record), and the record
// loops over the primary table.

#include <random>
#include <set>

#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::Word;

class ConditionTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override { MakeTables(); }

  // Kunden records: name, price (none for a negative one) and quantity.
  int32_t Customer(std::string_view Name, double Price, int64_t Quantity) {
    std::map<int16_t, TNvxVariant> values{{2, nvxtest::Text(Name)}, {7, nvxtest::Int(Quantity)}};
    if (Price >= 0) values[6] = nvxtest::Real(Price);
    return AddRecord(kKunden, values);
  }
  nvxtest::TableAccessor& Kunden() { return session.Accessor(kKunden); }
  void SetVariable(int32_t Number, const TNvxVariant& Value) {
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(Number), Value), 0);
  }
  // The records that meet a condition: visiting every record of the table,
  // or as a filter does it, on the index the condition narrows best.
  std::set<int32_t> Matching(std::string Code, bool Narrow, uint8_t* Rating = nullptr) {
    std::set<int32_t> found;
    nvxtest::TableAccessor& kunden = Kunden();
    kunden.PushState();
    kunden.SetAccessPath(kNvxPhysicalPath, 255);
    if (Narrow) kunden.ChooseIndexForCondition(Code);
    if (Rating != nullptr) *Rating = kunden.HasRange() ? evaluator->GetStateFlag() : 0;
    for (int16_t step = kunden.First(); step == 0; step = kunden.Next()) {
      int16_t error = 0;
      if (Holds(Code, TNvxCoreSolver::kModeRun, &error)) found.insert(kunden.RecordNo());
      EXPECT_EQ(error, 0);
    }
    kunden.PopState();
    return found;
  }
  std::set<int32_t> Scanned(std::string Code) { return Matching(std::move(Code), false); }
  std::set<int32_t> Filtered(std::string Code, uint8_t* Rating = nullptr) {
    return Matching(std::move(Code), true, Rating);
  }
  void CreateIndex(std::string_view Name, std::string_view Definition) {
    const TNvxResult made = Table(kKunden).CreateIndexFromText(Name, Definition, {}, 0, false);
    ASSERT_TRUE(made.Ok()) << Name << ": " << services->GetErrorText();
  }
};

TEST_F(ConditionTest, ThreeValuedLogicInEveryTruthMode) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  // The flags in truth mode 3 (run), 2 (false excludes) and 0 (check). Outside
  // the run pass x is undecided; the truth tables then decide the lists.
  const struct {
    std::u16string Source;
    int64_t X;
    bool Run, Pretest, Check;
  } cases[] = {
      {u"x = 1", 1, true, true, true},
      {u"x = 1", 2, false, true, true},
      {u"x = 1 and 2 = 2", 1, true, true, false},
      {u"x = 1 and 2 = 3", 1, false, false, false},
      {u"x = 1 or x = 2", 2, true, true, true},
      {u"x = 1 or x = 2", 3, false, true, true},
      {u"x = 1 or 2 = 2", 3, true, true, true},
      {u"not x = 1", 1, false, true, true},
      {u"not (x = 1 or x = 2)", 3, true, true, true},
      {u"x from 1 upto 3", 2, true, true, true},
      {u"x from 1 upto 3", 4, false, true, true},
      {u"x in [1, 2, 3]", 3, true, true, true},
      {u"x in [1, 2, 3]", 5, false, true, true},
      {u"x", 0, false, true, true},
      {u"x", 5, true, true, true},
      {u"x <> 1", 1, false, true, true},
      {u"x >= 1 and x <= 1", 1, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source) + " with x = " + std::to_string(c.X));
    SetVariable(x, nvxtest::Int(c.X));
    std::string code = Compiled(c.Source);
    int16_t error = 0;
    EXPECT_EQ(Holds(code, 3, &error), c.Run);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Holds(code, 2, &error), c.Pretest);
    EXPECT_EQ(Holds(code, 0, &error), c.Check);
    EXPECT_EQ(error, 0);
  }
}

TEST_F(ConditionTest, TextOperators) {
  const struct {
    std::u16string Source;
    bool Holds;
  } cases[] = {
      {u"'Müllerstraße' like 'mü*str?ße'", true}, {u"'Müller' like 'Me*'", false},
      {u"'Müller' has 'ül'", true},              {u"'Müller' has 'ÜL'", false},
      {u"'Robert' similar 'Rupert'", true},       {u"'Robert' similar 'Rubin'", false},
      {u"'Mayer' ähnlich 'Meier'", true},         {u"'abc' = 'ABC'", false},
  };
  for (const auto& c : cases) {
    std::string code = Compiled(c.Source);
    int16_t error = 0;
    EXPECT_EQ(Holds(code, 3, &error), c.Holds) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(error, 0) << NvxUtf16ToUtf8(c.Source);
  }
  // The session's comparison flags: without CaseSensitive texts compare without case.
  services->CompareFlags = TNvxCollateFlags::None;
  std::string code = Compiled(u"'abc' = 'ABC'");
  EXPECT_TRUE(Holds(code, 3));
}

TEST_F(ConditionTest, ABracketOpeningTheLeftOperandIsAnExpression) {
  const int32_t meier = Customer("Meier", 20, 1);
  const int32_t nagel = Customer("Nagel", 3, 2);
  const int32_t ost = Customer("Ost", 4.5, 5);
  const std::set<int32_t> all{meier, nagel, ost};
  const struct {
    std::u16string Source;
    std::set<int32_t> Records;
  } cases[] = {
      {u"(Preis - 1) > 3", {meier, ost}},
      {u"((Menge + 1)) = 2", {meier}},
      {u"((1 + 1)) = 2", all},
      {u"not (Preis - 1) > 3", {nagel}},
      {u"(Preis - 1) > 3 and (Menge) = 1", {meier}},
      {u"((Preis - 1) > 3 or Menge = 2)", all},
      {u"(Menge * 2) in [4, 10]", {nagel, ost}},
      {u"(Preis > 10)", {meier}},
      {u"(Preis > 10 or (Menge - 1) * 2 = 8)", {meier, ost}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    EXPECT_EQ(Scanned(Compiled(c.Source)), c.Records) << "free-form";
    EXPECT_EQ(Scanned(Condition(c.Source)), c.Records) << "grammar";
  }
  const auto counted = Eval(u"CountRecs((Preis - 1) > 3)");
  EXPECT_EQ(counted.Error, 0);
  EXPECT_EQ(counted.Value.Integer(), 2);
}

TEST_F(ConditionTest, SimilarNeedsASoundexCodeOnBothSides) {
  // A text without Latin letters has no code: it is similar to nothing, itself included.
  const struct {
    std::u16string Source;
    bool Holds;
  } cases[] = {
      {u"'Robert' similar 'Rupert'", true}, {u"'123' similar '456'", false},
      {u"'Привет' similar '日本'", false},   {u"'' similar ''", false},
      {u"'Robert' similar '123'", false},   {u"'--' ähnlich '--'", false},
  };
  for (const auto& c : cases) {
    std::string code = Compiled(c.Source);
    int16_t error = 0;
    EXPECT_EQ(Holds(code, 3, &error), c.Holds) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(error, 0) << NvxUtf16ToUtf8(c.Source);
  }
}

TEST_F(ConditionTest, EmptyConditionIsTrueWithLevelZero) {
  std::string empty;
  uint16_t levels = 77;
  int16_t error = 5;
  EXPECT_TRUE(Holds(empty, 3, &error, &levels));
  EXPECT_EQ(levels, 0);
  EXPECT_EQ(error, 0);
}

TEST_F(ConditionTest, LevelPairsFollowTheOutcome) {
  Customer("Meier", 20, 1);
  ASSERT_EQ(Kunden().First(), 0);
  // The field reads the primary slot, the first of the context: level 1.
  std::string holds = Compiled(u"Preis > 10");
  std::string fails = Compiled(u"Preis > 30");
  uint16_t levels = 0;
  EXPECT_TRUE(Holds(holds, 3, nullptr, &levels));
  EXPECT_EQ(levels, 0x0100); // true depends on level 1
  EXPECT_FALSE(Holds(fails, 3, nullptr, &levels));
  EXPECT_EQ(levels, 0x0001); // false depends on level 1
  // A negated bracket swaps the two bytes of its pair.
  std::string either = Compiled(u"(Preis > 10 or Menge > 5)");
  std::string negated = Compiled(u"not (Preis > 10 or Menge > 5)");
  uint16_t plain = 0;
  uint16_t swapped = 0;
  Holds(either, 3, nullptr, &plain);
  Holds(negated, 3, nullptr, &swapped);
  EXPECT_EQ(swapped, static_cast<uint16_t>((plain >> 8) | (plain << 8)));
}

TEST_F(ConditionTest, FirstRunInsertsSkipMarkers) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  SetVariable(x, nvxtest::Int(1));
  std::string code = Compiled(u"x = 1 and x < 5 and x > 0");
  const size_t before = code.size();
  EXPECT_TRUE(Holds(code, 3));
  EXPECT_EQ(code.size(), before + 6); // one marker per gap
  const std::string patched = code;
  EXPECT_TRUE(Holds(code, 3));
  EXPECT_EQ(code, patched); // patched once
  SetVariable(x, nvxtest::Int(7));
  EXPECT_FALSE(Holds(code, 3));

  // With a marker a decided left operand skips the right one, an error in it included.
  std::string guarded = Compiled(u"x = 2 and 1 div 0 = 1");
  int16_t error = 0;
  SetVariable(x, nvxtest::Int(1));
  EXPECT_FALSE(Holds(guarded, 3, &error));
  EXPECT_EQ(error, 178); // no marker yet: the right operand ran
  EXPECT_EQ(guarded.size(), Compiled(u"x = 2 and 1 div 0 = 1").size()); // nothing inserted after an error
  std::string marked = Condition(u"x = 2 and 1 div 0 = 1");
  EXPECT_FALSE(Holds(marked, 3, &error));
  EXPECT_EQ(error, 0);
  // An or-list decided by a true left operand skips likewise.
  std::string either = Condition(u"x = 1 or 1 div 0 = 1");
  EXPECT_TRUE(Holds(either, 3, &error));
  EXPECT_EQ(error, 0);
}

TEST_F(ConditionTest, DamagedConditionsReportTheirError) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  SetVariable(x, nvxtest::Int(1));
  // "from" without "upto", and code left after a complete condition.
  std::string noUpper = CodeBytes({255}) + Word(x) + CodeBytes({127, 68, 1, 68, 2});
  std::string leftOver = CodeBytes({255}) + Word(x) + CodeBytes({130, 68, 1, 41});
  std::string noValue = CodeBytes({255}) + Word(x) + CodeBytes({130});
  int16_t error = 0;
  uint16_t levels = 0;
  EXPECT_FALSE(Holds(noUpper, 3, &error, &levels));
  EXPECT_EQ(error, 48);
  EXPECT_EQ(levels, 0);
  Holds(leftOver, 3, &error);
  EXPECT_EQ(error, 56);
  EXPECT_EQ(services->ErrorCode(), -56);
  Holds(noValue, 3, &error);
  EXPECT_EQ(error, 41);
}

TEST_F(ConditionTest, StarredEqualityRatesAsPrefixRange) {
  CreateIndex("ByName", "Name");
  for (const char* name : {"Meier", "Mühle", "Müller", "MÜLLERS", "Nagel"}) Customer(name, 1, 1);
  services->CompareFlags = TNvxCollateFlags::Prefix; // without case
  std::string code = Compiled(u"Name = 'Mül*'");
  nvxtest::TableAccessor& kunden = Kunden();
  kunden.SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(Table(kKunden).FindIndex("ByName").Value()));
  evaluator->SetRangeFlag(true);
  evaluator->ResetStateFlag();
  EXPECT_EQ(evaluator->TestCondition(0, code, 0), 0);
  evaluator->SetRangeFlag(false);
  EXPECT_EQ(evaluator->GetStateFlag(), 3);
  ASSERT_TRUE(kunden.HasRange());
  // From the text without the star to the text followed by characters 127.
  TNvxVariant low, high;
  Table(kKunden).GetKeyFieldValue(kunden.RangeStart().data(), kunden.IndexNo(), low, 2, 2);
  Table(kKunden).GetKeyFieldValue(kunden.RangeEnd().data(), kunden.IndexNo(), high, 2, 2);
  EXPECT_EQ(low.Text(), u"Mül");
  EXPECT_EQ(high.Text().substr(0, 4), std::u16string(u"Mül\x7F"));
  EXPECT_EQ(Filtered(Compiled(u"Name = 'Mül*'")), (std::set<int32_t>{3, 4}));
}

// Filters with a key range return exactly the records of a full scan, and
// visit fewer where the condition narrows.
TEST_F(ConditionTest, NarrowedFiltersMatchAFullScan) {
  CreateIndex("ByName", "Name");
  CreateIndex("ByPrice", "Preis");
  CreateIndex("ByNameQuantity", "Name, Menge");
  CreateIndex("ByQuantityDown", "-Menge");
  std::mt19937 random(20261212);
  const char* names[] = {"Meier", "meier", "Mayer", "Müller", "MÜLLER", "Mueller", "Mühle", "Möller",
                         "Nagel", "Abel",  "Zorn",  "Ärger",  "arg",    "Straße", "Strasse", "Strassa",
                         "Mü",    "Þorn",  "þing"};
  for (int i = 0; i < 400; ++i) {
    const double price = random() % 10 == 0 ? -1.0 : static_cast<double>(random() % 10000) / 100.0;
    Customer(names[random() % std::size(names)], price, static_cast<int64_t>(random() % 10));
  }
  const std::u16string conditions[] = {
      u"Preis > 50",
      u"Preis >= 10 and Preis < 20",
      u"Preis from 10 upto 30",
      u"Preis = 12.5",
      u"Name = 'Müller'",
      u"Name like 'mü*'",
      u"Name like 'M?ier'",
      u"Name = 'Mül*'",
      u"Name < 'N'",
      u"Name < 'n'",
      u"Name > 'a'",
      u"Name < 'Mü*'",
      u"Name > 'Mü*'",
      u"Name like 'þ*'",
      u"Name >= 'M' and Menge = 3",
      u"Name = 'Meier' and Menge > 5",
      u"Menge = 4",
      u"Menge < 2",
      u"Preis < 5 or Menge > 8",
      u"not Preis > 10",
      u"Name similar 'Müller'",
      u"Name = 'Straße'",
      u"Name > 'Straße'",
  };
  int32_t narrowed = 0;
  for (const TNvxCollateFlags flags : {TNvxCollateFlags::None, TNvxCollateFlags::CaseSensitive,
                                       TNvxCollateFlags::Prefix, TNvxCollateFlags::SharpSAsS}) {
    services->CompareFlags = flags;
    for (const std::u16string& condition : conditions) {
      SCOPED_TRACE(NvxUtf16ToUtf8(condition) + " with flags " + std::to_string(static_cast<int>(flags)));
      const std::string code = Compiled(condition);
      Kunden().Visits = 0;
      const std::set<int32_t> all = Scanned(code);
      const int32_t fullVisits = Kunden().Visits;
      Kunden().Visits = 0;
      uint8_t rating = 0;
      EXPECT_EQ(Filtered(code, &rating), all);
      EXPECT_LE(Kunden().Visits, fullVisits);
      if (rating > 0 && Kunden().Visits < fullVisits) ++narrowed;
      // The record loop over the table counts the same records.
      const auto counted = Eval(u"CountRecs(" + condition + u")");
      EXPECT_EQ(counted.Error, 0);
      EXPECT_EQ(counted.Value.Integer(), static_cast<int64_t>(all.size()));
    }
  }
  EXPECT_GT(narrowed, 30); // most conditions visit fewer records under some flags
}

TEST_F(ConditionTest, RecordLoopsOverThePrimaryTable) {
  for (const auto& [name, price] : {std::pair{"Abel", 5.0}, {"Meier", 15.0}, {"Nagel", 25.0}}) Customer(name, price, 1);
  ASSERT_EQ(Kunden().GoToRecord(2), 0);
  const struct {
    std::u16string Source;
    std::string Value;
  } cases[] = {
      {u"CountRecs(Preis > 10)", "2"}, {u"Exists(Preis > 20)", "1"}, {u"Exists(Preis > 30)", "0"},
      {u"SumRecs(Preis)", "45"},       {u"Sel(Preis > 10)", "1"},    {u"Sel(Preis > 20)", "0"},
  };
  for (const auto& c : cases) {
    const auto run = Eval(c.Source);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(run.Value.ToString(), c.Value) << NvxUtf16ToUtf8(c.Source);
    // The check pass reads no records: Integer 0, deferred.
    const auto check = Eval(c.Source, TNvxCoreSolver::kModeCheck);
    EXPECT_EQ(check.Error, -1);
    EXPECT_EQ(check.Value.Integer(), 0);
  }
  // The loop puts the accessor back where it stood, and releases its lock.
  EXPECT_EQ(Kunden().RecordNo(), 2);
  EXPECT_EQ(Kunden().SavedStates(), 0u);
  EXPECT_EQ(Table(kKunden).ReadLocks, 0);

  // LoopRecs runs the statistics over the records that meet its condition.
  const std::string sum = Compiled(u"Sum(Preis)");
  ASSERT_EQ(static_cast<uint8_t>(sum[0]), 255);
  const auto loop = Eval(u"LoopRecs(Preis > 10)");
  EXPECT_EQ(loop.Error, 0);
  TNvxVariant total;
  int16_t level = 0;
  store->GetValue(static_cast<uint16_t>(static_cast<uint8_t>(sum[1]) | (static_cast<uint8_t>(sum[2]) << 8)), 3, level,
                  total);
  EXPECT_EQ(total.ToFloat(), 40.0);

  // Loops over linked tables wait for the SQL engine's execution plan.
  EXPECT_EQ(Eval(u"CountRecs(Auftraege.Betrag > 1)").Error, 187);
}

} // namespace
