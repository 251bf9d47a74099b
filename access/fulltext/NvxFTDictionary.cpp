/*
 * Looks words up in the keyword table, and adds new ones, by way of an index on its first column.
 * The constructor finds that index and how many characters the column holds. VisitFrom turns a
 * start word into an index key with MakeKey, walks the index under a read lock and lets
 * ReadKeyword fetch the keyword and number behind each key; Find is such a walk that stops early.
 * MakeKey and ReadKeyword both overwrite the scratch record record_, so its content lasts just
 * until the next of these calls.
 */
#include "access/fulltext/NvxFTDictionary.h"

#include "access/fulltext/NvxFTKeywordBuffer.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "platform/Exception.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"

namespace {

constexpr int16_t kKeywordColumn = 1;

// True when the collation ranks both words alike, which can also hold for words that differ as
// text.
bool Collated(std::u16string_view A, std::u16string_view B) noexcept {
  return NvxCollateCompareW(A.data(), B.data(), static_cast<int32_t>(A.size()), static_cast<int32_t>(B.size()),
                            TNvxCollateFlags::SharpSAsS) == 0;
}

} // namespace

TNvxFTDictionary::TNvxFTDictionary(TNvxRelation& Table) : table_(Table) {
  std::string name;
  table_.GetColumnName(kKeywordColumn, name);
  const int16_t slot = table_.FindIndexForFields(name, false);
  if (slot < 0) throw platform::Exception(std::string(kFtNeedsKeywordIndex));
  slot_ = static_cast<uint8_t>(slot);
  wide_ = table_.GetColumnType(kKeywordColumn) == ctWideString;
  // The column's size counts its length (and null-flag) bytes; words are cut
  // to the characters it holds, as the record codec stores them.
  const int16_t size = table_.GetColumnSize(kKeywordColumn);
  const bool nullFlag = table_.ColumnHasNullFlag(kKeywordColumn);
  maxLength_ = wide_ ? NvxWideStringFieldCapacity(size, nullFlag) : NvxStringFieldCapacity(size, nullFlag);
  record_.assign(static_cast<size_t>(table_.GetRecordSize()), 0);
}

// The word goes into an otherwise blank record through the same field setters that Add uses, so
// the key is cut and converted just as a stored keyword is. On false, Key must not be used.
bool TNvxFTDictionary::MakeKey(std::u16string_view Word, int32_t RecordNo, std::vector<uint8_t>& Key) {
  if (!table_.EnsureIndexOpen(slot_)) return false;
  TNvxIndexFile& index = *table_.GetIndex(slot_);
  // record_ may still hold the record that ReadKeyword fetched last; none of it may get into the
  // key.
  std::fill(record_.begin(), record_.end(), 0);
  // A negative capacity would become a huge size_t and cut nothing; with the max it gives an empty
  // word.
  const std::u16string_view cut = Word.substr(0, static_cast<size_t>(std::max(maxLength_, 0)));
  if (wide_)
    table_.SetWideStringField(record_.data(), kKeywordColumn, false, cut);
  else
    table_.SetStringField(record_.data(), kKeywordColumn, false, NvxWideToAnsi(cut));
  Key.assign(static_cast<size_t>(index.KeyLength()), 0);
  return table_.BuildKey(record_.data(), index.Description(), Key.data(), RecordNo).Ok();
}

// A key starts with its record number, so the keyword is taken from the table's record and not
// decoded from the key. A column without a readable value gives an empty keyword, not a failure.
bool TNvxFTDictionary::ReadKeyword(const std::vector<uint8_t>& Key, std::u16string& Keyword, int32_t& KeywordNo) {
  const int32_t recordNo = ThvMemory::ReadInteger(Key.data(), 0);
  if (table_.ReadRecord(recordNo, record_.data()).Failed()) return false;
  if (!table_.GetFieldAsWideString(record_.data(), kKeywordColumn, Keyword)) Keyword.clear();
  return table_.GetRecordId(record_.data(), KeywordNo);
}

void TNvxFTDictionary::VisitFrom(std::u16string_view From, const TVisitKeyword& Visit) {
  const TNvxRelationLock lock(table_, TNvxRelationLock::TKind::Read);
  std::vector<uint8_t> key;
  if (!lock.Held() || !MakeKey(From, 0, key)) return;
  TNvxIndexFile& index = *table_.GetIndex(slot_);
  std::u16string keyword;
  int32_t number = 0;
  // key is both position and result: each step overwrites it with the key found, which ReadKeyword
  // then reads. Visit must not disturb it.
  for (int16_t step = index.FindNearest(key.data()); step == kNvxBTreeOk; step = index.Next(key.data())) {
    if (!ReadKeyword(key, keyword, number)) continue;
    if (!Visit(keyword, number)) return;
  }
}

// Cuts the word first because Add stores it cut: in a column of 5 characters "keyword" is sought,
// and found, as "keywo".
int32_t TNvxFTDictionary::Find(std::u16string_view Word) {
  const std::u16string_view cut = Word.substr(0, static_cast<size_t>(std::max(maxLength_, 0)));
  int32_t found = 0;
  VisitFrom(cut, [&](std::u16string_view Keyword, int32_t Number) {
    if (FtCompareKeywords(Keyword, cut) == 0) {
      found = Number;
      return false;
    }
    // The index keeps words the collation takes for one ('ä' and 'à') in any
    // order, and words equal but for case or accents on either side of the
    // word; past those the search ends.
    return Collated(Keyword, cut) || NvxCompareStrW(Keyword, cut) == 0;
  });
  return found;
}

// Does not check whether the keyword is there already, so callers run Find first. Every failure
// gives 0, the value Find uses for no keyword.
int32_t TNvxFTDictionary::Add(std::u16string_view Word) {
  std::vector<uint8_t> record(static_cast<size_t>(table_.GetRecordSize()), 0);
  if (table_.InitNewRecord(record.data()).Failed()) return 0;
  const std::u16string_view cut = Word.substr(0, static_cast<size_t>(std::max(maxLength_, 0)));
  if (wide_)
    table_.SetWideStringField(record.data(), kKeywordColumn, false, cut);
  else
    table_.SetStringField(record.data(), kKeywordColumn, false, NvxWideToAnsi(cut));
  if (table_.AppendRecord(record.data(), {}).Failed()) return 0;
  int32_t id = 0;
  return table_.GetRecordId(record.data(), id) ? id : 0;
}
