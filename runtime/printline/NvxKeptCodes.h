#pragma once
// TNvxKeptCodes: the kept codes (language/evaluator/NvxKeptCode.h) of a job's
// runs by the place of their text in the job code, so that an operand that
// runs record after record, or an item of a print line, is decoded once per
// place instead of being found again in the evaluator's cache (a hash of its
// bytes) on every run. An entry answers only for the very bytes it was made
// from: other bytes at its place (another code loaded there) make it anew;
// the replaced one stays alive, as a run may still be using it, and a place
// whose bytes keep changing is left to the evaluator's cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/printline/NvxKeptAtPlace.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxKeptCode;
class TNvxVariant;

class TNvxKeptCodes {
public:
  TNvxKeptCodes();
  ~TNvxKeptCodes();
  TNvxKeptCodes(const TNvxKeptCodes&) = delete;
  TNvxKeptCodes& operator=(const TNvxKeptCodes&) = delete;

  // The kept code of Placed, a text in a code that outlives the runs, for a
  // run from Start (1-based) in it; nullptr when it is not to be kept.
  TNvxKeptCode* Of(std::string_view Placed, int32_t Start = 1);

private:
  struct TKey {
    const char* Place;
    int32_t Start;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& Key) const noexcept;
  };
  TNvxKeptAtPlace<TKey, TNvxKeptCode, THash> kept_;
};

// Runs Code from Position with Context as the evaluator's context, as
// TNvxCoreSolver::ExecuteInContext runs a code given anew: the error (0 none).
int16_t NvxExecuteKeptInContext(TNvxCoreSolver& Solver, TNvxKeptCode& Code, INvxSolverContext* Context,
                                int32_t ObjectHandle, uint16_t& Level, TNvxVariant& Value, int32_t& Position);
