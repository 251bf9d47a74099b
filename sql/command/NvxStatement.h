#pragma once
// TNvxStatement: the SQL work of one local session: a text of one or more
// statements parsed into commands, prepared, executed any number of times and
// unprepared.
//
// Execute runs the commands in statement order. Each command locks its tables
// (the written ones first, then the ones it reads), runs, and gives its locks
// back (read, then write). A data change runs inside a session transaction of
// its own (or the caller's, when one runs): it changes all its rows or none.
// The first command that fails ends the text with -60, its error in the
// session's error state; the commands before it stay applied. Nothing a
// command raises leaves the statement.

#include <cstdint>
#include <memory>
#include <string>

#include "sql/command/NvxCommandList.h"
#include "sql/expression/NvxSqlVariables.h"

class TNvxLocalSession;

class TNvxStatement {
public:
  explicit TNvxStatement(TNvxLocalSession& Session);
  ~TNvxStatement();
  TNvxStatement(const TNvxStatement&) = delete;
  TNvxStatement& operator=(const TNvxStatement&) = delete;

  // Handed to every query command at Prepare.
  uint8_t QueryResultMode = 0;
  // Above 0: "?" marks are positional parameters (Param1, Param2, ...).
  int16_t ParserOption = 0;
  // Off: queries read every table in full, without index ranges.
  bool IndexRanges = true;

  // 0, or 197 with the place in ErrorRow/ErrorColumn and the session's
  // compile error set; the commands read before the error are kept.
  int32_t Parse(std::u16string_view Text);
  // 0 or more, or the failing command's negative result (then unprepared).
  int32_t Prepare();
  // The total of the affected records; -46, -47 or -60.
  int32_t Execute();
  void Unprepare();
  bool IsPrepared() const noexcept { return prepared_; }
  // The result slot of the last query command; 0 when none.
  TNvxRltnIdx ResultSlot() const;
  // The own result of the command that ended the last Execute with -60
  // (-31 for an UPDATE that met another session's record lock); 0 when none.
  int32_t FailedCommandResult() const noexcept { return failedCommandResult_; }

  int32_t ErrorRow() const noexcept { return errorRow_; }
  int32_t ErrorColumn() const noexcept { return errorColumn_; }
  TNvxSqlVariableList& Variables() noexcept { return variables_; }
  TNvxCommandList& Commands() noexcept { return commands_; }

private:
  // The statement's options into every query, sub-queries included.
  void ApplyQueryOptions(TNvxCommandList& Commands);
  // One command under its locks and, for a data change, a transaction.
  int32_t ExecuteCommand(TNvxCommand& Command);

  TNvxLocalSession& session_;
  TNvxSqlVariableList variables_;
  TNvxCommandList commands_;
  std::u16string text_;
  bool split_ = false;
  int32_t failedCommandResult_ = 0;
  int32_t errorRow_ = 0;
  int32_t errorColumn_ = 0;
  bool prepared_ = false;
};
