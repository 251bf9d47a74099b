#pragma once
// The process's database components (NvxDatabaseList): every TNvxDatabase is
// in it from its constructor to its destructor. The engine's callbacks may
// arrive while an engine call runs, so the list is walked under its lock,
// held only for the search and never across a call into the engine or a
// handler (the lock is no engine lock and ranks below all of them).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Component;
}

namespace nvx::dataset {

class TNvxDatabase;

// Asked for the key of a protected table: Sender (the database, or none from
// the engine's callback), the table's name; sets Key and Retry to try again.
using TNvxPasswordEvent =
    std::function<void(platform::Component* Sender, const std::string& TableName, std::u16string& Key, bool& Retry)>;

class TNvxDatabaseList {
public:
  void Add(TNvxDatabase& Database);
  void Remove(TNvxDatabase& Database);
  int32_t Count() const;
  // The list as it is now, for a caller on the main thread.
  std::vector<TNvxDatabase*> Snapshot() const;
  // The first database for which Match answers true, searched under the lock.
  TNvxDatabase* FindIf(const std::function<bool(const TNvxDatabase&)>& Match) const;

  // Keeps a database that a data set made for itself until DropImplicit.
  TNvxDatabase& AdoptImplicit(std::unique_ptr<TNvxDatabase> Database);
  // Destroys an adopted database (after its last data set let it go).
  void DropImplicit(TNvxDatabase& Database) noexcept;

  void SetGlobalPasswordHandler(TNvxPasswordEvent Handler);
  TNvxPasswordEvent GlobalPasswordHandler() const;

private:
  mutable std::mutex mutex_;
  std::vector<TNvxDatabase*> databases_;
  std::vector<std::unique_ptr<TNvxDatabase>> implicit_;
  TNvxPasswordEvent globalPasswordHandler_;
};

// The process's list.
TNvxDatabaseList& NvxDatabaseList();

// Database names compare ignoring case (code page 1252).
bool NvxSameDatabaseName(std::string_view A, std::string_view B) noexcept;
// The index of the first database other than Skip named Name; -1 when none.
int32_t NvxFindDatabaseIndex(std::string_view Name, const TNvxDatabase* Skip = nullptr);
// The database at Index; none outside 0..count-1.
TNvxDatabase* NvxGetDatabaseByIndex(int32_t Index);
// The first database named Name; none when there is none.
TNvxDatabase* NvxFindDatabase(std::string_view Name);
// The handler asked when a database has no OnPassword of its own.
void NvxSetGlobalPasswordHandler(TNvxPasswordEvent Handler);

} // namespace nvx::dataset
