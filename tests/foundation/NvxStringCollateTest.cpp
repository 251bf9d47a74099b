// The collation compare: its documented results, its agreement with the
// step-by-step rules where those are consistent, and the order properties that
// indexes and sorts rely on.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/NvxString.h"

namespace {

// The tests run through every flag set as its byte (0 to 7).
constexpr uint8_t kCaseSensitive = static_cast<uint8_t>(TNvxCollateFlags::CaseSensitive);
constexpr uint8_t kPrefix = static_cast<uint8_t>(TNvxCollateFlags::Prefix);
constexpr uint8_t kSharpSAsS = static_cast<uint8_t>(TNvxCollateFlags::SharpSAsS);

int Cmp(const std::string& a, const std::string& b, uint8_t flags) {
  return NvxCollateCompare(a.data(), b.data(), static_cast<int32_t>(a.size()), static_cast<int32_t>(b.size()),
                           static_cast<TNvxCollateFlags>(flags));
}

int CmpW(const std::u16string& a, const std::u16string& b, uint8_t flags) {
  return NvxCollateCompareW(a.data(), b.data(), static_cast<int32_t>(a.size()), static_cast<int32_t>(b.size()),
                            static_cast<TNvxCollateFlags>(flags));
}

// Code page 1252 letters used below.
const std::string kSharpS = "\xDF", kUUml = "\xFC", kCapUUml = "\xDC", kEAcute = "\xE9", kCapEAcute = "\xC9",
                  kEGrave = "\xE8", kDel = "\x7F";

// The compare as its rules read step by step: map only where raw bytes differ,
// read a sharp s twice through a per-side toggle, remember each side's first
// mapped raw position. Consistent except where a sharp s read as "ss" meets a
// different character; the product compare must agree with it everywhere else.
int StepByStepCompare(const std::string& sa, const std::string& sb, int flags) {
  static const auto base = [] {
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    const auto set = [&](int from, int to, char c) {
      for (int i = from; i <= to; ++i) t[i] = static_cast<uint8_t>(c);
    };
    set(138, 138, 'S'), set(140, 140, 'O'), set(154, 154, 's'), set(156, 156, 'o'), set(159, 159, 'Y');
    set(192, 198, 'A'), set(199, 199, 'C'), set(200, 203, 'E'), set(204, 207, 'I'), set(208, 208, 'D');
    set(209, 209, 'N'), set(210, 214, 'O'), set(216, 216, 'O'), set(217, 220, 'U'), set(221, 221, 'Y');
    set(223, 223, 's'), set(224, 230, 'a'), set(231, 231, 'c'), set(232, 235, 'e'), set(236, 239, 'i');
    set(240, 240, 'd'), set(241, 241, 'n'), set(242, 246, 'o'), set(248, 248, 'o'), set(249, 252, 'u');
    set(253, 253, 'y'), set(255, 255, 'y');
    return t;
  }();
  const auto* a = reinterpret_cast<const uint8_t*>(sa.data());
  const auto* b = reinterpret_cast<const uint8_t*>(sb.data());
  int la = static_cast<int>(sa.size()), lb = static_cast<int>(sb.size());
  if ((flags & 2) && lb > 0 && b[lb - 1] == '*') {
    --lb;
    if (la > lb) la = lb;
  }
  constexpr int kNone = INT_MAX;
  int pa = 0, pb = 0, firstA = kNone, firstB = kNone;
  bool toggleA = false, toggleB = false;
  const auto map = [&](int c, int& pos, bool& toggle, int& first) {
    if (c == '^') {
      c = ' ';
    } else if (c == 223 && !(flags & 4)) {
      c = 's';
      if (!toggle) {
        toggle = true;
        --pos;
      } else {
        toggle = false;
      }
    } else if (c == 127) {
      c = 255;
    } else if (c >= 128) {
      c = base[c];
      if (first == kNone) first = pos;
    }
    if (!(flags & 1) && c >= 'a' && c <= 'z') c -= 32;
    return c;
  };
  while (pa < la && pb < lb) {
    if (a[pa] == b[pb]) {
      ++pa, ++pb;
      continue;
    }
    const int ma = map(a[pa], pa, toggleA, firstA);
    const int mb = map(b[pb], pb, toggleB, firstB);
    if (firstA == firstB) firstA = firstB = kNone;
    if (ma != mb) return ma < mb ? -1 : 1;
    ++pa, ++pb;
  }
  if (pa < la) return 1;
  if (pb < lb) return -1;
  return firstA < firstB ? 1 : firstA > firstB ? -1 : 0;
}

std::string RandomText(std::mt19937& rng, const std::vector<std::string>& alphabet, int maxLength) {
  std::string s;
  const int length = static_cast<int>(rng() % (maxLength + 1));
  for (int i = 0; i < length; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

// A text that the collation should find equal or nearly equal to s: each
// character swapped for a random member of its family.
std::string RandomVariant(const std::string& s, std::mt19937& rng) {
  static const std::vector<std::vector<std::string>> families = {
      {"s", "S"},
      {"e", "E", "\xE9", "\xC9"},
      {"u", "U", "\xFC"},
      {"^", " "},
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const std::string c(1, s[i]);
    if (c == "\xDF") {
      static const std::vector<std::string> sharp = {"\xDF", "ss", "Ss", "sS"};
      out += sharp[rng() % sharp.size()];
      continue;
    }
    if ((c == "s" || c == "S") && i + 1 < s.size() && (s[i + 1] == 's' || s[i + 1] == 'S') && rng() % 2) {
      out += "\xDF"; // "ss" -> sharp s
      ++i;
      continue;
    }
    bool done = false;
    for (const auto& family : families)
      for (const auto& member : family)
        if (!done && member == c) {
          out += family[rng() % family.size()];
          done = true;
        }
    if (!done) out += c;
  }
  return out;
}

// Checks that compare is a total preorder on texts: reflexive, antisymmetric,
// and induced by a rank (the number of texts strictly below), which makes both
// "<" and "=" transitive. O(n^2) instead of O(n^3). Counts the equal pairs
// found, so the caller can see that equality was exercised.
template <typename Compare>
void ExpectTotalPreorder(const std::vector<std::string>& texts, Compare compare, const std::string& label,
                         int& equalPairs) {
  const size_t n = texts.size();
  std::vector<signed char> m(n * n);
  std::vector<int> rank(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      m[i * n + j] = static_cast<signed char>(compare(texts[i], texts[j]));
      if (m[i * n + j] > 0) ++rank[i];
    }
  equalPairs = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(m[i * n + i], 0) << label << " reflexivity of " << texts[i];
    for (size_t j = 0; j < n; ++j) {
      const int c = m[i * n + j];
      if (i != j && c == 0) ++equalPairs;
      ASSERT_EQ(c, -m[j * n + i]) << label << " antisymmetry of " << texts[i] << " / " << texts[j];
      const int byRank = (rank[i] > rank[j]) - (rank[i] < rank[j]);
      ASSERT_EQ(c, byRank) << label << " transitivity around " << texts[i] << " / " << texts[j];
    }
  }
}

const std::vector<std::string> kHostileAlphabet = {"s", "S", "\xDF", "e", "E", "\xE9", "\xC9",
                                                   "^", " ", "\x7F", "\xFC", "u", "U"};

} // namespace

// ---------------------------------------------------------------------------
// Documented results

TEST(NvxCollate, DocumentedResultsWithoutFlags) {
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0},
      {"Muller", "M" + kUUml + "ller", -1},
      {"M" + kUUml + "ller", "Mullers", -1},
      {"Stra" + kSharpS + "e", "strasse", 0},
      {"a^b", "a b", 0},
      {"abc", "abd", -1},
      {"abc", "abcd", -1},
      {"", "", 0},
      {"", "a", -1},
      {"abc" + kDel, "abc" + std::string("\xFF"), 1}, // DEL above every other character
      {"abc" + kDel, "abc" + std::string("\xFE"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmp(c.a, c.b, 0), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(Cmp(c.b, c.a, 0), -c.expected) << c.b << " / " << c.a;
  }
  EXPECT_EQ(NvxCompareStr("", ""), 0);
  EXPECT_EQ(NvxCompareStr("", "a"), -1);
  EXPECT_EQ(NvxCompareShort("abc", "ABC"), 0);
  EXPECT_EQ(NvxCompareStrW(u"Stra\u00DFe", u"STRASSE"), 0);
}

TEST(NvxCollate, DocumentedResultsCaseSensitive) {
  EXPECT_EQ(Cmp("abc", "ABC", 1), 1);
  EXPECT_EQ(Cmp(kEAcute, "e", 1), 1);
  EXPECT_EQ(Cmp(kCapEAcute, "e", 1), -1);
  EXPECT_EQ(NvxCompareShortCase("abc", "ABC"), 1);
  EXPECT_EQ(Cmp("Stra" + kSharpS + "e", "strasse", 1), -1); // "S" below "s"
  EXPECT_EQ(Cmp("stra" + kSharpS + "e", "strasse", 1), 0);
}

TEST(NvxCollate, DocumentedResultsSharpSAsOneS) {
  EXPECT_EQ(Cmp("Stra" + kSharpS + "e", "Strasse", 4), -1);
  EXPECT_EQ(Cmp("Strase", "Stra" + kSharpS + "e", 4), -1);
  EXPECT_EQ(Cmp("Stra" + kSharpS + "e", "Strase", 4), 1);
}

TEST(NvxCollate, DocumentedResultsPrefix) {
  const std::string pattern = "M" + kUUml + "l*";
  EXPECT_EQ(Cmp("M" + kUUml + "ller", pattern, 2), 0);
  EXPECT_EQ(Cmp("M" + kCapUUml + "LLER", pattern, 2), 0);
  EXPECT_EQ(Cmp("Muller", pattern, 2), -1);
  EXPECT_EQ(Cmp("Mu", pattern, 2), -1);
  EXPECT_EQ(Cmp("Mzz", pattern, 2), 1);
  EXPECT_EQ(Cmp("anything", "*", 2), 0);
  // Without the flag the "*" is an ordinary character.
  EXPECT_EQ(Cmp("M" + kUUml + "ller", pattern, 0), 1);
  EXPECT_EQ(NvxCollateCompareW(u"M\u00FCller", u"M\u00DCl*", 6, 4, TNvxCollateFlags::Prefix), 0);
}

// ---------------------------------------------------------------------------
// Where the step-by-step rules contradict themselves (a sharp s read as "ss"
// against other characters), the compare follows the keys instead.

TEST(NvxCollate, SharpSReadAsSsCountsAsTwoCharactersEverywhere) {
  // Step by step, "ß" against "sß" took the second "ß" as a shortcut while the
  // first was half read, giving 0; the keys "SS" and "SSS" differ.
  EXPECT_EQ(StepByStepCompare(kSharpS, "s" + kSharpS, 0), 0);
  EXPECT_EQ(Cmp(kSharpS, "s" + kSharpS, 0), -1);
  EXPECT_EQ(Cmp("s" + kSharpS, "sss", 0), 0);
  EXPECT_EQ(Cmp(kSharpS + "a", "s" + kSharpS, 0), -1); // "SSA" < "SSS"
  // Accent positions count in characters of the keys: "ßé" and "ssè" are both
  // "SSE" with the accent on the third character.
  EXPECT_EQ(StepByStepCompare(kSharpS + kEAcute, "ss" + kEGrave, 0), 1);
  EXPECT_EQ(Cmp(kSharpS + kEAcute, "ss" + kEGrave, 0), 0);
  EXPECT_EQ(Cmp(kSharpS + kEGrave, "ss" + kEGrave, 0), 0);
  EXPECT_EQ(Cmp(kSharpS + kEAcute, kSharpS + kEGrave, 0), 0);
}

TEST(NvxCollate, PrefixCutCountsKeyCharacters) {
  // A text matches a prefix when its key begins with the prefix's key, so
  // "Straße" (STRASSE) matches "Stras*" just as "Strasse" does.
  EXPECT_EQ(Cmp("Stra" + kSharpS + "e", "Stras*", 2), 0);
  EXPECT_EQ(Cmp("Strasse", "Stras*", 2), 0);
  EXPECT_EQ(Cmp("ssx", kSharpS + "*", 2), 0);
  EXPECT_EQ(Cmp(kSharpS + "x", "ss*", 2), 0);
  EXPECT_EQ(Cmp(kSharpS, "sss*", 2), -1);
}

// ---------------------------------------------------------------------------
// Agreement and properties

TEST(NvxCollate, AgreesWithStepByStepRulesWhereTheyAreConsistent) {
  // Without a sharp s read as "ss" the step-by-step rules are consistent and
  // the compare must give exactly their results, prefix flag included.
  std::mt19937 rng(20240601);
  std::vector<std::string> noSharpS;
  for (const std::string& c : kHostileAlphabet)
    if (c != kSharpS) noSharpS.push_back(c);
  std::vector<std::string> withStar = noSharpS;
  withStar.push_back("*");
  for (int round = 0; round < 20000; ++round) {
    const uint8_t flags = static_cast<uint8_t>(rng() % 8);
    const bool sharpSAllowed = (flags & kSharpSAsS) != 0;
    std::vector<std::string> alphabet = withStar;
    if (sharpSAllowed) alphabet.push_back(kSharpS);
    const std::string a = RandomText(rng, alphabet, 6);
    std::string b = RandomText(rng, alphabet, 6);
    if (rng() % 4 == 0) b = RandomVariant(a, rng);
    if ((!sharpSAllowed) && b.find(kSharpS) != std::string::npos) continue;
    ASSERT_EQ(Cmp(a, b, flags), StepByStepCompare(a, b, flags)) << a << " / " << b << " flags " << int(flags);
  }
}

TEST(NvxCollate, IsATotalOrderOfKeysUnderEveryFlagSet) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::set<std::string> unique;
    while (unique.size() < 500) {
      const std::string s = RandomText(rng, kHostileAlphabet, 5);
      unique.insert(s);
      for (int k = 0; k < 4; ++k) unique.insert(RandomVariant(s, rng));
    }
    const std::vector<std::string> texts(unique.begin(), unique.end());
    for (uint8_t flags = 0; flags < 8; ++flags) {
      int equalPairs = 0;
      ExpectTotalPreorder(
          texts, [flags](const std::string& a, const std::string& b) { return Cmp(a, b, flags); },
          "flags " + std::to_string(flags), equalPairs);
      if (!(flags & kCaseSensitive)) {
        EXPECT_GT(equalPairs, 100) << "flags " << int(flags);
      }
    }
  }
}

TEST(NvxCollate, PrefixFlagWithoutTrailingStarChangesNothing) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t flags = static_cast<uint8_t>(rng() % 8);
    const std::string a = RandomText(rng, kHostileAlphabet, 6);
    const std::string b = RandomText(rng, kHostileAlphabet, 6);
    ASSERT_EQ(Cmp(a, b, flags | kPrefix), Cmp(a, b, flags & ~kPrefix)) << a << " / " << b;
  }
}

TEST(NvxCollate, PrefixMatchDependsOnlyOnEqualityClassesAndAcceptsEveryExtension) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t flags = static_cast<uint8_t>((rng() % 8) | kPrefix);
    const uint8_t order = flags & ~kPrefix;
    const std::string p = RandomText(rng, kHostileAlphabet, 4);
    const std::string a = RandomText(rng, kHostileAlphabet, 6);
    const std::string pattern = p + "*";
    // Every text that begins with the prefix matches it, and the prefix itself.
    ASSERT_EQ(Cmp(p + a, pattern, flags), 0) << p << a << " / " << pattern;
    // Texts equal under the order match alike, and equal prefixes match alike.
    const std::string a2 = RandomVariant(a, rng), p2 = RandomVariant(p, rng);
    if (Cmp(a, a2, order) == 0) {
      ASSERT_EQ(Cmp(a, pattern, flags), Cmp(a2, pattern, flags)) << a << " / " << a2;
    }
    if (Cmp(p, p2, order) == 0) {
      ASSERT_EQ(Cmp(a, pattern, flags), Cmp(a, p2 + "*", flags)) << p << " / " << p2;
    }
    // A text that does not reach the prefix's end compares as without the flag.
    if (Cmp(a, p, order) < 0 && a.size() <= p.size() && a.find(kSharpS) == std::string::npos &&
        p.find(kSharpS) == std::string::npos) {
      ASSERT_EQ(Cmp(a, pattern, flags), -1);
    }
  }
}

TEST(NvxCollate, WideFormAgreesBelow256) {
  std::mt19937 rng(5);
  std::vector<std::string> alphabet;
  for (int c = 0; c < 256; ++c) alphabet.emplace_back(1, static_cast<char>(c));
  for (int round = 0; round < 50000; ++round) {
    const uint8_t flags = static_cast<uint8_t>(rng() % 8);
    const std::string a = RandomText(rng, rng() % 2 ? alphabet : kHostileAlphabet, 6);
    const std::string b =
        rng() % 3 ? RandomText(rng, rng() % 2 ? alphabet : kHostileAlphabet, 6) : RandomVariant(a, rng);
    const auto widen = [](const std::string& s) {
      std::u16string w;
      for (char c : s) w += static_cast<char16_t>(static_cast<uint8_t>(c));
      return w;
    };
    ASSERT_EQ(CmpW(widen(a), widen(b), flags), Cmp(a, b, flags)) << a << " / " << b << " flags " << int(flags);
  }
}

TEST(NvxCollate, WideCharactersFrom256CompareAsThemselves) {
  EXPECT_EQ(CmpW(u"\u0160", u"S", 0), 1); // Š above 255 is not folded
  EXPECT_EQ(CmpW(u"a\u20AC", u"a\u00FF", 0), 1);
  EXPECT_EQ(CmpW(u"\u0101", u"\u0100", 0), 1); // no case folding above 255
  EXPECT_EQ(CmpW(u"x\u007F", u"x\uFFFE", 0), 1); // DEL is the top
}

TEST(NvxCollate, OemTextsCompareByTheirAnsiForms) {
  // OEM 0x81 is ü, 0x9A Ü: "Müller" and "MÜLLER" in OEM.
  EXPECT_EQ(NvxCompareOemShort("M\x81ller", "M\x9ALLER"), 0);
  EXPECT_EQ(NvxCompareOemShort("Muller", "M\x81ller"), -1);
  const std::string a = "M\x81ller";
  std::string copy = a;
  NvxCompareOemShort(copy, "x");
  EXPECT_EQ(copy, a);
}

TEST(NvxCollate, NegativeLengthsCountAsEmpty) {
  EXPECT_EQ(NvxCollateCompare("a", "b", -1, -5, TNvxCollateFlags::None), 0);
  EXPECT_EQ(NvxCollateCompare("a", "b", 1, -5, TNvxCollateFlags::None), 1);
}

// The compare skips the raw bytes two texts share a word at a time. A text
// against a copy changed at one position, for every position of texts around
// the word's length and long ones, narrow and wide: the change decides as
// the one character decides alone, and a change of case only under
// CaseSensitive; a copy cut after the position orders first.
TEST(NvxCollate, ADifferenceAtAnyPositionDecidesAsItsCharacterAlone) {
  struct Change {
    char From, To;
    int Order;      // the text against the changed copy, without flags
    int CaseOrder;  // under CaseSensitive
  };
  const Change changes[] = {{'a', 'b', -1, -1}, {'m', 'M', 0, 1}, {'\xE4', 'a', 1, 1}, {' ', 'a', -1, -1}};
  for (const size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 33u, 64u, 255u}) {
    for (size_t at = 0; at < length; ++at) {
      for (const Change& change : changes) {
        SCOPED_TRACE("length " + std::to_string(length) + ", position " + std::to_string(at) + ", " + change.From);
        std::string text(length, 'k');
        for (size_t i = 0; i < length; i += 3) text[i] = 'x'; // not one repeated byte
        text[at] = change.From;
        std::string changed = text;
        changed[at] = change.To;
        EXPECT_EQ(Cmp(text, changed, 0), change.Order);
        EXPECT_EQ(Cmp(changed, text, 0), -change.Order);
        EXPECT_EQ(Cmp(text, changed, kCaseSensitive), change.CaseOrder);
        EXPECT_EQ(Cmp(text.substr(0, at), changed, 0), -1);
        std::u16string wideOf(length, u'\0'), wideChangedOf(length, u'\0');
        for (size_t i = 0; i < length; ++i) {
          wideOf[i] = static_cast<uint8_t>(text[i]);
          wideChangedOf[i] = static_cast<uint8_t>(changed[i]);
        }
        EXPECT_EQ(CmpW(wideOf, wideChangedOf, 0), change.Order);
        EXPECT_EQ(CmpW(wideChangedOf, wideOf, kCaseSensitive), -change.CaseOrder);
      }
    }
    const std::string same(length, 'q');
    EXPECT_EQ(Cmp(same, same, 0), 0);
    EXPECT_EQ(Cmp(same, same + "q", 0), -1);
  }
}
