// A blob file on a file system whose calls fail: each kind of call failing
// once at several points of a run of writes and flushes, and a full disk. The
// failing operation reports an error; afterwards the file reopens undamaged
// and every value whose flush returned reads back.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/LastError.h"
#include "tests/storage/BlobFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {

using fstest::FsCall;
using nvxtest::Text;

class BlobFileFault : public nvxtest::BlockFileTest {
protected:
  BlobFileFault() : faulty(fileSystem) {
    faulty.SyncsReachTheDisk = false; // the model decides what a power loss keeps
    manager->SetSyncOnFlush(true);
  }

  // Writes values of growing sizes, a flush after each two; stops at the first
  // failure. Returns the values whose flush returned, by first block.
  std::map<int32_t, std::string> WriteUntilFailure(TNvxBlobFile& blob, bool& failed) {
    std::map<int32_t, std::string> durable, pending;
    failed = false;
    for (int32_t n = 1; n <= 16; ++n) {
      const std::string value = Text(size_t(n) * 377);
      const int32_t first = blob.WriteData(0, value);
      if (first <= 0) {
        failed = true;
        break;
      }
      pending[first] = value;
      if (n % 2 == 0) {
        if (blob.Flush() != 0) {
          failed = true;
          break;
        }
        durable.insert(pending.begin(), pending.end());
        pending.clear();
      }
    }
    return durable;
  }

  void ExpectValues(const std::map<int32_t, std::string>& durable) {
    auto blob = OpenFile<TNvxBlobFile>("f.blb", nullptr, nullptr, &faulty);
    EXPECT_FALSE(blob->Damaged());
    for (const auto& [first, value] : durable) {
      std::string back;
      EXPECT_EQ(blob->ReadString(first, back), 0) << first;
      EXPECT_EQ(back, value) << first;
    }
    // And the file takes values again.
    const int32_t next = blob->WriteData(0, "danach");
    ASSERT_GT(next, 0);
    EXPECT_EQ(blob->Flush(), 0);
    std::string back;
    EXPECT_EQ(blob->ReadString(next, back), 0);
    EXPECT_EQ(back, "danach");
  }

  std::unique_ptr<TNvxBlobFile> NewFaultyBlob() {
    auto blob = std::make_unique<TNvxBlobFile>(Client("f.blb", &faulty));
    blob->SetBlockSize(512);
    blob->SetEncryption(&plain);
    EXPECT_EQ(blob->CreateFile(), 0);
    EXPECT_EQ(blob->Open(false, false), 0);
    return blob;
  }

  fstest::FaultInjectingFileSystem faulty;
};

TEST_F(BlobFileFault, EachKindOfCallFailingOnceIsReportedAndLosesNothingFlushed) {
  int32_t reported = 0;
  for (const FsCall call : {FsCall::Read, FsCall::Write, FsCall::GetSize, FsCall::SetSize, FsCall::Flush,
                            FsCall::SyncDirectory}) {
    for (const int32_t after : {0, 1, 3, 7}) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      std::map<int32_t, std::string> durable;
      {
        auto blob = NewFaultyBlob();
        faulty.Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
        bool failed = false;
        durable = WriteUntilFailure(*blob, failed);
        reported += failed ? 1 : 0;
        faulty.ClearFaults();
        blob->DiscardChanges();
      }
      ExpectValues(durable);
      std::filesystem::remove(PathOf("f.blb"));
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(reported, 5);
}

TEST_F(BlobFileFault, AFullDiskFailsAWriteAndKeepsWhatWasFlushedBefore) {
  for (const int64_t space : {0, 3000, 12000, 30000}) {
    SCOPED_TRACE("space " + std::to_string(space));
    std::map<int32_t, std::string> durable;
    bool failed = false;
    {
      auto blob = NewFaultyBlob();
      faulty.SetSpaceLeft(space);
      durable = WriteUntilFailure(*blob, failed);
      blob->DiscardChanges();
    }
    EXPECT_TRUE(failed);
    faulty.PowerLoss(); // what was synced stays
    faulty.Restart();
    ExpectValues(durable);
    std::filesystem::remove(PathOf("f.blb"));
    if (HasFailure()) return;
  }
}

} // namespace
