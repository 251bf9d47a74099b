#pragma once
// The registry emulation: the keys under the current user's root live in one
// INI file in the application-data folder (DefaultFileName), one section per
// key path ("[Software\Halvern\Norvex Studio 4\History]").
//
// Values are typed: an integer is written "Name=dword:0000000a" (eight
// hexadecimal digits), a text plainly "Name=text". Reading a value as the
// other type fails, as a registry read of the wrong type does. Key paths and
// value names compare without regard to ASCII case. Changes stay in memory
// until Flush, which replaces the file as a whole (a temporary file renamed
// over it). Texts are bytes as given; callers use UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"

namespace platform {

class RegistryIni {
public:
  // Loads the file when it exists; a file that cannot be read raises EInOutError.
  explicit RegistryIni(std::string FileName = DefaultFileName());
  // The application-data folder's "norvex-registry.ini".
  static std::string DefaultFileName();

  bool KeyExists(std::string_view Key) const;
  // Makes an empty key (an empty section) when it is missing.
  void CreateKey(std::string_view Key);
  // Removes the key with its values and every key below it.
  void DeleteKey(std::string_view Key);

  bool ValueExists(std::string_view Key, std::string_view Name) const;
  // The key's value names, in file order.
  std::vector<std::string> ValueNames(std::string_view Key) const;
  // False when the value is missing or not of that type.
  bool ReadInteger(std::string_view Key, std::string_view Name, int32_t& Value) const;
  bool ReadString(std::string_view Key, std::string_view Name, std::string& Value) const;
  void WriteInteger(std::string_view Key, std::string_view Name, int32_t Value);
  void WriteString(std::string_view Key, std::string_view Name, std::string_view Value);
  void DeleteValue(std::string_view Key, std::string_view Name);

  // Stores the changes; creates the file's folder when needed. Raises
  // EInOutError on failure.
  void Flush();

private:
  IniFile ini_;
};

} // namespace platform
