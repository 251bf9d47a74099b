#pragma once
// The engine error numbers the SQL trees raise, and how they raise them.
//
// Every failure of binding or evaluating a tree is an ENvxEngine with an
// engine error number of the registry (NvxErr, foundation/NvxErrors.h) and
// the argument of its message; the statement layer turns it into the
// session's error and a result.

#include <cstdint>
#include <string_view>

#include "foundation/NvxErrors.h"

// Raises ENvxEngine with Code and the message argument Text.
[[noreturn]] void NvxRaiseSqlError(int16_t Code, std::u16string_view Text = {});
// Raises the error of a failed value operation: Result is its negated error
// number, Text the operation's argument text.
[[noreturn]] void NvxRaiseResultError(int16_t Result, std::u16string_view Text);
