/*
 * Holds a table's protection twice: the method and key as the table gave them, and the password,
 * key number and method as edited. SetSecurity fills both sets and lowers the changed flag; the
 * setters raise it when a value differs. SecurityLevel and Key consult that flag to hand back
 * either the table's own pair or one built from the edited values, so the two must be read
 * together. Setting an old value again does not lower the flag.
 */
#include "designers/tables/NvxTableProperties.h"

#include <charconv>

namespace designers {

namespace {

// The number after a classic key's last ";": unsigned decimal, else 0.
uint32_t ClassicCode(std::u16string_view Text) {
  std::string digits;
  for (char16_t c : Text) {
    if (c < u'0' || c > u'9') return 0;
    digits += static_cast<char>(c);
  }
  uint32_t value = 0;
  // An empty string or a number above 4294967295 makes from_chars report an error, so both give 0:
  // "4294967296" is not wrapped round.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

} // namespace

void TNvxTableProperties::SetTableLevel(int Level) {
  if (Level < 1 || Level > 3) throw ENvxTableDesigner("Version must be between 1 and 3.");
  tableLevel_ = Level;
}

void TNvxTableProperties::AdoptTableLevel(int Level) {
  if (Level < 1 || Level > 5) throw ENvxTableDesigner("Version must be between 1 and 5.");
  tableLevel_ = Level;
}

void TNvxTableProperties::SetPassword(std::u16string Value) {
  if (Value.size() > kNvxMaxPasswordLength)
    throw ENvxTableDesigner("Maximum length of password is 10 characters.");
  if (Value != password_) securityChanged_ = true;
  password_ = std::move(Value);
}

void TNvxTableProperties::SetCode(uint32_t Value) {
  if (Value != code_) securityChanged_ = true;
  code_ = Value;
}

void TNvxTableProperties::SetMethod(TNvxEncryptionMethod Value) {
  if (Value != method_) securityChanged_ = true;
  method_ = Value;
}

void TNvxTableProperties::SetSecurity(TNvxEncryptionMethod Method, const std::u16string& Key) {
  tableMethod_ = Method;
  tableKey_ = Key;
  method_ = Method;
  securityChanged_ = false;
  password_.clear();
  code_ = 0;
  switch (Method) {
  case temDefault:
  case temNone:
    break;
  case temClassic: {
    const std::u16string key = Key.substr(0, 255);
    const size_t split = key.rfind(u';');
    // The last ";" splits, so a password may hold semicolons: "a;b;17" gives "a;b" and 17. Without
    // one the whole key counts as the number: "17" gives an empty password and 17.
    if (split == std::u16string::npos) {
      code_ = ClassicCode(key);
    } else {
      password_ = key.substr(0, split);
      code_ = ClassicCode(std::u16string_view(key).substr(split + 1));
    }
    break;
  }
  default:
    password_ = Key;
    break;
  }
}

TNvxEncryptionMethod TNvxTableProperties::SecurityLevel() const noexcept {
  if (!securityChanged_) return tableMethod_;
  if (password_.empty()) return temNone;
  // A password needs a method that uses it, so default and none turn into classic here.
  return method_ == temDefault || method_ == temNone ? temClassic : method_;
}

std::u16string TNvxTableProperties::Key() const {
  if (!securityChanged_) return tableKey_;
  if (password_.empty()) return {};
  if (SecurityLevel() != temClassic) return password_;
  std::u16string key = password_ + u';';
  for (char c : std::to_string(code_)) key += static_cast<char16_t>(c);
  return key;
}

const char16_t* NvxEncryptionMethodName(TNvxEncryptionMethod Method) noexcept {
  switch (Method) {
  case temDefault: return u"Datenbank-Vorgabe";
  case temNone: return u"Keine";
  case temProtection: return u"Nur Passwortschutz";
  case temClassic: return u"Klassisch";
  case temFastEncrypt: return u"Schnell";
  case temBlowfish: return u"Blowfish";
  case temRijndael: return u"Rijndael";
  }
  return u"";
}

} // namespace designers
