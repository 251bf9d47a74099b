// A formula variable's definition generation: whoever keeps what it made of
// a definition (a report's group formula) compares the generation instead of
// the text, so every way the definition can change must advance it, for
// each variable that shares the definition, and taking another variable's
// definition must never show a generation seen before.

#include "language/variables/NvxVarsVariables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "language/files/NvxRamFiles.h"

namespace {

TEST(FormulaVariables, EveryChangeOfTheDefinitionAdvancesItsGeneration) {
  TNvxDefVariable formula("f", TNvxRltnSet{}, 1);
  TNvxDefVariable sharer("g", TNvxRltnSet{}, 1);
  ASSERT_TRUE(sharer.ShareValue(formula));
  TRamFile written;
  RamFileRewrite(written, "");
  formula.SetDefinition("\x01\x02");
  ASSERT_TRUE(formula.WriteValue(written));
  const struct {
    const char* What;
    std::function<void()> Change;
    std::string Definition;
  } changes[] = {
      {"set", [&] { formula.SetDefinition("\x03"); }, "\x03"},
      {"set to the same text", [&] { formula.SetDefinition("\x03"); }, "\x03"},
      {"set through the sharer", [&] { sharer.SetDefinition("\x04\x05"); }, "\x04\x05"},
      {"set as text", [&] { EXPECT_EQ(formula.SetText(u"\u00e4b"), 0); }, "\xe4" "b"},
      {"read from a file",
       [&] {
         RamFileSeek(written, 0);
         ASSERT_TRUE(sharer.ReadValue(written));
       },
       "\x01\x02"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.What);
    const uint64_t before = formula.DefinitionGeneration();
    change.Change();
    EXPECT_GT(formula.DefinitionGeneration(), before);
    EXPECT_EQ(sharer.DefinitionGeneration(), formula.DefinitionGeneration());
    EXPECT_EQ(formula.Definition(), change.Definition);
    EXPECT_EQ(sharer.Definition(), change.Definition);
  }
  // A text that no byte holds changes nothing.
  const uint64_t kept = formula.DefinitionGeneration();
  EXPECT_EQ(formula.SetText(u"\u20ac"), -44);
  EXPECT_EQ(formula.DefinitionGeneration(), kept);
}

TEST(FormulaVariables, TakingAnotherDefinitionShowsAGenerationNeitherShowedBefore) {
  // The other definition changed less often than this one, and more often.
  for (const int otherChanges : {1, 9}) {
    SCOPED_TRACE(otherChanges);
    TNvxDefVariable formula("f", TNvxRltnSet{}, 1);
    TNvxDefVariable other("g", TNvxRltnSet{}, 1);
    for (int i = 0; i < 5; ++i) formula.SetDefinition("\x01");
    for (int i = 0; i < otherChanges; ++i) other.SetDefinition("\x02");
    const uint64_t highest = std::max(formula.DefinitionGeneration(), other.DefinitionGeneration());
    ASSERT_TRUE(formula.ShareValue(other));
    EXPECT_GT(formula.DefinitionGeneration(), highest);
    EXPECT_EQ(other.DefinitionGeneration(), formula.DefinitionGeneration());
    EXPECT_EQ(formula.Definition(), "\x02");
  }
}

} // namespace
