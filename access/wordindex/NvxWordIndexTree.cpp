/*
 * Collects the words of an index build and holds their links until they are written. AddWord finds
 * or creates the entry, counts the record and queues a link; FlushLinks hands the queued links on
 * and empties the queues, while words and counts stay for the next round.
 */
#include "access/wordindex/NvxWordIndexTree.h"

#include <limits>

TNvxWordTree::TNvxWordTree(int32_t MaxRecords)
    : maxRecords_(MaxRecords > 0 ? MaxRecords : std::numeric_limits<int32_t>::max()) {}

// Does not move the word counter: SetNextWordNo must follow with a number above the loaded ones,
// or new words would repeat them.
void TNvxWordTree::LoadWord(std::string_view Word, int32_t WordNo) {
  TNvxWordEntry entry;
  entry.WordNo = WordNo;
  entries_.emplace(std::string(Word), std::move(entry));
}

TNvxWordEntry* TNvxWordTree::AddWord(std::string_view Word, bool AddNewWords, const TNvxWordLink& Link) {
  auto it = entries_.find(Word);
  if (it == entries_.end()) {
    if (!AddNewWords) return nullptr;
    TNvxWordEntry entry;
    entry.WordNo = nextWordNo_++;
    it = entries_.emplace(std::string(Word), std::move(entry)).first;
    newWords_ = true;
  }
  TNvxWordEntry& entry = it->second;
  if (entry.Count >= maxRecords_) {
    // Too common: nothing of it is written, so its links need no memory.
    linkMemory_ -= kBytesPerLink * static_cast<int64_t>(entry.Links.size());
    entry.Links.clear();
    entry.Links.shrink_to_fit();
    return &entry;
  }
  // A word counts once per record.
  if (entry.LastRecordNo == Link.RecordNo) return &entry;
  entry.LastRecordNo = Link.RecordNo;
  entry.Links.push_back(Link);
  ++entry.Count;
  linkMemory_ += kBytesPerLink;
  newLinks_ = true;
  return &entry;
}

void TNvxWordTree::FlushLinks(const std::function<void(const TNvxWordEntry& Entry, const TNvxWordLink& Link)>& Write) {
  for (auto& [word, entry] : entries_) {
    if (entry.Links.empty()) continue;
    if (Indexed(entry)) {
      for (const TNvxWordLink& link : entry.Links) Write(entry, link);
      entry.LinksWritten = true;
    }
    entry.Links.clear();
  }
  linkMemory_ = 0;
}
