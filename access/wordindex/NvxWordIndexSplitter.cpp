/*
 * Cuts text into words with a state machine that takes one code page 1252 character at a time.
 * Text arrives in pieces and the state outlasts each piece, so a word, tag or entity may run on
 * into the next until EndWord closes the word. In HTML mode tags separate words, and an entity
 * that decodes to a letter becomes part of the word around it.
 */
#include "access/wordindex/NvxWordIndexSplitter.h"

#include "access/wordindex/NvxWordIndexHtml.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace {

// Entity names longer than this are no entities: the "&" was a separator.
constexpr size_t kMaxEntityName = 32;

int ToAnsi(char16_t Ch) noexcept { return NvxUtf16ToCodePageChar(Ch, TNvxCodePage::Ansi1252); }

} // namespace

TNvxWordSplitter::TNvxWordSplitter(bool Html, std::string_view ExtraChars) : html_(Html) {
  for (int ch = 0; ch < 256; ++ch) {
    const auto c = static_cast<uint8_t>(ch);
    wordChars_[c] = NvxIsIdentChar(static_cast<char>(c)) || FtIsLatinLetter(c);
  }
  for (const char ch : ExtraChars) wordChars_[static_cast<uint8_t>(ch)] = true;
}

bool TNvxWordSplitter::IsWordCharW(char16_t Ch) const noexcept {
  const int ansi = ToAnsi(Ch);
  // A character outside code page 1252 converts to a negative value and is no word character, even
  // if it was meant as an extra one.
  return ansi >= 0 && wordChars_[static_cast<uint8_t>(ansi)];
}

void TNvxWordSplitter::Scan(std::u16string_view Piece, const TEmit& Emit) {
  for (const char16_t ch : Piece) Step(ToAnsi(ch), Emit);
}

void TNvxWordSplitter::ScanAnsi(std::string_view Piece, const TEmit& Emit) {
  for (const char ch : Piece) Step(static_cast<uint8_t>(ch), Emit);
}

void TNvxWordSplitter::EndWord(const TEmit& Emit) {
  // Must come first: replaying the name can leave a word open, which the next test then emits. An
  // open tag stays open.
  if (state_ == TState::InEntity) AbandonEntity(Emit);
  if (state_ == TState::InWord) {
    this->Emit(Emit);
    state_ = TState::Between;
  }
}

void TNvxWordSplitter::AbandonEntity(const TEmit& Emit) {
  // No entity after all: the "&" separated, and the name is read as text.
  this->Emit(Emit);
  state_ = TState::Between;
  // Moved out before the replay, because Step works on the same members.
  const std::string name = std::move(entity_);
  entity_.clear();
  for (const char ch : name) Step(static_cast<uint8_t>(ch), Emit);
}

void TNvxWordSplitter::Emit(const TEmit& Emit) {
  // The parameter hides the method here, so this calls the receiver; callers write this->Emit for
  // the method.
  if (!word_.empty()) Emit(word_);
  word_.clear();
}

void TNvxWordSplitter::EndEntity(const TEmit& Emit) {
  // An entity closed by ";" is no text: one that decodes to no letter (an
  // unknown one as well) ends the word, and its name is dropped.
  const int ansi = FtDecodeHtmlEntity(entity_) == kFtUnknownEntity ? -1 : ToAnsi(FtDecodeHtmlEntityW(entity_));
  entity_.clear();
  // word_ still holds the letters before the entity, so "M&uuml;ller" stays one word. Only Latin
  // letters count here, so a digit written as an entity ends the word.
  if (ansi >= 0 && FtIsLatinLetter(static_cast<uint8_t>(ansi))) {
    if (word_.size() < kMaxWordLength) word_.push_back(static_cast<char>(ansi));
    state_ = TState::InWord;
  } else {
    this->Emit(Emit);
    state_ = TState::Between;
  }
}

void TNvxWordSplitter::Step(int Ch, const TEmit& Emit) {
  const bool word = Ch >= 0 && wordChars_[static_cast<uint8_t>(Ch)];
  switch (state_) {
  case TState::InWord:
    if (word) {
      // Past the maximum, characters are dropped but the word goes on, so its tail does not become
      // another word.
      if (word_.size() < kMaxWordLength) word_.push_back(static_cast<char>(Ch));
    } else if (html_ && Ch == '&') {
      entity_.clear();
      // The word so far is not emitted yet, as the entity may turn out to be its next letter.
      state_ = TState::InEntity;
    } else {
      this->Emit(Emit);
      state_ = html_ && Ch == '<' ? TState::InTag : TState::Between;
    }
    return;
  case TState::Between:
    if (html_ && Ch == '<') {
      state_ = TState::InTag;
    } else if (word) {
      word_.assign(1, static_cast<char>(Ch));
      state_ = TState::InWord;
    } else if (html_ && Ch == '&') {
      entity_.clear();
      state_ = TState::InEntity;
    }
    return;
  case TState::InTag:
    if (Ch == '>') state_ = TState::Between;
    return;
  case TState::InEntity:
    if (Ch == ';') {
      EndEntity(Emit);
    } else if (Ch >= 0 && entity_.size() < kMaxEntityName &&
               (NvxIsIdentChar(static_cast<char>(Ch)) || (Ch == '#' && entity_.empty()))) {
      entity_.push_back(static_cast<char>(Ch));
    } else {
      AbandonEntity(Emit);
      // The character that broke the entity still counts. In "AT&T x" the blank makes
      // AbandonEntity emit "AT" and replay "T", and this step then ends the word "T".
      Step(Ch, Emit);
    }
    return;
  }
}
