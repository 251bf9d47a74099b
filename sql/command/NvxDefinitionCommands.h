#pragma once
// The commands that define tables and indexes: CREATE TABLE, CREATE [UNIQUE]
// INDEX, CREATE FULLTEXTINDEX, ALTER TABLE, UPDATE [FULLTEXT]INDEX and DROP.
// They leave the work to the session and the engine table, which lock what
// they change themselves: the statement takes no locks for them.
//
// A table a command opened for itself is closed again at Unprepare.

#include <cstdint>
#include <memory>
#include <string>

#include "sql/command/NvxCommand.h"

namespace nvx::engine {
class TNvxTable;
}

class TNvxDdlCommand : public TNvxCommand {
public:
  using TNvxCommand::TNvxCommand;
  void Unprepare() override;

protected:
  // Opens the statement's table with Flags (write access): 0 or the failure.
  int32_t OpenTable(uint16_t Flags);
  TNvxRltnIdx Slot() const noexcept { return slot_; }
  // The engine table in the command's slot; none for another relation.
  nvx::engine::TNvxTable* Table() const;

private:
  TNvxRltnIdx slot_ = 0;
  bool openedTable_ = false;
};

// CREATE TABLE, CREATE INDEX and CREATE FULLTEXTINDEX.
class TNvxCreateCommand final : public TNvxDdlCommand {
public:
  using TNvxDdlCommand::TNvxDdlCommand;
  int32_t Execute() override;

private:
  int32_t DoPrepare() override;
  int32_t CreateTable();
  // The keyword table of a full-text index (DICTIONARY name CREATE): a
  // keyword column indexed, and the keyword number.
  int32_t CreateDictionary(const std::string& Name, int16_t Level);
};

class TNvxAlterTableCommand final : public TNvxDdlCommand {
public:
  using TNvxDdlCommand::TNvxDdlCommand;
  int32_t Execute() override;

private:
  int32_t DoPrepare() override;
};

class TNvxUpdateIndexCommand final : public TNvxDdlCommand {
public:
  using TNvxDdlCommand::TNvxDdlCommand;
  int32_t Execute() override;

private:
  int32_t DoPrepare() override;
};

class TNvxDropCommand final : public TNvxDdlCommand {
public:
  using TNvxDdlCommand::TNvxDdlCommand;
  int32_t Execute() override;

private:
  int32_t DoPrepare() override;
};
