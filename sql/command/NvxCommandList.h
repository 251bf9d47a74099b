#pragma once
// TNvxCommandList: the executable commands of one SQL text, in statement
// order. Each phase runs the commands in order and stops at the first
// negative result.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/command/NvxCommand.h"

class TNvxCommandList {
public:
  TNvxCommandList();
  ~TNvxCommandList();
  TNvxCommandList(const TNvxCommandList&) = delete;
  TNvxCommandList& operator=(const TNvxCommandList&) = delete;

  // Wraps Command in the executable command of its class; a command of no
  // known class is dropped. The added command, or none.
  TNvxCommand* Add(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlCommand> Command);
  void Add(std::unique_ptr<TNvxCommand> Command) { commands_.push_back(std::move(Command)); }
  void Clear() noexcept { commands_.clear(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(commands_.size()); }
  TNvxCommand& Item(int32_t Index) const { return *commands_[static_cast<size_t>(Index)]; }

  int32_t SplitQueries();
  int32_t Prepare();
  int32_t Bind();
  // The sum of the results; correlated queries are skipped (their outer
  // query runs them).
  int32_t Execute();
  void Unprepare();
  // The statement's variables into every command and its sub-commands.
  void InitVariables(TNvxSqlVariableList& Variables);

private:
  template <class TPhase>
  int32_t EachUntilFailure(TPhase Phase);

  std::vector<std::unique_ptr<TNvxCommand>> commands_;
};
