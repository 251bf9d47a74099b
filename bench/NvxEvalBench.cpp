// The evaluator beside Lua 5.4 on the same arithmetic loop of ten million
// steps: the language's NLoop running "s := s + i * 3 mod 7" for i from 0 to
// 9,999,999, and Lua's numeric for loop doing the same on integers.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "bench/BenchCompare.h"
#include "bench/BenchSummary.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/external/NvxExtCalls.h"
#include "language/binding/NvxLanguage.h"
#include "language/compiler/NvxParse.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxServices.h"

namespace {

constexpr int64_t kSteps = 10'000'000;

// The evaluator of one session without tables.
class Language : public INvxSolverSession {
public:
  Language() {
    NvxStartLanguage();
    TNvxLanguageCore core;
    core.CreateCoder = NvxCreateCoreCoder;
    core.CreateSolver = NvxCreateCoreSolver;
    core.CreateVariables = NvxCreateCoreVariables;
    core.CreateExternalCalls = NvxCreateCoreExternalCalls;
    NvxRegisterLanguageCore(core);
    services_ = std::make_unique<TNvxServices>(1);
    auto solver = std::make_unique<TNvxCoreSolver>(1);
    solver_ = solver.get();
    solver_->AttachSession(this);
    services_->SetSolver(std::move(solver));
    store_ = TNvxCoreVariables::Of(*services_);
    hvPrecondition(store_ != nullptr, "the language core registered above makes the store");
    store_->SetOwner(solver_);
    i_ = static_cast<uint16_t>(store_->DeclareVariable("i", false, kNvxVarInteger));
    s_ = static_cast<uint16_t>(store_->DeclareVariable("s", false, kNvxVarInteger));
    code_ = LoopCode();
  }
  ~Language() {
    services_.reset();
    NvxUnregisterLanguageCore();
    NvxStopLanguage();
  }

  // Runs the loop: the sum, or -1 when the evaluation failed.
  int64_t Run() {
    TNvxVariant zero;
    zero.SetInteger(0);
    store_->SetValue(s_, zero);
    TNvxVariant value;
    solver_->SetActionsAllowed(true);
    const int16_t error = solver_->Evaluate(0, code_, value);
    solver_->SetActionsAllowed(false);
    if (error != 0) return -1;
    TNvxVariant sum;
    int16_t level = 0;
    store_->GetValue(s_, TNvxCoreSolver::kModeRun, level, sum);
    return sum.Integer();
  }

  TNvxServices& Services() override { return *services_; }
  TNvxRelation* RelationBySlot(TNvxRltnIdx) override { return nullptr; }
  INvxSolverAccessor* DefaultAccessor(TNvxRltnIdx) override { return nullptr; }
  INvxSolverContext& DefaultContext() override { return context_; }
  INvxSolverContext* ContextOf(TNvxDbContext*) override { return nullptr; }
  bool CancelFlag() override { return false; }

private:
  class TNoTables : public INvxSolverContext {
  public:
    TNvxRltnIdx PrimarySlot() override { return 0; }
    INvxSolverAccessor* AccessorBySlot(TNvxRltnIdx) override { return nullptr; }
    uint16_t SlotPosition(TNvxRltnIdx) override { return 0; }
    TNvxRltnSet SlotSet() override { return {}; }
  };

  // NLoop(i, 9999999, s := s + i * 3 mod 7)
  std::string LoopCode() const {
    std::string body;
    EmitByteAndWord(body, NvxCode::Variable, i_);
    EmitByte(body, NvxCode::And);
    EmitInt64Constant(body, kSteps - 1);
    EmitByte(body, NvxCode::And);
    EmitByteAndWord(body, NvxCode::Variable, s_);
    EmitByte(body, NvxCode::Assign);
    EmitByteAndWord(body, NvxCode::Variable, s_);
    EmitByte(body, NvxCode::Plus);
    EmitByteAndWord(body, NvxCode::Variable, i_);
    EmitByte(body, NvxCode::Multiply);
    EmitSmallInteger(body, 3);
    EmitByte(body, NvxCode::Mod);
    EmitSmallInteger(body, 7);
    std::string code;
    EmitByte(code, NvxCode::NLoop);
    EmitByte(code, NvxCode::NLoopMarker);
    (void)EmitShortString(code, body);
    EmitByte(code, 0);
    return code;
  }

  std::unique_ptr<TNvxServices> services_;
  TNvxCoreSolver* solver_ = nullptr;
  TNvxCoreVariables* store_ = nullptr;
  TNoTables context_;
  uint16_t i_ = 0, s_ = 0;
  std::string code_;
};

constexpr const char* kLuaLoop = R"(
  local s = 0
  for i = 0, 9999999 do s = s + i * 3 % 7 end
  return s
)";

int64_t RunLua(lua_State* L) {
  if (luaL_dostring(L, kLuaLoop) != LUA_OK) return -1;
  const int64_t sum = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return sum;
}

int64_t Expected() {
  int64_t s = 0;
  for (int64_t i = 0; i < kSteps; ++i) s += i * 3 % 7;
  return s;
}

void BM_ArithmeticLoop(benchmark::State& state) {
  Language language;
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  const int64_t expected = Expected();
  if (language.Run() != expected || RunLua(lua.get()) != expected)
    return state.SkipWithError("the loops disagree");
  nvxbench::RunRotating(state, double(kSteps), {"", [&](int64_t) { benchmark::DoNotOptimize(language.Run()); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLua(lua.get())); }}});
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_ArithmeticLoop", "vs_lua", "Lua 5.4", "arithmetic loop of 10M steps in the language"}});

} // namespace
