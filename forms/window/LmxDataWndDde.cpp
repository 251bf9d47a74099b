// The data window's topic functions: item evaluation and the execute entry.
#include "forms/window/LmxDataWndDde.h"

#include <exception>

#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "runtime/host/NvxEasyModule.h"

namespace nvx::forms {

// The first "(" and the first ")" decide. "Price(Orders)" becomes "Orders.Price", while "F(G(1))"
// stays as it is because its first ")" is not the last character.
std::string DdeItemExpression(const std::string& Item) {
  const size_t open = Item.find('(');
  const size_t close = Item.find(')');
  if (open == std::string::npos || close == std::string::npos || close + 1 != Item.size() || close < open)
    return Item;
  return Item.substr(open + 1, close - open - 1) + "." + Item.substr(0, open);
}

std::string EvaluateDdeItem(const std::string& Item, const TLmxDdeEvaluator& Evaluate) {
  try {
    TNvxVariant value;
    Evaluate(DdeItemExpression(Item), value);
    // The conversion to text sits inside the try, so an error raised by it is answered as text
    // too.
    return value.ToString();
  } catch (const EEasyRuntime& e) {
    return e.ErrorText;
  } catch (const std::exception& e) {
    return std::string(e.what()) + ".";
  }
}

std::string EvaluateDdeItem(TLmxDataWindow& Window, const std::string& Item) {
  TLmxFormExpressions& expressions = Window.Expressions();
  return EvaluateDdeItem(Item, [&expressions](const std::string& Expression, TNvxVariant& Value) {
    // Preparing the tables inside the callback puts it under the try of the other overload; a
    // failure here becomes the answer instead of leaving the function.
    expressions.PrepareModuleTables();
    expressions.Evaluate(Expression, Value);
  });
}

void ExecuteDdeMacro(const std::string& Macro, const TLmxDdeActionRunner& RunAction) {
  // An empty runner makes the call do nothing.
  if (RunAction) RunAction(Macro, false, false);
}

void ExecuteDdeMacro(TLmxDataWindow& Window, const std::string& Macro) {
  ExecuteDdeMacro(Macro, [&Window](const std::string& Text, bool Debug, bool Choose) {
    Window.RunAction(Text, Debug, Choose);
  });
}

} // namespace nvx::forms
