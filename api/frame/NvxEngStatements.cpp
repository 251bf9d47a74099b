/*
 * Hands out statement handles as indexes into one shared array that owns the statements. A freed
 * index becomes available to the next Add, so a stale handle can come to name a different
 * statement.
 */
#include "api/frame/NvxEngStatements.h"

int16_t TNvxEngStatementTable::Add(std::unique_ptr<TNvxEngStatement> Statement) {
  // Entry 0 stays unused, which leaves 0 free to mean a full table. In that case the statement
  // passed in is destroyed.
  for (int16_t handle = 1; handle <= kSize; ++handle) {
    if (entries_[static_cast<size_t>(handle)] != nullptr) continue;
    entries_[static_cast<size_t>(handle)] = std::move(Statement);
    return handle;
  }
  return 0;
}

TNvxEngStatement* TNvxEngStatementTable::Get(int32_t Handle) const noexcept {
  if (Handle < 1 || Handle > kSize) return nullptr;
  return entries_[static_cast<size_t>(Handle)].get();
}

void TNvxEngStatementTable::Free(int32_t Handle) noexcept {
  if (Handle >= 1 && Handle <= kSize) entries_[static_cast<size_t>(Handle)].reset();
}

void TNvxEngStatementTable::FreeSession(int16_t SessionHandle) noexcept {
  for (auto& entry : entries_)
    if (entry != nullptr && entry->SessionHandle() == SessionHandle) entry.reset();
}

void TNvxEngStatementTable::Clear() noexcept {
  for (auto& entry : entries_) entry.reset();
}

TNvxEngStatementTable& NvxStatementTable() {
  static TNvxEngStatementTable table;
  return table;
}
