/*
 * Hands a crash test its file system: the fault-injecting one itself, or a container kept on it.
 * The constructor creates the container once; Boot opens a fresh view of the same file, which Halt
 * lets go again.
 */
#include "tests/support/CrashMachine.h"

#include <exception>

namespace fstest {

CrashMachine::CrashMachine(bool InContainer) : inContainer_(InContainer), faulty(os_) {
  os_.SetRoot(dir_.Path().string());
  faulty.SyncsReachTheDisk = false;
  if (inContainer_) View()->CreateContainer();
}

CrashMachine::~CrashMachine() { Halt(); }

ThvFileSystem& CrashMachine::Boot() {
  if (!inContainer_) return faulty;
  view_ = View();
  view_->Open();
  return *view_;
}

void CrashMachine::Halt() noexcept {
  if (!view_) return;
  // A close that throws must not escape: Halt is noexcept and the destructor runs it too.
  try {
    view_->Close();
  } catch (const std::exception&) {
  }
  view_.reset();
}

std::unique_ptr<TNvxPageManager> CrashMachine::NewManager() {
  auto manager = std::make_unique<TNvxPageManager>();
  manager->IncCacheLimit(8192);
  return manager;
}

std::unique_ptr<ThvCompoundFileIntf> CrashMachine::View() {
  ThvCompoundFileSettings settings;
  settings.FileSystem = &faulty;
  settings.LockThreadIntervalMs = 0;
  auto view = std::make_unique<ThvCompoundFileIntf>();
  view->SetFileName(dir_.File("db.nvxd"));
  view->SetSettings(settings);
  return view;
}

} // namespace fstest
