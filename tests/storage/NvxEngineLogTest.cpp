/*
 * Exercises the engine log, first through the formatter of a single line, then through a services
 * object whose log is opened, changed and closed by SetLogLevel. Most tests follow one path: set a
 * level from 1 up to open the log, produce lines, set level 0 to close it, then read the numbered
 * files back. File 1 of a session is its newest log, so a test that opens twice finds its earlier
 * output in file 2. IsLogLine checks the time stamp by shape alone, since the real clock supplies
 * it.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/NvxMessages.h"
#include "storage/NvxEngineLog.h"
#include "tests/storage/ServicesTestSupport.h"

namespace fs = std::filesystem;
using nvxtest::ServicesTest;

namespace {

// True when line is a log line: a time stamp "yyyy-mm-dd hh:nn:ss.zzz", the
// level in 2 characters, the source right-aligned in 20, then the message.
bool IsLogLine(const std::string& line, int level, const std::string& source, const std::string& message) {
  // Each 'd' stands for a digit and the other characters must match exactly. The shape has 23
  // characters, so the level starts at index 23.
  constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  char levelText[8];
  std::snprintf(levelText, sizeof levelText, "%2d", level);
  // The min keeps the unsigned subtraction from wrapping for a source above 20 bytes. "Error 37"
  // has 8 bytes and gets 12 blanks. Bytes are counted here, so this helper suits ASCII sources.
  const std::string padding(20 - std::min<size_t>(20, source.size()), ' ');
  return line.substr(shape.size()) == levelText + padding + source + message;
}

void MakeFile(const fs::path& path, const std::string& text, fs::file_time_type written) {
  // The stream is a temporary that closes at the end of this statement. It must be closed before
  // the time is set, or the late flush would stamp the file with the current time.
  std::ofstream(path) << text;
  fs::last_write_time(path, written);
}

} // namespace

TEST(EngineLogLine, HasTheFixedLayout) {
  std::tm moment{};
  moment.tm_year = 2024 - 1900;
  // tm counts months from 0, so 2 is March.
  moment.tm_mon = 2;
  moment.tm_mday = 7;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  moment.tm_sec = 3;
  // -1 lets mktime work out whether daylight saving applies; a wrong fixed value could shift the
  // hour.
  moment.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&moment)) + std::chrono::milliseconds(42);
  // No separator stands between source and message. The literal is split before "e" because a hex
  // escape would otherwise take that letter as a further digit.
  EXPECT_EQ(TNvxEngineLog::FormatLine(when, 2, u"Error 37", u"Größe"),
            "2024-03-07 09:05:03.042 2            Error 37Gr\xC3\xB6\xC3\x9F" "e\n");
  // Characters, not bytes, fill the source's field; a longer source is written whole.
  EXPECT_EQ(TNvxEngineLog::FormatLine(when, 12, u"Prüfung", u"").substr(23), "12             Pr\xC3\xBC" "fung\n");
  // 25 skips the 23 characters of the time stamp and the 2 of the level.
  EXPECT_EQ(TNvxEngineLog::FormatLine(when, 1, u"A source longer than twenty", u"m").substr(25),
            "A source longer than twentym\n");
}

TEST_F(ServicesTest, LogLevelsDecideWhichErrorsAreLogged) {
  struct Case {
    int16_t Level;
    bool ErrorsLogged;
  };
  // Error lines have level 2, so level 1 leaves just the opening and closing lines. Each round
  // ends with the log closed, so the next opens a new file 1 and reads its own lines only.
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{4, true}}) {
    SCOPED_TRACE(c.Level);
    ASSERT_EQ(services->SetLogLevel(c.Level), 0);
    EXPECT_EQ(services->LogLevel(), c.Level);
    services->SetError(37, "kunden.dat");
    services->SetError(19, "");   // routine: never logged
    services->SetError(9999, ""); // ignored
    ASSERT_EQ(services->SetLogLevel(0), 0);
    EXPECT_EQ(services->LogLevel(), 0);

    const std::vector<std::string> lines = ReadLines(LogFile(4711, 1));
    // The engine's message is ANSI text while the log holds UTF-8, so it is converted before
    // comparing.
    const std::string message = NvxAnsiToUtf8(NvxFormatEngineMessage(37, "kunden.dat"));
    ASSERT_EQ(lines.size(), c.ErrorsLogged ? 3u : 2u);
    EXPECT_TRUE(IsLogLine(lines.front(), 1, "Services", "Norvex log file opened")) << lines.front();
    if (c.ErrorsLogged) {
      EXPECT_TRUE(IsLogLine(lines[1], 2, "Error 37", message)) << lines[1];
    }
    EXPECT_TRUE(IsLogLine(lines.back(), 1, "Services", "Norvex log file closed")) << lines.back();
  }
}

TEST_F(ServicesTest, LinesAboveTheLogLevelAreNotWritten) {
  ASSERT_EQ(services->SetLogLevel(2), 0);
  services->WriteLogLine(3, u"Test", u"too detailed");
  services->WriteLogLine(2, u"Test", u"kept");
  services->SetLogLevel(0);
  services->WriteLogLine(1, u"Test", u"log closed");
  const std::vector<std::string> lines = ReadLines(LogFile(4711, 1));
  // The three lines are the opening, "kept" and the closing: level 3 is above 2, and the last
  // write comes after the log was closed.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsLogLine(lines[1], 2, "Test", "kept"));
}

TEST_F(ServicesTest, SixOpeningsKeepFiveLogsWithTheNewestFirst) {
  for (int run = 1; run <= 6; ++run) {
    ASSERT_EQ(services->SetLogLevel(1), 0);
    services->WriteLogLine(1, u"Test", u"run " + NvxAnsiToWide(std::to_string(run)));
    services->SetLogLevel(0);
  }
  for (int number = 1; number <= 5; ++number) {
    const std::vector<std::string> lines = ReadLines(LogFile(4711, number));
    ASSERT_EQ(lines.size(), 3u) << number;
    // Run 6 is in file 1 and run 2 in file 5, hence 7 - number. Run 1 would be in file 6, which
    // must not exist.
    EXPECT_TRUE(IsLogLine(lines[1], 1, "Test", "run " + std::to_string(7 - number))) << lines[1];
  }
  EXPECT_FALSE(fs::exists(LogFile(4711, 6)));
}

TEST_F(ServicesTest, ChangingTheLevelOfAnOpenLogNeitherRotatesNorReopens) {
  ASSERT_EQ(services->SetLogLevel(2), 0);
  ASSERT_EQ(services->SetLogLevel(3), 0);
  EXPECT_EQ(services->LogLevel(), 3);
  EXPECT_FALSE(fs::exists(LogFile(4711, 2)));
  // Read while the log is still open: the opening line is already on disk, and the change of level
  // added none.
  EXPECT_EQ(ReadLines(LogFile(4711, 1)).size(), 1u);
  ASSERT_EQ(services->SetLogLevel(9), 0);
  EXPECT_EQ(services->LogLevel(), 4); // clamped
  ASSERT_EQ(services->SetLogLevel(0), 0);
  const std::vector<std::string> lines = ReadLines(LogFile(4711, 1));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(IsLogLine(lines[1], 1, "Services", "Norvex log file closed"));
  EXPECT_EQ(services->SetLogLevel(-5), 0); // staying closed
  EXPECT_EQ(services->LogLevel(), 0);
  EXPECT_FALSE(fs::exists(LogFile(4711, 2)));
}

TEST_F(ServicesTest, ALogThatCannotBeCreatedIsError3AndLoggingStaysOff) {
  // A plain file in the place of a parent folder makes it impossible to create the private folder
  // below it.
  std::ofstream(dir.File("blocker")) << "a file where the folder should be";
  services->SetPrivateDir(dir.File("blocker/private"));
  EXPECT_EQ(services->SetLogLevel(2), -3);
  EXPECT_EQ(services->LogLevel(), 0);
  EXPECT_EQ(services->ErrorCode(), -3);
  EXPECT_EQ(services->ErrorArg(), dir.File("blocker/private/NvxLog4711_01.txt"));
}

TEST_F(ServicesTest, OtherSessionsLogsDoNotPileUp) {
  const auto now = fs::file_time_type::clock::now();
  // Ten finished sessions, session 100 + i last written i days ago, each with two files.
  for (int i = 1; i <= 10; ++i) {
    const auto written = now - std::chrono::hours(24 * i);
    MakeFile(LogFile(100 + i, 1), "newest", written);
    // One hour older than the session's first file, but still newer than the files of session 100
    // + i + 1, so the order of the sessions by age is clear.
    MakeFile(LogFile(100 + i, 2), "older", written - std::chrono::hours(1));
  }
  std::ofstream(dir.File("NvxLog_notes.txt")) << "not a log of the engine";

  // A session that still writes its log, last written long ago.
  TNvxServices live(2);
  live.SetPrivateDir(dir.Path().string());
  // The session number is part of the log's file name, so it is set before the log is opened.
  live.SessionId = 99;
  ASSERT_EQ(live.SetLogLevel(1), 0);
  // Set back after the opening, which itself writes to the file. By age alone this log would be
  // the first to go.
  fs::last_write_time(LogFile(99, 1), now - std::chrono::hours(24 * 365));

  // Must precede the opening, since the old logs are expected to be gone once SetLogLevel returns.
  services->SetKeepOtherSessionLogs(3);
  ASSERT_EQ(services->SetLogLevel(1), 0);

  for (int i = 1; i <= 10; ++i) {
    const bool kept = i <= 3;
    EXPECT_EQ(fs::exists(LogFile(100 + i, 1)), kept) << i;
    EXPECT_EQ(fs::exists(LogFile(100 + i, 2)), kept) << i;
  }
  EXPECT_TRUE(fs::exists(LogFile(99, 1)));
  EXPECT_TRUE(fs::exists(LogFile(4711, 1)));
  EXPECT_TRUE(fs::exists(dir.File("NvxLog_notes.txt")));
  live.WriteLogLine(1, u"Test", u"still writing");
  // The opening line and the one just written: the live session's file was neither removed nor
  // replaced.
  EXPECT_EQ(ReadLines(LogFile(99, 1)).size(), 2u);
}

TEST_F(ServicesTest, TheDestructorClosesTheLog) {
  ASSERT_EQ(services->SetLogLevel(1), 0);
  // No level 0 is set here, so the closing line can come only from the destructor.
  services.reset();
  const std::vector<std::string> lines = ReadLines(LogFile(4711, 1));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(IsLogLine(lines[1], 1, "Services", "Norvex log file closed"));
}
