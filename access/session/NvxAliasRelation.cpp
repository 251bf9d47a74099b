// The alias relation: its own name, state and columns, the operations it
// forwards with prepared arguments, and its side as a listener of the base.

#include "access/session/NvxAliasRelation.h"

#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"

namespace {

constexpr std::string_view kListenerPrefix = "VirtualRelation_";

} // namespace

// ---------------------------------------------------------------------------
// Life and state

TNvxVirtualRelation::TNvxVirtualRelation(TNvxServices& Services, TNvxRelation& BaseRelation,
                                         std::string_view AliasName)
    : TNvxRelation(Services), aliasName_(AliasName), base_(BaseRelation) {
  base_.AddListener(&listener_);
}

TNvxVirtualRelation::~TNvxVirtualRelation() { base_.RemoveListener(&listener_); }

TNvxResult TNvxVirtualRelation::DoOpen(bool /*Tolerant*/) {
  // Without the base relation's storage the alias would stand over nothing.
  if (!base_.IsOpen()) return Fail(NvxErr::TableNotFound, base_.Name());
  if (ColumnCount() == 0) {
    ClearColumnDefs();
    for (int16_t column = 1; column <= base_.ColumnCount(); ++column)
      Columns.Add(base_.GetColumnDef(column)->Clone());
  }
  SetFlags(base_.OpenFlags());
  recordIdColumn_ = base_.RecordIdColumn();
  CopyBaseBookmarks();
  AllocateRecordBuffer();
  opened_ = true;
  return TNvxResult::Success();
}

TNvxResult TNvxVirtualRelation::Close() {
  const TNvxResult result = TNvxRelation::Close();
  if (result == TNvxResult::Success()) opened_ = false;
  return result;
}

void TNvxVirtualRelation::CopyBaseBookmarks() noexcept {
  recordIdIndexSlot_ = base_.RecordIdIndexSlot();
  idDisplayIndexSlot_ = base_.IdDisplayIndexSlot();
  primaryIndexSlot_ = base_.PrimaryIndexSlot();
  calcKinds_ = base_.CalcKinds();
}

// ---------------------------------------------------------------------------
// Forwarded operations that prepare their arguments

TNvxResult TNvxVirtualRelation::GetIdDisplayText(int32_t Id, std::u16string& Text) {
  Text.clear();
  return base_.GetIdDisplayText(Id, Text);
}

TNvxResult TNvxVirtualRelation::LockRecord(int32_t RecordNo, IRelationListener* Requester) {
  // Restored on every way out: a nested request through the alias ends first.
  struct TRestore {
    IRelationListener*& Held;
    IRelationListener* Outer;
    ~TRestore() { Held = Outer; }
  } restore{lockRequester_, std::exchange(lockRequester_, Requester)};
  return base_.LockRecord(RecordNo, Requester);
}

// ---------------------------------------------------------------------------
// The alias as a listener of the base relation

void TNvxVirtualRelation::TListener::GetName(std::string& Name) {
  Name = kListenerPrefix;
  Name += alias_.Name();
}

void TNvxVirtualRelation::TListener::RecordMoved(int32_t A, int32_t B) { alias_.NotifyRecordMoved(A, B); }

void TNvxVirtualRelation::TListener::RecordChanged(int32_t RecordNo) { alias_.NotifyRecordChanged(RecordNo); }

void TNvxVirtualRelation::TListener::Changed() {
  // The base relation may have read its index list anew.
  alias_.CopyBaseBookmarks();
  alias_.NotifyChanged();
}

void TNvxVirtualRelation::TListener::Cleared() { alias_.NotifyCleared(); }

void TNvxVirtualRelation::TListener::CanRemoveIndex(uint8_t Slot, bool& Allowed) {
  for (int32_t i = 0; i < alias_.ListenerCount(); ++i) alias_.GetListener(i)->CanRemoveIndex(Slot, Allowed);
}

void TNvxVirtualRelation::TListener::IndexRemoved(uint8_t Slot) {
  // The slots above the removed one moved down by one.
  alias_.CopyBaseBookmarks();
  for (int32_t i = 0; i < alias_.ListenerCount(); ++i) alias_.GetListener(i)->IndexRemoved(Slot);
}

bool TNvxVirtualRelation::TListener::IsRecordInUse(int32_t RecordNo) {
  for (int32_t i = 0; i < alias_.ListenerCount(); ++i) {
    IRelationListener* listener = alias_.GetListener(i);
    if (listener != alias_.lockRequester_ && listener->IsRecordInUse(RecordNo)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Registration with the session

namespace {

std::unique_ptr<TNvxRelation> CreateAliasRelation(TNvxServices& Services, std::string_view AliasName,
                                                  TNvxRelation& Base) {
  return std::make_unique<TNvxVirtualRelation>(Services, Base, AliasName);
}

} // namespace

void NvxRegisterAliasRelation() { NvxRegisterAliasHook(&CreateAliasRelation); }
