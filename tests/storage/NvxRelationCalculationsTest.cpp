// Calculations and conditions: the kind registry, the choice of language by
// text and level, check definitions, evaluation over real record buffers,
// and the bounded passes over calculated columns.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxRelationCalculations.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

using nvxtest::TestRelation;

// Slot the fixture's relation is installed in. It has to differ from 0, because the tests read a
// PreparedSlot of 0 as not prepared.
constexpr TNvxRltnIdx kSlot = 3;

class CalculationsTest : public nvxtest::RelationTest {
protected:
  // The columns take the numbers 1 and 2, which Record uses, from the order of the Add calls. The
  // relation is installed in its slot because Prepare is given just a slot number and has to find
  // the columns of a formula through it.
  CalculationsTest() {
    relation.Add(std::make_unique<TNvxStringColumnDef>("Name", 20, kNvxColNullable | kNvxColNullFlag, ctString));
    relation.Add(std::make_unique<TNvxColumnDef>("Menge", kNvxColNullable | kNvxColNullFlag, ctLongInt));
    relation.OpenOrFail();
    relationTables.Install(kSlot, relation);
  }

  // Builds a buffer apart from the relation's own RecordBuffer, so a test can hold several records
  // at once and can tell which one an evaluation has read.
  std::vector<uint8_t> Record(std::string_view name, int32_t menge) {
    std::vector<uint8_t> record = relation.NewRecord();
    relation.SetStringField(record.data(), 1, false, name);
    relation.SetIntegerField(record.data(), 2, false, menge);
    return record;
  }

  TestRelation relation{*services};
};

// ---- the registry

TEST_F(CalculationsTest, TheLanguageFollowsTheMarkAndTheLevel) {
  // Keeps a factory for the SQL kind registered while it lives. Without it CreateForLevel gives
  // null for unmarked text at level 5, and ASSERT_NE would end the test.
  nvxtest::FakeSqlKinds sql;
  struct Case {
    std::u16string_view text;
    int16_t level;
    bool isSql;
    std::u16string_view objectText;
  };
  // A leading @ is taken off and selects the native kind at both levels tried. Text without it is
  // SQL at level 5 and native below: "Menge" is SQL at 5 but native at 4. A lone @ leaves an empty
  // native text.
  const Case cases[] = {{u"@Menge", 5, false, u"Menge"}, {u"Menge", 5, true, u"Menge"}, {u"Menge", 3, false, u"Menge"},
                        {u"@Menge", 3, false, u"Menge"}, {u"Menge", 4, false, u"Menge"}, {u"", 5, true, u""},
                        {u"", 1, false, u""},           {u"@", 5, false, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.text) + " at level " + std::to_string(c.level));
    const auto calculation = TNvxCalculation::CreateForLevel(*services, c.text, c.level);
    ASSERT_NE(calculation, nullptr);
    EXPECT_EQ(calculation->IsSql(), c.isSql);
    EXPECT_EQ(calculation->Text, c.objectText);
    EXPECT_EQ(calculation->PreparedSlot, 0);
    const auto condition = TNvxCondition::CreateForLevel(*services, c.text, c.level);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->IsSql(), c.isSql);
    EXPECT_EQ(condition->Text, c.objectText);
  }
}

TEST_F(CalculationsTest, AKindWithoutFactoryMakesNothing) {
  EXPECT_EQ(TNvxCalculation::CreateOfKind(kNvxSqlKind, *services, u"Menge"), nullptr);
  EXPECT_EQ(TNvxCondition::CreateOfKind(kNvxSqlKind, *services, u"Menge > 1"), nullptr);
  EXPECT_EQ(TNvxCalculation::CreateForLevel(*services, u"Menge", 5), nullptr);
  EXPECT_EQ(TNvxCondition::CreateOfKind(2, *services, u"Menge > 1"), nullptr);
  EXPECT_NE(TNvxCalculation::CreateForLevel(*services, u"@Menge", 5), nullptr);
  {
    nvxtest::FakeSqlKinds sql;
    EXPECT_NE(TNvxCalculation::CreateOfKind(kNvxSqlKind, *services, u"Menge"), nullptr);
  }
  EXPECT_EQ(TNvxCalculation::CreateOfKind(kNvxSqlKind, *services, u"Menge"), nullptr);
}

TEST_F(CalculationsTest, AKindThatCannotRunTableTextsSafelyMakesNothing) {
  static int made = 0;
  const TNvxCalculation::TFactory factory = [](TNvxServices& services, std::u16string_view text) {
    ++made;
    return TNvxCalculation::CreateOfKind(kNvxNativeKind, services, text);
  };
  // Registered with false, the kind gives null and its factory is not even called, so made stays
  // 0. With true the same factory runs once. The counter is static so that the lambda needs no
  // capture.
  TNvxCalculation::RegisterKind(kNvxSqlKind, factory, false);
  EXPECT_EQ(TNvxCalculation::CreateOfKind(kNvxSqlKind, *services, u"Menge"), nullptr);
  EXPECT_EQ(TNvxCalculation::CreateForLevel(*services, u"Menge", 5), nullptr);
  EXPECT_EQ(made, 0);
  TNvxCalculation::RegisterKind(kNvxSqlKind, factory, true); // a later registration replaces it
  EXPECT_NE(TNvxCalculation::CreateOfKind(kNvxSqlKind, *services, u"Menge"), nullptr);
  EXPECT_EQ(made, 1);
  // The registry outlives the test, so a kind left in it would reach later tests such as
  // AKindWithoutFactoryMakesNothing, which expects null.
  TNvxCalculation::UnregisterKind(kNvxSqlKind);
}

TEST_F(CalculationsTest, ACheckDefinitionsCloneOutlivesTheOriginal) {
  auto original = std::make_unique<TNvxCheckDef>(std::string(300, 'c'),
                                                  TNvxCondition::CreateOfKind(kNvxNativeKind, *services, u"Menge > 5"));
  EXPECT_EQ(original->Name().size(), 255u);
  original->Condition().Prepare(kSlot);
  std::unique_ptr<TNvxNamedDef> copy = original->Clone();
  // The original goes away before the clone is used, so a clone that merely pointed to the
  // original's condition would fail here.
  original.reset();
  auto& clone = dynamic_cast<TNvxCheckDef&>(*copy);
  EXPECT_EQ(clone.Name(), std::string(255, 'c'));
  EXPECT_EQ(clone.Condition().Text, u"Menge > 5");
  EXPECT_EQ(clone.Condition().PreparedSlot, 0); // a clone is not prepared
  clone.Condition().Prepare(kSlot);
  const std::vector<uint8_t> record = Record("Meier", 7);
  EXPECT_TRUE(clone.Condition().TestRecord(kSlot, record.data()));
}

// ---- evaluation over record buffers

TEST_F(CalculationsTest, ACalculationEvaluatesTheRecordItIsGiven) {
  const auto calculation = TNvxCalculation::CreateOfKind(kNvxNativeKind, *services, u"Menge");
  calculation->Prepare(kSlot);
  EXPECT_EQ(calculation->PreparedSlot, kSlot);
  EXPECT_EQ(calculation->UsedRelations, RltnSetOf(kSlot));
  relation.SetIntegerField(relation.RecordBuffer(), 2, false, 1); // the relation's own record differs
  const std::vector<uint8_t> record = Record("Meier", 42);
  TNvxVariant value;
  calculation->Evaluate(kSlot, record.data(), value);
  EXPECT_EQ(value.Kind(), kNvxVarInteger);
  EXPECT_EQ(value.Integer(), 42);
  calculation->Unprepare();
  EXPECT_EQ(calculation->PreparedSlot, 0);
  calculation->Unprepare(); // safe when unprepared
}

TEST_F(CalculationsTest, AConditionTestsTheRecordItIsGiven) {
  const auto condition = TNvxCondition::CreateOfKind(kNvxNativeKind, *services, u"Menge > 5 and Name = 'Meier'");
  condition->Prepare(kSlot);
  // One record for each outcome: 7 with the right name passes, 5 fails because the comparison is
  // strict, and 9 passes the number but fails on the name.
  const std::vector<uint8_t> meier = Record("Meier", 7);
  const std::vector<uint8_t> few = Record("Meier", 5);
  const std::vector<uint8_t> other = Record("Schulz", 9);
  EXPECT_TRUE(condition->TestRecord(kSlot, meier.data()));
  EXPECT_FALSE(condition->TestRecord(kSlot, few.data()));
  EXPECT_FALSE(condition->TestRecord(kSlot, other.data()));
  condition->Prepare(kSlot); // preparing again replaces the compiled form
  EXPECT_TRUE(condition->TestRecord(kSlot, meier.data()));
}

TEST_F(CalculationsTest, FailuresReachTheCallerAsEngineErrors) {
  const auto condition = TNvxCondition::CreateOfKind(kNvxNativeKind, *services, u"Menge > 5");
  const std::vector<uint8_t> record = Record("Meier", 7);
  // The errors are caught by hand because code and description are both checked; ADD_FAILURE
  // covers the case that nothing is thrown. Testing unprepared gives code 7 with the formula text,
  // an unknown column gives code 50 with the column's name.
  try {
    condition->TestRecord(kSlot, record.data());
    ADD_FAILURE() << "an unprepared condition was tested";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 7);
    EXPECT_EQ(e.Description(), u"Menge > 5");
  }
  const auto unknown = TNvxCondition::CreateOfKind(kNvxNativeKind, *services, u"Preis > 5");
  try {
    unknown->Prepare(kSlot);
    ADD_FAILURE() << "a condition on an unknown column compiled";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 50);
    EXPECT_EQ(e.Description(), u"Preis");
  }
  EXPECT_EQ(unknown->PreparedSlot, 0);
}

// ---- calculated columns

TEST_F(CalculationsTest, CalculatedColumnsThatNeverSettleStopAfterBoundedPasses) {
  // Three calculated columns and a plain one: the pass limit is worked out from 3, so D must not
  // count. The formulas lack the evaluate-on-post flag, hence the kind kNvxCalcOnWrite alone.
  TestRelation computed(*services, "Rechnung.dat");
  for (const char* name : {"A", "B", "C"}) {
    TNvxColumnDef& def = computed.Add(std::make_unique<TNvxColumnDef>(name, kNvxColCalculation, ctLongInt));
    def.SetCalculation(TNvxCalculation::CreateOfKind(kNvxNativeKind, *services, u"A"));
  }
  computed.Add(std::make_unique<TNvxColumnDef>("D", 0, ctLongInt));
  computed.OpenOrFail();
  ASSERT_EQ(computed.CalcKinds(), kNvxCalcOnWrite);

  int32_t passes = 0;
  // RunPasses repeats the callback while it reports a change. This one reports a change each time,
  // so the limit ends the run with an error, recorded as a negative code with the table name
  // without its extension.
  EXPECT_EQ(computed.RunPasses([&](bool& changed) {
    ++passes;
    changed = true;
    return TNvxResult::Success();
  }),
            TNvxResult::Error(NvxErr::ExpressionTooLongOrDeep));
  EXPECT_EQ(passes, NvxMaxComputePasses(3));
  EXPECT_EQ(services->ErrorCode(), -NvxErr::ExpressionTooLongOrDeep);
  EXPECT_EQ(services->ErrorArg(), "Rechnung");

  passes = 0;
  EXPECT_EQ(computed.RunPasses([&](bool& changed) {
    // Passes 1 and 2 report a change and pass 3 reports none, so the run ends well after three
    // calls.
    changed = ++passes < 3; // a chain of three columns settles
    return TNvxResult::Success();
  }),
            TNvxResult::Success());
  EXPECT_EQ(passes, 3);

  passes = 0;
  EXPECT_EQ(computed.RunPasses([&](bool& changed) {
    changed = true;
    // A failing pass ends the run at once with its own error, although changed is true: the second
    // call returns 55 and no third follows.
    return ++passes == 2 ? TNvxResult::Error(55) : TNvxResult::Success();
  }),
            TNvxResult::Error(55));
  EXPECT_EQ(passes, 2);
}

} // namespace
