/*
 * Checks wildcard matching of file names and the comparison of two names without regard to case.
 * The first test runs a table of pattern, name and expected result through MatchFilePattern; the
 * second compares literal names for equality and order. Both work on strings alone and touch no
 * file.
 */
#include <gtest/gtest.h>

#include "platform/FileNameMatch.h"

using namespace platform;

TEST(FileNameMatch, WindowsWildcardRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "table.dat", true},
      {"*", "noext", true},
      {"*.*", "noext", true},
      {"*.*", "a.b.c", true},
      {"*.dat", "Table.DAT", true},
      {"*.DAT", "table.dat", true},
      {"*.dat", "a.b.dat", true},
      {"*.dat", "x.data", false},
      {"*.dat", "a.dat.bak", false},
      {"*.dat", "dat", false},
      {"*.", "noext", true},
      {"*.", "table.dat", false},
      {"abc.*", "abc", true},
      {"abc.*", "abc.txt", true},
      {"abc.*", "abcd", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"a?c", "abc", true},
      {"a?c", "a.c", false},
      {"a??.txt", "a.txt", true},
      {"a??.txt", "ab.txt", true},
      {"a??.txt", "abc.txt", true},
      {"a??.txt", "abcd.txt", false},
      {"abc?", "abc", true},
      {"t*e.d?t", "Table.dat", true},
      {"t*e.d?t", "Table.dot", true},
      {"t*e.d?t", "Tables.dat", false},
      {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"ÄNDERUNG*", "änderungen.dat", true},
      {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(FileNameMatch, CaseBlindEqualityAndOrder) {
  EXPECT_TRUE(SameFileName("SUB", "sub"));
  EXPECT_TRUE(SameFileName("Größe.DAT", "GRÖßE.dat"));
  EXPECT_TRUE(SameFileName("Ελλάδα", "ΕΛΛΆΔΑ"));
  EXPECT_TRUE(SameFileName("Москва", "МОСКВА"));
  EXPECT_FALSE(SameFileName("a.dat", "a.da"));
  EXPECT_FALSE(SameFileName("\xE4.dat", "\xC4.dat")) << "bytes outside UTF-8 are not folded";
  EXPECT_TRUE(SameFileName("\xE4.dat", "\xE4.DAT"));
  // By bytes 'B' (0x42) would come before 'a' (0x61), so this order holds only if case is ignored
  // first.
  EXPECT_TRUE(FileNameLess("a.dat", "B.dat"));
  EXPECT_TRUE(FileNameLess("A.dat", "a.dat")) << "names equal without case go by their bytes";
  EXPECT_FALSE(FileNameLess("a.dat", "a.dat"));
}
