/*
 * Exercises ThvFileSystemStream on real files in a temporary directory: locking, retries, result
 * codes, reopening and encryption. A test drives one stream, two streams of the same process, or a
 * stream facing a forked child that obeys one-letter commands; for injected failures, a wrapper
 * file system sits between the stream and the real one. Two conventions run through the checks. A
 * failing transfer or Lock returns the negated error code, so -9 goes with GetErrorCode() 9, and a
 * refused Lock still raises the lock count, so it needs its Unlock as well. Waits are recorded or
 * skipped wherever a test expects a Lock to be refused.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/NvxCrypt.h"
#include "foundation/NvxStream.h"
#include "foundation/hvFileSystem.h"
#include "platform/File.h"
#include "platform/LastError.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

constexpr uint8_t kShared = fmOpenReadWrite | fmShareDenyNone; // 66, as lock and change files open
constexpr uint8_t kExclusive = fmOpenReadWrite | fmShareExclusive; // 18, as the redo log opens

using nvxtest::ReadText;
using nvxtest::WriteText;

// A retry policy that records its waits instead of sleeping.
struct RecordedWaits {
  // Holds one entry per Sleep call, in milliseconds and in order, so its size is the number of
  // waits between attempts.
  std::vector<uint32_t> waits;
  // Only the attempts and the sleep are replaced; the wait range stays at the policy's defaults.
  // The lambda keeps a pointer to this object, which must therefore stay alive and in place for as
  // long as a stream can still wait through the policy.
  TNvxLockRetryPolicy Policy(int32_t attempts) {
    TNvxLockRetryPolicy policy;
    policy.Attempts = attempts;
    policy.Sleep = [this](uint32_t ms) { waits.push_back(ms); };
    return policy;
  }
};

// A policy for streams that must not wait at all: one attempt.
TNvxLockRetryPolicy NoRetry() {
  TNvxLockRetryPolicy policy;
  policy.Attempts = 1;
  // An empty Sleep means a real sleep, so a function that does nothing is set instead.
  policy.Sleep = [](uint32_t) {};
  return policy;
}

// Gives each test its own directory with "t.net", 100 dots at offsets 0 to 99. The offsets in the
// tests rely on that size: a read of 10 bytes fits at 90 but not at 95.
class FileSystemStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs.SetRoot(dir.Path().string());
    WriteText(dir.File("t.net"), std::string(100, '.'));
  }

  // Declared before fs and so destroyed after it; the directory outlives the file system rooted in
  // it.
  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
};

// Two streams of this process on the shared file "t.net".
class TwoStreamsTest : public FileSystemStreamTest {
protected:
  void SetUp() override {
    // Has to come first: it sets the root and writes the file that both Open calls need. The modes
    // deny nothing to others, so the second Open succeeds beside the first.
    FileSystemStreamTest::SetUp();
    ASSERT_EQ(mine.Open("t.net", kShared), 0);
    ASSERT_EQ(other.Open("t.net", kShared), 0);
  }

  // Both streams work through the base fixture's fs, which is constructed before them and
  // destroyed after them.
  ThvFileSystemStream mine{fs, NoRetry()};
  ThvFileSystemStream other{fs, NoRetry()};
};

// Adds one to every byte: enough to tell encrypted bytes from plain ones.
class ShiftEncryption : public TNvxEncryption {
public:
  // Works in place. Unsigned bytes wrap, 255 to 0 here and 0 to 255 in Decrypt, so every byte
  // value survives the round trip.
  void Encrypt(void* buffer, size_t len) override {
    for (size_t i = 0; i < len; ++i) static_cast<uint8_t*>(buffer)[i] += 1;
  }
  void Decrypt(void* buffer, size_t len) override {
    for (size_t i = 0; i < len; ++i) static_cast<uint8_t*>(buffer)[i] -= 1;
  }
};

} // namespace

// ---------------------------------------------------------------------------
// Locks between processes

TEST_F(FileSystemStreamTest, LocksExcludeAnotherProcessBothWays) {
  // The child builds its own file system and stream, and the parent's stream is opened only
  // further down, so the two sides meet through the file's locks and not through a common handle.
  // A failed Open ends the child with 1, which the final Wait would show.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    ThvOSFileSystem childFs;
    childFs.SetRoot(dir.Path().string());
    ThvFileSystemStream stream(childFs, NoRetry());
    // The other spelling must reach the same file as "t.net", or the locks of the two processes
    // would not collide.
    if (stream.Open("T.NET", kShared) != 0) return 1;
    // 'w': try the whole-file lock and the slot byte; 'l': take the slot byte;
    // 'u': give it back; 'k': take the whole-file lock and keep it.
    for (char message = channel.Receive(); message != 0 && message != 'q'; message = channel.Receive()) {
      if (message == 'w') {
        const int16_t lock = stream.Lock();
        stream.Unlock();
        char buffer;
        const int16_t read = stream.Read(1, &buffer, 55, false);
        // The lock's result was saved before the read, so the 9 from GetErrorCode belongs to the
        // refused read. The Unlock in between only balances the refused Lock.
        channel.Send(lock == -9 && stream.GetErrorCode() == 9 && read == -9 && stream.IsOpen() ? 'y' : 'n');
      } else if (message == 'l') {
        channel.Send(stream.LockRegion(true, 55, 1) ? 'y' : 'n');
      } else if (message == 'u') {
        channel.Send(stream.UnlockRegion(true, 55, 1) == 1 ? 'y' : 'n');
      } else if (message == 'k') {
        // No Unlock follows: the lock stays until the child ends, which the last check of the test
        // depends on.
        channel.Send(stream.Lock() == 1 ? 'y' : 'n');
      }
    }
    return 0;
  });

  ThvFileSystemStream stream(fs, NoRetry());
  ASSERT_EQ(stream.Open("t.net", kShared), 0);
  // Two separate ranges are taken, byte 0 by Lock and byte 55 by LockRegion, so the child's Lock
  // and its Read are each refused by a different one.
  ASSERT_EQ(stream.Lock(), 1);
  ASSERT_TRUE(stream.LockRegion(true, 55, 1));
  child.Send('w');
  EXPECT_EQ(child.Receive(), 'y') << "our locks keep the other process out";
  stream.Unlock();
  ASSERT_EQ(stream.UnlockRegion(true, 55, 1), 1);

  EXPECT_FALSE(stream.IsRegionLocked(55, 1));
  child.Send('l');
  ASSERT_EQ(child.Receive(), 'y');
  EXPECT_TRUE(stream.IsRegionLocked(55, 1)) << "the other process's lock is seen";
  // Bytes 50 to 59 include the locked 55, and one overlapping byte is enough. The next two queries
  // touch its direct neighbours and must find nothing.
  EXPECT_TRUE(stream.IsRegionLocked(50, 10));
  EXPECT_FALSE(stream.IsRegionLocked(54, 1));
  EXPECT_FALSE(stream.IsRegionLocked(56, 1));
  EXPECT_FALSE(stream.LockRegion(true, 55, 1));

  char buffer[10];
  EXPECT_EQ(stream.Read(10, buffer, 50, false), -9) << "a read of a locked range is refused";
  EXPECT_EQ(stream.GetErrorCode(), 9);
  EXPECT_TRUE(stream.IsOpen()) << "and the stream stays open for a retry";
  EXPECT_EQ(stream.Write(1, "x", 55, false), -9);
  EXPECT_EQ(stream.Read(10, buffer, 40, false), 0) << "bytes beside the lock";
  // The refused write must not have changed the byte.
  EXPECT_EQ(ReadText(dir.File("t.net"))[55], '.');

  child.Send('u');
  ASSERT_EQ(child.Receive(), 'y');
  EXPECT_FALSE(stream.IsRegionLocked(55, 1));
  EXPECT_EQ(stream.Write(1, "x", 55, false), 0);

  child.Send('k');
  ASSERT_EQ(child.Receive(), 'y');
  RecordedWaits recorded;
  // Four attempts have three gaps between them, hence the three recorded waits below.
  stream.SetLockRetryPolicy(recorded.Policy(4));
  EXPECT_EQ(stream.Lock(), -9) << "the other process holds byte 0";
  EXPECT_EQ(recorded.waits.size(), 3u);
  EXPECT_EQ(stream.GetLockCount(), 1) << "a failed Lock is balanced by Unlock too";
  EXPECT_TRUE(stream.Unlock());
  EXPECT_EQ(stream.GetLockCount(), 0);

  child.Send('q');
  // Waiting for the child's end has to precede the Lock below, since its lock on byte 0 goes away
  // only then.
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(stream.Lock(), 1) << "the lock went with the other process";
  stream.Unlock();
}

TEST_F(TwoStreamsTest, TheAbortPollEndsAWaitForTheWholeFileLock) {
  ASSERT_EQ(mine.Lock(), 1);
  RecordedWaits recorded;
  other.SetLockRetryPolicy(recorded.Policy(1001));
  // The poll looks at the list that the policy's sleep fills: with 0 or 1 waits it lets the
  // retries go on, with 2 it ends them. Without it, 1001 attempts would record 1000 waits.
  other.SetAbortPoll([&] { return recorded.waits.size() >= 2; });
  EXPECT_EQ(other.Lock(), -9) << "given up at the request, not after the retries";
  EXPECT_EQ(recorded.waits.size(), 2u);
  other.Unlock();
  mine.Unlock();
  // This poll would end a wait at once, so the success below shows that it has no say while the
  // lock is free.
  other.SetAbortPoll([] { return true; });
  EXPECT_EQ(other.Lock(), 1) << "a free lock is taken without asking";
  other.Unlock();
}

TEST_F(TwoStreamsTest, TwoStreamsOfOneProcessExcludeEachOther) {
  ASSERT_EQ(mine.Lock(), 1);
  EXPECT_EQ(other.Lock(), -9);
  // Takes back the count of the refused Lock; byte 0 still belongs to the other stream, as the
  // next check shows.
  other.Unlock();
  EXPECT_TRUE(other.IsRegionLocked(0, 1));
  EXPECT_FALSE(mine.IsRegionLocked(0, 1)) << "a stream does not see its own locks";
  EXPECT_TRUE(other.LockRegion(false, 1, 3)) << "only byte 0 is taken";
  // The range from 1 with length 3 covers bytes 1, 2 and 3, so a request for byte 3 alone hits its
  // last byte.
  EXPECT_FALSE(mine.LockRegion(false, 3, 1));
  EXPECT_EQ(other.UnlockRegion(false, 1, 3), 1);
  EXPECT_EQ(other.UnlockRegion(false, 1, 3), 0) << "released already";

  EXPECT_TRUE(mine.Unlock());
  EXPECT_EQ(other.Lock(), 1);
  EXPECT_EQ(mine.Lock(), -9);
  mine.Unlock();
  other.Unlock();
}

// A stream told not to test its transfers reads and writes a range another
// handle locks; asked, it still sees that lock.
TEST_F(TwoStreamsTest, TransfersThatDoNotTestForeignLocksStillSeeThemWhenAsked) {
  ASSERT_EQ(other.Write(4, "abcd", 8, false), 0);
  ASSERT_TRUE(other.LockRegion(true, 8, 4));
  char read[4] = {};
  EXPECT_EQ(mine.Read(4, read, 8, false), -9) << "tested by default";
  mine.SetTransfersTestForeignLocks(false);
  // Offsets 9 and 10 are overwritten inside the locked range 8 to 11, turning "abcd" into "axyd".
  EXPECT_EQ(mine.Write(2, "xy", 9, false), 0);
  EXPECT_EQ(mine.Read(4, read, 8, false), 0);
  EXPECT_EQ(std::string(read, 4), "axyd");
  EXPECT_TRUE(mine.IsRegionLocked(8, 4)) << "the query itself still asks";
  EXPECT_EQ(other.UnlockRegion(true, 8, 4), 1);
  EXPECT_FALSE(mine.IsRegionLocked(8, 4));
}

TEST_F(TwoStreamsTest, NestedLocksHoldByteZeroUntilTheLastUnlock) {
  // The refused call must leave the count at 0; a negative count would upset the pairing of the
  // Locks that follow.
  EXPECT_FALSE(mine.Unlock()) << "Unlock without Lock is refused";
  EXPECT_EQ(mine.GetLockCount(), 0);

  EXPECT_EQ(mine.Lock(), 1);
  EXPECT_EQ(mine.Lock(), 1);
  EXPECT_EQ(mine.GetLockCount(), 2);
  EXPECT_TRUE(mine.Unlock());
  EXPECT_TRUE(other.IsRegionLocked(0, 1)) << "the first Unlock keeps the lock";
  EXPECT_TRUE(mine.Unlock());
  EXPECT_FALSE(other.IsRegionLocked(0, 1)) << "the second releases it";
  EXPECT_FALSE(mine.Unlock());
  EXPECT_EQ(mine.GetLockCount(), 0);
}

TEST_F(TwoStreamsTest, NestedLockAfterAFailedOneTriesAgain) {
  ASSERT_EQ(other.Lock(), 1);
  EXPECT_EQ(mine.Lock(), -9);
  EXPECT_EQ(mine.Lock(), -9) << "a nested Lock does not claim a lock that the outer one never got";
  other.Unlock();
  EXPECT_EQ(mine.Lock(), 1);
  // Two refused Locks and one granted Lock make three, so byte 0 comes free only with the third
  // Unlock, although it was really locked once.
  EXPECT_EQ(mine.GetLockCount(), 3);
  EXPECT_TRUE(other.IsRegionLocked(0, 1));
  mine.Unlock();
  mine.Unlock();
  EXPECT_TRUE(other.IsRegionLocked(0, 1));
  mine.Unlock();
  EXPECT_FALSE(other.IsRegionLocked(0, 1));
}

// ---------------------------------------------------------------------------
// Lock retries

TEST_F(FileSystemStreamTest, LockFailsAfterTheInjectedNumberOfAttempts) {
  fstest::FaultInjectingFileSystem faulty(fs);
  // With -1 the refusals do not run out: all seven attempts fail, whereas a positive number
  // refuses only that many calls.
  faulty.LockRefusals = -1;
  RecordedWaits recorded;
  // The wrapper and the recorder are declared first, so both outlive the stream that uses them.
  ThvFileSystemStream stream(faulty, recorded.Policy(7));
  ASSERT_EQ(stream.Open("t.net", kShared), 0);

  EXPECT_EQ(stream.Lock(), -9);
  EXPECT_EQ(stream.GetErrorCode(), 9);
  EXPECT_EQ(faulty.LockCalls, 7);
  ASSERT_EQ(recorded.waits.size(), 6u) << "a wait between two attempts, none after the last";
  for (uint32_t wait : recorded.waits) {
    // The bounds follow from the default policy: a minimum of 100 ms plus a spread of 100 that is
    // itself not reached, giving 100 to 199.
    EXPECT_GE(wait, 100u);
    EXPECT_LE(wait, 199u);
  }
  EXPECT_EQ(stream.GetLockCount(), 1);
  EXPECT_TRUE(stream.Unlock());
}

TEST_F(FileSystemStreamTest, LockSucceedsWhenTheRangeComesFreeWhileRetrying) {
  fstest::FaultInjectingFileSystem faulty(fs);
  faulty.LockRefusals = 3;
  RecordedWaits recorded;
  ThvFileSystemStream stream(faulty, recorded.Policy(1001));
  ASSERT_EQ(stream.Open("t.net", kShared), 0);
  EXPECT_EQ(stream.Lock(), 1);
  // The three refusals on the way leave no error behind once the fourth attempt succeeds.
  EXPECT_EQ(stream.GetErrorCode(), 0);
  EXPECT_EQ(faulty.LockCalls, 4);
  EXPECT_EQ(recorded.waits.size(), 3u);
  stream.Unlock();
}

TEST(FileSystemStreamPolicy, DefaultsTryForMinutes) {
  const TNvxLockRetryPolicy policy;
  // 1001 attempts allow 1000 waits of 100 to 199 ms, which adds up to between 100 and 199 seconds
  // before Lock gives up.
  EXPECT_EQ(policy.Attempts, 1001);
  EXPECT_EQ(policy.WaitMinMs, 100u);
  EXPECT_EQ(policy.WaitSpreadMs, 100u);
  EXPECT_FALSE(policy.Sleep) << "the thread sleeps for real";
}

TEST_F(FileSystemStreamTest, LockWithoutAFileIsRefusedForTheInvalidHandle) {
  fstest::FaultInjectingFileSystem faulty(fs);
  ThvFileSystemStream stream(faulty, NoRetry());
  EXPECT_EQ(stream.Open("missing.net", kShared), -1);
  // An invalid handle is reported as 6, apart from the 9 of a range held by someone else, so
  // callers can tell the two cases.
  EXPECT_EQ(stream.Lock(), -6);
  EXPECT_EQ(stream.GetErrorCode(), 6);
  EXPECT_EQ(faulty.LockCalls, 1) << "no retries for a handle that cannot be locked";
  EXPECT_TRUE(stream.Unlock());
}

// ---------------------------------------------------------------------------
// Failure codes and reopening

TEST_F(FileSystemStreamTest, ReadAtTheEndClosesTheFileAndTheNextReadReopensIt) {
  ThvFileSystemStream stream(fs);
  ASSERT_EQ(stream.Open("t.net", kShared), 0);
  char buffer[10];
  // Offset 95 leaves only 5 of the 10 bytes. A short read counts as a failure, not as a partial
  // success.
  EXPECT_EQ(stream.Read(10, buffer, 95, false), -2);
  EXPECT_EQ(stream.GetErrorCode(), 2);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetHandle(), kInvalidFileHandle);

  // 90 plus 10 ends exactly at the file's size of 100, which is still a full read.
  EXPECT_EQ(stream.Read(10, buffer, 90, false), 0) << "reopened with the stored name and mode";
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(std::string(buffer, 10), std::string(10, '.'));
  EXPECT_EQ(stream.GetFileName(), "t.net");
  EXPECT_EQ(stream.GetMode(), kShared);
}

TEST_F(TwoStreamsTest, AStreamHoldingLocksKeepsItsFileAfterAFailedRead) {
  ASSERT_TRUE(mine.LockRegion(true, 81, 1));
  char buffer[10];
  EXPECT_EQ(mine.Read(10, buffer, 95, false), -2);
  EXPECT_TRUE(mine.IsOpen()) << "closing would give up the lock";
  EXPECT_FALSE(other.LockRegion(true, 81, 1));
  EXPECT_EQ(mine.UnlockRegion(true, 81, 1), 1);
  // The same failing read as before; only the released lock makes the difference.
  EXPECT_EQ(mine.Read(10, buffer, 95, false), -2);
  EXPECT_FALSE(mine.IsOpen()) << "without locks the file closes as usual";
}

TEST_F(FileSystemStreamTest, FailedWritesAndResizesGiveCode3) {
  fstest::FaultInjectingFileSystem faulty(fs);
  ThvFileSystemStream stream(faulty);
  ASSERT_EQ(stream.Open("t.net", kShared), 0);

  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{3, ERROR_DISK_FULL};
  EXPECT_EQ(stream.Write(10, "0123456789", 0, false), -3);
  EXPECT_EQ(stream.GetErrorCode(), 3);
  EXPECT_FALSE(stream.IsOpen());

  // The failure before this closed the file, so the next write first reopens it. The system error
  // decides the result: a lock violation gives 9 and leaves the file open, while a full disk gave
  // 3 and closed it.
  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{0, ERROR_LOCK_VIOLATION};
  EXPECT_EQ(stream.Write(1, "x", 0, false), -9) << "a lock violation keeps the file open";
  EXPECT_TRUE(stream.IsOpen());
  faulty.WriteFault.reset();

  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{0, ERROR_LOCK_VIOLATION};
  char byte;
  EXPECT_EQ(stream.Read(1, &byte, 0, false), -9);
  EXPECT_TRUE(stream.IsOpen());
  // Any other read error maps to 2, the code that a read past the end also gives, and closes the
  // file.
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, ERROR_IO_DEVICE};
  EXPECT_EQ(stream.Read(1, &byte, 0, false), -2);
  EXPECT_FALSE(stream.IsOpen());
  faulty.ReadFault.reset();

  faulty.SetFileSizeRaises = true;
  EXPECT_EQ(stream.SetSize(10), -3) << "the exception does not pass";
  EXPECT_EQ(stream.GetErrorCode(), 3);
  EXPECT_TRUE(stream.IsOpen()) << "reopened by SetSize";
  faulty.SetFileSizeRaises = false;
  EXPECT_EQ(stream.SetSize(10), 0);
  EXPECT_EQ(stream.GetSize(), 10);
  // A size above the current 10 is accepted with result 0 but changes nothing, so SetSize cannot
  // be used to reserve space.
  EXPECT_EQ(stream.SetSize(50), 0);
  EXPECT_EQ(stream.GetSize(), 10) << "files grow by writing";
}

TEST_F(FileSystemStreamTest, FlushReachesTheFileSystemAndReportsItsFailureAsCode3) {
  fstest::FaultInjectingFileSystem faulty(fs);
  ThvFileSystemStream stream(faulty);
  ASSERT_EQ(stream.Open("t.net", kShared), 0);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, 1);
  faulty.FlushFails = true;
  EXPECT_EQ(stream.Flush(), -3);
  EXPECT_EQ(stream.GetErrorCode(), 3);
  EXPECT_FALSE(fs.FlushFileBuffers(-5)) << "an unknown handle is refused";
}

TEST_F(FileSystemStreamTest, AWriteThroughAReadOnlyHandleFailsAndCloses) {
  ThvFileSystemStream stream(fs);
  // Opening succeeds; the missing write access shows only at the first write, which reports the
  // general write code 3.
  ASSERT_EQ(stream.Open("t.net", fmOpenRead | fmShareDenyNone), 0);
  EXPECT_EQ(stream.Write(1, "x", 0, false), -3);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(ReadText(dir.File("t.net")), std::string(100, '.'));
}

TEST_F(FileSystemStreamTest, AFileThatCannotBeOpenedGivesCode1) {
  ThvFileSystemStream stream(fs);
  EXPECT_EQ(stream.Open("missing.net", kShared), -1);
  EXPECT_EQ(stream.GetErrorCode(), 1);
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetSize(), -1) << "GetSize tries to reopen and reports the code";
  char byte;
  // The reopening fails before any transfer starts, so reading, writing and resizing all report 1
  // here instead of their own codes 2 and 3.
  EXPECT_EQ(stream.Read(1, &byte, 0, false), -1);
  EXPECT_EQ(stream.Write(1, "x", 0, false), -1);
  EXPECT_EQ(stream.SetSize(0), -1);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_FALSE(stream.IsRegionLocked(0, 1));
  EXPECT_FALSE(stream.LockRegion(true, 0, 1));

  WriteText(dir.File("missing.net"), "now here");
  // The failed Open had kept the name, so GetSize can open the file now and finds the 8 bytes of
  // "now here".
  EXPECT_EQ(stream.GetSize(), 8) << "the stored name is opened once the file exists";
}

TEST_F(FileSystemStreamTest, NamesLongerThan255BytesAreRefusedNotCut) {
  // One byte above the limit of 255; the cut name sits exactly on it.
  const std::string longName(256, 'n');
  const std::string cut = longName.substr(0, 255);
  ThvFileSystemStream stream(fs);
  EXPECT_EQ(stream.CreateFile(longName, kShared), -3);
  EXPECT_EQ(fs.GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_FALSE(fs.FileExists(cut)) << "no file under a cut name";
  EXPECT_EQ(stream.Open(longName, kShared), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  // Unlike the name of a missing file, a name that is too long is not stored, so the later GetSize
  // has nothing to reopen and gives -1.
  EXPECT_EQ(stream.GetFileName(), "");

  WriteText(dir.File(cut), "cut");
  EXPECT_EQ(stream.Open(longName, kShared), -1) << "not even when the cut name exists";
  EXPECT_EQ(stream.GetSize(), -1);
  EXPECT_EQ(stream.Open(cut, kShared), 0) << "255 bytes are allowed";
}

TEST_F(FileSystemStreamTest, CreateFileCutsAnExistingFileAndOpensItWithTheMode) {
  ThvFileSystemStream stream(fs);
  ASSERT_EQ(stream.CreateFile("t.net", kExclusive), 0);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.GetMode(), kExclusive);
  ThvFileSystemStream other(fs);
  EXPECT_EQ(other.Open("t.net", kShared), -1) << "opened without sharing";
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);

  // Puts content back, so that the size of 0 after the second CreateFile proves a new cut.
  ASSERT_EQ(stream.Write(4, "abcd", 0, false), 0);
  ASSERT_EQ(stream.CreateFile("t.net", kShared), 0) << "the stream's own earlier handle is closed first";
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(other.Open("t.net", kShared), 0);
  // The stream gives up its own handle before it tries to create, so this failure leaves it closed
  // while the other stream keeps the file.
  EXPECT_EQ(stream.CreateFile("t.net", kShared), -3) << "open elsewhere: not cut";
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileSystemStreamTest, DeleteFileNeedsTheFileClosed) {
  ThvFileSystemStream stream(fs);
  ASSERT_EQ(stream.Open("t.net", kShared), 0);
  EXPECT_EQ(stream.DeleteFile(), -3) << "the stream's own handle holds it";
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(fs.FileExists("t.net"));
  stream.Close();
  // Close keeps the stored name, which is how DeleteFile still knows its file. The second call
  // fails because the file is gone.
  EXPECT_EQ(stream.DeleteFile(), 0);
  EXPECT_FALSE(fs.FileExists("t.net"));
  EXPECT_EQ(stream.DeleteFile(), -3);
}

TEST_F(FileSystemStreamTest, DestroyingTheStreamClosesItsFile) {
  {
    ThvFileSystemStream stream(fs);
    ASSERT_EQ(stream.Open("t.net", kShared), 0);
    // Left without an Unlock on purpose of the check: the destructor alone has to give up both the
    // handle and the lock.
    ASSERT_EQ(stream.Lock(), 1);
  }
  ThvFileSystemStream stream(fs, NoRetry());
  // Opening without sharing would fail if the first stream's handle were still open.
  EXPECT_EQ(stream.Open("t.net", kExclusive), 0) << "no handle left behind";
  EXPECT_EQ(stream.Lock(), 1) << "and no lock";
  stream.Unlock();
}

TEST_F(TwoStreamsTest, CloseKeepsTheLockBalanceButNotTheLock) {
  ASSERT_EQ(mine.Lock(), 1);
  EXPECT_EQ(mine.Close(), 0);
  EXPECT_EQ(mine.GetLockCount(), 1);
  EXPECT_FALSE(other.IsRegionLocked(0, 1)) << "a closed handle holds no locks";
  // Lock reopens the file and takes byte 0 anew. The count goes from 1 to 2, so two Unlocks are
  // needed before the byte is free.
  EXPECT_EQ(mine.Lock(), 1) << "a nested Lock takes the lock again";
  EXPECT_TRUE(other.IsRegionLocked(0, 1));
  mine.Unlock();
  mine.Unlock();
  EXPECT_FALSE(other.IsRegionLocked(0, 1));
}

// ---------------------------------------------------------------------------
// Encryption

TEST_F(FileSystemStreamTest, EncryptsOnWriteAndDecryptsOnReadWhenAsked) {
  ShiftEncryption shift;
  ThvFileSystemStream stream(fs);
  // The stream is handed a pointer, so the encryption object is declared before it and outlives
  // it.
  stream.SetEncryption(&shift);
  ASSERT_EQ(stream.Open("t.net", kShared), 0);

  const char plain[] = "abc";
  EXPECT_EQ(stream.Write(3, plain, 0, true), 0);
  EXPECT_STREQ(plain, "abc") << "the caller's bytes stay as they are";
  EXPECT_EQ(stream.WritePlain(3, plain, 3), 0);
  // The first three bytes went through the encryption, "abc" becoming "bcd"; WritePlain put the
  // next three down unchanged although an encryption was set.
  EXPECT_EQ(ReadText(dir.File("t.net")).substr(0, 6), "bcdabc");

  // The fourth byte stays zero and ends the string for the comparisons, since each read fills only
  // three.
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(3, buffer, 0, true), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(stream.Read(3, buffer, 0, false), 0);
  EXPECT_STREQ(buffer, "bcd");

  stream.SetEncryption(nullptr);
  EXPECT_EQ(stream.Write(3, plain, 0, true), 0) << "without an encryption nothing is encrypted";
  EXPECT_EQ(ReadText(dir.File("t.net")).substr(0, 3), "abc");
}
