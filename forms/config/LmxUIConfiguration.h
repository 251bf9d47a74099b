#pragma once
// The saved window configurations of the open project, most recently stored
// first, with the frame's window state: the body of the project configuration
// file (shell/project/LmxSettings.h has its envelope).
//
// The class of a configuration follows its Kind and DesignFlag: design flag 0
// with kind 3 a table window, with kind 4 a data window, everything else the
// plain placement.
//
// Stream, version 19: FrameWindowState (1), count (4), per configuration Kind
// (4), DesignFlag (1) and its own stream. Versions 15 to 18 (read only): per
// configuration Name, Kind, OpenAtClose, DesignFlag, the bounds; for a table
// window from 17 the grid layout; the grid formats for data and table windows,
// a text and a number (dropped) for the others; IndexName (kept from data and
// table windows of version 18). A version above 19 reads nothing and says so
// through OnLog.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/config/LmxDataWndConfig.h"

// A new configuration of the class that Kind and DesignFlag call for.
std::unique_ptr<TLmxFormConfiguration> CreateWindowConfiguration(int32_t Kind, uint8_t DesignFlag);

class TLmxUIConfiguration {
public:
  static constexpr int16_t kVersion = 19;

  std::vector<std::unique_ptr<TLmxFormConfiguration>> Items;
  uint8_t FrameWindowState = 0; // 0 normal, 2 maximised
  // Told when a stream is not read (for the engine log).
  std::function<void(std::string_view Message)> OnLog;

  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;
  // Name case blind, Kind and DesignFlag exactly; nullptr when none.
  TLmxFormConfiguration* Find(std::string_view Name, int32_t Kind, uint8_t DesignFlag) const;
  void Remove(std::string_view Name, int32_t Kind, uint8_t DesignFlag);
  // Takes the configuration to the front; one not in the list is taken over.
  void MoveToFront(std::unique_ptr<TLmxFormConfiguration> Configuration);
  void MoveToFront(TLmxFormConfiguration& Configuration);
  // A minimised frame (1) is stored as 0.
  void SetFrameWindowState(uint8_t State) { FrameWindowState = State == 1 ? 0 : State; }

private:
  void ReadCurrent(platform::Stream& Stream);
  void ReadOlder(platform::Stream& Stream, int16_t Version);
};
