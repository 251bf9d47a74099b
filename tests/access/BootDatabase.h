#pragma once
// A database as one boot of one process sees it, for tests that stop a
// process or its machine and open the database again: the folder, or a
// single-file container in it, on a file system the test chooses, and a page
// manager of the boot's own (nothing cached survives a crash).

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "tests/access/TableTestSupport.h"

namespace tabletest {

// Where the database's files lie.
struct Place {
  const char* Name;
  bool InContainer;
};
inline void PrintTo(const Place& place, std::ostream* out) { *out << place.Name; }

class Database {
public:
  Database(ThvFileSystem& Disk, const std::string& Root, bool InContainer, bool Sync) {
    if (!InContainer) return;
    ThvCompoundFileSettings settings;
    settings.FileSystem = &Disk;
    settings.LockThreadIntervalMs = 0;
    settings.SyncOnDowngrade = Sync;
    view_ = std::make_unique<ThvCompoundFileIntf>();
    view_->SetFileName(Root + "/Bank.nvxd");
    view_->SetSettings(settings);
    if (!std::filesystem::exists(Root + "/Bank.nvxd")) view_->CreateContainer();
    view_->Open();
  }
  ~Database() { Halt(); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Points a session's tables at the database.
  void Attach(Session& session, ThvFileSystem& Disk) {
    ThvFileSystem* fs = view_ ? static_cast<ThvFileSystem*>(view_.get()) : &Disk;
    session.Services().SetDatabaseFileSystem(fs);
    session.Services().SetDirectoryFileSystem(fs);
    session.Services().SetSingleFile(view_ ? 1 : 0);
  }
  // Lets go of the container (after a power loss its calls fail).
  void Halt() noexcept {
    if (!view_) return;
    try {
      if (view_->IsOpen()) view_->Close();
    } catch (const std::exception&) {
    }
    view_.reset();
  }

private:
  std::unique_ptr<ThvCompoundFileIntf> view_;
};

// A page manager of its own for one boot, with a cache budget of BudgetKB.
class BootManager {
public:
  explicit BootManager(bool Sync, int32_t BudgetKB = 8192)
      : saved_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    GetPageManager()->IncCacheLimit(BudgetKB);
    GetPageManager()->SetSyncOnFlush(Sync);
  }
  ~BootManager() { NvxReplacePageManager(std::move(saved_)); }
  BootManager(const BootManager&) = delete;
  BootManager& operator=(const BootManager&) = delete;

private:
  std::unique_ptr<TNvxPageManager> saved_;
};

} // namespace tabletest
