// The statement-word table, ordered by NvxCompareShort; a test checks the
// order that the binary search relies on.

#include "runtime/jobsyntax/NvxJobWords.h"

#include "foundation/NvxString.h"

// clang-format off
const std::array<TNvxJobWord, kNvxJobWordCount> kNvxJobWords = {{
    {"aggregates", 1},     {"andernfalls", 11},  {"append", 2},        {"bis", 4},
    {"class", 5},          {"const", 6},         {"data", 7},          {"daten", 7},
    {"def", 8},            {"dim", 45},          {"dllproc", 9},       {"do", 39},
    {"else", 38},          {"elsif", 11},        {"end", 13},          {"ende", 13},
    {"endproc", 14},       {"endproz", 14},      {"endsub", 15},       {"epilog", 16},
    {"epilogue", 16},      {"except", 18},       {"exit", 19},         {"falls", 20},
    {"filter", 21},        {"finally", 22},      {"font", 49},         {"footer", 24},
    {"for", 23},           {"fuss", 24},         {"fu\xDF", 24},       {"group", 25},
    {"groupfooter", 52},   {"groupheader", 51},  {"gruppe", 25},       {"gruppenfuss", 52},
    {"gruppenfu\xDF", 52}, {"gruppenkopf", 51},  {"header", 26},       {"if", 20},
    {"include", 12},       {"kopf", 26},         {"let", 44},          {"letter", 27},
    {"module", 29},        {"next", 28},         {"prim\xE4rdatei", 30}, {"prim\xE4rtabelle", 30},
    {"primtableis", 30},   {"procedure", 32},    {"prolog", 31},       {"prologue", 31},
    {"prozedur", 32},      {"relation", 33},     {"repeat", 46},       {"replace", 17},
    {"report", 34},        {"return", 35},       {"selection", 36},    {"selektion", 36},
    {"serienbrief", 27},   {"setaccess", 48},    {"setfont", 50},      {"solange", 37},
    {"solve", 39},         {"sonst", 38},        {"sortby", 53},       {"sub", 41},
    {"subreport", 41},     {"try", 42},          {"until", 4},         {"uses", 43},
    {"var", 44},           {"vardef", 45},       {"while", 37},        {"wiederhole", 46},
    {"zugriff", 48},
}};
// clang-format on

uint8_t NvxLookupJobWord(std::string_view Word) noexcept {
  // The bounds are record numbers from 1, both inclusive. They are signed, so upper can fall to 0
  // when a word sorts before the first record, which ends the loop.
  int32_t lower = 1;
  int32_t upper = static_cast<int32_t>(kNvxJobWords.size());
  while (lower <= upper) {
    // Each probe halves the range, so 77 records need at most seven. "kopf" probes 39, 58, 48, 43,
    // 41 and then 42, where it is found with kind 26.
    const int32_t middle = (lower + upper) / 2;
    // Record numbers start at 1, array indexes at 0.
    const TNvxJobWord& entry = kNvxJobWords[static_cast<size_t>(middle - 1)];
    const int order = NvxCompareShort(Word, entry.Word);
    // Stops at the first equal record, which need not be the one spelled like Word: "fuss" probes
    // 39, 19, 29, 34 and 31, meets "fu\xDF" there and returns 24 without reaching its own record
    // 30. Words the collation holds equal must therefore keep the same kind when the table is
    // changed.
    if (order == 0) return entry.Kind;
    if (order < 0)
      upper = middle - 1;
    else
      lower = middle + 1;
  }
  // Reached once the bounds have crossed, which means that no record compares equal.
  return NvxJobKind::NoWord;
}
