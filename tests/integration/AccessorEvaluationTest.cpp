// The evaluator over the session's record accessors: it reads the record
// and position of the accessor it is given (the default one, a context's
// own, an edit in progress), puts every accessor back as it stood, follows
// and assigns link paths across real Link columns, and writes records with
// field-assignment lists (the data file's bytes checked).

#include <gtest/gtest.h>

#include "foundation/NvxErrors.h"
#include "tests/integration/AccessorSession.h"

namespace {

using namespace integration;

class AccessorEvaluationTest : public AccessorSession {
protected:
  // A field-assignment list of Kunden: the table's operand and the bracket
  // of assignments. (The name Kunden alone is Auftraege' column of that name.)
  std::string KundenList(std::u16string_view Bracket) {
    return std::string{char{69}, static_cast<char>(kKunden)} + Compiled(Bracket);
  }
  void SetUp() override {
    MakeSmallDatabase();
    for (const auto& [name, plz] : {std::pair{u"Bonn", u"53111"}, {u"Aachen", u"52062"}})
      ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}, {3, TextValue(plz)}}).Ok()) << Error();
    // 1 Abel, 2 Meier, 3 Nagel (no price; Meier is the boss).
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Abel")}, {6, RealValue(5)}, {4, IntValue(2)}, {7, IntValue(1)}}).Ok());
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Meier")}, {6, RealValue(15)}, {4, IntValue(1)}, {7, IntValue(3)}}).Ok());
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Nagel")}, {4, IntValue(2)}, {7, IntValue(7)}, {9, IntValue(2)}}).Ok());
    ASSERT_TRUE(Append(kAuftraege, {{2, IntValue(2)}, {3, RealValue(10)}}).Ok()) << Error();
  }
};

TEST_F(AccessorEvaluationTest, TheEvaluatorReadsTheAccessorItIsGiven) {
  TNvxAccessor& kunden = Default(kKunden);
  INvxSolverAccessor* seen = Tables().DefaultAccessor(kKunden);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->EngineAccessor(), &kunden);
  EXPECT_EQ(Tables().DefaultContext().AccessorBySlot(kKunden), seen) << "one navigator per accessor";

  ASSERT_TRUE(kunden.GoToRecord(2).Ok());
  EXPECT_EQ(Eval(u"Name").Value.Text(), u"Meier");
  ASSERT_TRUE(kunden.GoToRecord(3).Ok());
  EXPECT_EQ(Eval(u"Name").Value.Text(), u"Nagel");
  EXPECT_EQ(seen->RecordNo(), 3);

  // A context with an accessor of its own: the evaluator reads that one.
  TNvxAccessorPtr cursor = NewAccessor(kKunden);
  TNvxAccessor& own = *cursor;
  TNvxDbContext context(S(), 0);
  context.AddAccessor(std::move(cursor));
  {
    const TContextScope scope(Solver(), context);
    EXPECT_EQ(Eval(u"Name").Value.Text(), u"Abel");
    EXPECT_EQ(Tables().ContextOf(&context)->AccessorBySlot(kKunden)->EngineAccessor(), &own);
  }

  // An edit in progress: the evaluator reads the edited record.
  ASSERT_EQ(kunden.Edit(), TNvxResult::Success());
  ASSERT_EQ(kunden.SetFieldValue(2, TextValue(u"Neumann")), TNvxResult::Success());
  EXPECT_EQ(Eval(u"Name + '!'").Value.Text(), u"Neumann!");
  kunden.Cancel();
  EXPECT_EQ(Eval(u"Name").Value.Text(), u"Nagel");
}

TEST_F(AccessorEvaluationTest, ANavigatorGoesWithItsAccessor) {
  TNvxAccessorPtr cursor = NewAccessor(kKunden);
  INvxSolverAccessor* seen = Tables().AccessorFor(cursor.get(), kKunden);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(Tables().AccessorFor(cursor.get(), kKunden), seen);
  ASSERT_EQ(seen->GoToRecord(3), 0);
  EXPECT_EQ(cursor->RecordNo(), 3) << "the navigator moves the accessor itself";
  cursor.reset();
  // A new accessor, maybe in the same place, has a navigator of its own.
  TNvxAccessorPtr next = NewAccessor(kKunden);
  INvxSolverAccessor* nextSeen = Tables().AccessorFor(next.get(), kKunden);
  EXPECT_EQ(nextSeen->EngineAccessor(), next.get());
  EXPECT_EQ(nextSeen->RecordNo(), 1);
}

TEST_F(AccessorEvaluationTest, ExpressionsAndConditionsInBothPasses) {
  ASSERT_TRUE(Default(kKunden).GoToRecord(2).Ok());
  const struct {
    std::u16string Source;
    std::string Run;
    int16_t CheckError; // the check pass: 0, or -1 for a value deferred to the run
  } expressions[] = {
      {u"Name + '/' + Ort.Name", "Meier/Bonn", -1},
      {u"Preis * Menge", "45", 0},
      {u"Ort.Plz", "53111", -1},
      {u"Chef.Name", "", -1},
      {u"CountRecs(Preis > 10)", "1", -1},
      {u"CountRecs(Ort.Plz = '52062')", "2", -1},
      {u"SumRecs(Menge)", "11", -1},
      {u"Exists(Chef.Name = 'Meier')", "1", -1},
      {u"Sel(Menge > 2)", "1", -1},
  };
  for (const auto& c : expressions) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const TRun run = Eval(c.Source);
    EXPECT_EQ(run.Error, 0) << Error();
    EXPECT_EQ(run.Value.Kind() == kEasyTypeString ? NvxUtf16ToUtf8(run.Value.Text()) : run.Value.ToString(), c.Run);
    EXPECT_EQ(Eval(c.Source, kCheck).Error, c.CheckError);
    EXPECT_EQ(Default(kKunden).RecordNo(), 2);
  }
  // Conditions on Meier and on Nagel, whose price is empty.
  const struct {
    int32_t RecordNo;
    std::u16string Source;
    bool Run, Check;
  } conditions[] = {
      {2, u"Preis > 10 and Ort.Name = 'Bonn'", true, false}, // the path waits for the run
      {2, u"Preis > 10 and Menge > 5", false, false},
      {3, u"Preis > 10", false, false},
      {3, u"Preis > 10 or Chef.Name = 'Meier'", true, true},
      {3, u"not Menge in [1, 3]", true, true},
  };
  for (const auto& c : conditions) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source) + " on record " + std::to_string(c.RecordNo));
    ASSERT_TRUE(Default(kKunden).GoToRecord(c.RecordNo).Ok());
    std::string code = Compiled(c.Source);
    int16_t error = 0;
    EXPECT_EQ(Holds(code, 3, &error), c.Run);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Holds(code, 0, &error), c.Check);
    EXPECT_EQ(error, 0);
  }
}

TEST_F(AccessorEvaluationTest, LevelPairsFollowTheOrderOfTheEnginesContext) {
  TNvxDbContext context(S(), 0);
  context.AddAccessor(NewAccessor(kOrte));
  context.AddAccessor(NewAccessor(kKunden));
  const TContextScope scope(Solver(), context);
  std::string holds = Compiled(u"Preis > 1");
  std::string fails = Compiled(u"Preis > 100");
  uint16_t levels = 0;
  EXPECT_TRUE(Holds(holds, 3, nullptr, &levels));
  EXPECT_EQ(levels, 0x0200) << "Kunden is the context's second slot";
  EXPECT_FALSE(Holds(fails, 3, nullptr, &levels));
  EXPECT_EQ(levels, 0x0002);
}

TEST_F(AccessorEvaluationTest, LoopsAndPathsPutTheAccessorsBackAsTheyStood) {
  const uint8_t byName = CreateIndex(kKunden, "ByName", "Name");
  const uint8_t byPrice = CreateIndex(kKunden, "ByPrice", "Preis");
  TNvxAccessor& kunden = Default(kKunden);
  ASSERT_EQ(kunden.SetAccessPath(kNvxIndexPath, byPrice), TNvxResult::Success());
  ASSERT_TRUE(kunden.GoToRecord(3).Ok());
  ASSERT_TRUE(Default(kOrte).GoToRecord(1).Ok());
  for (const char16_t* source : {u"CountRecs(Name = 'Meier')", u"Exists(Name like 'A*')", u"Chef.Name + Ort.Name"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    EXPECT_EQ(Eval(source).Error, 0) << Error();
    EXPECT_EQ(kunden.PathKind(), kNvxIndexPath);
    EXPECT_EQ(kunden.IndexNo(), byPrice);
    EXPECT_FALSE(kunden.HasRange());
    EXPECT_EQ(kunden.RecordNo(), 3);
    EXPECT_EQ(Default(kOrte).RecordNo(), 1);
    EXPECT_EQ(Table(kKunden).ReadLockCount(), 0);
  }
  EXPECT_NE(byName, byPrice);
  // The loop ran on the index its condition narrows; the accessor's own
  // range, once set, bounds the loop instead.
  EXPECT_EQ(Eval(u"CountRecs(Name = 'Meier')").Value.Integer(), 1);
  ASSERT_EQ(kunden.SetRangeFromText(byPrice, u"10", u';', u"20"), TNvxResult::Success());
  EXPECT_EQ(Eval(u"CountRecs(Menge > 0)").Value.Integer(), 1);
  EXPECT_TRUE(kunden.HasRange());
}

TEST_F(AccessorEvaluationTest, ALinkIntoTheOwnTableKeepsTheRecordImageBeingComputed) {
  // The engine lends the evaluator a record image that no read gives back;
  // the path moves the same accessor to the boss and back.
  TNvxAccessor& kunden = Default(kKunden);
  ASSERT_TRUE(kunden.GoToRecord(1).Ok());
  Bytes image = Read(kKunden, 3);
  ASSERT_EQ(Table(kKunden).SetFieldFromVariant(image.data(), 2, TextValue(u"Neu")), TNvxResult::Success());
  TNvxVariant value;
  const std::string code = Compiled(u"Chef.Name + '>' + Name");
  ASSERT_EQ(Solver().EvaluateForRecord(kKunden, image.data(), value, code, 0), 0) << Error();
  EXPECT_EQ(value.Text(), u"Meier>Neu");
  EXPECT_EQ(kunden.RecordNo(), 1);
  EXPECT_EQ(Eval(u"Name").Value.Text(), u"Abel") << "the accessor's own record is back";
}

TEST_F(AccessorEvaluationTest, LinkPathsAssignTheLinkedRecordUnderItsLock) {
  TNvxAccessor& kunden = Default(kKunden);
  ASSERT_TRUE(kunden.GoToRecord(3).Ok());
  ASSERT_TRUE(Default(kOrte).GoToRecord(1).Ok());
  EXPECT_EQ(Eval(u"Ort.Plz := '52064'").Error, 0) << Error();
  EXPECT_EQ(FileRecord(kOrte, 2), Expected(kOrte, {{1, IntValue(2)}, {2, TextValue(u"Aachen")}, {3, TextValue(u"52064")}}));
  EXPECT_EQ(Default(kOrte).RecordNo(), 1);
  EXPECT_EQ(Default(kOrte).State(), kNvxBrowse);
  EXPECT_EQ(kunden.RecordNo(), 3);

  // A record another accessor edits is not written.
  TNvxAccessorPtr other = NewAccessor(kOrte);
  ASSERT_TRUE(other->GoToRecord(2).Ok());
  ASSERT_EQ(other->Edit(), TNvxResult::Success());
  const Bytes before = DataFile(kOrte);
  EXPECT_GT(Eval(u"Ort.Plz := '99999'").Error, 0);
  EXPECT_EQ(DataFile(kOrte), before);
  EXPECT_EQ(Default(kOrte).State(), kNvxBrowse);
  other->Cancel();

  // A field of a record that is not being edited is refused, not changed
  // in the record as read.
  const Bytes kundenBefore = DataFile(kKunden);
  EXPECT_EQ(Eval(u"Menge := 8").Error, NvxErr::NotInEditMode);
  EXPECT_EQ(Eval(u"Menge").Value.Integer(), 7);
  ASSERT_EQ(kunden.Edit(), TNvxResult::Success());
  EXPECT_EQ(Eval(u"Menge := 8").Error, 0) << Error();
  // A link takes its record by the display text too.
  EXPECT_EQ(Eval(u"Ort := 'Bonn'").Error, 0) << Error();
  ASSERT_EQ(kunden.Post(), TNvxResult::Success());
  EXPECT_NE(DataFile(kKunden), kundenBefore);
  EXPECT_EQ(ValueOf(kKunden, 3, 7).Integer(), 8);
  EXPECT_EQ(ValueOf(kKunden, 3, 4).Integer(), 1);
}

TEST_F(AccessorEvaluationTest, AssignmentListsInsertAndChangeRecords) {
  TNvxAccessor& kunden = Default(kKunden);
  ASSERT_TRUE(kunden.GoToRecord(2).Ok());
  std::string insert = KundenList(u"(Name = 'Neu', Menge = 5, Preis = 2.5 * 3, Ort = 2)");
  TNvxRltnSet slots = RltnSetOf(kKunden);
  int16_t error = 0;
  Solver().RunFieldAssignments(insert, false, error, slots, nullptr);
  ASSERT_EQ(error, 0) << Error();
  ASSERT_EQ(Table(kKunden).GetRecordCount(), 4);
  EXPECT_EQ(FileRecord(kKunden, 4), Expected(kKunden, {{1, IntValue(4)}, {2, TextValue(u"Neu")}, {4, IntValue(2)},
                                                       {6, RealValue(7.5)}, {7, IntValue(5)}}));
  EXPECT_EQ(kunden.State(), kNvxBrowse);

  // The current record changed: its own fields and, through a link path,
  // the linked place.
  ASSERT_TRUE(kunden.GoToRecord(2).Ok());
  std::string change = KundenList(u"(Menge = Menge + 1, Ort.Plz = '53113')");
  Solver().ModifyRecordIn(change, 0, error, nullptr);
  ASSERT_EQ(error, 0) << Error();
  EXPECT_EQ(FileRecord(kKunden, 2), Expected(kKunden, {{1, IntValue(2)}, {2, TextValue(u"Meier")}, {4, IntValue(1)},
                                                       {6, RealValue(15)}, {7, IntValue(4)}}));
  EXPECT_EQ(FileRecord(kOrte, 1), Expected(kOrte, {{1, IntValue(1)}, {2, TextValue(u"Bonn")}, {3, TextValue(u"53113")}}));
  EXPECT_EQ(kunden.State(), kNvxBrowse);

  // Checking a list, and a list that fails, leave the data file as it was
  // and the accessor out of its edit.
  const Bytes before = DataFile(kKunden);
  std::string check = KundenList(u"(Menge = 0)");
  Solver().ModifyRecordIn(check, 1, error, nullptr);
  EXPECT_EQ(error, 0);
  std::string faulty = KundenList(u"(Menge = Menge / 0)");
  Solver().ModifyRecordIn(faulty, 0, error, nullptr);
  EXPECT_GT(error, 0);
  std::string faultyInsert = KundenList(u"(Name = 'Fehler', Menge = 1 / 0)");
  Solver().RunFieldAssignments(faultyInsert, false, error, slots, nullptr);
  EXPECT_GT(error, 0);
  EXPECT_EQ(DataFile(kKunden), before);
  EXPECT_EQ(kunden.State(), kNvxBrowse);
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 4);
}

} // namespace
