#pragma once
// The statement words of jobs and modules.
//
// A statement line names its statement by a word, German or English; the
// word selects a statement kind (1 to 53), and synonyms share a kind. Kind 54
// stands for a line without a statement word: a settings line in a job, a
// language statement in a module. Kinds 3, 10, 40 and 47 have no word.
//
// The table holds 77 words of at most 13 characters (code page 1252), sorted
// in the engine's case-blind collation (NvxCompareShort), so that a word is
// found by binary search whatever its case: "END", "Ende" and "ende" select
// the same statement. Words that the collation holds equal ("fuss" and
// "fu\xDF") share their kind, so either hit is right.

#include <array>
#include <cstdint>
#include <string_view>

// The statement kinds by name.
namespace NvxJobKind {
inline constexpr uint8_t Aggregates = 1;
inline constexpr uint8_t Append = 2;
inline constexpr uint8_t Until = 4;
inline constexpr uint8_t Class = 5;
inline constexpr uint8_t Const = 6;
inline constexpr uint8_t Data = 7;
inline constexpr uint8_t Def = 8;
inline constexpr uint8_t DllProc = 9;
inline constexpr uint8_t ElsIf = 11;
inline constexpr uint8_t Include = 12;
inline constexpr uint8_t End = 13;
inline constexpr uint8_t EndProc = 14;
inline constexpr uint8_t EndSub = 15;
inline constexpr uint8_t Epilog = 16;
inline constexpr uint8_t Replace = 17;
inline constexpr uint8_t Except = 18;
inline constexpr uint8_t Exit = 19;
inline constexpr uint8_t If = 20;
inline constexpr uint8_t Filter = 21;
inline constexpr uint8_t Finally = 22;
inline constexpr uint8_t For = 23;
inline constexpr uint8_t Footer = 24;
inline constexpr uint8_t Group = 25;
inline constexpr uint8_t Header = 26;
inline constexpr uint8_t Letter = 27;
inline constexpr uint8_t Next = 28;
inline constexpr uint8_t Module = 29;
inline constexpr uint8_t PrimaryTable = 30;
inline constexpr uint8_t Prolog = 31;
inline constexpr uint8_t Procedure = 32;
inline constexpr uint8_t Relation = 33;
inline constexpr uint8_t Report = 34;
inline constexpr uint8_t Return = 35;
inline constexpr uint8_t Selection = 36;
inline constexpr uint8_t While = 37;
inline constexpr uint8_t Else = 38;
inline constexpr uint8_t Solve = 39;
inline constexpr uint8_t Sub = 41;
inline constexpr uint8_t Try = 42;
inline constexpr uint8_t Uses = 43;
inline constexpr uint8_t Let = 44;
inline constexpr uint8_t VarDef = 45;
inline constexpr uint8_t Repeat = 46;
inline constexpr uint8_t SetAccess = 48;
inline constexpr uint8_t Font = 49;
inline constexpr uint8_t SetFont = 50;
inline constexpr uint8_t GroupHeader = 51;
inline constexpr uint8_t GroupFooter = 52;
inline constexpr uint8_t SortBy = 53;
// No statement word: a settings line (job) or language statements (module).
inline constexpr uint8_t NoWord = 54;
} // namespace NvxJobKind

inline constexpr size_t kNvxJobWordCount = 77;
inline constexpr size_t kNvxJobWordMaxLength = 13;

struct TNvxJobWord {
  std::string_view Word; // code page 1252
  uint8_t Kind;
};

extern const std::array<TNvxJobWord, kNvxJobWordCount> kNvxJobWords;

// The kind of Word, NvxJobKind::NoWord when the table has none: a binary
// search over the records 1..77 with the middle (lower + upper) div 2.
uint8_t NvxLookupJobWord(std::string_view Word) noexcept;
