#pragma once
// A counting allocator for a test program: include it from exactly one file
// of the program. Under AddressSanitizer the count comes from the
// sanitizer's allocation hooks; elsewhere from the program's own operator
// new, which this header replaces. The program's other files read the count
// through tests/support/AllocationCount.h.

#include <cstdlib>
#include <cstddef>
#include <new>

#include "tests/support/AllocationCount.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                                         void (*Free)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, size_t) { nvxtest::CountAllocation(); }
void OnFree(const volatile void*) {}
} // namespace
namespace nvxtest {
const bool allocationsCounted = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
} // namespace nvxtest
#else
// The replaced operators pair malloc with free by design; the compiler sees
// only the names and would call the pairs mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t Size) {
  nvxtest::CountAllocation();
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t Size) { return operator new(Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  nvxtest::CountAllocation();
  return std::malloc(Size == 0 ? 1 : Size);
}
void* operator new[](size_t Size, const std::nothrow_t& Tag) noexcept { return operator new(Size, Tag); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, size_t) noexcept { std::free(P); }
void operator delete[](void* P, size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
#pragma GCC diagnostic pop
namespace nvxtest {
const bool allocationsCounted = true;
} // namespace nvxtest
#endif

