#pragma once
// The data window as a topic of other programs: the answer to a text request
// for an item (an expression evaluated in the window's language module) and
// the execute entry (a text run as an action). Plain functions: no channel
// carries them in this release; a later local one calls them.

#include <functional>
#include <string>

#include "foundation/NvxVariant.h"

namespace nvx::forms {

class TLmxDataWindow;

// Evaluates an expression (code page 1252) into Value; errors raise.
using TLmxDdeEvaluator = std::function<void(const std::string& Expression, TNvxVariant& Value)>;
// Runs an action text with the debug and choose flags.
using TLmxDdeActionRunner = std::function<void(const std::string& Text, bool Debug, bool Choose)>;

// The expression an item names: "X(Y)" whose first ")" is its last
// character becomes "Y.X"; any other item stays as it is.
std::string DdeItemExpression(const std::string& Item);

// The text answer for Item: its value as text; a run-time error of the
// language answers its error text, any other error its message and ".".
// Never raises.
std::string EvaluateDdeItem(const std::string& Item, const TLmxDdeEvaluator& Evaluate);
// The same in Window's language module (its tables prepared first).
std::string EvaluateDdeItem(TLmxDataWindow& Window, const std::string& Item);

// Runs the macro's text as an action, debug and choose off.
void ExecuteDdeMacro(const std::string& Macro, const TLmxDdeActionRunner& RunAction);
void ExecuteDdeMacro(TLmxDataWindow& Window, const std::string& Macro);

} // namespace nvx::forms
