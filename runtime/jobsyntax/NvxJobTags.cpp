/*
 * Rewrites a line tag by tag: the text before a tag is copied, its name is replaced by a "$(...)"
 * expression, and the scan goes on behind the ">".
 */
#include "runtime/jobsyntax/NvxJobTags.h"

#include "foundation/NvxErrors.h"

namespace {

constexpr size_t kLineMax = 255;

std::string TagReplacement(std::string_view Name, std::string_view CurrentFont) {
  if (Name == "b") return "$(bold(1))";
  if (Name == "/b") return "$(bold(0))";
  if (Name == "i") return "$(italic(1))";
  if (Name == "/i") return "$(italic(0))";
  // Must follow the tests for "/b" and "/i"; the name behind the "/" plays no part here.
  if (!Name.empty() && Name.front() == '/') return "$(@" + std::string(CurrentFont.empty() ? "n1" : CurrentFont) + ")";
  return "$(@" + std::string(Name) + ")";
}

} // namespace

int16_t NvxConvertFormatTags(std::string_view Line, std::string_view CurrentFont, std::string& Result) {
  Result.clear();
  size_t pos = 0;
  while (pos < Line.size()) {
    const size_t open = Line.find('<', pos);
    const size_t close = open == std::string_view::npos ? open : Line.find('>', open + 1);
    if (close == std::string_view::npos) {
      Result.append(Line.substr(pos));
      break;
    }
    Result.append(Line.substr(pos, open - pos));
    // Only the name is cut; pos still moves behind the ">", so the surplus characters vanish.
    const std::string_view name = Line.substr(open + 1, std::min(close - open - 1, kNvxTagNameMax));
    Result += TagReplacement(name, CurrentFont);
    pos = close + 1;
  }
  // Measured after the whole rewrite, so Result holds the full line even when 75 is returned.
  return Result.size() > kLineMax ? NvxErr::LongerThan255Characters : 0;
}
