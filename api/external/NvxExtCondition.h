#pragma once
// The condition of an import or export: a native-language text over the
// cursor's tables, compiled once and tested for the current record of one
// accessor. While it lives, the evaluator's context holds that accessor; the
// previous context comes back when it goes.

#include <memory>
#include <string>
#include <string_view>

class TNvxAccessor;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxSolver;

namespace nvx::external {

class TNvxExtCondition {
public:
  // An empty text holds for every record.
  TNvxExtCondition(TNvxLocalSession& Session, TNvxAccessor& Accessor);
  ~TNvxExtCondition();
  TNvxExtCondition(const TNvxExtCondition&) = delete;
  TNvxExtCondition& operator=(const TNvxExtCondition&) = delete;

  // Compiles Text (code page 1252). 0, or the engine error recorded: the
  // compiler's, or 7 when the text reaches tables beyond the accessor's.
  int16_t Compile(std::string_view Text);
  // Whether the accessor's current record meets the condition; Error gets
  // the evaluator's error (0 when it ran).
  bool Holds(int16_t& Error);

private:
  TNvxLocalSession& session_;
  TNvxAccessor& accessor_;
  TNvxSolver* solver_ = nullptr;
  std::unique_ptr<TNvxDbContext> context_;
  TNvxDbContext* previous_ = nullptr;
  std::string code_;
};

} // namespace nvx::external
