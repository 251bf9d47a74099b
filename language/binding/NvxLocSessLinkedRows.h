#pragma once
// The local session's walk for the evaluator's record loops over linked
// tables (INvxSolverSession::LinkedRows): the registered SQL engine's
// execution plan over the engine context, built along the table-link model
// rooted at the context's primary slot and pinned to the primary record.

#include <cstdint>
#include <memory>

#include "language/evaluator/NvxSolverTables.h"

// The walk over Slots (and the slots linking them to the primary one) in
// Context from the primary record PrimaryRecordNo. None, with Error set, when
// no SQL engine is registered (NvxErr::FeatureNotSupported), the link model
// cannot be rooted at the primary slot or a relation cannot be read-locked.
std::unique_ptr<INvxSolverLinkedRows> NvxLocSessLinkedRows(TNvxDbContext& Context, const TNvxRltnSet& Slots,
                                                           int32_t PrimaryRecordNo, int16_t& Error);
