// Loops of the decoded form allocate nothing per step: a counting allocator
// sees the same number of allocations for a loop of 1,000 and of 100,000
// steps of integer arithmetic, and a text built by 100,000 appends grows
// its storage a bounded number of times. Under AddressSanitizer the count
// comes from the sanitizer's allocation hooks; elsewhere from this test
// program's own operator new.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/language/SolverTestSupport.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};

void Count() noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                                         void (*Free)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, size_t) { Count(); }
void OnFree(const volatile void*) {}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
} // namespace
#else
// The replaced operators pair malloc with free by design; the compiler sees
// only the names and would call the pairs mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t Size) {
  Count();
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t Size) { return operator new(Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  Count();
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
namespace {
const bool hooked = true;
} // namespace
#endif

namespace {

class DecodedAllocationTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(hooked) << "the allocation count needs the sanitizer's hooks";
    Declare("i", kEasyTypeInteger);
    s_ = static_cast<uint16_t>(Declare("s", kEasyTypeInteger));
    t_ = static_cast<uint16_t>(Declare("t", kEasyTypeString));
    Declare("r", kEasyTypeReal);
  }

  // The allocations of one run of the compiled code (compiled, and decoded
  // by a first run, beforehand).
  int64_t AllocationsOf(std::string Code) {
    TNvxVariant value;
    evaluator->SetActionsAllowed(true);
    EXPECT_EQ(evaluator->Evaluate(0, Code, value), 0);
    allocations = 0;
    counting = true;
    EXPECT_EQ(evaluator->Evaluate(0, Code, value), 0);
    counting = false;
    evaluator->SetActionsAllowed(false);
    return allocations.load();
  }

  uint16_t s_ = 0, t_ = 0;
};

// Integer and real arithmetic, and calls of pure built-ins on a short text (held in place):
// the same allocations for a thousand steps as for a hundred thousand.
TEST_F(DecodedAllocationTest, LoopsAllocateNothingPerStep) {
  store->SetValue(t_, nvxtest::Text("abc"));
  for (const std::u16string body : {u"s := s + i * 3 mod 7", u"s := s + Length(Upper(t))", u"s := s + Pos('b', t)",
                                    u"r := r * 0.5 + i / 4, s := s - (i - 1) div 2 + i",
                                    u"s := s + Choice(i mod 3 + 1, 1, 2, i) + Length(t[2, 2])"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(body));
    store->SetValue(s_, nvxtest::Int(0));
    const int64_t short_ = AllocationsOf(Compiled(u"NLoop(i, 999, " + body + u")"));
    const int64_t long_ = AllocationsOf(Compiled(u"NLoop(i, 99999, " + body + u")"));
    EXPECT_EQ(long_, short_);
    TNvxVariant sum;
    int16_t level = 0;
    store->GetValue(s_, TNvxCoreSolver::kModeRun, level, sum);
    EXPECT_GT(sum.Integer(), 0);
  }
}

TEST_F(DecodedAllocationTest, AppendingToATextGrowsItsStorageOnlyNowAndThen) {
  store->SetValue(t_, nvxtest::Text(""));
  const int64_t appends = AllocationsOf(Compiled(u"NLoop(i, 99999, t := t + 'x')"));
  EXPECT_LT(appends, 64) << "amortised growth, not a copy per step";
  TNvxVariant text;
  int16_t level = 0;
  store->GetValue(t_, TNvxCoreSolver::kModeRun, level, text);
  EXPECT_EQ(text.Text().size(), size_t{200000}); // both runs appended
}

} // namespace
