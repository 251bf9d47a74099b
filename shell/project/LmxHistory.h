#pragma once
// The recently-used projects: the project files opened last, most recent
// first, kept under the key BaseKey + "\History" of the registry emulation
// (platform/RegistryIni.h): "MaxHistory" (an integer) and "NSApp1" ..
// "NSAppN" (texts, N the smaller of MaxHistory and the count).
//
// Registry failures never reach the user: loading falls back to MaxHistory 10
// and keeps what it read so far, saving is skipped. Files that no longer exist
// are dropped at loading and never added. Paths are code page 1252 here and
// UTF-8 in the registry file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLmxHistory {
public:
  static constexpr int32_t kDefaultMaxHistory = 10;
  // The key the frame uses while no project is open.
  static constexpr const char* kDefaultBaseKey = "Software\\Halvern\\Norvex Studio 4";

  // Stores the key and loads the list; RegistryFile names the registry
  // emulation's file (empty: its default in the application-data folder).
  explicit TLmxHistory(std::string BaseKey, std::string RegistryFile = {});

  void LoadHistory();
  void SaveHistory();
  // Records an existing project file as the most recent one and saves.
  void AddProject(std::string_view Path);

  const std::vector<std::string>& Entries() const noexcept { return entries_; }
  int32_t MaxHistory = kDefaultMaxHistory;

  // The submenu's captions: "&" + i + ": " + path, from 1.
  std::vector<std::string> MenuCaptions() const;
  // The project path of a caption: the text after its first ": ".
  static std::string PathOfCaption(std::string_view Caption);

private:
  std::string HistoryKey() const { return baseKey_ + "\\History"; }

  std::string baseKey_;
  std::string registryFile_;
  std::vector<std::string> entries_;
};
