#include "runtime/rtf/hvRTFFormatter.h"

#include <algorithm>
#include <array>

#include "foundation/NvxCodePage.h"

namespace {

// The five control words the print-out acts on, sorted by their text.
struct TKnownWord {
  std::u16string_view Word;
  ThvRTFToken Kind;
};
constexpr std::array<TKnownWord, 5> kKnownWords = {{
    {u"b", ThvRTFToken::BoldOn},
    {u"b0", ThvRTFToken::BoldOff},
    {u"i", ThvRTFToken::ItalicOn},
    {u"i0", ThvRTFToken::ItalicOff},
    {u"par", ThvRTFToken::Paragraph},
}};

// Finds by exact spelling in a binary search, so a new entry must keep the order. "b1" is not
// listed and comes back as ControlWord.
ThvRTFToken KindOfWord(std::u16string_view Word) {
  const auto it = std::lower_bound(kKnownWords.begin(), kKnownWords.end(), Word,
                                   [](const TKnownWord& Known, std::u16string_view W) { return Known.Word < W; });
  return it != kKnownWords.end() && it->Word == Word ? it->Kind : ThvRTFToken::ControlWord;
}

bool IsLetter(char16_t Ch) { return (Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z'); }
bool IsDigit(char16_t Ch) { return Ch >= u'0' && Ch <= u'9'; }
bool IsLineBreak(char16_t Ch) { return Ch == u'\r' || Ch == u'\n'; }

int HexValue(char16_t Ch) {
  if (IsDigit(Ch)) return Ch - u'0';
  if (Ch >= u'a' && Ch <= u'f') return Ch - u'a' + 10;
  if (Ch >= u'A' && Ch <= u'F') return Ch - u'A' + 10;
  return -1;
}

constexpr int64_t kNumberLimit = 1'000'000'000; // digits beyond stop adding

// Word is the control word Name with a number ("bin12" for "bin").
bool IsWordWithNumber(std::u16string_view Word, std::u16string_view Name) {
  return Word.size() > Name.size() && Word.starts_with(Name) && (IsDigit(Word[Name.size()]) || Word[Name.size()] == u'-');
}

} // namespace

bool IsRTFText(std::u16string_view Text) noexcept { return Text.size() >= 5 && Text.substr(0, 5) == u"{\\rtf"; }

void ThvRTFFormatter::SetText(std::u16string Text) {
  source_ = std::move(Text);
  pos_ = 0;
  kind_ = ThvRTFToken::ControlWord;
  text_.clear();
  fallback_.assign(1, 1);
}

// Starts behind the opening brace, which thus gives no GroupStart; its closing brace still gives a
// GroupEnd. An empty text stays at 0.
void ThvRTFFormatter::Reset() {
  pos_ = std::min<size_t>(1, source_.size());
  kind_ = ThvRTFToken::ControlWord;
  text_.clear();
  fallback_.assign(1, 1);
}

char16_t ThvRTFFormatter::Peek(size_t Ahead) const noexcept {
  return pos_ + Ahead < source_.size() ? source_[pos_ + Ahead] : u'\0';
}

bool ThvRTFFormatter::StartsTextEscape() const noexcept {
  const char16_t next = Peek();
  if (next == u'\'' || next == u'\\' || next == u'{' || next == u'}' || next == u'~' || next == u'_' || next == u'-')
    return true;
  return next == u'u' && (IsDigit(Peek(1)) || (Peek(1) == u'-' && IsDigit(Peek(2))));
}

bool ThvRTFFormatter::StartsControlWord() const noexcept { return pos_ < source_.size() && !StartsTextEscape(); }

ThvRTFToken ThvRTFFormatter::NextToken() {
  text_.clear();
  while (!AtEnd() && IsLineBreak(source_[pos_])) ++pos_;
  if (AtEnd()) return kind_ = ThvRTFToken::End;
  const char16_t ch = source_[pos_];
  if (ch == u'{') {
    ++pos_;
    fallback_.push_back(FallbackCount());
    text_ = u"{";
    return kind_ = ThvRTFToken::GroupStart;
  }
  if (ch == u'}') {
    ++pos_;
    // The bottom entry stays even with surplus closing braces, because the last entry is used
    // elsewhere without a check.
    if (fallback_.size() > 1) fallback_.pop_back();
    text_ = u"}";
    return kind_ = ThvRTFToken::GroupEnd;
  }
  if (ch == u'\\') {
    ++pos_;
    if (StartsControlWord()) return ReadControl();
    --pos_;
  }
  return ReadText();
}

int64_t ThvRTFFormatter::ReadWord(std::u16string& Word) {
  while (!AtEnd() && IsLetter(source_[pos_])) Word += source_[pos_++];
  int64_t number = 0;
  const bool negative = Peek() == u'-' && IsDigit(Peek(1));
  if (negative) {
    Word += u'-';
    ++pos_;
  }
  while (!AtEnd() && IsDigit(source_[pos_])) {
    if (number < kNumberLimit) number = number * 10 + (source_[pos_] - u'0');
    Word += source_[pos_++];
  }
  // One space belongs to the word as its end; a second one is text.
  if (Peek() == u' ') ++pos_;
  return negative ? -number : number;
}

// pos_ stands behind a backslash that starts a control word or symbol.
ThvRTFToken ThvRTFFormatter::ReadControl() {
  const char16_t first = source_[pos_];
  if (first == u'*') {
    ++pos_;
    // SkipDestination also consumes the closing brace, so reporting GroupEnd balances the
    // GroupStart already given.
    SkipDestination();
    text_ = u"}";
    return kind_ = ThvRTFToken::GroupEnd;
  }
  if (IsLineBreak(first)) {
    // A backslash before a line break means "\par". With CR LF the LF stays behind and the next
    // token passes over it.
    ++pos_;
    text_ = u"par";
    return kind_ = ThvRTFToken::Paragraph;
  }
  if (!IsLetter(first)) {
    text_ = source_[pos_++];
    return kind_ = ThvRTFToken::ControlWord;
  }
  const int64_t number = ReadWord(text_);
  // The data may contain braces and backslashes, so it must be jumped over by count before the
  // next token is read.
  if (IsWordWithNumber(text_, u"bin")) SkipBinary(number);
  if (IsWordWithNumber(text_, u"uc")) fallback_.back() = static_cast<int32_t>(std::max<int64_t>(number, 0));
  return kind_ = KindOfWord(text_);
}

// Runs on through escapes, so "a\'e4b" is one token. It stops ahead of braces and control words,
// and the text can come out empty, as with a lone "\-".
ThvRTFToken ThvRTFFormatter::ReadText() {
  while (!AtEnd()) {
    const char16_t ch = source_[pos_];
    if (ch == u'{' || ch == u'}') break;
    if (ch == u'\\') {
      ++pos_;
      if (StartsControlWord()) {
        --pos_;
        break;
      }
      ReadTextEscape();
      continue;
    }
    ++pos_;
    if (!IsLineBreak(ch)) text_ += ch;
  }
  return kind_ = ThvRTFToken::Text;
}

// pos_ stands behind the backslash of an escape that belongs to text.
void ThvRTFFormatter::ReadTextEscape() {
  if (AtEnd()) return;
  const char16_t ch = source_[pos_++];
  switch (ch) {
  case u'\'': {
    int value = 0;
    int digits = 0;
    // Two digits at most: "\'e41" is character 228 followed by "1".
    while (digits < 2 && !AtEnd() && HexValue(source_[pos_]) >= 0) {
      value = value * 16 + HexValue(source_[pos_++]);
      ++digits;
    }
    if (digits > 0) text_ += NvxCodePageToUtf16Char(static_cast<uint8_t>(value), TNvxCodePage::Ansi1252);
    break;
  }
  case u'~':
    text_ += u'\u00A0';
    break;
  case u'_':
    text_ += u'-';
    break;
  case u'-':
    break;
  case u'u':
    ReadUnicodeEscape();
    break;
  default:
    text_ += ch; // "\\", "\{", "\}"
  }
}

// pos_ stands behind "\u".
void ThvRTFFormatter::ReadUnicodeEscape() {
  std::u16string word;
  const int64_t number = ReadWord(word);
  // Undoes the signed form: -3913 becomes 61623. A number still out of range adds no character,
  // but its fallback is skipped all the same.
  const int64_t unit = number < 0 ? number + 65536 : number;
  if (unit >= 0 && unit <= 0xFFFF) text_ += static_cast<char16_t>(unit);
  SkipFallback();
}

// Skips the fallback characters of a "\uN": plain characters or "\'hh"
// escapes, never past a brace or a control word.
void ThvRTFFormatter::SkipFallback() {
  for (int32_t left = FallbackCount(); left > 0 && !AtEnd(); --left) {
    const char16_t ch = source_[pos_];
    if (ch == u'{' || ch == u'}') return;
    if (ch != u'\\') {
      ++pos_;
      continue;
    }
    if (Peek(1) != u'\'') return;
    pos_ += 2;
    for (int digits = 0; digits < 2 && !AtEnd() && HexValue(source_[pos_]) >= 0; ++digits) ++pos_;
  }
}

// Skips to the "}" that closes the group of a "\*", nested groups included.
void ThvRTFFormatter::SkipDestination() {
  int32_t depth = 0;
  while (!AtEnd()) {
    const char16_t ch = source_[pos_++];
    if (ch == u'\\') {
      if (IsLetter(Peek())) {
        std::u16string word;
        const int64_t number = ReadWord(word);
        if (IsWordWithNumber(word, u"bin")) SkipBinary(number);
      } else if (!AtEnd()) {
        ++pos_; // an escaped character, brace or backslash included
      }
    } else if (ch == u'{') {
      ++depth;
    } else if (ch == u'}') {
      if (depth == 0) break;
      --depth;
    }
  }
  // Drops the entry pushed at the group's start, as NextToken does not see this closing brace.
  if (fallback_.size() > 1) fallback_.pop_back();
}

void ThvRTFFormatter::SkipBinary(int64_t Count) {
  // Held to what remains: with 10 characters left a count of 50 moves 10, and a negative one moves
  // none.
  pos_ += static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 0), static_cast<int64_t>(source_.size() - pos_)));
}
