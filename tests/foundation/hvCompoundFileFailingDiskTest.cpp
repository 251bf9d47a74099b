// A container on a disk that fails: closing a handle never raises, name
// operations and searches answer by their results, a lock whose call fails is
// an error and not a refusal, and a rollback that a close had to make is told
// to the handles that wrote in it at their next flush.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/hvCompoundFile.h"
#include "platform/FileAttributes.h"
#include "platform/LastError.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

using namespace nvxtest;
using fstest::FaultInjectingFileSystem;
using fstest::FsCall;

namespace {

class FailingDisk : public ::testing::Test {
protected:
  void SetUp() override {
    os.SetRoot(dir.Path().string());
    path = dir.File("db.nvxd");
    fs = std::make_unique<FaultInjectingFileSystem>(os);
    fs->SyncsReachTheDisk = false;
    view = OpenView();
    view->CreateContainer();
    view->Open();
    ASSERT_TRUE(view->CreateDirectory("sub"));
    PutFile(*view, "sub\\kept", "kept");
    PutFile(*view, "other", "other");
  }

  std::unique_ptr<ThvCompoundFileIntf> OpenView() {
    ThvCompoundFileSettings settings = QuietSettings();
    settings.FileSystem = fs.get();
    return MakeView(path, settings);
  }

  TempDir dir;
  ThvOSFileSystem os;
  std::unique_ptr<FaultInjectingFileSystem> fs;
  std::string path;
  std::unique_ptr<ThvCompoundFileIntf> view;
};

// A close whose commit fails (at each write and sync it makes) does not
// raise and leaves the error to its caller. A handle that wrote in the
// rolled-back transaction is told at its next flush, once; a handle that only
// read is not (the process's sessions share the view: a reader must not take
// a writer's failure for its own). The container holds the commit whole or
// not at all.
TEST_F(FailingDisk, ACloseWhoseCommitFailsIsToldToTheHandlesThatWroteInIt) {
  for (const FsCall call : {FsCall::Write, FsCall::Flush}) {
    const std::string name = "sub\\new" + std::to_string(static_cast<int>(call));
    for (int32_t after = 0;; ++after) {
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " fails after " + std::to_string(after));
      const ThvFileHandle writer = view->OpenFile("sub\\kept", platform::fmOpenReadWrite);
      const ThvFileHandle reader = view->OpenFile("other", platform::fmOpenRead);
      ASSERT_GE(writer, 0);
      ASSERT_GE(reader, 0);
      const ThvFileHandle file = view->CreateFile(name);
      ASSERT_GE(file, 0);
      ASSERT_EQ(view->Write(file, "fresh", 0, 5), 5);
      ASSERT_EQ(view->Write(writer, "KEPT", 0, 4), 4);
      const int64_t before = fs->Calls(call);
      fs->Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      ASSERT_NO_THROW(view->CloseFile(file)); // its last handle: the commit of the idle lock
      fs->ClearFaults();
      const bool failed = fs->Calls(call) > before + after;
      if (failed) EXPECT_EQ(view->GetLastError(), platform::ERROR_IO_DEVICE) << "the closer learns of it";
      bool told = false;
      if (failed) {
        EXPECT_TRUE(view->FlushFileBuffers(reader)) << "a handle that only read is not told";
        told = !view->FlushFileBuffers(writer);
        if (told) EXPECT_EQ(view->GetLastError(), platform::ERROR_IO_DEVICE);
        EXPECT_TRUE(view->FlushFileBuffers(writer)) << "told only once";
      }
      view->CloseFile(writer);
      view->CloseFile(reader);
      // Rolled back, or whole when only the clearing of the rollback file's
      // header failed to reach the disk and no replay undid it since.
      ThvFindFileRec rec;
      const bool whole = view->FindFirst(name, 0, rec);
      view->FindClose(rec);
      EXPECT_EQ(told, !whole) << "the writer is told exactly when its write is gone";
      if (whole) EXPECT_EQ(GetFile(*view, name), "fresh");
      EXPECT_EQ(GetFile(*view, "sub\\kept"), whole ? "KEPT" : "kept");
      if (whole) ASSERT_TRUE(view->DeleteFile(name));
      PutFile(*view, "sub\\kept", "kept");
      if (!failed) {
        EXPECT_TRUE(whole);
        break; // past the commit's last call of this kind
      }
    }
  }
}

// A handle that wrote in a transaction that a close rolled back is told by
// its next flush even when it wrote again since, and its locks are not
// refused; a handle that did not write commits.
TEST_F(FailingDisk, ARollbackIsToldAtTheNextFlushOfAHandleThatWroteInIt) {
  const ThvFileHandle other = view->OpenFile("other", platform::fmOpenReadWrite);
  const ThvFileHandle kept = view->OpenFile("sub\\kept", platform::fmOpenRead);
  ASSERT_GE(other, 0);
  ASSERT_GE(kept, 0);
  ASSERT_EQ(view->Write(other, "OTHER", 0, 5), 5);
  const ThvFileHandle file = view->CreateFile("new");
  ASSERT_GE(file, 0);
  ASSERT_EQ(view->Write(file, "fresh", 0, 5), 5);
  fs->Inject({.Call = FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
  ASSERT_NO_THROW(view->CloseFile(file));
  fs->ClearFaults();
  EXPECT_TRUE(view->FlushFileBuffers(kept));
  ASSERT_EQ(view->LockRegion(other, true, 0, 1), 1);
  view->UnlockRegion(other, true, 0, 1);
  ASSERT_EQ(view->Write(other, "X", 0, 1), 1);
  EXPECT_FALSE(view->FlushFileBuffers(other));
  EXPECT_EQ(view->GetLastError(), platform::ERROR_IO_DEVICE);
  EXPECT_TRUE(view->FlushFileBuffers(other));
  view->CloseFile(other);
  view->CloseFile(kept);
  EXPECT_EQ(GetFile(*view, "other"), "Xther") << "the write after the rollback is committed, the one before is gone";
}

// Name operations and searches on a disk whose reads fail, or that lost its
// power, answer false with the disk's error: never an exception, never "not
// found" or the lock's refusal.
TEST_F(FailingDisk, NameOperationsAndSearchesAnswerAFailingDiskByTheirResult) {
  ThvFindFileRec rec;
  const struct {
    const char* Name;
    std::function<bool(ThvCompoundFileIntf&)> Call;
  } operations[] = {
      {"FindFirst", [&](ThvCompoundFileIntf& v) { return v.FindFirst("sub\\*", 0, rec); }},
      {"CreateDirectory", [](ThvCompoundFileIntf& v) { return v.CreateDirectory("sub\\dir"); }},
      {"RemoveDirectory", [](ThvCompoundFileIntf& v) { return v.RemoveDirectory("sub"); }},
      {"DeleteFile", [](ThvCompoundFileIntf& v) { return v.DeleteFile("sub\\kept"); }},
      {"RenameFile", [](ThvCompoundFileIntf& v) { return v.RenameFile("sub\\kept", "sub\\renamed"); }},
  };
  for (const bool powerLost : {false, true}) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(std::string(operation.Name) + (powerLost ? " after a power loss" : " with failing reads"));
      // Each operation on a fresh view of the container: its tiles are read
      // from the disk.
      view->Close();
      fs->Restart();
      view = OpenView();
      view->Open();
      if (powerLost)
        fs->PowerLoss();
      else
        fs->Inject({.Call = FsCall::Read, .After = 0, .Times = -1, .Error = platform::ERROR_IO_DEVICE});
      bool answered = true;
      ASSERT_NO_THROW(answered = operation.Call(*view));
      EXPECT_FALSE(answered);
      EXPECT_EQ(view->GetLastError(), platform::ERROR_IO_DEVICE);
      fs->ClearFaults();
      try {
        view->Close();
      } catch (const platform::Exception&) {
        // Closing may report the dead disk; it closes all the same.
      }
    }
    fs->Restart();
    view = OpenView();
    view->Open();
  }
  EXPECT_EQ(GetFile(*view, "sub\\kept"), "kept");
}

// A lock whose call to the disk fails is an error (-1), not the refusal (0)
// that another process's lock gives.
TEST_F(FailingDisk, ALockWhoseCallFailsIsAnErrorAndNotARefusal) {
  view->Close();
  view = OpenView();
  view->Open();
  const ThvFileHandle file = view->OpenFile("other", platform::fmOpenReadWrite);
  ASSERT_GE(file, 0);
  view->ReleaseIdleLock();
  fs->Inject({.Call = FsCall::Lock, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
  EXPECT_EQ(view->LockRegion(file, true, 0, 1), -1);
  EXPECT_EQ(view->GetLastError(), platform::ERROR_IO_DEVICE);
  fs->ClearFaults();
  fs->Inject({.Call = FsCall::Lock, .After = 0, .Times = -1, .Error = platform::ERROR_LOCK_VIOLATION});
  EXPECT_EQ(view->LockRegion(file, true, 0, 1), 0);
  EXPECT_EQ(view->GetLastError(), platform::ERROR_SHARING_VIOLATION);
  fs->ClearFaults();
  ASSERT_EQ(view->LockRegion(file, true, 0, 1), 1);
  view->UnlockRegion(file, true, 0, 1);
  view->CloseFile(file);
}

} // namespace
