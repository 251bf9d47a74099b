#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/LastError.h"

using namespace platform;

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
  uint32_t seenByOther = 99;
  std::thread([&] { seenByOther = GetLastError(); }).join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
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
  const std::string longText(1000, 'a');
  EXPECT_EQ(StrFormat("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(CriticalSection, RecursiveAndTryEnterFromOtherThread) {
  CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter()); // the holder may enter again
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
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
      std::lock_guard guard(section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

TEST(Clock, TickCountIsMonotonic) {
  const uint64_t before = TickCount64();
  SleepMs(1);
  EXPECT_GE(TickCount64(), before + 1);
}
