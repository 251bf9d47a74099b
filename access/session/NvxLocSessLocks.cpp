// Lock sets and transactions of a local session: several tables locked in one
// call (and given back when one refuses), and the frame around the engine
// tables' own transaction work.

#include <string>
#include <utility>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "access/table/NvxTableJournalGroup.h"
#include "foundation/NvxErrors.h"

using nvx::engine::TNvxTable;

namespace {

std::vector<TNvxRltnIdx> SlotsOf(const TNvxRltnSet& Set) {
  std::vector<TNvxRltnIdx> slots;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (RltnSetContains(Set, slot)) slots.push_back(slot);
  return slots;
}

// The non-zero entries up to the first negative one.
std::vector<TNvxRltnIdx> SlotsOf(const TNvxRltnArray& Array) {
  std::vector<TNvxRltnIdx> slots;
  for (const TNvxRltnIdx slot : Array) {
    if (slot < 0) break;
    if (slot != 0) slots.push_back(slot);
  }
  return slots;
}

void UnlockEach(TNvxLocalSession& Session, const std::vector<TNvxRltnIdx>& Slots, bool Write) {
  for (const TNvxRltnIdx slot : Slots)
    if (TNvxRelation* relation = Session.RelationBySlot(slot)) (void)(Write ? relation->WriteUnlock() : relation->ReadUnlock());
}

// The first failure of several steps, with the error it recorded (later
// steps record their own errors over it).
class TFirstFailure {
public:
  explicit TFirstFailure(TNvxServices& Services) : services_(Services) {}
  void Note(TNvxResult Result) {
    if (Result.Ok() || result_.Failed()) return;
    result_ = Result;
    argument_ = services_.ErrorArg();
  }
  TNvxResult Result() const {
    if (result_.Failed()) services_.SetError(result_.ErrorNumber(), argument_);
    return result_;
  }

private:
  TNvxServices& services_;
  TNvxResult result_ = TNvxResult::Success();
  std::string argument_;
};

} // namespace

// ---------------------------------------------------------------------------
// Lock sets

TNvxResult TNvxLocalSession::LockInOrder(const std::vector<TNvxRltnIdx>& Slots, bool Write) {
  for (size_t i = 0; i < Slots.size(); ++i) {
    TNvxRelation* relation = RelationBySlot(Slots[i]);
    TNvxResult locked = TNvxResult::Error(NvxErr::InvalidTableNameOrNumber);
    if (relation == nullptr) services_->SetError(NvxErr::InvalidTableNameOrNumber, std::to_string(Slots[i]));
    else locked = Write ? relation->WriteLock() : relation->ReadLock();
    if (locked.Ok()) continue;
    // The earlier members give their new lock back, the last taken first.
    const std::vector<TNvxRltnIdx> taken(Slots.rbegin() + static_cast<std::ptrdiff_t>(Slots.size() - i), Slots.rend());
    UnlockEach(*this, taken, Write);
    return locked;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::ReadLockSet(const TNvxRltnSet& Set) { return LockInOrder(SlotsOf(Set), false); }

TNvxResult TNvxLocalSession::ReadLockArray(const TNvxRltnArray& Array) { return LockInOrder(SlotsOf(Array), false); }

TNvxResult TNvxLocalSession::WriteLockArray(const TNvxRltnArray& Array) { return LockInOrder(SlotsOf(Array), true); }

TNvxResult TNvxLocalSession::ReadUnlockSet(const TNvxRltnSet& Set) {
  for (const TNvxRltnIdx slot : SlotsOf(Set)) {
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(slot));
    if (const TNvxResult unlocked = relation->ReadUnlock(); unlocked.Failed()) return unlocked;
  }
  return TNvxResult::Success();
}

int16_t NvxReadUnlockArray(int16_t Handle, const TNvxRltnArray& Array) {
  if (TNvxLocalSession* session = NvxGetLocalSession(Handle)) UnlockEach(*session, SlotsOf(Array), false);
  return 0;
}

int16_t NvxWriteUnlockArray(int16_t Handle, const TNvxRltnArray& Array) {
  if (TNvxLocalSession* session = NvxGetLocalSession(Handle)) UnlockEach(*session, SlotsOf(Array), true);
  return 0;
}

// ---------------------------------------------------------------------------
// Transactions

bool TNvxLocalSession::TransactionRuns() const {
  return services_ != nullptr && services_->TransactionRuns();
}

TNvxResult TNvxLocalSession::StartTransaction() {
  if (TransactionRuns()) return services_->Fail(NvxErr::TransactionAlreadyRunning, "");
  services_->SetTransactionState(TNvxTransactionState::Running);
  transactionPartLost_.clear();
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::EndTransaction(bool Commit) {
  if (!TransactionRuns()) return TNvxResult::Success();
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation == nullptr || (relation->ReadLockCount() == 0 && relation->WriteLockCount() <= 1)) continue;
    return services_->Fail(NvxErr::LocksHeldOnTable, relation->Name());
  }
  return FinishTransaction(Commit);
}

TNvxResult TNvxLocalSession::FinishTransaction(bool Commit) {
  // A table that had to close undid its part: a commit undoes the rest too,
  // so that the transaction holds in every table or in none, and fails.
  const std::string lost = std::exchange(transactionPartLost_, {});
  services_->SetTransactionState(TNvxTransactionState::Idle);
  TFirstFailure first(*services_);
  if (Commit && !lost.empty()) {
    first.Note(services_->Fail(NvxErr::ErrorWritingFile, lost));
    Commit = false;
  }
  // Engine tables only: an alias reports (and would give up) its base's locks.
  std::vector<TNvxTable*> tables;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (TNvxTable* table = EngineTableBySlot(slot); table != nullptr && table->IsOpen())
      tables.push_back(table);
  // A commit holds in every table after a crash, or in none; sessions
  // waiting for one of the tables get their turn afterwards.
  nvx::engine::NvxEndTransaction(tables, Commit, [&](TNvxResult Result) { first.Note(Result); });
  CloseHeldTables();
  return first.Result();
}
