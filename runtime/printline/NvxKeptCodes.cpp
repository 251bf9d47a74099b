/*
 * Looks up decoded evaluator codes by the address of their text and the start position, and runs
 * such a code under a temporary evaluator context. The lookup and its bounds are left to the
 * generic keeper; this code supplies the key, its hash and the way a missing code is made.
 */
#include "runtime/printline/NvxKeptCodes.h"

#include <functional>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxKeptCode.h"

namespace {

// Places kept, and kept codes replaced at their place, before further ones
// are left to the evaluator's cache.
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxReplaced = 64;

// The evaluator's context for a scope, the one before put back after it.
class TEvalContextScope {
public:
  TEvalContextScope(TNvxCoreSolver& Solver, INvxSolverContext* Context)
      : solver_(Solver), outer_(Solver.SwapEvalContext(Context)) {}
  ~TEvalContextScope() { (void)solver_.SwapEvalContext(outer_); }
  TEvalContextScope(const TEvalContextScope&) = delete;
  TEvalContextScope& operator=(const TEvalContextScope&) = delete;

private:
  TNvxCoreSolver& solver_;
  INvxSolverContext* outer_;
};

} // namespace

// The scope object puts the outer context back on every way out, so nested runs each return to
// their caller's context.
int16_t NvxExecuteKeptInContext(TNvxCoreSolver& Solver, TNvxKeptCode& Code, INvxSolverContext* Context,
                                int32_t ObjectHandle, uint16_t& Level, TNvxVariant& Value, int32_t& Position) {
  Value.Init();
  const TEvalContextScope scope(Solver, Context);
  return Solver.ExecuteKept(Code, ObjectHandle, Level, Value, TNvxCoreSolver::kModeRun, Position);
}

TNvxKeptCodes::TNvxKeptCodes() : kept_(kMaxEntries, kMaxReplaced) {}

TNvxKeptCodes::~TNvxKeptCodes() = default;

// Start is mixed in because one text may be kept for several starts; the unsigned product simply
// wraps.
size_t TNvxKeptCodes::THash::operator()(const TKey& Key) const noexcept {
  return std::hash<const void*>()(Key.Place) ^ (static_cast<size_t>(Key.Start) * 0x9E3779B97F4A7C15ULL);
}

TNvxKeptCode* TNvxKeptCodes::Of(std::string_view Placed, int32_t Start) {
  // A view without an address has no place to serve as a key.
  if (Placed.data() == nullptr) return nullptr;
  // The lambda runs only when no code is kept for these bytes, so a hit decodes nothing.
  return kept_.Of(TKey{Placed.data(), Start}, Placed, [&] { return std::make_unique<TNvxKeptCode>(Placed); });
}
