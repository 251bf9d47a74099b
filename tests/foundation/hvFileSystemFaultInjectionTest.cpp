// The fault-injecting file system that the crash tests stand on: it must lose
// exactly what a real power loss loses, fail exactly the calls asked for, and
// run out of space where told. A fault here would let a crash test pass over
// a real fault, so each rule is checked against the bytes on the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/hvFileSystem.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/LastError.h"
#include "tests/foundation/FileSystemTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using fstest::FaultInjectingFileSystem;
using fstest::FsCall;
using namespace platform;

namespace {

// Shares everything, since tests open a file again while a handle to it is still held, as the Open
// case of CallFaults does with a.dat.
constexpr uint32_t kReadWrite = fmOpenReadWrite | fmShareDenyNone;

// Stacks the fault-injecting file system on a real one that is rooted in a temporary folder. Tests
// change files through fs and then compare what a loss left in that folder.
class PowerLossTest : public ::testing::Test {
protected:
  void SetUp() override { os.SetRoot(dir.Path().string()); }

  // Both helpers go past fs straight to the folder, so they still answer after a power loss, when
  // calls through fs fail.
  bool OnDisk(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }
  std::string Disk(const std::string& name) const { return nvxtest::ReadText(dir.File(name)); }

  // Writes Text at Position through a new handle and closes it; Sync flushes first.
  void WriteAt(const std::string& name, int64_t position, const std::string& text, bool sync) {
    // A failing ASSERT in this helper returns from the helper only; the test that called it runs
    // on, with the failure recorded.
    const ThvFileHandle h = fs.OpenFile(name, kReadWrite);
    ASSERT_GE(h, 0) << name;
    ASSERT_EQ(fs.Write(h, text.data(), position, static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    if (sync) {
      ASSERT_TRUE(fs.FlushFileBuffers(h));
    }
    fs.CloseFile(h);
  }

  // Creates the file with Text, syncs it and its folder.
  void CreateDurable(const std::string& name, const std::string& text) {
    // A durable file needs two syncs: the flush makes its bytes last, the sync of its folder makes
    // its name last. With the second left out, the file would be gone after a loss, as new.dat is
    // in NamesSurviveOnlyWhenTheirFolderWasSynced.
    const ThvFileHandle h = fs.CreateFile(name);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs.Write(h, text.data(), 0, static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    ASSERT_TRUE(fs.FlushFileBuffers(h));
    fs.CloseFile(h);
    ASSERT_TRUE(fs.SyncDirectoryOf(name));
  }

  // The order matters: fs is built from os, so os has to come first, and members are destroyed in
  // reverse, so the folder outlives both file systems.
  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  FaultInjectingFileSystem fs{os};
};

// The synced write makes the durable content 01ab456789. The two later writes change bytes 6 to 9
// and grow the file to 14 bytes; the loss has to take back both the bytes and the growth.
TEST_F(PowerLossTest, WritesAfterTheLastSyncAreLostAndSyncedOnesStay) {
  CreateDurable("a.dat", "0123456789");
  WriteAt("a.dat", 2, "ab", true);    // synced
  WriteAt("a.dat", 6, "XYZW", false); // not synced
  WriteAt("a.dat", 10, "tail", false);
  EXPECT_EQ(Disk("a.dat"), "01ab45XYZWtail") << "the disk holds what was written until the power fails";
  fs.PowerLoss();
  EXPECT_EQ(Disk("a.dat"), "01ab456789");
}

// The flush between the cuts makes 6 bytes the durable length. The second cut to 2 is undone, so
// bytes 2 to 5 have to come back with their old content.
TEST_F(PowerLossTest, ASyncedCutStaysAndAnUnsyncedOneIsUndone) {
  CreateDurable("a.dat", "0123456789");
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  fs.SetFileSize(h, 6);
  ASSERT_TRUE(fs.FlushFileBuffers(h));
  fs.SetFileSize(h, 2);
  fs.CloseFile(h);
  fs.PowerLoss();
  EXPECT_EQ(Disk("a.dat"), "012345");
}

TEST_F(PowerLossTest, NamesSurviveOnlyWhenTheirFolderWasSynced) {
  CreateDurable("kept.dat", "kept");
  CreateDurable("old.dat", "old");
  CreateDurable("gone.dat", "gone");

  // Created and synced, but its folder not: the name is lost.
  const ThvFileHandle h = fs.CreateFile("new.dat");
  ASSERT_EQ(fs.Write(h, "new", 0, 3), 3);
  ASSERT_TRUE(fs.FlushFileBuffers(h));
  fs.CloseFile(h);
  // No folder sync follows the rename or the delete, so the loss undoes both: old.dat gets its
  // name back and gone.dat its content.
  ASSERT_TRUE(fs.RenameFile("old.dat", "moved.dat"));
  ASSERT_TRUE(fs.DeleteFile("gone.dat"));
  fs.PowerLoss();

  EXPECT_FALSE(OnDisk("new.dat"));
  EXPECT_TRUE(OnDisk("old.dat"));
  EXPECT_FALSE(OnDisk("moved.dat"));
  EXPECT_EQ(Disk("old.dat"), "old");
  EXPECT_EQ(Disk("gone.dat"), "gone");
  EXPECT_EQ(Disk("kept.dat"), "kept");
}

// The name comes from the folder sync and the content from the last flush. The write of "lost"
// goes over the first four bytes under the new name and is taken back, which shows that the synced
// content follows the file through its rename.
TEST_F(PowerLossTest, ASyncedFolderKeepsTheRenameWithTheSyncedContent) {
  CreateDurable("old.dat", "old");
  WriteAt("old.dat", 3, "+synced", true);
  ASSERT_TRUE(fs.RenameFile("old.dat", "new.dat"));
  ASSERT_TRUE(fs.SyncDirectory(""));
  WriteAt("new.dat", 0, "lost", false);
  fs.PowerLoss();
  EXPECT_FALSE(OnDisk("old.dat"));
  EXPECT_EQ(Disk("new.dat"), "old+synced");
}

// The reverse of a flushed file in an unsynced folder: here the name is durable and the data is
// not, so the file is there with length 0.
TEST_F(PowerLossTest, ACreatedFileWhoseDataWasNeverSyncedIsEmpty) {
  const ThvFileHandle h = fs.CreateFile("new.dat");
  ASSERT_EQ(fs.Write(h, "data", 0, 4), 4);
  ASSERT_TRUE(fs.SyncDirectory(""));
  fs.CloseFile(h);
  fs.PowerLoss();
  ASSERT_TRUE(OnDisk("new.dat"));
  EXPECT_EQ(Disk("new.dat"), "");
}

TEST_F(PowerLossTest, AFileFirstSeenCountsAsDurable) {
  // Written beside fs, which therefore sees the file first when WriteAt opens it. The content it
  // has at that moment is what a loss goes back to.
  nvxtest::WriteText(dir.File("before.dat"), "before");
  WriteAt("before.dat", 0, "B", false);
  fs.PowerLoss();
  EXPECT_EQ(Disk("before.dat"), "before");
}

TEST_F(PowerLossTest, AfterTheLossEveryCallFailsUntilRestart) {
  CreateDurable("a.dat", "abc");
  // This handle stays open across the loss, so the calls below fail on a handle that was good a
  // moment before.
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  fs.PowerLoss();
  EXPECT_TRUE(fs.IsDown());
  EXPECT_EQ(fs.Write(h, "x", 0, 1), -1);
  char byte;
  EXPECT_EQ(fs.Read(h, &byte, 0, 1), -1);
  EXPECT_FALSE(fs.FlushFileBuffers(h));
  EXPECT_LT(fs.OpenFile("a.dat", kReadWrite), 0);
  EXPECT_FALSE(fs.DeleteFile("a.dat"));
  // The size call has no error value to return; it reports failure by throwing.
  EXPECT_THROW(fs.GetFileSize(h), platform::Exception);
  fs.CloseFile(h); // the handle went with the power: closing it is quiet

  fs.Restart();
  EXPECT_FALSE(fs.IsDown());
  EXPECT_EQ(nvxtest::GetFile(fs, "a.dat"), "abc");
  // The lost handle's share marks are gone: the file can be replaced.
  EXPECT_GE(fs.CreateFile("a.dat"), 0);
}

TEST_F(PowerLossTest, ALossAtAChosenChangeStopsThatCall) {
  CreateDurable("a.dat", "....");
  // PowerLossAt takes a position in the running count of changes, and CreateDurable has already
  // added to that count, so the target is worked out from here. Opening the file does not count,
  // as the numbering below shows.
  const int64_t start = fs.Changes();
  fs.PowerLossAt(start + 3);
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  EXPECT_EQ(fs.Write(h, "1", 0, 1), 1);  // change 1
  EXPECT_TRUE(fs.FlushFileBuffers(h));   // change 2
  EXPECT_EQ(fs.Write(h, "2", 1, 1), -1); // change 3: the power fails
  EXPECT_TRUE(fs.IsDown());
  // The first write was flushed by change 2 and stays. The write at which the power failed leaves
  // nothing behind.
  EXPECT_EQ(Disk("a.dat"), "1...");
}

TEST_F(PowerLossTest, ATornWriteAtTheLossKeepsWholeSectorsWhenUnsyncedDataSurvives) {
  CreateDurable("a.dat", std::string(2048, '.'));
  // Full survival keeps unsynced data through the loss; otherwise the torn part of the write would
  // be taken back and could not be seen.
  fs.UnsyncedSurvival = 1.0;
  // The very next change fails, with one sector of it reaching the disk. The write starts at byte
  // 100 and the first sector ends at 512, so 412 of its 1000 bytes arrive.
  fs.PowerLossAt(fs.Changes() + 1, 1);
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  const std::string text(1000, 'x');
  EXPECT_EQ(fs.Write(h, text.data(), 100, 1000), -1);
  const std::string disk = Disk("a.dat");
  EXPECT_EQ(disk.substr(100, 412), std::string(412, 'x')) << "up to the first sector boundary";
  EXPECT_EQ(disk.substr(512, 600), std::string(600, '.'));
}

TEST_F(PowerLossTest, SurvivingUnsyncedDataIsDecidedSectorBySector) {
  CreateDurable("a.dat", std::string(64 * 512, '.'));
  fs.UnsyncedSurvival = 0.5;
  // A fixed seed, so that the draw does not differ from run to run.
  fs.Seed = 7;
  WriteAt("a.dat", 0, std::string(64 * 512, 'x'), false);
  fs.PowerLoss();
  const std::string disk = Disk("a.dat");
  int kept = 0;
  for (size_t sector = 0; sector < 64; ++sector) {
    const std::string piece = disk.substr(sector * 512, 512);
    // Comparing the full 512 bytes rules out a sector that is partly old and partly new.
    ASSERT_TRUE(piece == std::string(512, 'x') || piece == std::string(512, '.')) << "sector " << sector;
    kept += piece[0] == 'x';
  }
  // Both bounds are needed: 0 or 64 kept sectors would also come from one decision for the entire
  // write.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 64);
}

// ---- faults by kind and count

struct CallCase {
  // One row for each kind of call. The lambdas capture nothing, so they convert to the plain
  // function pointer.
  const char* name;
  FsCall call;
  // Makes one call of the kind; true when it succeeded.
  bool (*make)(ThvFileSystem& fs, ThvFileHandle h);
};

// Each make turns its call's own sign of failure, be it a negative handle, a short count, false or
// an exception, into one bool. The rows rely on a.dat and b.dat from the fixture.
const CallCase kCallCases[] = {
    {"Create", FsCall::Create,
     [](ThvFileSystem& fs, ThvFileHandle) {
       const ThvFileHandle created = fs.CreateFile("c.dat");
       if (created < 0) return false;
       // A handle left open here would make the next create of c.dat fail for a reason that has
       // nothing to do with the injected fault.
       fs.CloseFile(created);
       return true;
     }},
    {"Open", FsCall::Open, [](ThvFileSystem& fs, ThvFileHandle) { return fs.OpenFile("a.dat", kReadWrite) >= 0; }},
    {"Read", FsCall::Read,
     [](ThvFileSystem& fs, ThvFileHandle h) {
       char b[2];
       return fs.Read(h, b, 0, 2) == 2;
     }},
    {"Write", FsCall::Write, [](ThvFileSystem& fs, ThvFileHandle h) { return fs.Write(h, "zz", 0, 2) == 2; }},
    {"GetSize", FsCall::GetSize,
     [](ThvFileSystem& fs, ThvFileHandle h) {
       try {
         return fs.GetFileSize(h) >= 0;
       } catch (const platform::Exception&) {
         return false;
       }
     }},
    {"SetSize", FsCall::SetSize,
     [](ThvFileSystem& fs, ThvFileHandle h) {
       try {
         fs.SetFileSize(h, 1);
         return true;
       } catch (const platform::Exception&) {
         return false;
       }
     }},
    {"Flush", FsCall::Flush, [](ThvFileSystem& fs, ThvFileHandle h) { return fs.FlushFileBuffers(h); }},
    {"SyncDirectory", FsCall::SyncDirectory, [](ThvFileSystem& fs, ThvFileHandle) { return fs.SyncDirectory(""); }},
    {"Lock", FsCall::Lock, [](ThvFileSystem& fs, ThvFileHandle h) { return fs.LockRegion(h, true, 0, 1) > 0; }},
    {"Delete", FsCall::Delete, [](ThvFileSystem& fs, ThvFileHandle) { return fs.DeleteFile("b.dat"); }},
    {"Rename", FsCall::Rename, [](ThvFileSystem& fs, ThvFileHandle) { return fs.RenameFile("b.dat", "r.dat"); }},
    {"CreateDirectory", FsCall::CreateDirectory, [](ThvFileSystem& fs, ThvFileHandle) { return fs.CreateDirectory("d"); }},
    {"Find", FsCall::Find,
     [](ThvFileSystem& fs, ThvFileHandle) {
       ThvFindFileRec rec;
       const bool found = fs.FindFirst("*.dat", 0, rec);
       fs.FindClose(rec);
       return found;
     }},
};

class CallFaults : public ::testing::TestWithParam<CallCase> {
protected:
  void SetUp() override {
    os.SetRoot(dir.Path().string());
    nvxtest::WriteText(dir.File("a.dat"), "abcdef");
    nvxtest::WriteText(dir.File("b.dat"), "b");
  }
  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  FaultInjectingFileSystem fs{os};
};

TEST_P(CallFaults, TheChosenCallFailsWithTheChosenErrorAndTheOthersPass) {
  const CallCase& c = GetParam();
  // Opened before the fault is set and before the count is read. For the Open case this call would
  // otherwise use up the one pass that After grants and add a fourth call to the count.
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  ASSERT_GE(h, 0);
  fs.Inject({.Call = c.call, .After = 1, .Times = 1, .Error = ERROR_GEN_FAILURE});
  const int64_t before = fs.Calls(c.call);
  // What a call changed is put back beside the file system, so the next call finds the same state.
  const auto reset = [&] {
    // Removing a missing path is no error, so the same reset serves all kinds. After a rename,
    // r.dat has to go and b.dat has to return, or the next rename would fail by itself.
    std::filesystem::remove(dir.File("r.dat"));
    std::filesystem::remove(dir.File("d"));
    nvxtest::WriteText(dir.File("b.dat"), "b");
    // A handle cannot lock a range it already holds. After the failed call there is nothing to
    // unlock, so the answer is not looked at.
    if (c.call == FsCall::Lock) fs.UnlockRegion(h, true, 0, 1);
  };
  EXPECT_TRUE(c.make(fs, h)) << "the first call passes";
  reset();
  EXPECT_FALSE(c.make(fs, h)) << "the second fails";
  // These two fail by an exception that make catches, so the last error is not compared for them.
  if (c.call != FsCall::GetSize && c.call != FsCall::SetSize) {
    EXPECT_EQ(fs.GetLastError(), ERROR_GEN_FAILURE);
  }
  reset();
  EXPECT_TRUE(c.make(fs, h)) << "the third passes again";
  // The count includes the call that was made to fail.
  EXPECT_EQ(fs.Calls(c.call) - before, 3);
}

// The suffix becomes part of the test's name, so the names in the table must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, CallFaults, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerLossTest, AFailingWriteMayBeTornAtASectorBoundary) {
  CreateDurable("a.dat", std::string(1500, '.'));
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  // No After is given, so the next write is the one that fails. Two torn sectors counted from byte
  // 10 end at 1024, so 1014 of the 1200 bytes arrive, though the call answers -1.
  fs.Inject({.Call = FsCall::Write, .Error = ERROR_IO_DEVICE, .TornSectors = 2});
  const std::string text(1200, 'x');
  EXPECT_EQ(fs.Write(h, text.data(), 10, 1200), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_IO_DEVICE);
  fs.CloseFile(h);
  const std::string disk = Disk("a.dat");
  EXPECT_EQ(disk.substr(0, 10), std::string(10, '.'));
  EXPECT_EQ(disk.substr(10, 1014), std::string(1014, 'x')) << "up to byte 1024, the second boundary";
  EXPECT_EQ(disk.substr(1024), std::string(476, '.'));
}

TEST_F(PowerLossTest, AFullDiskRefusesTheWriteThatPassesTheBudgetAndKeepsTheRest) {
  CreateDurable("a.dat", "0123");
  // The budget counts growth only. Of the 10 bytes, the write at 4 takes 6 and leaves 4; 5 more
  // are refused and use nothing, 4 fit. The cut from 14 to 4 bytes gives back 10, just enough for
  // the last write.
  fs.SetSpaceLeft(10);
  const ThvFileHandle h = fs.OpenFile("a.dat", kReadWrite);
  EXPECT_EQ(fs.Write(h, "ABCD", 0, 4), 4) << "rewriting takes no space";
  EXPECT_EQ(fs.Write(h, "456789", 4, 6), 6);
  EXPECT_EQ(fs.Write(h, "abcde", 10, 5), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(fs.Write(h, "abcd", 10, 4), 4) << "what is left may still be used";
  fs.SetFileSize(h, 4);
  EXPECT_EQ(fs.Write(h, "0123456789", 4, 10), 10) << "a cut gives its bytes back";
  fs.CloseFile(h);
  EXPECT_EQ(Disk("a.dat"), "ABCD0123456789");
}

TEST(DirectorySync, SyncsFoldersAndRefusesWhatIsNone) {
  // The platform functions come first, with full paths and the error each refusal leaves; then the
  // same through a file system, where the empty name stands for the root.
  nvxtest::TempDir dir;
  EXPECT_TRUE(platform::SyncDirectory(dir.Path().string()));
  nvxtest::WriteText(dir.File("f"), "x");
  EXPECT_TRUE(platform::SyncParentDirectory(dir.File("f")));
  EXPECT_FALSE(platform::SyncDirectory(dir.File("f")));
  EXPECT_EQ(platform::GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(platform::SyncDirectory(dir.File("missing")));
  EXPECT_EQ(platform::GetLastError(), ERROR_PATH_NOT_FOUND);

  ThvOSFileSystem fs;
  fs.SetRoot(dir.Path().string());
  EXPECT_TRUE(fs.SyncDirectory(""));
  EXPECT_TRUE(fs.SyncDirectoryOf("f"));
  EXPECT_FALSE(fs.SyncDirectoryOf("missing\\f"));
}

} // namespace
