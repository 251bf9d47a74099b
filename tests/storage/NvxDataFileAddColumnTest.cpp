// Adding columns to a new table: the checks fire in their fixed order (each
// failing spec below also breaks a later rule), a refused column leaves the
// definition as it was, and an accepted one gets the size, precision and flags
// of its type and level.

#include <gtest/gtest.h>

#include <functional>

#include "DataFileTestSupport.h"

using dftest::ColumnSpec;
using dftest::DataFileTest;

namespace {

// What a definition is made of, to compare before and after a refused column.
struct Definition {
  size_t Columns;
  uint16_t RecordSize;
  size_t Ranges;
  int32_t CounterStart;
  int32_t RecordIdColumn;
  bool RecordId, Memo, Blob;
  bool operator==(const Definition&) const = default;
};

Definition Snapshot(const TNvxDataFile1& file) {
  // The values are matched to the members of Definition by position, so both lists have to keep
  // the same order.
  return {file.Columns().size(), file.RecordSize(),      file.Ranges().size(),   file.CounterStart(),
          file.RecordIdColumn(), file.HasRecordIdColumn(), file.HasMemoColumn(), file.HasBlobColumn()};
}

int16_t Add(TNvxDataFile1& file, const ColumnSpec& spec) {
  return file.AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size);
}

// Takes the size third, where AddColumn has it last: Spec("r", ctRecordId, 9, u"1;x",
// kNvxColRange) gives size 9 and range text "1;x".
ColumnSpec Spec(std::string name, int16_t type, int32_t size = 0, std::u16string calculation = u"",
                int32_t flags = 0, std::u16string detail = u"") {
  return {std::move(name), type, std::move(calculation), std::move(detail), flags, size};
}

// Names run Pre0, Pre1 and so on, so a second call on the same table would collide with the first.
// A failed ASSERT leaves just this helper; the calling test goes on.
void AddMany(TNvxDataFile1& file, int count, int16_t type, int32_t flags = 0) {
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(file.AddColumn("Pre" + std::to_string(i), type, u"", u"Ziel", flags, 0), 0);
}

} // namespace

TEST_F(DataFileTest, AddColumnChecksFireInTheirOrder) {
  struct Case {
    const char* what;
    int16_t level;
    std::function<void(TNvxDataFile1&)> before;
    ColumnSpec spec;
    int16_t code;
  };
  const auto none = [](TNvxDataFile1&) {};
  // Columns with a reserved link flag, a memo, a blob, a counter from 5 and a range.
  const auto mixed = [](TNvxDataFile1& f) {
    // What the size argument means depends on the type: the counter's start for RecordId, the
    // precision for Float.
    ASSERT_EQ(f.AddColumn("Nr", ctRecordId, u"", u"", 0, 5), 0);
    ASSERT_EQ(f.AddColumn("Text", ctMemo, u"", u"", 0, 0), 0);
    ASSERT_EQ(f.AddColumn("Bild", ctBlob, u"", u"", 0, 0), 0);
    // With the range flag the calculation argument carries minimum and maximum, parted by a
    // semicolon.
    ASSERT_EQ(f.AddColumn("Menge", ctFloat, u"0;100", u"", kNvxColRange, 2), 0);
  };
  // The first broken rule decides the code: after 1000 columns, type 99 gives 59 for the full
  // table and not 144 for the type. A string of 32765 takes 32767 bytes with its two length bytes,
  // so the 4 bytes of a LongInt overflow the record and give 59 before the missing range text can
  // give 70. Names are compared over 40 characters without regard to case, so 40 n and 40 N plus x
  // collide with 71.
  const Case cases[] = {
      {"1001st column, bad type", 5, [](TNvxDataFile1& f) { AddMany(f, 1000, ctByte); }, Spec("x", 99), 59},
      {"type 22, bad name", 5, none, Spec("", 22), 144},
      {"type -1", 5, none, Spec("a", -1), 144},
      {"pseudo-column 14", 3, none, Spec("a", ctDirect), 144},
      {"string 256 at level 3, bad name", 3, none, Spec("1a", ctString, 256), 117},
      {"string 32766", 5, none, Spec("a", ctString, 32766), 117},
      {"WideString 256 at level 3", 3, none, Spec("a", ctWideString, 256), 117},
      {"WideString 16383", 5, none, Spec("a", ctWideString, 16383), 117},
      {"string of size 0, bad name", 5, none, Spec("", ctString, 0), 143},
      {"WideString of size -1", 5, none, Spec("a", ctWideString, -1), 143},
      {"LongInt at level 2, bad name", 2, none, Spec("1a", ctLongInt), 117},
      {"Guid at level 1", 1, none, Spec("a", ctGuid), 117},
      {"tenth indexed link, bad name", 5, [](TNvxDataFile1& f) { AddMany(f, 9, ctLink); }, Spec("", ctLink), 73},
      {"calculation at level 3 without flag, bad name", 3, none, Spec("1a", ctLongInt, 0, u"A + 1"), 117},
      {"calculation on a memo, bad name", 5, none, Spec("", ctMemo, 0, u"A", kNvxColCalculation), 117},
      {"calculation on a relation", 5, none, Spec("a", ctRelation, 0, u"A", kNvxColCalculation, u"T"), 117},
      {"empty name", 5, mixed, Spec("", ctLongInt), 173},
      {"digit first below level 4", 3, mixed, Spec("1a", ctLongInt), 173},
      {"blank below level 4", 3, mixed, Spec("a b", ctLongInt), 173},
      {"control character at level 5", 5, mixed, Spec("a\tb", ctLongInt), 173},
      {"same name in other case", 5, mixed, Spec("TEXT", ctLongInt), 71},
      {"same first 40 characters", 5, [](TNvxDataFile1& f) { ASSERT_EQ(f.AddColumn(std::string(40, 'n'), ctByte, u"", u"", 0, 0), 0); },
       Spec(std::string(40, 'N') + "x", ctLongInt), 71},
      {"16 enumeration values", 5, mixed, Spec("e", ctEnum, 0, u"", 0, u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p"), 117},
      {"record above 32767 bytes", 5, [](TNvxDataFile1& f) { ASSERT_EQ(f.AddColumn("s", ctString, u"", u"", 0, 32765), 0); },
       Spec("n", ctLongInt, 0, u"", kNvxColRange), 59},
      {"range without a maximum", 5, mixed, Spec("r", ctRecordId, 9, u"1;x", kNvxColRange), 70},
      {"empty range", 3, mixed, Spec("r", ctFloat, 2, u"", kNvxColRange), 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The error list outlives a case, so it is emptied to let the count of one below hold for this
    // case alone.
    errors.clear();
    auto file = NewFile();
    // The level comes before the prepared columns, because it decides which types and names they
    // may have and how wide their fields are.
    file->SetLevel(c.level);
    c.before(*file);
    const Definition before = Snapshot(*file);
    EXPECT_EQ(Add(*file, c.spec), -c.code);
    EXPECT_EQ(Snapshot(*file), before) << "a refused column leaves the definition as it was";
    // A single error shows that the checks stop at the first broken rule. Its argument is the name
    // as given, uncut even at 41 characters.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Code, c.code);
    EXPECT_EQ(errors[0].Arg, c.spec.Name);
  }
}

TEST_F(DataFileTest, AddColumnGivesTheTypeItsFieldAndFlags) {
  struct Case {
    const char* what;
    int16_t level;
    ColumnSpec spec;
    int32_t fieldSize;
    int16_t precision;
    int32_t flags;
  };
  // A nullable field that needs a flag byte grows by one and shows 0x28: Float at level 1 goes
  // from 6 to 7. A Date keeps its 4 bytes and shows 0x20, and a Char at level 3 loses the flag. A
  // string of 255 has one length byte, one of 256 has two: 255 + 1 + 1 = 257, but 256 + 2 + 1 =
  // 259. A WideString of 80 takes 160 + 2 + 1 = 163. Time precision 7 falls back to 2.
  const Case cases[] = {
      {"Float at level 1", 1, Spec("f", ctFloat, 3), 6, 3, 0},
      {"nullable Float at level 1", 1, Spec("f", ctFloat, 3, u"", kNvxColNullable), 7, 3, 0x28},
      {"Float at level 2", 2, Spec("f", ctFloat, 2), 8, 2, 0},
      {"nullable Date", 5, Spec("d", ctDate, 0, u"", kNvxColNullable), 4, 2, 0x20},
      {"nullable Char at level 3", 3, Spec("c", ctChar, 0, u"", kNvxColNullable), 1, 2, 0},
      {"nullable Char at level 4", 4, Spec("c", ctChar, 0, u"", kNvxColNullable), 2, 2, 0x28},
      {"flag byte without null on RecordId", 5, Spec("n", ctRecordId, 3, u"", 0x68), 4, 10, 0x40},
      {"nullable string of 255", 5, Spec("s", ctString, 255, u"", kNvxColNullable), 257, 40, 0x28},
      {"nullable string of 256", 5, Spec("s", ctString, 256, u"", kNvxColNullable), 259, 40, 0x28},
      {"string of 256", 5, Spec("s", ctString, 256), 258, 40, 0},
      {"string of 12 at level 3", 3, Spec("s", ctString, 12), 13, 12, 0},
      {"nullable WideString of 80", 5, Spec("w", ctWideString, 80, u"", kNvxColNullable), 163, 40, 0x28},
      {"Time to the hour", 5, Spec("t", ctTime, 1), 2, 1, 0},
      {"Time to the millisecond", 5, Spec("t", ctTime, 4, u"", kNvxColNullable), 5, 4, 0x28},
      {"Time of precision 7", 5, Spec("t", ctTime, 7), 2, 2, 0},
      {"Relation", 5, Spec("r", ctRelation, 0, u"", kNvxColNullable, u"Teile"), 0, 0, 0x20},
      {"file-only flag dropped", 4, Spec("i", ctLongInt, 0, u"", 0x80), 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = NewFile();
    file->SetLevel(c.level);
    ASSERT_EQ(Add(*file, c.spec), 0);
    const TColumnDefinition& column = file->Columns().back();
    EXPECT_EQ(column.FieldSize(), c.fieldSize);
    EXPECT_EQ(column.Precision, c.precision);
    EXPECT_EQ(column.Flags, c.flags);
    EXPECT_EQ(column.Mark, 1);
    EXPECT_EQ(column.Ordinal, 1);
    // With a single column the record is exactly as long as its field.
    EXPECT_EQ(file->RecordSize(), c.fieldSize);
  }
}

TEST_F(DataFileTest, AddColumnKeepsTargetsValuesCountersAndRanges) {
  auto file = NewFile();
  file->SetLevel(4);
  ASSERT_EQ(file->AddColumn("Kunde", ctLink, u"", u"..\\Daten\\Kunden.dat", 0, 0), 0);
  // The list is split at commas, blanks around a value are trimmed and the values joined by line
  // feeds; the precision holds their number, 3.
  ASSERT_EQ(file->AddColumn("Farbe", ctEnum, u"", u"rot, gr\u00FCn ,blau", 0, 0), 0);
  ASSERT_EQ(file->AddColumn("Brutto", ctFloat, u"@Netto * 1.19", u"", kNvxColCalculation, 2), 0);
  ASSERT_EQ(file->AddColumn("Menge", ctLongInt, u"-5;1e3", u"", kNvxColRange, 0), 0);
  ASSERT_EQ(file->AddColumn("Nr", ctRecordId, u"", u"", 0, 100), 0);
  const TTableDefinition& columns = file->Columns();
  EXPECT_EQ(columns[0].LinkTarget, "Kunden");
  EXPECT_EQ(columns[1].EnumValues, u"rot\ngr\u00FCn\nblau");
  EXPECT_EQ(columns[1].Precision, 3);
  EXPECT_EQ(columns[2].Calculation, u"Netto * 1.19") << "a leading @ is dropped below level 5";
  // A range text goes into Ranges, with 1e3 read as 1000, and leaves the column's calculation
  // empty.
  EXPECT_TRUE(columns[3].Calculation.empty());
  ASSERT_EQ(file->Ranges().size(), 1u);
  EXPECT_EQ(file->Ranges()[0].ColumnNo, 4);
  EXPECT_EQ(file->Ranges()[0].Minimum, -5.0);
  EXPECT_EQ(file->Ranges()[0].Maximum, 1000.0);
  EXPECT_EQ(file->CounterStart(), 100);
  EXPECT_EQ(file->RecordIdColumn(), 5);
  // Running sum of the field sizes: Link 4, Enum 1, Float 8, LongInt 4.
  EXPECT_EQ(file->FieldOffsets(), (std::vector<int16_t>{0, 4, 5, 13, 17}));

  auto level5 = NewFile("Neu.dat");
  ASSERT_EQ(level5->AddColumn("Brutto", ctFloat, u"@Netto", u"", kNvxColCalculation, 2), 0);
  EXPECT_EQ(level5->Columns()[0].Calculation, u"@Netto") << "level 5 keeps the mark of a native text";
  ASSERT_EQ(level5->AddColumn("Nr", ctRecordId, u"", u"", 0, -1), 0);
  EXPECT_EQ(level5->CounterStart(), 1);
  EXPECT_EQ(level5->RecordIdColumn(), 0) << "a negative start leaves no RecordId column until reopened";
  EXPECT_EQ(level5->Columns()[1].Precision, 0);
  EXPECT_TRUE(level5->HasRecordIdColumn());
  // A link with the reserved flag does not count among the nine indexed ones.
  AddMany(*level5, 8, ctLink);
  // Eight links from AddMany and then Neunte make nine; Frei stays out of the count, so Zehnte is
  // the tenth and gives -73.
  ASSERT_EQ(level5->AddColumn("Frei", ctLink, u"", u"T", kNvxColOldBit3, 0), 0);
  EXPECT_EQ(level5->AddColumn("Neunte", ctLink, u"", u"T", 0, 0), 0);
  EXPECT_EQ(level5->AddColumn("Zehnte", ctLink, u"", u"T", 0, 0), -73);
}

TEST_F(DataFileTest, ColumnNamesFollowTheLevelsRule) {
  // The two tables stand on either side of a change in the rule: level 3 wants a letter first and
  // refuses blanks and dots, while level 4 refuses, of the names tried here, just the empty one
  // and those with control characters.
  auto old = NewFile();
  old->SetLevel(3);
  auto now = NewFile("Neu.dat");
  now->SetLevel(4);
  for (const char* name : {"Name", "\xC4nderung", "Teil_Nr-2", "a@b"}) {
    EXPECT_TRUE(old->IsValidName(name)) << name;
    EXPECT_TRUE(now->IsValidName(name)) << name;
  }
  for (const char* name : {"Preis in \x80", "1. Spalte", "_x", "a.b"}) {
    EXPECT_FALSE(old->IsValidName(name)) << name;
    EXPECT_TRUE(now->IsValidName(name)) << name;
  }
  // The literal is split because a hex escape takes in all hex digits that follow, so an unsplit
  // "\x1Fa" would be read as one escape.
  for (const char* name : {"", "\x1F" "a", "a\nb"}) {
    EXPECT_FALSE(old->IsValidName(name)) << name;
    EXPECT_FALSE(now->IsValidName(name)) << name;
  }
}

TEST_F(DataFileTest, ConstraintsJoinTheEndOfTheList) {
  auto file = NewFile();
  ASSERT_EQ(file->AddColumn("Menge", ctLongInt, u"", u"", 0, 0), 0);
  EXPECT_EQ(file->AddConstraint("Positiv", u"Menge > 0"), 0);
  EXPECT_EQ(file->AddConstraint("Klein", u"Menge < 1000"), 0);
  ASSERT_EQ(file->Constraints().size(), 2u);
  EXPECT_EQ(file->Constraints()[1].Name, "Klein");
  TNvxNamedDefs keys, foreign;
  // Creating, closing and opening again shows that the constraints reach the file and come back in
  // the order they were added.
  ASSERT_EQ(file->CreateFile(keys, foreign), 0);
  ASSERT_EQ(file->Close(), 0);
  auto opened = Open();
  ASSERT_EQ(opened->Constraints().size(), 2u);
  EXPECT_EQ(opened->Constraints()[0].Name, "Positiv");
  EXPECT_EQ(opened->Constraints()[0].Condition, u"Menge > 0");
  EXPECT_EQ(opened->Constraints()[1].Condition, u"Menge < 1000");
}
