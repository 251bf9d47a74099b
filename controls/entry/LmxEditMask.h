#pragma once
// The edit masks of input fields: "mask[;keep literals[;blank]]".
//   0 digit, 9 digit or blank, # digit, sign or blank,
//   L letter, l letter or blank, A letter or digit, a letter, digit or blank,
//   C any character, c any character or blank,
//   > upper case from here, < lower case from here, <> neither,
//   \x the literal x, : the time separator, / the date separator (German:
//   ":" and "."), _ a blank shown as a literal, ! blanks trimmed on the left.
// A second section "0" stores the value without the literals (default: with
// them); a third gives the blank character (default "_").
// Texts are code page 1252 bytes; the engine knows nothing of widgets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

class TLmxEditMask {
public:
  TLmxEditMask() = default;
  explicit TLmxEditMask(std::string_view Mask);

  bool Empty() const noexcept { return slots_.empty(); }
  size_t Length() const noexcept { return slots_.size(); }
  bool KeepsLiterals() const noexcept { return keepLiterals_; }
  char Blank() const noexcept { return blank_; }
  bool IsLiteral(size_t Position) const noexcept;

  // The shown text of a stored value (with or without its literals).
  std::string Format(std::string_view Value) const;
  // The stored value of a shown text: blanks dropped, literals kept or
  // dropped by the second section.
  std::string Value(std::string_view Shown) const;
  // True when every required position of the shown text holds a character.
  bool IsComplete(std::string_view Shown) const;

  // The character as the position takes it (case applied), or none.
  std::optional<char> Accept(size_t Position, char Character) const noexcept;
  // Types Character at Caret: literals are skipped (typing a literal's own
  // character moves past it). Answers the new caret, or none when the
  // character is refused (Shown unchanged).
  std::optional<size_t> Type(std::string& Shown, size_t Caret, char Character) const;
  // Blanks the input position before Caret (Backspace) or at it (Delete);
  // answers the new caret.
  size_t Erase(std::string& Shown, size_t Caret, bool Backward) const;
  // The first input position at or after Position (Length() when none).
  size_t NextInput(size_t Position) const noexcept;

private:
  enum class TSlotKind : unsigned char { Literal, Digit, DigitSign, Letter, AlphaNum, Any };
  enum class TCase : unsigned char { Keep, Upper, Lower };
  struct TSlot {
    TSlotKind Kind = TSlotKind::Literal;
    bool Required = false;
    TCase Case = TCase::Keep;
    char Literal = 0;
  };

  void Parse(std::string_view Mask);
  std::string BlankText() const;

  std::vector<TSlot> slots_;
  bool keepLiterals_ = true;
  bool trimLeft_ = false;
  char blank_ = '_';
};

} // namespace controls
