/*
 * Both functions hand over to the engine's raise; a negative result becomes its positive error
 * number first.
 */
#include "sql/expression/NvxSqlErrors.h"

#include "foundation/NvxCommon.h"

void NvxRaiseSqlError(int16_t Code, std::u16string_view Text) { NvxRaiseEngineError(Code, Text); }

void NvxRaiseResultError(int16_t Result, std::u16string_view Text) {
  NvxRaiseEngineError(static_cast<int16_t>(Result < 0 ? -Result : Result), Text);
}
