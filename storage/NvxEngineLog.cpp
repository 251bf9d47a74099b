/*
 * Keeps a numbered set of text logs for each session and appends formatted lines to number 01.
 * Opening shifts the session's existing files up by one number, deletes the least recently written
 * logs of other sessions, then creates a new 01. Each line is built in full by FormatLine and
 * written at the offset held in size_, which Open and Close reset along with file_. Names are
 * composed in the ANSI code page and converted to UTF-8 before they reach the platform calls.
 */
#include "storage/NvxEngineLog.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/DirSearch.h"
#include "platform/Exception.h"
#include "platform/FileNameMatch.h"
#include "platform/FileOps.h"
#include "platform/LastError.h"

namespace {

constexpr std::string_view kNamePrefix = "NvxLog";
constexpr std::string_view kNameSuffix = ".txt";

// The session number of a log file name "NvxLog<id>_<nn>.txt"; false for any other name.
bool ParseLogName(std::string_view name, uint32_t& sessionId) {
  // The extra 4 stands for one digit, the underscore and two digits, so middle has at least four
  // characters and middle.size() - 3 cannot wrap.
  if (name.size() < kNamePrefix.size() + kNameSuffix.size() + 4) return false;
  if (!platform::SameFileName(name.substr(0, kNamePrefix.size()), kNamePrefix)) return false;
  if (!platform::SameFileName(name.substr(name.size() - kNameSuffix.size()), kNameSuffix)) return false;
  const std::string_view middle = name.substr(kNamePrefix.size(), name.size() - kNamePrefix.size() - kNameSuffix.size());
  const size_t underscore = middle.size() - 3;
  if (middle[underscore] != '_' || !NvxIsDigit(middle[underscore + 1]) || !NvxIsDigit(middle[underscore + 2]))
    return false;
  const std::string_view digits = middle.substr(0, underscore);
  // Ten digits are enough for UINT32_MAX (4294967295) and cannot overflow the 64-bit sum;
  // 4294967296 passes here and is rejected by the range check below.
  if (digits.empty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), NvxIsDigit)) return false;
  uint64_t value = 0;
  for (char ch : digits) value = value * 10 + static_cast<uint64_t>(ch - '0');
  if (value > UINT32_MAX) return false;
  sessionId = static_cast<uint32_t>(value);
  return true;
}

// Groups files by session, so that a session is kept or deleted as a whole.
struct OtherSessionLogs {
  uint32_t Newest = 0; // file date-time of its most recently written file
  std::vector<std::string> Files;
};

// Deletes the log files of the sessions other than SessionId, all but the Keep
// most recently written sessions' files. Logs held open stay.
void PruneOtherSessions(const std::string& dirUtf8, uint32_t sessionId, size_t keep) {
  std::map<uint32_t, OtherSessionLogs> sessions;
  platform::SearchRec rec;
  for (uint32_t r = platform::FindFirst(dirUtf8 + "NvxLog*_*.txt", 0, rec); r == 0; r = platform::FindNext(rec)) {
    uint32_t id = 0;
    // The search mask is looser than the name format: NvxLogA_B.txt matches it, and is skipped
    // here so that it is not deleted.
    if (!ParseLogName(rec.Name, id) || id == sessionId) continue;
    OtherSessionLogs& logs = sessions[id];
    logs.Newest = std::max(logs.Newest, rec.Time);
    logs.Files.push_back(rec.Name);
  }
  platform::FindClose(rec);
  if (sessions.size() <= keep) return;

  // The pointers refer to map entries, so sessions must not lose any entry until the deletions are
  // done.
  std::vector<const OtherSessionLogs*> byAge;
  for (const auto& entry : sessions) byAge.push_back(&entry.second);
  // Newest first; equal times keep the higher session numbers (the map's order reversed).
  std::stable_sort(byAge.rbegin(), byAge.rend(),
                   [](const OtherSessionLogs* a, const OtherSessionLogs* b) { return a->Newest < b->Newest; });
  for (size_t i = keep; i < byAge.size(); ++i)
    for (const std::string& name : byAge[i]->Files) platform::DeleteFile(dirUtf8 + name);
}

// Text right-aligned in Width characters (code points); longer text whole.
void AppendRightAligned(std::string& line, std::u16string_view text, size_t width) {
  // Low surrogates are not counted, so a surrogate pair takes up one character of the width.
  const size_t characters =
      static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char16_t unit) { return unit < 0xDC00 || unit > 0xDFFF; }));
  if (characters < width) line.append(width - characters, ' ');
  line += NvxUtf16ToUtf8(text);
}

} // namespace

// Dir is joined without a separator, so it must already end in one. Session 7, number 1 gives
// NvxLog7_01.txt, the form ParseLogName accepts.
std::string TNvxEngineLog::FileName(std::string_view Dir, uint32_t SessionId, int32_t Number) {
  char name[48];
  std::snprintf(name, sizeof name, "NvxLog%u_%.2d.txt", SessionId, static_cast<int>(Number));
  return std::string(Dir) + name;
}

bool TNvxEngineLog::Open(std::string_view Dir, uint32_t SessionId, size_t KeepOthers) {
  Close();
  // Runs from the highest number down so that each rename moves into a name already vacated: 02
  // becomes 03 before 01 becomes 02. Counting up would move a file onto one not yet shifted.
  for (int32_t n = kFileCount; n >= 1; --n) {
    const std::string name = NvxAnsiToUtf8(FileName(Dir, SessionId, n));
    if (!platform::FileExists(name)) continue;
    if (n == kFileCount)
      platform::DeleteFile(name);
    else
      platform::RenameFile(name, NvxAnsiToUtf8(FileName(Dir, SessionId, n + 1)));
  }
  PruneOtherSessions(NvxAnsiToUtf8(Dir), SessionId, KeepOthers);

  file_ = platform::File::Create(NvxAnsiToUtf8(FileName(Dir, SessionId, 1)));
  size_ = 0;
  return file_.IsOpen();
}

void TNvxEngineLog::Close() noexcept {
  file_.Close();
  size_ = 0;
}

void TNvxEngineLog::WriteLine(int16_t Level, std::u16string_view Source, std::u16string_view Message) {
  if (!file_.IsOpen()) return;
  const std::string line = FormatLine(std::chrono::system_clock::now(), Level, Source, Message);
  // size_ advances only after a complete write, so after a failure the next line starts at the
  // same offset.
  const int64_t written = file_.Write(line.data(), static_cast<int64_t>(line.size()), size_);
  if (written != static_cast<int64_t>(line.size())) {
    const uint32_t error = platform::GetLastError();
    throw platform::EInOutError(error != 0 ? error : platform::ERROR_DISK_FULL);
  }
  size_ += written;
}

std::string TNvxEngineLog::FormatLine(std::chrono::system_clock::time_point When, int16_t Level,
                                      std::u16string_view Source, std::u16string_view Message) {
  const auto sinceEpoch = When.time_since_epoch();
  const time_t seconds = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(sinceEpoch).count());
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  struct tm local {};
  localtime_r(&seconds, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  char level[16];
  std::snprintf(level, sizeof level, "%2d", static_cast<int>(Level));

  std::string line = stamp;
  line += level;
  // With a level of up to two characters and a source of up to 20, the message starts after 45
  // characters: 23 of time stamp, 2 of level, 20 of source. Longer values push it right rather
  // than being cut.
  AppendRightAligned(line, Source, 20);
  line += NvxUtf16ToUtf8(Message);
  line += '\n';
  return line;
}
