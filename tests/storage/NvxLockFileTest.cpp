// The lock file and change file between sessions of one process (each session
// has its own handle, so their locks exclude each other as between processes).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "storage/NvxLocks.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/TempDir.h"

namespace locktest {
namespace {

class LockFileTest : public ::testing::Test {
protected:
  void SetUp() override { fs.SetRoot(dir.Path().string()); }

  // A session attached to table "kunden" (through Files when given).
  std::unique_ptr<TNvxLockFile> Session(uint32_t id, const std::string& name = "S", ThvFileSystem* Files = nullptr) {
    auto session = std::make_unique<TNvxLockFile>(Files != nullptr ? *Files : fs, clock.Timing());
    session->SetIdentity(id);
    session->SetSessionName(name);
    session->Attach("kunden", false);
    return session;
  }

  Bytes LockBytes() const { return ReadAllBytes(dir.File("kunden.net")); }
  // The record that slot's session names.
  int32_t RecordInSlot(int32_t slot) const {
    return Int32At(LockBytes(), static_cast<size_t>(SlotOffset(slot) + 51));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
  FakeClock clock;
};

// ---------------------------------------------------------------------------
// Files and slots

TEST_F(LockFileTest, FirstSessionWritesHeaderAndSlotAsLaidOut) {
  auto a = Session(0x11223344, "Anna");
  const Bytes bytes = LockBytes();
  ASSERT_EQ(bytes.size(), 26u + 56u);
  const Bytes header(bytes.begin(), bytes.begin() + 26);
  EXPECT_EQ(header, (Bytes{0x55, 0xCF, 0x4B, 0x83, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}))
      << "magic, version 5, counter, index count, state, waiting, upgrade, slot count 1, session count 1";
  Bytes slot(56, 0);
  slot[0] = 0x44, slot[1] = 0x33, slot[2] = 0x22, slot[3] = 0x11;
  slot[8] = 4, slot[9] = 'A', slot[10] = 'n', slot[11] = 'n', slot[12] = 'a';
  slot[55] = 255;
  EXPECT_EQ(Bytes(bytes.begin() + 26, bytes.end()), slot);
  EXPECT_TRUE(Exists("kunden.mov"));
  EXPECT_EQ(ReadAllBytes(dir.File("kunden.mov")).size(), 0u);
  EXPECT_EQ(a->GetSlotIndex(), 0);
  EXPECT_EQ(a->GetLockFileName(), "kunden.net");
}

TEST_F(LockFileTest, RelationTablesUseTheirOwnExtensionsInPlaceOfTheBaseNames) {
  TNvxLockFile session(fs, clock.Timing());
  session.SetIdentity(7);
  session.Attach("verweis.dat", true);
  EXPECT_TRUE(Exists("verweis.rnt"));
  EXPECT_TRUE(Exists("verweis.rmv"));
  session.Close();
  EXPECT_FALSE(Exists("verweis.rnt"));
  EXPECT_FALSE(Exists("verweis.rmv"));
}

TEST_F(LockFileTest, SessionsTakeSlotsInTurnAndTheLastToCloseDeletesBothFiles) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_EQ(b->GetSlotIndex(), 1);
  EXPECT_EQ(b->GetSessionCount(), 2);
  a->Close();
  EXPECT_TRUE(Exists("kunden.net"));
  EXPECT_TRUE(Exists("kunden.mov"));
  auto c = Session(3);
  EXPECT_EQ(c->GetSlotIndex(), 0) << "the freed slot is taken again";
  c->Close();
  b->Close();
  EXPECT_FALSE(Exists("kunden.net"));
  EXPECT_FALSE(Exists("kunden.mov"));
}

TEST_F(LockFileTest, SessionNamesAreCutTo40Bytes) {
  auto a = Session(1, std::string(50, 'x'));
  const Bytes bytes = LockBytes();
  EXPECT_EQ(bytes[26 + 8], 40);
  auto info = std::make_unique<TNvxLockInfoRec>();
  a->GetLockInfo(*info);
  EXPECT_EQ(info->Entries[0].SessionName[0], 40);
}

TEST_F(LockFileTest, ASlotWithBothIdentitiesZeroIsStillMarkedAsUsed) {
  auto a = Session(0);
  auto b = Session(0);
  EXPECT_EQ(b->GetSlotIndex(), 1) << "the first slot must not look free";
  EXPECT_EQ(Int32At(LockBytes(), 26 + 4), 1);
}

TEST_F(LockFileTest, ALockFileOfAnotherVersionGives185AndStaysUnchanged) {
  // Our magic, another version: a program of another kind may use it.
  Bytes foreign(26 + 56, 0xAB);
  const Bytes magic = {0x55, 0xCF, 0x4B, 0x83, 7, 0};
  std::copy(magic.begin(), magic.end(), foreign.begin());
  WriteAllBytes(dir.File("kunden.net"), foreign);
  TNvxLockFile session(fs, clock.Timing());
  session.SetIdentity(1);
  try {
    session.Attach("kunden", false);
    FAIL() << "attached to a foreign file";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 185);
    EXPECT_EQ(e.Description(), u"kunden.net");
  }
  EXPECT_EQ(LockBytes(), foreign);
  EXPECT_FALSE(session.IsAttached());

  Bytes otherVersion(26, 0);
  otherVersion[0] = 0x55, otherVersion[1] = 0xCF, otherVersion[2] = 0x4B, otherVersion[3] = 0x83, otherVersion[4] = 4;
  WriteAllBytes(dir.File("kunden.net"), otherVersion);
  EXPECT_EQ(EngineError([&] { session.Attach("kunden", false); }), 185);
  EXPECT_EQ(LockBytes(), otherVersion);
}

TEST_F(LockFileTest, AnEmptyLockFileLeftByACrashStartsAnew) {
  WriteAllBytes(dir.File("kunden.net"), {});
  auto a = Session(1);
  EXPECT_EQ(LockBytes().size(), 26u + 56u);
  EXPECT_EQ(a->GetSessionCount(), 1);
}

TEST_F(LockFileTest, ALockFileThatCannotBeCreatedGivesError3WithItsName) {
  TNvxLockFile session(fs, clock.Timing());
  session.SetIdentity(1);
  try {
    session.Attach("fehlt/kunden", false);
    FAIL();
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Description(), u"fehlt/kunden.net");
  }
}

// ---------------------------------------------------------------------------
// Table locks

TEST_F(LockFileTest, ReadersShareAndAWriterIsAlone) {
  auto a = Session(1);
  auto b = Session(2);
  for (TNvxLockFile* session : {a.get(), b.get()}) {
    // What a table read before it attached may be older than the counter.
    EXPECT_TRUE(session->HasChanged()) << "attaching counts as a change";
    session->SetLastSeenCounter(session->GetChangeCounter());
  }
  EXPECT_TRUE(a->RequestTableLock(0, 1, true));
  EXPECT_TRUE(b->RequestTableLock(0, 1, true));
  EXPECT_EQ(Int16At(LockBytes(), 16), 2) << "two readers";
  EXPECT_FALSE(a->RequestTableLock(1, 2, true)) << "an upgrade needs the only reader";
  b->ReleaseTableLockLocked(1, 0);
  EXPECT_TRUE(a->RequestTableLock(1, 2, true));
  EXPECT_EQ(a->GetHeldKind(), kNvxLockWrite);
  EXPECT_EQ(Int16At(LockBytes(), 16), -1);
  EXPECT_EQ(LockBytes()[26 + 49], 2);
  EXPECT_FALSE(b->RequestTableLock(0, 1, true));
  EXPECT_FALSE(b->RequestTableLock(0, 2, true));
  EXPECT_FALSE(b->HasChanged());

  a->ReleaseTableLockLocked(2, 1);
  EXPECT_EQ(a->GetHeldKind(), kNvxLockRead) << "released to a read lock";
  EXPECT_EQ(a->GetChangeCounter(), 1);
  EXPECT_FALSE(a->HasChanged()) << "the writer has seen its own change";
  EXPECT_TRUE(b->HasChanged());
  EXPECT_TRUE(b->RequestTableLock(0, 1, true));
  EXPECT_EQ(Int16At(LockBytes(), 16), 2);
}

// While a session keeps its table lock no other session can write, so a look
// that found no change stands until the lock goes: the header is not read.
TEST_F(LockFileTest, ALookUnderAKeptTableLockStandsUntilTheLockGoes) {
  auto a = Session(1);
  auto b = Session(2);
  for (TNvxLockFile* session : {a.get(), b.get()}) session->SetLastSeenCounter(session->GetChangeCounter());
  ASSERT_TRUE(a->RequestTableLock(0, 1, true));
  EXPECT_FALSE(a->HasChanged());
  EXPECT_FALSE(b->RequestTableLock(0, 2, true)) << "no writer beside the reader";
  {
    // A counter that no session could have written meanwhile goes unseen.
    std::fstream file(dir.File("kunden.net"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(6);
    const char counter[8] = {9};
    file.write(counter, sizeof counter);
  }
  EXPECT_FALSE(a->HasChanged()) << "the look under the kept lock stands";
  a->ReleaseTableLockLocked(1, 0);
  EXPECT_TRUE(a->HasChanged()) << "with the lock gone the header is read again";
  a->SetLastSeenCounter(a->GetChangeCounter());

  ASSERT_TRUE(b->RequestTableLock(0, 2, true));
  b->ReleaseTableLockLocked(2, 0);
  ASSERT_TRUE(a->RequestTableLock(0, 1, true));
  EXPECT_TRUE(a->HasChanged()) << "a write between two holds is seen";
  a->SetLastSeenCounter(a->GetChangeCounter());
  EXPECT_FALSE(a->HasChanged());
  ASSERT_TRUE(a->RequestTableLock(1, 2, true));
  a->ReleaseTableLockLocked(2, 1);
  EXPECT_FALSE(a->HasChanged()) << "its own write is no change to it";
  a->ReleaseTableLockLocked(1, 0);
  EXPECT_TRUE(b->HasChanged());
}

TEST_F(LockFileTest, AWaitingUpgradeGoesThroughWhenTheOtherReaderLetsGo) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->RequestTableLock(0, 1, true));
  ASSERT_TRUE(b->RequestTableLock(0, 1, true));
  Bytes whileWaiting;
  clock.OnSleep = [&] {
    if (clock.Sleeps != 2) return;
    whileWaiting = LockBytes();
    b->ReleaseTableLockLocked(1, 0);
  };
  EXPECT_TRUE(a->RequestTableLock(1, 2, false));
  EXPECT_EQ(clock.Sleeps, 2);
  EXPECT_EQ(Int16At(whileWaiting, 18), 1) << "one session waits";
  EXPECT_EQ(Int16At(whileWaiting, 20), 1) << "an upgrade";
  EXPECT_EQ(whileWaiting[26 + 50], 2) << "the slot says what it waits for";
  const Bytes after = LockBytes();
  EXPECT_EQ(Int16At(after, 16), -1);
  EXPECT_EQ(Int16At(after, 18), 0);
  EXPECT_EQ(Int16At(after, 20), 0);
  EXPECT_EQ(after[26 + 50], 0);
}

TEST_F(LockFileTest, ARefusedLockGivesUpAfterItsRetriesAndLeavesNoTrace) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->RequestTableLock(0, 2, true));
  EXPECT_FALSE(b->RequestTableLock(0, 1, false));
  EXPECT_EQ(clock.Sleeps, 3) << "the injected retry count";
  EXPECT_EQ(b->GetHeldKind(), kNvxLockNone);
  const Bytes after = LockBytes();
  EXPECT_EQ(Int16At(after, 16), -1);
  EXPECT_EQ(Int16At(after, 18), 0);
  EXPECT_EQ(after[26 + 56 + 50], 0);
}

TEST_F(LockFileTest, TheAbortHookEndsATableLockWaitWith114) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->RequestTableLock(0, 2, true));
  int polls = 0;
  TNvxLockFileTiming timing = clock.Timing(1000);
  timing.Aborted = [&] { return ++polls == 2; };
  b->SetTiming(timing);
  EXPECT_EQ(EngineError([&] { b->RequestTableLock(0, 1, false); }), 114);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(b->GetHeaderLockDepth(), 0);
  EXPECT_EQ(Int16At(LockBytes(), 18), 0) << "the wait is undone";
}

TEST_F(LockFileTest, ExclusiveUseHoldsTheHeaderAndOthersWaitUpToTheirLimit) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_FALSE(a->TryExclusive()) << "two sessions";
  EXPECT_EQ(a->GetHeaderLockDepth(), 0);
  b->Close();
  ASSERT_TRUE(a->TryExclusive());
  EXPECT_EQ(a->GetHeaderLockDepth(), 1);

  TNvxLockFile c(fs, clock.Timing(3, 5));
  c.SetIdentity(3);
  EXPECT_EQ(EngineError([&] { c.Attach("kunden", false); }), 104) << "the header never came free";
  EXPECT_EQ(clock.Sleeps, 4);

  TNvxLockFileTiming aborting = clock.Timing(3, 1000);
  aborting.Aborted = [] { return true; };
  c.SetTiming(aborting);
  EXPECT_EQ(EngineError([&] { c.Attach("kunden", false); }), 114);

  a->UnlockHeader();
  c.SetTiming(clock.Timing());
  c.Attach("kunden", false);
  EXPECT_EQ(c.GetSessionCount(), 2);
}

// ---------------------------------------------------------------------------
// Record locks

TEST_F(LockFileTest, ARecordIsHeldByOneSessionAndMovesWithItsRecord) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_TRUE(a->LockRecord(5));
  EXPECT_EQ(a->GetRecordLock(), 5);
  EXPECT_FALSE(b->LockRecord(5));
  EXPECT_EQ(clock.Sleeps, 1) << "tried once more after a wait";
  EXPECT_TRUE(b->LockRecord(6));

  b->MoveRecordLocks(5, 9);
  EXPECT_FALSE(b->LockRecord(9));
  a->LockHeader();
  EXPECT_EQ(a->GetRecordLock(), 9) << "re-read with the header";
  a->UnlockHeader();
  a->UnlockRecord();
  EXPECT_TRUE(b->LockRecord(9));
  EXPECT_TRUE(b->LockRecord(0)) << "no record";
}

// A writer deleting record 3 moves the last record, 9, into its place: the
// move of another session's lock on 9 waits for the writer's next header lock
// (the writer's slot names 3 meanwhile, so nobody takes 3).
class PendingMoveTest : public LockFileTest {
protected:
  void SetUp() override {
    LockFileTest::SetUp();
    writer = Session(1);
    editor = Session(2);
    third = Session(3);
    ASSERT_TRUE(editor->LockRecord(9));
    ASSERT_TRUE(writer->RequestTableLock(0, kNvxLockWrite, true));
    ASSERT_TRUE(writer->LockRecord(3));
    writer->MoveRecordLocks(9, 3);
    writer->UnlockRecordLater();
  }
  int32_t EditorsRecord() {
    editor->LockHeader();
    const int32_t record = editor->GetRecordLock();
    editor->UnlockHeader();
    return record;
  }

  std::unique_ptr<TNvxLockFile> writer, editor, third;
};

TEST_F(PendingMoveTest, TheWritersSlotKeepsTheTargetUntilTheMoveIsWritten) {
  EXPECT_EQ(writer->PendingMoveCount(), 1);
  EXPECT_EQ(RecordInSlot(1), 9) << "not written yet";
  EXPECT_EQ(RecordInSlot(0), 3) << "the writer's slot names the target";
  EXPECT_FALSE(third->LockRecord(3));
}

TEST_F(PendingMoveTest, OtherSessionsSeeTheMovedLockOnceTheWriterReleases) {
  writer->ReleaseTableLockLocked(kNvxLockWrite, kNvxLockNone);
  EXPECT_EQ(writer->PendingMoveCount(), 0);
  EXPECT_EQ(RecordInSlot(1), 3);
  EXPECT_EQ(RecordInSlot(0), 0) << "the unlock written with it";
  EXPECT_EQ(EditorsRecord(), 3);
  EXPECT_FALSE(third->LockRecord(3)) << "held by the editor now";
  EXPECT_TRUE(third->LockRecord(9));
}

TEST_F(PendingMoveTest, TheWritersNextHeaderLockWritesTheMoveFirst) {
  struct Step {
    const char* Name;
    std::function<void(TNvxLockFile&)> Run;
  };
  const Step steps[] = {
      {"the next record lock", [](TNvxLockFile& w) { EXPECT_TRUE(w.LockRecord(8)); }},
      {"the end of the write level", [](TNvxLockFile& w) { w.WriteRecordUnlock(); }},
      {"a look at the header",
       [](TNvxLockFile& w) {
         w.LockHeader();
         w.UnlockHeader();
       }},
      {"closing", [](TNvxLockFile& w) { w.Close(); }},
  };
  int32_t target = 3;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    if (writer->PendingMoveCount() == 0) {
      // The next deletion moves the editor's record into a new place.
      ASSERT_TRUE(writer->LockRecord(++target));
      writer->MoveRecordLocks(target - 1, target);
      writer->UnlockRecordLater();
    }
    ASSERT_EQ(writer->PendingMoveCount(), 1);
    step.Run(*writer);
    EXPECT_EQ(writer->PendingMoveCount(), 0);
    EXPECT_EQ(EditorsRecord(), target);
  }
}

TEST_F(PendingMoveTest, NothingIsDeferredWithoutTheWriteLockNorKeptThatNoOtherSlotNames) {
  // The editor holds no write lock: its move is written at once.
  editor->MoveRecordLocks(9, 5);
  EXPECT_EQ(editor->PendingMoveCount(), 0);
  EXPECT_EQ(RecordInSlot(1), 5);
  // No other slot named 8 at the writer's first record lock, and nobody
  // takes a record while it writes: the move concerns no slot.
  writer->MoveRecordLocks(8, 7);
  EXPECT_EQ(writer->PendingMoveCount(), 1) << "only the move of the editor's record";
  writer->ReleaseTableLockLocked(kNvxLockWrite, kNvxLockNone);
  EXPECT_EQ(RecordInSlot(2), 0);
}

// A writer asks the file at its first record lock under its write lock;
// then no other session takes a record, so the writer's next record locks
// that no other slot named stay in its image until its slot is written.
TEST_F(LockFileTest, NoRecordIsGivenOutBesideAWriterWhoseLaterRecordLocksStayInItsImage) {
  fstest::FaultInjectingFileSystem counting(fs);
  auto writer = Session(1, "S", &counting);
  auto editor = Session(2);
  auto other = Session(3);
  const auto fileCalls = [&] {
    return counting.Calls(fstest::FsCall::Read) + counting.Calls(fstest::FsCall::Write) +
           counting.Calls(fstest::FsCall::Lock);
  };
  ASSERT_TRUE(editor->LockRecord(4)) << "taken before the writer came";
  ASSERT_TRUE(writer->RequestTableLock(kNvxLockNone, kNvxLockWrite, true));

  EXPECT_EQ(writer->TryLockRecord(4), TNvxRecordLockAnswer::HeldByOther) << "the editor's record stays its own";
  const int64_t asked = fileCalls();
  EXPECT_EQ(writer->TryLockRecord(5), TNvxRecordLockAnswer::Granted);
  EXPECT_EQ(writer->TryLockRecord(6), TNvxRecordLockAnswer::Granted);
  EXPECT_EQ(fileCalls(), asked) << "granted in the image";
  EXPECT_EQ(writer->GetRecordLock(), 6);
  EXPECT_EQ(writer->TryLockRecord(4), TNvxRecordLockAnswer::HeldByOther) << "a number named at the first lock asks the file";

  for (const int32_t record : {6, 7, 4}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(other->TryLockRecord(record), TNvxRecordLockAnswer::TableWritten);
  }
  EXPECT_EQ(other->GetRecordLock(), 0);
  editor->UnlockRecord();
  EXPECT_EQ(writer->TryLockRecord(4), TNvxRecordLockAnswer::Granted) << "given up since: asked again";
  EXPECT_EQ(RecordInSlot(0), 4);
  EXPECT_EQ(writer->TryLockRecord(6), TNvxRecordLockAnswer::Granted);
  EXPECT_EQ(RecordInSlot(0), 4) << "not written yet";

  // The release names the record the writer still holds before anyone may ask.
  writer->ReleaseTableLockLocked(kNvxLockWrite, kNvxLockNone);
  EXPECT_EQ(RecordInSlot(0), 6);
  EXPECT_EQ(other->TryLockRecord(6), TNvxRecordLockAnswer::HeldByOther);
  EXPECT_EQ(other->TryLockRecord(7), TNvxRecordLockAnswer::Granted);
  writer->Close();
}

TEST_F(LockFileTest, APendingMoveThatCannotBeWrittenStaysUntilItIs) {
  fstest::FaultInjectingFileSystem faulty(fs);
  auto writer = Session(1, "S", &faulty);
  auto editor = Session(2);
  ASSERT_TRUE(editor->LockRecord(9));
  ASSERT_TRUE(writer->RequestTableLock(0, kNvxLockWrite, true));
  ASSERT_TRUE(writer->LockRecord(3));
  writer->MoveRecordLocks(9, 3);
  writer->UnlockRecordLater();
  ASSERT_EQ(writer->PendingMoveCount(), 1);

  // The next record lock cannot write the editor's slot: it fails, and the
  // move stays pending, as does the writer's slot (it still names 3).
  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{0, platform::ERROR_DISK_FULL};
  EXPECT_EQ(EngineError([&] { writer->LockRecord(4); }), 3);
  EXPECT_EQ(writer->GetHeaderLockDepth(), 0);
  EXPECT_EQ(writer->PendingMoveCount(), 1);
  // Reading fails too: the release fails before anything is written.
  faulty.WriteFault.reset();
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{0, platform::ERROR_IO_DEVICE};
  EXPECT_EQ(EngineError([&] { writer->ReleaseTableLockLocked(kNvxLockWrite, kNvxLockNone); }), 2);
  EXPECT_EQ(writer->PendingMoveCount(), 1);
  EXPECT_FALSE(editor->LockRecord(3)) << "the writer's slot still names 3";

  faulty.ReadFault.reset();
  writer->ReleaseTableLockLocked(kNvxLockWrite, kNvxLockNone);
  EXPECT_EQ(writer->PendingMoveCount(), 0);
  editor->LockHeader();
  EXPECT_EQ(editor->GetRecordLock(), 3);
  editor->UnlockHeader();
  writer->Close();
}

// ---------------------------------------------------------------------------
// Change file

TEST_F(LockFileTest, ChangesReachOtherSessionsOnceInOrderAndNeverTheWriter) {
  auto a = Session(1);
  auto b = Session(2);
  a->AppendChange(10, 3);
  a->AppendChange(7, 7);
  EXPECT_EQ(ReadAllBytes(dir.File("kunden.mov")), (Bytes{3, 0, 0, 0, 10, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}));
  int32_t moved = 0, deleted = 0;
  EXPECT_FALSE(a->ReadChange(moved, deleted));
  ASSERT_TRUE(b->ReadChange(moved, deleted));
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(moved, 10);
  ASSERT_TRUE(b->ReadChange(moved, deleted));
  EXPECT_EQ(deleted, 7);
  EXPECT_FALSE(b->ReadChange(moved, deleted));

  auto c = Session(3);
  EXPECT_FALSE(c->ReadChange(moved, deleted)) << "entries from before the attach are not read";
}

TEST_F(LockFileTest, APartialEntryLeftByACrashIsNeitherReadNorKeptOutOfStep) {
  auto a = Session(1);
  auto b = Session(2);
  a->AppendChange(10, 3);
  PatchBytes(dir.File("kunden.mov"), 8, Bytes{9, 9, 9});
  int32_t moved = 0, deleted = 0;
  ASSERT_TRUE(b->ReadChange(moved, deleted));
  EXPECT_FALSE(b->ReadChange(moved, deleted)) << "three bytes are no entry";
  a->AppendChange(4, 2);
  EXPECT_EQ(ReadAllBytes(dir.File("kunden.mov")).size(), 16u) << "the partial entry is overwritten";
  ASSERT_TRUE(b->ReadChange(moved, deleted));
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(moved, 4);
}

TEST_F(LockFileTest, AWriterAsksTheChangeFileItsSizeOncePerWriteLockAndAppendsAfterEveryOtherWriter) {
  fstest::FaultInjectingFileSystem counting(fs);
  TNvxLockFile a(counting, clock.Timing());
  a.SetIdentity(1);
  a.Attach("kunden", false);
  auto b = Session(2);
  const auto sizeQueries = [&] { return counting.Calls(fstest::FsCall::GetSize); };

  ASSERT_TRUE(a.RequestTableLock(0, 2, true));
  a.AppendChange(10, 3);
  const int64_t asked = sizeQueries();
  a.AppendChange(9, 4);
  a.AppendChange(8, 5);
  EXPECT_EQ(sizeQueries(), asked) << "the writer's own appends are the only ones";
  a.ReleaseTableLock(2, 0);

  ASSERT_TRUE(b->RequestTableLock(0, 2, true));
  b->AppendChange(7, 6);
  b->ReleaseTableLock(2, 0);
  ASSERT_TRUE(a.RequestTableLock(0, 2, true));
  a.AppendChange(6, 1);
  a.ReleaseTableLock(2, 0);
  EXPECT_EQ(ReadAllBytes(dir.File("kunden.mov")),
            (Bytes{3, 0, 0, 0, 10, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0,
                   6, 0, 0, 0, 7,  0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}))
      << "an entry of another writer is never overwritten";
  a.Close();
}

// Nobody reads the change file before the writer's lock goes: its entries
// wait in memory and reach the file in one write, in their order, at the
// latest when the write lock goes.
TEST_F(LockFileTest, AWritersChangesReachTheFileInOneWriteBeforeOthersMayReadThem) {
  struct Case {
    const char* What;
    std::function<void(TNvxLockFile&)> Write;
  };
  const Case cases[] = {
      {"the write lock goes", [](TNvxLockFile& w) { w.ReleaseTableLock(kNvxLockWrite, kNvxLockNone); }},
      {"the last write level goes", [](TNvxLockFile& w) { w.WriteRecordUnlock(); }},
      {"the session closes", [](TNvxLockFile& w) { w.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fstest::FaultInjectingFileSystem counting(fs);
    auto writer = std::make_unique<TNvxLockFile>(counting, clock.Timing());
    writer->SetIdentity(1);
    writer->Attach("kunden", false);
    auto reader = Session(2);
    ASSERT_TRUE(writer->RequestTableLock(kNvxLockNone, kNvxLockWrite, true));
    const int64_t writes = counting.Calls(fstest::FsCall::Write);
    writer->AppendChange(10, 3);
    writer->AppendChange(9, 4);
    writer->AppendChange(4, 4);
    EXPECT_EQ(counting.Calls(fstest::FsCall::Write), writes);
    EXPECT_EQ(writer->UnwrittenChangeCount(), 3);
    c.Write(*writer);
    EXPECT_EQ(writer->UnwrittenChangeCount(), 0);
    int32_t moved = 0, deleted = 0;
    for (const auto& [wantDeleted, wantMoved] : {std::pair{3, 10}, std::pair{4, 9}, std::pair{4, 4}}) {
      ASSERT_TRUE(reader->ReadChange(moved, deleted));
      EXPECT_EQ(deleted, wantDeleted);
      EXPECT_EQ(moved, wantMoved);
    }
    EXPECT_FALSE(reader->ReadChange(moved, deleted));
    if (writer->IsAttached()) {
      EXPECT_FALSE(writer->ReadChange(moved, deleted)) << "never its own";
    }
    writer.reset();
    reader.reset();
  }
}

// ---------------------------------------------------------------------------
// Scans, dead slots and the lock-state record

TEST_F(LockFileTest, AScanClearsAnUnheldSlotRecountsAndCallsBack) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->RequestTableLock(0, 1, true));
  ASSERT_TRUE(b->RequestTableLock(0, 1, true));
  ASSERT_TRUE(b->LockRecord(4));
  // A slot in use that no handle holds: a session that is gone.
  const Bytes bSlot = [&] {
    const Bytes all = LockBytes();
    return Bytes(all.begin() + SlotOffset(1), all.begin() + SlotOffset(2));
  }();
  b.reset();
  PatchBytes(dir.File("kunden.net"), SlotOffset(1), bSlot);
  PatchBytes(dir.File("kunden.net"), 16, Int16Bytes(2));
  PatchBytes(dir.File("kunden.net"), 24, Int16Bytes(2));

  int calls = 0;
  a->SetDeadSessionCallback([&] {
    ++calls;
    EXPECT_GT(a->GetHeaderLockDepth(), 0) << "called under the header lock";
    PatchBytes(dir.File("kunden.net"), SlotOffset(1), bSlot);
    EXPECT_TRUE(a->ScanSessions()) << "a scan inside the callback clears, but does not call back again";
  });
  EXPECT_TRUE(a->ScanSessions());
  EXPECT_EQ(calls, 1);
  const Bytes after = LockBytes();
  EXPECT_EQ(Int16At(after, 16), 1) << "only the live reader is counted";
  EXPECT_EQ(Int16At(after, 24), 1);
  EXPECT_EQ(Int32At(after, SlotOffset(1)), 0) << "the dead slot is cleared";
  EXPECT_FALSE(a->ScanSessions());
  EXPECT_TRUE(a->LockRecord(4));
}

TEST_F(LockFileTest, LiveReadAndWriteHoldersAtOnceGive109) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->RequestTableLock(0, 1, true));
  PatchBytes(dir.File("kunden.net"), SlotOffset(1) + 49, Bytes{2});
  try {
    a->ScanSessions();
    FAIL();
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 109);
    EXPECT_EQ(e.Description(), u"net file contains read and write locks");
  }
  EXPECT_EQ(a->GetHeaderLockDepth(), 0);
}

TEST_F(LockFileTest, TheLockInfoRecordDescribesHeaderAndSlots) {
  auto a = Session(0x01020304, "Anna");
  auto b = Session(9, "Bert");
  ASSERT_TRUE(a->RequestTableLock(0, 2, true));
  a->ReleaseTableLockLocked(2, 0);
  ASSERT_TRUE(a->LockRecord(12)); // before b writes: beside a writer no record is given out
  ASSERT_TRUE(b->RequestTableLock(0, 2, true));
  auto info = std::make_unique<TNvxLockInfoRec>();
  std::memset(info.get(), 0x5A, sizeof *info);
  a->GetLockInfo(*info);
  EXPECT_EQ(info->SlotCount, 2);
  EXPECT_EQ(info->SessionCount, 2);
  EXPECT_EQ(info->LockState, -1);
  EXPECT_EQ(info->ChangeCounterLow, 1);
  EXPECT_EQ(info->Reserved1, 0);
  EXPECT_EQ(info->Entries[0].SessionName[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->Entries[1].SessionName + 1), 4), "Bert");
  EXPECT_EQ(info->Entries[0].Identity1, 0x01020304u);
  EXPECT_EQ(info->Entries[0].InUse, 1);
  EXPECT_EQ(info->Entries[0].TableLock, 0);
  EXPECT_EQ(info->Entries[0].LockedRecord, 12);
  EXPECT_EQ(info->Entries[1].TableLock, -1);
  EXPECT_EQ(info->Entries[2].InUse, 0) << "the rest is zero";
}

TEST_F(LockFileTest, IndexCountIsPublishedToOtherSessions) {
  auto a = Session(1);
  auto b = Session(2);
  a->SetIndexCount(4);
  b->LockHeader();
  EXPECT_EQ(b->GetIndexCount(), 4);
  b->UnlockHeader();
}

// ---------------------------------------------------------------------------
// Failing files

TEST_F(LockFileTest, FailedHeaderAndSlotTransfersRaiseTheStreamCodeWithTheName) {
  fstest::FaultInjectingFileSystem faulty(fs);
  TNvxLockFile session(faulty, clock.Timing());
  session.SetIdentity(1);
  session.Attach("kunden", false);
  session.SetLastSeenCounter(session.GetChangeCounter());

  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{2, platform::ERROR_DISK_FULL};
  try {
    session.RequestTableLock(0, 1, true);
    FAIL() << "a failed write passed for a granted lock";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Description(), u"kunden.net");
  }
  EXPECT_EQ(session.GetHeaderLockDepth(), 0);
  EXPECT_EQ(session.GetHeldKind(), kNvxLockNone);
  EXPECT_EQ(EngineError([&] { session.AppendChange(2, 1); }), 3);
  faulty.WriteFault.reset();

  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, platform::ERROR_IO_DEVICE};
  EXPECT_EQ(EngineError([&] { session.HasChanged(); }), 2);
  faulty.ReadFault.reset();
  EXPECT_FALSE(session.HasChanged());
  ASSERT_TRUE(session.RequestTableLock(0, 2, true)) << "the failed read lock left no trace in the slot";
  session.ReleaseTableLockLocked(2, 0);
  session.Close();
  EXPECT_FALSE(Exists("kunden.net"));
}

} // namespace
} // namespace locktest
