// Horizontal and vertical rules: where they start and end, snapping, the
// rule chain, the limit of remembered rules and rule blocks over a page.
// Every character is 10 wide and 20 high: DX 10, DY 10; left margin 20.

#include <gtest/gtest.h>

#include "tests/runtime/PrintOutTestSupport.h"

namespace {

class RulesTest : public nvxtest::RecordedPrintOutTest {
protected:
  void SetUp() override {
    RecordedPrintOutTest::SetUp();
    StartJob(std::nullopt, 1, /*Left*/ 2);
  }
  // Remembers vertical rules at these x (the rule lies DX div 2 right of x).
  void VerticalRulesAt(std::initializer_list<int16_t> Xs) {
    for (const int16_t x : Xs) {
      printOut->SetPosition(x, printOut->Y());
      printOut->AddVerticalRule();
    }
  }
};

TEST_F(RulesTest, AHorizontalRuleEndsWhereItsEndSays) {
  const struct {
    const char* Name;
    int32_t End;
    std::initializer_list<int16_t> Verticals;
    int16_t ChainX;
    const char* Drawn; // empty: nothing drawn
    int16_t XAfter;
  } cases[] = {
      {"to the right margin", -1, {}, 0, "line 25,25 805,25", 0},
      {"invisible", -32767, {}, 0, "", 0},
      {"job units right of the line start", 5, {}, 0, "line 25,25 70,25", 0},
      {"snapped onto a vertical rule", 8, {100}, 0, "line 25,25 105,25", 0},
      {"to the next vertical rule", 0, {100, 200}, 0, "line 25,25 105,25", 110},
      {"to the chain", -1, {}, 300, "line 25,25 295,25", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    printOut->ClearRules();
    VerticalRulesAt(c.Verticals);
    if (c.ChainX != 0) {
      printOut->SetPosition(c.ChainX, 0);
      printOut->HorizontalRule(-2); // starts the chain at x
    }
    printOut->GotoLine(1); // y 20, x at the line start
    TakeCalls();
    printOut->HorizontalRule(c.End);
    EXPECT_EQ(TakeCalls(), *c.Drawn ? std::vector<std::string>{c.Drawn} : std::vector<std::string>{});
    EXPECT_EQ(printOut->Y(), 30) << "the rule's band";
    EXPECT_EQ(printOut->X(), c.XAfter);
  }
}

TEST_F(RulesTest, ARuleRightBelowTheLastOneReusesItsLine) {
  printOut->GotoLine(1);
  printOut->HorizontalRule(-1);
  printOut->HorizontalRule(-1);
  EXPECT_EQ(TakeCalls().back(), "line 25,25 805,25");
  EXPECT_EQ(printOut->Y(), 30) << "no second band";
  printOut->NewLine(); // y 50: far enough
  printOut->HorizontalRule(-1);
  EXPECT_EQ(TakeCalls().back(), "line 25,55 805,55");
}

TEST_F(RulesTest, AtMostAHundredVerticalRulesAreRemembered) {
  printOut->GotoLine(1);
  for (int i = 0; i < 101; ++i) printOut->AddVerticalRule();
  EXPECT_EQ(printOut->VerticalRuleCount(), 100);
  EXPECT_EQ(printOut->X(), 20 + 101 * 10) << "x advances for the 101st as well";
  printOut->SetPosition(20, 20);
  printOut->AddVerticalRule(); // a rule at a known x is not remembered twice
  EXPECT_EQ(printOut->VerticalRuleCount(), 100);
}

TEST_F(RulesTest, VerticalRulesRunFromTheirStartToTheLastHorizontalRule) {
  printOut->GotoLine(1);
  printOut->HorizontalRule(-1); // y 25; y becomes 30
  VerticalRulesAt({100, 300});  // start at the rule above, which lies closer than DY
  printOut->GotoLine(4);        // y 80
  TakeCalls();
  printOut->HorizontalRule(-1); // y 85
  printOut->EndVerticalRules();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"line 25,85 805,85", "line 105,25 105,87", "line 305,25 305,87"}));
  EXPECT_EQ(printOut->VerticalRuleCount(), 0);
}

TEST_F(RulesTest, TheRuleChainPlacesVerticalRulesAtDistances) {
  printOut->GotoLine(1);
  printOut->VerticalRuleAt(10); // no chain yet: an invisible rule starts it at the line start
  printOut->VerticalRuleAt(5);
  printOut->NewLine();
  TakeCalls();
  printOut->HorizontalRule(-1); // ends half a step before the chain
  printOut->EndVerticalRules();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"line 25,55 165,55", "line 25,25 25,57", "line 125,25 125,57"}));
}

TEST_F(RulesTest, ARuleBlockCarriesItsRulesOverAPage) {
  printOut->GotoLine(1);
  VerticalRulesAt({100, 300});
  printOut->GotoLine(2); // y 40: the page's rule block starts here
  TakeCalls();
  printOut->SaveRules(true);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"line 25,40 805,40"})) << "the opening rule lies on the block's top";
  EXPECT_EQ(printOut->SavedStateDepth(), 1u);
  printOut->GotoLine(10); // y 200
  printOut->RestoreRules();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"line 25,205 805,205", "line 105,40 105,207", "line 305,40 305,207"}));
  EXPECT_EQ(printOut->SavedStateDepth(), 0u);
}

} // namespace
