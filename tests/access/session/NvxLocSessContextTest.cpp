// Evaluation contexts: which accessor stands for each slot, their saved
// positions, column lookup, and calculations and conditions that evaluate on
// a record of their own without moving the accessor.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/NvxStack.h"
#include "storage/NvxSolver.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_context_test {

using namespace sessiontest;

constexpr uint16_t kAllRights = kNvxOpenRights;

// Opens a session on a temporary folder and then creates and opens three tables in a fixed order.
// Kunden therefore gets slot 1, Artikel slot 2 and Lager slot 3, the numbers the tests below rely
// on. OpenTable is a separate step because CreateTable leaves nothing open.
class ContextTest : public SessionTest {
protected:
  ContextTest() {
    Open(S(), dir.Path().string());
    for (const char* name : {"Kunden", "Artikel", "Lager"}) {
      EXPECT_EQ(S().CreateTable(NewTable(name)), TNvxResult::Success());
      EXPECT_TRUE(S().OpenTable(name, {}, false, false, true, kAllRights).Ok());
    }
  }
  // Returns a reference, so a test can both read a fake accessor's position and overwrite it.
  static int32_t& PositionOf(TNvxAccessor* Accessor) { return FakeAccessor::Of(*Accessor).RecordNo; }
};

TEST_F(ContextTest, TheFirstAccessorIsPrimaryAndRemovingASlotKeepsThePrimary) {
  TNvxDbContext context(S(), 0);
  context.AddAccessor(NewFakeAccessor(S(), 2));
  context.AddAccessor(NewFakeAccessor(S(), 3));
  context.AddAccessor(NewFakeAccessor(S(), 1));
  // The slots were added as 2, 3, 1, so the primary slot follows the order of adding, not the
  // lowest number.
  EXPECT_EQ(context.PrimarySlot(), 2);
  EXPECT_EQ(context.Count(), 3);
  // AccessorAt counts from 0 in the order of adding, so index 1 is the accessor for slot 3.
  EXPECT_EQ(FakeAccessor::Of(*context.AccessorAt(1)).Slot(), 3);
  EXPECT_THROW(context.AddAccessor(NewFakeAccessor(S(), 3)), EhvPreconditionFailed)
      << "a second accessor for a slot would be lost";
  EXPECT_EQ(context.Count(), 3);

  context.RemoveSlot(2);
  EXPECT_EQ(context.PrimarySlot(), 2) << "the caller chooses a new primary slot";
  EXPECT_EQ(context.PrimaryAccessor(), nullptr);
  EXPECT_EQ(context.Count(), 2);
  EXPECT_EQ(context.IndexOfSlot(3), 0);
  EXPECT_EQ(context.IndexOfSlot(1), 1);
  // A slot without an accessor yields Count(), here 2, one past the last valid index. Callers must
  // compare with Count() before using the index.
  EXPECT_EQ(context.IndexOfSlot(2), context.Count());
  TNvxRltnSet slots;
  context.GetSlotSet(slots);
  TNvxRltnSet expected = RltnSetOf(1);
  RltnSetInclude(expected, 3);
  EXPECT_EQ(slots, expected);
}

TEST_F(ContextTest, ABorrowedAccessorIsNeverFreedByTheContext) {
  // Taken as a baseline because the session may already hold fake accessors of its own. The checks
  // below look only at the difference.
  const int32_t before = FakeAccessor::live;
  TNvxAccessorPtr own = NewFakeAccessor(S(), 1);
  {
    TNvxDbContext context(S(), 0);
    context.AddBorrowedAccessor(*own);
    context.AddAccessor(NewFakeAccessor(S(), 2));
    context.Detach();
    EXPECT_EQ(context.Count(), 0);
    EXPECT_EQ(context.PrimarySlot(), 1) << "Detach keeps the primary slot";
    // The one left over is the borrowed accessor. Detach has already freed the accessor for slot
    // 2, which the context owned.
    EXPECT_EQ(FakeAccessor::live, before + 1);
  }
  EXPECT_EQ(FakeAccessor::live, before + 1);
}

TEST_F(ContextTest, PoppingTheStateRestoresEveryPositionAndRefusesAnotherSetOfAccessors) {
  TNvxStack& stack = S().Services().Stack();
  TNvxDbContext context(S(), 0);
  // Gives the context an accessor named "Kopie" for each of the three open tables and makes slot 3
  // primary.
  context.FillFromSession(3, "Kopie");
  ASSERT_EQ(context.Count(), 3);
  EXPECT_EQ(context.PrimarySlot(), 3);
  EXPECT_EQ(FakeAccessor::Of(*context.AccessorBySlot(1)).Name(), "Kopie");
  // The positions 10, 20 and 30 differ, so restoring one slot's position into another would show.
  for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) PositionOf(context.AccessorBySlot(slot)) = 10 * slot;

  context.PushState(stack);
  // The positions and the primary slot are both spoiled here, so the checks after PopState can
  // pass only if it really restores them.
  for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) PositionOf(context.AccessorBySlot(slot)) = -1;
  context.SetPrimarySlot(1);
  context.PopState(stack);
  for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) EXPECT_EQ(PositionOf(context.AccessorBySlot(slot)), 10 * slot);
  EXPECT_EQ(context.PrimarySlot(), 3);
  EXPECT_TRUE(stack.IsEmpty());

  context.PushState(stack);
  // The saved state covers slots 1, 2 and 3, but the context holds only 1 and 3 once slot 2 is
  // removed. PopState has to notice this before it takes a block off the stack, so the count must
  // stay the same.
  const size_t blocks = stack.Count();
  context.RemoveSlot(2);
  EXPECT_THROW(context.PopState(stack), ENvxStackError);
  EXPECT_EQ(stack.Count(), blocks) << "the saved state stays for its rightful owner";
}

TEST_F(ContextTest, AColumnIsFoundInTheContextOrThroughTheColumnThatReadsIt) {
  TNvxDbContext context(S(), 0);
  context.AddAccessor(NewFakeAccessor(S(), 2));
  context.AddAccessor(NewFakeAccessor(S(), 3));
  int16_t column = 0;
  TNvxRltnIdx slot = 0;
  ASSERT_TRUE(context.FindColumn("Nr", false, column, slot));
  EXPECT_EQ(slot, 2) << "a bare name: the lowest slot that has it";
  ASSERT_TRUE(context.FindColumn("Lager.Nr", false, column, slot));
  EXPECT_EQ(slot, 3);
  EXPECT_FALSE(context.FindColumn("Kunden.Nr", false, column, slot)) << "Kunden is not in the context";
  // A column of slot 3 that is read from Kunden.Nr stands for it.
  TNvxColumnDef& reader = *S().RelationBySlot(3)->GetColumnDef(2);
  // Column 3 of slot 1 is Kunden.Nr. The lookup below must answer with the column that reads it,
  // column 2 of slot 3, and not with the source column's own numbers.
  reader.SourceSlot = 1;
  reader.SourceColumn = 3;
  ASSERT_TRUE(context.FindColumn("Kunden.Nr", true, column, slot));
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(column, 2);
}

// A calculation whose compiling notes the primary slot it saw (and fails when
// asked to) and whose evaluation notes the buffer it saw in its slot.
class ProbeCalculation final : public TNvxContextCalculation {
public:
  using TNvxContextCalculation::TNvxContextCalculation;
  bool IsSql() const override { return false; }
  void Unprepare() override {}
  void PrepareInContext(TNvxDbContext& Context) override {
    // Noted before the failure is raised, so the primary slot is recorded even for a compile that
    // fails.
    SeenPrimary = Context.PrimarySlot();
    if (Fail) NvxRaiseEngineError(25, u"probe");
  }
  void EvaluateInContext(TNvxDbContext& Context, TNvxVariant& Value) override {
    // PreparedSlot comes from the last Prepare, so the calculation must be prepared before it is
    // evaluated, and the context must have an accessor for that slot.
    SeenBuffer = FakeAccessor::Of(*Context.AccessorBySlot(PreparedSlot)).Buffer();
    Value.SetInteger(1);
  }
  TNvxRltnIdx SeenPrimary = 0;
  // Kept only to compare addresses; the probe neither owns nor reads the buffer.
  uint8_t* SeenBuffer = nullptr;
  bool Fail = false;
};

TEST_F(ContextTest, ACalculationCompilesForItsSlotAndEvaluatesOnItsOwnRecord) {
  TNvxDbContext& context = S().DefaultContext();
  ASSERT_EQ(context.PrimarySlot(), 1);
  ProbeCalculation calculation(S().Services(), u"Nr");
  calculation.Prepare(3);
  EXPECT_EQ(calculation.SeenPrimary, 3);
  EXPECT_EQ(context.PrimarySlot(), 1) << "the primary slot comes back";
  calculation.Fail = true;
  EXPECT_THROW(calculation.Prepare(2), ENvxEngine);
  EXPECT_EQ(context.PrimarySlot(), 1) << "also when compiling fails";
  calculation.Fail = false;
  // The failed attempt was for slot 2, so the calculation is prepared for slot 3 again before it
  // is evaluated there.
  calculation.Prepare(3);

  FakeAccessor& accessor = FakeAccessor::Of(*S().DefaultAccessor(3));
  uint8_t own = 0;
  // Only the address of this byte matters. It differs from that of the record below, so the test
  // can tell whether the accessor was switched to the record and back.
  accessor.SetBufferPointer(&own);
  const int32_t position = accessor.RecordNo;
  uint8_t record[16] = {};
  TNvxVariant value;
  calculation.Evaluate(3, record, value);
  EXPECT_EQ(calculation.SeenBuffer, record);
  EXPECT_EQ(accessor.Buffer(), &own) << "the accessor gets its buffer back";
  EXPECT_EQ(accessor.RecordNo, position);
  EXPECT_EQ(value.Integer(), 1);

  // The evaluator's own context, when it has one, is the one in force.
  TNvxDbContext other(S(), 0);
  other.AddAccessor(NewFakeAccessor(S(), 3));
  // SwapContext hands back the context that was in force. It must be put back before this test
  // ends, because other is a local object and the solver would otherwise keep a pointer to it.
  TNvxDbContext* previous = S().Solver()->SwapContext(&other);
  EXPECT_EQ(&calculation.GetContext(), &other);
  calculation.Evaluate(3, record, value);
  EXPECT_EQ(FakeAccessor::Of(*other.AccessorBySlot(3)).Buffer(), nullptr);
  S().Solver()->SwapContext(previous);
  EXPECT_THROW(calculation.EvaluateForRecord(2, record, value, other), ENvxEngine) << "no accessor for slot 2";
}

} // namespace loc_sess_context_test
} // namespace
