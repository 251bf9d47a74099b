// MarkRel and RelIndex on a real link table in the decoded form against the
// reference walker: each source runs once each way from the same marks and
// current records, and both give the same value, error, error text and
// marks, also where the statement hands back after the member acted (a
// replaying walker takes the member's outcome and does not mark again).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "tests/integration/TourStopsSession.h"

namespace {

using namespace integration;

// Tours (slot 4) stopping at places, linked through Halte.rel (slot 5).
class DecodedLinkMembersTest : public TourStopsSession {
protected:
  void SetUp() override {
    MakeSmallDatabase();
    TNvxRltnIdx tours = 0;
    TNvxRltnIdx stops = 0;
    MakeTourStops(tours, stops);
    if (HasFatalFailure()) return;
    ASSERT_EQ(tours, 4);
    ASSERT_EQ(stops, 5);
    int16_t error = 0;
    const int16_t unit = Store().AddUnit("test.mod", "test.mod", error, kUnitModule, "", "");
    ASSERT_GT(unit, 0);
    Store().SetCurrentUnit(unit);
    Store().AppendUsedUnit(unit);
    ASSERT_EQ(Eval(u"RelIndex(5, 1, 1) + RelIndex(5, 2, 1)").Error, 0) << Error();
  }

  struct TOutcome {
    int16_t Error = 0;
    std::string Value, ErrorText, Marks;
    bool operator==(const TOutcome&) const = default;
    friend void PrintTo(const TOutcome& O, std::ostream* Out) {
      *Out << "error " << O.Error << " value " << O.Value << " text " << O.ErrorText << " " << O.Marks;
    }
  };

  // Places 3 and 4 marked, tour Tour current; the source run one way.
  TOutcome RunThrough(const std::string& Code, bool Decoded, int32_t Tour) {
    TNvxBookmarkList& marks = Default(kOrte).Marks();
    marks.Clear();
    marks.Add(3);
    marks.Add(4);
    EXPECT_TRUE(Default(4).GoToRecord(Tour).Ok());
    Solver().ErrorText.clear();
    Solver().SetPreDecoded(Decoded);
    const TRun run = Run(Code);
    Solver().SetPreDecoded(true);
    TOutcome outcome;
    outcome.Error = run.Error;
    outcome.Value = run.Value.Kind() == kEasyTypeString ? NvxUtf16ToUtf8(run.Value.Text()) : run.Value.ToString();
    outcome.ErrorText = NvxUtf16ToUtf8(Solver().ErrorText);
    std::vector<int32_t> marked;
    for (int32_t at = marks.FirstIndex(); at >= 0; at = marks.NextIndex(at)) marked.push_back(marks.Items(at));
    std::sort(marked.begin(), marked.end());
    for (const int32_t record : marked) outcome.Marks += std::to_string(record) + " ";
    return outcome;
  }
};

TEST_F(DecodedLinkMembersTest, MarkRelAndRelIndexActAsTheReferenceWalker) {
  const struct {
    std::u16string_view Source;
    int32_t Tour;
    int16_t Error;
    std::string_view Value;
  } cases[] = {
      {u"MarkRel(4, 5)", 1, 0, "2"},
      {u"MarkRel(4, 5, 1)", 2, 0, "1"},
      {u"MarkRel(4, 5, 2)", 2, 0, "0"},
      {u"MarkRel(4, 5, 0, 1)", 1, 0, "0"}, // no category shares the mask
      {u"MarkRel(4, 5, 7)", 1, 0, "0"},
      {u"MarkRel(4, 5) + MarkRel(4, 5)", 1, 0, "2"},
      // Handed back after the member acted: the walker takes its outcome.
      {u"MarkRel(4, 5) + Length('abc'[2.0])", 1, 0, "3"},
      {u"MarkRel(4, 5) + 1 div 0", 1, NvxErr::DivisionByZero, ""},
      {u"MarkRel(2, 5)", 1, NvxErr::InvalidTableNameOrNumber, ""}, // on neither side
      {u"MarkRel(4, 9)", 1, NvxErr::InvalidTableNameOrNumber, ""},
      {u"MarkRel(4, '5')", 1, NvxErr::TypeMismatch, ""},
      {u"MarkRel(4)", 1, NvxErr::TooFewArguments, ""},
      {u"RelIndex(5, 1, 1) + RelIndex(5, 2)", 1, 0, "0"},
      {u"RelIndex(5, 3)", 1, 0, "-13"},
      {u"RelIndex(5, 1, 1) + Length('abc'[2.0])", 1, 0, "1"},
      {u"RelIndex(9, 1)", 1, NvxErr::InvalidTableNameOrNumber, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source, 4);
    EXPECT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
    const TOutcome reference = RunThrough(code, false, c.Tour);
    EXPECT_EQ(reference.Error, c.Error);
    if (c.Error == 0) {
      EXPECT_EQ(reference.Value, c.Value);
    }
    EXPECT_EQ(RunThrough(code, true, c.Tour), reference);
  }
}

} // namespace
