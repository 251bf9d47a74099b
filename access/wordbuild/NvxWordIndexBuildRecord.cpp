// Indexing one record into an existing word index.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "access/wordbuild/NvxWordIndexBuild.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "access/wordindex/NvxWordIndexTree.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvMemory.h"
#include "storage/NvxIndexFile.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"

namespace {

class TRecordIndexer {
public:
  TRecordIndexer(const TNvxWordIndexBuild& Build, TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links)
      : build_(Build), table_(Table), words_(Words), links_(Links), source_(Table, Words, {}),
        splitter_((Build.Options & kFtHtml) != 0, Build.ExtraChars),
        wordCounts_(Words.ColumnCount() >= 3 && Words.GetColumnType(kFtCountColumn) == ctSmallInt),
        wordsInKeys_((Build.Options & kFtKeyMode) != 0 && FtWordIndexHoldsId(Words)),
        wordCapacity_(FtWordCapacity(Words)) {}

  int32_t Run(int32_t RecordNo) {
    std::vector<uint8_t> record(static_cast<size_t>(table_.GetRecordSize()));
    if (table_.ReadRecord(RecordNo, record.data()).Failed()) return 0;
    int32_t id = 0;
    if (!table_.GetRecordId(record.data(), id) || id < 0) id = 0;
    // Each word once per record, so that a word table's count stays the
    // number of records that hold the word; in the order the text names them,
    // which numbers new words as the text brings them.
    std::set<std::string, TNvxWordLess> seen;
    std::vector<std::string> recordWords;
    const auto emit = [&](std::string_view Word) {
      if (build_.StopWords != nullptr && NvxIsStopWord(*build_.StopWords, Word)) return;
      Word = Word.substr(0, wordCapacity_); // as the word table keeps it
      if (seen.emplace(Word).second) recordWords.emplace_back(Word);
    };
    const auto scan = [&](TNvxRelation& Relation, const uint8_t* Of, int16_t Column) {
      if (Column < 1 || Column > Relation.ColumnCount()) return;
      std::u16string text;
      if (Relation.GetColumnType(Column) == ctMemo) {
        std::string memo;
        if (Relation.GetMemoText(Of, Column, false, -1, memo).Ok()) text = NvxAnsiToWide(memo);
      } else if (!Relation.GetFieldAsWideString(Of, Column, text)) {
        text.clear();
      }
      NvxScanFieldText(text, build_.Files, splitter_, emit);
    };
    TNvxWordFieldReader fields(table_, build_.Fields);
    for (const TNvxWordField& field : build_.Fields)
      if (fields.Read(field, record.data(), RecordNo, scan) != 0) return 0; // nothing is written

    std::set<int32_t> numbers;
    for (const std::string& word : recordWords)
      if (const int32_t number = FindOrAddWord(word); number != 0) numbers.insert(number);
    if ((build_.Options & kFtKeyMode) != 0) return InsertLinkKeys(record.data(), RecordNo, numbers);
    std::vector<uint8_t> link(static_cast<size_t>(links_.GetRecordSize()));
    for (const int32_t number : numbers) {
      std::fill(link.begin(), link.end(), 0);
      links_.SetLinkField(link.data(), 1, false, id);
      links_.SetLinkField(link.data(), 2, false, number);
      (void)links_.AppendRecord(link.data(), {});
    }
    return 0;
  }

private:
  // The number of the word (cut to the word column) in the word table (its
  // count raised), a new word's number, or 0 when new words are not taken.
  int32_t FindOrAddWord(std::string_view Word) {
    int32_t found = 0;
    source_.VisitWordsFrom(Word, [&](std::string_view Known, int32_t Number) {
      if (NvxCompareShort(Known, Word) == 0) found = Number;
      return false;
    });
    const bool addNew = (build_.Options & kFtNoNewWords) == 0;
    std::vector<uint8_t> record(static_cast<size_t>(words_.GetRecordSize()));
    if (found != 0) {
      if (addNew && wordCounts_ && !wordsInKeys_) RaiseCount(found, record);
      return found;
    }
    if (!addNew || words_.InitNewRecord(record.data()).Failed()) return 0;
    words_.SetStringField(record.data(), kFtWordColumn, false, Word);
    if (wordCounts_) words_.SetSmallIntField(record.data(), kFtCountColumn, false, 1);
    if (wordsInKeys_) return AddWordKey(record);
    if (words_.AppendRecord(record.data(), {}).Failed()) return 0;
    int32_t number = 0;
    return words_.GetRecordId(record.data(), number) ? number : 0;
  }

  // Key mode: the links are keys of the link table's word index, numbered on
  // from its key count, with the record's category.
  int32_t InsertLinkKeys(const uint8_t* Record, int32_t RecordNo, const std::set<int32_t>& Numbers) {
    const int16_t slot = links_.IndexSlotOfNumber(2);
    if (slot < 0 || slot >= kNvxNoIndexSlot || !links_.EnsureIndexOpen(static_cast<uint8_t>(slot))) return 0;
    TNvxIndexFile& index = *links_.GetIndex(static_cast<uint8_t>(slot));
    const TNvxLinkKeyLayout layout(index);
    if (!layout.Fits()) return 0;
    int16_t category = 0;
    if (build_.CategoryColumn >= 1 && build_.CategoryColumn <= table_.ColumnCount() &&
        table_.GetColumnType(build_.CategoryColumn) == ctSmallInt)
      (void)table_.GetSmallIntField(Record, build_.CategoryColumn, category);
    std::vector<uint8_t> key(static_cast<size_t>(layout.Length));
    for (const int32_t number : Numbers) {
      std::fill(key.begin(), key.end(), 0);
      ThvMemory::WriteInteger(key.data(), 0, std::max(index.GetKeyCount(), 0) + 1);
      ThvMemory::WriteInteger(key.data(), layout.WordAt, number);
      ThvMemory::WriteInteger(key.data(), layout.RecordAt, RecordNo);
      if (layout.CategoryAt >= 0) ThvMemory::WriteWord(key.data(), layout.CategoryAt, static_cast<uint16_t>(category));
      (void)index.InsertKeyLocked(key.data());
    }
    (void)index.Flush();
    return 0;
  }

  // A word table of keys alone: the new word is a key of its ID-display
  // index under the next number.
  int32_t AddWordKey(std::vector<uint8_t>& Record) {
    nvx::engine::TNvxTable* table = words_.EngineTable();
    TNvxIndexFile* index = words_.GetIndex(words_.IdDisplayIndexSlot());
    if (table == nullptr || index == nullptr) return 0;
    const int32_t number = std::max(words_.GetLastRecordId(), 1);
    words_.SetRecordId(Record.data(), number);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
    if (words_.BuildKey(Record.data(), index->Description(), key.data(), number).Failed() ||
        index->InsertKeyLocked(key.data()) != kNvxBTreeOk || table->SetLastRecordId(number + 1).Failed())
      return 0;
    (void)index->Flush();
    return number;
  }

  void RaiseCount(int32_t Number, std::vector<uint8_t>& Record) {
    const TNvxNumberResult recordNo = words_.RecordNoOfId(Number);
    if (!recordNo.Ok() || words_.ReadRecord(recordNo.Value(), Record.data()).Failed()) return;
    std::vector<uint8_t> old = Record;
    int16_t count = 0;
    (void)words_.GetSmallIntField(Record.data(), kFtCountColumn, count);
    if (count < 32767) words_.SetSmallIntField(Record.data(), kFtCountColumn, false, static_cast<int16_t>(count + 1));
    (void)words_.ModifyRecord(Record.data(), old.data(), recordNo.Value(), {});
  }

  const TNvxWordIndexBuild& build_;
  TNvxRelation& table_;
  TNvxRelation& words_;
  TNvxRelation& links_;
  TNvxTableWordSource source_;
  TNvxWordSplitter splitter_;
  bool wordCounts_;
  bool wordsInKeys_;    // the word table is its ID-display index's keys alone
  size_t wordCapacity_; // the characters of the word column
};

} // namespace

int32_t FtIndexCurrentRecord(const TNvxWordIndexBuild& Build, int32_t RecordNo) {
  return NvxRunOnLockedWordIndex(Build, [&](TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links) {
    return TRecordIndexer(Build, Table, Words, Links).Run(RecordNo);
  });
}
