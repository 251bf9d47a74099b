#pragma once
// The text of a print item ("$(" ... ")") as the language coder is to read it.
//
// A print item is an expression followed by its format part (":" and a
// width, further ":" operands, a fill or "F"), and the language reads ":" as
// one of a number's characters (12:30 is a time). So in "$(Preis * 2:6:2)"
// the coder would read the time 2:06:02 and no format, and in
// "$(Preis / 10000:5:2)" a time it refuses (158). At the item's own bracket
// level a ":" followed by a digit or a name (a width in a variable) begins
// the format, after a number as after any other value: a blank goes in before
// such a ":" when it stands directly behind a plain number (digits, at most
// one "."). Inside brackets, in
// quoted texts and in names nothing changes, so "(0:30)" stays a time and a
// date or time stamp (1.2.2000_8:00) keeps its form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNvxJobItemText {
  std::string Text;              // what the coder compiles
  std::vector<int32_t> Inserted; // 1-based positions in Text of the blanks put in, ascending

  // The position in the item as written of position Pos of Text (a blank
  // put in counts as the character behind it).
  int32_t SourcePos(int32_t Pos) const noexcept;
};

TNvxJobItemText NvxJobItemText(std::string_view Item);
