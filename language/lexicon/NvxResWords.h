#pragma once
// The reserved words of the language and the small lexical routines that many
// parts of the system use to read names, numbers and literals from texts.
//
// The reserved-word table is the language's vocabulary: every operator word,
// special construct and built-in function with its group and function number
// (the bytes the compilers write, language/lexicon/Nvx02CodeBytes.h), its spelling
// (German or English), its signature and its description. It is one constant
// array of 297 rows ordered by name in the engine's case-blind collation
// (NvxCompareShort), which the binary search of LookupResWord relies on.
// Indexes are 1-based. Names and texts are code page 1252.
//
// The lexical routines take a text and a 1-based position that they advance.
// "Blanks" are spaces and tabs; identifier characters are those of
// NvxIsIdentChar / NvxIsIdentCharW.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"

// ---- the reserved-word table

struct TNvxResWord {
  std::string_view Name;     // at most 15 characters
  uint8_t FunctionNumber = 0; // the code of the word within its group
  uint8_t Group = 0;         // 0, 200-204, 206, 207, 209 or 227
  uint16_t Language = 0;     // kResWordGerman or kResWordEnglish
  uint16_t Kind = 0;         // kResWordKind*
  std::string_view Signature; // parameter list as a declaration text; empty for none
  uint16_t MinArgCount = 0;  // 0: as many as the signature lists
  std::string_view ResultType; // result type name; empty for none
  std::string_view Description; // German help text
};

inline constexpr uint16_t kResWordGerman = 1;
inline constexpr uint16_t kResWordEnglish = 2;

inline constexpr uint16_t kResWordKindNone = 0;      // no signature given
inline constexpr uint16_t kResWordKindFunction = 1;  // becomes a built-in member
inline constexpr uint16_t kResWordKindOperator = 2;  // operator or statistic word
inline constexpr uint16_t kResWordKindCommand = 3;   // procedure-like construct

inline constexpr int32_t kNvxResWordCount = 297;

using TNvxResWords = std::vector<TNvxResWord>;

// True when Name (cut to 255 characters) is a reserved word; its group and
// function number.
bool LookupResWord(std::string_view Name, uint8_t& Group, uint8_t& FunctionNumber);
// Index of the first row with Group and FunctionNumber, -1 when none.
int32_t FindResWord(uint8_t Group, uint8_t FunctionNumber);
// Name of the first such row, empty when none.
std::string ResWordNameOfCode(uint8_t Group, uint8_t FunctionNumber);

// The row at Index (1..297); another index fails its precondition.
const TNvxResWord& ResWordAt(int32_t Index);
std::string ResWordName(int32_t Index);
uint16_t ResWordKind(int32_t Index);
std::string ResWordDescription(int32_t Index);
// 0 without a signature, else the number of "," and ";" in it plus 1.
int32_t ResWordParamCount(int32_t Index);
// The minimum argument count when it is not 0, else ResWordParamCount.
int32_t ResWordArgCount(int32_t Index);
// "(" signature ")" when there is one, then ": " and the result type when
// there is one; "*Weder Parameter noch Rückgabewert*" when both are empty.
std::string ResWordSignature(int32_t Index);

int32_t ResWordCount();
int32_t ResWordGroupCount(uint8_t Group);
// The N-th row (1-based) of Group in table order, and its language mark; an
// empty row (and language 0) when the group has fewer.
TNvxResWord ResWordOfGroup(uint8_t Group, int32_t N, uint16_t& Language);
// Words = a copy of all rows.
void LoadResWords(TNvxResWords& Words);

// ---- column type names

// The name of an engine column type (-1 "NULL", 0 "Char" .. 21 "Guid"); empty
// for another code.
std::string_view ColumnTypeName(int16_t ColumnType);

// ---- table links

// One side of a link: a table (a leading "$" allowed) and its column.
struct TNvxLinkSide {
  std::u16string Table;
  std::u16string Column;
};

// " first[column]= second[column]".
std::u16string FormatLinkText(const TNvxLinkSide& First, const TNvxLinkSide& Second);
// Side 1 or 2 of a link text: 0, -1 when the text has no "=", -2 when the
// side has no "[". A "$" in front of the table name is skipped.
int32_t ParseLinkText(int32_t Side, std::u16string_view Text, TNvxLinkSide& Result);

// ---- directory functions (ChDir, MakeDir, RemDir of group 201)

// The small result codes these functions give for the operating system's
// error number (a Windows error number, platform/LastError.h):
// ChDir 0 done, 1 path not found, 2 access denied, 3 other;
// MakeDir 0 done, 1 already exists, 2 other, 3 access denied;
// RemDir 0 done, 1 not empty, 2 path not found, 3 access denied, 4 other.
int32_t ChDirResultOf(uint32_t SystemError) noexcept;
int32_t MakeDirResultOf(uint32_t SystemError) noexcept;
int32_t RemDirResultOf(uint32_t SystemError) noexcept;
// Creates or removes a folder and gives the result code.
int32_t MakeDirResult(std::string_view Path);
int32_t RemDirResult(std::string_view Path);

// ---- lexical routines

void SkipBlanks(std::string_view Text, int32_t& Pos);
void SkipBlanksW(std::u16string_view Text, int32_t& Pos);

// Decimal digits into a 16-bit number; once the value is 6500 or more, further
// digits are read but no longer added.
uint16_t ReadSmallNumber(std::string_view Text, int32_t& Pos);
// Decimal digits into a 32-bit number; a value beyond 2,147,483,647 is held
// there (all its digits are read).
int32_t ReadIntegerA(std::string_view Text, int32_t& Pos);

// After blanks: identifier characters and the character Extra (0 for none);
// trailing characters that are no identifier characters are dropped. Cut to
// 255 characters.
std::string ReadNameA(std::string_view Text, int32_t& Pos, char Extra);
// After blanks: a quoted name (up to the matching quote, which stays unread)
// or identifier characters, "." and Extra; trailing characters that are no
// identifier characters are dropped. ReadName cuts to 255 characters,
// ReadNameText does not.
std::string ReadName(std::string_view Text, int32_t& Pos, char Extra);
std::string ReadNameText(std::string_view Text, int32_t& Pos, char Extra);
std::u16string ReadNameW(std::u16string_view Text, int32_t& Pos, char16_t Extra);
// Identifier characters and Extra, no blanks skipped; trailing characters
// that are no identifier characters are dropped.
std::u16string ReadIdentW(std::u16string_view Text, int32_t& Pos, char16_t Extra);
// Blanks, then ReadIdentW.
std::u16string ReadIdentifierW(std::u16string_view Text, int32_t& Pos, char16_t Extra);
// After blanks: identifier characters, ":", "\" and "." (a file name).
std::string ReadPathWord(std::string_view Text, int32_t& Pos);
std::u16string ReadPathWordW(std::u16string_view Text, int32_t& Pos);
// ".", digits, ":" and "_"; a final "." is given back.
std::u16string ScanNumberW(std::u16string_view Text, int32_t& Pos);

// Token classes of ScanTextToken.
inline constexpr int32_t kTextTokenOther = 0;  // any other character (consumed), or the end
inline constexpr int32_t kTextTokenSign = 1;   // one of ! $ + , - . : ; ?
inline constexpr int32_t kTextTokenWord = 2;   // a word beginning with a letter
inline constexpr int32_t kTextTokenQuoted = 3; // a quoted text; Pos stops on the closing quote
inline constexpr int32_t kTextTokenNumber = 4; // digits, ".", ":" and "_"
// One token after blanks; Token receives its text.
int32_t ScanTextToken(std::u16string_view Text, int32_t& Pos, std::u16string& Token);

// 1 to 40 characters, the first a letter (A-Z, a-z, Ä, Ö, Ü, ß, ä, ö, ü), the
// rest letters, digits, "-" or "_".
bool IsPlainIdentifier(std::string_view Text);

// A literal by its separators: any "_" a DateTime, exactly two "." a Date,
// any ":" a Time, more than two "." -41; otherwise an Integer, else a Real,
// else -46. A date or time the parser refuses gives -158. 0 on success.
int16_t ParseValueLiteral(std::u16string_view Text, TNvxVariant& Value);
// The same rules: 1 when the literal is whole (an integer, or a date as its
// day number) in IntValue, 0 when it is a number with fraction (a decimal
// number, or a time or time stamp as days with fraction) in RealValue, or the
// negative error of ParseValueLiteral.
int16_t ParseNumberLiteral(std::u16string_view Text, double& RealValue, int64_t& IntValue);

// A copy of Text in which every word (token class 2) that equals Name exactly
// is replaced by Replacement; every other character is copied as it stands,
// blanks and quoted texts included.
std::u16string ReplaceIdentifier(std::u16string_view Text, std::u16string_view Name,
                                 std::u16string_view Replacement);
