#pragma once
// The local session as the evaluator sees it (language/NvxSolverTables.h).
//
// TNvxLocSessSolverSession answers INvxSolverSession over a TNvxLocalSession:
// its services, its relations by slot, its default evaluation context and the
// cancel flag. Each TNvxDbContext the evaluator is given is seen through a
// TNvxLocSessSolverContext, made on first use and kept for the context's
// address (it holds nothing but that address, so a context made later in the
// same place is answered as well).
//
// Accessors: a slot for which the session or a context has no record
// accessor is read through the slot's TNvxSlotNavigator (language/
// NvxSlotNavigator.h), made on first use. An engine record accessor
// (TNvxAccessor) is not yet seen by the evaluator: where a context holds one,
// AccessorBySlot answers none, and so does DefaultAccessor for a slot whose
// default accessor is one, so that an evaluation there ends with error 58
// instead of reading another record than the accessor's.
//
// Objects of one session, used on its thread only; the session outlives them.

#include <array>
#include <map>
#include <memory>

#include "language/NvxSlotNavigator.h"
#include "language/NvxSolverTables.h"

class TNvxLocalSession;
class TNvxLocSessSolverSession;

class TNvxLocSessSolverContext final : public INvxSolverContext {
public:
  TNvxLocSessSolverContext(TNvxLocSessSolverSession& Session, TNvxDbContext& Context)
      : session_(Session), context_(Context) {}

  TNvxRltnIdx PrimarySlot() override;
  INvxSolverAccessor* AccessorBySlot(TNvxRltnIdx Slot) override;
  uint16_t SlotPosition(TNvxRltnIdx Slot) override;
  TNvxRltnSet SlotSet() override;
  TNvxDbContext* EngineContext() override { return &context_; }

private:
  TNvxLocSessSolverSession& session_;
  TNvxDbContext& context_;
};

class TNvxLocSessSolverSession final : public INvxSolverSession {
public:
  explicit TNvxLocSessSolverSession(TNvxLocalSession& Session);
  ~TNvxLocSessSolverSession();
  TNvxLocSessSolverSession(const TNvxLocSessSolverSession&) = delete;
  TNvxLocSessSolverSession& operator=(const TNvxLocSessSolverSession&) = delete;

  TNvxServices& Services() override;
  TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) override;
  // The slot navigator of an open slot without a default accessor; none for
  // an empty slot and (for now) for a slot whose default accessor is an
  // engine accessor.
  INvxSolverAccessor* DefaultAccessor(TNvxRltnIdx Slot) override;
  INvxSolverContext& DefaultContext() override;
  INvxSolverContext* ContextOf(TNvxDbContext* Context) override;
  bool CancelFlag() override;

  // The evaluator's accessor for an engine accessor of Slot (none: the slot
  // has none, so its navigator stands in).
  INvxSolverAccessor* AccessorFor(TNvxAccessor* Accessor, TNvxRltnIdx Slot);

private:
  TNvxLocalSession& session_;
  std::array<std::unique_ptr<TNvxSlotNavigator>, kNvxLastSlot + 1> navigators_; // entry s: slot s
  std::map<const TNvxDbContext*, std::unique_ptr<TNvxLocSessSolverContext>> contexts_;
};
