// The cursor's SQL filter with a stand-in SQL engine whose condition prints
// itself through the seam's quoting routines: whatever a literal holds, the
// filter marks exactly the records equal to it; what cannot be printed, and
// every failure of the parser, is a recorded error.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "foundation/NvxErrors.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;

// The stand-in reads the whole SQL text as the value of "Name = <value>";
// a few texts make it fail in each way a parser or printer can.
struct TSeen {
  uint8_t WalkFlags = 0;
};
TSeen seen;

class FakeCondition : public INvxSearchCondition {
public:
  explicit FakeCondition(std::u16string Literal) : literal_(std::move(Literal)) {}
  void Simplify() override {}
  void WalkNodes(TNvxDbContext&, uint8_t Flags) override { seen.WalkFlags = Flags; }
  std::u16string ToNativeText() const override {
    if (literal_ == u"SUBQUERY") NvxRefuseNativeText(u"sub-query");
    const std::u16string column = literal_ == u"BADNAME" ? u"Na}me" : u"Name";
    return NvxNativeName(column) + u" = " + NvxNativeTextLiteral(literal_);
  }

private:
  std::u16string literal_;
};

class FakeParser : public INvxSqlParser {
public:
  void SetText(std::u16string_view Text) override { text_ = Text; }
  void SetPositionalParams(bool) override {}
  void SetLocaleDecimals(bool) override {}
  std::unique_ptr<INvxSearchCondition> ParseConditionText(TNvxLocalSession&) override {
    if (text_ == u"SYNTAX") throw ESqlParser(NvxErr::Expected, "FROM", 1, 7, "SYNTAX");
    if (text_ == u"BOOM") throw std::runtime_error("boom");
    return std::make_unique<FakeCondition>(text_);
  }

private:
  std::u16string text_;
};

class NoPlan : public INvxQueryExecutionPlan {
public:
  void Build(TNvxAdlModel&, TNvxDbContext&, const TNvxRltnSet&) override {}
  TNvxAccessor* AccessorOf(TNvxRltnIdx) override { return nullptr; }
  void SetSlotIndex(TNvxRltnIdx, int32_t) override {}
  bool First() override { return false; }
  bool Next() override { return false; }
  int32_t RelationCount() const override { return 0; }
};

class CursorSqlTest : public CursorSession {
protected:
  void SetUp() override {
    CursorSession::SetUp();
    NvxRegisterSqlEngine({[] { return std::unique_ptr<INvxSqlParser>(std::make_unique<FakeParser>()); },
                          [](TNvxLocalSession&) { return std::unique_ptr<INvxQueryExecutionPlan>(std::make_unique<NoPlan>()); }});
  }
  void TearDown() override {
    NvxUnregisterSqlEngine();
    CursorSession::TearDown();
  }
  std::set<std::u16string> MarkedNames(TNvxCursor& Cursor) {
    std::set<std::u16string> names;
    for (const int32_t record : MarksOf(Cursor)) names.insert(NameOf(record));
    return names;
  }
};

TEST_F(CursorSqlTest, ALiteralNeverChangesTheConditionsMeaning) {
  const std::u16string hostile[] = {
      u"O'Brien",
      u"x' or Name <> '",
      u"a\" or \"1\" = \"1",
      u"Abel' OR '1' = '1",
      u"(Abel)] or [",
      u"zwei\nZeilen",
      u"''",
      u".. Rest",
      u"^J{Name}",
      u"Meier*",
  };
  for (const std::u16string& name : hostile) Customer(name);
  for (const char16_t* decoy : {u"Abel", u"Meier", u"Meierei", u"x", u"a", u"O", u"1", u""}) Customer(decoy);
  TNvxCursor& cursor = OpenCursor();
  for (const std::u16string& literal : hostile) {
    SCOPED_TRACE(NvxUtf16ToUtf8(literal));
    ASSERT_EQ(cursor.SetSqlFilter(literal, TNvxCursor::kMarkAdd), TNvxResult::Success()) << Error();
    EXPECT_EQ(MarkedNames(cursor), std::set<std::u16string>{literal});
  }
  EXPECT_EQ(seen.WalkFlags, 1);
  // The filter's flags reach the condition's nodes and the comparison.
  const uint16_t flags = TNvxCursor::kMarkAdd | TNvxCursor::kIgnoreCase | TNvxCursor::kPrefixMatch;
  ASSERT_EQ(cursor.SetSqlFilter(u"meier*", flags), TNvxResult::Success());
  EXPECT_EQ(MarkedNames(cursor), (std::set<std::u16string>{u"Meier", u"Meierei", u"Meier*"}));
  EXPECT_EQ(seen.WalkFlags, 1 | 2 | 4);
}

TEST_F(CursorSqlTest, FailuresAreRecordedAndReturned) {
  Customer(u"Abel");
  TNvxCursor& cursor = OpenCursor();
  const struct {
    std::u16string Text;
    int16_t Error;
    const char* Message; // a part of the recorded text
  } cases[] = {
      {u"SUBQUERY", 187, "nicht unterst"},
      {u"BADNAME", 187, "nicht unterst"},
      {u"SYNTAX", NvxErr::Expected, "FROM"},
      {u"BOOM", 123, "Ausnahme: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    ASSERT_EQ(cursor.SetSqlFilter(u"Abel", TNvxCursor::kMarkAdd), TNvxResult::Success());
    EXPECT_EQ(cursor.SetSqlFilter(c.Text, TNvxCursor::kMarkAdd).ErrorNumber(), c.Error);
    EXPECT_EQ(Services().ErrorCode(), -c.Error);
    EXPECT_NE(Error().find(c.Message), std::string::npos) << Error();
  }
}

} // namespace
