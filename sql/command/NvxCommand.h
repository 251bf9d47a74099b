#pragma once
// TNvxCommand: one statement of a SQL text on its way through the statement's
// phases: Prepare (its sub-commands first, then its tables, context and
// result), Bind (names to the context), Execute (any number of times) and
// Unprepare. It owns the statement-model command and its sub-commands (the
// queries that must be computed before it).
//
// Every phase answers a result of NvxCommandResult.h; nothing a phase raises
// leaves it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "sql/command/NvxCommandResult.h"
#include "sql/statement/NvxSqlCommand.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxCommandList;
class TNvxSearchCondition;
class TNvxSqlQuery;
class TNvxSqlSubQueryComparison;
class TNvxSqlVariableList;

class TNvxCommand {
public:
  TNvxCommand(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlCommand> Command);
  virtual ~TNvxCommand();
  TNvxCommand(const TNvxCommand&) = delete;
  TNvxCommand& operator=(const TNvxCommand&) = delete;

  TNvxLocalSession& Session() const noexcept { return session_; }
  TNvxSqlCommand& SqlCommand() const noexcept { return *command_; }
  // The context the command's trees are bound to; none before DoPrepare.
  virtual TNvxDbContext* GetContext() const { return context_.get(); }
  // The slots the command opened for itself (the aliases of a query).
  const TNvxRltnSet& SlotSet() const noexcept { return slots_; }
  TNvxCommandList* SubCommands() const noexcept { return subCommands_.get(); }

  // ---- phases
  // Turns the pieces that must be computed first into sub-commands.
  virtual int32_t SplitQueries() { return 0; }
  // Sub-commands, UseSubResults, DoPrepare, the expressions bound, DefineResult.
  int32_t Prepare();
  // The conditions bound, then the sub-commands'.
  virtual int32_t Bind();
  // The sub-commands (the probes of the sub-query predicates are run again
  // when asked); 0 without.
  virtual int32_t Execute();
  // Frees the context and the sub-commands.
  virtual void Unprepare();

  // ---- what the statement learns of the command
  // A data change runs in a session transaction of its own.
  virtual bool ChangesData() const { return false; }
  // The slot the command writes (0: none); read slots are SlotSet.
  virtual TNvxRltnIdx WriteSlot() const { return 0; }
  // A query whose rows depend on an outer query runs only from it.
  virtual bool IsCorrelatedQuery() const { return false; }
  // The statement's variables reach every tree of the command.
  void InitVariables(TNvxSqlVariableList& Variables);

  // Appends the sub-query predicates of Condition in walk order (not those
  // inside its sub-queries, which belong to them).
  static void CollectSubQueryPredicates(TNvxSearchCondition& Condition,
                                        std::vector<TNvxSqlSubQueryComparison*>& Found);

protected:
  // Each sub-query predicate reads the result of its sub-command.
  virtual void UseSubResults();
  virtual int32_t DoPrepare() = 0;
  virtual int32_t DefineResult() { return 0; }

  TNvxServices& Services() const;
  // Stores Value into Column of the record Target edits; a text longer than
  // the column is refused with error 81, never cut.
  TNvxResult StoreValue(TNvxAccessor& Target, int16_t Column, const TNvxVariant& Value) const;
  void SetContext(std::unique_ptr<TNvxDbContext> Context);
  std::unique_ptr<TNvxDbContext> TakeContext() { return std::move(context_); }
  void AddSlot(TNvxRltnIdx Slot) noexcept { RltnSetInclude(slots_, Slot); }
  void ClearSlots() noexcept { slots_ = {}; }
  // Makes Query a sub-command (its parent this command's statement); its index.
  int32_t AddSubQuery(std::unique_ptr<TNvxSqlQuery> Query);
  // Each predicate's query becomes a sub-command; IN, ANY and ALL get a
  // second one, the query as written, which tells them whether a NULL takes
  // part (NvxSqlSubQuery.h) and runs only when asked.
  void SplitPredicates(const std::vector<TNvxSqlSubQueryComparison*>& Predicates);
  // The placeholder table a query split off into a sub-command leaves in its place.
  static constexpr std::string_view kSplitQuery = "SplitQuery";

private:
  TNvxLocalSession& session_;
  std::unique_ptr<TNvxSqlCommand> command_;
  std::unique_ptr<TNvxCommandList> subCommands_;
  std::unique_ptr<TNvxDbContext> context_;
  TNvxRltnSet slots_{};
  // A sub-query predicate with the numbers of its sub-command and its probe (-1: none).
  struct TPredicateQueries {
    TNvxSqlSubQueryComparison* Predicate;
    int32_t Query;
    int32_t Probe;
  };
  std::vector<TPredicateQueries> predicates_;
};
