/*
 * Checks how statistic functions and user aggregates in a variable store take in records and are
 * reset. A test declares functions under byte-coded keys, puts field values into the scripted
 * evaluator's Record and runs AccumulateStatistics, which calls back into the evaluator for the
 * argument codes; the totals are then read from the functions themselves. Record is shared by all
 * functions and keeps a field until it is overwritten, so one pass can feed functions over
 * different fields. Declaration order matters in several tests, because a pass visits the
 * functions in slot order and its result depends on which comes last or fails first.
 */
#include "language/variables/NvxVarsStatistics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

// An evaluator that runs scripted code instead of compiled code:
//   255 lo hi   the current record's value of field n (Nothing when it has none)
//   'S'         a user aggregate's step: counts the steps of its object, yields the count
//   'R'         a user aggregate's start: sets the count of its object to 0
//   'N'         accumulates again from within the pass, then yields 0
//   'E'         fails with error 46
//   'F'         frees the store's variable FreedByCode, then yields 1
// A condition "255 lo hi" holds when that field is not 0.
class ScriptedSolver final : public nvxtest::ValueSolver {
public:
  explicit ScriptedSolver(TNvxCoreVariables& Store) : store_(Store) {}

  // Field number to value. A field without an entry reads as Nothing, so a test need not set the
  // fields it does not use.
  std::map<int, TNvxVariant> Record;
  std::map<int32_t, int64_t> Steps; // per object handle
  // One entry per 'S' or 'R' executed, so its length also tells how many steps and starts ran.
  std::vector<bool> ActionsSeen;
  // Starts at -1 so that a 0 proves the nested pass was really called and came back.
  int16_t NestedResult = -1;
  TNvxRltnSet NestedSet{};
  // Must hold the variable's number before a pass reaches an 'F'.
  int32_t FreedByCode = 0;

  // Position counts from 1 and points at the instruction to run. On success it is left just behind
  // that instruction, which lets the caller find what follows, such as the comma in a Pick's
  // argument.
  int16_t Execute(int32_t ObjectHandle, std::string& Code, uint16_t&, TNvxVariant& Value, uint8_t Mode,
                  int32_t& Position) override {
    EXPECT_EQ(Mode, 3);
    const auto op = static_cast<uint8_t>(Code.at(size_t(Position - 1)));
    switch (op) {
    case 255: {
      // As Position counts from 1, Code.at(Position) is already the byte after the 255. Low byte
      // first: the bytes 2 and 1 give 2 | 1 << 8 = 258. The casts keep bytes from 128 up from
      // turning negative where char is signed.
      const int field = static_cast<uint8_t>(Code.at(size_t(Position))) | static_cast<uint8_t>(Code.at(size_t(Position + 1))) << 8;
      Position += 3;
      // Uses find, since operator[] would add an empty entry for a field that should read as
      // Nothing.
      const auto found = Record.find(field);
      if (found == Record.end()) {
        Value.SetNull();
      } else {
        Value = found->second;
      }
      return 0;
    }
    case 'S':
      ActionsSeen.push_back(ActionsAllowed());
      // A handle not seen before starts at 0 in the map, so its first step yields 1.
      Value.SetInteger(++Steps[ObjectHandle]);
      break;
    case 'R':
      ActionsSeen.push_back(ActionsAllowed());
      Steps[ObjectHandle] = 0;
      // Yields -1, a value no count can have, so a test can tell whether the start code's result
      // leaked into the aggregate.
      Value.SetInteger(-1);
      break;
    case 'N':
      // Runs while the outer pass is still evaluating this argument, with the same store and
      // evaluator.
      NestedResult = AccumulateStatistics(store_, *this, NestedSet);
      Value.SetInteger(0);
      break;
    case 'E': return 46;
    case 'F':
      store_.FreeVariable(FreedByCode);
      Value.SetInteger(1);
      break;
    // Reports a test failure as well as an error, so a wrong Position or a damaged code does not
    // pass for an expected failure.
    default: ADD_FAILURE() << "unexpected code " << int(op); return 41;
    }
    // Reached by the one-byte instructions; the field instruction has moved Position by 3 and
    // returned above.
    ++Position;
    return 0;
  }

  // Runs the condition as a code of its own from position 1. Nothing is not of the Integer kind,
  // so a condition on a missing field does not hold.
  bool EvaluateCondition(int32_t, std::string& Code, uint16_t&, int16_t& Error, uint8_t) override {
    Error = 0;
    int32_t position = 1;
    uint16_t level = 0;
    TNvxVariant value;
    Execute(0, Code, level, value, 3, position);
    return value.Kind() == kEasyTypeInteger && value.Integer() != 0;
  }

  // The answer is 1 for less, 2 for equal and 3 for the rest: 5 against 9 gives 1, 9 against 5
  // gives 3.
  int16_t CompareVariants(const TNvxVariant& Left, const TNvxVariant& Right, TNvxCollateFlags) override {
    const long double l = Left.ToFloat();
    const long double r = Right.ToFloat();
    return l < r ? 1 : l == r ? 2 : 3;
  }

private:
  // Borrowed, not owned: 'N' starts a pass over it and 'F' frees one of its variables, so the
  // store must outlive the evaluator.
  TNvxCoreVariables& store_;
};

// The reverse of what Execute reads: Field(1) is the bytes 255, 1, 0. Building the string from a
// character list keeps the zero byte, which a C string would end at.
std::string Field(int N) { return {static_cast<char>(255), static_cast<char>(N & 0xFF), static_cast<char>(N >> 8)}; }

// The key of a statistic function over an argument code.
std::string Key(uint8_t Function, uint8_t Level, const std::string& Argument) {
  // Three bytes of prefix, then the argument code unchanged. Level 0 is a real zero byte in the
  // key, kept because the string is built from a list.
  return std::string{static_cast<char>(227), static_cast<char>(Function), static_cast<char>(Level)} + Argument;
}

using nvxtest::IntValue;
using nvxtest::NullValue;

class Statistics : public nvxtest::StoreTest {
protected:
  std::unique_ptr<ScriptedSolver> scripted; // made once the language has started
  ScriptedSolver& solver() { return *scripted; }
  // The same slot that Declare uses as its default dependency, so functions declared without
  // further arguments take part in Feed's passes.
  TNvxRltnSet tables = RltnSetOf(2);

  void SetUp() override {
    StoreTest::SetUp();
    scripted = std::make_unique<ScriptedSolver>(store);
  }
  // The evaluator refers to the store and therefore goes first.
  void TearDown() override {
    scripted.reset();
    StoreTest::TearDown();
  }

  // The reference points into a variable the store owns and ends when that variable is freed or
  // replaced. The same key can be declared again and gives a function of its own, which the tests
  // with two equal counts build on.
  TNvxStatisticFunction& Declare(uint8_t Function, uint16_t Type, uint8_t Level = 0, const std::string& Argument = Field(1),
                                 TNvxRltnSet Dependencies = RltnSetOf(2)) {
    const int32_t number = store.DeclareStatisticFunction(Key(Function, Level, Argument), Type, Dependencies);
    EXPECT_GT(number, 0);
    return *static_cast<TNvxStatisticFunction*>(store.GetVariable(number));
  }

  // Puts records out: field 1 takes each value in turn.
  void Feed(const std::vector<TNvxVariant>& Values) {
    for (const TNvxVariant& v : Values) {
      solver().Record[1] = v;
      // A negative result is a failing argument. A positive one, such as an overflow in a Sum, is
      // let through here, so tests that care about it call the pass themselves.
      ASSERT_GE(AccumulateStatistics(store, solver(), tables), 0);
    }
  }

  static int64_t IntOf(const TNvxStatisticFunction& F) { return F.Value()->Integer(); }
};

TEST_F(Statistics, MaxAndMinKeepTheFirstOfEqualValues) {
  TNvxStatisticFunction& max = Declare(kStatMax, kEasyTypeInteger);
  TNvxStatisticFunction& min = Declare(kStatMin, kEasyTypeInteger);
  const std::vector<int64_t> values = {5, 9, 7, 9};
  const std::vector<int64_t> maxAfter = {5, 9, 9, 9};
  // The first record sets both to 5. 9 raises the maximum, 7 is below it and the second 9 changes
  // nothing, while the minimum stays at 5 throughout.
  for (size_t i = 0; i < values.size(); ++i) {
    Feed({IntValue(values[i])});
    EXPECT_EQ(IntOf(max), maxAfter[i]) << "after record " << i + 1;
    EXPECT_EQ(IntOf(min), 5);
  }
  Feed({NullValue()});
  EXPECT_EQ(IntOf(max), 9) << "Nothing is no value";
}

TEST_F(Statistics, MaxNAndMinNGiveTheValueThatFellOutOfTheList) {
  TNvxStatisticFunction& maxN = Declare(kStatMaxN, kEasyTypeInteger);
  TNvxStatisticFunction& minN = Declare(kStatMinN, kEasyTypeInteger);
  // The lists hold two values, best first, and the function's value is the next in rank. For MaxN,
  // 4, 8, 6 leave 8 and 6 listed with 4 out; then 10 pushes out 6. For MinN, 6 pushes 8 out of 4
  // and 8, and the final 10 does not displace it.
  Feed({IntValue(4), IntValue(8), IntValue(6), IntValue(10)});
  ASSERT_EQ(maxN.List.size(), 2u);
  EXPECT_EQ(maxN.List[0].Integer(), 10);
  EXPECT_EQ(maxN.List[1].Integer(), 8);
  EXPECT_EQ(IntOf(maxN), 6);
  EXPECT_EQ(minN.List[0].Integer(), 4);
  EXPECT_EQ(minN.List[1].Integer(), 6);
  EXPECT_EQ(IntOf(minN), 8);
}

TEST_F(Statistics, CountsSumsAndAveragesAreExact) {
  TNvxStatisticFunction& count = Declare(kStatCount, kEasyTypeInteger);
  TNvxStatisticFunction& zcount = Declare(kStatZCount, kEasyTypeInteger);
  TNvxStatisticFunction& sum = Declare(kStatSum, kEasyTypeInteger);
  TNvxStatisticFunction& avg = Declare(kStatAvg, kEasyTypeReal);
  TNvxStatisticFunction& first = Declare(kStatFirst, kEasyTypeInteger);
  TNvxStatisticFunction& last = Declare(kStatLast, kEasyTypeInteger);
  // Three of the six records are Nothing, placed first, between and last, so First must skip a
  // leading one and Last must ignore a trailing one. The average is (1 + 2 + 4) / 3.
  Feed({NullValue(), IntValue(1), NullValue(), IntValue(2), IntValue(4), NullValue()});
  EXPECT_EQ(IntOf(count), 3) << "Nothing is not counted";
  EXPECT_EQ(IntOf(zcount), 3);
  EXPECT_EQ(avg.Value()->Kind(), kEasyTypeReal);
  EXPECT_DOUBLE_EQ(avg.Value()->Real(), 7.0 / 3.0) << "the average of Integers is a Real";
  EXPECT_EQ(IntOf(first), 1);
  EXPECT_EQ(IntOf(last), 4);
  EXPECT_EQ(sum.Value()->Kind(), kEasyTypeNothing) << "a Sum takes Nothing in, and Nothing + x is Nothing";

  TNvxStatisticFunction& exact = Declare(kStatSum, kEasyTypeInteger, 0, Field(2));
  // 2^53 + 1 is the first whole number a double cannot hold, so a sum that went through a Real
  // would lose the 1.
  solver().Record[2] = IntValue(int64_t{1} << 53);
  // Feed writes field 1 alone; the value under test is field 2, set in Record beforehand and read
  // in the same pass.
  Feed({IntValue(0)});
  solver().Record[2] = IntValue(1);
  Feed({IntValue(0)});
  EXPECT_EQ(IntOf(exact), (int64_t{1} << 53) + 1) << "Integer sums stay Integer";
}

TEST_F(Statistics, PickTakesTheValueWhereItsConditionHolds) {
  // A Pick's argument is the value's code, a comma and the condition's code.
  const std::string argument = Field(1) + std::string(1, ',') + Field(2);
  TNvxStatisticFunction& pick = Declare(kStatPick, kEasyTypeInteger, 0, argument);
  // Nothing after the comma means no condition.
  TNvxStatisticFunction& always = Declare(kStatPick, kEasyTypeInteger, 0, Field(1) + std::string(1, ','));
  const std::vector<std::pair<int64_t, int64_t>> records = {{10, 1}, {20, 0}, {30, 1}, {40, 0}};
  for (const auto& [value, condition] : records) {
    solver().Record[1] = IntValue(value);
    solver().Record[2] = IntValue(condition);
    ASSERT_EQ(AccumulateStatistics(store, solver(), tables), 0);
  }
  EXPECT_EQ(IntOf(pick), 30) << "the last record whose condition held";
  EXPECT_EQ(IntOf(always), 40) << "without a condition every record counts";
  // The evaluator gets its code as a changeable string, and the code comes from the key, so the
  // key is compared once the passes are done.
  EXPECT_EQ(pick.Name, Key(kStatPick, 0, argument)) << "evaluating leaves the key as it was";
}

TEST_F(Statistics, OnlyFunctionsOverPositionedTablesTakePart) {
  TNvxStatisticFunction& onSlot2 = Declare(kStatCount, kEasyTypeInteger);
  // A function takes part when all its slots are in the pass's set and slot 0 agrees on both
  // sides. Of the passes over {2}, {2,3} and {0,2}, the function on slot 2 joins the first two,
  // the one on {2,3} the second and the one on {0,2} the third.
  TNvxRltnSet slots23 = RltnSetOf(2);
  RltnSetInclude(slots23, 3);
  TNvxStatisticFunction& onSlots23 = Declare(kStatCount, kEasyTypeInteger, 0, Field(1), slots23);
  TNvxRltnSet withContext = RltnSetOf(0);
  RltnSetInclude(withContext, 2);
  TNvxStatisticFunction& onContext = Declare(kStatCount, kEasyTypeInteger, 0, Field(1), withContext);
  // Its field is filled and its table is positioned, so the Active flag alone keeps it at 0.
  TNvxStatisticFunction& inactive = Declare(kStatCount, kEasyTypeInteger, 0, Field(3));
  inactive.Active = false;
  solver().Record[1] = IntValue(1);
  solver().Record[3] = IntValue(1);
  AccumulateStatistics(store, solver(), RltnSetOf(2));
  AccumulateStatistics(store, solver(), slots23);
  AccumulateStatistics(store, solver(), withContext);
  EXPECT_EQ(IntOf(onSlot2), 2) << "any set holding slot 2 but not slot 0";
  EXPECT_EQ(IntOf(onSlots23), 1);
  EXPECT_EQ(IntOf(onContext), 1) << "slot 0 must be in both or in neither";
  EXPECT_EQ(IntOf(inactive), 0);
  // Resetting by tables asks the same of the set: {2} covers the first function but not the one
  // that also needs slot 3.
  ResetStatistics(store, solver(), 0, RltnSetOf(2), false);
  EXPECT_EQ(IntOf(onSlot2), 0);
  EXPECT_EQ(IntOf(onSlots23), 1) << "not all of its tables are in the set";
}

TEST_F(Statistics, ResetsReachTheirLevelTheTotalsOrTheTables) {
  TNvxStatisticFunction& sum1 = Declare(kStatSum, kEasyTypeInteger, 1);
  TNvxStatisticFunction& first2 = Declare(kStatFirst, kEasyTypeInteger, 2);
  TNvxStatisticFunction& zsum2 = Declare(kStatZSum, kEasyTypeInteger, 2);
  TNvxStatisticFunction& count2 = Declare(kStatCount, kEasyTypeInteger, 2);
  TNvxStatisticFunction& zcount0 = Declare(kStatZCount, kEasyTypeInteger, 0);
  TNvxStatisticFunction& inactive = Declare(kStatCount, kEasyTypeInteger, 2, Field(1));
  Feed({IntValue(3), IntValue(4)});
  // Switched off after the feed, so that it has a count of 2 to lose in the reset.
  inactive.Active = false;
  ASSERT_EQ(IntOf(inactive), 2);

  // Reset by level: the table set is empty and the totals flag is off, so the level 2 decides
  // alone.
  ResetStatistics(store, solver(), 2, {}, false);
  EXPECT_EQ(IntOf(sum1), 7) << "another level";
  EXPECT_EQ(IntOf(first2), 3) << "First is not reset by a level";
  EXPECT_EQ(IntOf(zsum2), 0) << "ZSum of the level is";
  EXPECT_EQ(IntOf(count2), 0);
  EXPECT_EQ(IntOf(inactive), 0) << "resets do not look at Active";
  EXPECT_EQ(IntOf(zcount0), 2);
  EXPECT_FALSE(zsum2.HasValue);

  ResetStatistics(store, solver(), 0, {}, true);
  EXPECT_EQ(IntOf(zcount0), 0) << "the totals reach ZCount";
  EXPECT_EQ(IntOf(sum1), 7) << "and not Sum";

  // Reset by tables: the level no longer matters, and First, which the level reset passed over, is
  // cleared as well.
  ResetStatistics(store, solver(), 0, tables, false);
  EXPECT_EQ(IntOf(sum1), 0);
  EXPECT_EQ(IntOf(first2), 0);
  EXPECT_FALSE(first2.HasValue);
}

TEST_F(Statistics, ANestedPassDoesNothing) {
  TNvxStatisticFunction& count = Declare(kStatCount, kEasyTypeInteger);
  // Last evaluates its argument after the count has been taken. If the nested pass did any work,
  // the count would be 2.
  Declare(kStatLast, kEasyTypeInteger, 0, std::string(1, 'N'));
  solver().Record[1] = IntValue(1);
  solver().NestedSet = tables;
  ASSERT_EQ(AccumulateStatistics(store, solver(), tables), 0);
  EXPECT_EQ(solver().NestedResult, 0);
  EXPECT_EQ(IntOf(count), 1) << "counted once, not again by the nested pass";
  // The depth must be back at 0, or the next ordinary pass would look like a nested one.
  EXPECT_EQ(store.StatisticsDepth(), 0);
}

TEST_F(Statistics, AFailingArgumentEndsThePass) {
  TNvxStatisticFunction& before = Declare(kStatCount, kEasyTypeInteger);
  Declare(kStatLast, kEasyTypeInteger, 0, std::string(1, 'E'));
  TNvxStatisticFunction& after = Declare(kStatCount, kEasyTypeInteger, 0, Field(1));
  solver().Record[1] = IntValue(1);
  // Error 46 comes back negated, which sets it apart from the positive error of an addition. The
  // pass stops there: the count in front keeps its 1 and the count behind is not reached.
  EXPECT_EQ(AccumulateStatistics(store, solver(), tables), -46);
  EXPECT_EQ(IntOf(before), 1);
  EXPECT_EQ(IntOf(after), 0);
  // The depth has to be taken back on the failing way out too.
  EXPECT_EQ(store.StatisticsDepth(), 0);

}

TEST_F(Statistics, AnAdditionErrorIsTheResultOnlyOfTheLastParticipant) {
  TNvxStatisticFunction& sum = Declare(kStatSum, kEasyTypeInteger, 0, Field(2));
  solver().Record[2] = IntValue(INT64_MAX);
  EXPECT_EQ(AccumulateStatistics(store, solver(), tables), 0);
  // The first pass brought the sum to INT64_MAX, so adding the same value again overflows.
  EXPECT_EQ(AccumulateStatistics(store, solver(), tables), 43) << "the Sum's overflow";
  EXPECT_EQ(sum.Value()->Integer(), INT64_MAX) << "a failed addition leaves the sum as it was";
  // The Sum overflows once more in the next pass, but the Count visited after it succeeds and its
  // 0 becomes the result.
  Declare(kStatCount, kEasyTypeInteger, 0, Field(2));
  EXPECT_EQ(AccumulateStatistics(store, solver(), tables), 0) << "a later participant sets the word again";
}

// A Sum adds as the solver's addition does, whatever the kinds: the total
// and its kind after each value are those of AddValues on the same values,
// and a real sum that leaves the range is the solver's error, the sum kept.
TEST_F(Statistics, SumsAddAsTheSolversAddition) {
  const auto real = [](double V) {
    TNvxVariant value;
    value.SetReal(V);
    return value;
  };
  // In the last case 1.5e308 + 1.5e308 is beyond the largest double, about 1.8e308, so that
  // addition fails, the total stays at 1.5e308 and the 1.0 after it is added to that.
  const struct {
    const char* Name;
    uint16_t Type;
    std::vector<TNvxVariant> Values;
  } cases[] = {
      {"reals", kEasyTypeReal, {real(0.1), real(0.2), real(-0.3), real(1e300)}},
      {"integers, then a real", kEasyTypeInteger, {IntValue(2), IntValue(-7), real(0.5), IntValue(3)}},
      {"a real, then integers", kEasyTypeReal, {real(2.25), IntValue(4), IntValue(INT64_MAX)}},
      {"reals beyond the range", kEasyTypeReal, {real(1.5e308), real(1.5e308), real(1.0)}},
  };
  int field = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case sums a field of its own; the newest Sum is the pass's last participant.
    ++field;
    TNvxStatisticFunction& sum = Declare(kStatSum, c.Type, 0, Field(field));
    // Taken from the new function itself, so the comparison starts at whatever value and kind a
    // Sum begins with.
    TNvxVariant expected = *sum.Value();
    for (const TNvxVariant& value : c.Values) {
      // Adds into a copy, so that a failed addition leaves the expected total as it was, just as
      // the Sum must.
      TNvxVariant added = expected;
      const int16_t error = solver().AddValues(added, value);
      if (error == 0) expected = added;
      solver().Record[field] = value;
      // The pass reports an addition error as a positive number, whichever sign AddValues gives
      // it.
      EXPECT_EQ(AccumulateStatistics(store, solver(), tables), error < 0 ? -error : error);
      ASSERT_EQ(sum.Value()->Kind(), expected.Kind());
      if (expected.Kind() == kEasyTypeReal) {
        // Compared exactly and not within a tolerance: the same additions in the same order must
        // round alike.
        EXPECT_EQ(sum.Value()->Real(), expected.Real());
      } else if (expected.Kind() == kEasyTypeInteger) {
        EXPECT_EQ(sum.Value()->Integer(), expected.Integer());
      }
    }
  }
}

// The store keeps the list of its aggregates between passes: each change of
// its slots must reach the next pass, never a freed or replaced variable.
TEST_F(Statistics, APassFollowsEveryChangeOfTheSlots) {
  const int32_t freed = store.DeclareStatisticFunction(Key(kStatCount, 0, Field(1)), kEasyTypeInteger, tables);
  Feed({IntValue(1)});
  store.FreeVariable(freed);
  // Had the pass kept its earlier list, it would reach the variable freed on the line above.
  Feed({IntValue(1)}); // nothing left to count, and nothing freed is touched

  TNvxStatisticFunction& kept = Declare(kStatCount, kEasyTypeInteger); // in the freed slot
  Feed({IntValue(1)});
  EXPECT_EQ(IntOf(kept), 1) << "a variable added after a pass takes part in the next";

  const int32_t replaced = store.AddVariable(std::make_unique<TNvxSingleVariable>("Plain", 0, 0, kEasyTypeInteger));
  Feed({IntValue(1)});
  auto replacement = std::make_unique<TNvxStatisticFunction>(Key(kStatSum, 0, Field(1)), kEasyTypeInteger, tables, 0);
  // The reference is taken before the move; moving the unique_ptr hands over ownership while the
  // object stays where it is.
  TNvxStatisticFunction& replacing = *replacement;
  store.ReplaceVariable(replaced, std::move(replacement));
  Feed({IntValue(5)});
  EXPECT_EQ(IntOf(replacing), 5) << "the statistic now in the plain variable's slot is summed";

  // Saving takes the present variables out of the passes until they are restored, so the 7 fed in
  // between reaches neither function. By then kept has counted the records 1, 1 and 5, which is
  // the 3 expected below.
  store.SaveVariables();
  Feed({IntValue(7)});
  store.RestoreVariables();
  EXPECT_EQ(IntOf(kept), 3) << "the saved variables sat the pass out";
  EXPECT_EQ(IntOf(replacing), 5);
  Feed({IntValue(7)});
  EXPECT_EQ(IntOf(kept), 4) << "and are back for the next";
  EXPECT_EQ(IntOf(replacing), 12);
}

// Passes over different tables in turn, as a report's main loop and its
// sub-reports make them: each takes in the functions over its own tables,
// however often the sets take turns.
TEST_F(Statistics, PassesOverTablesInTurnEachTakeInTheirOwnFunctions) {
  TNvxStatisticFunction& onSlot2 = Declare(kStatCount, kEasyTypeInteger);
  TNvxStatisticFunction& onSlot3 = Declare(kStatCount, kEasyTypeInteger, 0, Field(1), RltnSetOf(3));
  TNvxRltnSet slots23 = RltnSetOf(2);
  RltnSetInclude(slots23, 3);
  solver().Record[1] = IntValue(1);
  // The first function joins turns 1, 4 and 5, the second turns 2, 3 and 5, and slot 4 suits
  // neither. Slot 3 twice running and the return to slot 2 catch a selection that was kept for the
  // wrong set.
  const TNvxRltnSet turns[] = {RltnSetOf(2), RltnSetOf(3), RltnSetOf(3), RltnSetOf(2), slots23, RltnSetOf(4)};
  for (const TNvxRltnSet& set : turns) ASSERT_EQ(AccumulateStatistics(store, solver(), set), 0);
  EXPECT_EQ(IntOf(onSlot2), 3);
  EXPECT_EQ(IntOf(onSlot3), 3);
}

// An argument whose code frees a function that the pass has yet to visit:
// the pass must find that slot empty, never reach the freed variable.
TEST_F(Statistics, AVariableFreedWithinThePassIsNotTouched) {
  // Declared first so that its argument runs while the function to be freed still lies ahead in
  // the pass. 'F' yields 1, which is the sum expected below.
  TNvxStatisticFunction& freeing = Declare(kStatSum, kEasyTypeInteger, 0, "F");
  solver().FreedByCode = store.DeclareStatisticFunction(Key(kStatCount, 0, Field(1)), kEasyTypeInteger, tables);
  TNvxStatisticFunction& after = Declare(kStatCount, kEasyTypeInteger, 0, Field(2));
  solver().Record[1] = IntValue(1);
  solver().Record[2] = IntValue(1);
  ASSERT_EQ(AccumulateStatistics(store, solver(), tables), 0);
  EXPECT_EQ(store.GetVariable(solver().FreedByCode), nullptr);
  EXPECT_EQ(IntOf(freeing), 1);
  EXPECT_EQ(IntOf(after), 1) << "the functions behind the freed one still take part";
}

TEST_F(Statistics, SuppressedWhileARecordLoopRuns) {
  TNvxStatisticFunction& plain = Declare(kStatCount, kEasyTypeInteger, 1, Field(1));
  // Execute runs just the first instruction of this argument; the bytes after it serve to make the
  // code more than one plain variable.
  TNvxStatisticFunction& other = Declare(kStatCount, kEasyTypeInteger, 1, Field(1) + "+" + Field(1));
  solver().Record[1] = IntValue(1);
  solver().SetSuppressStatistics(true);
  AccumulateStatistics(store, solver(), tables);
  EXPECT_EQ(IntOf(plain), 0) << "a statistic over one plain variable sits the loop out";
  EXPECT_EQ(IntOf(other), 1);
  solver().SetSuppressStatistics(false);
  // With suppression lifted both count, which gives plain a 1 that the suppressed reset must leave
  // alone.
  AccumulateStatistics(store, solver(), tables);
  solver().SetSuppressStatistics(true);
  ResetStatistics(store, solver(), 1, {}, false);
  EXPECT_EQ(IntOf(plain), 1) << "and is not reset in it either";
  EXPECT_EQ(IntOf(other), 0);
}

TEST_F(Statistics, UserAggregatesStepAndStartWithActionsAllowed) {
  const uint16_t classId = RegisterEasyObjectClass(std::make_unique<nvxtest::PlainObjectClass>("Median", TMemberAttributesList{}, ""));
  // The key carries the class id, low byte first, behind the leading byte. The aggregate read from
  // a file has no object yet, and ClassId() must find its class from this name, even with the x
  // appended.
  const std::string name = {static_cast<char>(236), static_cast<char>(classId & 0xFF), static_cast<char>(classId >> 8)};
  // Made by the compiler with an object; read from a program file without one.
  const int32_t handle = solver().NewObject(classId);
  store.AddVariable(std::make_unique<TNvxUserAggregate>(name, "S", "R", static_cast<uint16_t>(handle), kEasyTypeInteger));
  auto loaded = std::make_unique<TNvxUserAggregate>(name + "x", "S", "R", 0, kEasyTypeInteger);
  // Taken before ownership moves to the store, as with the replaced variable above.
  TNvxUserAggregate& fromFile = *loaded;
  store.AddVariable(std::move(loaded));
  EXPECT_EQ(fromFile.ClassId(), classId);

  Feed({IntValue(1), IntValue(2)});
  // Number 1 is already taken by a plain variable, so the first aggregate is number 2.
  EXPECT_EQ(store.GetVariable(1)->Kind(), kSingleKind) << "T-Eingabe";
  TNvxVariant value;
  store.GetVariable(2)->GetValue(value);
  EXPECT_EQ(value.Integer(), 2);
  EXPECT_NE(fromFile.ObjectHandle, 0) << "the loaded aggregate got an object of its class";
  EXPECT_EQ(solver().ObjectClassId(fromFile.ObjectHandle), classId);
  EXPECT_EQ(solver().Steps[fromFile.ObjectHandle], 2);

  ResetStatistics(store, solver(), 0, tables, false);
  EXPECT_EQ(solver().Steps[handle], 0);
  store.GetVariable(2)->GetValue(value);
  EXPECT_EQ(value.Integer(), 2) << "the start code's value is not the aggregate's";
  // Two records for two aggregates make four steps, and the reset adds two starts: six runs, with
  // actions allowed in all of them.
  EXPECT_EQ(solver().ActionsSeen, std::vector<bool>(6, true));
  EXPECT_FALSE(solver().ActionsAllowed()) << "and the flag is back afterwards";

  fromFile.StepCode = "E";
  EXPECT_EQ(AccumulateStatistics(store, solver(), tables), -46);
  fromFile.StartCode = "E";
  // Nothing is returned to check; the reset has to come through although a start code fails.
  ResetStatistics(store, solver(), 0, tables, false); // errors of start codes are ignored
}

} // namespace
