#pragma once
// Splits texts into the words of a word index. One splitter serves the build
// of a whole table, the indexing of one record and the search's reading of
// words, so that a word indexed one way is found the others.
//
// Words are collected as code page 1252 characters: wide text converts
// through that code page, and a character it cannot hold separates words. A
// word character is an identifier character (letters, digits, "-", "@", "_"),
// a Latin letter of the code page (é, ñ, ø ...), or one of ExtraChars. Words
// are cut at 255 characters.
//
// With the HTML option, text between "<" and ">" is skipped and character
// entities are decoded: a letter continues the word ("M&uuml;ller",
// "M&#252;ller"), anything else separates. An entity closed by ";" whose name
// is unknown separates too, and its name is no word ("&xyz;d" gives "d"). An
// "&" whose name does not end in ";" is a separator, and the text after it is
// read as usual ("R&D" keeps both words).
//
// A text may come in pieces (lines of a file or a memo): the state carries
// over from one piece to the next, so a tag may span pieces; EndWord ends the
// word in progress where a piece does not continue it.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TNvxWordSplitter {
public:
  using TEmit = std::function<void(std::string_view Word)>;

  static constexpr size_t kMaxWordLength = 255;

  // ExtraChars: further word characters, in code page 1252.
  TNvxWordSplitter(bool Html, std::string_view ExtraChars);

  // Whether the code page 1252 character belongs to words.
  bool IsWordChar(uint8_t Ch) const noexcept { return wordChars_[Ch]; }
  // The same for a wide character (false for one the code page cannot hold).
  bool IsWordCharW(char16_t Ch) const noexcept;

  void Scan(std::u16string_view Piece, const TEmit& Emit);
  void ScanAnsi(std::string_view Piece, const TEmit& Emit);
  // Emits the word in progress; a tag in progress goes on.
  void EndWord(const TEmit& Emit);

private:
  enum class TState : uint8_t { InWord, Between, InTag, InEntity };

  // One character; -1 stands for a character the code page cannot hold.
  void Step(int Ch, const TEmit& Emit);
  void Emit(const TEmit& Emit);
  void EndEntity(const TEmit& Emit);
  void AbandonEntity(const TEmit& Emit);

  bool html_;
  std::bitset<256> wordChars_;
  TState state_ = TState::Between;
  std::string word_;
  std::string entity_;
};
