#pragma once
// The forms a module's procedures take when called, made from the compiled
// module as the compiler makes them: a procedure's translated body and its
// form on cells, by name for the tests that look at one, and kept by number
// for a run on cells (TNvxIntegerProcedureRun's callee finder).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "language/variables/NvxVars.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxIntegerProcedureRun.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/module/NvxCompiler.h"

namespace moduletest {

class ProcedureForms {
public:
  // Declared: callees read by their declarations (Reals widened, shapes
  // checked); otherwise every callee is taken for Integers.
  ProcedureForms(TNvxCompiler& Compiler, TNvxCoreVariables& Store, bool Declared)
      : compiler_(Compiler), store_(Store), declared_(Declared) {}

  // The declaration of the procedure of that name (null, and a failure, when there is none).
  const TNvxEasyProc* Declaration(std::string_view Name) {
    const TNvxEasyProc* procedure = store_.GetProcedure(store_.FindProcedure(Name));
    EXPECT_NE(procedure, nullptr) << Name;
    return procedure;
  }
  std::unique_ptr<TNvxProcedureBody> Body(const TNvxEasyProc& Procedure) {
    return TNvxProcedureBody::Translate(compiler_.Code().Bytes(), Procedure.CodePosition);
  }
  // The named procedure's translated body; null when there is no such procedure.
  std::unique_ptr<TNvxProcedureBody> Body(std::string_view Name) {
    const TNvxEasyProc* procedure = Declaration(Name);
    return procedure != nullptr ? Body(*procedure) : nullptr;
  }
  // The named procedure's form on cells, made now; null when it has none.
  std::unique_ptr<TNvxIntegerProcedure> Translate(std::string_view Name) {
    const TNvxEasyProc* procedure = Declaration(Name);
    return procedure != nullptr ? Translate(*procedure) : nullptr;
  }
  // The form of procedure Number, made on its first call and kept.
  const TNvxIntegerProcedure* Find(uint16_t Number) {
    const TNvxEasyProc* procedure = store_.GetProcedure(Number);
    if (procedure == nullptr) return nullptr;
    if (kept_.size() <= Number) kept_.resize(size_t{Number} + 1);
    if (!kept_[Number]) kept_[Number] = Translate(*procedure);
    return kept_[Number].get();
  }
  const TNvxIntegerProcedure* Find(std::string_view Name) {
    return Find(static_cast<uint16_t>(store_.FindProcedure(Name)));
  }
  // Find, as a run on cells takes it.
  TNvxIntegerProcedureRun::TFind Finder() {
    return [this](uint16_t Number) { return Find(Number); };
  }

private:
  std::unique_ptr<TNvxIntegerProcedure> Translate(const TNvxEasyProc& Procedure) {
    const auto body = Body(Procedure);
    if (!declared_) return TNvxIntegerProcedure::Translate(*body, Procedure);
    return TNvxIntegerProcedure::Translate(*body, Procedure,
                                           [this](uint16_t Number) { return store_.GetProcedure(Number); });
  }

  TNvxCompiler& compiler_;
  TNvxCoreVariables& store_;
  bool declared_;
  std::vector<std::unique_ptr<TNvxIntegerProcedure>> kept_;
};

} // namespace moduletest
