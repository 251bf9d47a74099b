#pragma once
// The line code of a job's output line: the bytes that the language runtime's
// line interpreter (runtime/printline) reads, and the language core's
// compilers write. One place for both sides.
//
// A job compiler turns an output line into literal pieces (a String constant,
// 65 and the text) and expressions compiled by the free-form compiler
// (language/compiler/NvxParse.h), which writes the widths, fills, the F flag
// and the sorted suffix of language/lexicon/Nvx02CodeBytes.h. The line
// interpreter reads the sequence item by item:
//
//   line   := { line-code | item }
//   item   := [ "+" | "," ] kind [ format ] [ "!" ]
//   format := ( ":" | "X" | "Y" | "Z" ) width { ":" n | "." | "_" | "F" } [ "\" ]
//
// An item that begins with an expression byte is evaluated by the evaluator,
// which stops at the first byte that continues no expression (a format byte,
// the next piece). A column (185) or linked column (254) is read directly,
// unless an arithmetic operator follows it: then the whole expression is
// evaluated (the free-form compiler writes "$(Preis * 2)" as a column and
// its operator).
//
// A record loop of the kind Sub (218) is a list of linked records: its 32-byte
// table set, a length byte and the inner line code, then optionally the
// sorted suffix "G" (71), which carries no operand. The inner code may begin
// with a condition (216, a table set and the condition's code as a short
// string) and then "/" (each entry on a line) or "," (entries in one run).

#include <cstdint>
#include <string_view>

#include "language/lexicon/Nvx02CodeBytes.h"

namespace NvxLineCode {

// ---- codes of the line itself
inline constexpr uint8_t RepeatText = 33;          // "!": repeat suppression of the text so far
inline constexpr uint8_t LineBreak = 47;           // "/"
inline constexpr uint8_t LineBreakOrPending = 92;  // "\": a line end, or a pending one on a blank line
inline constexpr uint8_t LineBreakIfPrinted = 0x86; // a line end unless the line is blank
inline constexpr uint8_t ConditionalLineEnd = 0x80; // a line end unless blank or the first line
inline constexpr uint8_t LineCondition = 0x87;     // followed by 216 and a condition's code

// ---- item prefixes
inline constexpr uint8_t Join = 43;          // "+": joins the text before it
inline constexpr uint8_t JoinWithComma = 44; // ",": the same, with ", " between

// ---- item kinds that are no expression
inline constexpr uint8_t OpenBracket = 40;  // passed over, unless the expression goes on behind its ")"
inline constexpr uint8_t CloseBracket = 41; // passed over
inline constexpr uint8_t TableName = 69;    // "E": ignored with its slot byte
inline constexpr uint8_t Column = NvxCode::Field;          // 185: slot byte, uint16 column
inline constexpr uint8_t LinkedColumn = NvxCode::LinkPath; // 254: a link path
inline constexpr uint8_t FontChange = NvxCode::HostName;   // 72 "H": a short string, the font's alias
inline constexpr uint8_t HorizontalRule = 73;   // "I" (HL): an optional ":" operand
inline constexpr uint8_t VerticalRule = 74;     // "J" (VL)
inline constexpr uint8_t EndVerticalRules = 75; // "K" (EVL)
inline constexpr uint8_t Tab = 76;              // "L" (VX)
inline constexpr uint8_t LinkedList = NvxCode::Exists; // 218: a list of linked records
inline constexpr uint8_t ListCondition = NvxCode::Select; // 216: the list's condition
inline constexpr uint8_t ListOnePerLine = 47;   // "/"
inline constexpr uint8_t ListInOneRun = 44;     // ","
inline constexpr uint8_t ListSorted = NvxCode::SortedSuffix; // "G", no operand

// ---- the format part
inline constexpr uint8_t WidthLeftOrRight = NvxCode::WidthColon; // ":" left for texts, right for numbers
inline constexpr uint8_t WidthCentred = NvxCode::WidthCentre;   // "X"
inline constexpr uint8_t WidthLeft = NvxCode::WidthLeft;        // "Y"
inline constexpr uint8_t WidthRight = NvxCode::WidthRight;      // "Z"
inline constexpr uint8_t ThousandsDots = NvxCode::FormatF;      // "F"
inline constexpr uint8_t FillDots = 46;                         // "."
inline constexpr uint8_t FillUnderscores = 95;                  // "_"
inline constexpr uint8_t SuppressRepeats = 33;                  // "!" behind the format
inline constexpr uint8_t PadByPendingLines = 92;                // "\" behind a multi-line cell's format

// Bytes with which an item takes no value: only its format part is read.
inline constexpr bool IsValuelessItem(uint8_t Byte) noexcept {
  return Byte == 0xA4 || Byte == 0xB2 || Byte == 0xB3 || Byte == 0xB4 || Byte == 0xD4;
}

inline constexpr bool IsFormatByte(uint8_t Byte) noexcept {
  return Byte == WidthLeftOrRight || Byte == WidthCentred || Byte == WidthLeft || Byte == WidthRight;
}

} // namespace NvxLineCode

// True for a byte with which a compiled expression of the language begins:
// literals, variables, built-in groups, constructs, calls and signs. The
// line interpreter evaluates such an item with the evaluator.
inline constexpr bool NvxStartsLineExpression(uint8_t Byte) noexcept {
  switch (Byte) {
  case NvxCode::StringConst:   // also every literal piece of a job line
  case NvxCode::Null:
  case NvxCode::RealConst:
  case NvxCode::Int64Const:
  case NvxCode::WordConst:
  case NvxCode::ByteConst:
  case NvxCode::TimeConst:
  case NvxCode::DateConst:
  case NvxCode::DateTimeConst:
  case NvxCode::Minus:         // a sign
  case NvxCode::Not:
  case NvxCode::VariableRead:
  case NvxCode::Variable:
  case NvxCode::ArrayElement:
  case NvxCode::Embedded:
  case NvxCode::Procedure:
  case NvxCode::External:
  case NvxCode::GlobalMember:
  case 233: case 234: case 235: // member calls of the host binding
  case NvxCode::GroupStatistic:
  case NvxCode::GroupDateTime:
  case NvxCode::GroupText:
  case NvxCode::GroupNumeric:
  case NvxCode::GroupTable:
  case NvxCode::GroupTextFile:
  case NvxCode::GroupSearch:
  case NvxCode::GroupMisc:
  case NvxCode::GroupAttribute:
  case NvxCode::Print:
  case NvxCode::All:
  case NvxCode::Choice:
  case NvxCode::ChoiceTable:
  case NvxCode::NLoop:
  case NvxCode::Select:
  case NvxCode::LinkLoop:
  case NvxCode::CountLoop:
  case NvxCode::ExecMacro:
  case NvxCode::Fields:
  case NvxCode::SumLoop:
    return true;
  default:
    return false;
  }
}

// True for a byte behind a column item that makes the column the first
// operand of an expression: arithmetic operators, a conversion ("as") and
// rounding (";"). "/" is not among them: behind an item it ends the line.
inline constexpr bool NvxContinuesLineExpression(uint8_t Byte) noexcept {
  return Byte == NvxCode::Multiply || Byte == NvxCode::Plus || Byte == NvxCode::Minus || Byte == NvxCode::Mod ||
         Byte == NvxCode::Div || Byte == NvxCode::Convert || Byte == NvxCode::Semicolon;
}

// The variable number of a compiled variable reference as the aggregates
// statement (job code op 38) carries it: 255 (or 181) and a uint16. 0 when
// the code is no such reference.
inline constexpr uint16_t NvxReferencedVariable(std::string_view Code) noexcept {
  if (Code.size() < 3) return 0;
  const auto kind = static_cast<uint8_t>(Code[0]);
  if (kind != NvxCode::Variable && kind != NvxCode::VariableRead) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(Code[1]) | (static_cast<uint8_t>(Code[2]) << 8));
}
