// The services for routines in outside libraries: array lengths, resized
// arrays of each element type, and wide-text results.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api/frame/NvxEng.h"
#include "language/values/Nvx02UserStack.h"

namespace {

// A language array variable that frees what it holds.
struct TArray {
  // Null stands for an array without elements, which NvxResizeArray can start from. The destructor
  // also runs when an ASSERT leaves the test early.
  void* Elements = nullptr;
  ~TArray() { FreeCountedArray(Elements); }
};

TEST(EngineArrays, ResizedByElementTypeAndCounted) {
  struct TCase {
    int16_t Type;
    int32_t Count;
    int32_t Length;
  };
  // Zero, a negative count and the types 7 and 1 all end with length 0 while the call still
  // answers 0.
  for (const TCase& c : {TCase{3, 5, 5}, TCase{20, 3, 3}, TCase{18, 4, 4}, TCase{3, 0, 0}, TCase{3, -1, 0},
                         TCase{7, 5, 0}, TCase{1, 2, 0}}) {
    TArray array;
    ASSERT_EQ(NvxResizeArray(&array.Elements, 3, 2), 0);
    ASSERT_EQ(NvxGetArrayLength(array.Elements), 2);
    // Marks the last of the two elements. Type 18 is only grown in this test: its dropped elements
    // are freed as texts, and 42 is no pointer.
    static_cast<int64_t*>(array.Elements)[1] = 42;
    ASSERT_EQ(NvxResizeArray(&array.Elements, c.Type, c.Count), 0) << c.Type << " " << c.Count;
    EXPECT_EQ(NvxGetArrayLength(array.Elements), c.Length) << c.Type << " " << c.Count;
    if (c.Length >= 2) {
      EXPECT_EQ(static_cast<int64_t*>(array.Elements)[1], 42) << "kept";
    }
    if (c.Length > 2) {
      EXPECT_EQ(static_cast<int64_t*>(array.Elements)[2], 0) << "new elements are zero";
    }
  }
  EXPECT_EQ(NvxGetArrayLength(nullptr), 0);
  // A null array has length 0, but a null address of the variable is an error.
  EXPECT_EQ(NvxResizeArray(nullptr, 3, 5), -5);
}

TEST(EngineArrays, TextArraysFreeTheTextsTheyDrop) {
  TArray array;
  ASSERT_EQ(NvxResizeArray(&array.Elements, 18, 3), 0);
  auto** texts = static_cast<char16_t**>(array.Elements);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(NvxSetWideString(&texts[i], u"Wort"), 0);
  ASSERT_EQ(NvxResizeArray(&array.Elements, 18, 1), 0) << "the sanitizer sees no leak of the two dropped texts";
  // The resize may have moved the block, so the pointer is fetched again.
  texts = static_cast<char16_t**>(array.Elements);
  EXPECT_EQ(std::u16string(texts[0]), u"Wort");
  ASSERT_EQ(NvxResizeArray(&array.Elements, 18, -1), 0);
  EXPECT_EQ(NvxGetArrayLength(array.Elements), 0);
}

TEST(EngineArrays, WideStringResultsAreReallocated) {
  char16_t* text = nullptr;
  ASSERT_EQ(NvxSetWideString(&text, u"kurz"), 0);
  EXPECT_EQ(std::u16string(text), u"kurz");
  const std::u16string longer(5000, u'x');
  // The longer text does not fit the old block, so the function must be able to change the pointer
  // itself.
  ASSERT_EQ(NvxSetWideString(&text, longer.c_str()), 0);
  EXPECT_EQ(std::u16string(text), longer);
  ASSERT_EQ(NvxSetWideString(&text, nullptr), 0);
  // Null and an empty text are both accepted as the result.
  EXPECT_TRUE(text == nullptr || std::u16string(text).empty());
  // The caller owns the text and releases it with free.
  std::free(text);
  EXPECT_EQ(NvxSetWideString(nullptr, u"x"), -5);
}

} // namespace
