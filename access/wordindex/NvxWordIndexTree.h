#pragma once
// The words of a word-index build in memory: each distinct word (equal words
// compared without case share one entry) with its number, the number of
// records that hold it and the links not yet written (record number, record
// identity, category). A balanced tree, so sorted input stays n log n.
//
// A word held by MaxRecords records or more is left out of the index: its
// pending links are dropped and Written() skips it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxString.h"

struct TNvxWordLess {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return NvxCompareShort(A, B) < 0; }
};

struct TNvxWordLink {
  int32_t RecordNo = 0;
  int32_t RecordId = 0;
  int16_t Category = 0;
};

struct TNvxWordEntry {
  int32_t WordNo = 0;
  int32_t Count = 0; // records that hold the word
  int32_t LastRecordNo = 0; // the record that last counted
  std::vector<TNvxWordLink> Links; // pending, newest last
  bool LinksWritten = false; // some links went out before the count was final
};

class TNvxWordTree {
public:
  using TEntries = std::map<std::string, TNvxWordEntry, TNvxWordLess>;

  static constexpr int32_t kBytesPerLink = 16;

  // MaxRecords <= 0 means no limit.
  explicit TNvxWordTree(int32_t MaxRecords);

  // A word of an existing word table, with its number and no records; a word
  // equal to one already held is dropped.
  void LoadWord(std::string_view Word, int32_t WordNo);
  void SetNextWordNo(int32_t WordNo) noexcept { nextWordNo_ = WordNo; }
  int32_t NextWordNo() const noexcept { return nextWordNo_; }

  // One occurrence of Word in the record; a new word gets the next number
  // unless AddNewWords is off. Returns the entry, or nullptr when the word
  // was not taken.
  TNvxWordEntry* AddWord(std::string_view Word, bool AddNewWords, const TNvxWordLink& Link);

  // Whether the word goes into the index (held by fewer than MaxRecords records).
  bool Indexed(const TNvxWordEntry& Entry) const noexcept { return Entry.Count < maxRecords_; }

  // Calls Write for every pending link of every indexed word, in word order,
  // then drops all pending links.
  void FlushLinks(const std::function<void(const TNvxWordEntry& Entry, const TNvxWordLink& Link)>& Write);

  const TEntries& Entries() const noexcept { return entries_; }
  TEntries& Entries() noexcept { return entries_; }
  int64_t LinkMemory() const noexcept { return linkMemory_; }
  // Set when a word entered the tree or a record was linked to a word.
  bool NewWords() const noexcept { return newWords_; }
  bool NewLinks() const noexcept { return newLinks_; }

private:
  TEntries entries_;
  int32_t maxRecords_;
  int32_t nextWordNo_ = 1;
  int64_t linkMemory_ = 0;
  bool newWords_ = false;
  bool newLinks_ = false;
};
