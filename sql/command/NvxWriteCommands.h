#pragma once
// The commands that change rows: INSERT (VALUES or a query), UPDATE and
// DELETE. Each opens its table for writing and works through one accessor
// named "WriteCommand_Base" in a context of its own.
//
// UPDATE and DELETE first find every record their WHERE selects (through the
// query plan over the table, narrowed by a range of an index the table has),
// then change them: a change never feeds back into the search, and a record
// is changed once. The sub-queries of their WHERE run as sub-commands, as a
// SELECT's do; a correlated one reads the table's record being tested. The statement runs each of
// them in a session transaction, so a failure undoes the records changed
// before it.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/command/NvxCommand.h"

class TNvxAccessor;
class TNvxQuery;
class TNvxSearchCondition;

class TNvxWriteCommand : public TNvxCommand {
public:
  using TNvxCommand::TNvxCommand;

  bool ChangesData() const override { return true; }
  TNvxRltnIdx WriteSlot() const override { return slot_; }
  void Unprepare() override;

protected:
  // Opens the table for writing and makes the context.
  int32_t DoPrepare() override;
  TNvxRltnIdx Slot() const noexcept { return slot_; }
  TNvxAccessor* Accessor() const;
  // The records the condition selects (all without one), in record order:
  // 0 or minus the engine error.
  int32_t SelectRecords(TNvxSearchCondition* Condition, std::vector<int32_t>& Records);
  // The sub-query predicates of the WHERE condition become sub-commands.
  int32_t SplitConditionQueries(TNvxSearchCondition* Condition);

private:
  TNvxRltnIdx slot_ = 0;
  bool openedTable_ = false;
};

class TNvxInsertCommand final : public TNvxWriteCommand {
public:
  using TNvxWriteCommand::TNvxWriteCommand;

  int32_t SplitQueries() override;
  int32_t Execute() override;

private:
  int32_t DoPrepare() override;
  // Stores one row of VALUES: 1 or a failure.
  int32_t InsertValues();
  // Copies every row of the source query's result: their number or a failure.
  int32_t InsertFromSource();
  TNvxQuery* Source() const;
};

class TNvxUpdateCommand final : public TNvxWriteCommand {
public:
  using TNvxWriteCommand::TNvxWriteCommand;
  int32_t SplitQueries() override;
  int32_t Execute() override;
};

class TNvxDeleteCommand final : public TNvxWriteCommand {
public:
  using TNvxWriteCommand::TNvxWriteCommand;
  int32_t SplitQueries() override;
  int32_t Execute() override;
};
