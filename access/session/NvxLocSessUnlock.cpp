// The unlock thread: each engine table of the session gives up a lock-file
// lock it no longer uses once it stayed idle, so that other processes can
// lock the table. The thread sleeps while no table holds such a lock.

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLockOrder.h"
#include "platform/Clock.h"

using nvx::engine::TNvxTable;

// ---------------------------------------------------------------------------
// The walk

std::optional<uint32_t> TNvxLocalSession::ReleaseIdleLocks(uint32_t Now) {
  // Never waited for: a session busy with its slots is walked next time.
  const nvx::session::TSessionSectionTry section(*this, lock_);
  if (!section.Entered()) return 0u;
  std::optional<uint32_t> due;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxTable* table = EngineTableBySlot(slot);
    if (table == nullptr) continue;
    std::optional<uint32_t> tableDue = 0u; // a table that failed is tried again
    try {
      tableDue = table->ReleaseIdleLock(Now);
    } catch (...) {
      // One table's failure stops neither the walk nor the thread.
    }
    if (tableDue.has_value()) due = std::min(due.value_or(UINT32_MAX), *tableDue);
  }
  return due;
}

// ---------------------------------------------------------------------------
// The thread

TNvxUnlockThread::TNvxUnlockThread(TNvxLocalSession& Session, TOptions Options)
    : session_(Session), options_(std::move(Options)) {}

TNvxUnlockThread::~TNvxUnlockThread() { Stop(); }

void TNvxUnlockThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token Stop) { Execute(std::move(Stop)); });
}

void TNvxUnlockThread::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop(); // wakes the wait below
  thread_.join();
}

void TNvxUnlockThread::Wake() {
  {
    const std::lock_guard guard(mutex_);
    wakeRequested_ = true;
  }
  wakeUp_.notify_all();
}

void TNvxUnlockThread::NoteIdleLock() {
  // Only a thread that sleeps without a deadline (or walks towards that
  // sleep) listens; once told, it stops listening until its next walk.
  if (!listening_.load() || !listening_.exchange(false)) return;
  {
    const std::lock_guard guard(mutex_);
    idleLockNoted_ = true;
  }
  wakeUp_.notify_all();
}

uint64_t TNvxUnlockThread::WalkCount() const {
  const std::lock_guard guard(mutex_);
  return walks_;
}

bool TNvxUnlockThread::SleepsUntilNoted() const {
  const std::lock_guard guard(mutex_);
  return !nextWalkDue_.has_value();
}

void TNvxUnlockThread::WalkNow() {
  std::unique_lock guard(mutex_);
  if (!thread_.joinable()) return;
  const uint64_t target = walksStarted_ + 1;
  wakeRequested_ = true;
  wakeUp_.notify_all();
  walked_.wait(guard, [&] { return walks_ >= target; });
}

bool TNvxUnlockThread::WaitForWalk(uint64_t After, std::chrono::milliseconds Limit) {
  std::unique_lock guard(mutex_);
  return walked_.wait_for(guard, Limit, [&] { return walks_ > After; });
}

void TNvxUnlockThread::SleepUntilDue(std::unique_lock<std::mutex>& Guard, const std::stop_token& Stop) {
  const auto period = std::chrono::milliseconds(std::max<uint32_t>(options_.PeriodMs, 1));
  const auto woken = [this] { return wakeRequested_; };
  if (nextWalkDue_.has_value()) {
    // A lock goes idle at its deadline; walks stay a period apart.
    const auto due = std::max(period, std::chrono::milliseconds(*nextWalkDue_));
    wakeUp_.wait_for(Guard, Stop, due, woken);
    return;
  }
  // Nothing to give up until an unlock leaves a lock that no level needs;
  // that lock is idle a while later at the earliest.
  wakeUp_.wait(Guard, Stop, [this] { return wakeRequested_ || idleLockNoted_; });
  if (!wakeRequested_) wakeUp_.wait_for(Guard, Stop, period, woken);
}

void TNvxUnlockThread::Execute(std::stop_token Stop) {
  const nvx::session::TUnlockThreadMark mark;
  std::unique_lock guard(mutex_);
  while (!Stop.stop_requested()) {
    SleepUntilDue(guard, Stop);
    if (Stop.stop_requested()) break;
    wakeRequested_ = false;
    idleLockNoted_ = false;
    // Listening before the walk: an unlock that the walk does not see tells the thread.
    listening_.store(true);
    ++walksStarted_;
    guard.unlock();
    const std::optional<uint32_t> due = Walk();
    guard.lock();
    nextWalkDue_ = due;
    if (due.has_value()) listening_.store(false);
    ++walks_;
    walked_.notify_all();
  }
  // A waiter for a walk that will not come is let go.
  walks_ = walksStarted_ + 1;
  walked_.notify_all();
}

std::optional<uint32_t> TNvxUnlockThread::Walk() {
  // The tables count their idle time on the coarse clock.
  const uint32_t now = options_.TickCount ? options_.TickCount() : platform::CoarseTickCount();
  return session_.ReleaseIdleLocks(now);
}
