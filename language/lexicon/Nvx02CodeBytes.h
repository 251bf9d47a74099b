#pragma once
// The byte values of the language's byte code, shared by the compilers, the
// evaluator, the decoder and the job print-out. No other file defines them.
//
// A compiled text is tokenized infix: operands and operators in source order,
// brackets and separators as their own characters; multi-byte numbers are
// little-endian; positions count from 1. The format is described with the
// writers and readers in language/lexicon/Nvx02Code.h.

#include <cstddef>
#include <cstdint>

namespace NvxCode {

// ---- punctuation that stands for itself
inline constexpr uint8_t Bang = 33;          // "!"
inline constexpr uint8_t Open = 40;          // "("
inline constexpr uint8_t Close = 41;         // ")"
inline constexpr uint8_t Multiply = 42;      // "*"
inline constexpr uint8_t Plus = 43;          // "+", also a sign
inline constexpr uint8_t And = 44;           // "," and AND
inline constexpr uint8_t Minus = 45;         // "-", also a sign
inline constexpr uint8_t MemberStep = 46;    // "."
inline constexpr uint8_t Divide = 47;        // "/"
inline constexpr uint8_t Colon = 58;         // ":", also an output width
inline constexpr uint8_t Semicolon = 59;     // ";"
inline constexpr uint8_t OpenBracket = 91;   // "["
inline constexpr uint8_t Or = 92;            // "\" and OR
inline constexpr uint8_t CloseBracket = 93;  // "]"
inline constexpr uint8_t Underscore = 95;    // "_"
inline constexpr uint8_t OpenBrace = 123;    // "{"
inline constexpr uint8_t CloseBrace = 125;   // "}"
inline constexpr uint8_t Not = 126;          // "~" and NOT

// ---- operands
inline constexpr uint8_t Null = 63;            // the constant Nothing
inline constexpr uint8_t RealConst = 64;       // 8-byte double
inline constexpr uint8_t StringConst = 65;     // uint16 n, n UTF-16 units
inline constexpr uint8_t Int64Const = 66;      // int64
inline constexpr uint8_t WordConst = 67;       // uint16 (256..65,535)
inline constexpr uint8_t ByteConst = 68;       // byte (0..255, also the truth words)
inline constexpr uint8_t Table = 69;           // byte slot
inline constexpr uint8_t HostName = 72;        // short string
inline constexpr uint8_t TimeConst = 94;       // int64 ticks
inline constexpr uint8_t DateConst = 95;       // int32 packed date
inline constexpr uint8_t DateTimeConst = 96;   // int32 packed date, int32 milliseconds
inline constexpr uint8_t VariableRead = 181;   // uint16 variable number (read as 255)
inline constexpr uint8_t Property = 182;       // uint16 member number, after a 46
inline constexpr uint8_t Method = 183;         // uint16 member number, after a 46
inline constexpr uint8_t OleMember = 184;      // uint16 n, n UTF-16 units, after a 46
inline constexpr uint8_t Field = 185;          // byte slot, uint16 column
inline constexpr uint8_t Convert = 186;        // uint16 value type, after an expression
inline constexpr uint8_t Procedure = 223;      // uint16 procedure number (0: the word Default)
inline constexpr uint8_t Embedded = 224;       // int32 n, n bytes
inline constexpr uint8_t External = 231;       // uint16 routine number
inline constexpr uint8_t GlobalMember = 232;   // uint16 member code
inline constexpr uint8_t AggregateKey = 236;   // uint16 class id, then the arguments' code
inline constexpr uint8_t ArrayElement = 251;   // uint16 variable number, byte dimensions
inline constexpr uint8_t SkipMarker = 252;     // uint16 length of the right operand of AND/OR
inline constexpr uint8_t Assign = 253;         // ":="
inline constexpr uint8_t LinkPath = 254;       // byte n, n + 1 entries of byte slot and uint16 column
inline constexpr uint8_t Variable = 255;       // uint16 variable number

// ---- operators
inline constexpr uint8_t From = 127;
inline constexpr uint8_t Less = 128;
inline constexpr uint8_t LessEqual = 129;      // also the upper bound word after From
inline constexpr uint8_t Equal = 130;
inline constexpr uint8_t NotEqual = 131;
inline constexpr uint8_t GreaterEqual = 132;
inline constexpr uint8_t Greater = 133;
inline constexpr uint8_t Contains = 134;
inline constexpr uint8_t Like = 135;
inline constexpr uint8_t Similar = 136;
inline constexpr uint8_t In = 138;
inline constexpr uint8_t Mod = 153;
inline constexpr uint8_t Div = 154;

// ---- groups of built-in functions (group byte, then the function number)
inline constexpr uint8_t GroupDateTime = 200;
inline constexpr uint8_t GroupText = 201;
inline constexpr uint8_t GroupNumeric = 202;
inline constexpr uint8_t GroupTable = 203;
inline constexpr uint8_t GroupTextFile = 204;
inline constexpr uint8_t GroupSearch = 206;
inline constexpr uint8_t GroupMisc = 207;
inline constexpr uint8_t GroupAttribute = 209;
inline constexpr uint8_t GroupStatistic = 227; // never written as a word: the key of a statistic variable

// ---- special constructs (group 0)
inline constexpr uint8_t Print = 210;        // short string
inline constexpr uint8_t All = 211;          // Alles
inline constexpr uint8_t Choice = 213;       // uint16 n, n uint16 entries, the arguments
inline constexpr uint8_t ChoiceTable = 214;  // the compiler's offset-table builder
inline constexpr uint8_t NLoop = 215;        // 250, byte n, n bytes, 0
inline constexpr uint8_t NLoopMarker = 250;
inline constexpr uint8_t Select = 216;       // Sel
inline constexpr uint8_t LinkLoop = 217;     // Link, LoopRecs
inline constexpr uint8_t Exists = 218;       // Sub, Exists, EsGibt
inline constexpr uint8_t CountLoop = 219;    // LinkCount, CountRecs
inline constexpr uint8_t ExecMacro = 220;
inline constexpr uint8_t Fields = 221;       // short string
inline constexpr uint8_t SumLoop = 222;      // LinkSum, SumRecs
inline constexpr uint8_t Default = 223;      // uint16 0

// ---- output formats of the free-form compiler, read by the job print-out
inline constexpr uint8_t WidthColon = 58;   // ":" width
inline constexpr uint8_t WidthCentre = 88;  // "X" width (C_Form)
inline constexpr uint8_t WidthLeft = 89;    // "Y" width (L_Form)
inline constexpr uint8_t WidthRight = 90;   // "Z" width (R_Form)
inline constexpr uint8_t FormatF = 70;      // "F" after a width
inline constexpr uint8_t SortedSuffix = 71; // "G" after a record loop: the letter S after its bracket

// ---- limits
inline constexpr size_t MaxCodeLength = 65'535;   // one compiled text
inline constexpr size_t MaxSubCodeLength = 255;   // the argument of NLoop and the record loops
inline constexpr size_t MaxShortString = 255;     // 72, 210, 221 operands
inline constexpr size_t MaxStringUnits = 65'535;  // a String constant
inline constexpr int32_t MaxChoiceArguments = 100;
inline constexpr int32_t MaxLinkHops = 15;        // a link path has at most 16 entries

} // namespace NvxCode
