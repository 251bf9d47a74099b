/*
 * Reads a folder of texts into separate pieces and derives a ranked word list from them.
 * ReadFortunes splits the files with HasText as its filter; FortuneVocabulary scans the pieces
 * byte by byte, with LetterLength deciding where a word starts and ends.
 */
#include "bench/BenchFortunes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace nvxbench {

namespace {

// The length of the letter at At in UTF-8 text: an ASCII letter, or one of
// the Latin-1 range (umlauts, sharp s); 0 for anything else.
size_t LetterLength(const std::string& Text, size_t At) {
  // isalpha is undefined for negative values, which a plain char above 0x7F may be.
  const auto ch = static_cast<unsigned char>(Text[At]);
  if (std::isalpha(ch) != 0) return 1;
  // Lead byte C3 with a continuation byte covers U+00C0 to U+00FF: "ä" is C3 A4, so 2 bytes.
  const bool latin1 = ch == 0xC3 && At + 1 < Text.size() && (static_cast<unsigned char>(Text[At + 1]) & 0xC0) == 0x80;
  return latin1 ? 2 : 0;
}

bool HasText(const std::string& Piece) { return Piece.find_first_not_of(" \t\n") != std::string::npos; }

} // namespace

std::string FortunesFolder() {
  const char* folder = std::getenv("NVX_FORTUNES_DIR");
  return folder != nullptr ? folder : "/usr/share/games/fortunes/de";
}

std::vector<std::string> ReadFortunes(const std::string& Folder) {
  std::vector<std::filesystem::path> files;
  // With an error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error))
    if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() != ".dat")
      files.push_back(entry.path());
  // Directory order is unspecified; sorting the paths keeps the corpus in the same order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> fortunes;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string piece;
    for (std::string line; std::getline(in, line);) {
      if (line == "%") {
        if (HasText(piece)) fortunes.push_back(piece);
        piece.clear();
      } else {
        piece += line + '\n';
      }
    }
    // The last piece of a file may have no "%" line after it.
    if (HasText(piece)) fortunes.push_back(piece);
  }
  return fortunes;
}

std::vector<std::string> FortuneVocabulary(const std::vector<std::string>& Fortunes, size_t MinLength,
                                           size_t MaxLength) {
  std::map<std::string, int> counts;
  for (const std::string& text : Fortunes)
    for (size_t at = 0; at < text.size();) {
      if (LetterLength(text, at) == 0) {
        ++at;
        continue;
      }
      size_t end = at;
      for (size_t step; end < text.size() && (step = LetterLength(text, end)) != 0;) end += step;
      // Lengths are bytes, not characters: "für" counts as 4. A run outside the limits is skipped
      // whole, so no fragment of it is counted.
      if (end - at >= MinLength && end - at <= MaxLength) ++counts[text.substr(at, end - at)];
      at = end;
    }
  // Ties keep the words' order (alphabetical), so the list is the same on every run.
  std::vector<std::pair<int, const std::string*>> ranked;
  ranked.reserve(counts.size());
  // The pointers stay valid because counts is not changed any more.
  for (const auto& [word, count] : counts) ranked.emplace_back(count, &word);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
  std::vector<std::string> words;
  words.reserve(ranked.size());
  for (const auto& [count, word] : ranked) words.push_back(*word);
  return words;
}

} // namespace nvxbench
