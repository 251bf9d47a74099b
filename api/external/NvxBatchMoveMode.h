#pragma once
// The batch modes of imports and batch moves: what a source row does to the
// target's records.

#include <cstdint>

namespace nvx::external {

// tbmCopy replaces the target's records; tbmUpdate, tbmAppendUpdate and
// tbmDelete match rows by the key of the target's index.
enum class TNvxBatchMode : uint8_t { tbmAppend = 0, tbmUpdate = 1, tbmAppendUpdate = 2, tbmCopy = 3, tbmDelete = 4 };

} // namespace nvx::external
