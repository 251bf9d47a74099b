#pragma once
// The commit of a transaction that changed several tables: one commit record
// (storage/NvxCommitRecord.h) that every journal of the transaction names,
// whose removal is the one commit point, so that after a crash every table
// holds the transaction or none does. A transaction that changed one table
// commits as that table alone (no record, no sync more than before).
//
// The tables whose journals share a folder and a file system with the first
// changed table's (the tables of one database) commit together; a changed
// table elsewhere commits on its own after them.

#include <functional>
#include <vector>

#include "storage/NvxResult.h"

namespace nvx::engine {

class TNvxTable;

// Commits the running transaction of Tables (open engine tables of one
// session whose transaction has ended). Note receives the result of every
// step that can fail, in order; a failure before the commit point undoes the
// transaction in every table of the group.
void NvxCommitTables(const std::vector<TNvxTable*>& Tables, const std::function<void(TNvxResult)>& Note);

// Ends the session's transaction over Tables: commits (NvxCommitTables) or
// rolls back every table, gives up the transaction's last write level of
// each, and lets sessions that wait for one of the tables have their turn.
void NvxEndTransaction(const std::vector<TNvxTable*>& Tables, bool Commit,
                       const std::function<void(TNvxResult)>& Note);

} // namespace nvx::engine
