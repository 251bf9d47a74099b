// A collation driver for the tests. It orders text in reverse byte order (so a
// test can tell its order from the built-in one); without flag bit 0 it
// ignores the case of A-Z. Variants are built from this one source:
//   NVX_DRIVER_VERSION=n          GetVersion answers n (600 by default)
//   NVX_DRIVER_WITHOUT_COMPAREW   no CompareStrW entry point
//   NVX_DRIVER_SELFTEST_FAILS     the compares answer -2, as a failing system call would

#include <cstdint>

#ifndef NVX_DRIVER_VERSION
#define NVX_DRIVER_VERSION 600
#endif

namespace {

template <class Char>
int32_t CompareReversed(const Char* a, const Char* b, int32_t lengthA, int32_t lengthB, int32_t flags) {
#ifdef NVX_DRIVER_SELFTEST_FAILS
  (void)a, (void)b, (void)lengthA, (void)lengthB, (void)flags;
  return -2;
#else
  const auto fold = [flags](Char ch) {
    return (flags & 1) == 0 && ch >= 'a' && ch <= 'z' ? static_cast<Char>(ch - 32) : ch;
  };
  for (int32_t i = 0; i < lengthA && i < lengthB; ++i) {
    const auto x = static_cast<uint32_t>(fold(a[i]));
    const auto y = static_cast<uint32_t>(fold(b[i]));
    if (x != y) return x < y ? 1 : -1;
  }
  return lengthA == lengthB ? 0 : lengthA < lengthB ? 1 : -1;
#endif
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetVersion() { return NVX_DRIVER_VERSION; }

__attribute__((visibility("default"))) int32_t CompareStrL(const char* a, const char* b, int32_t lengthA,
                                                           int32_t lengthB, int32_t flags) {
  return CompareReversed(a, b, lengthA, lengthB, flags);
}

#ifndef NVX_DRIVER_WITHOUT_COMPAREW
__attribute__((visibility("default"))) int32_t CompareStrW(const char16_t* a, const char16_t* b, int32_t lengthA,
                                                           int32_t lengthB, int32_t flags) {
  return CompareReversed(a, b, lengthA, lengthB, flags);
}
#endif
}
