#pragma once
// The source scanner of the language, and the part of the compiler that both
// compilers share.
//
// TNvxScanner reads a source text (UTF-16) token by token: it keeps the
// source, the 1-based position of the next character, the current token (its
// kind, text and start) and the argument text of the last error. Word
// operators have German and English spellings. An identifier begins with a
// letter A-Z (either case) or a capital Ä, Ö or Ü and runs over the
// identifier characters ("-" among them: a-b is one identifier). ".." ends the
// source.
//
// TNvxCoderBase is the engine's abstract compiler (storage/NvxCoder.h) with
// the scanner, the code being built, the relation set of the slots the code
// uses and the default slot; the compilers derive from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/NvxCoder.h"

// ---- token kinds (beside the single characters, which are their own code)

inline constexpr uint8_t kTokEnd = 0;
inline constexpr uint8_t kTokIdentifier = 2;
inline constexpr uint8_t kTokName = 3;   // "$name" or "{any text}"
inline constexpr uint8_t kTokNumber = 4; // number, date, time or time stamp literal
inline constexpr uint8_t kTokText = 65;  // a quoted text, or "^X"
inline constexpr uint8_t kTokAnd = 44;   // "&", "," and, und
inline constexpr uint8_t kTokOr = 92;    // "\" or, oder
inline constexpr uint8_t kTokNot = 126;  // "~" not, nicht
inline constexpr uint8_t kTokFrom = 127; // von, from
inline constexpr uint8_t kTokLess = 128;
inline constexpr uint8_t kTokLessEqual = 129; // "<=", bis, upto
inline constexpr uint8_t kTokEqual = 130;
inline constexpr uint8_t kTokNotEqual = 131; // "<>", "><", "#"
inline constexpr uint8_t kTokGreaterEqual = 132;
inline constexpr uint8_t kTokGreater = 133;
inline constexpr uint8_t kTokContains = 134; // "|", hat, enthält, has
inline constexpr uint8_t kTokLike = 135;     // "?", wie, like
inline constexpr uint8_t kTokSimilar = 136;  // ähnlich, similar
inline constexpr uint8_t kTokIn = 138;
inline constexpr uint8_t kTokAssign = 253; // ":="

// At most this many closers may be pending in SkipBalanced.
inline constexpr int32_t kMaxBalancedDepth = 100;

class TNvxScanner {
public:
  std::u16string Source;
  int32_t Position = 1;
  uint8_t TokenKind = kTokEnd;
  std::u16string TokenText;
  int32_t TokenStart = 1;
  std::u16string ErrorText;

  // Stores the source and position and scans the first token.
  int16_t Begin(int32_t StartPosition, std::u16string_view Text);
  // The next token: 0, or -45 (a character not allowed here, ErrorText the
  // character, or "<end of file>" for an open brace) or -41 (an open quote,
  // ErrorText the rest of the source from it).
  int16_t ScanToken();
  // A text literal whose delimiter stands at Pos: 0, or -41 at the end of Text.
  int16_t ScanQuotedText(std::u16string_view Text, int32_t& Pos, std::u16string& Result);

private:
  int16_t Fail(int16_t Error, std::u16string Argument);
  void ScanWord();
};

// Pos stands on an opening bracket or quote: moves it past the matching
// closer. 0, or 41 with the expected closer in ErrorText when the text runs
// out, a wrong closer comes, or more than 100 closers are pending; TooDeep,
// when given, tells the last apart.
int16_t SkipBalanced(std::string_view Text, int32_t& Pos, std::u16string& ErrorText, bool* TooDeep = nullptr);
int16_t SkipBalancedW(std::u16string_view Text, int32_t& Pos, std::u16string& ErrorText, bool* TooDeep = nullptr);

class TNvxCoderBase : public TNvxCoder {
public:
  TNvxScanner Scanner;
  std::string Code;
  TNvxRltnSet Relations; // the slots the code uses
  TNvxRltnIdx DefaultSlot = 0;

  // Stores the source, the position and the default slot, clears the code
  // and the relation set, and scans the first token.
  int16_t BeginScan(TNvxRltnIdx Slot, int32_t StartPosition, std::u16string_view Source);
  int16_t ScanToken() { return Scanner.ScanToken(); }
  // The scanner's error text.
  std::u16string LastErrorText() const override { return Scanner.ErrorText; }
};
