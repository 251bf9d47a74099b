// Sharing a container: views and clients of one process, processes through
// the byte-range locks on bytes 768..777, the lock thread, and closing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "platform/File.h"
#include "platform/LastError.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/ForkedChild.h"

using namespace nvxtest;

namespace {

constexpr int32_t kLockStart = kCompoundLockAreaStart;
constexpr int32_t kLockLength = kCompoundLockAreaLength;

// A container with one file "t.dat" holding Text, closed again.
std::string MakeContainer(const TempDir& dir, const std::string& text) {
  const std::string path = dir.File("shared.nvxd");
  auto view = MakeView(path);
  view->CreateContainer();
  view->Open();
  PutFile(*view, "t.dat", text);
  view->Close();
  return path;
}

// The 32-bit counter that counting processes keep in "t.dat"; -1 when the file
// holds something else.
int32_t CounterIn(const std::string& path) {
  auto view = MakeView(path);
  view->Open();
  const std::string text = GetFile(*view, "t.dat");
  view->Close();
  int32_t value = -1;
  if (text.size() == 4) std::memcpy(&value, text.data(), 4);
  return value;
}

TEST(CompoundFileViews, ViewsOfOneFileShareOneContainer) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0777), 0);
  auto first = MakeView(path);
  auto second = MakeView(dir.File("sub/../shared.nvxd")); // another spelling of the same file
  ASSERT_EQ(symlink(path.c_str(), dir.File("link.nvxd").c_str()), 0);
  auto third = MakeView(dir.File("link.nvxd"));
  first->Open();
  second->Open();
  third->Open();
  EXPECT_EQ(first->GetImpl(), second->GetImpl());
  EXPECT_EQ(first->GetImpl(), third->GetImpl());
  EXPECT_NE(first->GetClientNo(), second->GetClientNo());
  first->Close();
  third->Close();
  EXPECT_TRUE(second->IsOpen()); // the file closes with its last view
  EXPECT_EQ(GetFile(*second, "t.dat"), "x");
  second->Close();
  EXPECT_FALSE(second->IsOpen());
}

TEST(CompoundFileViews, DifferentFilesOfTheSameNameInOtherFoldersStayApart) {
  TempDir one, two;
  auto a = MakeView(MakeContainer(one, "one"));
  auto b = MakeView(MakeContainer(two, "two"));
  a->Open();
  b->Open();
  EXPECT_NE(a->GetImpl(), b->GetImpl());
  EXPECT_EQ(GetFile(*b, "t.dat"), "two");
}

// Two views of one container in this process: two clients.
class TwoViews : public ::testing::Test {
protected:
  void SetUp() override {
    path = MakeContainer(dir, "data");
    a->SetFileName(path);
    b->SetFileName(path);
    a->SetSettings(QuietSettings());
    b->SetSettings(QuietSettings());
    a->Open();
    b->Open();
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<ThvCompoundFileIntf> a = std::make_unique<ThvCompoundFileIntf>();
  std::unique_ptr<ThvCompoundFileIntf> b = std::make_unique<ThvCompoundFileIntf>();
};

TEST_F(TwoViews, AWriteLockOfOneClientRefusesTheOthersAtOnce) {
  const ThvFileHandle ha = a->OpenFile("t.dat", 0x42);
  const ThvFileHandle hb = b->OpenFile("t.dat", 0x42);
  ASSERT_EQ(a->LockRegion(ha, true, 0, 1), 1);
  char buffer[4];
  EXPECT_EQ(b->Read(hb, buffer, 0, 4), -1);
  EXPECT_EQ(b->GetLastError(), platform::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(b->LockRegion(hb, false, 0, 1), 0);
  EXPECT_EQ(a->Read(ha, buffer, 0, 4), 4); // the holder reads and writes on
  a->UnlockRegion(ha, true, 0, 1);
  EXPECT_EQ(b->Read(hb, buffer, 0, 4), 4);
  // Read locks of two clients go together; a write lock then waits for neither.
  ASSERT_EQ(a->LockRegion(ha, false, 0, 1), 1);
  ASSERT_EQ(b->LockRegion(hb, false, 0, 1), 1);
  EXPECT_EQ(a->LockRegion(ha, true, 0, 1), 0);
  b->UnlockRegion(hb, false, 0, 1);
  a->UnlockRegion(ha, false, 0, 1);
}

TEST(CompoundFileViews, EndingALockThatIsNotHeldIsAnError) {
  TempDir dir;
  auto view = MakeView(MakeContainer(dir, "x"));
  view->Open();
  const ThvFileHandle h = view->OpenFile("t.dat", 0x40);
  try {
    view->UnlockRegion(h, false, 0, 1);
    FAIL() << "no error";
  } catch (const EhvCompoundFileError& e) {
    EXPECT_STREQ(e.what(), "EndRead without BeginRead called.");
  }
  EXPECT_THROW(view->UnlockRegion(h, true, 0, 1), EhvCompoundFileError);
}

TEST(CompoundFileViews, AReadOnlyViewRefusesWrites) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  auto view = MakeView(path);
  view->SetReadOnly(true);
  view->Open();
  EXPECT_EQ(GetFile(*view, "t.dat"), "x");
  try {
    view->CreateFile("new");
    FAIL() << "no error";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Compound file \"" + path + "\" not open for writing.");
  }
  // A writing view that joins a read-only container cannot write either.
  auto writer = MakeView(path);
  writer->Open();
  EXPECT_THROW(writer->CreateFile("new"), platform::EInOutError);
}

TEST(CompoundFileViews, ClosingWhileHoldingALockReportsItAndStillCloses) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  auto view = MakeView(path);
  view->Open();
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
  ASSERT_EQ(view->Write(h, "y", 0, 1), 1);
  try {
    view->Close();
    FAIL() << "no error";
  } catch (const platform::EInOutError& e) {
    EXPECT_STREQ(e.what(), "Closing compound file with active lock.");
  }
  EXPECT_FALSE(view->IsOpen());
  view->Open(); // the container was freed and its change kept
  EXPECT_EQ(GetFile(*view, "t.dat"), "y");
}

TEST_F(TwoViews, ClosingAHandleEndsItsRegionLocks) {
  const ThvFileHandle h = a->OpenFile("t.dat", 0x42);
  ASSERT_EQ(a->LockRegion(h, true, 0, 1), 1);
  a->CloseFile(h);
  EXPECT_EQ(GetFile(*b, "t.dat"), "data");
  EXPECT_EQ(a->GetImpl()->GetWriteLocks(a->GetClientNo()), 0);
}

// ---------------------------------------------------------------------------
// Process locks

TEST(CompoundFileLocks, ProcessLocksAreTakenLazilyAndGivenBack) {
  TempDir dir;
  auto view = MakeView(MakeContainer(dir, "x"));
  view->Open();
  ThvCompoundFileImpl& impl = *view->GetImpl();
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::None);
  EXPECT_EQ(GetFile(*view, "t.dat"), "x"); // closing the handle gives the shared lock back
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::None);
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  char c;
  ASSERT_EQ(view->Read(h, &c, 0, 1), 1);
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::Shared); // kept after the read
  const uint32_t counter = impl.GetChangeCounter();
  ASSERT_EQ(view->Write(h, "z", 0, 1), 1);
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::Exclusive);
  EXPECT_EQ(impl.GetChangeCounter(), counter + 1);
  view->ReleaseIdleLock();
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::None);
  view->CloseFile(h);
}

// Process P writes and gives its lock back; process Q, which had read the old
// bytes, sees the raised change counter at its next read lock and reads P's.
TEST(CompoundFileLocks, AnotherProcessSeesTheChangedCounterAndTheNewBytes) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "old!");
  ForkedChild q([&](ChildChannel& channel) {
    auto view = MakeView(path, QuietSettings(1000));
    view->Open();
    const ThvFileHandle h = view->OpenFile("t.dat", 0x40);
    char text[4];
    if (view->Read(h, text, 0, 4) != 4 || std::string(text, 4) != "old!") return 1;
    const uint32_t before = view->GetImpl()->GetChangeCounter();
    view->ReleaseIdleLock(); // tile cached, no lock held
    channel.Send('r');
    if (channel.Receive() != 'w') return 2;
    if (view->Read(h, text, 0, 4) != 4) return 3;
    if (std::string(text, 4) != "new!") return 4;
    if (view->GetImpl()->GetChangeCounter() != before + 1) return 5;
    view->CloseFile(h);
    view->Close();
    return 0;
  });
  ASSERT_TRUE(q.Started());
  ASSERT_EQ(q.Receive(), 'r');
  auto view = MakeView(path, QuietSettings(1000));
  view->Open();
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  ASSERT_EQ(view->Write(h, "new!", 0, 4), 4);
  view->ReleaseIdleLock(); // commit and downgrade
  q.Send('w');
  EXPECT_EQ(q.Wait(), 0);
  view->CloseFile(h);
}

// Another process holds bytes 768..777: opening needs the shared lock and
// fails after the retries, which wait through the injected sleep only.
TEST(CompoundFileLocks, OpeningFailsWhileAnotherProcessHoldsTheLockArea) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  ForkedChild holder([&](ChildChannel& channel) {
    platform::File file = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    if (!file.TryLockRegion(kLockStart, kLockLength)) return 1;
    channel.Send('l');
    // 'r': let the area go until 'l' asks for it again; 'q': end.
    for (char message = channel.Receive(); message == 'r'; message = channel.Receive()) {
      file.UnlockRegion(kLockStart, kLockLength);
      channel.Send('u');
      if (channel.Receive() != 'l' || !file.TryLockRegion(kLockStart, kLockLength)) return 2;
      channel.Send('l');
    }
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'l');
  int sleeps = 0;
  ThvCompoundFileSettings settings = QuietSettings(3);
  settings.LockRetry.Sleep = [&](uint32_t) { ++sleeps; };
  auto view = MakeView(path, settings);
  try {
    view->Open();
    FAIL() << "opened";
  } catch (const EhvCompoundFileLocked& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot lock file " + path + ".");
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_LOCK_VIOLATION) << "a busy container is the lock error";
  }
  EXPECT_EQ(sleeps, 3);
  EXPECT_FALSE(view->IsOpen());

  // A view already open asks for a file while the other process holds the
  // area: the answer is the lock error too, never "not found".
  holder.Send('r'); // lets the area go for a moment
  ASSERT_EQ(holder.Receive(), 'u');
  view->Open();
  holder.Send('l');
  ASSERT_EQ(holder.Receive(), 'l');
  try {
    view->FileExists("t.dat");
    FAIL() << "answered";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_SHARING_VIOLATION);
  }
  EXPECT_LT(view->OpenFile("t.dat", 0x40), 0);
  EXPECT_EQ(view->GetLastError(), platform::ERROR_SHARING_VIOLATION);
  view->Close();
  holder.Send('q');
  EXPECT_EQ(holder.Wait(), 0);
  view->Open(); // free again
  EXPECT_EQ(GetFile(*view, "t.dat"), "x");
}

// A client holding a read lock asks for the write lock while another process
// reads: the upgrade fails, and the process holds its shared lock again.
TEST(CompoundFileLocks, AFailedUpgradeTakesTheSharedLockBack) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  ForkedChild reader([&](ChildChannel& channel) {
    platform::File file = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    if (!file.TryLockRegion(kLockStart, 1)) return 1; // a reading process on byte 768
    channel.Send('l');
    if (channel.Receive() != 'u') return 2;
    file.UnlockRegion(kLockStart, 1);
    // A writer must still find the lock area held by the other process.
    const bool writerGetsIn = file.TryLockRegion(kLockStart, kLockLength);
    channel.Send(writerGetsIn ? 'W' : 'n');
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(reader.Receive(), 'l');
  auto view = MakeView(path, QuietSettings(2));
  view->Open();
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  ASSERT_EQ(view->LockRegion(h, false, 0, 1), 1); // shared, on a byte other than 768
  ThvCompoundFileImpl& impl = *view->GetImpl();
  EXPECT_EQ(view->LockRegion(h, true, 0, 1), 0); // the other process reads
  EXPECT_EQ(view->GetLastError(), platform::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::Shared);
  reader.Send('u');
  EXPECT_EQ(reader.Receive(), 'n');
  char c;
  EXPECT_EQ(view->Read(h, &c, 0, 1), 1);
  view->UnlockRegion(h, false, 0, 1);
  reader.Send('q');
  EXPECT_EQ(reader.Wait(), 0);
}

TEST(CompoundFileLocks, TenReadingProcessesFillTheLockArea) {
  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
  ForkedChild others([&](ChildChannel& channel) {
    platform::File file = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    for (int32_t b = 0; b < kLockLength; ++b)
      if (!file.TryLockRegion(kLockStart + b, 1)) return 1;
    channel.Send('l');
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(others.Receive(), 'l');
  auto view = MakeView(path, QuietSettings(2));
  EXPECT_THROW(view->Open(), platform::EInOutError);
  others.Send('q');
  EXPECT_EQ(others.Wait(), 0);
}

// Two processes add to one counter in the container, each under the write
// lock: no increment may be lost, so each must see the other's commits.
TEST(CompoundFileLocks, TwoProcessesCountWithoutLosingAnIncrement) {
  TempDir dir;
  const std::string path = MakeContainer(dir, std::string(4, '\0'));
  constexpr int kRounds = 150;
  const auto count = [&](ChildChannel&) {
    ThvCompoundFileSettings settings = QuietSettings(1000000);
    settings.SyncOnDowngrade = false;
    settings.LockRetry.Sleep = [](uint32_t) { std::this_thread::yield(); };
    auto view = MakeView(path, settings);
    view->Open();
    for (int round = 0; round < kRounds; ++round) {
      const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
      if (h < 0 || view->LockRegion(h, true, 0, 1) != 1) return 1;
      int32_t value = 0;
      if (view->Read(h, &value, 0, 4) != 4) return 2;
      ++value;
      if (view->Write(h, &value, 0, 4) != 4) return 3;
      view->UnlockRegion(h, true, 0, 1);
      view->CloseFile(h); // commits and gives the lock back
    }
    view->Close();
    return 0;
  };
  ForkedChild first(count);
  ForkedChild second(count);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(CounterIn(path), 2 * kRounds);
}

// Eight busy processes share one container: each commits increments of a
// shared counter one after the other without a pause. A process that holds
// the lock hands it to one that waits, so every process opens, makes all its
// increments, and none is lost.
TEST(CompoundFileLocks, EightBusyProcessesAllGetTheirTurn) {
  TempDir dir;
  const std::string path = MakeContainer(dir, std::string(4, '\0'));
  constexpr int kProcesses = 8;
  constexpr int kRounds = 100;
  const auto count = [&](ChildChannel& channel) {
    if (channel.Receive() != 'g') return 9;
    // The real waits between tries, but more of them than the default 1.5 s:
    // on a loaded machine (sanitizers, parallel tests) a turn may take longer,
    // and what is tested is that every process gets one, not how fast.
    ThvCompoundFileSettings settings;
    settings.LockRetry.Attempts = 1001;
    auto view = MakeView(path, settings);
    try {
      view->Open();
    } catch (const platform::Exception&) {
      return 1; // could not open
    }
    const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
    if (h < 0) return 2;
    for (int round = 0; round < kRounds; ++round) {
      if (view->LockRegion(h, true, 0, 1) != 1) return 3; // refused after the retries
      int32_t value = 0;
      if (view->Read(h, &value, 0, 4) != 4) return 4;
      ++value;
      if (view->Write(h, &value, 0, 4) != 4 || !view->FlushFileBuffers(h)) return 5;
      view->UnlockRegion(h, true, 0, 1); // the process keeps its lock, as a busy one does
    }
    view->CloseFile(h);
    view->Close();
    return 0;
  };
  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int i = 0; i < kProcesses; ++i) children.push_back(std::make_unique<ForkedChild>(count));
  for (auto& child : children) child->Send('g');
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(children[static_cast<size_t>(i)]->Wait(), 0) << "process " << i;
  EXPECT_EQ(CounterIn(path), kProcesses * kRounds);
}

// ---------------------------------------------------------------------------
// The lock thread

class CompoundFileLockThread : public ::testing::Test {
protected:
  // A view of the container, open, whose lock thread looks every IntervalMs.
  std::unique_ptr<ThvCompoundFileIntf> OpenView(uint32_t intervalMs) {
    ThvCompoundFileSettings settings = QuietSettings();
    settings.LockThreadIntervalMs = intervalMs;
    auto view = MakeView(path, settings);
    view->Open();
    return view;
  }

  TempDir dir;
  const std::string path = MakeContainer(dir, "x");
};

TEST_F(CompoundFileLockThread, GivesBackTheWriteLockWithItsChanges) {
  auto view = OpenView(1);
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  ASSERT_EQ(view->Write(h, "T", 0, 1), 1);
  ThvCompoundFileImpl& impl = *view->GetImpl();
  // The pass under way may have tried before the write ended; the next one finds the container idle.
  ThvCompoundFileThread& thread = *impl.GetThread();
  ASSERT_TRUE(thread.WaitForPasses(thread.GetPasses() + 2));
  EXPECT_EQ(impl.GetLockState(), ThvCompoundFileImpl::TLockState::None);
  const std::vector<uint8_t> bytes = ReadAllBytes(path); // committed by the thread
  const int32_t tile = IntAt(bytes, RootEntryOffset(0) + kCompoundEntryFirstTileOffset);
  EXPECT_EQ(bytes.at(static_cast<size_t>(tile) * 8192), 'T');
  view->CloseFile(h);
}

TEST_F(CompoundFileLockThread, NeverReleasesALockAClientHolds) {
  auto view = OpenView(1);
  const ThvFileHandle h = view->OpenFile("t.dat", 0x42);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
  // The lock thread cannot enter the critical section while the region lock holds it.
  ThvCompoundFileThread& thread = *view->GetImpl()->GetThread();
  ASSERT_TRUE(thread.WaitForPasses(thread.GetPasses() + 3));
  EXPECT_EQ(view->GetImpl()->GetLockState(), ThvCompoundFileImpl::TLockState::Exclusive);
  view->UnlockRegion(h, true, 0, 1);
  view->CloseFile(h);
}

TEST_F(CompoundFileLockThread, ClosingDoesNotWaitForTheInterval) {
  auto view = OpenView(24 * 3600 * 1000); // a day: only a wake-up ends the wait
  EXPECT_EQ(GetFile(*view, "t.dat"), "x");
  view->Close();
  EXPECT_FALSE(view->IsOpen());
}

} // namespace
