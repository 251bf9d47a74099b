// An index walk longer than one stretch (the records a marking decides
// together in data-file order) marks what stepping with the evaluator marks,
// in the index's order: across the stretch's end, with records lying across
// two pages (decided on the walker, which then goes back to its place), a
// failure in a later stretch, a toggle, and a stop asked for by the progress
// callback.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;

class CursorIndexStretchTest : public CursorSession {
protected:
  static constexpr TNvxRltnIdx kLang = 4;
  // More than a stretch of 16384 records; 8 KB pages do not hold whole
  // numbers of these records, so some lie across two pages.
  static constexpr int32_t kRecords = 17'000;

  void SetUp() override {
    MakeSmallDatabase();
    Create(NewTable("Lang", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable),
                             Column("Name", ctString, 21, {}, kNvxColNullable)}));
    ASSERT_EQ(OpenTable("Lang"), kLang);
    for (int32_t n = 1; n <= kRecords; ++n) {
      std::map<int16_t, TNvxVariant> values;
      // Index order jumps all over the data file.
      values[1] = IntValue(n * 7919 % kRecords);
      if (n % 13 != 0) values[2] = TextValue(u"Name " + NvxAnsiToWide(std::to_string(n)));
      ASSERT_TRUE(Append(kLang, values).Ok()) << Error();
    }
    CreateIndex(kLang, "NachNr", "Nr");
  }

  struct TOutcome {
    int32_t Raw;
    std::vector<int32_t> Marks;
    bool operator==(const TOutcome&) const = default;
  };

  // The marking with the records decided on their images (PreDecoded) or by
  // the evaluator stepping record by record.
  TOutcome Marked(TNvxCursor& Cursor, std::u16string_view Condition, uint16_t Flags, const TNvxCursorProgress& Progress,
                  bool PreDecoded) {
    const bool savedDecoded = Solver().PreDecoded();
    Solver().SetPreDecoded(PreDecoded);
    Cursor.ClearMarks();
    if ((Flags & 0x0F) == TNvxCursor::kMarkToggle) Mark(Cursor, {3, 4, 5, 16'999});
    const TNvxCursorNumber marked = Cursor.MarkByConditionText(Condition, Progress, Flags);
    Solver().SetPreDecoded(savedDecoded);
    return {marked.Raw(), MarksOf(Cursor)};
  }
};

TEST_F(CursorIndexStretchTest, StretchesMarkAsSteppingDoesInIndexOrder) {
  struct TCase {
    std::u16string_view Condition;
    uint16_t Flags;
    bool Stop; // the progress callback asks to stop at its first call
  };
  const TCase cases[] = {
      {u"Nr < 17000", TNvxCursor::kMarkAdd, false},
      {u"Nr < 17000 and Name like '*7*'", TNvxCursor::kMarkAdd, false},
      {u"Nr > 5 and not Name", TNvxCursor::kMarkToggle, false},
      {u"Nr < 17000 and (Nr < 16500 or Name > 5)", TNvxCursor::kMarkAdd, false}, // fails beyond the first stretch
      {u"Nr < 17000", TNvxCursor::kMarkAdd, true},
  };
  TNvxCursor& cursor = OpenCursor(kLang);
  for (const TCase& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition) + (c.Stop ? ", stopped" : ""));
    const TNvxCursorProgress progress = c.Stop ? TNvxCursorProgress([](int32_t, int32_t) { return 1; }) : nullptr;
    const TOutcome stepped = Marked(cursor, c.Condition, c.Flags, progress, false);
    EXPECT_EQ(Marked(cursor, c.Condition, c.Flags, progress, true), stepped);
  }

  // The walk took the index and passed the stretch's end: every record once, in the order of Nr.
  const TOutcome all = Marked(cursor, u"Nr < 17000", TNvxCursor::kMarkAdd, nullptr, true);
  ASSERT_EQ(all.Raw, kRecords);
  ASSERT_EQ(all.Marks.size(), static_cast<size_t>(kRecords));
  std::vector<int64_t> numbers;
  for (const int32_t record : all.Marks) numbers.push_back(ValueOf(kLang, record, 1).Integer());
  std::vector<int64_t> expected(static_cast<size_t>(kRecords));
  for (int32_t nr = 0; nr < kRecords; ++nr) expected[static_cast<size_t>(nr)] = nr;
  EXPECT_EQ(numbers, expected);
}

} // namespace
