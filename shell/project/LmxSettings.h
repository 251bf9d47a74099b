#pragma once
// The frame's settings file and the project configuration file's envelope.
//
// Settings file: an INI file in the settings folder (UTF-8 with LF; code page
// 1252 text is accepted on reading) with the frame's placement, the fonts of
// jobs, the editor and memos, and the user and network settings. Fonts are
// written "Name,Size"; "Name, Size" and "Name" alone (the default size) are
// read too.
//
// Project configuration file ("<project>.cfg"): "WNVXCF", a 16-bit version
// (written 19), then the window configuration list in the layout of that
// version, which the caller reads and writes (forms/config). A file of
// version 14 or less, or with another magic, is set aside as ".cf3" and the
// project opens with the windows' defaults.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/IniFile.h"
#include "platform/Stream.h"

// The settings folder: the application-data folder's "Halvern/Norvex Studio".
std::string LmxSettingsFolder();
// The settings folder and FileName's name (without folder) with Extension
// (".ini", ".cfg").
std::string LmxSettingsFileName(const std::string& FileName, const std::string& Extension);

class TLmxSettings {
public:
  // Start: left, top, width, height; an entry the file does not give stays empty.
  std::array<std::optional<int32_t>, 4> Position;
  bool WindowState = true; // the frame maximised
  bool PanelRight = false;
  int32_t ProjectPanelWidth = 220;
  int32_t InspectorHeight = 240;
  std::string JobFontName = "Courier New";
  int32_t JobFontSize = 12;
  std::string EditorFontName = "Courier New";
  int32_t EditorFontSize = 10;
  int32_t EditorTabWidth = 2;
  std::string MemoFontName = "Arial";
  int32_t MemoFontSize = 10;
  int32_t LogLevel = 0;
  std::string ConnectionName;
  std::string PrivateDir;
  std::string SetupFolder;
  bool AdlInquiry = false;
  int32_t LockingTimeout = 20000;

  // Reads the file; a missing file keeps the defaults. A Position token that
  // is no integer is skipped. Raises platform::EInOutError for a file that
  // exists but cannot be read.
  void ReadSettings(const std::string& FileName);
  // Writes every setting; Position only when WritePosition (the frame's state
  // is normal). Keys of the file this object does not know are kept.
  void WriteSettings(const std::string& FileName, bool WritePosition);

private:
  platform::IniFile ini_;
};

// What became of a project configuration file.
enum class TLmxConfigFileState : uint8_t { Missing, SetAside, Read };

inline constexpr int16_t kLmxConfigFileVersion = 19;

// Reads the file's envelope and hands its body with the version to ReadBody.
// A failure of ReadBody raises ELmxProject "Die Projektkonfiguration kann
// nicht geladen werden." with the cause on the next line.
TLmxConfigFileState LmxReadProjectConfiguration(const std::string& FileName,
                                                const std::function<void(platform::Stream&, int16_t)>& ReadBody);
// Writes the envelope and the body through a replacing write; a failure
// raises ELmxProject "Konfiguration kann nicht gespeichert werden." with the
// cause on the next line, and the old file stays.
void LmxWriteProjectConfiguration(const std::string& FileName,
                                  const std::function<void(platform::Stream&)>& WriteBody);
