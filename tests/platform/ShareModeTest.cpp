/*
 * Checks that File, DeleteFile and RenameFile keep Windows sharing rules, both within one process
 * and between two. The single-process tests open a file twice or try to delete it while it is
 * open. The others fork a child that holds the file, or that races with the test. A child that
 * holds the file reports over its channel once it is open, and the racing ones start together
 * through a SharedCounter. That counter has to exist before the fork so that both sides see the
 * same memory.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <stdexcept>

#include "platform/File.h"
#include "platform/FileOps.h"
#include "platform/LastError.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

using nvxtest::ReadText;
using nvxtest::WriteText;

// Looks for exactly this spelling, so it can tell a.dat from A.DAT after a rename.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A counter in memory that a forked child shares with the test.
class SharedCounter {
public:
  // An anonymous shared mapping stays common to both processes after a fork, where ordinary memory
  // would be copied. The three atomics are built in place in it: the holders, the violations and
  // the arrivals at the meeting point.
  SharedCounter()
      : memory_(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
    if (memory_ == MAP_FAILED) throw std::runtime_error("no shared memory");
    value_ = static_cast<std::atomic<int>*>(memory_);
    for (int i = 0; i < 3; ++i) new (&value_[i]) std::atomic<int>(0);
  }
  ~SharedCounter() { munmap(memory_, kSize); }
  std::atomic<int>& holders() { return value_[0]; }
  std::atomic<int>& violations() { return value_[1]; }
  // Both processes call this and go on together.
  void MeetTheOther() {
    // The arrival count never goes down, so one SharedCounter serves for a single meeting. The
    // loop spins until both sides have come, and would not end if the other process had never
    // started.
    value_[2].fetch_add(1);
    while (value_[2].load() < 2) {
    }
  }

private:
  static constexpr size_t kSize = sizeof(std::atomic<int>) * 3;

  void* memory_;
  std::atomic<int>* value_;
};

} // namespace

// Two opens agree only if each one's sharing mode allows the other's access, so the order can
// matter. A reader that denies writing keeps out a later writer, and a writer already there keeps
// out a later reader that denies writing. Two writers that both deny reading get along, because
// neither reads.
TEST(ShareMode, OpensConflictAsOnWindows) {
  struct Case {
    uint32_t first;
    uint32_t second;
    bool secondOpens;
  } cases[] = {
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false}, // second writes
      {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false}, // first writes
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyRead, true},
      {fmOpenWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyNone, fmOpenWrite | fmShareDenyRead, false}, // first reads
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
  };
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteText(path, "x");
  for (const Case& c : cases) {
    // Both files close at the end of each round, so no case affects the next.
    File first = File::Open(path, c.first);
    ASSERT_TRUE(first.IsOpen()) << std::hex << c.first;
    File second = File::Open(path, c.second);
    EXPECT_EQ(second.IsOpen(), c.secondOpens) << std::hex << c.first << " then " << c.second;
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
}

TEST(ShareMode, ExclusiveOpenInAnotherProcessKeepsEveryOpenOut) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteText(path, "x");
  // The child opens the file, reports 'o' or 'n', and then blocks in Receive(), which keeps the
  // file open while the parent tries its own opens.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    File file = File::Open(path, fmOpenRead | fmShareExclusive);
    channel.Send(file.IsOpen() ? 'o' : 'n');
    channel.Receive();
    return 0;
  });
  // Waiting for the 'o' makes sure that the child holds the file before the first attempt.
  ASSERT_EQ(child.Receive(), 'o');
  for (uint32_t mode :
       {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareExclusive}) {
    EXPECT_FALSE(File::Open(path, mode).IsOpen()) << std::hex << mode;
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  // Only after the child has ended is the file certain to be closed, so the last open comes after
  // this.
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(File::Open(path, fmOpenRead | fmShareExclusive).IsOpen()) << "free once the other process closed it";
}

TEST(ShareMode, FileOpenInAnotherProcessCannotBeCreatedDeletedOrRenamed) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.net");
  const std::string other = dir.File("u.net");
  WriteText(path, "session slots");
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    // Even an open that denies nothing blocks creating, deleting and renaming.
    File file = File::Open(path, fmOpenReadWrite | fmShareDenyNone); // shares everything
    channel.Send(file.IsOpen() ? 'o' : 'n');
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');

  EXPECT_FALSE(File::Create(path).IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(RenameFile(path, other));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // A refused Create must not have emptied the file before it noticed the conflict.
  EXPECT_EQ(ReadText(path), "session slots") << "the file stays as it was";
  EXPECT_FALSE(Exists(other));

  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(RenameFile(path, other));
  EXPECT_TRUE(DeleteFile(other));
  EXPECT_FALSE(Exists(other));
}

TEST(ShareMode, OwnOpenHandleBlocksDeleteAsOnWindows) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.mov");
  WriteText(path, "x");
  File file = File::Open(path, fmOpenReadWrite | fmShareDenyNone);
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The same call succeeds once the handle is closed, so the handle alone was what blocked it.
  file.Close();
  EXPECT_TRUE(DeleteFile(path));
}

TEST(ShareMode, RenameNeverReplacesAnExistingFile) {
  nvxtest::TempDir dir;
  WriteText(dir.File("a.dat"), "A");
  WriteText(dir.File("b.dat"), "B");
  EXPECT_FALSE(RenameFile(dir.File("a.dat"), dir.File("b.dat")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(RenameFile(dir.File("a.dat"), dir.File("B.DAT"))) << "another case of an existing name";
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadText(dir.File("a.dat")), "A");
  EXPECT_EQ(ReadText(dir.File("b.dat")), "B");

  // The new name matches only the source file itself, so it does not count as an existing target.
  EXPECT_TRUE(RenameFile(dir.File("a.dat"), dir.File("A.DAT"))) << "changing only the case";
  EXPECT_EQ(ReadText(dir.File("A.DAT")), "A");
  EXPECT_FALSE(Exists(dir.File("a.dat")));
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0777), 0);
  // "SUB" finds the folder "sub", so the file lands there and no second folder is needed.
  EXPECT_TRUE(RenameFile(dir.File("A.DAT"), dir.File("SUB\\c.dat"))) << "into another folder";
  EXPECT_EQ(ReadText(dir.File("sub/c.dat")), "A");
  EXPECT_FALSE(RenameFile(dir.File("missing.dat"), dir.File("d.dat")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Two processes open the same file exclusively as fast as they can: at no moment
// may both hold it.
TEST(ShareMode, SimultaneousExclusiveOpensNeverBothSucceed) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteText(path, "x");
  SharedCounter counter;
  constexpr int kRounds = 2000;
  // A side that has not held the file yet goes on trying, so that scheduling
  // alone cannot keep it out; the bound still fails a side that never gets in.
  constexpr int kMaxRounds = 100 * kRounds;
  // Runs in both processes and returns how often this side got the file. It makes 2000 attempts,
  // and up to 200000 while it has had no success.
  const auto hammer = [&] {
    counter.MeetTheOther();
    int opened = 0;
    char byte;
    for (int i = 0; i < kRounds || (opened == 0 && i < kMaxRounds); ++i) {
      File file = File::Open(path, fmOpenReadWrite | fmShareExclusive);
      if (!file.IsOpen()) continue;
      ++opened;
      // fetch_add returns the count before the addition, so anything but 0 means that the other
      // side holds the file too.
      if (counter.holders().fetch_add(1) != 0) counter.violations().fetch_add(1);
      file.Read(&byte, 1, 0); // hold the file a little while
      file.Write(&byte, 1, 0);
      // Counted down while the file is still open; it closes at the end of the loop body. After
      // the close, the other side could get in before the count fell and be taken for a violation.
      counter.holders().fetch_sub(1);
    }
    return opened;
  };
  // The child has its own copy of ordinary variables, so it reports through its exit status
  // whether it ever got the file.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) { return hammer() > 0 ? 0 : 1; });
  // Must pass before hammer() runs here, as MeetTheOther() would otherwise wait forever.
  ASSERT_TRUE(child.Started());
  const int opened = hammer();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_GT(opened, 0);
  EXPECT_EQ(counter.violations().load(), 0);
}

// One process deletes and creates the file over and over while another opens
// it: an open that succeeds always holds the file that the name reaches.
TEST(ShareMode, OpenNeverHoldsAFileDeletedUnderIt) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("t.net");
  WriteText(path, "x");
  SharedCounter counter;
  constexpr int kRounds = 3000;
  // A delete fails while the parent has the file open, and the child then goes on to the next
  // round. It creates the file again only after a delete that worked.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
    counter.MeetTheOther();
    for (int i = 0; i < kRounds; ++i)
      if (DeleteFile(path)) File::Create(path);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  counter.MeetTheOther();
  int violations = 0;
  for (int i = 0; i < kRounds; ++i) {
    File file = File::Open(path, fmOpenReadWrite | fmShareDenyNone);
    // Expected now and then: the name may be missing for a moment between delete and create.
    if (!file.IsOpen()) continue;
    struct stat opened, named;
    // Checked three times while the file is held, since the name must go on reaching it for as
    // long as it is open.
    for (int check = 0; check < 3; ++check) {
      // No links left means that the open file was deleted. A different inode means that the name
      // now leads to a newly created file.
      if (fstat(file.Descriptor(), &opened) != 0 || opened.st_nlink == 0 || stat(path.c_str(), &named) != 0 ||
          named.st_ino != opened.st_ino)
        ++violations;
    }
  }
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(violations, 0);
}
