/*
 * Sets up a session in a fixed order: folder, entry in the process's session list, private
 * directory and location, then database and table. The destructor only takes the session off that
 * list.
 */
#include "bench/BenchLocalSession.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "storage/NvxSession.h"

namespace nvxbench {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

} // namespace

BenchLocalSession::BenchLocalSession(const std::string& Folder, const TNvxNewTable& Table) {
  std::filesystem::create_directories(Folder);
  auto session = std::make_unique<TNvxLocalSession>();
  // The raw pointer is taken before the move, which hands ownership to the list and leaves the
  // local pointer empty.
  session_ = session.get();
  handle_ = NvxSessionList().Add(std::move(session));
  Check(handle_ > 0 && session_->Init(handle_) == 0, "session");
  session_->Services().SetPrivateDir(Folder + "/private");
  session_->SetLocation(Folder);
  Check(session_->OpenDatabase().Ok(), "database");
  Check(session_->CreateTable(Table).Ok(), "table");
  const TNvxResult slot = session_->OpenTable(Table.Name, {}, false, false, false, kNvxOpenRights);
  Check(slot.Ok(), "open");
  tableSlot_ = static_cast<TNvxRltnIdx>(slot.Value());
}

BenchLocalSession::~BenchLocalSession() { NvxSessionList().Remove(handle_); }

} // namespace nvxbench
