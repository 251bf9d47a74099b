/*
 * Builds a table's word index in one pass over its records. The entry functions narrow down to one
 * path: a Relation column and a field list are resolved into table slots and fields, the three
 * tables are locked, and a builder made for that one run does the work. The builder gathers words
 * and pending links in a tree, writes links out whenever they take too much memory, and writes the
 * words only at the end, when their counts are known. Links of words that turned out too common
 * are then removed, so the link count is taken last.
 */
#include "access/wordbuild/NvxWordIndexBuild.h"

#include <algorithm>
#include <memory>
#include <set>

#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "access/wordindex/NvxWordIndexTree.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "storage/NvxIndexFile.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxCoder.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace {

constexpr int32_t kDefaultMemoryLimit = 1'000'000;

using TWordSet = std::set<std::string, TNvxWordLess>;

// The state of one build. It keeps references to the build description and the three tables, so
// these must outlive it, and it takes no locks itself: the caller holds them for the whole of Run.
class TWordIndexBuilder {
public:
  // Words are written as keys alone only when three things meet: key mode, a display index that
  // holds the word number, and a build that does more than rewrite the word table. Loading looks
  // at the index alone, so words are read from its keys whenever it holds the number, whatever the
  // options say.
  TWordIndexBuilder(const TNvxWordIndexBuild& Build, TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links)
      : build_(Build), table_(Table), words_(Words), links_(Links), tree_(Build.MaxRecords),
        splitter_((Build.Options & kFtHtml) != 0, Build.ExtraChars),
        memoryLimit_(Build.MemoryLimit > 0 ? Build.MemoryLimit : kDefaultMemoryLimit),
        wordCounts_(Words.ColumnCount() >= 3 && Words.GetColumnType(kFtCountColumn) == ctSmallInt),
        wordsInKeys_(FtWordIndexHoldsId(Words)),
        appendWords_(!((Build.Options & kFtKeyMode) != 0 && wordsInKeys_ && (Build.Options & kFtWordTableOnly) == 0)),
        wordCapacity_(FtWordCapacity(Words)) {}

  int32_t Run() {
    const uint16_t options = build_.Options;
    if ((options & kFtLoadWords) != 0) LoadWords();
    int32_t result = 0;
    if ((options & kFtWordTableOnly) == 0) {
      // A field that cannot be read ends the build: nothing is rewritten.
      TNvxWordFieldReader fields(table_, build_.Fields), excluded(table_, build_.ExcludeFields);
      // Both readers are checked before IndexRecords is entered, because that method begins by
      // emptying the link table.
      if (!fields.Valid() || !excluded.Valid() || !IndexRecords(fields, excluded)) return 0;
    }
    // The word table is left as it stands unless there are new words, new links that change stored
    // counts, or an order to rewrite it. In that last case no record is scanned, so the tree holds
    // just what LoadWords put there.
    if (tree_.NewWords() || (wordCounts_ && tree_.NewLinks()) || (options & kFtWordTableOnly) != 0) WriteWords();
    // Comes after the scan, when each word's final count is known, and before LinkCount, so that
    // the result leaves out the links dropped here.
    if ((options & kFtWordTableOnly) == 0) DropLinksOfCommonWords();
    (void)words_.Flush(true);
    if ((options & kFtWordTableOnly) == 0) {
      (void)links_.Flush(true);
      result = LinkCount();
    }
    return result;
  }

private:

  // Fills the tree with the known words under their old numbers, from the display index's keys
  // when these hold the number, otherwise from the records. A key or record that yields no word or
  // number is passed over.
  void LoadWords() {
    std::string word;
    if (wordsInKeys_) {
      const uint8_t slot = words_.IdDisplayIndexSlot();
      std::vector<uint8_t> key(static_cast<size_t>(words_.GetIndex(slot)->KeyLength()));
      int32_t number = 0;
      for (TNvxKeyResult step = words_.IndexFirst(slot, key.data()); step.IsFound();
           step = words_.IndexNext(slot, key.data()))
        if (FtWordOfKey(words_, key.data(), word, number)) tree_.LoadWord(word, number);
      // New words are numbered on from the table's own counter, not from the highest number
      // loaded, so a number given earlier to a word since dropped is not handed out again.
      tree_.SetNextWordNo(words_.GetLastRecordId());
      return;
    }
    std::vector<uint8_t> record(static_cast<size_t>(words_.GetRecordSize()));
    for (int32_t n = 1; n <= words_.GetRecordCount(); ++n) {
      int32_t number = 0;
      if (words_.ReadRecord(n, record.data()).Failed() || !words_.GetRecordId(record.data(), number)) continue;
      if (words_.GetFieldAsString(record.data(), kFtWordColumn, word)) tree_.LoadWord(word, number);
    }
    tree_.SetNextWordNo(words_.GetLastRecordId()); // the counter holds the next number
  }

  // The texts of one field of a record of Relation, scanned into Emit.
  void ScanField(TNvxRelation& Relation, const uint8_t* Record, int16_t Column, const TNvxWordSplitter::TEmit& Emit) {
    std::u16string text;
    switch (Relation.GetColumnType(Column)) {
    case ctMemo: {
      std::string memo;
      // A memo that cannot be read is scanned as empty text and does not end the build; only a
      // field reader's failure does that.
      if (Relation.GetMemoText(Record, Column, false, -1, memo).Ok()) text = NvxAnsiToWide(memo);
      splitter_.Scan(text, Emit);
      splitter_.EndWord(Emit);
      return;
    }
    case ctWideMemo:
      (void)Relation.GetBlobWideText(Record, Column, text);
      splitter_.Scan(text, Emit);
      splitter_.EndWord(Emit);
      return;
    default:
      // Other column types go through NvxScanFieldText with the build's file access, since such a
      // field may name a text file. The text is cleared on failure so that nothing half read is
      // scanned.
      if (!Relation.GetFieldAsWideString(Record, Column, text)) text.clear();
      NvxScanFieldText(text, build_.Files, splitter_, Emit);
      return;
    }
  }

  bool IsStopWord(std::string_view Word) const {
    return build_.StopWords != nullptr && NvxIsStopWord(*build_.StopWords, Word);
  }

  // Scans every record into the tree and writes the links; false when a
  // field of a record cannot be read.
  bool IndexRecords(TNvxWordFieldReader& Fields, TNvxWordFieldReader& Excluded) {
    // The bounds are tested before the column type is asked for. Without a usable SmallInt column
    // each link keeps category 0.
    const bool useCategory = build_.CategoryColumn >= 1 && build_.CategoryColumn <= table_.ColumnCount() &&
                             table_.GetColumnType(build_.CategoryColumn) == ctSmallInt;
    (void)links_.DeleteAll();
    // The index numbered 2 is told whether categories are used after the old links are deleted and
    // before the first flush, which reads the key layout from that index.
    if (nvx::engine::TNvxTable* linkTable = links_.EngineTable()) {
      const int16_t slot = linkTable->IndexSlotOfNumber(2);
      if (slot >= 0 && slot < kNvxNoIndexSlot) (void)linkTable->ResetIndexDefinition(static_cast<uint8_t>(slot), useCategory);
    }
    const int32_t count = table_.GetRecordCount();
    const int32_t step = NvxProgressStep(count);
    // Two steps beyond the records stand for the work after the scan. With 1000 records and a step
    // of 10 the total is 1020: 1000 is reported when the scan ends and 1010 after the last flush.
    const int32_t total = count + 2 * step;
    Progress(0, total);
    std::vector<uint8_t> record(static_cast<size_t>(table_.GetRecordSize()));
    TWordSet excluded;
    const bool addNew = (build_.Options & kFtNoNewWords) == 0;
    for (int32_t t = 1; t <= count; ++t) {
      if (t % step == 0) Progress(t, total);
      if (table_.ReadRecord(t, record.data()).Failed()) continue;
      // A link carries both identities of its record: link records store the record id, link keys
      // the record number. A missing or negative id becomes 0.
      TNvxWordLink link{t, 0, 0};
      if (!table_.GetRecordId(record.data(), link.RecordId) || link.RecordId < 0) link.RecordId = 0;
      if (useCategory) (void)table_.GetSmallIntField(record.data(), build_.CategoryColumn, link.Category);
      excluded.clear();
      // Words as the word table keeps them: cut to its word column.
      const auto exclude = [&](std::string_view Word) { excluded.emplace(Word.substr(0, wordCapacity_)); };
      const auto add = [&](std::string_view Word) {
        // The stop list is asked with the whole word, before the cut. The excluded words are
        // compared after it, as they were cut too: with a column of 5 characters, an excluded
        // "indexing" also keeps out "indexes", both being "index".
        if (IsStopWord(Word)) return;
        Word = Word.substr(0, wordCapacity_);
        if (excluded.find(Word) == excluded.end()) tree_.AddWord(Word, addNew, link);
      };
      // The excluded fields are scanned first, because add needs the record's full set of excluded
      // words; the order of the two calls must stay.
      if (!ScanFields(Excluded, build_.ExcludeFields, record.data(), t, exclude) ||
          !ScanFields(Fields, build_.Fields, record.data(), t, add))
        return false;
      // Tested once per record, so the pending links can pass the limit by what one record adds.
      // Flushing writes links only; the word entries stay in the tree for WriteWords.
      if (tree_.LinkMemory() > memoryLimit_) FlushLinks();
    }
    Progress(count, total);
    FlushLinks();
    Progress(total - step, total);
    return true;
  }

  // Reads the fields in order and stops at the first that fails. An empty list succeeds, so a
  // build without excluded fields needs no special case.
  bool ScanFields(TNvxWordFieldReader& Reader, const TNvxWordFields& Fields, const uint8_t* Record, int32_t RecordNo,
                  const TNvxWordSplitter::TEmit& Emit) {
    const auto scan = [&](TNvxRelation& Relation, const uint8_t* Of, int16_t Column) {
      ScanField(Relation, Of, Column, Emit);
    };
    return std::all_of(Fields.begin(), Fields.end(),
                       [&](const TNvxWordField& Field) { return Reader.Read(Field, Record, RecordNo, scan) == 0; });
  }

  // The link table's word index, open; nullptr without one.
  TNvxIndexFile* LinkIndex() {
    const int16_t slot = links_.IndexSlotOfNumber(2);
    // The slot's range is tested before the cast to uint8_t, which would turn a negative slot into
    // some other valid-looking number.
    if (slot < 0 || slot >= kNvxNoIndexSlot || !links_.EnsureIndexOpen(static_cast<uint8_t>(slot))) return nullptr;
    return links_.GetIndex(static_cast<uint8_t>(slot));
  }

  void FlushLinks() {
    if ((build_.Options & kFtKeyMode) != 0) {
      FlushLinkKeys();
      return;
    }
    std::vector<uint8_t> record(static_cast<size_t>(links_.GetRecordSize()));
    // One buffer serves all links and is zeroed for each, so no bytes of the link before are
    // carried over.
    tree_.FlushLinks([&](const TNvxWordEntry& Entry, const TNvxWordLink& Link) {
      std::fill(record.begin(), record.end(), 0);
      links_.SetLinkField(record.data(), 1, false, Link.RecordId);
      links_.SetLinkField(record.data(), 2, false, Entry.WordNo);
      (void)links_.AppendRecord(record.data(), {});
    });
  }

  // Key mode: the links go into the link table's word index as keys alone,
  // in key order.
  void FlushLinkKeys() {
    TNvxIndexFile* index = LinkIndex();
    if (index == nullptr || !TNvxLinkKeyLayout(*index).Fits()) {
      // Without a usable index the links are still taken out of the tree, into a function that
      // does nothing, so that pending links do not pile up over the rest of the scan.
      tree_.FlushLinks([](const TNvxWordEntry&, const TNvxWordLink&) {});
      return;
    }
    const TNvxLinkKeyLayout layout(*index);
    std::vector<std::vector<uint8_t>> keys;
    tree_.FlushLinks([&](const TNvxWordEntry& Entry, const TNvxWordLink& Link) {
      std::vector<uint8_t> key(static_cast<size_t>(layout.Length), 0);
      // keyCount_ runs on across flushes, so key numbers do not start again: with no link records,
      // a first flush of 500 links takes 1 to 500 and the next begins at 501. Numbers are given
      // before the sort, so they need not rise in key order.
      ThvMemory::WriteInteger(key.data(), 0, links_.GetRecordCount() + ++keyCount_);
      ThvMemory::WriteInteger(key.data(), layout.WordAt, Entry.WordNo);
      ThvMemory::WriteInteger(key.data(), layout.RecordAt, Link.RecordNo);
      if (layout.CategoryAt >= 0) ThvMemory::WriteWord(key.data(), layout.CategoryAt, static_cast<uint16_t>(Link.Category));
      keys.push_back(std::move(key));
    });
    // Orders by word number, then by record number. This holds within one flush; a later flush can
    // bring lower word numbers again.
    const auto order = [&](const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
      const auto at = [](const std::vector<uint8_t>& K, int32_t Offset) { return ThvMemory::ReadInteger(K.data(), Offset); };
      if (at(A, layout.WordAt) != at(B, layout.WordAt)) return at(A, layout.WordAt) < at(B, layout.WordAt);
      return at(A, layout.RecordAt) < at(B, layout.RecordAt);
    };
    std::sort(keys.begin(), keys.end(), order);
    for (const auto& key : keys) (void)index->InsertKeyLocked(key.data());
    (void)index->Flush();
  }

  // The links written so far: records, or keys in key mode.
  int32_t LinkCount() {
    if ((build_.Options & kFtKeyMode) == 0) return links_.GetRecordCount();
    TNvxIndexFile* index = LinkIndex();
    // A negative key count becomes 0, since callers take a negative result for an error.
    return index != nullptr ? std::max(index->GetKeyCount(), 0) : 0;
  }

  // Words that became too common after some of their links were written:
  // those links go too.
  void DropLinksOfCommonWords() {
    // Only words with links already written matter here. With MaxRecords 100, a word whose links
    // were flushed at 60 records and which ends up in 100 is no longer indexed, and its written
    // links must go.
    std::set<int32_t> common;
    for (const auto& [word, entry] : tree_.Entries())
      if (entry.LinksWritten && !tree_.Indexed(entry)) common.insert(entry.WordNo);
    if (common.empty()) return;
    if ((build_.Options & kFtKeyMode) != 0) {
      DropLinkKeys(common);
      return;
    }
    std::vector<uint8_t> record(static_cast<size_t>(links_.GetRecordSize()));
    // Walks from the last record down, so that a delete which lowers the record count or fills the
    // gap from above does not disturb the records still to be visited.
    for (int32_t n = links_.GetRecordCount(); n >= 1; --n) {
      int32_t word = 0;
      if (links_.ReadRecord(n, record.data()).Failed() || !links_.GetLinkField(record.data(), 2, word)) continue;
      if (common.count(word) != 0) (void)links_.DeleteRecord(record.data(), n);
    }
  }

  void DropLinkKeys(const std::set<int32_t>& Words) {
    TNvxIndexFile* index = LinkIndex();
    if (index == nullptr) return;
    const TNvxLinkKeyLayout layout(*index);
    std::vector<uint8_t> key(static_cast<size_t>(layout.Length));
    for (const int32_t word : Words) {
      // Clears the record number left by the previous word's last key, so the search starts at the
      // new word's first key.
      std::fill(key.begin(), key.end(), 0);
      ThvMemory::WriteInteger(key.data(), layout.WordAt, word);
      // FindNearest leaves the key it found in the buffer; that key is deleted and the search goes
      // on from it until another word's key comes up. A failed delete must end the loop, or the
      // same key would be found again and again.
      while (index->FindNearest(key.data()) == kNvxBTreeOk && ThvMemory::ReadInteger(key.data(), layout.WordAt) == word)
        if (index->DeleteKey(key.data()) != kNvxBTreeOk) break;
    }
    (void)index->Flush();
  }

  // Empties the word table and writes it anew from the tree, leaving out words that are too
  // common.
  void WriteWords() {
    (void)words_.DeleteAll();
    nvx::engine::TNvxTable* wordTable = words_.EngineTable();
    std::vector<uint8_t> record(static_cast<size_t>(words_.GetRecordSize()));
    for (const auto& [word, entry] : tree_.Entries()) {
      if (!tree_.Indexed(entry)) continue;
      std::fill(record.begin(), record.end(), 0);
      words_.SetStringField(record.data(), kFtWordColumn, false, word);
      // The count column is a SmallInt, so a word held by 40000 records is stored with 32767.
      if (wordCounts_)
        words_.SetSmallIntField(record.data(), kFtCountColumn, false,
                                static_cast<int16_t>(std::min<int32_t>(entry.Count, 32767)));
      // The word keeps its number from the tree, because the links already written refer to it.
      // Words left out therefore leave gaps in the numbering.
      words_.SetRecordId(record.data(), entry.WordNo);
      if (!appendWords_) {
        InsertWordKey(record.data(), entry.WordNo);
      } else if (words_.AppendRecord(record.data(), {}).Ok()) {
        (void)words_.NoteRecordId(record.data());
      }
    }
    if (!appendWords_) (void)words_.GetIndex(words_.IdDisplayIndexSlot())->Flush();
    // Set after the loop, so that the tree's next number stands whatever the appends left in the
    // counter. LoadWords starts from it in a later build.
    if (wordTable != nullptr) (void)wordTable->SetLastRecordId(tree_.NextWordNo());
  }

  // A word table of keys alone: the word's key goes into the ID-display
  // index, numbered by the word (the words come in key order).
  void InsertWordKey(const uint8_t* Record, int32_t WordNo) {
    TNvxIndexFile& index = *words_.GetIndex(words_.IdDisplayIndexSlot());
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    // A word whose key cannot be built is left out, and the build goes on.
    if (words_.BuildKey(Record, index.Description(), key.data(), WordNo).Ok()) (void)index.InsertKeyLocked(key.data());
  }

  void Progress(int32_t Position, int32_t Total) const {
    if (build_.Progress) build_.Progress(Position, Total);
  }

  const TNvxWordIndexBuild& build_;
  TNvxRelation& table_;
  TNvxRelation& words_;
  TNvxRelation& links_;
  TNvxWordTree tree_;
  TNvxWordSplitter splitter_;
  int64_t memoryLimit_;
  bool wordCounts_;
  bool wordsInKeys_;
  bool appendWords_; // false: the word table is its ID-display index's keys alone
  size_t wordCapacity_; // the characters of the word column
  int32_t keyCount_ = 0;
};

} // namespace

// Takes the locks in one fixed order: words, links, then the indexed table. They are scope
// objects, so they last until Work has returned, and a failed lock lets go of those taken before
// it.
int32_t NvxRunOnLockedWordIndex(
    const TNvxWordIndexBuild& Build,
    const std::function<int32_t(TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links)>& Work) {
  TNvxRelation* table = NvxRelationList().GetRelation(Build.Handle, Build.Table);
  TNvxRelation* words = NvxRelationList().GetRelation(Build.Handle, Build.WordTable);
  TNvxRelation* links = NvxRelationList().GetRelation(Build.Handle, Build.LinkTable);
  if (table == nullptr || words == nullptr || links == nullptr) return -NvxErr::TableLockedByOtherSession;
  const TNvxRelationLock wordLock(*words, TNvxRelationLock::TKind::Write);
  if (!wordLock.Held()) return -NvxErr::TableLockedByOtherSession;
  const TNvxRelationLock linkLock(*links, TNvxRelationLock::TKind::Write);
  if (!linkLock.Held()) return -NvxErr::TableLockedByOtherSession;
  const TNvxRelationLock tableLock(*table, TNvxRelationLock::TKind::Read);
  if (!tableLock.Held()) return -NvxErr::TableLockedByOtherSession;
  return Work(*table, *words, *links);
}

int32_t FtBuildWordIndex(const TNvxWordIndexBuild& Build) {
  return NvxRunOnLockedWordIndex(Build, [&](TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links) {
    return TWordIndexBuilder(Build, Table, Words, Links).Run();
  });
}

// Build is taken by value, as its table slots, fields and category are replaced here by what the
// Relation column and the field list give.
int32_t FtBuildTableWordIndex(TNvxWordIndexBuild Build, std::string_view RelationColumn, std::u16string_view FieldList,
                              int32_t& RecordCount, int32_t& WordCount) {
  // Zeroed first, so that each early return leaves both counts at 0.
  RecordCount = WordCount = 0;
  TNvxRelation* table = NvxRelationList().GetRelation(Build.Handle, Build.Table);
  if (table == nullptr) return -NvxErr::TableLockedByOtherSession;
  TNvxCoder* coder = table->Services().Coder();
  if (coder == nullptr) return -NvxErr::NotAColumn;
  TNvxRltnSet used{};
  std::string code;
  if (const int16_t compiled = coder->CompileInSession(0, Build.Table, FieldList, used, code); compiled < 0)
    return compiled;
  const int16_t column = table->ColumnIndexOfName(RelationColumn);
  // The column number is tested before its type is asked for, so an unknown name ends in the same
  // error as a column of another type.
  const TNvxAdlColumnDef* relation =
      column >= 1 && table->GetColumnType(column) == ctRelation ? table->GetAdlColumnDef(column) : nullptr;
  if (relation == nullptr) return table->Fail(NvxErr::NotAColumn, RelationColumn).Raw();
  Build.LinkTable = static_cast<TNvxRltnIdx>(relation->TargetSlot);
  Build.WordTable = static_cast<TNvxRltnIdx>(relation->PartnerSlot);
  Build.Fields.clear();
  Build.ExcludeFields.clear();
  Build.CategoryColumn = 0;
  const int32_t result = NvxWordFieldsFromCode(code, Build.Fields) ? FtBuildWordIndex(Build) : 0;
  // Both counts are read after the build and whatever its result, so they are filled even when it
  // gave 0 or an error.
  RecordCount = table->GetRecordCount();
  if (TNvxRelation* words = NvxRelationList().GetRelation(Build.Handle, Build.WordTable)) WordCount = words->GetRecordCount();
  return result;
}

int32_t BuildFulltextIndex(TNvxLocalSession& Session, TNvxWordIndexBuild Build, std::string_view RelationColumn,
                           std::u16string_view FieldList, const std::string& WordListFile, int32_t& RecordCount,
                           int32_t& WordCount) {
  const std::vector<std::string> stopWords = NvxLoadWordList(WordListFile);
  Build.Handle = Session.Handle();
  // Points at the local list, which lives until the build has returned. An empty list becomes
  // nullptr, which IsStopWord takes as no stop words.
  Build.StopWords = stopWords.empty() ? nullptr : &stopWords;
  return FtBuildTableWordIndex(std::move(Build), RelationColumn, FieldList, RecordCount, WordCount);
}
