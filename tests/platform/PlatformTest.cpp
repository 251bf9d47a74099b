/*
 * Checks the small platform services one by one: the last error of each thread, exception texts,
 * StrFormat, the recursive CriticalSection and the clocks. The tests share no objects, but the
 * locale test that calls setlocale changes the whole process and has to put the old setting back.
 * Helper threads show what is kept per thread or locked against others, and they are joined before
 * their results are read. The clock tests take readings in a fixed order, so that each one bounds
 * the next.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/LastError.h"

using namespace platform;

// An errno value without a mapping of its own, here 12345, becomes ERROR_GEN_FAILURE.
TEST(LastError, ErrnoMapsToWindowsNumbers) {
  struct Case {
    int errnoValue;
    uint32_t code;
  } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND},  {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
               {EBADF, ERROR_INVALID_HANDLE},   {EEXIST, ERROR_FILE_EXISTS},     {ENOSPC, ERROR_DISK_FULL},
               {EAGAIN, ERROR_LOCK_VIOLATION},  {EIO, ERROR_IO_DEVICE},          {12345, ERROR_GEN_FAILURE}};
  for (const Case& c : cases) EXPECT_EQ(ErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_SHARING_VIOLATION);
  // Starts at a value other than ERROR_SUCCESS, so the check proves that the thread really read
  // its own, still clear, error.
  uint32_t seenByOther = 99;
  std::thread([&] { seenByOther = GetLastError(); }).join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The mapped code is both returned and stored, and the next line reads the stored one.
  EXPECT_EQ(SetLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, MessagesForKnownAndUnknownCodes) {
  EXPECT_EQ(SystemErrorMessage(ERROR_SHARING_VIOLATION),
            "The process cannot access the file because it is being used by another process.");
  EXPECT_EQ(SystemErrorMessage(4242), "Unknown error 4242.");
}

TEST(Exceptions, StandardMessages) {
  EXPECT_STREQ(EListError(7).what(), "List index out of bounds (7)");
  EXPECT_STREQ(EReadError().what(), "Stream read error");
  EXPECT_STREQ(EOutOfMemory().what(), "Out of memory");
  EXPECT_STREQ(EInOutError(5).what(), "I/O error 5");
  EXPECT_EQ(EInOutError(5).ErrorCode(), 5u);
}

TEST(Format, ShortAndLongTexts) {
  EXPECT_EQ(StrFormat("Code = %d, Description = %s", 19, "x"), "Code = 19, Description = x");
  // The result has 1002 characters and must come back whole, not cut to the size of a first
  // buffer.
  const std::string longText(1000, 'a');
  EXPECT_EQ(StrFormat("<%s>", longText.c_str()), "<" + longText + ">");
}

namespace {

// Formats numbers, short and long (a long text takes the second formatting pass).
std::string NumberTexts() {
  // The second text is 300 characters wide plus '|', 301 in all. From position 290 on, 11 remain:
  // seven blanks, "0.5" and the bar. The ' flag asks for digit grouping, which the classic locale
  // does not have, so 1234567 stays ungrouped.
  return StrFormat("%.2f %g %'d", 2.5, 1234.5, 1234567) + StrFormat("%300.1f|", 0.5).substr(290);
}
const std::string kClassicNumberTexts = "2.50 1234.5 1234567       0.5|";

// The German locale with its decimal comma and digit grouping, if it is installed.
locale_t GermanLocale() { return newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{}); }

} // namespace

TEST(Format, NumbersIgnoreTheProcessLocale) {
  // Copied into a string, because a later setlocale call may overwrite the text it returned.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  char german[32];
  std::snprintf(german, sizeof german, "%.2f", 2.5);
  const std::string texts = NumberTexts();
  // Restored before the checks: a failing ASSERT returns at once and would leave the German locale
  // on for the tests that follow.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_STREQ(german, "2,50"); // the locale is in force for the C library
  EXPECT_EQ(texts, kClassicNumberTexts);
}

TEST(Format, NumbersIgnoreTheThreadLocaleAndKeepIt) {
  const locale_t german = GermanLocale();
  if (german == locale_t{}) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  std::string texts;
  char afterwards[32] = {};
  // uselocale affects only the calling thread, so the test's own thread keeps its locale.
  std::thread([&] {
    uselocale(german);
    texts = NumberTexts();
    std::snprintf(afterwards, sizeof afterwards, "%.2f", 2.5); // the thread's own locale is back
    // The thread lets go of the German locale here, and freelocale runs only after the join, so
    // the object is no longer in use when it is freed.
    uselocale(LC_GLOBAL_LOCALE);
  }).join();
  freelocale(german);
  EXPECT_EQ(texts, kClassicNumberTexts);
  EXPECT_STREQ(afterwards, "2,50");
}

TEST(CriticalSection, RecursiveAndTryEnterFromOtherThread) {
  CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter()); // the holder may enter again
  bool otherGotIt = true;
  // The attempt must come from another thread, since the holder itself would succeed.
  std::thread([&] { otherGotIt = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  // One Leave for each successful entry: after the first the section is still held.
  section.Leave();
  section.Leave();
  std::thread([&] {
    otherGotIt = section.TryEnter();
    if (otherGotIt) section.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, GuardsSharedCounter) {
  CriticalSection section;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      // Without the guard the two threads would race on the counter and could lose increments,
      // leaving less than 2 * 10000.
      std::lock_guard guard(section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

namespace {

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TEST(Clock, TickCountReadsTheMonotonicClockInMilliseconds) {
  // Each reading lies between two readings of the monotonic clock taken around it.
  for (int i = 0; i < 1000; ++i) {
    const uint64_t before = SteadyMilliseconds();
    const uint64_t ticks = TickCount64();
    const uint32_t shortTicks = TickCount();
    const uint64_t after = SteadyMilliseconds();
    ASSERT_LE(before, ticks);
    ASSERT_LE(ticks, after);
    // Unsigned subtraction keeps this right when the low half wraps: from 0xFFFFFFFF to 1 is a
    // distance of 2. A count behind "before" would give a huge distance and fail.
    ASSERT_LE(static_cast<uint32_t>(shortTicks - static_cast<uint32_t>(before)), after - before)
        << "the 32-bit count is the low half of the same clock";
  }
}

TEST(Clock, TheCoarseTickCountIsTheSameClockAtMostATimerTickBehind) {
  // It never runs ahead of the exact clock, nor behind it by more than the
  // kernel's timer tick (10 ms at the slowest tick rate) and the moment
  // between the two readings.
  uint32_t previous = CoarseTickCount();
  for (int i = 0; i < 1000; ++i) {
    // The coarse clock is read first, so time passing between the two calls can only put the exact
    // one further ahead.
    const uint32_t coarse = CoarseTickCount();
    const uint32_t exact = TickCount();
    // If the coarse count were 1 ms ahead, the difference would wrap to 4294967295 and fail the
    // limit.
    ASSERT_LE(static_cast<uint32_t>(exact - coarse), 20u);
    ASSERT_LE(static_cast<uint32_t>(coarse - previous), static_cast<uint32_t>(exact - previous)) << "never goes back";
    previous = coarse;
  }
}

TEST(Clock, TickCountAdvancesAndNeverGoesBack) {
  const uint64_t first = TickCount64();
  uint64_t previous = first, reading = first;
  // Spins until the millisecond changes, checking each reading against the one before.
  while (reading == first) { // the clock moves on within a millisecond
    reading = TickCount64();
    ASSERT_GE(reading, previous);
    previous = reading;
  }
  EXPECT_GT(reading, first);
}

TEST(Clock, SleepLastsAtLeastTheGivenTime) {
  const auto before = std::chrono::steady_clock::now();
  SleepMs(3);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3));
}
