// The window's topic functions: items rewritten and evaluated in a language
// module over a table, errors answered as text, and the execute entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/window/LmxDataWndDde.h"
#include "foundation/NvxCodePage.h"
#include "tests/forms/window/LmxDataControllerTestSupport.h"

namespace nvx::forms {
namespace {

TEST(LmxDataWndDdeItems, AnItemEndingInItsFirstClosingParenthesisIsRewritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Name(Kunden)", "Kunden.Name"},
      {"1+2", "1+2"},
      {"Left(Name,3)+X", "Left(Name,3)+X"}, // the first ")" is not the last character
      {"Name)(Kunden", "Name)(Kunden"},
      {"Name(", "Name("},
      {"", ""},
  };
  for (const auto& [item, expression] : cases) EXPECT_EQ(DdeItemExpression(item), expression) << item;
}

class LmxDataWndDdeTest : public controllertest::ControllerHostTest {
protected:
  std::string Answer(const std::string& Item) {
    return EvaluateDdeItem(Item, [this](const std::string& Expression, TNvxVariant& Value) {
      module.Evaluate(0, NvxAnsiToWide(Expression), Value);
    });
  }
};

TEST_F(LmxDataWndDdeTest, ItemsAreEvaluatedInTheModuleAndErrorsAnsweredAsText) {
  EXPECT_EQ(Answer("Name(Kunden)"), "K1");
  EXPECT_EQ(Answer("Kunden.Name"), "K1");
  EXPECT_EQ(Answer("1+2"), "3");
  // Not rewritten: evaluated as it stands, and X is no name there.
  const std::string unchanged = Answer("Left(Name,3)+X");
  EXPECT_FALSE(unchanged.empty());
  EXPECT_NE(unchanged, "K1X");
  // Errors never raise; one that does not compile answers its message and ".".
  const std::string broken = Answer("1 +* 2");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken.back(), '.');
}

TEST(LmxDataWndDdeErrors, ARunTimeErrorAnswersItsErrorTextOtherErrorsTheirMessageAndAPoint) {
  const auto runtime = [](const std::string&, TNvxVariant&) {
    throw EEasyRuntime(-7, "Division durch Null", "x := 1 div 0", 1, 8, "m", "Division durch Null");
  };
  EXPECT_EQ(EvaluateDdeItem("1 div 0", runtime), "Division durch Null");
  const auto other = [](const std::string&, TNvxVariant&) { throw std::runtime_error("Tabelle fehlt"); };
  EXPECT_EQ(EvaluateDdeItem("Tabelle.Feld", other), "Tabelle fehlt.");
}

TEST(LmxDataWndDdeExecute, AMacroRunsAsAnActionWithoutDebugOrChoice) {
  std::vector<std::string> runs;
  ExecuteDdeMacro("Neu()", [&runs](const std::string& Text, bool Debug, bool Choose) {
    runs.push_back(Text + (Debug ? " debug" : "") + (Choose ? " choose" : ""));
  });
  EXPECT_EQ(runs, std::vector<std::string>{"Neu()"});
}

} // namespace
} // namespace nvx::forms
