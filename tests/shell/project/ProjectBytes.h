/*
 * Appends the fields of a project file to one byte string. Every append method returns the object,
 * so calls chain in the order of the fields, and Bytes gives the text built so far.
 */
#pragma once
// Builds project-file bytes field by field for fixtures, as the format note
// (doc/formats/project-file.md) lists them.

#include <cstdint>
#include <string>
#include <string_view>

namespace projecttest {

class TProjectBytes {
public:
  TProjectBytes& Raw(std::string_view Bytes) { return (bytes_ += Bytes, *this); }
  // Low byte first: 0x1234 becomes 34 12, and -1 becomes FF FF.
  TProjectBytes& I16(int32_t Value) {
    bytes_ += static_cast<char>(Value & 0xFF);
    bytes_ += static_cast<char>((Value >> 8) & 0xFF);
    return *this;
  }
  TProjectBytes& I32(int32_t Value) { return I16(Value & 0xFFFF).I16((Value >> 16) & 0xFFFF); }
  TProjectBytes& Str(std::string_view Text) { return I16(static_cast<int32_t>(Text.size())).Raw(Text); }
  // Takes Width + 1 bytes, with zeros after the text; Text may have at most Width bytes, which
  // keeps a closing zero.
  TProjectBytes& Fixed(std::string_view Text, size_t Width) {
    std::string field(Width + 1, '\0');
    field.replace(0, Text.size(), Text);
    return Raw(field);
  }
  // Header fields 1 to 17 with empty passwords.
  TProjectBytes& Header(int32_t FileVersion, std::string_view Name, std::string_view Icon = {}) {
    Raw("WNVXPJ").I16(FileVersion).Str(Name).Str("").Str("").Str("(c) Halvern").Str("Standard").Str("J\xF6rg");
    I16(3).I16(7).Str("Rechnungen und Kunden").Str("frei").I16(1).I16(-1).Fixed(Icon, 80).I16(2);
    return Str("Rechnungen.Kunde=Kunden.Nr");
  }
  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
};

} // namespace projecttest
