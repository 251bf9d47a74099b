/*
 * Turns SQL text into commands and takes them through splitting, preparing, binding and running
 * against one session. Parse fills commands_, Prepare makes them runnable and sets prepared_, and
 * Execute refuses to start without that mark. Because splitting changes the parsed commands for
 * good, split_ tells the next Prepare to parse the kept text again. Execution wraps a command in a
 * lock holder and, where needed, a transaction, and reports a failed run through
 * failedCommandResult_ and the session's error state.
 */
#include "sql/command/NvxStatement.h"

#include "access/session/NvxLocSess.h"
#include "sql/command/NvxQuery.h"
#include "sql/parser/NvxSqlStatementParser.h"

namespace {

// The slots of a command the statement locks: the written table, and the
// aliases a query opened (its sub-commands lock their own while they run).
struct TCommandLocks {
  TNvxRltnArray Write;
  TNvxRltnArray Read;
};

// Places not used hold -1, so a command writing slot 5 gives Write = 5, -1, -1 and so on. A write
// slot of 0 means no table and is left out, and a correlated query gets no read locks here.
TCommandLocks LocksOf(const TNvxCommand& Command) {
  TCommandLocks locks;
  locks.Write.fill(-1);
  locks.Read.fill(-1);
  if (Command.WriteSlot() > 0) locks.Write[0] = Command.WriteSlot();
  if (!Command.IsCorrelatedQuery()) RltnSetToArray(Command.SlotSet(), locks.Read);
  return locks;
}

// Holds a command's locks: write locks first, then read locks; gives them
// back in the order read, write.
class TStatementLocks {
public:
  // Keeps a reference to Locks, so the caller's TCommandLocks must outlive this object.
  TStatementLocks(TNvxLocalSession& Session, const TCommandLocks& Locks) : session_(Session), locks_(Locks) {}
  ~TStatementLocks() { Release(); }
  TStatementLocks(const TStatementLocks&) = delete;
  TStatementLocks& operator=(const TStatementLocks&) = delete;

  // When the read locks fail, the write locks already taken are given back at once, so false means
  // that nothing is held.
  bool Take() {
    if (session_.WriteLockArray(locks_.Write).Failed()) return false;
    writeHeld_ = true;
    if (session_.ReadLockArray(locks_.Read).Failed()) {
      Release();
      return false;
    }
    readHeld_ = true;
    return true;
  }
  // The two marks make a second call do nothing, as when the destructor follows a failed Take.
  void Release() {
    if (readHeld_) NvxReadUnlockArray(session_.Handle(), locks_.Read);
    if (writeHeld_) NvxWriteUnlockArray(session_.Handle(), locks_.Write);
    readHeld_ = writeHeld_ = false;
  }

private:
  TNvxLocalSession& session_;
  const TCommandLocks& locks_;
  bool writeHeld_ = false;
  bool readHeld_ = false;
};

} // namespace

TNvxStatement::TNvxStatement(TNvxLocalSession& Session) : session_(Session) {}

TNvxStatement::~TNvxStatement() { Unprepare(); }

int32_t TNvxStatement::Parse(std::u16string_view Text) {
  Unprepare();
  commands_.Clear();
  // Only a parser error carries a place; after other failures row and column stay 0.
  errorRow_ = errorColumn_ = 0;
  text_ = Text;
  split_ = false;
  TNvxSqlStatementParser parser;
  parser.PositionalParams = ParserOption > 0;
  parser.LocaleDecimals = false;
  parser.Text = std::u16string(Text);
  try {
    for (auto command = parser.ParseFirst(&session_); command; command = parser.ParseNext()) {
      command->Normalize();
      commands_.Add(session_, std::move(command));
    }
  } catch (const ESqlParser& e) {
    errorRow_ = e.Row();
    errorColumn_ = e.Column();
    session_.Services().SetCompileError(static_cast<int16_t>(e.Code()), e.Text(), true, e.LineText(),
                                        static_cast<uint16_t>(std::max(e.Column(), 0)));
    return NvxSqlCode::SyntaxError;
  } catch (const ENvxEngine& e) {
    session_.Services().SetCompileError(e.Code(), NvxWideToAnsi(e.Description()), true, "", 0);
    return NvxSqlCode::SyntaxError;
  } catch (const std::exception& e) {
    // Nothing leaves the statement: any other failure is reported as unknown.
    session_.Services().SetCompileError(NvxErr::UnknownError, e.what(), true, "", 0);
    return NvxSqlCode::SyntaxError;
  }
  return 0;
}

int32_t TNvxStatement::Prepare() {
  Unprepare();
  // Splitting rewrote the commands: a second preparation starts from the text.
  if (split_) {
    // Parse assigns text_ from its argument, so it gets a copy and not a view of text_ itself.
    const std::u16string text = text_;
    if (Parse(text) != 0) return -NvxErr::SyntaxError;
  }
  for (int32_t i = 0; i < commands_.Count(); ++i)
    if (auto* query = dynamic_cast<TNvxQuery*>(&commands_.Item(i)); query != nullptr && QueryResultMode != 0)
      query->SetResultMode(QueryResultMode);
  int32_t result = commands_.SplitQueries();
  split_ = true;
  // The options go in after the split, since only then do the sub-queries exist as commands that
  // ApplyQueryOptions can reach.
  ApplyQueryOptions(commands_);
  if (result >= 0) {
    commands_.InitVariables(variables_);
    result = commands_.Prepare();
  }
  if (result >= 0) result = commands_.Bind();
  if (result < 0) {
    commands_.Unprepare();
    return result;
  }
  prepared_ = true;
  return result;
}

int32_t TNvxStatement::Execute() {
  if (!prepared_) return NvxSqlCode::NotPrepared;
  failedCommandResult_ = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < commands_.Count(); ++i) {
    TNvxCommand& command = commands_.Item(i);
    // Correlated queries are skipped and add nothing to the total; results of 1 and 3 from two
    // other commands give 4.
    if (command.IsCorrelatedQuery()) continue;
    const int32_t result = ExecuteCommand(command);
    if (result < 0) return result;
    total += result;
  }
  return total;
}

int32_t TNvxStatement::ExecuteCommand(TNvxCommand& Command) {
  const TCommandLocks locks = LocksOf(Command);
  // The locks go before the transaction ends: the end refuses while locks
  // beyond the transaction's own are held.
  const bool ownTransaction = Command.ChangesData() && !session_.TransactionRuns();
  int32_t result = 0;
  {
    // The inner block ends the life of the locks before the transaction is ended below; if the
    // transaction cannot start, the early return frees them too.
    TStatementLocks held(session_, locks);
    if (!held.Take()) return NvxSqlCode::TableLocked;
    if (ownTransaction && session_.StartTransaction().Failed()) return NvxSqlCode::CommandFailed;
    result = NvxGuardedCommandStep(session_.Services(), [&] { return Command.Execute(); });
  }
  if (ownTransaction) {
    if (result < 0) {
      // The command's error stays the one the caller reads.
      const int16_t code = static_cast<int16_t>(-session_.Services().ErrorCode());
      const std::string argument = session_.Services().ErrorArg();
      (void)session_.EndTransaction(false);
      // code is the negated ErrorCode, so a stored -N is put back as N; with 0 there is nothing to
      // restore.
      if (code > 0) session_.Services().SetError(code, argument);
    } else if (session_.EndTransaction(true).Failed()) {
      result = NvxSqlCode::CommandFailed;
    }
  }
  if (result >= 0) return result;
  failedCommandResult_ = result;
  return NvxSqlCode::CommandFailed;
}

void TNvxStatement::ApplyQueryOptions(TNvxCommandList& Commands) {
  for (int32_t i = 0; i < Commands.Count(); ++i) {
    if (auto* query = dynamic_cast<TNvxQuery*>(&Commands.Item(i))) query->SetIndexRanges(IndexRanges);
    if (TNvxCommandList* sub = Commands.Item(i).SubCommands()) ApplyQueryOptions(*sub);
  }
}

void TNvxStatement::Unprepare() {
  commands_.Unprepare();
  prepared_ = false;
}

// Searches from the end, so of several queries the last one counts, even when other commands
// follow it.
TNvxRltnIdx TNvxStatement::ResultSlot() const {
  for (int32_t i = commands_.Count() - 1; i >= 0; --i)
    if (const auto* query = dynamic_cast<const TNvxQuery*>(&commands_.Item(i))) return query->ResultSlot();
  return 0;
}
