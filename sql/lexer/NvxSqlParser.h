#pragma once
// TSqlParser: one SQL text (UTF-16) and the scanner that reads it token by
// token on demand. The grammar that drives the scanner builds on this class;
// here are the scanner, the positions of tokens and the errors every
// production raises.
//
// Usage: make a parser, set Text and the two flags, Start it for a session,
// then read Token / TokenText and call NextToken (or Expect) to move on. A
// parser serves one parse and is never shared.
//
// Errors are ESqlParser (storage/NvxSqlEngine.h) with the engine message
// number, its argument, and the row, column and line text of where the
// scanner stood; "expected" errors are ENvxSqlUnexpectedToken. A character
// that begins no token, a "|" not followed by "|", and a string, quoted name,
// bracketed name or block comment that is not closed are error 45, reported
// at their first character.
//
// Lines end at CR, LF or CR LF; rows and columns count from 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/lexer/NvxSqlVocabulary.h"
#include "storage/NvxSqlEngine.h"

class TNvxLocalSession;

// An "expected" error: Code 56, Text the expected token's text, Found the
// text of the token that stood there instead.
class ENvxSqlUnexpectedToken : public ESqlParser {
public:
  ENvxSqlUnexpectedToken(std::string Expected, std::string Found, int32_t Row, int32_t Column, std::string LineText);
  const std::string& Found() const noexcept { return found_; }

private:
  std::string found_;
};

class TSqlParser {
public:
  TSqlParser() = default;
  TSqlParser(const TSqlParser&) = delete;
  TSqlParser& operator=(const TSqlParser&) = delete;

  // ---- set by the creator before scanning

  // The session statement nodes are made for (not owned); set by Start.
  TNvxLocalSession* Session = nullptr;
  // "?" marks positional parameters and ":" is refused; clear: ":" names a
  // variable and "?" is refused.
  bool PositionalParams = false;
  // Numbers may hold the session's decimal separator.
  bool LocaleDecimals = false;
  std::u16string Text;
  // The decimal separator LocaleDecimals admits; Start takes the session's.
  char16_t DecimalSeparator = u',';
  // "?" marks read so far; never reset, so the numbering runs on across the
  // statements of one text.
  int32_t ParamCount = 0;

  // ---- the current token

  int32_t Position = 1;   // 1-based index of the next character to read
  std::u16string TokenText;
  int32_t TokenStart = 1; // 1-based index of the token's first character
  TNvxSqlToken Token = TNvxSqlToken::EndOfStatement;

  // Sets Session and its decimal separator, starts at the first character and
  // reads the first token.
  void Start(TNvxLocalSession& ForSession);
  // Starts without a session (the scanner alone).
  void Start();
  // Reads the next token into Token, TokenText and TokenStart. At the end of
  // the text the token is EndOfStatement and TokenText keeps the text of the
  // token before.
  void NextToken();

  // One step of look-ahead: saves and restores position and token.
  void SaveState();
  void RestoreState();

  // ---- checks

  // ENvxSqlUnexpectedToken for Expected unless the current token is it; does not advance.
  void CheckToken(TNvxSqlToken Expected) const;
  // CheckToken, then NextToken.
  void Expect(TNvxSqlToken Expected);
  // The current token is an identifier, a name or a string; else an
  // "expected" error for Name. Does not advance.
  void CheckName() const;

  // ---- errors at the current token

  [[noreturn]] void ErrorExpected(TNvxSqlToken Expected) const;
  // Error 25 with the current token's text.
  [[noreturn]] void ErrorSyntax() const;
  // Error 50 with Word.
  [[noreturn]] void ErrorUnknownWord(std::u16string_view Word) const;
  // ESqlParser from these values.
  [[noreturn]] static void RaiseSqlError(int16_t Code, int32_t Row, int32_t Column, std::string LineText,
                                         std::string Argument);

  // ---- positions

  int32_t TokenRow() const noexcept { return RowAt(TokenStart); }
  int32_t TokenColumn() const noexcept { return ColumnAt(TokenStart); }
  // The line that holds the current token, without its line end (code page 1252).
  std::string TokenLineText() const { return LineTextAt(TokenStart); }
  // The same for any 1-based index of the text.
  int32_t RowAt(int32_t Index) const noexcept;
  int32_t ColumnAt(int32_t Index) const noexcept;
  std::string LineTextAt(int32_t Index) const;

private:
  struct TState {
    int32_t Position = 1;
    TNvxSqlToken Token = TNvxSqlToken::EndOfStatement;
    std::u16string TokenText;
    int32_t TokenStart = 1;
  };

  char16_t At(int32_t Index) const noexcept;
  bool AtLineEnd(int32_t Index) const noexcept;
  // The first index after the line end that begins at Index (CR LF is one).
  int32_t AfterLineEnd(int32_t Index) const noexcept;
  // Error 45 with Argument at the 1-based Index.
  [[noreturn]] void NotAllowedAt(int32_t Index, std::u16string_view Argument) const;
  // Skips blanks and comments up to the next token's first character.
  void SkipBlanksAndComments();
  void ScanNumber();
  void ScanWord();
  // A text closed by Quote, where two Quotes stand for one.
  void ScanQuoted(char16_t Quote, TNvxSqlToken Kind);
  void ScanBracketedName();
  void ScanNameAfterDollar();
  void ScanVariable();
  void Single(TNvxSqlToken Kind, int32_t Length);

  TState saved_;
};
