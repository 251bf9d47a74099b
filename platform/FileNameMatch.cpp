/*
 * Compares names and matches search patterns on case-folded code points instead of bytes. Folded
 * decodes and folds a whole string, and both the comparisons and the matcher work on its result.
 * For a pattern, Compile turns the characters into elements, and MatchFilePattern then tracks all
 * positions the name can have reached, so it needs no backtracking. Close adds the positions
 * reachable without a character and has to run before each step and once more at the end.
 */
#include "platform/FileNameMatch.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

// A byte outside valid UTF-8 becomes a code beyond Unicode, so it equals only itself.
constexpr char32_t kRawByte = 0x110000;

// Decodes one UTF-8 sequence at s[i]; advances i.
char32_t DecodeOne(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  char32_t cp = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 lie beyond Unicode; they keep
  // length 0 and become raw bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  }
  // Only the lead byte is consumed on an error, so the bytes after it are decoded afresh and a
  // valid character among them is not lost.
  if (length == 0 || i + length > s.size()) {
    ++i;
    return kRawByte + lead;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kRawByte + lead;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  // Overlong forms must not equal the short form of the same character; surrogates are not valid
  // in UTF-8 either.
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return kRawByte + lead;
  }
  i += length;
  return cp;
}

bool InRange(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Simple upper case of the scripts that file names of this system use.
char32_t Fold(char32_t c) {
  if (c < 0x80) return InRange(c, 'a', 'z') ? c - 0x20 : c;
  if (c < 0x100) {
    // 0xF7 is the division sign, which sits among the lower-case letters but has no case.
    if (InRange(c, 0xE0, 0xFE) && c != 0xF7) return c - 0x20;
    return c == 0xFF ? 0x178 : c;
  }
  if (c < 0x180) { // Latin Extended-A: case pairs
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    // In these ranges the upper-case letter is the even code, in the next ones the odd code: 0x101
    // folds to 0x100, but 0x13A to 0x139.
    if (InRange(c, 0x100, 0x137) || InRange(c, 0x14A, 0x177)) return c & ~char32_t{1};
    if (InRange(c, 0x139, 0x148) || InRange(c, 0x179, 0x17E)) return (c & 1) ? c : c - 1;
    return c;
  }
  if (InRange(c, 0x370, 0x3FF)) { // Greek
    // The final sigma folds to the same capital as the ordinary one; the range below would give
    // 0x3A2, which is no letter.
    if (c == 0x3C2) return 0x3A3;
    if (InRange(c, 0x3B1, 0x3CB)) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (InRange(c, 0x3AD, 0x3AF)) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (InRange(c, 0x3CD, 0x3CE)) return c - 0x3F;
    return c;
  }
  if (InRange(c, 0x400, 0x52F)) { // Cyrillic
    if (InRange(c, 0x430, 0x44F)) return c - 0x20;
    if (InRange(c, 0x450, 0x45F)) return c - 0x50;
    if (InRange(c, 0x460, 0x481) || InRange(c, 0x48A, 0x4BF) || InRange(c, 0x4D0, 0x52F)) return c & ~char32_t{1};
    if (InRange(c, 0x4C1, 0x4CE)) return (c & 1) ? c : c - 1;
    if (c == 0x4CF) return 0x4C0;
    return c;
  }
  return c;
}

std::u32string Folded(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(Fold(DecodeOne(s, i)));
  return out;
}

// Pattern elements after the directory-search rewriting of '*', '?' and '.'.
enum class Kind : unsigned char { Literal, Star, StarBeforeDot, OptionalChar, DotOrEnd };

struct Element {
  Kind kind;
  char32_t ch;
};

// A '.' is optional at the end or before a wildcard. Thus "abc.*" becomes three literals, DotOrEnd
// and Star, and "*." becomes StarBeforeDot and DotOrEnd.
std::vector<Element> Compile(const std::u32string& pattern) {
  std::vector<Element> out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    const char32_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == '?')
      out.push_back({Kind::OptionalChar, c});
    else if (c == '*')
      out.push_back({next == '.' ? Kind::StarBeforeDot : Kind::Star, c});
    else if (c == '.' && (i + 1 == pattern.size() || next == '?' || next == '*'))
      out.push_back({Kind::DotOrEnd, c});
    else
      out.push_back({Kind::Literal, c});
  }
  return out;
}

// Adds the states reachable without taking a character; `c` is the next
// character of the name, or 0 at its end.
void Close(const std::vector<Element>& pat, std::vector<char>& states, char32_t c, bool atEnd) {
  const size_t n = pat.size();
  // Positions are only ever added further right, so one ascending pass also handles the ones added
  // on the way.
  for (size_t p = 0; p < n; ++p) {
    if (!states[p]) continue;
    switch (pat[p].kind) {
      case Kind::Star:
      case Kind::StarBeforeDot:
        states[p + 1] = 1;
        break;
      case Kind::OptionalChar:
        if (atEnd || c == '.') {
          size_t q = p;
          while (q < n && pat[q].kind == Kind::OptionalChar) ++q;
          states[q] = 1;
        }
        break;
      case Kind::DotOrEnd:
        if (atEnd) states[p + 1] = 1;
        break;
      case Kind::Literal:
        break;
    }
  }
}

} // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return Folded(a) == Folded(b);
}

bool FileNameLess(std::string_view a, std::string_view b) {
  const std::u32string foldedA = Folded(a), foldedB = Folded(b);
  // Falling back to the bytes leaves only identical names equivalent, so names differing in case
  // keep a fixed order.
  if (foldedA != foldedB) return foldedA < foldedB;
  return a < b;
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool MatchFilePattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  if (pattern == "*" || pattern == "*.*") return true;
  const std::vector<Element> pat = Compile(Folded(pattern));
  const std::u32string text = Folded(name);
  // Without a dot this is npos, which no index equals, so StarBeforeDot may then take every
  // character.
  const size_t lastDot = text.rfind(U'.');

  // Simulates the pattern as a set of positions, one character at a time.
  std::vector<char> states(pat.size() + 1, 0), next(pat.size() + 1, 0);
  // Position p means that the first p elements are matched; the extra last slot stands for the
  // complete pattern.
  states[0] = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    Close(pat, states, c, false);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    const auto reach = [&](size_t q) {
      next[q] = 1;
      any = true;
    };
    // The complete position is not carried on, so a match that ends before the name does is
    // dropped.
    for (size_t p = 0; p < pat.size(); ++p) {
      if (!states[p]) continue;
      const Element& e = pat[p];
      switch (e.kind) {
        case Kind::Literal:
          if (e.ch == c) reach(p + 1);
          break;
        case Kind::Star:
          reach(p);
          break;
        case Kind::StarBeforeDot:
          // With "*.dat" and "a.dat.bak" the star may pass the first dot but not the second; the
          // pattern's dot takes that one and then 'b' fails against 'd'.
          if (i != lastDot) reach(p);
          break;
        case Kind::OptionalChar:
          if (c != '.') reach(p + 1);
          break;
        case Kind::DotOrEnd:
          if (c == '.') reach(p + 1);
          break;
      }
    }
    // With no position left, later characters cannot bring one back.
    if (!any) return false;
    states.swap(next);
  }
  // Lets trailing wildcards and an optional dot match nothing, as when "abc.*" meets "abc".
  Close(pat, states, 0, true);
  return states[pat.size()] != 0;
}

} // namespace platform
