#pragma once
// A word index in memory for the search tests: records' texts split and
// gathered by the build's splitter and word tree, then kept as the sorted
// words and the links that the word table and link tables would hold.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "access/wordindex/NvxWordIndexSearch.h"
#include "access/wordindex/NvxWordIndexSplitter.h"
#include "access/wordindex/NvxWordIndexTree.h"

namespace wordindextest {

struct Record {
  std::u16string Text;
  int16_t Category = 0;
};

class MemoryWordIndex final : public TNvxWordIndexSource {
public:
  explicit MemoryWordIndex(const std::vector<Record>& Records, std::string_view ExtraChars = "_0123456789")
      : recordCount_(static_cast<int32_t>(Records.size())) {
    TNvxWordTree tree(0);
    TNvxWordSplitter splitter(false, ExtraChars);
    for (size_t i = 0; i < Records.size(); ++i) {
      const TNvxWordLink link{static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), Records[i].Category};
      const auto emit = [&](std::string_view Word) { tree.AddWord(Word, true, link); };
      splitter.Scan(Records[i].Text, emit);
      splitter.EndWord(emit);
    }
    tree.FlushLinks([&](const TNvxWordEntry& Entry, const TNvxWordLink& Link) {
      links_.emplace(Entry.WordNo, Link);
    });
    for (const auto& [word, entry] : tree.Entries()) words_.emplace_back(word, entry.WordNo);
  }

  // A link to a record beyond the table (a stale link table).
  void AddStrayLink(int32_t WordNo, int32_t RecordNo) { links_.emplace(WordNo, TNvxWordLink{RecordNo, RecordNo, 0}); }
  int32_t WordNoOf(std::string_view Word) const {
    for (const auto& [w, no] : words_)
      if (w == Word) return no;
    return 0;
  }

  int32_t RecordCount() override { return recordCount_; }
  void VisitWordsFrom(std::string_view Prefix, const TVisitWord& Visit) override {
    auto it = std::lower_bound(words_.begin(), words_.end(), Prefix,
                               [](const auto& Entry, std::string_view P) { return TNvxWordLess{}(Entry.first, P); });
    for (; it != words_.end(); ++it)
      if (!Visit(it->first, it->second)) return;
  }
  void MarkLinkedRecords(int32_t WordNo, uint16_t CategoryMask, TNvxBitArray& Result) override {
    const auto [from, to] = links_.equal_range(WordNo);
    for (auto it = from; it != to; ++it) {
      const TNvxWordLink& link = it->second;
      if (CategoryMask != 0 && (CategoryMask & static_cast<uint16_t>(link.Category)) == 0) continue;
      if (link.RecordNo >= 1 && link.RecordNo <= recordCount_) Result.Include(link.RecordNo - 1);
    }
  }

private:
  int32_t recordCount_;
  std::vector<std::pair<std::string, int32_t>> words_;
  std::multimap<int32_t, TNvxWordLink> links_;
};

} // namespace wordindextest
