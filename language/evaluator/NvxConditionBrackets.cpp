/*
 * Tells the two meanings of an opening bracket in a condition apart by skipping item by item to
 * its matching close and then looking at the byte that follows.
 */
#include "language/evaluator/NvxConditionBrackets.h"

#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"

bool NvxIsConditionByte(uint8_t Byte) noexcept {
  return (Byte >= NvxCode::From && Byte <= NvxCode::In) || Byte == NvxCode::Not || Byte == NvxCode::And ||
         Byte == NvxCode::Or;
}

bool NvxBracketIsComparisonOperand(std::string_view Code, int32_t Pos) {
  const auto length = static_cast<int32_t>(Code.size());
  int32_t depth = 0; // of "(" and "[" together
  do {
    const auto byte = static_cast<uint8_t>(Code[Pos - 1]);
    // Depth 1 is the bracket's own level, so in "((a = b) + 1) > 3" the inner "=" at depth 2 does
    // not count.
    if (depth == 1 && NvxIsConditionByte(byte)) return false;
    if (SkipCodeItem(Code, Pos) != 0) return false;
    if (byte == NvxCode::Open || byte == NvxCode::OpenBracket) ++depth;
    if (byte == NvxCode::Close || byte == NvxCode::CloseBracket) --depth;
  } while (depth > 0 && Pos <= length);
  if (depth != 0 || Pos > length) return false;
  const auto next = static_cast<uint8_t>(Code[Pos - 1]);
  return next != NvxCode::Close && next != NvxCode::And && next != NvxCode::Or;
}
