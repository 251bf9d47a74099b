#pragma once
// The table settings the table designer edits: where the table lives, its
// level, its protection as password and key number, and its language
// driver. The protection comes from the table (SetSecurity) and goes back
// to it as method and key (SecurityLevel, Key): while the user changes none
// of password, key number and method, the table's own method and key are
// handed back unchanged, whatever the method.

#include <cstdint>
#include <string>

#include "foundation/NvxCrypt.h"
#include "platform/Exception.h"

namespace designers {

// A value the table designer refuses; the message says which rule.
class ENvxTableDesigner : public platform::Exception {
public:
  using platform::Exception::Exception;
};

inline constexpr int kNvxMaxPasswordLength = 10;

class TNvxTableProperties {
public:
  const std::string& Location() const noexcept { return location_; }
  void SetLocation(std::string Value) { location_ = std::move(Value); }
  const std::string& FileName() const noexcept { return fileName_; }
  void SetFileName(std::string Value) { fileName_ = std::move(Value); }

  int TableLevel() const noexcept { return tableLevel_; }
  // "Version must be between 1 and 3." outside 1..3; the old value stays.
  void SetTableLevel(int Level);
  // The level of a table shown but not changed (4 and 5 too); 1..5.
  void AdoptTableLevel(int Level);

  const std::u16string& Password() const noexcept { return password_; }
  // "Maximum length of password is 10 characters." above 10 characters.
  void SetPassword(std::u16string Value);
  uint32_t Code() const noexcept { return code_; }
  void SetCode(uint32_t Value);
  // The method the user chose; kept from SetSecurity until changed.
  TNvxEncryptionMethod Method() const noexcept { return method_; }
  void SetMethod(TNvxEncryptionMethod Value);

  // Password and key number from a table's protection: classic keys are
  // "password;number", every other method's key is the password itself.
  // The password limit is not applied here.
  void SetSecurity(TNvxEncryptionMethod Method, const std::u16string& Key);
  // True once the user changed password, key number or method.
  bool SecurityChanged() const noexcept { return securityChanged_; }
  // The protection to give the table: the table's own while unchanged;
  // else none without a password, the chosen method with one.
  TNvxEncryptionMethod SecurityLevel() const noexcept;
  // The key to give the table: the table's own while unchanged; else empty
  // without a password, "password;number" for classic, the password for
  // the other methods.
  std::u16string Key() const;

  const std::string& LangDriver() const noexcept { return langDriver_; }
  void SetLangDriver(std::string Value) { langDriver_ = std::move(Value); }

private:
  std::string location_;
  std::string fileName_;
  int tableLevel_ = 2;
  std::u16string password_;
  uint32_t code_ = 0;
  TNvxEncryptionMethod method_ = temNone;
  TNvxEncryptionMethod tableMethod_ = temNone;
  std::u16string tableKey_;
  bool securityChanged_ = false;
  std::string langDriver_;
};

// The German name of an encryption method as the table editor offers it.
const char16_t* NvxEncryptionMethodName(TNvxEncryptionMethod Method) noexcept;

} // namespace designers
