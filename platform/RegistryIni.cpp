/*
 * Maps registry-style keys and typed values onto the sections and entries of an IniFile, which
 * holds all the state. The type is not stored apart: it is read off the shape of the text, so both
 * readers share IsIntegerText and WriteInteger must produce just that shape.
 */
#include "platform/RegistryIni.h"

#include <cstdio>
#include <filesystem>

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/Folders.h"
#include "platform/LastError.h"

namespace platform {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";

// The shape is 14 characters, the prefix and eight more. The digits themselves are not checked
// here; ReadInteger leaves them to ParseUnsigned.
bool IsIntegerText(std::string_view Text) {
  return Text.size() == kDwordPrefix.size() + 8 && SameTextIgnoringAsciiCase(Text.substr(0, 6), kDwordPrefix);
}

bool IsBelowKey(std::string_view Section, std::string_view Key) {
  // The backslash test keeps "Software\Norvex" from counting as below "Software\Nor"; the length
  // test before it keeps the index in range.
  return Section.size() > Key.size() && (Section[Key.size()] == '\\') &&
         SameTextIgnoringAsciiCase(Section.substr(0, Key.size()), Key);
}

} // namespace

RegistryIni::RegistryIni(std::string FileName) : ini_(std::move(FileName)) {}

std::string RegistryIni::DefaultFileName() { return AppDataFolder() + "/norvex-registry.ini"; }

bool RegistryIni::KeyExists(std::string_view Key) const { return ini_.SectionExists(Key); }

void RegistryIni::CreateKey(std::string_view Key) {
  if (KeyExists(Key)) return;
  // IniFile makes a section with its first value; a placeholder made and
  // removed leaves the empty section.
  ini_.WriteString(Key, "~", "");
  ini_.DeleteKey(Key, "~");
}

void RegistryIni::DeleteKey(std::string_view Key) {
  for (const std::string& section : ini_.ReadSections())
    if (SameTextIgnoringAsciiCase(section, Key) || IsBelowKey(section, Key)) ini_.EraseSection(section);
}

bool RegistryIni::ValueExists(std::string_view Key, std::string_view Name) const {
  return ini_.ValueExists(Key, Name);
}

std::vector<std::string> RegistryIni::ValueNames(std::string_view Key) const { return ini_.ReadSection(Key); }

bool RegistryIni::ReadInteger(std::string_view Key, std::string_view Name, int32_t& Value) const {
  // Asked first, because the default "" could not be told from a stored empty text. Value is left
  // untouched whenever the result is false.
  if (!ini_.ValueExists(Key, Name)) return false;
  const std::string text = ini_.ReadString(Key, Name, "");
  uint32_t bits = 0;
  if (!IsIntegerText(text) || !IniFile::ParseUnsigned("0x" + text.substr(kDwordPrefix.size()), bits)) return false;
  // The bits are taken over as they are, so "dword:ffffffff" reads as -1 and "dword:0000000a" as
  // 10.
  Value = static_cast<int32_t>(bits);
  return true;
}

bool RegistryIni::ReadString(std::string_view Key, std::string_view Name, std::string& Value) const {
  if (!ini_.ValueExists(Key, Name)) return false;
  std::string text = ini_.ReadString(Key, Name, "");
  if (IsIntegerText(text)) return false;
  Value = std::move(text);
  return true;
}

void RegistryIni::WriteInteger(std::string_view Key, std::string_view Name, int32_t Value) {
  char text[16];
  // Going through uint32_t gives negative numbers eight digits as well: -1 becomes
  // "dword:ffffffff". The 14 characters and the NUL fit the buffer.
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<uint32_t>(Value));
  ini_.WriteString(Key, Name, text);
}

void RegistryIni::WriteString(std::string_view Key, std::string_view Name, std::string_view Value) {
  ini_.WriteString(Key, Name, Value);
}

void RegistryIni::DeleteValue(std::string_view Key, std::string_view Name) { ini_.DeleteKey(Key, Name); }

void RegistryIni::Flush() {
  // With an error_code, create_directories reports a file system failure here instead of throwing;
  // the value is not examined, and UpdateFile runs either way.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(ini_.FileName()).parent_path(), error);
  ini_.UpdateFile();
}

} // namespace platform
