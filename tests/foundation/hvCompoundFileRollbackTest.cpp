// The rollback file's transaction as a state machine: a transaction opens,
// turns hot with its first saved tile, and ends cleared; a header that cannot
// be cleared leaves it Unfinished (and the file hot) until a later commit
// clears it or a replay undoes the commit that failed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "foundation/hvCompoundFileRollback.h"
#include "platform/File.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

using fstest::FaultInjectingFileSystem;
using fstest::FsCall;
using TState = ThvCompoundFileRollback::TState;

using nvxtest::T;
// Size of the test container in tiles; the tests overwrite tiles 1, 2 and 3, all within it.
constexpr int32_t kTiles = 4;

class RollbackStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    os_.SetRoot(dir_.Path().string());
    path_ = dir_.File("db.nvxd");
    std::vector<uint8_t> bytes(static_cast<size_t>(kTiles) * T);
    // Each tile is filled with its own index plus one, so tile 2 holds only 3s. No tile starts as
    // zeros, which keeps original bytes distinct from the zeros that Overwrite writes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / T + 1);
    nvxtest::WriteAllBytes(path_, bytes);
    disk_.SyncsReachTheDisk = false;
    container_ = disk_.OpenFile(path_, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    ASSERT_GE(container_, 0);
    rollback_ = std::make_unique<ThvCompoundFileRollback>(disk_, path_, false, true);
    rollback_->SetContainer(container_);
  }
  void TearDown() override {
    // The rollback object goes before the handle is closed, because SetContainer gave it that
    // handle to work with.
    rollback_.reset();
    disk_.CloseFile(container_);
  }

  void Begin() { rollback_->Begin(int64_t{kTiles} * T, kTiles); }
  // Saves the tile's bytes, then overwrites it in the container as a commit would.
  void Overwrite(int32_t Tile) {
    // The order matters: the old bytes are saved and synced before the container changes.
    // Otherwise a crash in between could leave a half-written tile with nothing to restore it
    // from.
    rollback_->Save(Tile);
    rollback_->SyncSaved();
    const std::vector<uint8_t> zeros(T, 0);
    ASSERT_EQ(disk_.Write(container_, zeros.data(), int64_t{Tile} * T, T), T);
  }
  // Reads the file by its path and not through disk_, so injected faults do not affect the check.
  // One byte is enough, since a tile is filled with a single value.
  uint8_t FirstByteOf(int32_t Tile) { return nvxtest::ReadAllBytes(path_)[static_cast<size_t>(Tile) * T]; }

  nvxtest::TempDir dir_;
  ThvOSFileSystem os_;
  FaultInjectingFileSystem disk_{os_};
  std::string path_;
  ThvFileHandle container_ = kInvalidFileHandle;
  std::unique_ptr<ThvCompoundFileRollback> rollback_;
};

TEST_F(RollbackStateTest, ATransactionOpensTurnsHotAndEndsCleared) {
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  Begin();
  EXPECT_EQ(rollback_->GetState(), TState::Open);
  EXPECT_FALSE(rollback_->IsHot()) << "nothing saved, no header";
  Overwrite(1);
  EXPECT_EQ(rollback_->GetState(), TState::Hot);
  EXPECT_TRUE(rollback_->IsHot());
  ASSERT_TRUE(rollback_->Commit());
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  EXPECT_FALSE(rollback_->IsHot());
  EXPECT_EQ(FirstByteOf(1), 0) << "the commit stands";

  // A rollback with nothing saved ends at once; one with saved tiles puts them back.
  Begin();
  rollback_->RollBack();
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  Begin();
  Overwrite(2);
  rollback_->RollBack();
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  EXPECT_FALSE(rollback_->IsHot());
  // Tile 2 was filled with 2 + 1 = 3, so the zeros of Overwrite are gone.
  EXPECT_EQ(FirstByteOf(2), 3);
}

TEST_F(RollbackStateTest, AHeaderThatCannotBeClearedStaysHotUntilALaterCommitClearsIt) {
  Begin();
  Overwrite(1);
  // Injected only after Overwrite, so the save and the container write have succeeded and the
  // single failure hits the commit's own write.
  disk_.Inject({.Call = FsCall::Write, .Times = 1});
  EXPECT_FALSE(rollback_->Commit());
  disk_.ClearFaults();
  EXPECT_EQ(rollback_->GetState(), TState::Unfinished);
  EXPECT_FALSE(rollback_->IsActive());
  EXPECT_TRUE(rollback_->IsHot()) << "a crash now undoes the commit that failed";
  // No transaction is open here: from Unfinished, Commit tries the clearing again without a new
  // Begin.
  EXPECT_TRUE(rollback_->Commit());
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  EXPECT_FALSE(rollback_->IsHot());
  // The failed clearing did not touch the container, so the overwritten zeros stand.
  EXPECT_EQ(FirstByteOf(1), 0);
}

TEST_F(RollbackStateTest, AReplayUndoesACommitWhoseHeaderStayed) {
  Begin();
  Overwrite(3);
  disk_.Inject({.Call = FsCall::Write, .Times = 1});
  EXPECT_FALSE(rollback_->Commit());
  disk_.ClearFaults();
  // Takes the other way out of Unfinished: the saved tile goes back, and 3 + 1 = 4 is read below.
  rollback_->Replay();
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  EXPECT_FALSE(rollback_->IsHot());
  EXPECT_EQ(FirstByteOf(3), 4) << "the tile's bytes of before the commit";
}

TEST_F(RollbackStateTest, ARollbackThatCannotRestoreLeavesTheFileHot) {
  Begin();
  Overwrite(2);
  // With -1 the writes keep failing until ClearFaults, so the restore cannot get through. RollBack
  // reports this by throwing, where Commit returns false.
  disk_.Inject({.Call = FsCall::Write, .Times = -1});
  EXPECT_THROW(rollback_->RollBack(), EhvCompoundFileError);
  disk_.ClearFaults();
  EXPECT_EQ(rollback_->GetState(), TState::Unfinished);
  EXPECT_TRUE(rollback_->IsHot());
  // The saved bytes outlived the failed rollback, so a replay on the working disk can still finish
  // it.
  rollback_->Replay();
  EXPECT_EQ(rollback_->GetState(), TState::Idle);
  EXPECT_EQ(FirstByteOf(2), 3);
}

#ifdef NVX_CHECK_INVARIANTS
TEST_F(RollbackStateTest, OpeningATransactionTwiceIsAProgrammersError) {
  // This style runs the test binary again for the dying statement instead of continuing in a plain
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Begin();
  EXPECT_DEATH(Begin(), "invariant failed");
  // The second Begin died in the child process only; here the first transaction is still open and
  // can be rolled back, which leaves none for the next call.
  rollback_->RollBack();
  EXPECT_DEATH(rollback_->RollBack(), "invariant failed") << "no transaction to roll back";
}
#endif

} // namespace
