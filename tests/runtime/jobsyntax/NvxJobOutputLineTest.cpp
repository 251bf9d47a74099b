// Output lines with "$": literal pieces and embedded expressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/jobsyntax/NvxJobOutputLine.h"

namespace {

// Pieces written as "text" for literals and "{expression}" for expressions.
std::string Show(const TNvxOutputPieces& Pieces) {
  std::string shown;
  for (const TNvxOutputPiece& piece : Pieces.Pieces)
    shown += piece.IsExpression ? "{" + piece.Text + "}" : "\"" + piece.Text + "\"";
  return shown;
}

TEST(JobOutputLineTest, DollarSignsSplitTheLineIntoPieces) {
  const struct {
    const char* Line;
    const char* Pieces;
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
    const TNvxOutputPieces pieces = NvxSplitOutputLine(c.Line);
    EXPECT_EQ(pieces.Error, 0) << c.Line;
    EXPECT_EQ(Show(pieces), c.Pieces) << c.Line;
  }
}

TEST(JobOutputLineTest, AnIncompleteExpressionIsError41) {
  for (const char* line : {"Summe $", "$(a", "x $ y", "$'offen"}) {
    const TNvxOutputPieces pieces = NvxSplitOutputLine(line);
    EXPECT_EQ(pieces.Error, 41) << line;
  }
  EXPECT_EQ(NvxSplitOutputLine("ab $").ErrorPos, 4);
}

TEST(JobOutputLineTest, PiecesKnowWhereTheyBegin) {
  const TNvxOutputPieces pieces = NvxSplitOutputLine("ab $(x) $y");
  ASSERT_EQ(pieces.Pieces.size(), 4u);
  EXPECT_EQ(pieces.Pieces[1].Pos, 6); // the expression inside "$("
  EXPECT_EQ(pieces.Pieces[3].Pos, 9);
}

} // namespace
