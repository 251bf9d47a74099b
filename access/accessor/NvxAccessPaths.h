#pragma once
// The access paths of a record accessor: the order in which it walks its
// relation. Shared by the accessor and by the evaluator's view of it.

#include <cstdint>

// Access paths (PathKind).
inline constexpr uint8_t kNvxPhysicalPath = 0;
inline constexpr uint8_t kNvxMarkedPath = 1;
inline constexpr uint8_t kNvxIndexPath = 2;
// The index argument of SetAccessPath that stands for the marked list.
inline constexpr uint8_t kNvxMarkedIndexSlot = 254;
