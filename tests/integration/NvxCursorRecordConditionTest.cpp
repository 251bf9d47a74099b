// A filter decides a record on its image (without running the evaluator per
// record) exactly as the evaluator's own walker does: texts with letter case,
// umlauts and collation-equal spellings, characters whose code page 1252 byte
// lies between 0x80 and 0x9F or is DEL (their collation differs from their
// byte's), wildcard patterns, negative numbers and Floats (NaN and the
// infinities among them), dates before 1900, nulls in both typing modes, both compare modes, and conditions whose
// comparison fails (the failure is the walker's to report, as before). A
// Locate's search (the first match, with partial keys and ignoring case)
// finds the record the walker finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;

constexpr TNvxRltnIdx kNamen = 4;

class CursorRecordConditionTest : public CursorSession {
protected:
  void SetUp() override {
    MakeSmallDatabase();
    Create(NewTable("Namen", {Column("S", ctString, 16, {}, kNvxColNullable), Column("W", ctWideString, 16, {}, kNvxColNullable),
                              Column("N", ctLongInt, 0, {}, kNvxColNullable), Column("D", ctDate, 0, {}, kNvxColNullable),
                              Column("F", ctFloat, 0, {}, kNvxColNullable)}));
    ASSERT_EQ(OpenTable("Namen"), kNamen);
    const char16_t* texts[] = {u"Müller", u"MÜLLER", u"Mueller", u"muller", u"Straße", u"STRASSE", u"strasse",
                               u"Ärger", u"arger", u"Zoë", u"zoe", u"", u"a-b", u"ab", u"Name 12", u"name 120",
                               u"Špan", u"span", u"€uro", u"Œuvre", u"o\x7F", u"oz", u"a*b"};
    int32_t n = 0;
    for (const char16_t* text : texts) {
      for (const bool nullText : {false, true}) {
        std::map<int16_t, TNvxVariant> values;
        if (!nullText) {
          values[1] = TextValue(text);
          values[2] = TextValue(text);
        }
        if (n % 3 != 0) values[3] = IntValue(n % 7 - 3);
        if (n % 4 != 0) {
          // Every other date lies before 1900.
          TNvxVariant day;
          day.SetDate(n % 2 == 0 ? 738000 + n % 5 : 690000 + n % 5 * 1000);
          values[4] = day;
        }
        if (n % 5 != 0) {
          TNvxVariant real;
          real.SetReal((n % 9 - 4) * 0.75);
          values[5] = real;
        }
        ASSERT_TRUE(Append(kNamen, values).Ok()) << Error();
        ++n;
      }
    }
    // Floats beyond the numbers: NaN orders after every number, equal to itself.
    for (const double beyond : {std::nan(""), -HUGE_VAL, HUGE_VAL}) {
      TNvxVariant real;
      real.SetReal(beyond);
      ASSERT_TRUE(Append(kNamen, {{5, real}}).Ok()) << Error();
    }
  }

  struct TOutcome {
    int32_t Raw;
    std::set<int32_t> Marks;
    bool operator==(const TOutcome&) const = default;
  };

  // The records a marking finds, with the records decided on their images
  // (pre-decoded) or every record by the reference walker.
  TOutcome Marked(TNvxCursor& Cursor, std::u16string_view Condition, uint16_t Flags, bool Strict, bool PreDecoded) {
    const bool savedStrict = Solver().SetStrictTyping(Strict);
    const bool savedDecoded = Solver().PreDecoded();
    Solver().SetPreDecoded(PreDecoded);
    Cursor.ClearMarks();
    const TNvxCursorNumber marked = Cursor.MarkByConditionText(Condition, {}, Flags);
    Solver().SetPreDecoded(savedDecoded);
    Solver().SetStrictTyping(savedStrict);
    const std::vector<int32_t> marks = MarksOf(Cursor);
    return {marked.Raw(), {marks.begin(), marks.end()}};
  }
};

TEST_F(CursorRecordConditionTest, ImagesDecideAsTheWalkerDoes) {
  const std::u16string conditions[] = {
      u"S = 'müller'",       u"S = 'Mueller'",         u"S <> 'STRASSE'",       u"S < 'N'",
      u"S >= 'straße'",      u"W = 'MÜLLER'",          u"W > 'zoe'",            u"S like 'mü*'",
      u"S like 'M?ller'",    u"S like '*SSE'",         u"S like '*ß*'",         u"S like 'Name 12*'",
      u"W like '*ë'",        u"S contains 'ü'",        u"S similar 'Muller'",   u"S from 'a' upto 'n'",
      u"S = ''",             u"S",                     u"N",                    u"N > 0 and S like 'm*'",
      u"not (S < 'm' or N = 2)", u"N from -1 upto 1 or D = D'31.7.2021'", u"D > 738001",
      u"S > 5",              u"N > 1 and S > 5",       u"N < 100 or S > 5",     u"N = 'x'",
      u"S = 'špan'",         u"S > 'S'",               u"S < 'Z'",              u"S from 'o' upto 'p'",
      u"S like '*Š*'",       u"S like '€*'",           u"S contains '€'",       u"S like 'o?'",
      u"S like '*'",         u"S like ''",             u"S contains ''",        u"S like 'a*b'",
      u"W from 'o' upto 'p'", u"W = 'špan'",           u"S like '*\x100*'",     u"S = 'ss'",
      u"N < -1",             u"N from -3 upto 0",      u"N <> 0",               u"N >= -2.5",
      u"F < -1.5",           u"F from -2 upto 2.25",   u"F = 0",                u"F > N",
      u"F <> 1.5 and F >= -3", u"N <= 1.5",            u"F = D'1.1.2000'",      u"D < D'1.1.1900'",
      u"D from D'1.1.1885' upto D'31.12.1899'",        u"D <> D'3.3.1890'",     u"D >= 690000",
      u"F <> 0",             u"F <= 2",                u"F > -1e300",           u"F from 0 upto 1e300",
  };
  TNvxCursor& cursor = OpenCursor(kNamen);
  for (const uint16_t compare : {uint16_t{0}, uint16_t{TNvxCursor::kIgnoreCase}}) {
    const uint16_t flags = TNvxCursor::kMarkAdd | compare;
    for (const bool strict : {false, true}) {
      for (const std::u16string& condition : conditions) {
        SCOPED_TRACE(NvxUtf16ToUtf8(condition) + (strict ? ", strict" : ", loose") +
                     (compare != 0 ? ", ignoring case" : ", with case"));
        const TOutcome walked = Marked(cursor, condition, flags, strict, false);
        EXPECT_EQ(Marked(cursor, condition, flags, strict, true), walked);
        // A count alone finds as many.
        Solver().SetStrictTyping(strict);
        EXPECT_EQ(cursor.MarkByConditionText(condition, {}, compare).Raw(), walked.Raw);
      }
    }
  }
}

// Locate's search: "$Column=value" with the first match made current.
TEST_F(CursorRecordConditionTest, LocateFindsTheWalkersRecord) {
  const std::u16string conditions[] = {
      u"$S='müller'", u"$S='Mü*'",  u"$S='STRASSE'", u"$S='straße'", u"$S='name 12*'", u"$S='Špan'",
      u"$S='€*'",     u"$S='zz'",   u"$W='zoe'",     u"$N=-2",       u"$D=D'4.1.2021'", u"not $S and $N=1",
  };
  TNvxCursor& cursor = OpenCursor(kNamen);
  const auto located = [&](const std::u16string& Condition, uint16_t Flags, bool Strict, bool PreDecoded) {
    const bool savedStrict = Solver().SetStrictTyping(Strict);
    const bool savedDecoded = Solver().PreDecoded();
    Solver().SetPreDecoded(PreDecoded);
    (void)cursor.GotoRecordNumber(1);
    const int32_t found = cursor.MarkByConditionText(Condition, {}, Flags).Raw();
    Solver().SetPreDecoded(savedDecoded);
    Solver().SetStrictTyping(savedStrict);
    return std::pair{found, found > 0 ? cursor.RecordNo() : 0};
  };
  for (const int options : {0, int{TNvxCursor::kIgnoreCase}, int{TNvxCursor::kPrefixMatch},
                            TNvxCursor::kIgnoreCase | TNvxCursor::kPrefixMatch}) {
    for (const bool strict : {false, true}) {
      for (const std::u16string& condition : conditions) {
        SCOPED_TRACE(NvxUtf16ToUtf8(condition) + (strict ? ", strict" : ", loose") + ", options " +
                     std::to_string(options));
        const auto flags = static_cast<uint16_t>(TNvxCursor::kMarkGoTo | options);
        EXPECT_EQ(located(condition, flags, strict, true), located(condition, flags, strict, false));
      }
    }
  }
}

} // namespace

// A walk in physical order reads its records in runs of 64 KB; records the
// run's images leave undecided, a first match in a later run, and a stop asked
// for by the progress callback come out as a walk that steps record by record.
class CursorRecordRunTest : public CursorSession {
protected:
  static constexpr TNvxRltnIdx kViele = 4;
  static constexpr int32_t kRecords = 1200; // about four runs of 300-byte records

  void SetUp() override {
    MakeSmallDatabase();
    Create(NewTable("Viele", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable), Column("Name", ctString, 290, {}, kNvxColNullable)}));
    ASSERT_EQ(OpenTable("Viele"), kViele);
    for (int32_t n = 1; n <= kRecords; ++n) {
      std::map<int16_t, TNvxVariant> values;
      values[1] = IntValue(n * 7919 % kRecords);
      if (n % 11 != 0) values[2] = TextValue(u"Name " + NvxAnsiToWide(std::to_string(n)));
      ASSERT_TRUE(Append(kViele, values).Ok()) << Error();
    }
  }

  struct TOutcome {
    int32_t Raw;
    std::vector<int32_t> Marks;
    int32_t Current;
    bool operator==(const TOutcome&) const = default;
  };

  TOutcome Marked(TNvxCursor& Cursor, std::u16string_view Condition, uint16_t Flags, const TNvxCursorProgress& Progress,
                  bool PreDecoded) {
    const bool savedDecoded = Solver().PreDecoded();
    Solver().SetPreDecoded(PreDecoded);
    Cursor.ClearMarks();
    (void)Cursor.GotoRecordNumber(1);
    const TNvxCursorNumber marked = Cursor.MarkByConditionText(Condition, Progress, Flags);
    Solver().SetPreDecoded(savedDecoded);
    return {marked.Raw(), MarksOf(Cursor), Cursor.RecordNo()};
  }
};

TEST_F(CursorRecordRunTest, RunsDecideAsSteppingDoes) {
  struct TCase {
    std::u16string_view Condition;
    uint16_t Flags;
    bool Stop; // the progress callback asks to stop at its first call
  };
  const TCase cases[] = {
      {u"Nr > 1100", TNvxCursor::kMarkAdd, false},
      {u"Name like '*77*'", TNvxCursor::kMarkAdd, false},
      {u"Nr < 40 or Name > 5", TNvxCursor::kMarkAdd, false},   // undecided where Nr >= 40: a failure
      {u"Name > 5 or Nr < 40", TNvxCursor::kMarkAdd, false},   // fails at the first record
      {u"Nr = 1103", TNvxCursor::kMarkGoTo, false},            // the first match lies in a later run
      {u"Nr = 1103 or not Name", TNvxCursor::kMarkGoTo | TNvxCursor::kIgnoreCase, false},
      {u"Name = 'name 1150'", TNvxCursor::kMarkGoTo | TNvxCursor::kIgnoreCase, false},
      {u"Nr >= 0", TNvxCursor::kMarkAdd, true},
      {u"not Name", TNvxCursor::kMarkToggle, false},
  };
  TNvxCursor& cursor = OpenCursor(kViele);
  for (const TCase& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition));
    const TNvxCursorProgress progress = c.Stop ? TNvxCursorProgress([](int32_t, int32_t) { return 1; }) : nullptr;
    const TOutcome stepped = Marked(cursor, c.Condition, c.Flags, progress, false);
    EXPECT_EQ(Marked(cursor, c.Condition, c.Flags, progress, true), stepped);
  }
}

// A walk over the index the condition chose decides its records on their
// stored images as stepping with the evaluator does, in the index's order:
// records that lie across two pages (300-byte records) are copied, a record
// left undecided goes to the evaluator, and a progress report still learns
// the range's size.
TEST_F(CursorRecordRunTest, IndexWalksDecideOnImagesAsSteppingDoes) {
  CreateIndex(kViele, "NachNr", "Nr");
  CreateIndex(kViele, "NachName", "Name");
  struct TCase {
    std::u16string_view Condition;
    uint16_t Flags;
  };
  const TCase cases[] = {
      {u"Nr > 1100", TNvxCursor::kMarkAdd},
      {u"Nr from 100 upto 400 and Name like '*7*'", TNvxCursor::kMarkAdd},
      {u"Nr < 40 and Name > 5", TNvxCursor::kMarkAdd}, // undecided on the images: a failure
      {u"Name >= 'Name 5' and Nr > 600", TNvxCursor::kMarkAdd},
      {u"Nr = 1103", TNvxCursor::kMarkGoTo},
      {u"Nr <= 600", TNvxCursor::kMarkToggle},
  };
  TNvxCursor& cursor = OpenCursor(kViele);
  for (const TCase& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition));
    const TOutcome stepped = Marked(cursor, c.Condition, c.Flags, nullptr, false);
    EXPECT_EQ(Marked(cursor, c.Condition, c.Flags, nullptr, true), stepped);
  }

  // The walk took the index: its marks come in the order of Nr.
  const TOutcome above = Marked(cursor, u"Nr > 1100", TNvxCursor::kMarkAdd, nullptr, true);
  ASSERT_EQ(above.Raw, 99);
  std::vector<int64_t> numbers;
  for (const int32_t record : above.Marks) numbers.push_back(ValueOf(kViele, record, 1).Integer());
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));

  int32_t calls = 0;
  int32_t lastTotal = 0;
  const TNvxCursorProgress progress = [&](int32_t, int32_t Total) {
    ++calls;
    lastTotal = Total;
    return 0;
  };
  EXPECT_EQ(Marked(cursor, u"Nr >= 1100", TNvxCursor::kMarkAdd, progress, true).Raw, 100);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(lastTotal, 100);
}
