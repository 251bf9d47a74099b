/*
 * Wraps each parsed command in the executable class that fits it and drives the wrapped commands
 * through their phases. SplitQueries, Prepare and Bind share one loop that ends at the first
 * negative result. Execute has a loop of its own because it adds up results and passes over
 * correlated queries. Unprepare walks the list backwards and reports nothing. The list owns its
 * commands, so the pointer Add returns lasts until Clear or the end of the list.
 */
#include "sql/command/NvxCommandList.h"

#include "sql/command/NvxDefinitionCommands.h"
#include "sql/command/NvxQuery.h"
#include "sql/command/NvxWriteCommands.h"
#include "sql/statement/NvxSqlDataCommands.h"
#include "sql/statement/NvxSqlDefinitionCommands.h"
#include "sql/statement/NvxSqlQuery.h"

TNvxCommandList::TNvxCommandList() = default;
TNvxCommandList::~TNvxCommandList() = default;

// The dynamic type of Command picks the wrapper. When no branch fits, Command still owns the
// object and destroys it on return, and the list stays as it was.
TNvxCommand* TNvxCommandList::Add(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlCommand> Command) {
  std::unique_ptr<TNvxCommand> wrapped;
  if (dynamic_cast<TNvxSqlQuery*>(Command.get()) != nullptr) {
    // TNvxQuery takes the query by its own class, so ownership is released from the base pointer
    // and taken up again after the cast, which the test above has proved right.
    wrapped = std::make_unique<TNvxQuery>(
        Session, std::unique_ptr<TNvxSqlQuery>(static_cast<TNvxSqlQuery*>(Command.release())));
  } else if (dynamic_cast<TNvxSqlUpdateCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxUpdateCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlInsertCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxInsertCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlDeleteCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxDeleteCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlCreateTableCommand*>(Command.get()) != nullptr ||
             dynamic_cast<TNvxSqlCreateIndexCommand*>(Command.get()) != nullptr ||
             dynamic_cast<TNvxSqlCreateFulltextIndexCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxCreateCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlAlterTableCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxAlterTableCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlDropCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxDropCommand>(Session, std::move(Command));
  } else if (dynamic_cast<TNvxSqlUpdateIndexCommand*>(Command.get()) != nullptr) {
    wrapped = std::make_unique<TNvxUpdateIndexCommand>(Session, std::move(Command));
  } else {
    return nullptr;
  }
  commands_.push_back(std::move(wrapped));
  return commands_.back().get();
}

template <class TPhase>
int32_t TNvxCommandList::EachUntilFailure(TPhase Phase) {
  // The result is that of the last command run, not a sum: 2, 0, 5 gives 5, and 2, -1, 5 gives -1
  // without running the third. An empty list gives 0.
  int32_t result = 0;
  for (const auto& command : commands_) {
    result = Phase(*command);
    if (result < 0) return result;
  }
  return result;
}

int32_t TNvxCommandList::SplitQueries() {
  return EachUntilFailure([](TNvxCommand& Command) { return Command.SplitQueries(); });
}

int32_t TNvxCommandList::Prepare() {
  return EachUntilFailure([](TNvxCommand& Command) { return Command.Prepare(); });
}

int32_t TNvxCommandList::Bind() {
  return EachUntilFailure([](TNvxCommand& Command) { return Command.Bind(); });
}

int32_t TNvxCommandList::Execute() {
  int32_t total = 0;
  for (const auto& command : commands_) {
    if (command->IsCorrelatedQuery()) continue;
    const int32_t result = command->Execute();
    // What earlier commands returned is discarded on a failure; the caller sees just the negative
    // code.
    if (result < 0) return result;
    total += result;
  }
  return total;
}

void TNvxCommandList::Unprepare() {
  // The last first: a table an earlier command opened is closed once the
  // later ones no longer read it.
  for (auto command = commands_.rbegin(); command != commands_.rend(); ++command) (*command)->Unprepare();
}

void TNvxCommandList::InitVariables(TNvxSqlVariableList& Variables) {
  for (const auto& command : commands_) command->InitVariables(Variables);
}
