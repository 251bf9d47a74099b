#pragma once
// The language core bound to the local session it serves.
//
// The engine makes a session's compiler and evaluator by the session's handle
// (storage/NvxLanguageCore.h). The factories here look the handle up as a
// local session (access/session/NvxLocSess.h) and give the compiler that session's
// tables to resolve names against (TNvxLocSessCompileContext) and the
// evaluator that session's tables, contexts and cancel flag to read
// (TNvxLocSessSolverSession, language/binding/NvxLocSessSolver.h). For a handle of
// another kind of session they make the bare compiler and evaluator, which
// their maker wires.
//
// The program calls NvxRegisterSessionLanguage once at start-up, after
// NvxStartLanguage and NvxStartNativeCalculations and before the first
// session.

#include <cstdint>
#include <memory>

#include "language/compiler/NvxParseContext.h"

class TNvxCoder;
class TNvxLocalSession;
class TNvxSolver;

// The tables of a local session as the compilers see them: the relations of
// its open slots, found by the session's table names. The link model is the
// primary slot alone.
class TNvxLocSessCompileContext final : public TNvxCompileContext {
public:
  explicit TNvxLocSessCompileContext(TNvxLocalSession& Session) : session_(Session) {}

  TNvxServices& Services() override;
  TNvxRltnIdx SlotByName(std::string_view Name) override;
  // The relation of a slot the session counts as open, also a table being
  // created (its expressions compile before its files exist).
  TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) override;
  TNvxRltnSet OpenSlots() override;
  TNvxRltnIdx PrimarySlot() override { return primarySlot_; }
  void SetPrimarySlot(TNvxRltnIdx Slot) override { primarySlot_ = Slot; }

private:
  TNvxLocalSession& session_;
  TNvxRltnIdx primarySlot_ = 0;
};

std::unique_ptr<TNvxCoder> NvxCreateSessionCoder(int16_t SessionHandle);
std::unique_ptr<TNvxSolver> NvxCreateSessionSolver(int16_t SessionHandle);

// NvxRegisterLanguage with the two factories above.
void NvxRegisterSessionLanguage();
