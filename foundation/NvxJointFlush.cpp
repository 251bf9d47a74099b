// One container commit for the durable flushes of several storages.

#include "foundation/NvxJointFlush.h"

#include <algorithm>

#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"

TNvxJointFlush::TNvxJointFlush(TNvxPageManager& Manager, ThvFileSystem* FileSystem)
    : manager_(Manager), fileSystem_(FileSystem != nullptr && FileSystem->AsContainer() != nullptr &&
                                             FileSystem->OuterLock() != nullptr
                                         ? FileSystem
                                         : nullptr) {
  if (fileSystem_ == nullptr) return;
  fileSystem_->OuterLock()->Enter();
  try {
    manager_.OpenJointFlush(*this);
  } catch (...) {
    fileSystem_->OuterLock()->Leave();
    throw;
  }
}

TNvxJointFlush::~TNvxJointFlush() {
  if (fileSystem_ == nullptr) return;
  Abandon(); // nothing when committed
  manager_.CloseJointFlush(*this);
  fileSystem_->OuterLock()->Leave();
}

void TNvxJointFlush::Join(TNvxStorage& Storage) {
  if (std::find(storages_.begin(), storages_.end(), &Storage) == storages_.end()) storages_.push_back(&Storage);
}

void TNvxJointFlush::Written(TNvxStorage& Storage, const std::vector<TNvxStoragePage*>& Pages) {
  for (TNvxStoragePage* page : Pages) written_.push_back({page, &Storage, page->FirstTile()});
}

void TNvxJointFlush::Commit() {
  if (fileSystem_ == nullptr) return;
  commitTried_ = true;
  try {
    manager_.CommitJointFlush(*this);
  } catch (...) {
    // The failure is told once, to the caller: the cache writes the pages
    // again on each file's next flush, whose commit must not report the same
    // rollback again.
    for (const TNvxStorage* storage : storages_) fileSystem_->AsContainer()->RollbackTold(storage->Handle);
    throw;
  }
  storages_.clear();
  written_.clear();
}

void TNvxJointFlush::Abandon() noexcept {
  if (fileSystem_ == nullptr || storages_.empty() || commitTried_) return;
  if (const auto hold = fileSystem_->HoldWriteTransaction(); hold != nullptr) {
    hold->Abandon();
    // The cache tracks the rollback itself (its next flush writes the pages
    // again): their handles' next commit need not report it.
    for (const TNvxStorage* storage : storages_) fileSystem_->AsContainer()->RollbackTold(storage->Handle);
  }
  storages_.clear();
  written_.clear();
}
