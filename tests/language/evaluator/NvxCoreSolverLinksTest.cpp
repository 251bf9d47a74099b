// Fields, link paths across real Link columns, and field-assignment lists
// that insert and change records of real table files (their bytes checked
// in the data file).

#include "tests/language/SolverTestSupport.h"
#include "tests/support/FileContent.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::FieldCode;

using nvxtest::kRun;

// Follows links between three real tables, from orders (Auftraege) to customers (Kunden) to places
// (Orte), reading and writing through them. SetUp fills the chain anew for each test, including
// links that lead nowhere. Expressions run through Eval or Run, assignment lists through
// RunFieldAssignments or ModifyRecordIn; results are then read back from the table with Column, or
// compared byte by byte between FileRecord and Expected. Within a test the steps share the
// session's accessors and the evaluator, so record positions, saved states and strict typing carry
// over from one step to the next.
class LinkTest : public nvxtest::EvaluatorTest {
protected:
  // Insertion order fixes the record numbers the tests use as literals: customers 1 Meier, 2
  // Schulz, 3 Nagel and orders 1 to 3. Column 4 of a customer links to a place and column 2 of an
  // order to a customer, so order 1 leads to Meier and Berlin, order 2 stops at Nagel and order 3
  // finds no customer.
  void SetUp() override {
    MakeTables();
    berlin = AddRecord(kOrte, {{2, nvxtest::Text("Berlin")}, {3, nvxtest::Text("10115")}});
    AddRecord(kOrte, {{2, nvxtest::Text("Hamburg")}, {3, nvxtest::Text("20095")}});
    meier = AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {4, nvxtest::Int(1)}, {7, nvxtest::Int(3)}});
    AddRecord(kKunden, {{2, nvxtest::Text("Schulz")}, {4, nvxtest::Int(2)}});
    nagel = AddRecord(kKunden, {{2, nvxtest::Text("Nagel")}, {4, nvxtest::Int(99)}}); // no such place
    AddRecord(kAuftraege, {{2, nvxtest::Int(1)}, {3, nvxtest::Real(10)}});  // Meier's
    AddRecord(kAuftraege, {{2, nvxtest::Int(3)}, {3, nvxtest::Real(20)}});  // Nagel's
    AddRecord(kAuftraege, {{2, nvxtest::Int(77)}, {3, nvxtest::Real(30)}}); // nobody's
  }
  nvxtest::TableAccessor& Accessor(TNvxRltnIdx Slot) { return session.Accessor(Slot); }
  // Reads by record number into a buffer of its own instead of moving the slot's accessor, so a
  // test can check a stored value and still compare the accessor's position afterwards.
  std::string Column(TNvxRltnIdx Slot, int32_t RecordNo, int16_t Column) {
    std::vector<uint8_t> record = Table(Slot).NewRecord();
    EXPECT_TRUE(Table(Slot).ReadRecord(RecordNo, record.data()).Ok());
    TNvxVariant value;
    Table(Slot).GetFieldAsVariant(record.data(), Column, value);
    return value.Kind() == kEasyTypeString ? NvxUtf16ToUtf8(value.Text()) : value.ToString();
  }
  // The record's bytes as the data file on the disk holds them.
  std::vector<uint8_t> FileRecord(TNvxRltnIdx Slot, int32_t RecordNo) {
    nvxtest::FileRelation& table = Table(Slot);
    // Flushed first, because the bytes are then read from the disk file and not through the table.
    EXPECT_TRUE(table.Flush(true).Ok());
    const std::vector<uint8_t> file = nvxtest::ReadAllBytes(dir.File(Slot == kKunden ? "Kunden.dat" : "Orte.dat"));
    const auto size = static_cast<size_t>(table.GetRecordSize());
    // Record numbers start at 1 and records follow the header without gaps: record 1 lies at the
    // header size, record 4 three record sizes further on.
    const auto offset = static_cast<size_t>(table.Data().HeaderSize()) + static_cast<size_t>(RecordNo - 1) * size;
    EXPECT_LE(offset + size, file.size());
    return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(offset),
                                file.begin() + static_cast<ptrdiff_t>(std::min(offset + size, file.size())));
  }
  // A record of the table's layout from values by column number.
  std::vector<uint8_t> Expected(TNvxRltnIdx Slot, const std::map<int16_t, TNvxVariant>& Values) {
    // Columns missing from Values keep the state NewRecord gives them. A comparison of whole
    // records therefore also catches a write to a column the list never named.
    std::vector<uint8_t> record = Table(Slot).NewRecord();
    for (const auto& [column, value] : Values)
      EXPECT_TRUE(Table(Slot).SetFieldFromVariant(record.data(), column, value).Ok());
    return record;
  }

  // A field-assignment list of a slot, as a table bracket compiles: 69, the
  // slot, "(", the entries separated by ",", ")".
  static std::string List(TNvxRltnIdx Slot, std::initializer_list<std::string> Entries) {
    std::string code = CodeBytes({69, Slot, 40});
    for (const std::string& entry : Entries) {
      // The three opening bytes are already there, so a size of 3 means no entry has been added
      // yet and the first one gets no comma.
      if (code.size() > 3) code += CodeBytes({44});
      code += entry;
    }
    return code + CodeBytes({41});
  }
  // One entry: a field, "=" and the compiled expression.
  std::string Entry(TNvxRltnIdx Slot, int16_t Column, std::u16string_view Expression, int Operator = 130) {
    // The expression is compiled with Slot as its primary table, which lets a bare name such as
    // Menge mean a column of the record being assigned. Operator 130 is "="; the insert test
    // passes 253 for ":=".
    return FieldCode(Slot, Column) + CodeBytes({Operator}) + Compiled(Expression, Slot);
  }

  int32_t berlin = 0, meier = 0, nagel = 0;
};

TEST_F(LinkTest, LinkPathsReadAcrossLinkColumns) {
  // Lax is the text expected under normal typing, where a broken path gives an empty String
  // without an error. StrictNothing marks the paths that give Nothing under strict typing, which
  // tells a missing record from an empty text.
  const struct {
    int32_t Order;
    std::u16string Source;
    std::string Lax;
    bool StrictNothing;
  } cases[] = {
      {1, u"Kunde.Name", "Meier", false},
      {1, u"Kunde.Ort.Name", "Berlin", false},
      {2, u"Kunde.Name", "Nagel", false},
      {2, u"Kunde.Ort.Name", "", true}, // the middle record links to no place
      {3, u"Kunde.Ort.Plz", "", true},  // no customer at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source) + " of order " + std::to_string(c.Order));
    ASSERT_EQ(Accessor(kAuftraege).GoToRecord(c.Order), 0);
    const std::string code = Compiled(c.Source, kAuftraege);
    const auto lax = Run(code);
    EXPECT_EQ(lax.Error, 0);
    EXPECT_EQ(lax.Value.Kind(), kEasyTypeString);
    EXPECT_EQ(NvxUtf16ToUtf8(lax.Value.Text()), c.Lax);
    evaluator->SetStrictTyping(true);
    const auto strict = Run(code);
    // Switched off again at once, since the flag stays on the evaluator and the next case starts
    // with a lax run.
    evaluator->SetStrictTyping(false);
    EXPECT_EQ(strict.Value.IsNull(), c.StrictNothing);
    // Every accessor on the way is back where it stood.
    for (TNvxRltnIdx slot : {kKunden, kOrte}) EXPECT_EQ(Accessor(slot).SavedStates(), 0u);
    EXPECT_EQ(Accessor(kAuftraege).RecordNo(), c.Order);
    EXPECT_EQ(Run(code, TNvxCoreSolver::kModeCheck).Error, -1);
  }
}

TEST_F(LinkTest, LinkPathsAssignTheLinkedRecord) {
  // Kunden is parked on Nagel while order 1 links to Meier. The assignment must reach Meier's
  // record and still leave the accessor on Nagel.
  ASSERT_EQ(Accessor(kKunden).GoToRecord(nagel), 0);
  ASSERT_EQ(Accessor(kAuftraege).GoToRecord(1), 0);
  EXPECT_EQ(Eval(u"Kunde.Name := 'Maier'", kRun, kAuftraege).Error, 0);
  EXPECT_EQ(Column(kKunden, meier, 2), "Maier");
  EXPECT_EQ(Accessor(kKunden).RecordNo(), nagel);
  // The assignment through a link posts the linked record by itself; the test calls neither Edit
  // nor Post.
  EXPECT_EQ(Accessor(kKunden).Posts, 1);
  EXPECT_EQ(Eval(u"Kunde.Ort.Plz := '10117'", kRun, kAuftraege).Error, 0);
  EXPECT_EQ(Column(kOrte, berlin, 3), "10117");
  // No linked record: error 19 in the run pass, none in the check pass.
  ASSERT_EQ(Accessor(kAuftraege).GoToRecord(3), 0);
  EXPECT_EQ(Eval(u"Kunde.Name := 'X'", kRun, kAuftraege).Error, 19);
  EXPECT_EQ(Eval(u"Kunde.Name := 'X'", TNvxCoreSolver::kModeCheck, kAuftraege).Error, -1);
  // The failed assignment has to restore the saved position too, not just the successful one.
  EXPECT_EQ(Accessor(kKunden).SavedStates(), 0u);
}

TEST_F(LinkTest, PositionLinkPathGivesTheTargetRecord) {
  ASSERT_EQ(Accessor(kAuftraege).GoToRecord(1), 0);
  // Each entry is a slot followed by a column number, low byte first. The first two entries name
  // link columns, the last one the target slot and its column.
  const std::string path = CodeBytes({kAuftraege, 2, 0, kKunden, 4, 0, kOrte, 2, 0});
  std::array<uint8_t, 8> key{};
  int16_t column = 0;
  TNvxRltnIdx slot = 0;
  const auto* entries = reinterpret_cast<const uint8_t*>(path.data());
  // The 2 counts the links to follow, not the entries: two links join three entries. On success
  // key holds the target's record number, and Orte stays positioned there with its old state
  // saved.
  EXPECT_EQ(evaluator->PositionLinkPath(entries, 2, key.data(), column, slot), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), berlin);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(slot, kOrte);
  EXPECT_EQ(Accessor(kOrte).RecordNo(), berlin);
  Accessor(kOrte).PopState(); // the caller puts the target back
  ASSERT_EQ(Accessor(kAuftraege).GoToRecord(3), 0);
  // Called directly, the function returns the missing record as a negative code, where Eval
  // reports 19 for an assignment. The key still held Berlin's number from the call before, so the
  // zero below shows that it is overwritten on failure.
  EXPECT_EQ(evaluator->PositionLinkPath(entries, 2, key.data(), column, slot), -19);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), 0);
  // The target's state is popped after the failed call as well, just as after the successful one.
  Accessor(kOrte).PopState();
  const std::string closed = CodeBytes({kAuftraege, 2, 0, 9, 1, 0});
  EXPECT_EQ(evaluator->PositionLinkPath(reinterpret_cast<const uint8_t*>(closed.data()), 1, key.data(), column, slot),
            -1);
  EXPECT_EQ(Table(kKunden).ReadLocks, 0);
}

TEST_F(LinkTest, FieldsReadAndAssignTheCurrentRecord) {
  ASSERT_EQ(Accessor(kKunden).GoToRecord(meier), 0);
  EXPECT_EQ(NvxUtf16ToUtf8(Eval(u"Name + '!'").Value.Text()), "Meier!");
  EXPECT_EQ(Eval(u"Menge * 2").Value.Integer(), 6);
  // An empty column reads as its kind's zero value, Nothing under strict typing.
  EXPECT_EQ(Eval(u"Preis").Value.Kind(), kEasyTypeReal);
  evaluator->SetStrictTyping(true);
  EXPECT_TRUE(Eval(u"Preis").Value.IsNull());
  evaluator->SetStrictTyping(false);
  // A String is no LongInt: refused, the record unchanged.
  ASSERT_EQ(Accessor(kKunden).Edit(), 0);
  // The refusal leaves the edit open: the next assignment and the Post succeed without another
  // Edit.
  const auto refused = Eval(u"Menge := 'viele'");
  EXPECT_EQ(refused.Error, 44);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "String -> LongInt");
  EXPECT_EQ(Eval(u"Menge := 4").Error, 0);
  // A plain field assignment works on the record under edit, and the caller posts it, unlike an
  // assignment through a link path.
  ASSERT_EQ(Accessor(kKunden).Post(), 0);
  EXPECT_EQ(Column(kKunden, meier, 7), "4");
}

TEST_F(LinkTest, AssignmentListsInsertAndChangeRecords) {
  // Kunden(Name = 'Neu', Menge := 5, Preis = 2.5 * 3)
  std::string insert = List(kKunden, {Entry(kKunden, 2, u"'Neu'"), Entry(kKunden, 7, u"5", 253),
                                      Entry(kKunden, 6, u"2.5 * 3")});
  // The set goes in with Kunden and Orte and comes back with Orte alone: the slot that received
  // the record is taken out.
  TNvxRltnSet slots = RltnSetOf(kKunden);
  RltnSetInclude(slots, kOrte);
  int16_t error = 0;
  evaluator->RunFieldAssignments(insert, false, error, slots, nullptr);
  ASSERT_EQ(error, 0) << services->GetErrorText();
  EXPECT_EQ(slots, RltnSetOf(kOrte));
  // Three customers exist, so the new one is record 4 and the count serves as its number. Column 1
  // is expected to hold 4 although the list does not set it.
  const int32_t added = Table(kKunden).GetRecordCount();
  EXPECT_EQ(FileRecord(kKunden, added),
            Expected(kKunden, {{1, nvxtest::Int(4)}, {2, nvxtest::Text("Neu")}, {6, nvxtest::Real(7.5)},
                               {7, nvxtest::Int(5)}}));

  // The current record changed: the list's own fields and, through a link
  // path, the linked place.
  ASSERT_EQ(Accessor(kKunden).GoToRecord(meier), 0);
  // Entry builds a field of one slot, so the link path is compiled and joined to its "=" by hand.
  // Menge goes from 3 to 4, and the single call changes both the customer and the linked place.
  std::string change = List(kKunden, {Entry(kKunden, 7, u"Menge + 1"),
                                      Compiled(u"Ort.Plz") + CodeBytes({130}) + Compiled(u"'10999'")});
  evaluator->ModifyRecordIn(change, 0, error, nullptr);
  ASSERT_EQ(error, 0) << services->GetErrorText();
  EXPECT_EQ(FileRecord(kKunden, meier), Expected(kKunden, {{1, nvxtest::Int(1)}, {2, nvxtest::Text("Meier")},
                                                           {4, nvxtest::Int(1)}, {7, nvxtest::Int(4)}}));
  EXPECT_EQ(FileRecord(kOrte, berlin), Expected(kOrte, {{1, nvxtest::Int(1)}, {2, nvxtest::Text("Berlin")},
                                                        {3, nvxtest::Text("10999")}}));
  // Mode 1 checks the list without editing the record.
  const int32_t edits = Accessor(kKunden).Edits;
  // A text for the numeric Menge passes with error 0 in mode 1, while the same kind of mismatch
  // gives 44 when a record is really inserted.
  std::string check = List(kKunden, {Entry(kKunden, 7, u"'x'")});
  evaluator->ModifyRecordIn(check, 1, error, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Accessor(kKunden).Edits, edits);
}

TEST_F(LinkTest, FaultyAssignmentListsWriteNothing) {
  const int32_t count = Table(kKunden).GetRecordCount();
  // The hand-built codes each break one rule of the list format, 68 and a byte being a small
  // number. The text for a number is well formed and fails on its type instead.
  const struct {
    const char* Name;
    std::string Code;
    int16_t Error;
  } cases[] = {
      {"another slot's field", CodeBytes({69, kKunden, 40}) + FieldCode(kOrte, 2) + CodeBytes({130, 68, 1, 41}), 25},
      {"no '='", CodeBytes({69, kKunden, 40}) + FieldCode(kKunden, 7) + CodeBytes({68, 1, 41}), 54},
      {"a text into a number", List(kKunden, {Entry(kKunden, 7, u"'viel'")}), 44},
      {"no comma", CodeBytes({69, kKunden, 40}) + FieldCode(kKunden, 7) + CodeBytes({130, 68, 1}) + FieldCode(kKunden, 7) +
                       CodeBytes({130, 68, 2, 41}), 56},
      {"no relation", CodeBytes({68, 1}), 58},
  };
  for (const auto& c : cases) {
    std::string code = c.Code;
    TNvxRltnSet slots;
    int16_t error = 0;
    evaluator->RunFieldAssignments(code, false, error, slots, nullptr);
    EXPECT_EQ(error, c.Error) << c.Name;
    // An insert that fails midway must leave no record behind, so the count stays at its starting
    // value after each case.
    EXPECT_EQ(Table(kKunden).GetRecordCount(), count) << c.Name;
  }
  // A key column of the index the accessor walks stays as it is on an existing record.
  ASSERT_TRUE(Table(kKunden).CreateIndexFromText("ByName", "Name", {}, 0, false).Ok());
  nvxtest::TableAccessor& kunden = Accessor(kKunden);
  kunden.SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(Table(kKunden).FindIndex("ByName").Value()));
  ASSERT_EQ(kunden.GoToRecord(meier), 0);
  const int32_t cancels = kunden.Cancels; // every failed insert above was cancelled
  // Five cases but four cancels: the code without a relation names no table, so no insert on
  // Kunden was begun that would need cancelling.
  EXPECT_EQ(cancels, 4);
  std::string rename = List(kKunden, {Entry(kKunden, 2, u"'Anders'")});
  int16_t error = 0;
  evaluator->ModifyRecordIn(rename, 0, error, nullptr);
  EXPECT_EQ(error, 87);
  EXPECT_EQ(Column(kKunden, meier, 2), "Meier");
  // The refused change had already opened the record, so it is cancelled as well, making five.
  EXPECT_EQ(kunden.Cancels, cancels + 1);
  // A relation without the write right.
  kunden.SetAccessPath(kNvxPhysicalPath, 255);
  // With the physical path set, Name is no longer a key of the path being walked, so error 160
  // comes from the missing right and not from the index rule behind 87.
  Table(kKunden).SetFlags(0);
  evaluator->ModifyRecordIn(rename, 0, error, nullptr);
  EXPECT_EQ(error, 160);
  Table(kKunden).SetFlags(kNvxOpenRights);
}

} // namespace
