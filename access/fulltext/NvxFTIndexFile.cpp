/*
 * Keeps how often each keyword occurs in each record in a B-tree file and answers searches from
 * it. Added and removed words gather in the keyword buffer until FlushKeywordBuffer gets their
 * numbers from the dictionary and ChangeEntry applies them to the tree. Flush writes just the
 * header and the tree, so buffered words reach the file only if FlushKeywordBuffer ran before it.
 * Searches turn a pattern into keyword numbers through the dictionary, then each number into
 * records through the tree, and do not see words still in the buffer. Tree errors are raised as
 * ENvxEngine, which Flush and Search turn into negative results.
 */
#include "access/fulltext/NvxFTIndexFile.h"

#include <algorithm>
#include <array>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"

namespace nvx::engine {

namespace {

using TEntryBytes = std::array<uint8_t, TNvxFTIndexFile::kEntrySize>;

// Also makes the keys for seeks; their count can be 0 because the order ignores it.
TEntryBytes MakeEntry(int32_t RecordNo, int32_t KeywordNo, int32_t Count) {
  TEntryBytes entry{};
  ThvMemory::WriteInteger(entry.data(), TNvxFTIndexFile::kRecordOffset, RecordNo);
  ThvMemory::WriteInteger(entry.data(), TNvxFTIndexFile::kKeywordOffset, KeywordNo);
  ThvMemory::WriteWord(entry.data(), TNvxFTIndexFile::kCountOffset, static_cast<uint16_t>(Count));
  return entry;
}

int32_t EntryRecord(const uint8_t* Entry) { return ThvMemory::ReadInteger(Entry, TNvxFTIndexFile::kRecordOffset); }
int32_t EntryKeyword(const uint8_t* Entry) { return ThvMemory::ReadInteger(Entry, TNvxFTIndexFile::kKeywordOffset); }
// The count is read back as signed, so a stored value above 32,767 would come out negative.
// ChangeEntry therefore caps counts at kMaxCount before it stores them.
int16_t EntryCountOf(const uint8_t* Entry) { return static_cast<int16_t>(ThvMemory::ReadWord(Entry, TNvxFTIndexFile::kCountOffset)); }

constexpr int32_t kHighPatternCharacters = 10;

} // namespace

// Takes over the storage but opens nothing yet: SetFileName has to come before CreateFile or
// OpenFile.
TNvxFTIndexFile::TNvxFTIndexFile(std::string Name, std::unique_ptr<TNvxClientStorage> Storage)
    : name_(std::move(Name)), tree_(std::move(Storage)) {
  // Keyword number, then record number; the count takes no part.
  tree_.SetIntegerPairOrder(kKeywordOffset, kRecordOffset);
}

// Does not write the keyword buffer; words not flushed by now are gone.
TNvxFTIndexFile::~TNvxFTIndexFile() {
  if (open_) tree_.CloseFile(false);
}

void TNvxFTIndexFile::SetDictionary(std::unique_ptr<TNvxFTDictionary> Dictionary) {
  dictionary_ = std::move(Dictionary);
}

bool TNvxFTIndexFile::HasColumn(int16_t ColumnNo) const {
  return std::find(columns_.begin(), columns_.end(), ColumnNo) != columns_.end();
}

// The error the tree recorded comes first. Without one the negated Result serves, so a Result of
// -5 is raised as error 5.
void TNvxFTIndexFile::RaiseTreeError(int16_t Result) {
  const auto error = static_cast<int16_t>(tree_.ErrorState() != 0 ? tree_.ErrorState() : -Result);
  NvxRaiseEngineError(error, NvxAnsiToWide(fileName_));
}

// ---------------------------------------------------------------------------
// The file

void TNvxFTIndexFile::CreateFile() {
  // Columns, dictionary name and options must be set by now, as WriteHeader stores them in the new
  // file.
  const int16_t created = tree_.CreateFile(NvxAnsiToWide(fileName_), kPageSize, kEntrySize);
  if (created != 0) {
    tree_.DiscardChanges();
    RaiseTreeError(created);
  }
  // Set before the header is written, so that the destructor still closes the file if WriteHeader
  // raises.
  open_ = true;
  WriteHeader();
  if (const int16_t flushed = tree_.Flush(); flushed != 0) RaiseTreeError(flushed);
}

void TNvxFTIndexFile::OpenFile() {
  const int16_t opened = tree_.OpenFile(NvxAnsiToWide(fileName_), readOnly_, exclusive_);
  open_ = false;
  damaged_ = opened != 0;
  if (damaged_) RaiseTreeError(opened);
  // A tree can open and still have an unreadable root page; a negative count shows it.
  if (tree_.GetRootCount() < 0) {
    damaged_ = true;
    // Read before the close, so that closing cannot change the error to be reported.
    const uint16_t state = tree_.ErrorState();
    tree_.CloseFile(false);
    NvxRaiseEngineError(static_cast<int16_t>(state != 0 ? state : kNvxBTreeDamaged), NvxAnsiToWide(fileName_));
  }
  open_ = true;
  ReadHeader();
}

// Numbers go out low byte first, as ReadHeader expects them. Columns 1 and 3, the name "WORDS" and
// the option set make 15 bytes: 2, 1, 3 and 5 as 16-bit numbers, the five letters, then 1.
void TNvxFTIndexFile::WriteHeader() {
  std::vector<uint8_t> area;
  const auto put16 = [&](int32_t Value) {
    area.push_back(static_cast<uint8_t>(Value & 0xFF));
    area.push_back(static_cast<uint8_t>((Value >> 8) & 0xFF));
  };
  put16(static_cast<int32_t>(columns_.size()));
  for (const int16_t column : columns_) put16(column);
  put16(static_cast<int32_t>(dictionaryName_.size()));
  area.insert(area.end(), dictionaryName_.begin(), dictionaryName_.end());
  put16(AddNewKeywords ? kOptionAddNewKeywords : 0);
  // Checked before anything is written, so a definition that is too long leaves the stored header
  // as it was.
  if (static_cast<int32_t>(area.size()) > tree_.OwnerAreaSize())
    NvxRaiseEngineError(NvxErr::BadIndexDefinition, NvxAnsiToWide(fileName_));
  if (const int16_t written = tree_.WriteHeaderData(0, area.data(), static_cast<int32_t>(area.size())); written != 0)
    RaiseTreeError(written);
}

void TNvxFTIndexFile::ReadHeader() {
  // The length of the definition is known only after parsing, so the whole user area is read.
  std::vector<uint8_t> area(static_cast<size_t>(std::max(tree_.OwnerAreaSize(), 0)));
  if (const int16_t read = tree_.ReadHeaderData(0, area.data(), static_cast<int32_t>(area.size())); read != 0)
    RaiseTreeError(read);
  size_t at = 0;
  const auto get16 = [&]() -> int32_t {
    // Each read is checked against the area's end, so a wrong column count raises an error instead
    // of running past the buffer.
    if (at + 2 > area.size()) NvxRaiseEngineError(NvxErr::BadIndexDefinition, NvxAnsiToWide(fileName_));
    const int32_t value = ThvMemory::ReadWord(area.data(), static_cast<int32_t>(at));
    at += 2;
    return value;
  };
  const int32_t count = get16();
  columns_.clear();
  for (int32_t i = 0; i < count; ++i) columns_.push_back(static_cast<int16_t>(get16()));
  const auto length = static_cast<size_t>(get16());
  if (at + length > area.size()) NvxRaiseEngineError(NvxErr::BadIndexDefinition, NvxAnsiToWide(fileName_));
  dictionaryName_.assign(reinterpret_cast<const char*>(area.data() + at), length);
  at += length;
  AddNewKeywords = (get16() & kOptionAddNewKeywords) != 0;
}

int16_t TNvxFTIndexFile::Flush() {
  if (!open_) return 0;
  try {
    // The header is written again on each flush, which is how a change of columns, dictionary name
    // or option reaches an existing file.
    WriteHeader();
  } catch (const ENvxEngine& e) {
    return static_cast<int16_t>(-e.Code());
  }
  const int16_t flushed = tree_.Flush();
  return flushed == 0 ? int16_t{0} : static_cast<int16_t>(-tree_.ErrorState());
}

void TNvxFTIndexFile::Close() {
  if (open_) tree_.CloseFile();
  open_ = false;
}

void TNvxFTIndexFile::DiscardChanges() {
  // Concerns the tree's pages alone; buffered words stay until ClearKeywordBuffer.
  if (open_) tree_.DiscardChanges();
}

void TNvxFTIndexFile::ReopenStorage() {
  if (open_) tree_.Refresh();
}

void TNvxFTIndexFile::ClearIndex() {
  // Words still in the keyword buffer are kept and go into the emptied tree with the next flush.
  if (const int16_t cleared = tree_.Clear(); cleared != 0) RaiseTreeError(cleared);
}

// ---------------------------------------------------------------------------
// Upkeep

void TNvxFTIndexFile::ChangeRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo, int32_t Change) {
  // An item may carry its text in narrow or wide form; both are handed to the buffer with the same
  // change.
  for (const TNvxBlobData& item : Texts) {
    if (!HasColumn(item.ColumnNo)) continue;
    buffer_.AddText(item.Text, Change, RecordNo);
    buffer_.AddTextW(item.WideText, Change, RecordNo);
  }
}

void TNvxFTIndexFile::UpdateRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) {
  ChangeRecordWords(Texts, RecordNo, +1);
}

void TNvxFTIndexFile::RemoveRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) {
  ChangeRecordWords(Texts, RecordNo, -1);
}

void TNvxFTIndexFile::ChangeEntry(int32_t KeywordNo, int32_t RecordNo, int32_t Change) {
  // Most additions make a new entry: one insertion, no lookup first. The tree
  // refuses an entry for a keyword and record it holds already.
  if (Change > 0) {
    // The new entry can take the whole change as its count, since it is stored only if there was
    // none before.
    const TEntryBytes added = MakeEntry(RecordNo, KeywordNo, std::min(Change, kMaxCount));
    const int16_t inserted = tree_.Insert(added.data());
    if (inserted == kNvxBTreeOk) return;
    if (inserted == kNvxBTreeFailed) RaiseTreeError(kNvxBTreeFailed);
  }
  // Reached by removals and by additions the tree refused. The seek overwrites entry with what it
  // found, which may belong to a neighbouring keyword or record, so both numbers are compared
  // before its count is used.
  TEntryBytes entry = MakeEntry(RecordNo, KeywordNo, 0);
  int32_t old = 0;
  const int16_t seek = tree_.SeekKey(entry.data());
  if (seek == kNvxBTreeOk && EntryKeyword(entry.data()) == KeywordNo && EntryRecord(entry.data()) == RecordNo) {
    old = EntryCountOf(entry.data());
    // The count is changed by deleting the entry and inserting it anew, because the tree refuses a
    // second entry for the same pair.
    if (tree_.Delete(entry.data()) == kNvxBTreeFailed) RaiseTreeError(kNvxBTreeFailed);
  } else if (seek == kNvxBTreeFailed) {
    RaiseTreeError(seek);
  }
  // An old count of 3 and a change of -2 store 1; 32,760 and +10 store 32,767.
  const int32_t count = std::min(old + Change, kMaxCount);
  // With 2 and -2 the entry stays deleted. A removal that found no entry also ends here, so counts
  // never go below zero and the order of changes matters: -1 then +1 on a missing entry leaves 1,
  // +1 then -1 leaves none.
  if (count <= 0) return;
  const TEntryBytes updated = MakeEntry(RecordNo, KeywordNo, count);
  if (tree_.Insert(updated.data()) == kNvxBTreeFailed) RaiseTreeError(kNvxBTreeFailed);
}

void TNvxFTIndexFile::FlushKeywordBuffer() {
  if (dictionary_ == nullptr || !open_) return;
  // Held over the whole flush, so that the lookup and the addition of a word belong together even
  // when other indexes share the dictionary. Find takes a read lock of its own inside this one and
  // reports no keyword if it is not granted, so the relation must grant it while the write lock is
  // held.
  const TNvxRelationLock lock(dictionary_->Table(), TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return; // the buffer stays for a later flush
  // Each keyword leaves the buffer once written, so that after a failure the
  // rest is still there and nothing is counted twice by a later flush.
  try {
    WriteKeywordBuffer();
  } catch (...) {
    buffer_.DropWritten();
    throw;
  }
  buffer_.DropWritten();
}

void TNvxFTIndexFile::WriteKeywordBuffer() {
  // The dictionary first, in keyword order: every keyword's number. Then the
  // entries in the tree's own order (keyword number, then record number), so
  // that the tree takes them in one sweep from its first page to its last
  // instead of jumping between pages as the words' order would have it.
  struct TNumbered {
    int32_t KeywordNo;
    TKeywordBuffer::TKeywordId Keyword;
  };
  std::vector<TNumbered> numbered;
  for (const TKeywordBuffer::TKeywordId buffered : buffer_.Ordered()) {
    const std::u16string_view word = buffer_.Word(buffered);
    int32_t keyword = dictionary_->Find(word);
    // Without AddNewKeywords the index is limited to words the dictionary has already; the changes
    // of other words are dropped.
    if (keyword == 0 && AddNewKeywords) keyword = dictionary_->Add(word);
    if (keyword != 0) numbered.push_back({keyword, buffered});
    else buffer_.Erase(buffered); // a word the index does not keep
  }
  // Two buffered words can share a number: in a column of 5 characters "keyword" and "keywords"
  // are both "keywo". They stay in buffer order, and ChangeEntry adds the second one's counts to
  // the first one's.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const TNumbered& A, const TNumbered& B) { return A.KeywordNo < B.KeywordNo; });
  for (const TNumbered& each : numbered) {
    // Oldest first: a word added to a record and removed again leaves nothing.
    for (const TNvxKeywordChange& change : buffer_.Changes(each.Keyword))
      if (change.Change != 0) ChangeEntry(each.KeywordNo, change.RecordNo, change.Change);
    buffer_.Erase(each.Keyword);
  }
}

// ---------------------------------------------------------------------------
// Entries and searches

void TNvxFTIndexFile::VisitRecordsOf(int32_t KeywordNo, const TVisitNumber& Visit) {
  // Record number 0 sorts before the keyword's records, so the seek lands on the first of them.
  // With entries (keyword 7, record 3), (7, 9) and (8, 1), keyword 7 visits 3 and 9 and stops at
  // keyword 8.
  TEntryBytes entry = MakeEntry(0, KeywordNo, 0);
  for (int16_t step = tree_.SeekKey(entry.data()); step == kNvxBTreeOk && EntryKeyword(entry.data()) == KeywordNo;
       step = tree_.Next(entry.data()))
    Visit(EntryRecord(entry.data()));
}

void TNvxFTIndexFile::VisitMatchingKeywords(std::u16string_view Pattern, const TVisitNumber& Visit) {
  if (dictionary_ == nullptr) return;
  // Cut like the stored keywords, which are no longer than the column allows.
  const std::u16string pattern(Pattern.substr(0, static_cast<size_t>(std::max(dictionary_->MaxKeywordLength(), 0))));
  const std::u16string prefix(FtPatternPrefix(pattern));
  // Upper end of the walk: for the prefix "car" it starts at "car" and ends at the first keyword
  // that sorts above "car" followed by ten U+007F characters.
  const std::u16string upper = prefix + std::u16string(kHighPatternCharacters, u'\x7F');
  dictionary_->VisitFrom(prefix, [&](std::u16string_view Keyword, int32_t KeywordNo) {
    if (NvxCompareStrW(Keyword, upper) > 0) return false;
    // The range just narrows the walk and the full pattern decides: for "c*t" the keyword "car"
    // may lie in the range but is passed over.
    if (NvxMatchWildcardW(Keyword, pattern, false, 0, u'*', u'?')) Visit(KeywordNo);
    return true;
  });
}

int16_t TNvxFTIndexFile::Search(std::u16string_view Text, TNvxFulltextResult& Result) {
  // A closed index counts as success and leaves Result untouched.
  if (!open_) return 0;
  TNvxFullTextSearchCondition condition = TNvxFullTextSearchConditionParser().ParseCondition(Text);
  condition.AttachIndex(*this);
  // Declared after condition and so destroyed before it: the condition lets go of the index on
  // every way out, exceptions included.
  struct TDetach {
    TNvxFullTextSearchCondition& Condition;
    ~TDetach() { Condition.DetachIndex(); }
  } detach{condition};
  try {
    condition.Evaluate(Result);
  } catch (const ENvxEngine& e) {
    return static_cast<int16_t>(-e.Code());
  }
  return 0;
}

int32_t TNvxFTIndexFile::EntryCount(int32_t KeywordNo, int32_t RecordNo) {
  TEntryBytes entry = MakeEntry(RecordNo, KeywordNo, 0);
  // A failed seek also counts as 0, so a caller cannot tell an error from a missing entry.
  if (tree_.SeekKey(entry.data()) != kNvxBTreeOk) return 0;
  return EntryKeyword(entry.data()) == KeywordNo && EntryRecord(entry.data()) == RecordNo ? EntryCountOf(entry.data())
                                                                                          : 0;
}

std::vector<TNvxFTIndexFile::TEntry> TNvxFTIndexFile::AllEntries() {
  std::vector<TEntry> entries;
  TEntryBytes entry{};
  for (int16_t step = tree_.First(entry.data()); step == kNvxBTreeOk; step = tree_.Next(entry.data()))
    entries.push_back({EntryRecord(entry.data()), EntryKeyword(entry.data()), EntryCountOf(entry.data())});
  return entries;
}

// Reads the whole tree into memory to count it, so the cost grows with the index.
int32_t TNvxFTIndexFile::TotalEntries() { return static_cast<int32_t>(AllEntries().size()); }

} // namespace nvx::engine
