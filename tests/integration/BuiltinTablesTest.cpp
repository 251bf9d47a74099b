// The table, record and mark functions of programs on real tables: moves
// that are taken back, records read, written and deleted (the data file's
// bytes checked), transactions rolled back, marks exchanged with arrays,
// indexes, column facts and locks against a second session.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "foundation/NvxErrors.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationValueRules.h"
#include "tests/integration/TourStopsSession.h"

namespace {

using namespace integration;

// Programs name Kunden by its slot 1: the name alone is a column of Auftraege.
class BuiltinTablesTest : public TourStopsSession {
protected:
  void SetUp() override {
    // The order matters: the tables must exist before records are appended, and the accessor is
    // moved after that. It ends on record 2, Meier, so it has a neighbour on both sides and a
    // stray move in either direction shows up.
    MakeSmallDatabase();
    for (const char16_t* name : {u"Abel", u"Meier", u"Nagel"})
      ASSERT_TRUE(Append(kKunden, {{2, TextValue(name)}, {7, IntValue(1)}}).Ok()) << Error();
    ASSERT_TRUE(Default(kKunden).GoToRecord(2).Ok());
    int16_t error = 0;
    // Tests declare their arrays and variables in this same Store() later, so a unit is made
    // current and used here before any program text is compiled.
    const int16_t unit = Store().AddUnit("test.mod", "test.mod", error, kUnitModule, "", "");
    ASSERT_GT(unit, 0);
    Store().SetCurrentUnit(unit);
    Store().AppendUsedUnit(unit);
  }

  // Compiles and runs the source afresh. What one call leaves for the next is held by the session:
  // the accessor's position, its record and its marks. Tests often add several calls in one
  // source; the operands take effect from left to right, and the sum checks their results
  // together.
  int64_t Integer(std::u16string_view Source) {
    const TRun run = Eval(Source);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(Source) << ": " << Error();
    return run.Value.Integer();
  }
  std::u16string Text(std::u16string_view Source) {
    const TRun run = Eval(Source);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(Source) << ": " << Error();
    return run.Value.Text();
  }
  // Leaves Solver().ErrorText as the run set it, so a test that wants the text must read it before
  // evaluating anything else.
  int16_t ErrorOf(std::u16string_view Source) { return Eval(Source).Error; }

  // A one-dimensional array of Count elements of a kind.
  TNvxArrayVariable& Array(std::string_view Name, uint16_t Kind, int32_t Count) {
    TNvxArrayBounds bounds;
    // The bound is the highest index, not the count: indexes start at 0, so Count 3 gives the
    // bound 2 and the elements 0, 1 and 2.
    EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{Count - 1}, Kind, bounds), 0);
    const int32_t number = Store().DeclareArray(Name, false, bounds, Kind);
    EXPECT_GT(number, 0);
    return *Store().ArrayOf(number);
  }
  // Writes from index 0 on and leaves elements behind the given values as they were. Real arrays
  // are filled with integer values too; Elements() reads either kind back.
  static void Fill(TNvxArrayVariable& Array, std::initializer_list<int64_t> Values) {
    int64_t at = 0;
    for (const int64_t value : Values) {
      const int64_t index[] = {at++};
      ASSERT_EQ(Array.SetElement(index, IntValue(value)), 0);
    }
  }
  static std::vector<int64_t> Elements(const TNvxArrayVariable& Array) {
    std::vector<int64_t> values;
    for (int64_t at = 0; at < Array.ElementCount(); ++at) {
      const int64_t index[] = {at};
      TNvxVariant value;
      EXPECT_EQ(Array.GetElement(index, value), 0);
      // A Real element is cut to an integer, so the same kind of expected list serves Integer and
      // Real arrays.
      values.push_back(value.Kind() == kEasyTypeReal ? static_cast<int64_t>(value.Real()) : value.Integer());
    }
    return values;
  }
  // Gives the record numbers in the list's own order, not sorted. Tests depend on that: marking 2
  // and then 1 must give {2, 1}. A negative index ends the walk, so an empty list gives an empty
  // vector.
  std::vector<int32_t> Marks() {
    std::vector<int32_t> marks;
    const TNvxBookmarkList& list = Default(kKunden).Marks();
    for (int32_t at = list.FirstIndex(); at >= 0; at = list.NextIndex(at)) marks.push_back(list.Items(at));
    return marks;
  }
  // Reads column 2 by record number, past any accessor, so the marks, filters and position that a
  // program leaves do not affect the result.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (int32_t n = 1; n <= Table(kKunden).GetRecordCount(); ++n) names.push_back(ValueOf(kKunden, n, 2).Text());
    return names;
  }
};

TEST_F(BuiltinTablesTest, PeekMovesTakeTheAccessorBack) {
  const struct {
    std::u16string_view Source;
    int64_t Result;
  } cases[] = {
      {u"FirstRec(1)", 1}, {u"LastRec(1)", 3}, {u"NextRec(1)", 3},
      {u"PrevRec(1)", 1},  {u"FileSize(1)", 3}, {u"RecNo(1)", 2},
  };
  // The accessor has to be back on record 2 after each case, otherwise the next case would start
  // from a different record and its expected number would be wrong.
  for (const auto& c : cases) {
    EXPECT_EQ(Integer(c.Source), c.Result) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(Default(kKunden).RecordNo(), 2) << NvxUtf16ToUtf8(c.Source);
  }
  // On the last record there is no next one, and the accessor stays.
  ASSERT_TRUE(Default(kKunden).GoToRecord(3).Ok());
  EXPECT_EQ(Integer(u"NextRec(1)"), 0);
  EXPECT_EQ(Default(kKunden).RecordNo(), 3);

  // Stepping moves for good.
  EXPECT_EQ(Integer(u"MoveBegin(1)"), 0);
  EXPECT_EQ(Default(kKunden).RecordNo(), -1);
  EXPECT_EQ(Integer(u"ReadNext(1)"), 1);
  EXPECT_EQ(Default(kKunden).RecordNo(), 1);
  EXPECT_EQ(Integer(u"ReadPrev(1)"), 0);
  EXPECT_EQ(Default(kKunden).RecordNo(), 1);
}

TEST_F(BuiltinTablesTest, TheCheckPassDefersAndActsOnNothing) {
  // Eval() allows actions whatever the mode, so it is the check mode alone that yields -1 here.
  EXPECT_EQ(Eval(u"FirstRec(1)", kCheck).Error, -1);
  EXPECT_EQ(Eval(u"SetMark(1, 1)", kCheck).Error, -1);
  // Without actions: neutral values and the table untouched.
  const TRun lock = Eval(u"Lock(1, 1, 1)", TNvxCoreSolver::kModeEvaluate);
  EXPECT_EQ(lock.Value.Integer(), 1);
  EXPECT_EQ(Table(kKunden).WriteLockCount(), 0);
  // The neutral value is the record number passed in: 7 comes back although the table has three
  // records.
  EXPECT_EQ(Eval(u"IsMark(1, 7)", TNvxCoreSolver::kModeEvaluate).Value.Integer(), 7);
  EXPECT_EQ(Eval(u"DelRec(1, 1)", TNvxCoreSolver::kModeEvaluate).Error, 0);
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 3);
  // The information members answer in the run pass without actions too.
  Solver().SetActionsAllowed(false);
  std::string code = Compiled(u"RecNo(1)");
  uint16_t level = 0;
  int32_t position = 1;
  TNvxVariant value;
  EXPECT_EQ(Solver().Execute(0, code, level, value, kRun, position), 0);
  EXPECT_EQ(value.Integer(), 2);
}

TEST_F(BuiltinTablesTest, BadTablesAndColumnsAreErrors) {
  // The bounds come from SetUp() and the table layout: Kunden has three records, so ReadRec of 4
  // is refused, and nine columns, so column 10 is. The text names the offending table, column,
  // parameter or index.
  const struct {
    std::u16string_view Source;
    int16_t Error;
    std::u16string_view Text;
  } cases[] = {
      {u"FirstRec(0)", NvxErr::InvalidTableNameOrNumber, u"#0"},
      {u"FirstRec(255)", NvxErr::InvalidTableNameOrNumber, u"#255"},
      {u"FirstRec(9)", NvxErr::InvalidTableNameOrNumber, u"#9"},
      {u"Label(9, 1)", NvxErr::InvalidTableNameOrNumber, u"#9"},
      {u"GenIndex(9, 'Name', 'X')", NvxErr::InvalidTableNameOrNumber, u"#9"},
      {u"GetField(1, 10)", 14, u"#10"},
      {u"GetType(1, -1)", 14, u"#-1"},
      {u"ReadRec(1, 4)", NvxErr::InvalidParameterValue, u"RecNo"},
      {u"DelRec(1, -1)", NvxErr::InvalidParameterValue, u"RecNo"},
      {u"FindRec(1, 'A', 'Keiner')", 6, u"Keiner"},
      {u"DatToDbf(1, 'kunden.dbf')", NvxErr::FeatureNotSupported, u"dBase"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.Source), c.Error) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(Solver().ErrorText, c.Text) << NvxUtf16ToUtf8(c.Source);
  }
}

TEST_F(BuiltinTablesTest, RecordsAreWrittenAsTheDataFileShows) {
  // Read, change a column, store over the record.
  Bytes expected = Read(kKunden, 2);
  ASSERT_EQ(Table(kKunden).SetFieldFromVariant(expected.data(), 2, TextValue(u"Moser")), TNvxResult::Success());
  // ReadRec gives 2, SetField 0 and WriteRec 2, which makes 4. The three calls work on one record
  // buffer, so the read has to come first or the other columns would not be those of record 2.
  EXPECT_EQ(Integer(u"ReadRec(1, 2) + SetField(1, 2, 'Moser') + WriteRec(1, 2)"), 4);
  EXPECT_EQ(FileRecord(kKunden, 2), expected);
  EXPECT_EQ(Text(u"GetField(1, 2)"), u"Moser");

  // 0 prepares an empty record; a number past the end inserts it.
  ASSERT_EQ(Integer(u"ReadRec(1, 0)"), 0);
  EXPECT_EQ(Text(u"GetField(1, 2)"), u"");
  ASSERT_EQ(Integer(u"SetField(1, 2, 'Zorn')"), 0);
  // The table has three records, so 4 is past the end and the prepared record is inserted as the
  // fourth.
  EXPECT_EQ(Integer(u"WriteRec(1, 4, 1)"), 4);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Abel", u"Moser", u"Nagel", u"Zorn"}));
  TNvxVariant id;
  Table(kKunden).GetFieldAsVariant(FileRecord(kKunden, 4).data(), 1, id);
  EXPECT_GT(id.Integer(), 3) << "a record identifier of its own";

  // Editing and posting through the accessor.
  EXPECT_EQ(Integer(u"ReadRec(1, 1)"), 1);
  EXPECT_EQ(Eval(u"ModifyRec(1)").Error, 0);
  // SetField gives 0 and PostRec the record number 1. Posting ends the edit, which is why a second
  // PostRec fails below.
  EXPECT_EQ(Integer(u"SetField(1, 3, 'Anna') + PostRec(1)"), 1);
  EXPECT_EQ(ValueOf(kKunden, 1, 3).Text(), u"Anna");
  EXPECT_EQ(ErrorOf(u"PostRec(1)"), NvxErr::NotInEditMode);
  // Before the first record there is nothing to edit, so ModifyRec must fail with 182 and not fall
  // back on record 1.
  EXPECT_EQ(Integer(u"MoveBegin(1)"), 0);
  EXPECT_EQ(ErrorOf(u"ModifyRec(1)"), 182);

  // Deleting.
  EXPECT_EQ(Eval(u"DelRec(1, 2)").Error, 0) << Error();
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 3);
  // Sorted before comparing, so the test fixes which records survive the deletion but not the
  // order they are stored in.
  std::vector<std::u16string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Abel", u"Nagel", u"Zorn"}));
}

TEST_F(BuiltinTablesTest, ARollBackLeavesTheDataFileAsItWas) {
  // DataFile() flushes before reading, here and after the rollback, so whole files are compared
  // and not what is still held in memory. A leftover change outside the records would be noticed
  // too.
  const Bytes before = DataFile(kKunden);
  EXPECT_EQ(Integer(u"TransOn(1)"), 0);
  EXPECT_EQ(Eval(u"ReadRec(1, 1) + SetField(1, 2, 'Xaver') + WriteRec(1, 1)").Error, 0) << Error();
  EXPECT_EQ(Eval(u"DelRec(1, 3)").Error, 0) << Error();
  EXPECT_EQ(Integer(u"RollBack(1)"), 0);
  EXPECT_EQ(DataFile(kKunden), before);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Abel", u"Meier", u"Nagel"}));

  EXPECT_EQ(Integer(u"TransOn(1)"), 0);
  // The refused second TransOn must not end the first transaction: the change that follows is
  // still kept by TransOff.
  EXPECT_LT(Integer(u"TransOn(1)"), 0) << "one transaction at a time";
  EXPECT_EQ(Eval(u"ReadRec(1, 1) + SetField(1, 2, 'Xaver') + WriteRec(1, 1)").Error, 0);
  EXPECT_EQ(Integer(u"TransOff(1)"), 0);
  EXPECT_EQ(ValueOf(kKunden, 1, 2).Text(), u"Xaver");
}

TEST_F(BuiltinTablesTest, RawRecordsGoThroughRealArraysOfTheRecordsSize) {
  const int32_t recordSize = Table(kKunden).GetRecordSize();
  // Rounds up to whole 8-byte elements. A record of 41 bytes, for example, would need (41 + 7) / 8
  // = 6 elements, or 48 bytes.
  const int32_t reals = (recordSize + 7) / 8;
  TNvxArrayVariable& whole = Array("whole", kEasyTypeReal, reals);
  Array("small", kEasyTypeReal, 1);
  Array("ints", kEasyTypeInteger, reals);
  const Bytes original = FileRecord(kKunden, 2);

  EXPECT_EQ(Integer(u"ReadRec(1, 2) + GetRec(1, whole)"), 2);
  // Compares as many bytes as the record has. The array may be up to 7 bytes longer, and that tail
  // is not checked.
  EXPECT_TRUE(std::equal(original.begin(), original.end(), whole.Storage()->Bytes().begin()));
  // The shortfall comes back as a negative number: the array has 8 bytes, so with a record of 41
  // bytes the value would be -33.
  EXPECT_EQ(Integer(u"GetRec(1, small)"), 8 - recordSize);
  // A wrong element kind (44) and an unknown table (25) are values of the function and the program
  // goes on. An argument that is no array at all stops it with an error instead.
  EXPECT_EQ(Integer(u"GetRec(1, ints)"), 44);
  EXPECT_EQ(Integer(u"GetRec(9, whole)"), 25);
  EXPECT_EQ(ErrorOf(u"GetRec(1, 5)"), NvxErr::ArrayExpected);

  // The image put back and written leaves the record's bytes as they were.
  EXPECT_EQ(Integer(u"ReadRec(1, 2) + SetField(1, 2, 'Moser') + WriteRec(1, 2)"), 4);
  // PutRec gives 0 on success, so the sum is WriteRec's 2. The stored name is Moser at this point,
  // so getting the original bytes back proves that the image was really used.
  EXPECT_EQ(Integer(u"PutRec(1, whole) + WriteRec(1, 2)"), 2);
  EXPECT_EQ(FileRecord(kKunden, 2), original);
  // An array shorter than the record is refused and changes nothing.
  EXPECT_EQ(Integer(u"PutRec(1, small)"), 8 - recordSize);
  // The record buffer still holds the image put back before, so the name is Meier.
  EXPECT_EQ(Text(u"GetField(1, 2)"), u"Meier");

  // Garbage put in: written or refused, the record's columns read safely.
  std::fill(whole.Storage()->Bytes().begin(), whole.Storage()->Bytes().end(), uint8_t{0xFF});
  // The value is left unchecked because WriteRec may refuse such a record; what counts is that the
  // program ends without an error.
  EXPECT_EQ(Eval(u"PutRec(1, whole) + WriteRec(1, 2)").Error, 0) << Error();
  // The column number is put into the source as one character, which is enough for the table's
  // nine columns.
  for (char16_t column = u'1'; column <= u'9'; ++column) {
    const std::u16string source = u"ReadRec(1, 2) + Length(GetField(1, " + std::u16string(1, column) + u"))";
    EXPECT_EQ(Eval(source).Error, 0) << NvxUtf16ToUtf8(source);
  }
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 3);
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 3);
}

TEST_F(BuiltinTablesTest, MarksOneAtATime) {
  // SetMark gives the record number, also when the record is already marked, and 0 for record 0: 2
  // + 2 + 0 = 4, with a single mark in the list.
  EXPECT_EQ(Integer(u"SetMark(1, 2) + SetMark(1, 2) + SetMark(1, 0)"), 4);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{2}));
  // The factor 10 keeps the two answers apart: 1 * 10 + 0 says that record 2 is marked and record
  // 3 is not.
  EXPECT_EQ(Integer(u"IsMark(1, 2) * 10 + IsMark(1, 3)"), 10);
  // SetMark gives 3 and NMarks then counts two marks, 2 and 3, so the sum is 5.
  EXPECT_EQ(Integer(u"SetMark(1, 3) + NMarks(1)"), 5);
  EXPECT_EQ(Integer(u"DelMark(1, 2)"), 2);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{3}));
  // The minus sign sorts by descending name, so Nagel (3) comes before Abel (1). SetMark and
  // SortMark add 1 each to the sum.
  EXPECT_EQ(Integer(u"SetMark(1, 1) + SortMark(1, '-Name')"), 2);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(Integer(u"DelMarks(1) + NMarks(1)"), 1);
  EXPECT_TRUE(Marks().empty());
}

TEST_F(BuiltinTablesTest, MarkArrays) {
  TNvxArrayVariable& numbers = Array("numbers", kEasyTypeInteger, 2);
  TNvxArrayVariable& reals = Array("reals", kEasyTypeReal, 3);
  TNvxArrayVariable& bits = Array("bits", kEasyTypeBit, 8);

  // NotMarks: marks 1 and 2 with an array of 2 and 3 leave the mark 3.
  Fill(numbers, {2, 3});
  // Record 2 is in the array and marked, so its element becomes -1 and it loses its mark. Record 3
  // was not marked and is now. Mark 1 is not in the array and goes as well. The sum is 1 + 2 + 0.
  EXPECT_EQ(Integer(u"SetMark(1, 1) + SetMark(1, 2) + NotMarks(1, numbers)"), 3);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{3}));
  EXPECT_EQ(Elements(numbers), (std::vector<int64_t>{-1, 3}));

  // AndMarks with an array that holds none of the marks leaves none.
  Fill(reals, {1, 2, 0});
  EXPECT_EQ(Integer(u"AndMarks(1, reals)"), 0);
  EXPECT_TRUE(Marks().empty());

  // PutMarks adds each record once; a Bit array replaces the marks.
  EXPECT_EQ(Integer(u"SetMark(1, 2) + PutMarks(1, reals)"), 2);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{2, 1}));
  // In a Bit array the index is the record number, so setting element 3 stands for record 3. The
  // array has 8 elements, 0 to 7.
  const int64_t third[] = {3};
  ASSERT_EQ(bits.SetElement(third, IntValue(1)), 0);
  EXPECT_EQ(Integer(u"PutMarks(1, bits)"), 0);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{3}));

  // GetMarks makes a short array long enough.
  EXPECT_EQ(Integer(u"SetMark(1, 1) + SetMark(1, 2) + GetMarks(1, numbers)"), 3);
  EXPECT_EQ(Elements(numbers), (std::vector<int64_t>{3, 1, 2}));

  // NotMarks of a Real array stops at its first 0.
  Fill(reals, {3, 0, 1});
  // Element 3 is marked and becomes -1. The 1 behind the 0 is no longer compared with the marks,
  // so it stays 1 although record 1 was marked, and record 1 is what remains marked.
  EXPECT_EQ(Integer(u"NotMarks(1, reals)"), 0);
  EXPECT_EQ(Elements(reals), (std::vector<int64_t>{-1, 0, 1}));
  EXPECT_EQ(Marks(), (std::vector<int32_t>{1}));
}

TEST_F(BuiltinTablesTest, ArraysThatHoldNoRecordNumbersAreResults) {
  Array("texts", kEasyTypeString, 2);
  ASSERT_GT(Store().DeclareVariable("single", false, kEasyTypeInteger), 0);
  Array("numbers", kEasyTypeInteger, 2);
  ASSERT_EQ(Integer(u"SetMark(1, 1)"), 1);
  // Integer() also expects error 0, so each case shows that the code arrives as the function's
  // value: 44 for the element kind, 51 for a variable that is no array, 88 for an unknown table.
  const struct {
    std::u16string_view Source;
    int64_t Result;
  } cases[] = {
      {u"PutMarks(1, texts)", 44},  {u"AndMarks(1, texts)", 44}, {u"NotMarks(1, single)", 51},
      {u"GetMarks(1, texts)", 44},  {u"PutMarks(9, numbers)", 88},   {u"GetMarks(9, numbers)", 88},
  };
  for (const auto& c : cases) EXPECT_EQ(Integer(c.Source), c.Result) << NvxUtf16ToUtf8(c.Source);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{1}));
  // Run again for its error text, since the loop has left the text of its last case. The value was
  // checked there.
  Integer(u"PutMarks(1, texts)");
  EXPECT_EQ(Solver().ErrorText, u"String -> Integer/Real/" + EasyTypeName(kEasyTypeBit));
  Integer(u"PutMarks(9, numbers)");
  EXPECT_EQ(Solver().ErrorText, u"#9");
  EXPECT_EQ(ErrorOf(u"PutMarks(1, 1)"), NvxErr::ArrayExpected);
}

TEST_F(BuiltinTablesTest, IndexesAndAccessPaths) {
  EXPECT_EQ(Text(u"IndName(1, -1)"), u"Nummer");
  EXPECT_EQ(Text(u"IndName(1, -2)"), u"Markierung");
  const int64_t slot = Integer(u"GenIndex(1, 'Name', 'NachName')");
  ASSERT_GT(slot, 0) << Error();
  // The slot is written into the source as a single digit, slot 3 as '3', which works for slots up
  // to 9.
  EXPECT_EQ(Text(u"IndName(1, " + std::u16string(1, char16_t(u'0' + slot)) + u")"), u"NachName");
  // The index is found although its name is written in lower case. Access also makes it the
  // current path, which IndNo and the FindRec with an empty index name below rely on.
  EXPECT_EQ(Integer(u"Access(1, 'nachname')"), slot);
  EXPECT_EQ(Integer(u"IndNo(1)"), slot);

  // FindRec does not move the accessor.
  EXPECT_EQ(Integer(u"FindRec(1, 'M', 'NachName')"), 2);
  EXPECT_EQ(Integer(u"FindRec(1, 'M', 'NachName', 1)"), 0);
  EXPECT_EQ(Integer(u"FindRec(1, 'Nagel', '', 1)"), 3);
  EXPECT_EQ(Integer(u"FindRec(1, 'Zz', 'NachName')"), 0);
  EXPECT_EQ(Default(kKunden).RecordNo(), 2);

  // SetFilter adds 0, so the sum is the first record of the range Meier to Nagel in name order,
  // record 2. With the filter cleared it is Abel, record 1.
  EXPECT_EQ(Integer(u"SetFilter(1, 'Meier', 'Nagel') + FirstRec(1)"), 2);
  EXPECT_EQ(Integer(u"SetFilter(1, '') + FirstRec(1)"), 1);
  // Leaves the path NachName before that index is deleted further down. The paths that are no
  // stored index have negative numbers.
  EXPECT_EQ(Integer(u"Access(1, 'Nummer')"), -1);
  EXPECT_EQ(ErrorOf(u"Access(1, 'Keiner')"), 6);
  EXPECT_EQ(Integer(u"RegenAll(1)"), 0) << Error();
  EXPECT_EQ(Integer(u"DelIndex(1, " + std::u16string(1, char16_t(u'0' + slot)) + u")"), 0);
  EXPECT_EQ(Table(kKunden).FindIndex("NachName").Failed(), true);
}

TEST_F(BuiltinTablesTest, ColumnFacts) {
  const struct {
    std::u16string_view Source;
    std::u16string_view Text;
  } texts[] = {
      {u"GetType(1, 2)", u"S"},          {u"GetType(1, 2, 2)", u"S 30"},
      {u"GetType(1, 6, 5)", u"F  2,N"},  {u"GetType(1, 1)", u"N"},
      {u"Label(1, 4)", u"Ort"},          {u"Label(1, 4, 1)", u"Ort: (Orte)"},
      {u"EnumStr(1, 5, 2)", u"Gruen"},
  };
  for (const auto& c : texts) EXPECT_EQ(Text(c.Source), c.Text) << NvxUtf16ToUtf8(c.Source);
  EXPECT_EQ(Integer(u"LabelNo(1, 'menge')"), 7);
  EXPECT_EQ(Integer(u"MaxLabel(1)"), 9);
  EXPECT_EQ(Integer(u"EnumVal(1, 5, 'Blau')"), 3);
  EXPECT_EQ(Integer(u"NetUsers(1)"), 1);
  EXPECT_EQ(Integer(u"Contains(1, 'x') + FullTextRank(1, 'x')"), 0);
  // GetLastRecordId() is the identifier that the next record will get, so the one given last is
  // one less.
  EXPECT_EQ(Integer(u"CurrentRecordId(1)"), Table(kKunden).GetLastRecordId() - 1);
  EXPECT_EQ(Text(u"DbName(1)"), u"Kunden.dat");
  EXPECT_EQ(NvxUtf16ToUtf8(Text(u"DbDir(1)")), dir.File("db") + "/");
}

TEST_F(BuiltinTablesTest, RecordsCopiedLockedAndCleared) {
  // SetRecord copies the columns of the same name, not the record identifier.
  ASSERT_EQ(Eval(u"ReadRec(1, 3)").Error, 0);
  // Copies from slot 1 to slot 2, using the record that ReadRec has just put in the buffer.
  // Nothing is stored in Auftraege until WriteRec.
  EXPECT_EQ(Eval(u"SetRecord(1, 2)").Error, 0) << Error();
  EXPECT_EQ(Integer(u"WriteRec(2, 1)"), 1);
  EXPECT_EQ(ValueOf(kAuftraege, 1, 4).Text(), u"Nagel");
  EXPECT_EQ(ValueOf(kAuftraege, 1, 7).Integer(), 0) << "Kunden is a column of Auftraege, not of Kunden";
  EXPECT_EQ(ValueOf(kAuftraege, 1, 1).Integer(), 1);
  EXPECT_EQ(ErrorOf(u"SetRecord(1, 1)"), NvxErr::InvalidTableNameOrNumber);
  EXPECT_EQ(ErrorOf(u"SetRecord(1, 9)"), NvxErr::InvalidTableNameOrNumber);

  // The record identifier counter.
  const int64_t next = Integer(u"SetAuto(1, 0)");
  EXPECT_EQ(next, Table(kKunden).GetLastRecordId());
  EXPECT_EQ(Integer(u"SetAuto(1, 100) + SetAuto(1, 0)"), 100);
  EXPECT_EQ(Integer(u"CurrentRecordId(1)"), 99);

  // The context's primary slot.
  TNvxDbContext context(S(), 0);
  context.SetPrimarySlot(kKunden);
  {
    // The inner block puts the previous context back before ClearDat runs, and before the local
    // context is destroyed.
    const TContextScope scope(Solver(), context);
    EXPECT_EQ(Integer(u"PrimFile(3)"), kOrte);
    EXPECT_EQ(context.PrimarySlot(), kOrte);
  }

  EXPECT_EQ(Integer(u"ClearDat(1)"), 0);
  EXPECT_EQ(Table(kKunden).GetRecordCount(), 0);
  EXPECT_EQ(Integer(u"FirstRec(1)"), 0);
}

TEST_F(BuiltinTablesTest, ClearingATableWhoseRuleRefusesARecordKeepsEveryRecord) {
  // The rule refuses Meier, the second of three records deleted from the end.
  TNvxTable& kunden = Table(kKunden);
  // The hooks are kept so that the table has its own ones again at the end, when the lambdas of
  // this test are no longer wanted.
  const auto ownHooks = std::make_pair(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook);
  kunden.HasDeleteRulesHook = [](TNvxRelation&) { return true; };
  kunden.DeleteIntegrityHook = [&](TNvxRelation& Relation, bool IsBefore, const uint8_t* Record) {
    TNvxVariant name;
    Relation.GetFieldAsVariant(Record, 2, name);
    // Refuses in the call before the deletion; the call after it passes.
    return IsBefore && name.Text() == u"Meier" ? TNvxResult::Error(167) : TNvxResult::Success();
  };
  // The hook's error 167 comes back negated as the value. Nagel, the last record, was already
  // deleted when Meier was refused, so the three names below show that its deletion was undone.
  EXPECT_EQ(Integer(u"ClearDat(1)"), -167);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Abel", u"Meier", u"Nagel"}));
  EXPECT_FALSE(S().TransactionRuns());
  std::tie(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook) = ownHooks;
}

TEST_F(BuiltinTablesTest, MarkTableNeedsAWordIndexTable) {
  ASSERT_EQ(Integer(u"SetMark(1, 2)"), 2);
  EXPECT_EQ(ErrorOf(u"MarkTable(1, 9, 'Abel')"), NvxErr::InvalidParameterValue);
  EXPECT_EQ(Solver().ErrorText, u"2");
  EXPECT_EQ(Marks(), (std::vector<int32_t>{2}));
}

TEST_F(BuiltinTablesTest, NewTableTakesTheColumnsAndStaysInTheDatabase) {
  // The third argument is the first record identifier of the new table, checked below with the
  // value 50.
  EXPECT_EQ(Integer(u"NewTable(1, 'Kopie', 50)"), 0) << Error();
  const TNvxRltnIdx copy = OpenTable("Kopie");
  ASSERT_GT(copy, 0);
  TNvxRelation& made = *S().RelationBySlot(copy);
  ASSERT_EQ(made.ColumnCount(), 9);
  for (int16_t column = 1; column <= 9; ++column) {
    TNvxColumnInfoRec original, copied;
    ASSERT_TRUE(Table(kKunden).GetColumnInfo(column, original));
    ASSERT_TRUE(made.GetColumnInfo(column, copied));
    EXPECT_EQ(copied.Name, original.Name);
    EXPECT_EQ(copied.Type, original.Type);
    EXPECT_EQ(copied.Size, original.Size);
  }
  ASSERT_TRUE(Append(copy, {{2, TextValue(u"Erster")}}).Ok()) << Error();
  EXPECT_EQ(ValueOf(copy, 1, 1).Integer(), 50) << "the first record identifier";
  // A name in use gives a positive number as the value, while a name that leads out of the
  // database directory stops the program with an error.
  EXPECT_GT(Integer(u"NewTable(1, 'Kopie')"), 0) << "the name is taken";
  for (const char16_t* outside : {u"NewTable(1, '../Fremd')", u"NewTable(1, '/tmp/Fremd')"})
    EXPECT_EQ(ErrorOf(outside), NvxErr::InvalidTableNameOrNumber) << NvxUtf16ToUtf8(outside);
}

// A second session on the same database.
class TwoSessionsTest : public BuiltinTablesTest {
protected:
  void SetUp() override {
    BuiltinTablesTest::SetUp();
    // The lock-file lock kept after the writes goes, so that another session may open the table.
    Table(kKunden).SyncLockFileLock();
    // A refused lock is tried again briefly only (the session's LockingTimeout).
    Table(kKunden).Timing.RetryBaseMs = 1;
    auto made = std::make_unique<TNvxLocalSession>();
    other_ = made.get();
    // The list takes over the session, so other_ is a plain pointer that is valid until TearDown()
    // removes the handle.
    handle_ = NvxSessionList().Add(std::move(made));
    ASSERT_GT(handle_, 0);
    ASSERT_EQ(other_->Init(handle_), 0);
    other_->Services().SetPrivateDir(dir.File("private2"));
    other_->Services().LockingTimeout = 100;
    // One hour, far longer than a test runs, so that no periodic unlocking changes the locks while
    // they are being checked.
    other_->UnlockOptions.PeriodMs = 3600 * 1000;
    other_->SetLocation(dir.File("db"));
    ASSERT_EQ(other_->OpenDatabase(), TNvxResult::Success());
    const TNvxResult slot = other_->OpenTable("Kunden", {}, false, false, false, kNvxOpenRights);
    ASSERT_TRUE(slot.Ok()) << other_->Services().GetErrorText();
    // The slot number belongs to the second session and need not equal kKunden, so the table
    // itself is kept.
    otherKunden_ = other_->EngineTableBySlot(static_cast<TNvxRltnIdx>(slot.Value()));
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT has ended SetUp early; the handle is then still 0 if no
    // session was added.
    if (handle_ > 0) NvxSessionList().Remove(handle_);
  }

  TNvxLocalSession* other_ = nullptr;
  TNvxTable* otherKunden_ = nullptr;
  int16_t handle_ = 0;
};

TEST_F(TwoSessionsTest, ALockAnotherSessionHoldsIsReportedAs0) {
  EXPECT_EQ(Integer(u"NetUsers(1)"), 2);
  ASSERT_EQ(otherKunden_->WriteLock(), TNvxResult::Success());
  // Trying and waiting alike: the read lock is refused and reported.
  EXPECT_EQ(Integer(u"Lock(1, 0, 1)"), 0);
  EXPECT_EQ(Integer(u"Lock(1, 0, 0)"), 0);
  EXPECT_EQ(Integer(u"Lock(1, 1, 1)"), 0);
  EXPECT_EQ(Table(kKunden).ReadLockCount(), 0);
  ASSERT_EQ(otherKunden_->WriteUnlock(), TNvxResult::Success());
  // Releasing the write lock is not enough for the first session: the lock on the lock file is
  // kept and has to be given up as well, as in SetUp().
  otherKunden_->SyncLockFileLock();

  EXPECT_EQ(Integer(u"Lock(1)"), 1);
  EXPECT_EQ(Table(kKunden).ReadLockCount(), 1);
  EXPECT_EQ(Integer(u"Unlock(1) + Unlock(1)"), 2) << "none held counts as success";
  EXPECT_EQ(Table(kKunden).ReadLockCount(), 0);
  EXPECT_EQ(Integer(u"Lock(1, 1, 1) + Unlock(1, 1)"), 2);
}

TEST_F(TwoSessionsTest, ARecordLockedByAProgramIsRefusedToTheOtherSession) {
  // ReadRec gives 2 and EditOn 1. EditOn locks the record the accessor is on, so the read decides
  // that it is record 2 which the other session cannot lock.
  EXPECT_EQ(Integer(u"ReadRec(1, 2) + EditOn(1)"), 3);
  EXPECT_TRUE(otherKunden_->LockRecord(2, nullptr).Failed());
  EXPECT_EQ(Integer(u"EditOff(1)"), 0);
  Table(kKunden).SyncLockFileLock();
  ASSERT_EQ(otherKunden_->LockRecord(2, nullptr), TNvxResult::Success());
  EXPECT_EQ(Integer(u"EditOn(1)"), 0);
  ASSERT_EQ(otherKunden_->UnlockRecord(2), TNvxResult::Success());
}

} // namespace

// Tours stop at places (TourStopsSession.h); the link indexes of Halte.rel
// are rewritten by RelIndex.
class LinkTableTest : public BuiltinTablesTest {
protected:
  void SetUp() override {
    // The base fixture must run first: it creates the database that the two extra tables are added
    // to, and so the slots they get.
    BuiltinTablesTest::SetUp();
    MakeTourStops(tours, stops);
  }
  std::vector<int32_t> MarksOf(TNvxRltnIdx Slot) {
    std::vector<int32_t> marks;
    const TNvxBookmarkList& list = Default(Slot).Marks();
    for (int32_t at = list.FirstIndex(); at >= 0; at = list.NextIndex(at)) marks.push_back(list.Items(at));
    // Sorted, unlike Marks(), because links are followed in index order and the tests are about
    // which records are marked.
    std::sort(marks.begin(), marks.end());
    return marks;
  }
  // Slots 4 (Touren) and 5 (Halte.rel) as the programs name them.
  TNvxRltnIdx tours = 0;
  TNvxRltnIdx stops = 0;
};

TEST_F(LinkTableTest, RelIndexRewritesTheTwoLinkIndexes) {
  // The programs below contain 4 and 5 as literals, so the test stops here if the tables have
  // landed in other slots.
  ASSERT_EQ(tours, 4);
  ASSERT_EQ(stops, 5);
  // The third argument 1 gives the first index a third part of length 2. The second index is made
  // without it, so its third part has column 0.
  EXPECT_EQ(Integer(u"RelIndex(5, 1, 1) + RelIndex(5, 2)"), 0) << Error();
  TNvxTable& links = Table(stops);
  const TNvxIndexFieldList& first = links.GetIndex(static_cast<uint8_t>(links.IndexSlotOfNumber(1)))->Description();
  EXPECT_EQ(NvxIndexDescPart(first, 2).Type, kNvxLinkedRecordType);
  EXPECT_EQ(NvxIndexDescPart(first, 3).Length, 2);
  const TNvxIndexFieldList& second = links.GetIndex(static_cast<uint8_t>(links.IndexSlotOfNumber(2)))->Description();
  EXPECT_EQ(NvxIndexDescPart(second, 2).Type, kNvxLinkedRecordType);
  EXPECT_EQ(NvxIndexDescPart(second, 3).Column, 0);
  // Only indexes 1 and 2 can be rewritten; the engine's answer is the value.
  EXPECT_EQ(Integer(u"RelIndex(5, 3)"), -13);
  EXPECT_EQ(ErrorOf(u"RelIndex(9, 1)"), NvxErr::InvalidTableNameOrNumber);
  // The same call is an error in the run pass; the check pass lets the unknown table through.
  EXPECT_EQ(Eval(u"RelIndex(9, 1)", kCheck).Error, 0);
}

TEST_F(LinkTableTest, MarkRelMarksTheLinkedRecordsOfTheOtherSide) {
  ASSERT_EQ(Integer(u"RelIndex(5, 1, 1) + RelIndex(5, 2, 1)"), 0) << Error();
  // The link table is placed on record 3 so that the last line can tell whether following the
  // links has moved its accessor.
  ASSERT_TRUE(Default(stops).GoToRecord(3).Ok());
  ASSERT_TRUE(Default(tours).GoToRecord(1).Ok());
  EXPECT_EQ(Eval(u"MarkRel(4, 5)", kCheck).Error, 0);
  EXPECT_TRUE(MarksOf(kOrte).empty()) << "the check pass marks nothing";
  // Mode 0 adds the places of Nord; marked ones are not counted again.
  EXPECT_EQ(Integer(u"MarkRel(4, 5)"), 2);
  EXPECT_EQ(MarksOf(kOrte), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Integer(u"MarkRel(4, 5, 0)"), 0);
  // Mode 1 keeps the marked places that Sued also has.
  ASSERT_TRUE(Default(tours).GoToRecord(2).Ok());
  // Marked are 1 and 2, and Sued stops at 2 but not at 1, so one mark is left and the value is 1.
  EXPECT_EQ(Integer(u"MarkRel(4, 5, 1)"), 1);
  EXPECT_EQ(MarksOf(kOrte), (std::vector<int32_t>{2}));
  // Mode 2 unmarks the places of Nord; other modes change nothing.
  ASSERT_TRUE(Default(tours).GoToRecord(1).Ok());
  EXPECT_EQ(Integer(u"MarkRel(4, 5, 7)"), 0);
  EXPECT_EQ(MarksOf(kOrte), (std::vector<int32_t>{2}));
  EXPECT_EQ(Integer(u"MarkRel(4, 5, 2)"), 0);
  EXPECT_TRUE(MarksOf(kOrte).empty());
  // A mask skips the links whose category shares no bit with it (all are 0).
  EXPECT_EQ(Integer(u"MarkRel(4, 5, 0, 1)"), 0);
  // From the other side through index 2: the tours that stop at Aachen.
  ASSERT_TRUE(Default(kOrte).GoToRecord(2).Ok());
  EXPECT_EQ(Integer(u"MarkRel(3, 5)"), 2);
  EXPECT_EQ(MarksOf(tours), (std::vector<int32_t>{1, 2}));
  // The link table's accessor stays where it was.
  EXPECT_EQ(Default(stops).RecordNo(), 3);
}

TEST_F(LinkTableTest, MarkRelRefusesTablesThatAreNoLinkPair) {
  ASSERT_TRUE(Default(tours).GoToRecord(1).Ok());
  // Kunden is neither a link table, as the second argument needs, nor a side of Halte.rel, as the
  // first one does; 99 is no open table.
  for (const char16_t* source : {u"MarkRel(4, 1)", u"MarkRel(4, 99)", u"MarkRel(99, 5)", u"MarkRel(1, 5)"}) {
    EXPECT_EQ(ErrorOf(source), NvxErr::InvalidTableNameOrNumber) << NvxUtf16ToUtf8(source);
  }
  EXPECT_TRUE(MarksOf(kOrte).empty());
  EXPECT_TRUE(MarksOf(kKunden).empty());
}

TEST_F(LinkTableTest, MarkRelWithoutItsLinkIndexMarksNothing) {
  // Index 1 still holds the plain link column, not the linked position.
  ASSERT_TRUE(Default(tours).GoToRecord(1).Ok());
  // RelIndex has not been run in this test, and a missing link index gives 0 marks and no error.
  EXPECT_EQ(Integer(u"MarkRel(4, 5)"), 0);
  EXPECT_TRUE(MarksOf(kOrte).empty());
}
