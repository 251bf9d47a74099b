// Output lines with "$": literal fragments and embedded expressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/jobsyntax/NvxJobOutputLine.h"

namespace {

// Fragments written as "text" for literals and "{expression}" for expressions.
std::string Show(const TNvxOutputFragments& Fragments) {
  // Quotes and braces keep fragment borders visible, so a test notices when one literal is split
  // in two or an expression is taken for text.
  std::string shown;
  for (const TNvxOutputFragment& fragment : Fragments.Fragments)
    shown += fragment.IsExpression ? "{" + fragment.Text + "}" : "\"" + fragment.Text + "\"";
  return shown;
}

// "$$" becomes one "$" inside the surrounding literal and starts no new fragment. A parenthesis in
// quotes does not close "$(", and nested ones are counted. A dot belongs to a name only if a name
// follows: "$Kunden.Ort" is one expression, while "$Name." leaves the dot as text.
TEST(JobOutputLineTest, DollarSignsSplitTheLineIntoFragments) {
  const struct {
    const char* Line;
    const char* Fragments;
  } cases[] = {
      {"Hallo", "\"Hallo\""},
      {"Preis: $$5", "\"Preis: $5\""},
      {"$$1", "\"$1\""},
      {"a $(1+(2)) b", "\"a \"{1+(2)}\" b\""},
      {"$(Text(\")\"))!", "{Text(\")\")}\"!\""},
      {"Name: $Name.", "\"Name: \"{$Name}\".\""},
      {"$Kunden.Ort, $Plz", "{$Kunden.Ort}\", \"{$Plz}"},
      {"$'Kunden Nr' x", "{$'Kunden Nr'}\" x\""},
      {"\x06" "fett\x07 $a", "\"\x06" "fett\x07 \"{$a}"},
  };
  for (const auto& c : cases) {
    const TNvxOutputFragments fragments = NvxSplitOutputLine(c.Line);
    EXPECT_EQ(fragments.Error, 0) << c.Line;
    EXPECT_EQ(Show(fragments), c.Fragments) << c.Line;
  }
}

TEST(JobOutputLineTest, AnIncompleteExpressionIsError41) {
  for (const char* line : {"Summe $", "$(a", "x $ y", "$'offen"}) {
    const TNvxOutputFragments fragments = NvxSplitOutputLine(line);
    EXPECT_EQ(fragments.Error, 41) << line;
  }
  // The error points at the "$" that lacks its expression, counted from 1.
  EXPECT_EQ(NvxSplitOutputLine("ab $").ErrorPos, 4);
}

TEST(JobOutputLineTest, FragmentsKnowWhereTheyBegin) {
  const TNvxOutputFragments fragments = NvxSplitOutputLine("ab $(x) $y");
  // The fragments are "ab ", "x", " " and "$y". The size is asserted first because the lines below
  // index up to 3.
  ASSERT_EQ(fragments.Fragments.size(), 4u);
  EXPECT_EQ(fragments.Fragments[1].Pos, 6); // the expression inside "$("
  // A plain name keeps its "$" in the fragment, so its position is that of the "$" itself, unlike
  // the parenthesised form above.
  EXPECT_EQ(fragments.Fragments[3].Pos, 9);
}

} // namespace
