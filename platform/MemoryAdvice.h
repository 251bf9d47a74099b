#pragma once
// Hints to the system about memory a caller is about to fill.

#include <cstddef>

namespace platform {

// Before a buffer of at least kFillAdviceMinBytes is written whole: asks the
// system to back it by huge pages where they fit and to map all of it in one
// call, instead of one page fault for each 4 KB page the copy first touches
// (costly where faults are trapped, as in many virtual machines). Only a hint:
// smaller buffers and a system that declines are left as they are.
inline constexpr size_t kFillAdviceMinBytes = size_t{1} << 20;
void AdviseWholeFill(void* Start, size_t Bytes) noexcept;

} // namespace platform
