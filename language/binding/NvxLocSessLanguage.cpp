/*
 * Derives a compiler and an evaluator that each own their link to one local session, attach it on
 * construction and detach it on destruction. The factories pick these classes when the handle
 * resolves to a local session, and the core's plain ones otherwise. The compile context checks
 * slots against the session's open set before it hands out a relation.
 */
#include "language/binding/NvxLocSessLanguage.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessSolver.h"
#include "language/binding/NvxRecordCondition.h"
#include "language/compiler/NvxParse.h"

namespace {

class TSessionCoder final : public TNvxCoreCoder {
public:
  TSessionCoder(int16_t Handle, TNvxLocalSession& Session) : TNvxCoreCoder(Handle), context_(Session) {
    SetContext(&context_);
  }
  // context_ is destroyed before the base class, so the base must let go of the pointer first.
  ~TSessionCoder() override { SetContext(nullptr); }

private:
  TNvxLocSessCompileContext context_;
};

class TSessionSolver final : public TNvxCoreSolver {
public:
  TSessionSolver(int16_t Handle, TNvxLocalSession& Session) : TNvxCoreSolver(Handle), tables_(Session) {
    AttachSession(&tables_);
  }
  ~TSessionSolver() override { AttachSession(nullptr); }

  // Gives null when the solver is not pre-decoded, when SwapCaretText is set or when the slot has
  // no accessor. Missing services alone do not prevent a test.
  std::unique_ptr<TNvxRecordTest> MakeRecordTest(const std::string& Code, TNvxRltnIdx Slot) override {
    // The test decides as the decoded condition does, so only where that one would run.
    if (!PreDecoded()) return nullptr;
    if (const TNvxServices* services = Services(); services != nullptr && services->SwapCaretText != 0) return nullptr;
    TNvxAccessor* accessor = AccessorOfSlot(Slot);
    if (accessor == nullptr) return nullptr;
    return TNvxRecordCondition::Make(*this, Code, Slot, accessor->Relation());
  }

private:
  TNvxLocSessSolverSession tables_;
};

} // namespace

// ---------------------------------------------------------------------------
// The compile context

TNvxServices& TNvxLocSessCompileContext::Services() { return session_.Services(); }

// Slot 0 means not found. A name the session knows also gives 0 if its slot is not open.
TNvxRltnIdx TNvxLocSessCompileContext::SlotByName(std::string_view Name) {
  if (Name.empty()) return 0;
  const TNvxRltnIdx slot = session_.SlotByName(Name);
  return RelationBySlot(slot) != nullptr ? slot : TNvxRltnIdx{0};
}

// Asks for the open set on every call, so a slot closed since the last one gives null.
TNvxRelation* TNvxLocSessCompileContext::RelationBySlot(TNvxRltnIdx Slot) {
  TNvxRltnSet open;
  session_.GetOpenSlots(open);
  return RltnSetContains(open, Slot) ? session_.RelationBySlot(Slot) : nullptr;
}

TNvxRltnSet TNvxLocSessCompileContext::OpenSlots() {
  TNvxRltnSet open;
  session_.GetOpenSlots(open);
  return open;
}

// ---------------------------------------------------------------------------
// Factories

std::unique_ptr<TNvxCoder> NvxCreateSessionCoder(int16_t SessionHandle) {
  // The compiler's context keeps a reference to the session, which therefore has to outlive it.
  if (TNvxLocalSession* session = NvxFindSessionAs<TNvxLocalSession>(SessionHandle))
    return std::make_unique<TSessionCoder>(SessionHandle, *session);
  return NvxCreateCoreCoder(SessionHandle);
}

std::unique_ptr<TNvxSolver> NvxCreateSessionSolver(int16_t SessionHandle) {
  if (TNvxLocalSession* session = NvxFindSessionAs<TNvxLocalSession>(SessionHandle))
    return std::make_unique<TSessionSolver>(SessionHandle, *session);
  return NvxCreateCoreSolver(SessionHandle);
}

void NvxRegisterSessionLanguage() { NvxRegisterLanguage(NvxCreateSessionCoder, NvxCreateSessionSolver); }
