#pragma once
// The engine log of one session: the text file "NvxLog<id>_01.txt" in the
// session's private folder, where <id> is the session's number in decimal.
//
// Opening a log keeps at most five files of the session: 05 is deleted, 04 to
// 01 move up by one, and a new 01 is made, so 01 is always the newest. The
// logs of other sessions would otherwise pile up in the folder, since every
// session draws a new number: opening a log also deletes the files of all but
// the most recently written other sessions. A log that its session still holds
// open cannot be deleted and stays.
//
// Each line is UTF-8, written and flushed on its own, in this order without
// separators of its own:
//   the local date and time "yyyy-mm-dd hh:nn:ss.zzz", right-aligned in 12
//     characters (so in practice written whole),
//   the level, right-aligned in 2 characters,
//   the source, right-aligned in 20 characters,
//   the message,
//   a line feed.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

class TNvxEngineLog {
public:
  static constexpr int32_t kFileCount = 5;

  TNvxEngineLog() = default;
  TNvxEngineLog(const TNvxEngineLog&) = delete;
  TNvxEngineLog& operator=(const TNvxEngineLog&) = delete;

  // The name of log file Number (1 to 5) of a session in Dir (code page 1252,
  // ending in a separator).
  static std::string FileName(std::string_view Dir, uint32_t SessionId, int32_t Number);

  // Moves the session's earlier logs up, deletes other sessions' logs beyond
  // the KeepOthers most recently written, and creates log 01. False when log 01
  // cannot be created; the last error (platform/LastError.h) tells why.
  bool Open(std::string_view Dir, uint32_t SessionId, size_t KeepOthers);
  void Close() noexcept;
  bool IsOpen() const noexcept { return file_.IsOpen(); }

  // Writes one line; platform::EInOutError when it cannot be written whole.
  void WriteLine(int16_t Level, std::u16string_view Source, std::u16string_view Message);

  // The text of one line, line feed included, as written at the moment When.
  static std::string FormatLine(std::chrono::system_clock::time_point When, int16_t Level, std::u16string_view Source,
                                std::u16string_view Message);

private:
  platform::File file_;
  int64_t size_ = 0;
};
