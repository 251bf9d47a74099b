#pragma once
// Check texts across table level 5: below it a field is written in braces
// ("{Menge} > 0"), from level 5 on in brackets ("[Menge] > 0"). Converting
// replaces only the brackets of field references; those inside string
// literals ('...' or "...", a doubled quote standing for one) stay.

#include <cstdint>
#include <string>
#include <string_view>

// Text as a table of ToLevel writes it; unchanged when both levels lie on
// the same side of 5.
std::u16string NvxConvertCheckText(std::u16string_view Text, int16_t FromLevel, int16_t ToLevel);
