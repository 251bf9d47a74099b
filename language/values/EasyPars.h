#pragma once
// The declaration language of parameter lists ("x, y: Integer; VAR s: String;
// a: Real[10]") and the identifier rules of the language.
//
// TEasyParser tokenizes a single-byte (code page 1252) text and parses
// parameter lists into 88-byte parameter records; the class registry parses
// the declared parameters of every host member with it. TEasyContext holds
// the type names a parameter may have. EParser reports a failure with an
// engine message number and the line and column reached.
//
// The free routines check and repair names that scripts use (IsEasyIdentifier,
// MakeEasyIdentifier) and read constant tokens from short texts
// (ScanDeclToken, LiteralToValue). Nothing here depends on the process locale.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxDynArray.h"
#include "platform/Exception.h"

// ---- token kinds of TEasyParser

enum : uint8_t {
  kEasyTokUses = 1,
  kEasyTokProcedure = 2,
  kEasyTokEndProc = 3,
  kEasyTokOpenParen = 4,
  kEasyTokColon = 5,
  kEasyTokSemicolon = 6,
  kEasyTokComment = 7,
  kEasyTokIdentifier = 8,
  kEasyTokVarDef = 9,
  kEasyTokComma = 10,
  kEasyTokCloseParen = 11,
  kEasyTokLineBreak = 12,
  kEasyTokEnd = 13,
  kEasyTokEqual = 14,
  kEasyTokLessEqual = 15,
  kEasyTokLess = 16,
  kEasyTokGreater = 17,
  kEasyTokGreaterEqual = 18,
  kEasyTokMinus = 19,
  kEasyTokPlus = 20,
  kEasyTokNumber = 21,
  kEasyTokTime = 22, // ScanDeclToken only
  kEasyTokDate = 23, // ScanDeclToken only
  kEasyTokAssign = 24,
  kEasyTokHash = 25,
  kEasyTokNotEqual = 26,
  kEasyTokVar = 27,
  kEasyTokDot = 28,
  kEasyTokString = 29,
  kEasyTokStar = 30,
  kEasyTokSlash = 31,
  kEasyTokDllProc = 32,
  kEasyTokOpenBracket = 33,
  kEasyTokCloseBracket = 34,
  kEasyTokLibrary = 35,
  kEasyTokConst = 37,
  kEasyTokUnderscore = 38,
  kEasyTokBang = 39,
  kEasyTokQuestion = 40,
  kEasyTokInclude = 41,
  kEasyTokBackslash = 42,
};

// ---- failures

class EParser : public platform::Exception {
public:
  // The message is Argument, the argument text of engine message Code.
  EParser(int32_t Code, std::string Argument, int32_t Line, int32_t Column, std::string LineText);

  int32_t Code;
  int32_t Line;
  int32_t Column;
  std::string LineText;
};

// ---- the parameter record (88 bytes, the item of the caller's TDynArray)

inline constexpr int32_t kEasyMaxBounds = 10;
inline constexpr size_t kEasyMaxParamName = 40;

struct TEasyParamRecord {
  uint8_t NameLength = 0; // a short string of at most 40 characters
  char Name[kEasyMaxParamName] = {};
  uint8_t ByReference = 0;
  int16_t ValueType = 0;
  int32_t BoundCount = 0;
  int32_t Bounds[kEasyMaxBounds] = {}; // Bounds[0] = -1 for an open array

  std::string_view NameText() const { return std::string_view(Name, NameLength); }
};
static_assert(sizeof(TEasyParamRecord) == 88);
static_assert(offsetof(TEasyParamRecord, ByReference) == 41);
static_assert(offsetof(TEasyParamRecord, ValueType) == 42);
static_assert(offsetof(TEasyParamRecord, BoundCount) == 44);
static_assert(offsetof(TEasyParamRecord, Bounds) == 48);

// ---- type names

struct TEasyClass {
  std::string Name;
  int16_t ValueType = 0;
  int16_t Reserved = 0;
};

// The type names a parameter may have (case-blind): Real, Number, Integer,
// Time, Date, DateTime, String, Object, and any class names added.
class TEasyContext {
public:
  TEasyContext();

  // Adds a type name (a registered class with its value type); a name that is
  // already known keeps its first meaning.
  void AddClass(std::string_view Name, int16_t ValueType);
  // The value type of a type name, 0 when the name is not known.
  int16_t TypeOf(std::string_view Name) const;

private:
  std::vector<TEasyClass> classes_;
};

// ---- the parser

class TEasyParser {
public:
  TEasyParser() = default;
  TEasyParser(const TEasyParser&) = delete;
  TEasyParser& operator=(const TEasyParser&) = delete;

  uint8_t Token = kEasyTokComment;
  std::string RawText;   // the token with the blanks and tabs before it; at most 255 characters
  std::string TokenText; // at most 255 characters
  double Number = 0;
  char Ch = ' ';         // the look-ahead character; 0 at the end of the input
  int32_t Line = 0;      // carriage returns read so far
  int32_t Column = 0;    // characters read on the current line
  std::string LineText;  // the current line as read so far (a tab as two blanks)
  TEasyContext Context;

  // The text to read (code page 1252); it must outlive the parsing. Set it
  // before Start.
  void SetInput(std::string_view Input);
  // Line and column 0, the first character and the first token.
  void Start();
  // One token; false only for a ".." comment.
  bool NextToken();
  // One character into Ch; false (and Ch 0) at the end of the input.
  bool ReadChar();
  // A parameter list from the current token on: one record per name is added
  // to Params (item size 88). Raises EParser.
  void ParseParameterList(TDynArray& Params);

private:
  [[noreturn]] void Fail(int32_t Code, std::string Argument) const;
  [[noreturn]] void FailExpected(uint8_t TokenKind) const;
  void Expect(uint8_t TokenKind) const;
  void TakeChar();
  void ReadIdentifier();
  void ReadNumber();
  void ReadQuoted();
  void ReadComment();
  void ReadOperator();
  void ReadBounds(TEasyParamRecord& Group);

  std::string_view input_;
  size_t next_ = 0;
  bool atEnd_ = false;
};

// ---- identifier rules (code page 1252)

// "A" to "Z" and Ä, Ö, Ü, ß after upper-casing (so ä, ö, ü too).
bool IsEasyLetter(char Ch);
// A letter, a digit, "-" or "_".
bool IsEasyIdentChar(char Ch);
// 1 to 40 characters, a letter first, identifier characters after it.
bool IsEasyIdentifier(std::string_view Name);
// Name with a first character that is no letter and every later one that is
// no identifier character made "_"; the length stays.
std::string MakeEasyIdentifier(std::string_view Name);

// ---- constant tokens

// One token of Text from the 1-based Pos (advanced): 0 past the end or for
// anything unknown, 5 ":", 6 ";", 14 "=", 8 an identifier, 21 a number (at
// most one "."), 22 a time (a ":"), 23 a date (two "."), 29 a quoted text
// (without its quotes). Token is cut to MaxLength.
uint8_t ScanDeclToken(std::string_view Text, int32_t& Pos, std::string& Token, size_t MaxLength);
// The value of a literal token: a number (with "." as its decimal point,
// whatever the locale), a time as minutes since midnight, a date as its
// engine day number (0 when invalid). Another kind raises EConvertError
// "Unknown token".
double LiteralToValue(std::string_view Token, uint8_t Kind);
