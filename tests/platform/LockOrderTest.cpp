// The lock order's rule as a table of cases, and the test build's check: a
// thread that waits against the order stops at that wait, naming the levels;
// re-entries and tries never count as waits.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/LockOrder.h"

namespace {

using platform::CriticalSection;
using platform::TLockLevel;
using L = TLockLevel;

TEST(LockOrderTest, AThreadWaitsOnlyDownwardsWithTheSessionsPrivateLocksAsTheExceptions) {
  struct Case {
    const char* Name;
    std::vector<TLockLevel> Held;
    TLockLevel Wanted;
    bool NoWaitThread;
    bool Allowed;
  };
  const Case cases[] = {
      {"nothing held", {}, L::Container, false, true},
      {"downwards through every level", {L::Session, L::Table, L::ContainerList, L::Container}, L::PageManager, false, true},
      {"the session list under the cache", {L::Container, L::PageManager}, L::SessionList, false, true},
      {"a container while the cache is held", {L::PageManager}, L::Container, false, false},
      {"a second container", {L::Container}, L::Container, false, false},
      {"the container list while a container is held", {L::Container}, L::ContainerList, false, false},
      {"the cache under the session list", {L::SessionList}, L::PageManager, false, false},
      {"a table while a transaction holds the container", {L::Table, L::Container}, L::Table, false, true},
      {"the session inside a table (a parent table opens)", {L::Session, L::Table}, L::Session, false, true},
      {"a table while the cache is held", {L::Container, L::PageManager}, L::Table, false, false},
      {"a session while the session list is held", {L::SessionList}, L::Session, false, false},
      {"an unlock thread waits for the cache", {L::Session, L::Table, L::Container}, L::PageManager, true, true},
      {"an unlock thread waits for a table", {L::Session}, L::Table, true, false},
      {"an unlock thread waits for a container", {L::Session, L::Table}, L::Container, true, false},
      {"an unranked lock is never checked", {L::PageManager}, L::Unranked, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::MayWait(c.Held, c.Wanted, c.NoWaitThread), c.Allowed);
  }
}

#ifdef NVX_CHECK_INVARIANTS

TEST(LockOrderDeathTest, AWaitAgainstTheOrderStopsTheThreadThatWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CriticalSection cache(L::PageManager);
  CriticalSection container(L::Container);
  EXPECT_DEATH(
      {
        const std::lock_guard inner(cache);
        const std::lock_guard outer(container);
      },
      "waits for a container lock while it holds: page manager");
}

TEST(LockOrderDeathTest, AnUnlockThreadThatWaitsForATableStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CriticalSection table(L::Table);
  EXPECT_DEATH(
      {
        const platform::TNoWaitThreadScope noWait;
        const std::lock_guard held(table);
      },
      "a no-wait thread waits for a table lock");
}

#endif

TEST(LockOrderTest, ReentriesAndTriesAreNoWaitsAndLeavingForgetsTheLock) {
  CriticalSection cache(L::PageManager);
  CriticalSection container(L::Container);
  container.Enter();
  cache.Enter();
  container.Enter(); // held already: no wait, whatever its level
  // A try never waits, so it may go against the order.
  std::thread other([&] {
    CriticalSection otherCache(L::PageManager);
    const std::lock_guard held(otherCache);
    EXPECT_FALSE(container.TryEnter()); // the test's thread holds it
  });
  other.join();
  container.Leave();
  cache.Leave();
  container.Leave();
#ifdef NVX_CHECK_INVARIANTS
  EXPECT_EQ(platform::lockorder::HeldCount(), 0);
#endif
  // With nothing held, the cache and then a container are taken in order again.
  const std::lock_guard outer(container);
  const std::lock_guard inner(cache);
}

} // namespace
