#pragma once
// A reader of texts in the Rich Text Format, token by token: what the
// print-out needs to print memo fields stored as RTF with their paragraphs,
// bold and italic (runtime/rtf/hvRTFText.h walks the tokens for that).
//
// Tokens (kind, text):
//   0 the end of the text
//   1 a control word other than the five below (the word with its number,
//     "fs24"), or a control symbol ("\:", "\|")
//   2 "{"   3 "}"
//   4 "par" (paragraph end; also "\" followed by a line break)
//   5 plain text
//   6 "i" (italic on)   7 "i0" (italic off)   8 "b" (bold on)   9 "b0" (bold off)
//
// A control word is a backslash, letters and an optional signed number; one
// blank behind it is consumed, any other delimiter stays. "\*" starts a
// destination that no reader needs: its group is skipped to its matching "}",
// which is the token returned. "\binN" skips its N bytes of binary data.
// Plain text runs up to the next brace or control word and takes in the
// escapes "\'hh" (a code page 1252 character), "\\", "\{", "\}", "\~" (a
// non-breaking space), "\_" (a hyphen), "\-" (an optional hyphen: nothing)
// and "\uN" (the UTF-16 unit N, a negative N counting from 65536) followed
// by the fallback characters that "\ucN" announces (1 unless said
// otherwise), which are skipped. Line breaks in the text are ignored, as the
// format wants. Every read stays inside the text: an escape, a word or a
// destination cut by the end of the text ends there, and the next call
// reports the end.
//
// The text is UTF-16; characters 128 to 255 of the source stand for
// themselves (code page 1252 text comes in widened).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ThvRTFToken : uint8_t {
  End = 0,
  ControlWord = 1,
  GroupStart = 2,
  GroupEnd = 3,
  Paragraph = 4,
  Text = 5,
  ItalicOn = 6,
  ItalicOff = 7,
  BoldOn = 8,
  BoldOff = 9,
};

// True for a text of at least five characters that begins with "{\rtf".
bool IsRTFText(std::u16string_view Text) noexcept;

class ThvRTFFormatter {
public:
  // Assigns the text; the next token is read from its first character.
  void SetText(std::u16string Text);
  // Starts over just behind the document's opening brace.
  void Reset();
  // Reads the next token and returns its kind.
  ThvRTFToken NextToken();

  ThvRTFToken TokenKind() const noexcept { return kind_; }
  // The control word or symbol without its backslash, the brace, or the text.
  const std::u16string& TokenText() const noexcept { return text_; }

private:
  bool AtEnd() const noexcept { return pos_ >= source_.size(); }
  char16_t Peek(size_t Ahead = 0) const noexcept;
  // Pos stands behind a backslash.
  bool StartsControlWord() const noexcept;
  bool StartsTextEscape() const noexcept;
  ThvRTFToken ReadControl();
  ThvRTFToken ReadText();
  // Reads an escape that belongs to text, with pos_ behind the backslash.
  void ReadTextEscape();
  void ReadUnicodeEscape();
  void SkipFallback();
  void SkipDestination();
  void SkipBinary(int64_t Count);
  // Reads a control word's letters and number into Word (a blank behind it
  // is consumed) and returns the number, 0 without one.
  int64_t ReadWord(std::u16string& Word);
  int32_t FallbackCount() const noexcept { return fallback_.back(); }

  std::u16string source_;
  size_t pos_ = 0;
  ThvRTFToken kind_ = ThvRTFToken::ControlWord;
  std::u16string text_;
  // "\ucN" of the text outside all groups, then per open group, innermost last.
  std::vector<int32_t> fallback_ = {1};
};
