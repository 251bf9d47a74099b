// What the engine table answers when a caller asks what a relation is.

#include "access/table/NvxTable.h"

namespace nvx::engine {

TNvxTable* TNvxTable::EngineTable() noexcept { return this; }

const TNvxTable* TNvxTable::EngineTable() const noexcept { return this; }

} // namespace nvx::engine
