// Waits between sessions of one process are served in turn: sessions in
// threads that begin to wait for a table's write lock one after another get
// it in that order once its holder gives it up, each holding it for a moment,
// however their retries fall. Part of the ThreadSanitizer target.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_wait_line_test {

using namespace tabletest;

constexpr int32_t kWaiters = 4;
constexpr auto kNoHang = std::chrono::seconds(60);

class TableWaitLineTest : public TableTest {
protected:
  // The lock file's count of waiting sessions, as the file holds it.
  int16_t WaitingCount() {
    const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(dir.File("Warte.net"));
    return bytes.size() >= 20 ? static_cast<int16_t>(bytes[18] | (bytes[19] << 8)) : int16_t{-1};
  }
  // Until the lock file counts Count waiters (a wait marked in a file has no
  // other signal); false when that never comes.
  bool AwaitWaiters(int16_t Count) {
    const auto end = std::chrono::steady_clock::now() + kNoHang;
    while (WaitingCount() != Count)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
};

TEST_F(TableWaitLineTest, SessionsInThreadsGetAWriteLockInTheOrderTheyBeganToWait) {
  TNvxTable& holder = S().CreateTable("Warte.dat", 5, {{"Nr", ctLongInt}});
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<TNvxTable*> waiters;
  for (int32_t i = 0; i < kWaiters; ++i) {
    sessions.push_back(OtherSession(static_cast<uint16_t>(2 + i)));
    sessions.back()->Services().LockingTimeout = 60000;
    TNvxTable& t = sessions.back()->NewTable("Warte.dat");
    sessions.back()->Open(t);
    waiters.push_back(&t);
  }
  ASSERT_EQ(holder.WriteLock(), TNvxResult::Success());

  std::mutex mutex;
  std::vector<int32_t> order;
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      TNvxTable& t = *waiters[static_cast<size_t>(i)];
      if (t.WriteLock().Failed()) return;
      {
        const std::lock_guard guard(mutex);
        order.push_back(i);
      }
      // A moment with the lock, so that every later waiter tries meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      (void)t.WriteUnlock();
    });
    ASSERT_TRUE(AwaitWaiters(static_cast<int16_t>(i + 1))) << "waiter " << i << " does not wait";
  }
  ASSERT_EQ(holder.WriteUnlock(), TNvxResult::Success());
  for (std::thread& thread : threads) thread.join();
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < kWaiters; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected) << "the waits were not served in the order they began";
}

} // namespace table_wait_line_test
} // namespace
