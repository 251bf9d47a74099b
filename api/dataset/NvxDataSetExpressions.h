#pragma once
// Evaluating an expression of the native language to a value for the data
// sets and the language runtime, through the engine interface only: the text
// is compiled (and checked, nothing runs) for the class of the module object,
// then evaluated once with the cursors' current records.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/NvxVariant.h"

namespace nvx::dataset {

// Value becomes the expression's value: a real, a date, a time, a time stamp,
// a wide text or a 64-bit integer; Null for an empty value and for a type it
// cannot show. Module is a language object handle (0 none). A text that does
// not compile or fails when it runs raises ENorvexExpressionError; a module
// that is no object raises ENorvexError "Ausdruck "%s" auswerten: ...".
void NvxEvaluateExpression(int16_t Session, std::span<const int16_t> Cursors, int16_t Module, TNvxVariant& Value,
                           std::u16string_view Expression);

} // namespace nvx::dataset
