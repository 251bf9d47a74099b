// The evaluator of a local session reading the session's tables: its view of
// the session (relations, slot navigators, contexts, the cancel flag), and
// expressions, link paths and record loops evaluated over a session database.

#include <gtest/gtest.h>

#include "foundation/NvxErrors.h"
#include "language/binding/NvxLocSessSolver.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using namespace integration;

// Without record accessors: the evaluator reads the slots through its slot navigators.
class SolverSessionTest : public SessionDatabase {
protected:
  SolverSessionTest() : SessionDatabase(TAccessors::None) {}
  // Records are numbered in append order, so Bonn is place 1 and Aachen place 2. The customers'
  // Ort values (column 4) refer to these numbers: Abel and Nagel live in Aachen, Meier in Bonn.
  // Appending the places in another order would change the results expected of the link paths
  // below.
  void SetUp() override {
    MakeSmallDatabase();
    for (const auto& [name, plz] : {std::pair{u"Bonn", u"53111"}, {u"Aachen", u"52062"}})
      ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}, {3, TextValue(plz)}}).Ok()) << Error();
    const struct {
      std::u16string Name;
      double Preis;
      int32_t Ort;
    } customers[] = {{u"Abel", 5.0, 2}, {u"Meier", 15.0, 1}, {u"Nagel", 25.0, 2}};
    for (const auto& c : customers)
      ASSERT_TRUE(Append(kKunden, {{2, TextValue(c.Name)}, {6, RealValue(c.Preis)}, {4, IntValue(c.Ort)}}).Ok()) << Error();
  }
  INvxSolverSession& Tables() { return *Solver().Session(); }
  // Dereferences without a check, so Slot must hold an open table: DefaultAccessor gives null for
  // an empty slot.
  INvxSolverAccessor& Navigator(TNvxRltnIdx Slot) { return *Tables().DefaultAccessor(Slot); }

  struct TRun {
    int16_t Error = 0;
    TNvxVariant Value;
  };
  // Compiles Source with Slot as its table, then runs the code with actions allowed just for that
  // run. Slot guides the compiling alone; the run takes its records from the evaluator's current
  // context, so record loops need a context with a primary slot swapped in first. A compile error
  // fails the test but does not stop the run.
  TRun Eval(std::u16string_view Source, TNvxRltnIdx Slot = kKunden) {
    TRun run;
    std::string code;
    TNvxRltnSet used;
    EXPECT_EQ(Coder().CompileInSession(0, Slot, Source, used, code), 0) << Error();
    Solver().SetActionsAllowed(true);
    run.Error = Solver().Evaluate(0, code, run.Value);
    Solver().SetActionsAllowed(false);
    return run;
  }
};

TEST_F(SolverSessionTest, TheEvaluatorSeesTheSessionsSlotsContextsAndCancelFlag) {
  EXPECT_EQ(&Tables().Services(), &Services());
  EXPECT_EQ(Tables().RelationBySlot(kOrte), S().RelationBySlot(kOrte));
  EXPECT_EQ(Tables().DefaultAccessor(9), nullptr) << "an empty slot";
  INvxSolverAccessor& kunden = Navigator(kKunden);
  EXPECT_EQ(&kunden.Relation(), S().RelationBySlot(kKunden));
  EXPECT_EQ(kunden.Slot(), kKunden);
  EXPECT_EQ(Tables().DefaultAccessor(kKunden), &kunden) << "one navigator per slot";

  // No engine context stands for the session's default one; any other gets a solver context of its
  // own, and asking again gives the same object.
  EXPECT_EQ(Tables().ContextOf(nullptr), &Tables().DefaultContext());
  EXPECT_EQ(Tables().DefaultContext().EngineContext(), &S().DefaultContext());
  TNvxDbContext own(S(), 0);
  INvxSolverContext& context = *Tables().ContextOf(&own);
  EXPECT_EQ(context.EngineContext(), &own);
  EXPECT_EQ(Tables().ContextOf(&own), &context);
  EXPECT_EQ(context.SlotPosition(kKunden), 0);
  EXPECT_EQ(context.AccessorBySlot(kKunden), nullptr) << "a slot the context has no accessor for is the session's";
  EXPECT_TRUE(RltnSetIsEmpty(context.SlotSet()));

  EXPECT_FALSE(Tables().CancelFlag());
  S().Cancel = true;
  EXPECT_TRUE(Tables().CancelFlag());
  S().Cancel = false;
}

TEST_F(SolverSessionTest, ANavigatorWalksReadsAndPutsBackButDoesNotWrite) {
  INvxSolverAccessor& kunden = Navigator(kKunden);
  // A navigator that has not been moved yet reports record -1, not 0 or 1.
  EXPECT_EQ(kunden.RecordNo(), -1);
  std::vector<std::u16string> names;
  // First and Next give 0 while there is a record and a negative error number past the end, which
  // ends the loop.
  for (int16_t step = kunden.First(); step == 0; step = kunden.Next()) {
    TNvxVariant name;
    ASSERT_EQ(kunden.GetFieldValue(TNvxCoreSolver::kModeRun, 2, name), 0);
    names.push_back(name.Text());
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Abel", u"Meier", u"Nagel"}));
  EXPECT_EQ(kunden.Next(), -NvxErr::RecordNotFound);

  ASSERT_EQ(kunden.GoToRecord(2), 0);
  // The saved state covers the record's contents as well as its number: after PopState column 2
  // reads "Meier" again, not the "Nagel" read in between.
  kunden.PushState();
  ASSERT_EQ(kunden.GoToRecord(3), 0);
  EXPECT_EQ(kunden.FormatColumn(2), u"Nagel");
  kunden.PopState();
  EXPECT_EQ(kunden.RecordNo(), 2);
  EXPECT_EQ(kunden.FormatColumn(2), u"Meier");
  EXPECT_EQ(kunden.GoToRecord(4), -NvxErr::RecordNotFound);
  TNvxVariant value;
  EXPECT_EQ(kunden.GetFieldValue(TNvxCoreSolver::kModeRun, 99, value), -NvxErr::ColumnNotFound);

  for (const int16_t refused : {kunden.BeginInsert(), kunden.Edit(), kunden.Post(),
                                kunden.SetColumnValue(2, TextValue(u"X"))})
    EXPECT_EQ(refused, -NvxErr::FeatureNotSupported);
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 3);

  // Another table in the slot: the navigator starts anew on it.
  ASSERT_EQ(S().CloseRelation(kKunden, false, true), TNvxResult::Success());
  // Lager has to land in the slot just freed, or the checks after it would look at the wrong
  // table. The navigator is fetched again from here on instead of using the reference taken before
  // the close.
  Create(NewTable("Lager", {Column("Fach", ctLongInt)}));
  ASSERT_EQ(OpenTable("Lager"), kKunden);
  EXPECT_EQ(&Navigator(kKunden).Relation(), S().RelationBySlot(kKunden));
  EXPECT_EQ(Navigator(kKunden).RecordNo(), -1);
  EXPECT_EQ(Navigator(kKunden).First(), -NvxErr::RecordNotFound);
}

TEST_F(SolverSessionTest, ExpressionsLinkPathsAndRecordLoopsOverTheSessionsTables) {
  // Plain fields are read from the current customer, Meier: Preis 15 doubled gives 30, and Ort 1
  // leads to Bonn.
  ASSERT_EQ(Navigator(kKunden).GoToRecord(2), 0);
  // Record loops run over the primary slot of the evaluator's context.
  TNvxDbContext context(S(), 0);
  context.SetPrimarySlot(kKunden);
  // The context is a local object, so the previous one must be swapped back before the test ends.
  TNvxDbContext* previous = Solver().SwapContext(&context);
  EXPECT_EQ(Solver().CurrentContext(), &context);
  const struct {
    std::u16string Source;
    std::string Value;
  } cases[] = {
      {u"Name + '!'", "Meier!"},
      {u"Preis * 2", "30"},
      {u"Ort.Plz", "53111"},
      {u"Ort.Name + '/' + Name", "Bonn/Meier"},
      {u"CountRecs(Preis > 10)", "2"},
      {u"CountRecs(Ort.Name = 'Aachen')", "2"},
      {u"Exists(Name = 'Nagel')", "1"},
      {u"SumRecs(Preis)", "45"},
      {u"Sel(Preis > 20)", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const TRun run = Eval(c.Source);
    EXPECT_EQ(run.Error, 0) << Error();
    EXPECT_EQ(run.Value.ToString(), c.Value);
  }
  // Paths and loops put every navigator back where it stood.
  EXPECT_EQ(Navigator(kKunden).RecordNo(), 2);
  // Orte was never positioned, so the link paths that read its records must leave it at -1, not at
  // the place last visited.
  EXPECT_EQ(Navigator(kOrte).RecordNo(), -1);
  EXPECT_EQ(Table(kKunden).ReadLockCount(), 0);
  Solver().SwapContext(previous);
  EXPECT_EQ(Eval(u"CountRecs(Preis > 10)").Error, NvxErr::InvalidTableNameOrNumber)
      << "the session's default context has no primary table for the linked records to hang from";
}

} // namespace
