// The unlock thread: every few milliseconds each engine table of the session
// gives up a lock-file lock it no longer uses, so that other processes can
// lock the table.

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLockOrder.h"
#include "platform/Clock.h"

using nvx::engine::TNvxTable;

// ---------------------------------------------------------------------------
// The walk

bool TNvxLocalSession::ReleaseIdleLocks(uint32_t Now) {
  // Never waited for: a session busy with its slots is walked next time.
  const nvx::session::TSessionSectionTry section(*this, lock_);
  if (!section.Entered()) return false;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxTable* table = EngineTableBySlot(slot);
    if (table == nullptr) continue;
    try {
      table->ReleaseIdleLock(Now);
    } catch (...) {
      // One table's failure stops neither the walk nor the thread.
    }
  }
  return true;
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

uint64_t TNvxUnlockThread::WalkCount() const {
  const std::lock_guard guard(mutex_);
  return walks_;
}

void TNvxUnlockThread::WalkNow() {
  std::unique_lock guard(mutex_);
  if (!thread_.joinable()) return;
  const uint64_t target = walksStarted_ + 1;
  wakeRequested_ = true;
  wakeUp_.notify_all();
  walked_.wait(guard, [&] { return walks_ >= target; });
}

void TNvxUnlockThread::Execute(std::stop_token Stop) {
  const nvx::session::TUnlockThreadMark mark;
  std::unique_lock guard(mutex_);
  while (!Stop.stop_requested()) {
    const auto period = std::chrono::milliseconds(std::max<uint32_t>(options_.PeriodMs, 1));
    wakeUp_.wait_for(guard, Stop, period, [this] { return wakeRequested_; });
    if (Stop.stop_requested()) break;
    wakeRequested_ = false;
    ++walksStarted_;
    guard.unlock();
    Walk();
    guard.lock();
    ++walks_;
    walked_.notify_all();
  }
  // A waiter for a walk that will not come is let go.
  walks_ = walksStarted_ + 1;
  walked_.notify_all();
}

void TNvxUnlockThread::Walk() {
  const uint32_t now = options_.TickCount ? options_.TickCount() : platform::TickCount();
  (void)session_.ReleaseIdleLocks(now);
}
