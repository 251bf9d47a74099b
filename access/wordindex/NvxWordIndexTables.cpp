/*
 * Answers full-text searches from the index files of a session's tables. NvxFulltextSearch
 * resolves the tables, wraps them in a TNvxTableWordSource and hands that to NvxSearchWordIndex,
 * which reads words and links through it. Words come from the word table's ID-display index,
 * straight from the keys where these hold word and number, else by way of the records. A word
 * number then leads into the index of each link table, whose keys give the record positions that
 * become bits of Result. Both walks hold a read lock on the table they read.
 */
#include "access/wordindex/NvxWordIndexTables.h"

#include <algorithm>

#include "foundation/hvMemory.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxRelationValueRules.h"

namespace {

// The link index of a link table and the slot of the table it indexes: the
// second user index with column 1's target, or the first with column 2's
// partner when column 1 links to the word table.
struct TLinkIndex {
  uint8_t Slot = 0;
  TNvxRltnIdx IndexedSlot = 0;
  bool Usable = false;
};

// Usable stays false until every test has passed, so the slots count only after it is checked. A
// usable result also means that the index is open; MarkFrom relies on this when it takes GetIndex
// without a test.
TLinkIndex FindLinkIndex(TNvxRelation& LinkTable, TNvxRltnIdx WordTableSlot) {
  TLinkIndex found;
  const TNvxAdlColumnDef* first = LinkTable.GetAdlColumnDef(1);
  const TNvxAdlColumnDef* second = LinkTable.GetAdlColumnDef(2);
  if (first == nullptr || second == nullptr) return found;
  const bool reversed = first->TargetSlot == WordTableSlot;
  const int16_t slot = LinkTable.IndexSlotOfNumber(reversed ? 1 : 2);
  // The slot is tested while still 16 bits wide: cast first, -1 would become 255 and look like a
  // slot number.
  if (slot < 0 || slot >= 255 || !LinkTable.EnsureIndexOpen(static_cast<uint8_t>(slot))) return found;
  const TNvxIndexFile& index = *LinkTable.GetIndex(static_cast<uint8_t>(slot));
  // RecordAt points at part 2 of the key, so any other type there would have its bytes read as a
  // record position.
  if (NvxIndexDescPart(index.Description(), 2).Type != kNvxLinkedRecordType) return found;
  found.Slot = static_cast<uint8_t>(slot);
  found.IndexedSlot = static_cast<TNvxRltnIdx>(reversed ? second->PartnerSlot : first->TargetSlot);
  found.Usable = true;
  return found;
}

} // namespace

// Offsets add up from the part lengths. With 4-byte parts for word number and record, WordAt 4
// gives RecordAt 8 and, if a third part exists, CategoryAt 12; Fits() then wants a Length of at
// least 14, or 12 without the category. Nothing is checked here, so call Fits() before reading a
// key by these offsets.
TNvxLinkKeyLayout::TNvxLinkKeyLayout(const TNvxIndexFile& Index) : Length(Index.KeyLength()) {
  const TNvxIndexFieldList& desc = Index.Description();
  RecordAt = WordAt + NvxIndexDescPart(desc, 1).Length;
  if (NvxIndexDescPart(desc, 3).Column != 0) CategoryAt = RecordAt + NvxIndexDescPart(desc, 2).Length;
}

bool FtWordIndexHoldsId(TNvxRelation& WordTable) {
  const uint8_t slot = WordTable.IdDisplayIndexSlot();
  const TNvxColumnDef* word = WordTable.GetColumnDef(kFtWordColumn);
  if (word == nullptr || slot == kNvxNoIndexSlot || !WordTable.EnsureIndexOpen(slot)) return false;
  const TNvxIndexFieldList& desc = WordTable.GetIndex(slot)->Description();
  if (NvxIndexDescIsExpression(desc)) return false;
  const TNvxIndexPart first = NvxIndexDescPart(desc, 1);
  const TNvxIndexPart second = NvxIndexDescPart(desc, 2);
  // The first part must have the column's full size, since a shorter one would give cut words; the
  // second must be the auto-number column itself, not just some column in its place.
  return NvxIndexDescColumn(desc, 1) == kFtWordColumn && first.Length == word->Size && second.Column != 0 &&
         second.Type == ctRecordId && NvxIndexDescColumn(desc, 2) == WordTable.RecordIdColumn();
}

size_t FtWordCapacity(TNvxRelation& WordTable) {
  const int16_t size = WordTable.GetColumnSize(kFtWordColumn);
  const bool nullFlag = WordTable.ColumnHasNullFlag(kFtWordColumn);
  const int32_t capacity = WordTable.GetColumnType(kFtWordColumn) == ctWideString
                               ? NvxWideStringFieldCapacity(size, nullFlag)
                               : NvxStringFieldCapacity(size, nullFlag);
  // A negative capacity becomes 0 before the cast; as a size_t, -1 would be a huge length and no
  // word would be cut.
  return static_cast<size_t>(std::max(capacity, 0));
}

// Unpacks the key into an empty record image and reads the fields from there, so the record itself
// is never fetched. Use it only where FtWordIndexHoldsId is true. An unreadable word comes back
// empty; the result tells only whether the number was read.
bool FtWordOfKey(TNvxRelation& WordTable, const uint8_t* Key, std::string& Word, int32_t& WordNo) {
  std::vector<uint8_t> record(static_cast<size_t>(WordTable.GetRecordSize()), 0);
  WordTable.KeyToRecord(WordTable.IdDisplayIndexSlot(), Key, record.data());
  if (!WordTable.GetFieldAsString(record.data(), kFtWordColumn, Word)) Word.clear();
  return WordTable.GetRecordId(record.data(), WordNo);
}

TNvxTableWordSource::TNvxTableWordSource(TNvxRelation& Table, TNvxRelation& WordTable,
                                         std::vector<TNvxRelation*> LinkTables)
    : table_(Table), wordTable_(WordTable), linkTables_(std::move(LinkTables)),
      wordsInKeys_(FtWordIndexHoldsId(WordTable)) {}

// Starts at the first key not below Prefix and goes on to the end of the index. The loop does not
// test the prefix, so Visit must return false once the words no longer match.
void TNvxTableWordSource::VisitWordsFrom(std::string_view Prefix, const TVisitWord& Visit) {
  const uint8_t slot = wordTable_.IdDisplayIndexSlot();
  const TNvxRelationLock lock(wordTable_, TNvxRelationLock::TKind::Read);
  if (!lock.Held() || slot == kNvxNoIndexSlot || !wordTable_.EnsureIndexOpen(slot)) return;
  TNvxIndexFile& index = *wordTable_.GetIndex(slot);
  std::vector<uint8_t> record(static_cast<size_t>(wordTable_.GetRecordSize()), 0);
  std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()), 0);
  wordTable_.SetStringField(record.data(), kFtWordColumn, false, Prefix);
  if (wordTable_.BuildKey(record.data(), index.Description(), key.data(), 0).Failed()) return;
  std::string word;
  // The key buffer is also the walk's position: FindNearest and Next overwrite it with the key
  // they find, so it must not be changed between steps.
  for (int16_t step = index.FindNearest(key.data()); step == kNvxBTreeOk; step = index.Next(key.data())) {
    int32_t wordNo = 0;
    if (wordsInKeys_) {
      if (FtWordOfKey(wordTable_, key.data(), word, wordNo) && !Visit(word, wordNo)) return;
      continue;
    }
    // Here the key gives just the record number, in its first four bytes, and word and number come
    // from the record. A record that cannot be read is passed over and the walk goes on.
    const int32_t recordNo = ThvMemory::ReadInteger(key.data(), 0);
    if (wordTable_.ReadRecord(recordNo, record.data()).Failed() || !wordTable_.GetRecordId(record.data(), wordNo))
      continue;
    if (!wordTable_.GetFieldAsString(record.data(), kFtWordColumn, word)) word.clear();
    if (!Visit(word, wordNo)) return;
  }
}

void TNvxTableWordSource::MarkLinkedRecords(int32_t WordNo, uint16_t CategoryMask, TNvxBitArray& Result) {
  for (TNvxRelation* link : linkTables_)
    if (link != nullptr) MarkFrom(*link, WordNo, CategoryMask, Result);
}

void TNvxTableWordSource::MarkFrom(TNvxRelation& LinkTable, int32_t WordNo, uint16_t CategoryMask,
                                   TNvxBitArray& Result) {
  const TLinkIndex link = FindLinkIndex(LinkTable, static_cast<TNvxRltnIdx>(wordTable_.RelationNumber()));
  // Record positions mean something only for the table they were taken from, so a link table that
  // indexes another table is left out.
  if (!link.Usable || link.IndexedSlot != static_cast<TNvxRltnIdx>(table_.RelationNumber())) return;
  const TNvxRelationLock lock(LinkTable, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return;
  TNvxIndexFile& index = *LinkTable.GetIndex(link.Slot);
  const TNvxLinkKeyLayout layout(index);
  // Must come before the buffer is made and written: a fitting layout has at least 12 bytes, which
  // leaves room for the word number at offset 4.
  if (!layout.Fits()) return;
  std::vector<uint8_t> key(static_cast<size_t>(layout.Length), 0);
  // All other bytes stay zero, so the search lands before the word's first link; the keys of one
  // word number lie together, and the loop ends at the first key with another.
  ThvMemory::WriteInteger(key.data(), layout.WordAt, WordNo);
  const int32_t recordCount = Result.BitCount();
  for (int16_t step = index.FindNearest(key.data());
       step == kNvxBTreeOk && ThvMemory::ReadInteger(key.data(), layout.WordAt) == WordNo;
       step = index.Next(key.data())) {
    const int32_t recordNo = ThvMemory::ReadInteger(key.data(), layout.RecordAt);
    const auto category = layout.CategoryAt >= 0 ? static_cast<uint16_t>(ThvMemory::ReadWord(key.data(), layout.CategoryAt))
                                                 : uint16_t{0};
    // Mask 0 takes every link. Otherwise one common bit is enough: mask 6 takes category 4 and
    // skips category 1. Without a category part the value is 0, so any mask but 0 skips all links
    // of that table.
    if (CategoryMask != 0 && (CategoryMask & category) == 0) continue;
    // Positions count from 1 and bits from 0, so record 1 sets bit 0. A position beyond the bit
    // count is ignored, which means Result must have its size before the links are read.
    if (recordNo >= 1 && recordNo <= recordCount) Result.Include(recordNo - 1);
  }
}

int32_t NvxFulltextSearch(int16_t Handle, TNvxRltnIdx Table, TNvxRltnIdx WordTable, std::u16string_view SearchText,
                          TNvxBitArray& Result, uint16_t CategoryMask, const std::array<int16_t, 10>& LinkRelations,
                          std::u16string_view Operators, std::u16string_view ExtraChars) {
  TNvxRelation* table = NvxRelationList().GetRelation(Handle, Table);
  TNvxRelation* words = NvxRelationList().GetRelation(Handle, WordTable);
  // A table or word table that is not found answers the same code as a word table without
  // auto-number.
  if (table == nullptr || words == nullptr || words->RecordIdColumn() < 1) return kFtNoRecordId;
  std::vector<TNvxRelation*> links;
  for (const int16_t global : LinkRelations) {
    // A 0 is an empty place in the array and may stand between used ones.
    if (global == 0) continue;
    TNvxRelation* link = NvxRelationList().GetItem(global);
    if (link == nullptr || !link->IsOpen() || !link->IsRelationTable) return kFtBadLinkTable;
    links.push_back(NvxRelationList().GetRelation(Handle, TRelationList::LocalNumber(global)));
  }
  TNvxTableWordSource source(*table, *words, std::move(links));
  TNvxWordSearchOptions options;
  options.Operators = std::u16string(Operators);
  options.ExtraChars = std::u16string(ExtraChars);
  options.CategoryMask = CategoryMask;
  return NvxSearchWordIndex(source, SearchText, Result, options);
}
