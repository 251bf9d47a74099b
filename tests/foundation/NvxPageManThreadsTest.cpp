// The page cache and a container used from two threads at once, as two
// sessions of a single-file database use them: one thread writes pages inside
// a write transaction (the container held from the journal's lock to the
// commit), the other opens, reads, refreshes and closes storages of other
// files of the same container. Neither may wait for the other while holding
// what the other needs (doc/design/locks.md); a watchdog stops a hang. Also
// the view's handle table and last error, shared by both threads. Part of the
// ThreadSanitizer target.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "platform/LastError.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int32_t kRounds = 200;

// Stops the process when the threads do not end in time.
class Watchdog {
public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard guard(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, std::chrono::minutes(3), [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: the threads did not end: they wait for each other\n");
    std::abort();
  }
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;
};

class PageManagerThreads : public ::testing::Test {
protected:
  PageManagerThreads() {
    view.SetFileName(dir.File("db.nvxd"));
    view.CreateContainer();
    view.Open();
    for (const char* name : {"journal.tra", "written.dat", "read.dat"}) {
      const ThvFileHandle file = view.CreateFile(name);
      EXPECT_GE(file, 0) << name;
      view.CloseFile(file);
    }
    TNvxClientStorage seed(&manager, 1, &view);
    seed.FileName = u"read.dat";
    seed.Open(false, false)->NewPage(3);
    seed.Site()->WriteInteger(0, 42);
    seed.Close();
  }
  ~PageManagerThreads() override { view.Close(); }

  nvxtest::TempDir dir;
  ThvCompoundFileIntf view;
  TNvxPageManager manager;
};

TEST_F(PageManagerThreads, AWriterInsideATransactionAndAReaderOpeningStoragesNeverWaitForEachOther) {
  std::vector<std::string> failures;
  std::mutex failuresLock;
  const auto fail = [&](std::string What) {
    const std::lock_guard guard(failuresLock);
    failures.push_back(std::move(What));
  };
  {
    const Watchdog watchdog;
    // A session in a transaction: the journal's lock holds the container
    // while the pages change in the cache.
    std::thread writer([&] {
      TNvxClientStorage client(&manager, 1, &view);
      client.FileName = u"written.dat";
      TNvxStoragePageSite* site = client.Open(false, false);
      const ThvFileHandle journal = view.OpenFile("journal.tra", 0);
      for (int32_t round = 0; round < kRounds; ++round) {
        if (view.LockRegion(journal, true, 0, 1) != 1) {
          fail("the journal's lock: " + std::to_string(view.GetLastError()));
          continue;
        }
        site->NewPage(round % 8);
        site->WriteInteger(4, round);
        client.Flush();
        view.UnlockRegion(journal, true, 0, 1);
      }
      view.CloseFile(journal);
      client.Close();
    });
    // Another session opening and refreshing its tables' files.
    std::thread reader([&] {
      for (int32_t round = 0; round < kRounds; ++round) {
        TNvxClientStorage client(&manager, 2, &view);
        client.FileName = u"read.dat";
        TNvxStoragePageSite* site = client.Open(false, false);
        site->LoadPage(3);
        if (site->ReadInteger(0) != 42) fail("read.dat page 3 changed");
        if (client.ExactFileSize() <= 0) fail("read.dat has no size");
        client.Refresh();
        client.Close();
        // A failed open leaves its error with this thread only.
        if (view.OpenFile("missing.dat", 0) >= 0 || view.GetLastError() != platform::ERROR_FILE_NOT_FOUND)
          fail("the missing file's error went elsewhere");
      }
    });
    writer.join();
    reader.join();
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
  TNvxClientStorage check(&manager, 3, &view);
  check.FileName = u"written.dat";
  check.Open(true, false)->LoadPage((kRounds - 1) % 8);
  EXPECT_EQ(check.Site()->ReadInteger(4), kRounds - 1);
}

} // namespace
