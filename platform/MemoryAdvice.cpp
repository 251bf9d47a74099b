/*
 * Advises the kernel about a large buffer that is about to be overwritten, first for huge pages
 * and then to map it at once. The order matters: populating first would already back the range
 * with small pages.
 */
#include "platform/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {
namespace {

constexpr uintptr_t kSmallPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

uintptr_t RoundDown(uintptr_t Address, uintptr_t To) { return Address / To * To; }
// Moves up to the next multiple: 5000 with 4096 gives 8192, while 8192 stays.
uintptr_t RoundUp(uintptr_t Address, uintptr_t To) { return RoundDown(Address + To - 1, To); }

} // namespace

void AdviseWholeFill(void* Start, size_t Bytes) noexcept {
  if (Start == nullptr || Bytes < kFillAdviceMinBytes) return;
  const auto first = reinterpret_cast<uintptr_t>(Start);
  const uintptr_t end = first + Bytes;
  // Only whole pages inside the buffer: a neighbour's memory is not touched.
  if (const uintptr_t hugeFirst = RoundUp(first, kHugePage), hugeEnd = RoundDown(end, kHugePage); hugeFirst < hugeEnd)
    (void)madvise(reinterpret_cast<void*>(hugeFirst), hugeEnd - hugeFirst, MADV_HUGEPAGE);
  if (const uintptr_t pageFirst = RoundUp(first, kSmallPage), pageEnd = RoundDown(end, kSmallPage); pageFirst < pageEnd)
    (void)madvise(reinterpret_cast<void*>(pageFirst), pageEnd - pageFirst, MADV_POPULATE_WRITE);
}

} // namespace platform
