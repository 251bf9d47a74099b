/*
 * Tests the variable store's numbering, name lookup, units, procedures, local frames, saved
 * states, formulas and arrays. User variables take slots 1 to 8192, system variables follow from
 * 8193, and a local's number is its offset from the frame base with kLocalNumberBit set;
 * ResolveNumber turns that back into a slot. A call goes through BeginLocals, InstantiateLocals,
 * argument binding and EndLocals, then the body, then RestoreScope and PopLocalInstances. Saved
 * variables and units lie on the fixture's shared stack, so they must be restored in reverse
 * order.
 */
#include "language/variables/NvxVars.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVarsStatistics.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

using nvxtest::IntValue;

class VariableStore : public nvxtest::StoreTest {
protected:
  // A unit that is the only used one, as while it compiles.
  int16_t CompilingUnit(const char* Name) {
    int16_t error = 0;
    const int16_t unit = store.AddUnit(Name, Name, error, kUnitModule, "", "");
    // SelectUnit also saves the previous used units on the stack, so a test that compares stack
    // depths must take its starting depth after this call.
    store.SelectUnit(unit);
    return unit;
  }

  // Accepts slot numbers, system numbers and local numbers alike, because GetValue resolves them.
  // A failed read is reported as a test failure, but the function still returns whatever the
  // variant then holds.
  int64_t IntegerOf(int32_t Number) {
    TNvxVariant value;
    int16_t level = 0;
    EXPECT_EQ(store.GetValue(static_cast<uint16_t>(Number), 3, level, value), 0);
    return value.Integer();
  }
};

TEST_F(VariableStore, StartsWithTheInputVariable) {
  EXPECT_EQ(store.Top(), 1);
  EXPECT_EQ(store.GetVariable(1)->Name, "T-Eingabe");
  EXPECT_EQ(store.GetVariable(1)->ValueType, kEasyTypeString);
  store.CreateSystemVariables();
  EXPECT_EQ(store.SystemCount(), 9);
  // The position in this list fixes the number: "ToMargin" has index 6 and so the number 8193 + 6
  // = 8199, which is read below.
  const std::vector<std::string> names = {"Fehler", "heute",    "jetzt",      "Zeile",    "Seite",
                                          "NVX-Pfad", "ToMargin", "SysBrowser", "T-Eingabe"};
  for (size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(store.FindSystemVariable(names[k]), 8193 + static_cast<int32_t>(k)) << names[k];
  EXPECT_EQ(IntegerOf(8199), -2) << "ToMargin";
  EXPECT_EQ(store.VariableKind(store.GetVariable(8194)), kDefinedKind) << "heute is a formula";
  // Adding returns the position among the system variables, 10, while lookup returns the variable
  // number, 8192 + 10 = 8202.
  EXPECT_EQ(store.AddSystemVariable("Error", kVarConstant, 0, kEasyTypeObject), 10);
  EXPECT_EQ(store.FindSystemVariable("Error"), 8202);
}

TEST_F(VariableStore, LookupIsCaseSensitiveAndUserVariablesHideSystemOnes) {
  store.CreateSystemVariables();
  const int16_t unit = CompilingUnit("main.mod");
  EXPECT_EQ(store.FindVariable("Fehler"), 8193);
  EXPECT_EQ(store.FindVariable("fehler"), 0);
  const int32_t mine = store.DeclareVariable("Fehler", false, kEasyTypeReal);
  ASSERT_GT(mine, 0);
  EXPECT_EQ(store.FindVariable("Fehler"), mine);
  EXPECT_EQ(store.GetVariable(mine)->UnitNo, unit);

  const int32_t newer = store.DeclareVariable("Fehler", false, kEasyTypeInteger);
  EXPECT_EQ(store.FindVariable("Fehler"), newer) << "the newest declaration wins";
  // The qualifier "main" reaches the unit added as "main.mod", so the extension may be left out.
  EXPECT_EQ(store.FindVariable("main.Fehler"), newer) << "qualified by its unit";
  EXPECT_EQ(store.FindVariable("other.Fehler"), 0) << "a unit that is not loaded finds nothing";
  EXPECT_TRUE(store.IsDeclared(0, "Fehler"));
  EXPECT_FALSE(store.IsDeclared(0, "Anderer"));
  EXPECT_TRUE(store.IsDeclared(0, "Zeile")) << "a system variable's name counts as declared";
}

TEST_F(VariableStore, LaterUnitsComeFirst) {
  int16_t error = 0;
  const int16_t first = store.AddUnit("a.mod", "a.mod", error, kUnitModule, "", "");
  const int16_t second = store.AddUnit("b.mod", "b.mod", error, kUnitModule, "", "");
  store.SetCurrentUnit(first);
  const int32_t inFirst = store.DeclareVariable("x", false, kEasyTypeInteger);
  store.SetCurrentUnit(second);
  const int32_t inSecond = store.DeclareVariable("y", false, kEasyTypeInteger);
  store.SetCurrentUnit(first);
  // This "y" is declared last and has the higher slot, yet the plain name must find the one in the
  // second unit. The order of used units therefore counts before the order of declaration.
  const int32_t firstY = store.DeclareVariable("y", false, kEasyTypeInteger);
  store.AppendUsedUnit(first);
  store.AppendUsedUnit(second);
  EXPECT_EQ(store.FindVariable("y"), inSecond) << "the last used unit is searched first";
  EXPECT_EQ(store.FindVariable("x"), inFirst);
  EXPECT_EQ(store.FindVariable("A.y"), firstY) << "unit names compare without regard to case";
}

TEST_F(VariableStore, FreedSlotsAreReused) {
  std::vector<int32_t> numbers;
  for (int i = 2; i <= 9; ++i) numbers.push_back(store.DeclareVariable("v" + std::to_string(i), false, kEasyTypeInteger));
  EXPECT_EQ(numbers.front(), 2);
  EXPECT_EQ(store.Top(), 9);
  // Top stays 9 because slot 5 is a hole below it; the next declaration fills that hole instead of
  // taking slot 10.
  store.FreeVariable(5);
  EXPECT_FALSE(store.VariableExists(5));
  EXPECT_EQ(store.DeclareVariable("again", false, kEasyTypeInteger), 5);
  EXPECT_EQ(store.Top(), 9);
}

// What was worked out from a slot's variable (a kept statistic's argument)
// holds only while the slots' generation stays.
TEST_F(VariableStore, EveryChangeOfTheSlotsChangesTheirGeneration) {
  const int32_t v = store.DeclareVariable("v", false, kEasyTypeInteger);
  // The entries run in this order and build on each other: "declare" fills slot v + 1, which
  // "free" then empties, and "restore" needs the tables that "save" put on the stack.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"declare", [&] { store.DeclareVariable("w", false, kEasyTypeInteger); }},
      {"free", [&] { store.FreeVariable(v + 1); }},
      {"replace", [&] { store.ReplaceVariable(v, std::make_unique<TNvxSingleVariable>("v", 0, 0, kEasyTypeInteger)); }},
      {"save", [&] { store.SaveVariables(); }},
      {"restore", [&] { store.RestoreVariables(); }},
      {"free all", [&] { store.FreeAllVariables(); }},
  };
  for (const auto& [what, change] : changes) {
    // The generation is taken before the assignment to show that storing a value leaves it alone.
    // After "save" the slot of v is empty, which is why the result of SetValue is discarded.
    const uint64_t before = store.SlotsGeneration();
    (void)store.SetValue(static_cast<uint16_t>(v), IntValue(3)); // a value is no change of the slots
    EXPECT_EQ(store.SlotsGeneration(), before) << what;
    change();
    EXPECT_NE(store.SlotsGeneration(), before) << what;
  }
}

TEST_F(VariableStore, TheTableHoldsAtMost8192Variables) {
  // Slot 1 is already taken by the input variable, so counting starts at 2 and ends with slot 8192
  // filled.
  for (int32_t i = 2; i <= kMaxUserVariables; ++i) ASSERT_EQ(store.DeclareVariable("v", false, kEasyTypeInteger), i);
  EXPECT_EQ(store.DeclareVariable("one too many", false, kEasyTypeInteger), -53);
  EXPECT_EQ(store.Top(), kMaxUserVariables);
  // The table is still full here, so getting -44 and not -53 shows that the type is checked before
  // the free space.
  EXPECT_EQ(store.DeclareVariable("bad type", false, kEasyTypeBytes), -44);
}

// A recursive procedure as the evaluator calls it: parameter "n" and local
// "x"; each activation checks its own slots and calls the next.
TEST_F(VariableStore, RecursionGivesEachActivationItsOwnSlots) {
  const int16_t unit = CompilingUnit("rec.mod");
  const int32_t globalN = store.DeclareVariable("n", false, kEasyTypeInteger);
  store.SetValue(static_cast<uint16_t>(globalN), IntValue(100));
  int16_t error = 0;
  TNvxEasyProc* procedure = store.AddProcedure("P", error);
  ASSERT_NE(procedure, nullptr);
  store.AddLocalDefinition(*procedure, "n", {}, {}, 0, kSingleKind, kEasyTypeInteger);
  store.AddLocalDefinition(*procedure, "x", {}, {}, 0, kSingleKind, kEasyTypeInteger);
  procedure->ParamCount = 1;

  std::vector<int32_t> slotsOfX;
  // A std::function rather than auto, since the lambda calls itself by name and must be captured
  // by reference for that.
  std::function<void(int64_t)> call = [&](int64_t argument) {
    const int16_t rememberedUnit = store.CurrentUnitNumber();
    // From here to EndLocals the new locals are pending: they have slots above PendingBase, but
    // names are still looked up in the caller's scope. That lets an argument such as n - 1 read
    // the caller's "n" while the new "n" already exists.
    const uint16_t oldPending = store.BeginLocals(procedure->UnitNo);
    ASSERT_EQ(store.InstantiateLocals(procedure->LocalDefs, true), 0);
    // Binding the argument: "n" still names the caller's variable.
    const int32_t callersN = store.FindVariable("n");
    EXPECT_EQ(store.ResolveNumber(callersN) <= store.PendingBase(), true);
    // A definition keeps a list of slots, one for each running activation, and the innermost is at
    // the back. The new parameter has to be reached this way because its name still leads to the
    // caller's variable.
    const int32_t newN = procedure->LocalDefs[0].Instances.back();
    store.SetValue(static_cast<uint16_t>(newN), IntValue(argument));
    // Makes the pending locals the current frame and returns the previous frame, which
    // RestoreScope needs afterwards to bring the caller's names back.
    const uint16_t oldFrame = store.EndLocals();

    const int32_t x = store.FindVariable("x");
    EXPECT_NE(x & kLocalNumberBit, 0) << "a local is found by its local number";
    EXPECT_EQ(store.ResolveNumber(x), procedure->LocalDefs[1].Instances.back());
    slotsOfX.push_back(store.ResolveNumber(x));
    EXPECT_EQ(IntegerOf(store.FindVariable("n")), argument);
    // The depth follows from the argument: with 3 there is one instance, with 2 there are two,
    // with 1 there are three.
    EXPECT_EQ(procedure->LocalDefs[0].Instances.size(), static_cast<size_t>(4 - argument));
    if (argument > 1) call(argument - 1);
    EXPECT_EQ(IntegerOf(store.FindVariable("n")), argument) << "the inner call left this activation alone";

    // Ends the activation in two steps: RestoreScope removes the frame's variables and restores
    // unit, pending base and frame, then PopLocalInstances drops their slot numbers. Without the
    // second step, back() would still name slots that are gone.
    store.RestoreScope(rememberedUnit, oldPending, oldFrame);
    TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  };
  call(3);
  EXPECT_EQ(slotsOfX.size(), 3u);
  EXPECT_NE(slotsOfX[0], slotsOfX[1]);
  EXPECT_NE(slotsOfX[1], slotsOfX[2]);
  EXPECT_TRUE(procedure->LocalDefs[0].Instances.empty());
  EXPECT_TRUE(procedure->LocalDefs[1].Instances.empty());
  EXPECT_EQ(store.Top(), globalN) << "every local is gone";
  EXPECT_EQ(store.FindVariable("n"), globalN);
  EXPECT_EQ(store.CurrentUnitNumber(), unit);
}

// The variables of an ended frame serve the next frame's locals: each must
// come back as a new variable of its own type, and storage that a variable
// outside the frame still shares must never be handed out again.
TEST_F(VariableStore, LocalsOfAnEndedFrameComeBackNewAndUnshared) {
  const int16_t unit = CompilingUnit("frames.mod");
  const int32_t keeper = store.DeclareVariable("keeper", true, kEasyTypeInteger);
  int16_t error = 0;
  TNvxEasyProc* first = store.AddProcedure("First", error);
  store.AddLocalDefinition(*first, "text", {}, {}, 0, kSingleKind, kEasyTypeString);
  store.AddLocalDefinition(*first, "shared", {}, {}, 0, kSingleKind, kEasyTypeInteger);
  store.AddLocalDefinition(*first, "count", {}, {}, kVarConstant, kSingleKind, kEasyTypeInteger);
  TNvxEasyProc* second = store.AddProcedure("Second", error);
  // Four locals follow a frame of three, so the second frame needs more variables than the first
  // one left. Their type and flags differ from the earlier locals, so anything left over would
  // show in the checks below.
  for (const char* name : {"a", "b", "c", "d"})
    store.AddLocalDefinition(*second, name, {}, {}, 0, kSingleKind, kEasyTypeDate);
  // Runs Body inside a complete frame of the procedure, with the same sequence of calls as an
  // evaluator's call but without arguments. Body may use Instances.back(), because the instances
  // are popped after it.
  const auto inFrame = [&](TNvxEasyProc& Procedure, const std::function<void()>& Body) {
    const uint16_t pending = store.BeginLocals(unit);
    ASSERT_EQ(store.InstantiateLocals(Procedure.LocalDefs, true), 0);
    const uint16_t frame = store.EndLocals();
    Body();
    store.RestoreScope(unit, pending, frame);
    TNvxCoreVariables::PopLocalInstances(Procedure.LocalDefs);
  };
  inFrame(*first, [&] {
    store.SetValue(static_cast<uint16_t>(first->LocalDefs[0].Instances.back()), nvxtest::TextValue(u"alt"));
    TNvxVariable* shared = store.GetVariable(static_cast<uint16_t>(first->LocalDefs[1].Instances.back()));
    // After this the keeper and the local use the same storage, so the 7 written through the local
    // must be readable through the keeper even when the frame has ended.
    ASSERT_TRUE(store.GetVariable(static_cast<uint16_t>(keeper))->ShareValue(*shared));
    store.SetValue(static_cast<uint16_t>(first->LocalDefs[1].Instances.back()), IntValue(7));
  });
  EXPECT_EQ(IntegerOf(keeper), 7) << "the shared storage outlives its frame";
  inFrame(*second, [&] {
    for (const TNvxLocalVarDef& local : second->LocalDefs) {
      TNvxSingleVariable* variable = store.GetVariable(static_cast<uint16_t>(local.Instances.back()))->AsSingle();
      ASSERT_NE(variable, nullptr);
      EXPECT_EQ(variable->Name, local.Name);
      EXPECT_EQ(variable->Flags, 0) << local.Name;
      EXPECT_EQ(variable->UnitNo, unit);
      EXPECT_EQ(variable->ValueType, kEasyTypeDate);
      ASSERT_TRUE(variable->HasStorage());
      EXPECT_EQ(variable->Value()->Kind(), kEasyTypeDate) << local.Name << ": empty, of its own type";
      // Writes past the store's own assignment, so if a local had received the keeper's storage,
      // the keeper would no longer read 7.
      variable->Value()->SetInteger(99); // straight into the storage
    }
  });
  EXPECT_EQ(IntegerOf(keeper), 7) << "no local of the next frame took the shared storage";
}

TEST_F(VariableStore, LocalDefinitionsAndSignatures) {
  CompilingUnit("sig.mod");
  int16_t error = 0;
  TNvxEasyProc* procedure = store.AddProcedure("Q", error);
  TNvxArrayBounds bounds;
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{-1}, kEasyTypeReal, bounds), 0);
  store.AddLocalDefinition(*procedure, "a", {}, {}, kVarByReference, kSingleKind, kEasyTypeInteger);
  store.AddLocalDefinition(*procedure, "b", {}, {}, 0, kSingleKind, kEasyTypeReal);
  store.AddLocalDefinition(*procedure, "c", bounds, {}, kVarByReference, kArrayKind, kEasyTypeReal);
  store.AddLocalDefinition(*procedure, "d", {}, {}, 0, kSingleKind, kEasyTypeString);
  store.AddLocalDefinition(*procedure, "e", {}, {}, 0, kSingleKind, kEasyTypeDate);
  // The name "a" is already defined, so six calls leave five definitions and the first "a" keeps
  // its type.
  store.AddLocalDefinition(*procedure, "a", {}, {}, 0, kSingleKind, kEasyTypeDate); // ignored
  procedure->ParamCount = 5;
  EXPECT_EQ(procedure->LocalDefs.size(), 5u);
  // The Integer by reference gives "i", the Real by value "R" and the array "A"; the rest,
  // "Result?", stands for the String and the Date.
  EXPECT_EQ(store.GetProcedureSignature(1), "iRAResult?");
  EXPECT_TRUE(store.IsDeclared(1, "c"));
  EXPECT_FALSE(store.IsDeclared(1, "z"));

  // With push, by-reference definitions make variables without storage.
  const uint16_t pending = store.BeginLocals(1);
  ASSERT_EQ(store.InstantiateLocals(procedure->LocalDefs, true), 0);
  store.EndLocals();
  EXPECT_FALSE(static_cast<TNvxSingleVariable*>(store.GetSlot(procedure->LocalDefs[0].Instances.back()))->HasStorage());
  // Declared while the frame is open, this variable lies above the frame base and can become a
  // local. With a frame base of 10, slot 13 would get the local number 3 with kLocalNumberBit set.
  const int32_t made = store.DeclareVariable("late", false, kEasyTypeInteger);
  EXPECT_EQ(store.MakeLocalDefinition(*procedure, "late", made), (made - store.FrameBase()) | kLocalNumberBit);
  // Slot 1 lies outside the frame, so its number comes back unchanged and no definition is added,
  // as the next check on the last definition shows.
  EXPECT_EQ(store.MakeLocalDefinition(*procedure, "global", 1), 1) << "below the frame nothing changes";
  EXPECT_EQ(procedure->LocalDefs.back().Name, "late");
  store.RestoreScope(1, pending, kNoFrame);
}

TEST_F(VariableStore, ProceduresAreFoundNewestFirstWithinTheUsedUnits) {
  int16_t error = 0;
  const int16_t a = store.AddUnit("a.mod", "", error, kUnitModule, "", "");
  const int16_t b = store.AddUnit("b.mod", "", error, kUnitModule, "", "");
  store.SetCurrentUnit(a);
  store.AddProcedure("Run", error);
  store.SetCurrentUnit(b);
  store.AddProcedure("Run", error);
  EXPECT_EQ(error, 0) << "the same name in another unit";
  store.AppendUsedUnit(a);
  store.AppendUsedUnit(b);
  EXPECT_EQ(store.FindProcedure("Run"), 2);
  EXPECT_EQ(store.FindProcedure("a.Run"), 1);
  EXPECT_EQ(store.FindProcedure("run"), 0) << "procedure names are exact";
  // Unlike FindProcedure, this lookup ignores folder, extension and case: "C:\Projekt\A.JOB" still
  // leads to the unit "a.mod", and "RUN" to "Run".
  EXPECT_EQ(store.FindModuleProcedure("C:\\Projekt\\A.JOB", "RUN"), 1);
  EXPECT_EQ(store.AddProcedure("Run", error), nullptr);
  EXPECT_EQ(error, 71);
  EXPECT_EQ(store.GetProcedureName(3), "");
}

TEST_F(VariableStore, UnitResultsGoBeforeTheLastUsedUnit) {
  int16_t error = 0;
  for (const char* name : {"one", "two", "three"}) store.AddUnit(name, name, error, kUnitModule, "", "");
  store.AppendUsedUnit(1);
  store.AppendUsedUnit(2);
  store.SetCurrentUnit(2);
  // SelectUnit sets aside the used units 1 and 2 and the current unit 2 while unit 3 compiles
  // alone.
  store.SelectUnit(3);
  EXPECT_EQ(store.UsedUnits(), std::vector<int16_t>{3});
  EXPECT_EQ(store.GetUnit(3)->State, kUnitCompiling);
  TNvxReportBlock report;
  report.Value.SetString(u"Gruppe");
  TNvxUnitSettings settings{};
  settings[0] = 7;
  // Ends the compilation begun by SelectUnit: the earlier list 1, 2 comes back with unit 3
  // inserted before its last entry, and unit 2 is current again.
  EXPECT_EQ(store.StoreUnitResult(report, settings, TNvxUnitBlock{}), 1);
  EXPECT_EQ(store.UsedUnits(), (std::vector<int16_t>{1, 3, 2}));
  EXPECT_EQ(store.CurrentUnitNumber(), 2);
  EXPECT_EQ(store.GetUnit(3)->State, kUnitCompiled);
  EXPECT_EQ(store.GetUnit(3)->ReportBlock.Value.Text(), u"Gruppe");
  EXPECT_EQ(store.GetUnit(3)->Settings[0], 7);
  EXPECT_EQ(store.FindUnit("ONE.MOD"), 0) << "the extension is added only to names without one";
  // "Two" is looked up as "Two.mod", which does not match the unit stored as plain "two".
  EXPECT_EQ(store.FindUnit("Two"), 0);

  // Equal unit names are accepted here, so only the limit kMaxUnits stops the loop's successor,
  // which returns unit number 0 with error 99.
  for (int i = 4; i <= kMaxUnits; ++i) ASSERT_EQ(store.AddUnit("u", "u", error, 0, "", ""), i);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(store.AddUnit("too many", "", error, 0, "", ""), 0);
  EXPECT_EQ(error, 99);
}

// A module named without folder means the unit of that name, or the one unit
// compiled from a file of that name; a name two folders hold means neither,
// unless it qualifies a name and one of them is used.
TEST_F(VariableStore, AModuleNameFindsTheOneUnitOfThatFileName) {
  int16_t error = 0;
  // "fuenf.mod" is compiled from a path without folder, "/b/Fuenf.mod" from another folder.
  for (const char* name : {"/a/eins.mod", "/b/eins.mod", "/a/zwei.mod", "drei.mod", "/a/Vier.job", "fuenf.mod",
                           "/b/Fuenf.mod", "sub/sechs.mod"})
    store.AddUnit(name, name, error, kUnitModule, "", "");
  // Units are numbered in the order of the list above. "fuenf.mod" gives 0 although unit 6 has
  // exactly that name, because unit 7 has the same file name apart from case; with its folder,
  // "/b/Fuenf.mod" is unambiguous. A name with a folder must match that folder, so "/c/zwei.mod"
  // finds nothing.
  const struct {
    const char* Name;
    int16_t Unit;
  } cases[] = {{"zwei", 3},        {"ZWEI.MOD", 3},   {"drei", 4},          {"vier.job", 5},
               {"eins", 0},        {"/c/zwei.mod", 0}, {"/a/eins.mod", 1},   {"fehlt", 0},
               {"fuenf", 0},       {"fuenf.mod", 0},   {"/b/Fuenf.mod", 7},  {"sechs", 8},
               {"sub/sechs.mod", 8}};
  for (const auto& c : cases) EXPECT_EQ(store.FindUnitOfModule(c.Name), c.Unit) << c.Name;
  EXPECT_EQ(store.FindUnit("zwei"), 0) << "a unit's own name stays what FindUnit compares";

  // Unit 3 gets its "P" first, so "zwei.P" is procedure 1 and "eins.P" is procedure 2.
  store.SelectUnit(3);
  store.AddProcedure("P", error);
  store.SelectUnit(1);
  store.AddProcedure("P", error);
  store.ClearUsedUnits();
  for (int16_t unit : {1, 3}) store.AppendUsedUnit(unit);
  EXPECT_EQ(store.FindProcedure("zwei.P"), 1);
  EXPECT_EQ(store.FindProcedure("eins.P"), 2) << "of two folders' units of one name, the one used";
  EXPECT_EQ(store.FindModuleProcedure("/woanders/zwei.mod", "p"), 1);
  store.ClearUsedUnits();
  // With unit 3 alone in use, neither "eins" unit qualifies, and the lookup returns 0 instead of
  // picking one.
  store.AppendUsedUnit(3);
  EXPECT_EQ(store.FindProcedure("eins.P"), 0) << "neither used: neither";
}

TEST_F(VariableStore, ResetKeepsUnitsAndSystemVariables) {
  store.CreateSystemVariables();
  CompilingUnit("keep.mod");
  int16_t error = 0;
  store.AddProcedure("P", error);
  store.DeclareVariable("v", false, kEasyTypeInteger);
  // Reset drops variables, procedures and the list of used units, and the input variable goes with
  // them, so Top is 0 rather than 1. Units and system variables have their own clearing calls
  // below.
  store.Reset();
  EXPECT_EQ(store.Top(), 0);
  EXPECT_EQ(store.ProcedureCount(), 0);
  EXPECT_TRUE(store.UsedUnits().empty());
  EXPECT_EQ(store.UnitCount(), 1);
  EXPECT_EQ(store.SystemCount(), 9);
  store.ClearUnits();
  store.ClearSystemVariables();
  EXPECT_EQ(store.UnitCount(), 0);
  EXPECT_EQ(store.SystemCount(), 0);
}

TEST_F(VariableStore, SavedTablesComeBackInStackOrder) {
  CompilingUnit("s.mod");
  const size_t depth = stack.Count(); // the used units that SelectUnit saved
  const int32_t v = store.DeclareVariable("v", false, kEasyTypeInteger);
  store.SetValue(static_cast<uint16_t>(v), IntValue(11));
  store.SaveVariables();
  EXPECT_EQ(store.Top(), 0);
  EXPECT_EQ(store.FindVariable("v"), 0);
  // Lies above the saved tables, so RestoreVariables finds a foreign entry on top. It must throw
  // without removing anything: the string can still be popped, and the second attempt then
  // succeeds.
  stack.PushString("another user");
  EXPECT_THROW(store.RestoreVariables(), ENvxStackError) << "the stack's order was broken";
  EXPECT_EQ(stack.PopString(), "another user");
  // Declared in the empty table that SaveVariables left; the restore throws it away together with
  // that table.
  store.DeclareVariable("temporary", false, kEasyTypeInteger);
  store.RestoreVariables();
  EXPECT_EQ(store.Top(), v);
  EXPECT_EQ(IntegerOf(v), 11);
  EXPECT_EQ(stack.Count(), depth);

  // A nested run in a fresh unit state: its units, procedures and variables go again.
  int16_t error = 0;
  store.AddProcedure("Outer", error);
  // Sets units and procedures aside but leaves the variables in place, so "inner" takes slot v +
  // 1. PopUnitState must free it again, or Top would stay above v.
  store.PushUnitState();
  EXPECT_EQ(store.UnitCount(), 0);
  EXPECT_EQ(store.ProcedureCount(), 0);
  store.AddUnit("inner.mod", "", error, kUnitModule, "", "");
  store.DeclareVariable("inner", false, kEasyTypeInteger);
  EXPECT_EQ(store.Top(), v + 1);
  store.PopUnitState();
  EXPECT_EQ(store.Top(), v);
  EXPECT_EQ(store.UnitCount(), 1);
  EXPECT_EQ(store.GetProcedureName(1), "Outer");
  EXPECT_EQ(stack.Count(), depth);
  EXPECT_THROW(store.RestoreUnits(), ENvxStackError);
}

// An evaluator that answers the store's formula callback from a table.
class FormulaSolver final : public nvxtest::ValueSolver {
public:
  // Stands in for running code: the text "fail" gives -46, and other code gives its own length as
  // a Real with level 2, so "abcd" evaluates to 4.0. The recorded modes show how often and in
  // which mode the store called.
  int16_t ExecuteGuarded(std::string_view Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) override {
    modes.push_back(Mode);
    if (Code == "fail") return -46;
    Level = 2;
    Value.SetReal(static_cast<double>(Code.size()));
    return 0;
  }
  std::vector<uint8_t> modes;
};

TEST_F(VariableStore, FormulaVariablesAreEvaluatedOnEveryRead) {
  FormulaSolver solver;
  store.SetOwner(&solver);
  TNvxRltnSet slots{};
  RltnSetInclude(slots, 3);
  const int32_t formula = store.DeclareDefinedVariable("f", slots);
  EXPECT_EQ(store.GetVariable(formula)->ValueType, kEasyTypeAny);
  // Defining runs the code once in mode 0 to learn the result type, so the variable changes from
  // kEasyTypeAny to kEasyTypeReal before anything reads it.
  ASSERT_EQ(store.DefineVariable(formula, "abcd"), 0);
  EXPECT_EQ(store.GetVariable(formula)->ValueType, kEasyTypeReal) << "learned from the check pass";
  EXPECT_EQ(solver.modes, std::vector<uint8_t>{0});
  TNvxVariant value;
  int16_t level = 0;
  EXPECT_EQ(store.GetValue(static_cast<uint16_t>(formula), 3, level, value), 0);
  EXPECT_EQ(value.Real(), 4.0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(store.GetDependencies(formula), slots);
  store.DefineVariable(formula, "fail");
  // The solver's -46 arrives as 46: GetValue reports errors as positive numbers, whereas SetValue
  // and DefineVariable return negative ones.
  EXPECT_EQ(store.GetValue(static_cast<uint16_t>(formula), 3, level, value), 46);
  EXPECT_EQ(store.DefineVariable(1, "abcd"), -25) << "no formula variable";
  EXPECT_EQ(store.SetValue(static_cast<uint16_t>(formula), value), 0) << "a formula ignores assignments";

  TNvxArrayBounds bounds;
  TNvxArrayBounds::Make(std::vector<int32_t>{2}, kEasyTypeInteger, bounds);
  const int32_t array = store.DeclareArray("a", false, bounds, kEasyTypeInteger);
  EXPECT_EQ(store.SetValue(static_cast<uint16_t>(array), value), -56);
  EXPECT_EQ(store.GetValue(static_cast<uint16_t>(array), 3, level, value), 25);
  EXPECT_EQ(store.GetValue(9000, 3, level, value), 25) << "a number that names nothing";
  EXPECT_EQ(store.GetValue(kLocalNumberBit | 1, 3, level, value), 25) << "a local number without a frame";
}

TEST_F(VariableStore, ArrayOperationsByNumber) {
  TNvxArrayBounds bounds;
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{3}, kEasyTypeInteger, bounds), 0);
  const int32_t integers = store.DeclareArray("i", false, bounds, kEasyTypeInteger);
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{3}, kEasyTypeString, bounds), 0);
  const int32_t texts = store.DeclareArray("s", false, bounds, kEasyTypeString);
  auto* array = static_cast<TNvxArrayVariable*>(store.GetVariable(integers));
  array->SetElement(std::vector<int64_t>{2}, IntValue(77));
  EXPECT_EQ(store.FindIntegerElement(integers, 77), 2);
  EXPECT_EQ(store.FindIntegerElement(integers, 78), -1);
  // Bound 3 covers the indexes 0 to 3, so there are 4 elements of 8 bytes, 32 in all. After the
  // change to bound 5 it is 6 * 8 = 48.
  EXPECT_EQ(store.GetArrayElementCount(integers), 4);
  EXPECT_EQ(store.GetArrayByteSize(integers), 32);
  EXPECT_EQ(store.GetArrayBound(1, integers), 3);
  // Variable 1 is the input variable and no array, which gives -51.
  EXPECT_EQ(store.GetArrayDimensionCount(1), -51);
  ASSERT_EQ(store.RedimArray(integers, {5}), 0);
  EXPECT_EQ(store.GetArrayByteSize(integers), 48);

  std::vector<uint8_t> bytes(100, 0xFF);
  // The result is the array's size minus the buffer's, so a buffer that is 52 bytes too long
  // yields -52.
  EXPECT_EQ(store.WriteArrayData(integers, bytes), 48 - 100);
  EXPECT_EQ(store.ReadArrayData(texts, bytes), -44) << "text elements are no bytes to copy";

  auto* strings = static_cast<TNvxArrayVariable*>(store.GetVariable(texts));
  // Element 2 is left empty on purpose: the lines below end there with "Zeta" and "alpha", while
  // the search for "beta" still reaches index 3.
  for (int i : {0, 1, 3}) {
    TNvxVariant text;
    text.SetString(i == 0 ? u"Zeta" : i == 1 ? u"alpha" : u"beta");
    strings->SetElement(std::vector<int64_t>{i}, text);
  }
  EXPECT_EQ(store.FindStringElement(u"beta", texts), 3);
  EXPECT_EQ(store.FindStringElement(u"", texts), -1) << "an empty text matches no element";
  std::optional<TTextLines> lines = store.GetArrayLines(texts);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(TextLinesCount(*lines), 2) << "the lines end at the first empty element";
  EXPECT_FALSE(store.GetArrayLines(integers).has_value());
  EXPECT_EQ(store.SortStringArray(true, integers, 3), 44);
  EXPECT_EQ(store.SortStringArray(true, texts, 0x8001), 0);
  // A count of 99 is accepted although the array has 4 elements, and all of them are sorted. The
  // empty text comes first, and "alpha" precedes "Zeta", which a plain byte comparison would
  // reverse.
  ASSERT_EQ(store.SortStringArray(true, texts, 99), 0);
  EXPECT_EQ(strings->Storage()->Strings(), (std::vector<std::string>{"", "alpha", "beta", "Zeta"}));
}

} // namespace
