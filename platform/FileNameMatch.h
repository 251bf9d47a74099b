#pragma once
// File names compared the way a case-blind file system compares them, and the
// wildcard patterns of directory searches.
//
// Names are UTF-8 bytes as the file system stores them; a byte that is not part
// of valid UTF-8 stands for itself. Case is folded with the simple upper-case
// mapping of the Latin-1, Latin Extended-A, Greek and Cyrillic letters (so "ä"
// equals "Ä"; "ß" has no single-letter upper case and stays itself).

#include <string_view>

namespace platform {

// True when the two names are equal without regard to case.
bool SameFileName(std::string_view a, std::string_view b);

// Orders names without regard to case; names equal so are ordered by their bytes.
bool FileNameLess(std::string_view a, std::string_view b);

// True when the name holds a wildcard character ('*' or '?').
bool HasWildcards(std::string_view name);

// True when the name matches the pattern by the rules of a directory search,
// without regard to case:
//   '*'  any run of characters, dots included ("*" and "*.*" match every name,
//        names without a dot too);
//   "*." at the end: names without a dot; "abc.*" also matches "abc";
//   '*' before a '.': any run that does not take the name's last dot, so "*.dat"
//        matches "a.b.dat" but not "a.dat.bak";
//   '?'  one character other than '.', or nothing at the end of the name or
//        before a dot ("a??.txt" matches "a.txt", "ab.txt" and "abc.txt").
// Short 8.3 aliases do not exist here, so "*.dat" never matches "x.data".
bool MatchFilePattern(std::string_view pattern, std::string_view name);

} // namespace platform
