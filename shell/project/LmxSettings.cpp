/*
 * Keeps the frame's settings in an INI file and wraps the project configuration in a small header.
 * ReadSettings loads the file into ini_ and from there into the public fields; WriteSettings puts
 * the fields back into the same ini_, so keys it does not know survive. The configuration
 * functions handle only magic, version and file errors and leave the body to a callback. Reading
 * gives the callback a stream placed behind the header; writing gathers header and body in memory
 * before the file itself is replaced.
 */
#include "shell/project/LmxSettings.h"

#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/Exception.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "shell/base/LmxFileErrors.h"
#include "shell/project/LmxProject.h"

namespace {

constexpr const char* kStart = "Start";
// 16777216 bytes. A larger file is not an error: it is treated like one with a foreign header and
// set aside.
constexpr int64_t kMaxConfigFileBytes = 16 * 1024 * 1024;
constexpr std::string_view kConfigMagic = "WNVXCF";

// Splits at commas; blanks, tabs, CR and LF around a token are dropped.
std::vector<std::string> SettingTokens(std::string_view Text) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start <= Text.size()) {
    const size_t comma = std::min(Text.find(',', start), Text.size());
    std::string_view token = Text.substr(start, comma - start);
    while (!token.empty() && std::string_view(" \t\r\n").find(token.front()) != std::string_view::npos)
      token.remove_prefix(1);
    while (!token.empty() && std::string_view(" \t\r\n").find(token.back()) != std::string_view::npos)
      token.remove_suffix(1);
    tokens.emplace_back(token);
    start = comma + 1;
  }
  if (tokens.size() == 1 && tokens.front().empty()) tokens.clear();
  return tokens;
}

// A value as UTF-8: text that is no valid UTF-8 is taken as code page 1252.
std::string SettingText(const platform::IniFile& Ini, const char* Section, const char* Key, const char* Default) {
  const std::string text = Ini.ReadString(Section, Key, Default);
  const std::string asAnsi = NvxUtf8ToAnsi(text);
  return NvxAnsiToUtf8(asAnsi) == text ? text : NvxAnsiToUtf8(text);
}

void ReadFont(const platform::IniFile& Ini, const char* Section, std::string& Name, int32_t& Size,
              int32_t DefaultSize, const char* Default) {
  const std::vector<std::string> tokens = SettingTokens(SettingText(Ini, Section, "Font", Default));
  Name = tokens.empty() ? std::string() : tokens[0];
  // Size starts as DefaultSize and is replaced only by a second token that parses: "Arial, 9"
  // gives 9, "Arial" or "Arial, x" the default.
  Size = DefaultSize;
  int32_t size = 0;
  if (tokens.size() > 1 && platform::IniFile::ParseInteger(tokens[1], size)) Size = size;
}

std::string FontText(const std::string& Name, int32_t Size) { return Name + "," + std::to_string(Size); }

} // namespace

std::string LmxSettingsFolder() { return platform::AppDataFolder() + "/Halvern/Norvex Studio"; }

std::string LmxSettingsFileName(const std::string& FileName, const std::string& Extension) {
  std::string name = LmxNameOf(FileName);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is part of the name and stays. Otherwise the last extension goes, so
  // "demo.v2.prj" with ".cfg" ends in "demo.v2.cfg".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return LmxSettingsFolder() + "/" + name + Extension;
}

void TLmxSettings::ReadSettings(const std::string& FileName) {
  ini_ = platform::IniFile(FileName);
  const std::vector<std::string> position = SettingTokens(ini_.ReadString(kStart, "Position", ""));
  // Tokens past the fourth are ignored, and a missing or unreadable one leaves its entry alone:
  // "10,x,800" sets entries 0 and 2.
  for (size_t i = 0; i < Position.size() && i < position.size(); ++i) {
    int32_t value = 0;
    if (platform::IniFile::ParseInteger(position[i], value)) Position[i] = value;
  }
  WindowState = ini_.ReadBool(kStart, "WindowState", true);
  // ProjectPanelAlign wins when present. Only without it is the key spelt "ProjectPanalAlign"
  // read; WriteSettings then stores the side under ProjectPanelAlign.
  if (ini_.ValueExists(kStart, "ProjectPanelAlign")) {
    PanelRight = NvxSameText(ini_.ReadString(kStart, "ProjectPanelAlign", ""), "right");
  } else {
    PanelRight = NvxSameText(ini_.ReadString(kStart, "ProjectPanalAlign", ""), "right");
    if (PanelRight) ini_.DeleteKey(kStart, "ProjectPanalAlign");
  }
  // The defaults given here repeat the initial values in the class, so both have to be changed
  // together.
  ProjectPanelWidth = ini_.ReadInteger(kStart, "ProjectPanelWidth", 220);
  InspectorHeight = ini_.ReadInteger(kStart, "InspectorHeight", 240);
  ReadFont(ini_, "Jobs", JobFontName, JobFontSize, 12, "Courier New, 12");
  ReadFont(ini_, "Editor", EditorFontName, EditorFontSize, 10, "Courier New, 10");
  EditorTabWidth = ini_.ReadInteger("Editor", "TabWidth", 2);
  ReadFont(ini_, "Memos", MemoFontName, MemoFontSize, 10, "Arial, 10");
  LogLevel = ini_.ReadInteger("Debug", "LogLevel", 0);
  ConnectionName = SettingText(ini_, "Network", "ConnectionName", "");
  PrivateDir = SettingText(ini_, "Network", "PrivateDir", "");
  SetupFolder = SettingText(ini_, "User", "SetupFolder", "");
  AdlInquiry = ini_.ReadBool("User", "AdlInquiry", false);
  LockingTimeout = ini_.ReadInteger("User", "LockingTimeout", 20000);
}

void TLmxSettings::WriteSettings(const std::string& FileName, bool WritePosition) {
  // ini_ must hold the keys of the file about to be written, or they would be lost. The new object
  // is complete before the move, so a failed read leaves ini_ as it was.
  if (ini_.FileName() != FileName) {
    platform::IniFile current(FileName);
    ini_ = std::move(current);
  }
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), error);
  if (WritePosition) {
    std::string text;
    for (const auto& value : Position) {
      // An empty entry is written as 0 to keep the four places: 10, 20, empty, 600 gives
      // "10,20,0,600".
      if (!text.empty()) text += ',';
      text += std::to_string(value.value_or(0));
    }
    ini_.WriteString(kStart, "Position", text);
  }
  ini_.WriteBool(kStart, "WindowState", WindowState);
  ini_.WriteString(kStart, "ProjectPanelAlign", PanelRight ? "right" : "left");
  ini_.WriteInteger(kStart, "ProjectPanelWidth", ProjectPanelWidth);
  ini_.WriteInteger(kStart, "InspectorHeight", InspectorHeight);
  ini_.WriteString("Jobs", "Font", FontText(JobFontName, JobFontSize));
  ini_.WriteString("Editor", "Font", FontText(EditorFontName, EditorFontSize));
  ini_.WriteInteger("Editor", "TabWidth", EditorTabWidth);
  ini_.WriteString("Memos", "Font", FontText(MemoFontName, MemoFontSize));
  ini_.WriteInteger("Debug", "LogLevel", LogLevel);
  ini_.WriteString("Network", "ConnectionName", ConnectionName);
  ini_.WriteString("Network", "PrivateDir", PrivateDir);
  ini_.WriteString("User", "SetupFolder", SetupFolder);
  ini_.WriteBool("User", "AdlInquiry", AdlInquiry);
  ini_.WriteInteger("User", "LockingTimeout", LockingTimeout);
  ini_.UpdateFile();
}

// ---------------------------------------------------------------------------
// Project configuration file

TLmxConfigFileState LmxReadProjectConfiguration(const std::string& FileName,
                                                const std::function<void(platform::Stream&, int16_t)>& ReadBody) {
  platform::RemoveStaleReplacements(FileName);
  std::string bytes;
  switch (platform::ReadRegularFile(FileName, kMaxConfigFileBytes, bytes)) {
  case platform::BoundedRead::Ok: break;
  case platform::BoundedRead::CannotOpen:
    // Just these two codes mean that there is no file yet. Other causes raise, so a file that
    // exists but cannot be opened is not taken for a missing one.
    if (platform::GetLastError() == platform::ERROR_FILE_NOT_FOUND ||
        platform::GetLastError() == platform::ERROR_PATH_NOT_FOUND)
      return TLmxConfigFileState::Missing;
    throw platform::EInOutError(platform::GetLastError());
  case platform::BoundedRead::ReadFailed: throw platform::EInOutError(platform::GetLastError());
  case platform::BoundedRead::NotRegular:
    throw ELmxProject("Die Projektkonfiguration kann nicht geladen werden.");
  case platform::BoundedRead::TooLarge: bytes.clear(); break;
  }
  const bool known = bytes.size() >= 8 && std::string_view(bytes).substr(0, 6) == kConfigMagic;
  // Low byte first: 0x13 0x00 is 19. The casts to uint8_t keep bytes from 0x80 up from being
  // widened as negative numbers. A high byte of 0x80 or more makes the version itself negative, so
  // the test below sets the file aside.
  const int16_t version =
      known ? static_cast<int16_t>(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8)) : 0;
  if (!known || version <= 14) {
    // Set aside; an existing ".cf3" file stays and so does this one.
    std::string aside = FileName;
    // A dot counts as the extension only without a slash after it, so "/a.b/demo" becomes
    // "/a.b/demo.cf3".
    const size_t dot = aside.find_last_of('.');
    if (dot != std::string::npos && aside.find('/', dot) == std::string::npos) aside.resize(dot);
    aside += ".cf3";
    std::error_code error;
    if (!std::filesystem::exists(aside, error)) std::filesystem::rename(FileName, aside, error);
    return TLmxConfigFileState::SetAside;
  }
  ThvMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(8);
  try {
    ReadBody(stream, version);
  } catch (const platform::Exception& error) {
    throw ELmxProject(std::string("Die Projektkonfiguration kann nicht geladen werden.\r\n") + error.what());
  }
  return TLmxConfigFileState::Read;
}

void LmxWriteProjectConfiguration(const std::string& FileName,
                                  const std::function<void(platform::Stream&)>& WriteBody) {
  try {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), error);
    ThvMemoryStream stream;
    stream.WriteBuffer(kConfigMagic.data(), static_cast<int32_t>(kConfigMagic.size()));
    // The low byte comes first, as the reader expects. The high byte is fixed at 0, which holds
    // for versions up to 255.
    const uint8_t version[2] = {static_cast<uint8_t>(kLmxConfigFileVersion), 0};
    stream.WriteBuffer(version, 2);
    // WriteBody fills memory only, so if it raises, the replacing write is never reached.
    WriteBody(stream);
    platform::WriteFileReplacing(
        FileName, std::string_view(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())));
  } catch (const platform::EInOutError& error) {
    // EInOutError is caught ahead of the general class so that its error code can be turned into a
    // message about the file.
    throw ELmxProject(std::string("Konfiguration kann nicht gespeichert werden.\r\n") +
                      LmxWriteError(FileName, error.ErrorCode()).what());
  } catch (const platform::Exception& error) {
    throw ELmxProject(std::string("Konfiguration kann nicht gespeichert werden.\r\n") + error.what());
  }
}
