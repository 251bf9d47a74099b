// The lock file and change file between processes: a forked helper runs a
// session and answers the test's commands, one byte each.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "storage/NvxLocks.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

namespace locktest {
namespace {

// Commands of the helper session, and what it answers.
constexpr char kReadLock = 'r';       // request a read lock, no wait: '1' or '0'
constexpr char kReleaseRead = 'R';    // give the read lock up: 'k'
constexpr char kWriteLock = 'w';      // request a write lock, no wait: '1' or '0'
constexpr char kHasChanged = 'h';     // '1' or '0'
constexpr char kLockRecord7 = 'l';    // '1' or '0'
constexpr char kAppendChange = 'a';   // appends (deleted 2, moved 5): 'k'
constexpr char kReadChanges = 'm';    // each unread entry as two bytes (deleted, moved), then '.'
constexpr char kDie = 'K';            // SIGKILL, no clean-up of any kind
constexpr char kQuit = 'q';           // close the session and end

// A helper process with one session on "kunden" below root. It first answers
// '0' + its slot index.
std::function<int(nvxtest::ChildChannel&)> HelperSession(std::string root, uint32_t id) {
  return [root = std::move(root), id](nvxtest::ChildChannel& channel) {
    ThvOSFileSystem fs;
    fs.SetRoot(root);
    FakeClock clock;
    TNvxLockFile session(fs, clock.Timing());
    session.SetIdentity(id);
    session.SetSessionName("Helfer");
    session.Attach("kunden", false);
    session.SetLastSeenCounter(session.GetChangeCounter()); // as a table does once it has read the table
    channel.Send(static_cast<char>('0' + session.GetSlotIndex()));
    auto answer = [&](bool value) { channel.Send(value ? '1' : '0'); };
    for (;;) {
      switch (channel.Receive()) {
      case kReadLock: answer(session.RequestTableLock(0, 1, true)); break;
      case kReleaseRead: session.ReleaseTableLockLocked(1, 0), channel.Send('k'); break;
      case kWriteLock: answer(session.RequestTableLock(0, 2, true)); break;
      case kHasChanged: answer(session.HasChanged()); break;
      case kLockRecord7: answer(session.LockRecord(7)); break;
      case kAppendChange: session.AppendChange(5, 2), channel.Send('k'); break;
      case kReadChanges: {
        int32_t moved = 0, deleted = 0;
        while (session.ReadChange(moved, deleted)) {
          channel.Send(static_cast<char>(deleted));
          channel.Send(static_cast<char>(moved));
        }
        channel.Send('.');
        break;
      }
      case kDie: raise(SIGKILL); break;
      default: session.Close(); return 0; // kQuit, or the test has gone
      }
    }
  };
}

class LockFileProcessTest : public ::testing::Test {
protected:
  void SetUp() override { fs.SetRoot(dir.Path().string()); }

  std::unique_ptr<TNvxLockFile> Session(uint32_t id) {
    auto session = std::make_unique<TNvxLockFile>(fs, clock.Timing());
    session->SetIdentity(id);
    session->Attach("kunden", false);
    return session;
  }

  std::string Root() const { return dir.Path().string(); }
  Bytes LockBytes() const { return ReadAllBytes(dir.File("kunden.net")); }

  // What the helper answers to a command.
  static char Ask(nvxtest::ForkedChild& child, char command) {
    child.Send(command);
    return child.Receive();
  }

  static std::vector<std::pair<int, int>> ChangesOf(TNvxLockFile& session) {
    std::vector<std::pair<int, int>> changes;
    int32_t moved = 0, deleted = 0;
    while (session.ReadChange(moved, deleted)) changes.emplace_back(deleted, moved);
    return changes;
  }

  static std::vector<std::pair<int, int>> ChangesOf(nvxtest::ForkedChild& child) {
    std::vector<std::pair<int, int>> changes;
    child.Send(kReadChanges);
    for (char deleted; (deleted = child.Receive()) != '.' && deleted != 0;) changes.emplace_back(deleted, child.Receive());
    return changes;
  }

  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
  FakeClock clock;
};

using Changes = std::vector<std::pair<int, int>>;

TEST_F(LockFileProcessTest, SlotsReadUpgradeAndWriteLocksAcrossProcesses) {
  auto mine = Session(1);
  nvxtest::ForkedChild helper(HelperSession(Root(), 2));
  ASSERT_EQ(helper.Receive(), '1') << "the helper takes slot 1";
  EXPECT_EQ(Int16At(LockBytes(), 24), 2) << "two live sessions";

  ASSERT_EQ(Ask(helper, kReadLock), '1');
  ASSERT_TRUE(mine->RequestTableLock(0, 1, true));
  EXPECT_EQ(Int16At(LockBytes(), 16), 2);

  // The upgrade waits; while it waits the helper gives its read lock up.
  clock.OnSleep = [&] {
    if (clock.Sleeps == 1) {
      EXPECT_EQ(Ask(helper, kReleaseRead), 'k');
    }
  };
  EXPECT_TRUE(mine->RequestTableLock(1, 2, false));
  EXPECT_EQ(clock.Sleeps, 1);
  EXPECT_EQ(Int16At(LockBytes(), 16), -1);

  EXPECT_EQ(Ask(helper, kReadLock), '0') << "no reader beside a writer";
  EXPECT_EQ(Ask(helper, kWriteLock), '0');
  EXPECT_EQ(Ask(helper, kHasChanged), '0');
  mine->ReleaseTableLockLocked(2, 0);
  EXPECT_EQ(Ask(helper, kHasChanged), '1') << "giving up the write lock advanced the counter";
  EXPECT_EQ(Ask(helper, kWriteLock), '1');
  EXPECT_FALSE(mine->RequestTableLock(0, 1, true));

  helper.Send(kQuit);
  EXPECT_EQ(helper.Wait(), 0);
  mine->Close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("kunden.net"))) << "the last session deleted it";
}

TEST_F(LockFileProcessTest, AKilledHolderIsFoundDeadAndItsLocksAreRecountedOut) {
  auto mine = Session(1);
  int deadSessionCalls = 0;
  mine->SetDeadSessionCallback([&] { ++deadSessionCalls; });
  {
    nvxtest::ForkedChild helper(HelperSession(Root(), 2));
    ASSERT_EQ(helper.Receive(), '1');
    ASSERT_EQ(Ask(helper, kReadLock), '1');
    ASSERT_EQ(Ask(helper, kLockRecord7), '1');
    EXPECT_FALSE(mine->LockRecord(7)) << "held by a living session";
    EXPECT_EQ(deadSessionCalls, 0);
    helper.Send(kDie);
    EXPECT_EQ(helper.Wait(), -1) << "killed, not ended";
  }
  EXPECT_EQ(Int16At(LockBytes(), 16), 1) << "the dead reader's lock is still on record";
  const int64_t counter = mine->GetChangeCounter();

  // The write lock is refused for its retries; the scan that follows finds
  // the dead session, clears its slot, and the lock is granted.
  clock.Sleeps = 0;
  EXPECT_TRUE(mine->RequestTableLock(0, 2, false));
  EXPECT_EQ(clock.Sleeps, 3);
  EXPECT_EQ(deadSessionCalls, 1);
  const Bytes after = LockBytes();
  EXPECT_EQ(Int16At(after, 16), -1);
  EXPECT_EQ(Int16At(after, 24), 1);
  EXPECT_EQ(Int32At(after, SlotOffset(1)), 0) << "the dead slot is cleared";
  EXPECT_EQ(mine->GetChangeCounter(), counter) << "a dead reader changed nothing";
  EXPECT_TRUE(mine->LockRecord(7));

  auto next = Session(3);
  EXPECT_EQ(next->GetSlotIndex(), 1) << "the slot is taken again";
}

// A writer killed while it holds the write lock may have written its changes
// to the table's files: clearing its slot advances the change counter, so that
// every other session reads the table again before it writes.
TEST_F(LockFileProcessTest, AKilledWriterMakesEveryOtherSessionReadTheTableAgain) {
  auto mine = Session(1);
  auto other = Session(3);
  for (TNvxLockFile* session : {mine.get(), other.get()}) session->SetLastSeenCounter(session->GetChangeCounter());
  const int64_t counter = mine->GetChangeCounter();
  {
    nvxtest::ForkedChild helper(HelperSession(Root(), 2));
    ASSERT_EQ(helper.Receive(), '2');
    ASSERT_EQ(Ask(helper, kWriteLock), '1');
    helper.Send(kDie);
    EXPECT_EQ(helper.Wait(), -1);
  }
  EXPECT_FALSE(mine->HasChanged()) << "nobody knows yet";
  EXPECT_TRUE(mine->RequestTableLock(0, 1, false)) << "granted once the scan has cleared the dead writer";
  EXPECT_EQ(mine->GetChangeCounter(), counter + 1);
  EXPECT_EQ(Int32At(LockBytes(), 6), int32_t(counter + 1));
  EXPECT_TRUE(mine->HasChanged()) << "the session that cleared the slot reads the table again";
  EXPECT_TRUE(other->HasChanged());
}

TEST_F(LockFileProcessTest, ChangeEntriesReachEveryOtherSessionOnceAndNeverTheWriter) {
  auto first = Session(1);
  auto second = Session(2);
  nvxtest::ForkedChild helper(HelperSession(Root(), 3));
  ASSERT_EQ(helper.Receive(), '2');

  first->AppendChange(10, 3);
  first->AppendChange(9, 9);
  EXPECT_EQ(ChangesOf(*second), (Changes{{3, 10}, {9, 9}}));
  EXPECT_EQ(ChangesOf(helper), (Changes{{3, 10}, {9, 9}}));
  EXPECT_EQ(ChangesOf(*first), Changes{}) << "the writer reads none of its own";
  EXPECT_EQ(ChangesOf(*second), Changes{}) << "each entry once";
  EXPECT_EQ(ChangesOf(helper), Changes{});

  ASSERT_EQ(Ask(helper, kAppendChange), 'k');
  EXPECT_EQ(ChangesOf(*first), (Changes{{2, 5}}));
  EXPECT_EQ(ChangesOf(*second), (Changes{{2, 5}}));
  EXPECT_EQ(ChangesOf(helper), Changes{});
  helper.Send(kQuit);
  EXPECT_EQ(helper.Wait(), 0);
}

} // namespace
} // namespace locktest
