// The evaluator beside Lua 5.4 on programs written alike in both:
// - the arithmetic loop of ten million steps: NLoop running
//   "s := s + i * 3 mod 7" for i from 0 to 9,999,999, and Lua's numeric for
//   loop doing the same on integers;
// - a text built of 100,000 pieces: "t := t + 'x'" against "t = t .. 'x'";
// - a built-in text function called a million times:
//   "n := n + Length(Upper(w))" against "n = n + #string.upper(w)";
// - a recursive procedure: Fibonacci of 27 in a module of the language
//   (procedure, if, return) run by the module compiler, against a local Lua
//   function of the same shape;
// - the same recursive procedure on Reals: Fibonacci of 27.0, "n - 1" and
//   "n < 2" widening their Integers, against Lua's function on floats;
// - the Integer Fibonacci of 27 called by a program's own statement, the
//   program run as an application runs it (RunJobFile);
// - a procedure of 4 arguments and 2 locals called a million times by a
//   loop of another procedure, against Lua's local functions alike.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/files/NvxRamFiles.h"
#include "runtime/module/NvxCompiler.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/external/NvxExtCalls.h"
#include "language/binding/NvxLanguage.h"
#include "language/compiler/NvxParse.h"
#include "language/compiler/NvxParseContext.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxServices.h"

namespace eval_bench {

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
    // The variables belong to a unit the compiler sees.
    int16_t error = 0;
    const int16_t unit = store_->AddUnit("bench.mod", "bench.mod", error, kUnitModule, "", "");
    store_->SetCurrentUnit(unit);
    store_->AppendUsedUnit(unit);
    i_ = static_cast<uint16_t>(store_->DeclareVariable("i", false, kNvxVarInteger));
    s_ = static_cast<uint16_t>(store_->DeclareVariable("s", false, kNvxVarInteger));
    t_ = static_cast<uint16_t>(store_->DeclareVariable("t", false, kNvxVarString));
    w_ = static_cast<uint16_t>(store_->DeclareVariable("w", false, kNvxVarString));
    code_ = LoopCode();
    services_->SetCoder(NvxCreateCoder(1));
    compileContext_ = std::make_unique<TNvxRelationListContext>(*services_);
    TNvxCoreCoder* coder = TNvxCoreCoder::Of(services_->Coder());
    hvPrecondition(coder != nullptr, "the language core registered above makes the compiler");
    coder->SetContext(compileContext_.get());
  }

  // Source text of the language compiled for no table; empty when it fails.
  std::string Compiled(std::u16string_view Source) {
    std::string code;
    TNvxRltnSet used;
    if (TNvxCoreCoder::Of(services_->Coder())->CompileInSession(0, 0, Source, used, code) != 0) code.clear();
    return code;
  }

  // Runs code after setting s to 0, t to the empty text and w to "abc": the
  // value of s, or -1 when the evaluation failed.
  int64_t RunCode(std::string& Code) {
    TNvxVariant value;
    value.SetInteger(0);
    store_->SetValue(s_, value);
    value.SetString(u"");
    store_->SetValue(t_, value);
    value.SetString(u"abc");
    store_->SetValue(w_, value);
    solver_->SetActionsAllowed(true);
    const int16_t error = solver_->Evaluate(0, Code, value);
    solver_->SetActionsAllowed(false);
    if (error != 0) return -1;
    int16_t level = 0;
    store_->GetValue(s_, TNvxCoreSolver::kModeRun, level, value);
    return value.Integer();
  }
  // The length of t.
  int64_t TextLength() {
    TNvxVariant value;
    int16_t level = 0;
    store_->GetValue(t_, TNvxCoreSolver::kModeRun, level, value);
    return static_cast<int64_t>(value.Text().size());
  }
  ~Language() {
    compileContext_.reset();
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
  std::unique_ptr<TNvxRelationListContext> compileContext_;
  TNvxCoreSolver* solver_ = nullptr;
  TNvxCoreVariables* store_ = nullptr;
  TNoTables context_;
  uint16_t i_ = 0, s_ = 0, t_ = 0, w_ = 0;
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

int64_t RunLuaNumber(lua_State* L, const char* Program) {
  if (luaL_dostring(L, Program) != LUA_OK) return -1;
  const int64_t number = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return number;
}

constexpr int64_t kPieces = 100'000;
constexpr const char* kLuaText = R"(
  local t = ""
  for i = 0, 99999 do t = t .. "x" end
  return #t
)";

void BM_TextBuilding(benchmark::State& state) {
  Language language;
  std::string code = language.Compiled(u"NLoop(i, 99999, t := t + 'x')");
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  if (code.empty() || language.RunCode(code) != 0 || language.TextLength() != kPieces ||
      RunLuaNumber(lua.get(), kLuaText) != kPieces)
    return state.SkipWithError("the text loops disagree");
  nvxbench::RunRotating(state, double(kPieces), {"", [&](int64_t) { benchmark::DoNotOptimize(language.RunCode(code)); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), kLuaText)); }}});
}
BENCHMARK(BM_TextBuilding)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

constexpr int64_t kCalls = 1'000'000;
constexpr const char* kLuaCalls = R"(
  local n, w = 0, "abc"
  for i = 0, 999999 do n = n + #string.upper(w) end
  return n
)";

void BM_BuiltinCalls(benchmark::State& state) {
  Language language;
  std::string code = language.Compiled(u"NLoop(i, 999999, s := s + Length(Upper(w)))");
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  if (code.empty() || language.RunCode(code) != 3 * kCalls || RunLuaNumber(lua.get(), kLuaCalls) != 3 * kCalls)
    return state.SkipWithError("the call loops disagree");
  nvxbench::RunRotating(state, double(kCalls), {"", [&](int64_t) { benchmark::DoNotOptimize(language.RunCode(code)); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), kLuaCalls)); }}});
}
BENCHMARK(BM_BuiltinCalls)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

constexpr int64_t kFibonacci27 = 196'418;
constexpr const char* kFibonacciModule =
    "procedure Fib(n: Integer): Integer\nif n < 2\nreturn n\nend\nreturn Fib(n - 1) + Fib(n - 2)\nendproc\n"
    "procedure Bench: Integer\nreturn Fib(27)\nendproc\n";
constexpr const char* kLuaFibonacci = R"(
  local function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end
  return Fib(27)
)";

// A module of the language compiled in a session of ours, its procedures run
// by the module compiler as the program's host.
class Modules {
public:
  explicit Modules(const std::string& Folder) : folder_(Folder) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    TNvxNewTable table;
    table.Name = "Leer";
    table.Specs = {NvxColumnSpec("Name", ctString, 20)};
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    compiler_ = std::make_unique<TNvxCompiler>(session_->Session(), session_->TableSlot());
    compiler_->InstallCallbacks();
  }

  // Compiles the module: 0, or the error.
  int16_t Compile(std::string_view Text) {
    return compiler_->CompileDirect(SplitTextLines(Text), folder_ + "/bench.mod", false, "");
  }
  // The procedure's Integer result, or -1 when the run failed.
  int64_t Run(std::string_view Procedure) {
    TNvxVariant result;
    if (compiler_->RunProcedure(Procedure, result) != 0 || result.Kind() != kNvxVarInteger) return -1;
    return result.Integer();
  }
  // Runs the module as a program and answers its global Integer Variable,
  // or -1 when the run failed.
  int64_t RunProgram(std::string_view Variable) {
    if (compiler_->RunJobFile(folder_ + "/bench.mod", folder_ + "/out.txt", false, 1) != 0) return -1;
    TNvxCoreVariables& store = *TNvxCoreVariables::Of(session_->Session().Services());
    for (int32_t slot = 1; slot <= store.Top(); ++slot)
      if (const TNvxVariable* variable = store.GetSlot(slot); variable != nullptr && variable->Name == Variable) {
        TNvxVariant value;
        int16_t level = 0;
        store.GetValue(static_cast<uint16_t>(slot), 1, level, value);
        return value.Kind() == kNvxVarInteger ? value.Integer() : -1;
      }
    return -1;
  }
  // The procedure's Real result, or -1 when the run failed.
  double RunReal(std::string_view Procedure) {
    TNvxVariant result;
    if (compiler_->RunProcedure(Procedure, result) != 0 || result.Kind() != kNvxVarReal) return -1;
    return result.Real();
  }

private:
  std::string folder_;
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  std::unique_ptr<TNvxCompiler> compiler_;
};

// Fibonacci of 27: Module's procedure Bench run by the module compiler
// (Run: its value as Integer or Real) beside Lua's program of the same shape
// (its value, a float too, read as the Integer it equals).
template <typename TValue>
void CompareFibonacci(benchmark::State& state, const char* Module, const char* LuaProgram,
                      TValue (Modules::*Run)(std::string_view)) {
  nvxbench::ScratchFolder scratch;
  Modules modules(scratch.Folder());
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  if (modules.Compile(Module) != 0 || (modules.*Run)("Bench") != TValue(kFibonacci27) ||
      RunLuaNumber(lua.get(), LuaProgram) != kFibonacci27)
    return state.SkipWithError("the Fibonacci procedures disagree");
  // Calls per run: Fib(27) calls itself 2 * Fib(28) - 1 times.
  nvxbench::RunRotating(state, double(2 * 317'811 - 1),
                        {"", [&](int64_t) { benchmark::DoNotOptimize((modules.*Run)("Bench")); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), LuaProgram)); }}});
}

void BM_Fibonacci(benchmark::State& state) {
  CompareFibonacci(state, kFibonacciModule, kLuaFibonacci, &Modules::Run);
}
BENCHMARK(BM_Fibonacci)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

constexpr const char* kRealFibonacciModule =
    "procedure RFib(n: Real): Real\nif n < 2\nreturn n\nend\nreturn RFib(n - 1) + RFib(n - 2)\nendproc\n"
    "procedure Bench: Real\nreturn RFib(27.0)\nendproc\n";
constexpr const char* kLuaRealFibonacci = R"(
  local function RFib(n) if n < 2 then return n end return RFib(n - 1.0) + RFib(n - 2.0) end
  return RFib(27.0)
)";

void BM_RealFibonacci(benchmark::State& state) {
  CompareFibonacci(state, kRealFibonacciModule, kLuaRealFibonacci, &Modules::RunReal);
}
BENCHMARK(BM_RealFibonacci)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// Fibonacci of 27 as a program's statement calls it: the program run as an
// application runs it, the debugger ready for a breakpoint.
void BM_FibonacciProgram(benchmark::State& state) {
  nvxbench::ScratchFolder scratch;
  Modules modules(scratch.Folder());
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  const std::string program = std::string(kFibonacciModule) + "vardef r: Integer\nr := Fib(27)\n";
  if (modules.Compile(program) != 0 || modules.RunProgram("r") != kFibonacci27 ||
      RunLuaNumber(lua.get(), kLuaFibonacci) != kFibonacci27)
    return state.SkipWithError("the Fibonacci programs disagree");
  nvxbench::RunRotating(state, double(2 * 317'811 - 1),
                        {"", [&](int64_t) { benchmark::DoNotOptimize(modules.RunProgram("r")); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), kLuaFibonacci)); }}});
}
BENCHMARK(BM_FibonacciProgram)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// A procedure of 4 arguments and 2 locals, called a million times by a loop.
constexpr int64_t kMixCalls = 1'000'000;
constexpr int64_t kMixSum = 1'000'000'000'000; // the sum of 2 i + 1 for i below a million
constexpr const char* kMixModule =
    "procedure Mix(a: Integer; b: Integer; c: Integer; d: Integer): Integer\n"
    "vardef s: Integer\nvardef t: Integer\ns := a + b\nt := c - d\nreturn s * 2 + t\nendproc\n"
    "procedure Bench: Integer\nvardef i: Integer\nvardef n: Integer\ni := 0\nn := 0\n"
    "while i < 1000000\nn := n + Mix(i, 1, 2, 3)\ni := i + 1\nend\nreturn n\nendproc\n";
constexpr const char* kLuaMix = R"(
  local function Mix(a, b, c, d) local s = a + b local t = c - d return s * 2 + t end
  local function Bench() local n = 0 for i = 0, 999999 do n = n + Mix(i, 1, 2, 3) end return n end
  return Bench()
)";

void BM_ProcedureCalls(benchmark::State& state) {
  nvxbench::ScratchFolder scratch;
  Modules modules(scratch.Folder());
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  if (modules.Compile(kMixModule) != 0 || modules.Run("Bench") != kMixSum || RunLuaNumber(lua.get(), kLuaMix) != kMixSum)
    return state.SkipWithError("the call loops disagree");
  nvxbench::RunRotating(state, double(kMixCalls), {"", [&](int64_t) { benchmark::DoNotOptimize(modules.Run("Bench")); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), kLuaMix)); }}});
}
BENCHMARK(BM_ProcedureCalls)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// The same loop as a program's own statements, the program run as an
// application runs it.
constexpr const char* kMixProgram =
    "vardef i: Integer\nvardef n: Integer\ni := 0\nn := 0\n"
    "while i < 1000000\nn := n + Mix(i, 1, 2, 3)\ni := i + 1\nend\n";

void BM_ProcedureCallsProgram(benchmark::State& state) {
  nvxbench::ScratchFolder scratch;
  Modules modules(scratch.Folder());
  std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  if (modules.Compile(std::string(kMixModule) + kMixProgram) != 0 || modules.RunProgram("n") != kMixSum ||
      RunLuaNumber(lua.get(), kLuaMix) != kMixSum)
    return state.SkipWithError("the call loops disagree");
  nvxbench::RunRotating(state, double(kMixCalls), {"", [&](int64_t) { benchmark::DoNotOptimize(modules.RunProgram("n")); }},
                        {{"lua", [&](int64_t) { benchmark::DoNotOptimize(RunLuaNumber(lua.get(), kLuaMix)); }}});
}
BENCHMARK(BM_ProcedureCallsProgram)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_ArithmeticLoop", "vs_lua", "Lua 5.4", "arithmetic loop of 10M steps in the language"},
     {"BM_TextBuilding", "vs_lua", "Lua 5.4", "a text built of 100,000 pieces in the language"},
     {"BM_BuiltinCalls", "vs_lua", "Lua 5.4", "1M calls of Length(Upper(w)) in the language"},
     {"BM_Fibonacci", "vs_lua", "Lua 5.4", "recursive Fibonacci of 27 in a module of the language"},
     {"BM_RealFibonacci", "vs_lua", "Lua 5.4", "recursive Fibonacci of 27.0 on Reals in a module of the language"},
     {"BM_FibonacciProgram", "vs_lua", "Lua 5.4", "recursive Fibonacci of 27 called by a program's statement"},
     {"BM_ProcedureCalls", "vs_lua", "Lua 5.4", "1M calls of a procedure of 4 arguments and 2 locals"},
     {"BM_ProcedureCallsProgram", "vs_lua", "Lua 5.4", "the same 1M calls by a program's own loop"}});

} // namespace eval_bench
