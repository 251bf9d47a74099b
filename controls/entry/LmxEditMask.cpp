/*
 * Turns an edit mask into a row of slots, one per shown character, and lays out, checks and edits
 * entry text against that row. The constructor parses the mask once; the public methods then only
 * read the slots. Format makes shown text from a stored value, Type and Erase change that text one
 * position at a time, and Value turns it back into the text to store. An index into the shown text
 * is also a slot index, so Type and Erase first bring the text to the mask's length. The caller
 * keeps the text and the caret.
 */
#include "controls/entry/LmxEditMask.h"

namespace controls {

namespace {

// cp1252 letters: ASCII and the accented range (without the multiply and
// divide signs).
bool IsMaskLetter(unsigned char C) noexcept {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= 0xC0 && C != 0xD7 && C != 0xF7) || C == 0x8A ||
         C == 0x8C || C == 0x8E || C == 0x9A || C == 0x9C || C == 0x9E || C == 0x9F;
}

bool IsMaskDigit(unsigned char C) noexcept { return C >= '0' && C <= '9'; }

// cp1252 case mapping of one letter; "ß" and "ÿ" keep their case.
char MaskUpper(char Character) noexcept {
  const auto c = static_cast<unsigned char>(Character);
  // Lower case lies 0x20 above upper case, so 0xE4 becomes 0xC4. 0xF7 is left out because it is
  // the divide sign and would turn into the multiply sign.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char>(c - 0x20);
  return Character;
}

char MaskLower(char Character) noexcept {
  const auto c = static_cast<unsigned char>(Character);
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char>(c + 0x20);
  return Character;
}

// Splits at the semicolons that no backslash escapes.
std::vector<std::string_view> MaskSections(std::string_view Mask) {
  // The views point into Mask and keep their backslashes, which Parse resolves later. There is at
  // least one section, even for an empty mask: "00/00;0;*" gives "00/00", "0" and "*".
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < Mask.size(); ++i) {
    if (Mask[i] == '\\') {
      ++i;
    } else if (Mask[i] == ';') {
      sections.push_back(Mask.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(Mask.substr(start));
  return sections;
}

} // namespace

TLmxEditMask::TLmxEditMask(std::string_view Mask) { Parse(Mask); }

// Appends to slots_ without clearing it, so it has to run on an object that has no slots yet.
void TLmxEditMask::Parse(std::string_view Mask) {
  const auto sections = MaskSections(Mask);
  if (sections.size() > 1) keepLiterals_ = sections[1] != "0";
  if (sections.size() > 2 && !sections[2].empty()) blank_ = sections[2][0];
  const std::string_view body = sections[0];
  TCase current = TCase::Keep;
  auto literal = [this](char C) { slots_.push_back({TSlotKind::Literal, false, TCase::Keep, C}); };
  // Takes the case mode by reference, so a slot gets the mode in force where it stands in the mask
  // and later switches leave it alone.
  auto input = [this, &current](TSlotKind Kind, bool Required) { slots_.push_back({Kind, Required, current, 0}); };
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    switch (c) {
      case '\\':
        // The escaped character becomes a literal even if it is a mask code; a lone backslash at
        // the end adds no slot.
        if (i + 1 < body.size()) literal(body[++i]);
        break;
      case '>':
        if (i + 1 < body.size() && body[i + 1] == '<') {
          current = TCase::Keep;
          ++i;
        } else {
          current = TCase::Upper;
        }
        break;
      case '<':
        current = TCase::Lower;
        break;
      // Adds no slot and acts on the whole value, wherever it stands in the mask.
      case '!': trimLeft_ = true; break;
      case '0': input(TSlotKind::Digit, true); break;
      case '9': input(TSlotKind::Digit, false); break;
      case '#': input(TSlotKind::DigitSign, false); break;
      case 'L': input(TSlotKind::Letter, true); break;
      case 'l': input(TSlotKind::Letter, false); break;
      case 'A': input(TSlotKind::AlphaNum, true); break;
      case 'a': input(TSlotKind::AlphaNum, false); break;
      case 'C': input(TSlotKind::Any, true); break;
      case 'c': input(TSlotKind::Any, false); break;
      case ':': literal(':'); break;
      case '/': literal('.'); break;
      case '_': literal(' '); break;
      default: literal(c); break;
    }
  }
}

bool TLmxEditMask::IsLiteral(size_t Position) const noexcept {
  return Position < slots_.size() && slots_[Position].Kind == TSlotKind::Literal;
}

size_t TLmxEditMask::NextInput(size_t Position) const noexcept {
  while (Position < slots_.size() && IsLiteral(Position)) ++Position;
  return Position;
}

std::string TLmxEditMask::BlankText() const {
  std::string text;
  for (const TSlot& slot : slots_) text += slot.Kind == TSlotKind::Literal ? slot.Literal : blank_;
  return text;
}

std::optional<char> TLmxEditMask::Accept(size_t Position, char Character) const noexcept {
  if (Position >= slots_.size() || IsLiteral(Position)) return std::nullopt;
  const TSlot& slot = slots_[Position];
  const auto c = static_cast<unsigned char>(Character);
  bool ok = false;
  switch (slot.Kind) {
    case TSlotKind::Digit: ok = IsMaskDigit(c); break;
    case TSlotKind::DigitSign: ok = IsMaskDigit(c) || c == '+' || c == '-'; break;
    case TSlotKind::Letter: ok = IsMaskLetter(c); break;
    case TSlotKind::AlphaNum: ok = IsMaskLetter(c) || IsMaskDigit(c); break;
    // Control codes such as Tab or Backspace lie below 0x20 and are refused even here.
    case TSlotKind::Any: ok = c >= 0x20; break;
    case TSlotKind::Literal: break;
  }
  if (!ok) return std::nullopt;
  if (slot.Case == TCase::Upper) return MaskUpper(Character);
  if (slot.Case == TCase::Lower) return MaskLower(Character);
  return Character;
}

std::string TLmxEditMask::Format(std::string_view Value) const {
  std::string shown = BlankText();
  // A value as long as the mask holds its literals (whatever the second
  // section says); a shorter one holds the input characters only.
  const bool withLiterals = Value.size() == slots_.size();
  size_t from = 0;
  for (size_t i = 0; i < slots_.size() && from < Value.size(); ++i) {
    if (IsLiteral(i)) {
      if (withLiterals) ++from;
      continue;
    }
    const char c = Value[from++];
    // A blank uses up its character but leaves the slot blank, so the characters after it keep
    // their places. A character the slot refuses is treated the same way.
    if (c == ' ' || c == blank_) continue;
    if (auto accepted = Accept(i, c)) shown[i] = *accepted;
  }
  return shown;
}

std::string TLmxEditMask::Value(std::string_view Shown) const {
  std::string value;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const char c = i < Shown.size() ? Shown[i] : blank_;
    if (IsLiteral(i)) {
      if (keepLiterals_) value += slots_[i].Literal;
    } else {
      // Blanks are stored as spaces so that gaps survive: with "99/99;0" the shown "_2.3_" becomes
      // " 23 ", and the trimming below leaves " 23".
      value += c == blank_ ? ' ' : c;
    }
  }
  const size_t last = value.find_last_not_of(' ');
  value.erase(last == std::string::npos ? 0 : last + 1);
  // A text of blanks only is already empty after the trimming above; the npos case covers it.
  if (trimLeft_) value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                               : value.find_first_not_of(' '));
  return value;
}

// Optional slots are not looked at. A text shorter than the mask counts as blank in the positions
// it lacks.
bool TLmxEditMask::IsComplete(std::string_view Shown) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].Required && (i >= Shown.size() || Shown[i] == blank_ || Shown[i] == ' ')) return false;
  }
  return true;
}

std::optional<size_t> TLmxEditMask::Type(std::string& Shown, size_t Caret, char Character) const {
  if (Shown.size() != slots_.size()) Shown = Format(Shown);
  // Must come before the skipping below: in "00/00" a point typed at caret 2 only moves to 3,
  // while a 5 typed there skips the literal, lands in slot 3 and moves the caret to 4.
  if (IsLiteral(Caret) && slots_[Caret].Literal == Character) return NextInput(Caret + 1);
  const size_t at = NextInput(Caret);
  if (at >= slots_.size()) return std::nullopt;
  const auto accepted = Accept(at, Character);
  if (!accepted) return std::nullopt;
  Shown[at] = *accepted;
  return NextInput(at + 1);
}

// Expects a Caret of at most Length() when going backward. Backspace at caret 3 of "12.31" passes
// the point, blanks the 2 and answers 1; Delete at caret 2 blanks the 3 and leaves the caret at 2.
size_t TLmxEditMask::Erase(std::string& Shown, size_t Caret, bool Backward) const {
  if (Shown.size() != slots_.size()) Shown = Format(Shown);
  size_t at = Caret;
  if (Backward) {
    while (at > 0 && IsLiteral(at - 1)) --at;
    // Only literals stand before the caret, so there is nothing to blank.
    if (at == 0) return Caret;
    --at;
  } else {
    at = NextInput(at);
    if (at >= slots_.size()) return Caret;
  }
  Shown[at] = blank_;
  return Backward ? at : Caret;
}

} // namespace controls
