#pragma once
// Formatting tags in job lines (while the job setting HT is on): before a line
// is classified, "<" and ">" bracket tag names, compared exactly (case
// matters), and the line is rewritten:
//   <b> "$(bold(1))"    </b> "$(bold(0))"    <i> "$(italic(1))"    </i> "$(italic(0))"
//   </name> "$(@" + the font current when the line is rewritten + ")" ("n1" when none)
//   <name>  "$(@name)" (switch to the font of that alias)
// A tag name keeps at most 20 characters. Characters outside tags, and a "<"
// that no ">" closes, are copied.
//
// A rewritten line longer than 255 characters is refused with error 75
// rather than cut, so that no printed text is lost.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kNvxTagNameMax = 20;

// 0 and the rewritten line in Result, or 75.
int16_t NvxConvertFormatTags(std::string_view Line, std::string_view CurrentFont, std::string& Result);
