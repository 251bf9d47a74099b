/*
 * Lets the evaluator read a local session and its contexts through the interfaces it knows, by
 * passing its questions on to the engine objects. A request for an accessor goes to the engine's
 * own accessor or, where there is none, to a navigator the session object keeps for the slot.
 * Context adapters and slot navigators are made on first request and then kept, so pointers to
 * them stay good as long as the session object lives.
 */
#include "language/binding/NvxLocSessSolver.h"

#include "access/session/NvxLocSess.h"
#include "language/binding/NvxAccessorNavigator.h"
#include "language/binding/NvxLocSessLinkedRows.h"

// ---------------------------------------------------------------------------
// Contexts

TNvxRltnIdx TNvxLocSessSolverContext::PrimarySlot() { return context_.PrimarySlot(); }

INvxSolverAccessor* TNvxLocSessSolverContext::AccessorBySlot(TNvxRltnIdx Slot) {
  TNvxAccessor* accessor = context_.AccessorBySlot(Slot);
  // A slot the context holds no accessor for is the session's.
  return accessor != nullptr ? session_.AccessorFor(accessor, Slot) : nullptr;
}

// Positions count from 1, and 0 means the context does not hold the slot: with three slots, index
// 0 gives 1, index 2 gives 3 and index 3 gives 0.
uint16_t TNvxLocSessSolverContext::SlotPosition(TNvxRltnIdx Slot) {
  const int32_t index = context_.IndexOfSlot(Slot);
  return index < context_.Count() ? static_cast<uint16_t>(index + 1) : uint16_t{0};
}

TNvxRltnSet TNvxLocSessSolverContext::SlotSet() {
  TNvxRltnSet set;
  context_.GetSlotSet(set);
  return set;
}

// ---------------------------------------------------------------------------
// The session

TNvxLocSessSolverSession::TNvxLocSessSolverSession(TNvxLocalSession& Session) : session_(Session) {}

TNvxLocSessSolverSession::~TNvxLocSessSolverSession() = default;

TNvxServices& TNvxLocSessSolverSession::Services() { return session_.Services(); }

TNvxRelation* TNvxLocSessSolverSession::RelationBySlot(TNvxRltnIdx Slot) { return session_.RelationBySlot(Slot); }

INvxSolverAccessor* TNvxLocSessSolverSession::DefaultAccessor(TNvxRltnIdx Slot) {
  if (session_.RelationBySlot(Slot) == nullptr) return nullptr;
  return AccessorFor(session_.DefaultAccessor(Slot), Slot);
}

INvxSolverAccessor* TNvxLocSessSolverSession::AccessorFor(TNvxAccessor* Accessor, TNvxRltnIdx Slot) {
  if (Accessor != nullptr) return &TNvxAccessorNavigator::Of(*Accessor);
  // The range check has to come before navigators_ is indexed, as the array ends at kNvxLastSlot.
  // The relation is looked up on each such call, so a navigator made earlier is not handed out
  // while its slot has no relation.
  if (Slot < kNvxFirstSlot || Slot > kNvxLastSlot || session_.RelationBySlot(Slot) == nullptr) return nullptr;
  std::unique_ptr<TNvxSlotNavigator>& navigator = navigators_[Slot];
  if (navigator == nullptr) navigator = std::make_unique<TNvxSlotNavigator>(session_, Slot);
  return navigator.get();
}

INvxSolverContext& TNvxLocSessSolverSession::DefaultContext() { return *ContextOf(&session_.DefaultContext()); }

INvxSolverContext* TNvxLocSessSolverSession::ContextOf(TNvxDbContext* Context) {
  // Null stands for the session's default context, so the result is never null and DefaultContext
  // can dereference it.
  TNvxDbContext& context = Context != nullptr ? *Context : session_.DefaultContext();
  std::unique_ptr<TNvxLocSessSolverContext>& adapter = contexts_[&context];
  if (adapter == nullptr) adapter = std::make_unique<TNvxLocSessSolverContext>(*this, context);
  return adapter.get();
}

bool TNvxLocSessSolverSession::CancelFlag() { return session_.Cancel.load(); }

void TNvxLocSessSolverSession::SetHaltFlag(uint8_t Flag) { session_.HaltFlag = Flag; }

std::unique_ptr<INvxSolverLinkedRows> TNvxLocSessSolverSession::LinkedRows(INvxSolverContext& Context,
                                                                           const TNvxRltnSet& Slots,
                                                                           int32_t PrimaryRecordNo, int16_t& Error) {
  TNvxDbContext* engine = Context.EngineContext();
  if (engine == nullptr) {
    Error = NvxErr::FeatureNotSupported;
    return nullptr;
  }
  return NvxLocSessLinkedRows(*engine, Slots, PrimaryRecordNo, Error);
}
