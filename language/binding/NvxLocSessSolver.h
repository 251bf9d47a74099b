#pragma once
// The local session as the evaluator sees it (language/evaluator/NvxSolverTables.h).
//
// TNvxLocSessSolverSession answers INvxSolverSession over a TNvxLocalSession:
// its services, its relations by slot, its default evaluation context and the
// cancel flag. Each TNvxDbContext the evaluator is given is seen through a
// TNvxLocSessSolverContext, made on first use and kept for the context's
// address (it holds nothing but that address, so a context made later in the
// same place is answered as well).
//
// Accessors: an engine record accessor (TNvxAccessor) of the session or a
// context is seen through its TNvxAccessorNavigator (language/
// NvxAccessorNavigator.h), which the accessor owns. A slot for which the
// session or a context has no record accessor is read through the slot's
// TNvxSlotNavigator (language/binding/NvxSlotNavigator.h), made on first use.
//
// Objects of one session, used on its thread only; the session outlives them.

#include <array>
#include <map>
#include <memory>

#include "language/binding/NvxSlotNavigator.h"
#include "language/evaluator/NvxSolverTables.h"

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
  // The navigator of the slot's default accessor, or the slot navigator of
  // an open slot without one; none for an empty slot.
  INvxSolverAccessor* DefaultAccessor(TNvxRltnIdx Slot) override;
  INvxSolverContext& DefaultContext() override;
  INvxSolverContext* ContextOf(TNvxDbContext* Context) override;
  bool CancelFlag() override;
  void SetHaltFlag(uint8_t Flag) override;
  // The SQL engine's execution plan over the context (NvxLocSessLinkedRows.h).
  std::unique_ptr<INvxSolverLinkedRows> LinkedRows(INvxSolverContext& Context, const TNvxRltnSet& Slots,
                                                   int32_t PrimaryRecordNo, int16_t& Error) override;

  // The evaluator's accessor for an engine accessor of Slot (none: the
  // slot's navigator stands in, for an open slot).
  INvxSolverAccessor* AccessorFor(TNvxAccessor* Accessor, TNvxRltnIdx Slot);

private:
  TNvxLocalSession& session_;
  std::array<std::unique_ptr<TNvxSlotNavigator>, kNvxLastSlot + 1> navigators_; // entry s: slot s
  std::map<const TNvxDbContext*, std::unique_ptr<TNvxLocSessSolverContext>> contexts_;
};
