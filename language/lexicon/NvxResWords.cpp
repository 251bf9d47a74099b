/*
 * Answers questions about the language's reserved words from one constant table: name to code,
 * code to name, signatures, and the words of a group. Callers address a word by an index that
 * counts from 1, and ResWordAt is the one place that turns it into a table subscript and checks
 * its range.
 */
#include "language/lexicon/NvxResWords.h"

#include <algorithm>

#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "storage/NvxColumnTypes.h"

// The entries must stand in the order NvxCompareShort gives their names, because LookupResWord
// searches by halving.
extern const TNvxResWord kNvxResWordTable[kNvxResWordCount];

namespace {

// The literal is split after \xFC because the following "c" is a hex digit and would be read as
// part of the escape.
constexpr std::string_view kNoSignatureText = "*Weder Parameter noch R\xFC" "ckgabewert*";

} // namespace

// Group and FunctionNumber are written only when the name is found; on false they keep the
// caller's values.
bool LookupResWord(std::string_view Name, uint8_t& Group, uint8_t& FunctionNumber) {
  const std::string_view key = Name.substr(0, kShortStringMax);
  int32_t low = 0;
  int32_t high = kNvxResWordCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int order = NvxCompareShort(key, kNvxResWordTable[middle].Name);
    if (order == 0) {
      Group = kNvxResWordTable[middle].Group;
      FunctionNumber = kNvxResWordTable[middle].FunctionNumber;
      return true;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return false;
}

// Scans from the start, since the table is ordered by name and not by code. If several words share
// a code, the first in table order wins. The result counts from 1, or is -1 if there is none.
int32_t FindResWord(uint8_t Group, uint8_t FunctionNumber) {
  for (int32_t i = 0; i < kNvxResWordCount; ++i) {
    if (kNvxResWordTable[i].Group == Group && kNvxResWordTable[i].FunctionNumber == FunctionNumber) return i + 1;
  }
  return -1;
}

std::string ResWordNameOfCode(uint8_t Group, uint8_t FunctionNumber) {
  const int32_t index = FindResWord(Group, FunctionNumber);
  return index < 0 ? std::string() : std::string(ResWordAt(index).Name);
}

const TNvxResWord& ResWordAt(int32_t Index) {
  hvPrecondition(Index >= 1 && Index <= kNvxResWordCount, "reserved-word index out of range");
  return kNvxResWordTable[Index - 1];
}

std::string ResWordName(int32_t Index) { return std::string(ResWordAt(Index).Name); }

uint16_t ResWordKind(int32_t Index) { return ResWordAt(Index).Kind; }

std::string ResWordDescription(int32_t Index) { return std::string(ResWordAt(Index).Description); }

// Counts the separators and adds one: "a, b; c" has two and gives 3.
int32_t ResWordParamCount(int32_t Index) {
  const std::string_view signature = ResWordAt(Index).Signature;
  if (signature.empty()) return 0;
  return static_cast<int32_t>(std::count_if(signature.begin(), signature.end(),
                                            [](char ch) { return ch == ',' || ch == ';'; })) +
         1;
}

// A stored minimum of 0 means that none is given, and the full parameter count is used instead.
int32_t ResWordArgCount(int32_t Index) {
  const uint16_t minimum = ResWordAt(Index).MinArgCount;
  return minimum != 0 ? minimum : ResWordParamCount(Index);
}

// With the signature "a; b" and the result type "c" the text is "(a; b): c"; an empty part is left
// out with its punctuation.
std::string ResWordSignature(int32_t Index) {
  const TNvxResWord& word = ResWordAt(Index);
  if (word.Signature.empty() && word.ResultType.empty()) return std::string(kNoSignatureText);
  std::string text;
  if (!word.Signature.empty()) text.append("(").append(word.Signature).append(")");
  if (!word.ResultType.empty()) text.append(": ").append(word.ResultType);
  return text;
}

int32_t ResWordCount() { return kNvxResWordCount; }

int32_t ResWordGroupCount(uint8_t Group) {
  return static_cast<int32_t>(std::count_if(kNvxResWordTable, kNvxResWordTable + kNvxResWordCount,
                                            [Group](const TNvxResWord& word) { return word.Group == Group; }));
}

// N runs from 1 to ResWordGroupCount(Group). Outside that range the result is an empty entry and
// Language is 0.
TNvxResWord ResWordOfGroup(uint8_t Group, int32_t N, uint16_t& Language) {
  int32_t seen = 0;
  for (const TNvxResWord& word : kNvxResWordTable) {
    // The counter advances only on words of the group, because && skips the increment for the
    // others.
    if (word.Group == Group && ++seen == N) {
      Language = word.Language;
      return word;
    }
  }
  Language = 0;
  return TNvxResWord{};
}

void LoadResWords(TNvxResWords& Words) { Words.assign(kNvxResWordTable, kNvxResWordTable + kNvxResWordCount); }

std::string_view ColumnTypeName(int16_t ColumnType) { return NvxTypeFacts(ColumnType).Name; }
