// The cursor's result codes, moves, order, marks filter and mark-list upkeep
// over a real table of a local session.

#include <gtest/gtest.h>

#include <functional>

#include "foundation/NvxErrors.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;
using R = TNvxCursorResult;

// Drives cursors over the tables of a local session, mostly Kunden, and checks what they return
// and where they then stand. Apart from the empty-table test, a test first adds customers, which
// take record numbers from 1 in insertion order, then opens one or two cursors and compares codes,
// walks, marks and stored values with those numbers. The cursors of a test share the session's
// tables, record locks and last error, so the effect of one call shows in later checks. ASSERT
// guards steps that the rest of a test builds on.
class CursorTest : public CursorSession {};

TEST_F(CursorTest, OperationsAnswerInTheInterfacesResultCodes) {
  for (const char16_t* name : {u"Abel", u"Meier", u"Nagel"}) Customer(name);
  TNvxCursor& cursor = OpenCursor();
  // This table has a single text column and no RecordId column shown by another, so
  // BeginInsertWithKey has nowhere to put its key text and answers NoIndex.
  Create(NewTable("Liste", {Column("Text", ctString, 10)}));
  TNvxCursor& list = OpenCursor(OpenTable("Liste"));
  std::vector<uint8_t> chunk(4, 'x');
  // The rows run from top to bottom on shared cursors, so each starts in the state the earlier
  // ones left. MoveLast stands on record 3, which is why MoveNext finds nothing; Edit must come
  // before the two long value rows that expect UnknownColumn, since the same kind of call while
  // browsing answers NotEditing. Moving or inserting a row can change what the rows after it
  // should expect.
  const struct {
    const char* What;
    std::function<R()> Call;
    R Expected;
  } cases[] = {
      {"MoveFirst", [&] { return cursor.MoveFirst(); }, R::Positioned},
      {"MoveLast", [&] { return cursor.MoveLast(); }, R::Positioned},
      {"MoveNext past the end", [&] { return cursor.MoveNext(); }, R::NoRecord},
      {"GotoMark without marks", [&] { return cursor.GotoMark(1, true); }, R::NoRecord},
      {"GotoRecordNumber(-1)", [&] { return cursor.GotoRecordNumber(-1).Code(); }, R::NoRecord},
      {"GotoRecordNumber(99)", [&] { return cursor.GotoRecordNumber(99).Code(); }, R::NoRecord},
      {"GotoPosition(9)", [&] { return cursor.GotoPosition(9).Code(); }, R::NoRecord},
      {"PostInsert while browsing", [&] { return cursor.PostInsert(); }, R::NotEditing},
      {"CancelInsert while browsing", [&] { return cursor.CancelInsert(); }, R::NotEditing},
      {"PostEdit while browsing", [&] { return cursor.PostEdit(); }, R::NotEditing},
      {"CancelEdit while browsing", [&] { return cursor.CancelEdit(); }, R::Ok},
      {"SetMarksFilter(false) while off", [&] { return cursor.SetMarksFilter(false); }, R::InvalidAccess},
      {"Markierung without marks", [&] { return cursor.SetIndexByName("Markierung", false); }, R::InvalidAccess},
      {"an unknown index name", [&] { return cursor.SetIndexByName("Nirgends", true); }, R::InvalidAccess},
      {"SetOrder of an unknown index", [&] { return cursor.SetOrder("Nirgends"); }, R::NoIndex},
      {"column 0", [&] {
         // Columns count from 1, so 0 names none; the record is only there to satisfy the out
         // parameter.
         TNvxColumnInfoRec info{};
         return cursor.GetColumnInfo(0, info);
       }, R::UnknownColumn},
      {"a long value while browsing", [&] { return cursor.PrepareLongValue(8, 4); }, R::NotEditing},
      {"a condition that does not compile", [&] { return cursor.SetFilterText(u"Name = ", 0); }, R::InvalidCondition},
      {"a key insert without display index", [&] { return list.BeginInsertWithKey(u"1"); }, R::NoIndex},
      {"Edit", [&] { return cursor.Edit(); }, R::Ok},
      {"a long value into a text column", [&] { return cursor.PrepareLongValue(2, 4); }, R::UnknownColumn},
      {"a column beyond the last", [&] { return cursor.WriteLongValue(99, chunk); }, R::UnknownColumn},
      {"PostEdit", [&] { return cursor.PostEdit(); }, R::Ok},
      {"BeginInsert", [&] { return cursor.BeginInsert(); }, R::Ok},
      {"PostEdit while inserting", [&] { return cursor.PostEdit(); }, R::NotEditing},
      {"CancelInsert", [&] { return cursor.CancelInsert(); }, R::Ok},
      {"Delete", [&] { return cursor.Delete(); }, R::Ok},
  };
  // A mismatch does not stop the loop, so one wrong row can make later rows fail too; look at the
  // first reported name.
  for (const auto& c : cases) EXPECT_EQ(c.Call(), c.Expected) << c.What;
  // Three customers less the one deleted; the insert that was begun and cancelled adds nothing.
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 2);
  EXPECT_EQ(cursor.IsCursor(), 1);
  EXPECT_EQ(NvxCursorResultText(R::NoRecord), "Datensatz existiert nicht");
}

TEST_F(CursorTest, MovesOnAnEmptyTableLeaveTheirErrors) {
  TNvxCursor& cursor = OpenCursor();
  // An unrelated error is planted first, so that finding it unchanged proves MoveFirst left the
  // error alone. MoveLast then has to replace it. ErrorCode gives the constants back negated.
  Services().SetError(NvxErr::OperationAborted, {});
  EXPECT_EQ(cursor.MoveFirst(), R::NoRecord);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::OperationAborted) << "MoveFirst records nothing";
  EXPECT_EQ(cursor.MoveLast(), R::NoRecord);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::RecordNotFound);
}

TEST_F(CursorTest, IndexNamesAndOrdersChooseThePath) {
  // The names are deliberately out of alphabetical order: Nagel is 1, Abel 2 and Meier 3, so the
  // record order 1, 2, 3 and the name order 2, 3, 1 cannot be confused.
  for (const char16_t* name : {u"Nagel", u"Abel", u"Meier"}) Customer(name);
  ASSERT_TRUE(Table(kKunden).CreateIndexFromText("ByName", "Name", {}, 0, false).Ok()) << Error();
  TNvxCursor& cursor = OpenCursor();
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 2, 3}));

  EXPECT_EQ(cursor.SetIndexByName("byname", false), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(cursor.SetIndexByName("nummer", false), R::Ok) << "names compare without case";
  // Choosing the order by number drops the ByName index and returns to the physical path.
  EXPECT_EQ(cursor.Accessor().PathKind(), kNvxPhysicalPath);

  // The marked list: the accessor walks the cursor's marks, which it gives back.
  Mark(cursor, {1, 3});
  // This name is accepted only because marks exist; the result code test gets InvalidAccess for it
  // on a cursor without marks.
  EXPECT_EQ(cursor.SetIndexByName("Markierung", true), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(cursor.SetIndexByName("Nummer", true), R::Ok);
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{1, 3}));

  // Unlike the switch back to Nummer, which left the marks as 1, 3, this change of order
  // rearranges them to 3, 1.
  EXPECT_EQ(cursor.SetOrder("ByName"), R::Ok);
  EXPECT_EQ(WalkNames(cursor), (std::vector<std::u16string>{u"Abel", u"Meier", u"Nagel"}));
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{3, 1})) << "the marks follow the order: Meier, Nagel";
  // Setting the order already in force must succeed and leave its text as it was.
  const std::string order = cursor.OrderText();
  EXPECT_EQ(cursor.SetOrder("ByName"), R::Ok);
  EXPECT_EQ(cursor.OrderText(), order);

  cursor.Marks().Clear();
  // Marked in descending order, so that the ascending 1, 2, 3 below can only come from the sort
  // done by the order change.
  Mark(cursor, {3, 2, 1});
  EXPECT_EQ(cursor.SetOrder(""), R::Ok);
  EXPECT_EQ(cursor.Accessor().PathKind(), kNvxPhysicalPath);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{1, 2, 3})) << "sorted by record number";
}

TEST_F(CursorTest, TheMarksFilterShowsOnlyTheMarkedRecords) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) Customer(name);
  TNvxCursor& cursor = OpenCursor();
  // Marked as 3, then 2, to show that the filtered walk follows the order of marking and not the
  // record numbers.
  Mark(cursor, {3, 2});
  ASSERT_EQ(cursor.SetMarksFilter(true), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(cursor.GetMarks({}), 0) << "GetMarks copies the spare list, not the filter result";
  // Record 4 exists but is not marked, so the filter hides it; the cursor stays on 2, where the
  // walk ended.
  EXPECT_EQ(cursor.GotoRecordNumber(4).Code(), R::NoRecord);
  EXPECT_EQ(cursor.RecordNo(), 2) << "an excluded record keeps the previous one";
  EXPECT_EQ(cursor.GotoRecordNumber(3).Value(), 3);
  ASSERT_EQ(cursor.SetMarksFilter(false), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 2, 3, 4}));
  // Turning the filter off hands the marks back in their old order.
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{3, 2}));

  // With true the step counts from an end of the order, with false from the current record. The
  // marks are visited as 2, 3 although the list holds 3, 2: step 1 from the start gives 2, one
  // further gives 3, another finds nothing, and -1 from the end gives 3 again.
  EXPECT_EQ(cursor.GotoMark(1, true), R::Positioned);
  EXPECT_EQ(cursor.RecordNo(), 2);
  EXPECT_EQ(cursor.GotoMark(1, false), R::Positioned);
  EXPECT_EQ(cursor.RecordNo(), 3);
  EXPECT_EQ(cursor.GotoMark(1, false), R::NoRecord);
  EXPECT_EQ(cursor.GotoMark(-1, true), R::Positioned);
  EXPECT_EQ(cursor.RecordNo(), 3);
}

TEST_F(CursorTest, MarksFollowDeletionsAndGetMarksCountsLiveEntries) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) Customer(name);
  TNvxCursor& cursor = OpenCursor();
  std::vector<std::pair<int32_t, int32_t>> moves;
  cursor.RecordMovedCallback = [&](int16_t, uint16_t, int32_t A, int32_t B) { moves.emplace_back(A, B); };
  // Record 4 is left unmarked on purpose. The first deletion moves a marked record, whose mark
  // must follow it from 5 to 2; the second moves an unmarked one into a marked place, where the
  // mark must vanish.
  Mark(cursor, {1, 2, 3, 5});
  ASSERT_EQ(cursor.GotoRecordNumber(2).Value(), 2);
  ASSERT_EQ(cursor.Delete(), R::Ok); // E (5) moves into place 2
  EXPECT_EQ(moves, (std::vector<std::pair<int32_t, int32_t>>{{2, 5}}));
  ASSERT_EQ(cursor.GotoRecordNumber(1).Value(), 1);
  ASSERT_EQ(cursor.Delete(), R::Ok); // D (4) moves into place 1
  // Sized by the slots in use, four here, and filled with -7, which is no record number, so an
  // entry that was not written would show.
  std::vector<int32_t> buffer(static_cast<size_t>(cursor.Marks().Top()), -7);
  // Marks went {1, 2, 3, 5} -> {1, -, 3, 2} -> {-, -, 3, 2}.
  EXPECT_EQ(cursor.GetMarks(buffer), 2) << "the live count, not the slots in use";
  // The live marks are packed to the front: 3 and 2 sit in the third and fourth slots of the list
  // but land in entries 0 and 1.
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(NameOf(2), u"E");
  EXPECT_EQ(NameOf(3), u"C");
  // The return value stays the full count of 2 even when only one entry fits, so a caller can tell
  // that its buffer was too short.
  std::vector<int32_t> small(1);
  EXPECT_EQ(cursor.GetMarks(small), 2) << "a short buffer gets what fits";
  EXPECT_EQ(small[0], 3);
}

TEST_F(CursorTest, PostedRecordsAreTestedAgainstTheFilter) {
  Customer(u"Abel", 5);
  Customer(u"Meier", 15);
  Customer(u"Nagel", 25);
  TNvxCursor& cursor = OpenCursor();
  // Prices are 5, 15 and 25, so the condition marks records 2 and 3, and the marks filter then
  // shows just those.
  ASSERT_EQ(cursor.SetFilterText(u"Preis > 10", TNvxCursor::kMarkAdd), R::Ok) << Error();
  ASSERT_EQ(cursor.SetMarksFilter(true), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{2, 3}));

  // An ASSERT in here leaves only the lambda, so the test body goes on after a failed insert.
  const auto insert = [&](std::u16string_view Name, double Price) {
    ASSERT_EQ(cursor.BeginInsert(), R::Ok);
    ASSERT_TRUE(cursor.Accessor().SetColumnValue(2, TextValue(std::u16string(Name))).Ok());
    ASSERT_TRUE(cursor.Accessor().SetColumnValue(6, RealValue(Price)).Ok());
    ASSERT_EQ(cursor.PostInsert(), R::Ok) << Error();
  };
  // Billig at 1 fails the condition: its insert still succeeds, but the walk leaves it out. Teuer
  // at 99 passes and joins the marked records at the end.
  insert(u"Billig", 1);
  insert(u"Teuer", 99);
  EXPECT_EQ(WalkNames(cursor), (std::vector<std::u16string>{u"Meier", u"Nagel", u"Teuer"}));

  // An edit that leaves the condition takes the record out and moves on.
  ASSERT_EQ(cursor.GotoRecordNumber(3).Value(), 3);
  ASSERT_EQ(cursor.Edit(), R::Ok);
  ASSERT_TRUE(cursor.Accessor().SetColumnValue(6, RealValue(2)).Ok());
  ASSERT_EQ(cursor.PostEdit(), R::Ok);
  // Record 4, Billig, comes next by number but is filtered out, so the cursor goes on to Teuer,
  // record 5.
  EXPECT_EQ(NameOf(cursor.RecordNo()), u"Teuer");
  EXPECT_EQ(WalkNames(cursor), (std::vector<std::u16string>{u"Meier", u"Teuer"}));
}

TEST_F(CursorTest, InsertVariantsFillTheNewRecord) {
  Customer(u"Abel", 7, 3);
  TNvxCursor& cursor = OpenCursor();
  // The key text goes into Name, the column by which Kunden shows its records.
  ASSERT_EQ(cursor.BeginInsertWithKey(u"Zorn"), R::Ok);
  ASSERT_EQ(cursor.PostInsert(), R::Ok) << Error();
  EXPECT_EQ(NameOf(2), u"Zorn");

  // BeginInsertCopy takes the current record as its source, so the cursor has to stand on Abel
  // again first.
  ASSERT_EQ(cursor.GotoRecordNumber(1).Value(), 1);
  ASSERT_EQ(cursor.BeginInsertCopy(), R::Ok);
  ASSERT_EQ(cursor.PostInsert(), R::Ok) << Error();
  EXPECT_EQ(NameOf(3), u"Abel");
  // Menge is checked besides the name to show that the copy carries other columns too.
  EXPECT_EQ(ValueOf(kKunden, 3, 7).Integer(), 3);

  // A long value written through the cursor reads back whole.
  ASSERT_EQ(cursor.Edit(), R::Ok);
  const std::string note = "eine Notiz";
  ASSERT_EQ(cursor.WriteLongValue(8, std::span(reinterpret_cast<const uint8_t*>(note.data()), note.size())), R::Ok);
  ASSERT_EQ(cursor.PostEdit(), R::Ok) << Error();
  uint16_t tag = 0;
  // OpenLongValue comes before ReadLongValue: it selects the value and gives its size, 10 bytes
  // here. The ASSERT below ends the test on any other size, before the buffer is filled.
  const TNvxCursorNumber size = cursor.OpenLongValue(8, tag);
  ASSERT_EQ(size.Value(), static_cast<int32_t>(note.size()));
  std::string read(note.size(), '\0');
  ASSERT_EQ(cursor.ReadLongValue(std::span(reinterpret_cast<uint8_t*>(read.data()), read.size())), R::Ok);
  EXPECT_EQ(read, note);
}

TEST_F(CursorTest, RecordsAndLinksPassThroughTheAccessor) {
  ASSERT_TRUE(Append(kOrte, {{2, TextValue(u"Bonn")}}).Ok());
  ASSERT_TRUE(Append(kOrte, {{2, TextValue(u"Aachen")}}).Ok());
  Customer(u"Abel");
  TNvxCursor& cursor = OpenCursor();
  int16_t found = 0;
  // Column 4 links to Orte, where Aachen was appended second, hence record 2. Column 2 is plain
  // text and has no table to search.
  EXPECT_EQ(cursor.LinkLookup(4, u"Aachen", found).Value(), 2);
  EXPECT_EQ(cursor.LinkLookup(2, u"Aachen", found).Code(), R::UnknownColumn);
  EXPECT_EQ(Services().ErrorCode(), -49);
  std::u16string text;
  // The opposite direction: from record number 1 to the text that stands for it.
  EXPECT_EQ(cursor.LinkDisplayText(4, 1, text), R::Ok);
  EXPECT_EQ(text, u"Bonn");

  // A long value written but not yet posted shows as block -1 in a copied
  // record; a record put back never carries such a block.
  const int32_t memoOffset = Table(kKunden).GetColumnDef(8)->Offset;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
  ASSERT_EQ(cursor.MoveFirst(), R::Positioned);
  ASSERT_EQ(cursor.Edit(), R::Ok);
  const std::string note = "Notiz";
  ASSERT_EQ(cursor.WriteLongValue(8, std::span(reinterpret_cast<const uint8_t*>(note.data()), note.size())), R::Ok);
  ASSERT_EQ(cursor.GetRecord(record), R::Ok);
  EXPECT_EQ(ThvMemory::ReadInteger(record.data(), memoOffset), -1);
  // The buffer still holds the -1 from the copy, yet the working record reads 0 there afterwards.
  ASSERT_EQ(cursor.PutRecord(record), R::Ok);
  EXPECT_EQ(ThvMemory::ReadInteger(cursor.Accessor().RecordBuffer(), memoOffset), 0);
  EXPECT_EQ(cursor.CancelEdit(), R::Ok);
  EXPECT_TRUE(cursor.CanModify());
}

TEST_F(CursorTest, TheCursorTableHandsOutHandlesAndFreesCursors) {
  Customer(u"Abel");
  TNvxCursor& first = OpenCursor();
  TNvxCursor& second = OpenCursor();
  EXPECT_NE(first.Handle(), second.Handle());
  EXPECT_TRUE(NvxCursorHandleValid(first.Handle()));
  EXPECT_TRUE(NvxCursorHandleInvalid(0));
  EXPECT_TRUE(NvxCursorHandleInvalid(256));
  // The handle is copied because the reference must not be used once the cursor is freed.
  const uint16_t handle = first.Handle();
  NvxCursorTable().Free(handle);
  EXPECT_TRUE(NvxCursorHandleInvalid(handle));
  EXPECT_EQ(OpenCursor().Handle(), handle) << "a freed handle is taken again";
}

TEST_F(CursorTest, AFreedCursorGivesItsRecordLockBack) {
  Customer(u"Abel");
  TNvxCursor& editing = OpenCursor();
  TNvxCursor& other = OpenCursor();
  ASSERT_EQ(editing.MoveFirst(), R::Positioned);
  ASSERT_EQ(editing.Edit(), R::Ok);
  // Both cursors stand on record 1, so the refusal shows that an edit locks the record against
  // another cursor of the same session too.
  ASSERT_EQ(other.MoveFirst(), R::Positioned);
  EXPECT_EQ(other.Edit(), R::TableBusy);
  // Freed in the middle of an edit, with neither PostEdit nor CancelEdit, so only Free itself can
  // release the lock.
  NvxCursorTable().Free(editing.Handle());
  EXPECT_EQ(other.Edit(), R::Ok);
  EXPECT_EQ(other.CancelEdit(), R::Ok);
}

TEST_F(CursorTest, ClosingTheDatabaseFreesItsCursorsFirst) {
  Customer(u"Abel");
  TNvxCursor& cursor = OpenCursor();
  const uint16_t handle = cursor.Handle();
  ASSERT_EQ(cursor.MoveFirst(), R::Positioned);
  // The edit is left open, so the close has to succeed with a cursor still holding a record.
  ASSERT_EQ(cursor.Edit(), R::Ok);
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success()) << Error();
  EXPECT_TRUE(NvxCursorHandleInvalid(handle)) << "no cursor outlives the relations it stands on";
}

} // namespace
