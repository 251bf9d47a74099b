#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxMessages.h"

namespace {

// One entry of the registry as its lists give it.
struct TEntry {
  const char* Name;
  int32_t Number;
  const char* Text; // the built-in text (UTF-8), or why the number has none
};

#define NVX_TEST_ENTRY(Name, Number, Text) {#Name, Number, Text},
constexpr TEntry kWithText[] = {NVX_ENGINE_ERRORS(NVX_TEST_ENTRY)};
constexpr TEntry kWithoutText[] = {NVX_UNTEXTED_ERRORS(NVX_TEST_ENTRY)};
#undef NVX_TEST_ENTRY

} // namespace

TEST(NvxErrors, EveryNumberHasExactlyOneName) {
  std::map<int32_t, std::string> nameOf;
  for (const auto& list : {std::span<const TEntry>(kWithText), std::span<const TEntry>(kWithoutText)}) {
    for (const TEntry& entry : list) {
      const auto [known, added] = nameOf.emplace(entry.Number, entry.Name);
      EXPECT_TRUE(added) << entry.Number << " is named both " << known->second << " and " << entry.Name;
    }
  }
}

TEST(NvxErrors, EveryTextOfTheTableHasExactlyOneNameAndIsItsText) {
  std::set<int32_t> named;
  for (const TEntry& entry : kWithText) {
    EXPECT_NE(std::string(entry.Text), "") << entry.Name;
    EXPECT_EQ(NvxEngineMessage(entry.Number), NvxUtf8ToAnsi(entry.Text)) << entry.Name;
    named.insert(entry.Number);
  }
  // A slot of the table whose text no entry names would be a second source of texts.
  for (int32_t number = 1; number <= kNvxEngineMessageCount; ++number) {
    if (named.contains(number)) continue;
    EXPECT_EQ(NvxEngineMessage(number), "") << "slot " << number << " has a text but no name";
  }
}

TEST(NvxErrors, NumbersMarkedWithoutTextHaveNoneAndSayWhy) {
  for (const TEntry& entry : kWithoutText) {
    EXPECT_EQ(NvxEngineMessage(entry.Number), "") << entry.Name;
    EXPECT_EQ(NvxFormatEngineMessage(entry.Number, "argument"), "") << entry.Name;
    EXPECT_NE(std::string(entry.Text), "") << entry.Name << " gives no reason";
  }
}
