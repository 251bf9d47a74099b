/*
 * Keeps the process's register of databases and the global password handler behind one mutex.
 * Databases enter and leave through their constructor and destructor, and the register only points
 * at them; implicit ones are also owned here until dropped. Lookups by name or index work on a
 * copy of the register or under its lock. A returned pointer is not protected once the lock is
 * gone, so the caller must know that the database still lives.
 */
#include "api/dataset/NvxDatabaseList.h"

#include <algorithm>

#include "api/dataset/NvxDatabase.h"
#include "foundation/NvxString.h"

namespace nvx::dataset {

void TNvxDatabaseList::Add(TNvxDatabase& Database) {
  const std::lock_guard lock(mutex_);
  databases_.push_back(&Database);
}

void TNvxDatabaseList::Remove(TNvxDatabase& Database) {
  const std::lock_guard lock(mutex_);
  std::erase(databases_, &Database);
}

int32_t TNvxDatabaseList::Count() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int32_t>(databases_.size());
}

// The copy lets callers walk the databases without holding the lock, even if the register changes
// meanwhile. It does not keep the databases alive.
std::vector<TNvxDatabase*> TNvxDatabaseList::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return databases_;
}

// Match runs with the lock held, so it must not call back into the list or create or destroy a
// database.
TNvxDatabase* TNvxDatabaseList::FindIf(const std::function<bool(const TNvxDatabase&)>& Match) const {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(databases_.begin(), databases_.end(), [&](const TNvxDatabase* d) { return Match(*d); });
  return it == databases_.end() ? nullptr : *it;
}

TNvxDatabase& TNvxDatabaseList::AdoptImplicit(std::unique_ptr<TNvxDatabase> Database) {
  // Taken before the pointer is moved; the object itself stays where it is, so the reference
  // remains valid.
  TNvxDatabase& adopted = *Database;
  const std::lock_guard lock(mutex_);
  implicit_.push_back(std::move(Database));
  return adopted;
}

void TNvxDatabaseList::DropImplicit(TNvxDatabase& Database) noexcept {
  std::unique_ptr<TNvxDatabase> dropped;
  {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(implicit_.begin(), implicit_.end(), [&](const auto& d) { return d.get() == &Database; });
    if (it == implicit_.end()) return;
    // Moved out before the erase, so erasing destroys only an empty pointer. A database not owned
    // here is left alone.
    dropped = std::move(*it);
    implicit_.erase(it);
  }
  // Destroyed outside the lock: the database removes itself from the list.
}

void TNvxDatabaseList::SetGlobalPasswordHandler(TNvxPasswordEvent Handler) {
  const std::lock_guard lock(mutex_);
  globalPasswordHandler_ = std::move(Handler);
}

TNvxPasswordEvent TNvxDatabaseList::GlobalPasswordHandler() const {
  const std::lock_guard lock(mutex_);
  return globalPasswordHandler_;
}

TNvxDatabaseList& NvxDatabaseList() {
  // Created on first use, so databases built during static initialization already find it.
  static TNvxDatabaseList list;
  return list;
}

bool NvxSameDatabaseName(std::string_view A, std::string_view B) noexcept {
  // Comparing both ranges to their ends makes length count: "Main" equals "MAIN" but not "Main2".
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](char a, char b) { return NvxUpCase(a) == NvxUpCase(b); });
}

int32_t NvxFindDatabaseIndex(std::string_view Name, const TNvxDatabase* Skip) {
  // The index is a position in this copy, with Skip still counted: in A, B, skipping A finds B at
  // 1. Adding or removing a database later can shift it.
  const std::vector<TNvxDatabase*> databases = NvxDatabaseList().Snapshot();
  for (size_t i = 0; i < databases.size(); ++i)
    if (databases[i] != Skip && NvxSameDatabaseName(databases[i]->DatabaseName(), Name)) return static_cast<int32_t>(i);
  return -1;
}

TNvxDatabase* NvxGetDatabaseByIndex(int32_t Index) {
  const std::vector<TNvxDatabase*> databases = NvxDatabaseList().Snapshot();
  return Index >= 0 && static_cast<size_t>(Index) < databases.size() ? databases[static_cast<size_t>(Index)] : nullptr;
}

TNvxDatabase* NvxFindDatabase(std::string_view Name) {
  // The first match in order of registration wins, connected or not.
  return NvxDatabaseList().FindIf([&](const TNvxDatabase& d) { return NvxSameDatabaseName(d.DatabaseName(), Name); });
}

void NvxSetGlobalPasswordHandler(TNvxPasswordEvent Handler) {
  NvxDatabaseList().SetGlobalPasswordHandler(std::move(Handler));
}

} // namespace nvx::dataset
