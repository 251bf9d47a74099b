#pragma once
// A full-text index over a ".ift" file: a B-tree of 10-byte entries (record
// number, keyword number, count; each signed, little-endian) ordered by
// keyword number, then record number, with at most one entry per keyword and
// record and counts from 1 to 32,767. The tree header's user area holds the
// indexed column numbers, the dictionary table's name and the options:
//   n (16-bit), n column numbers (16-bit each), L (16-bit), L bytes of name,
//   options (16-bit; bit 0: words the dictionary lacks are added to it).
//
// Words announced by the engine table gather in a keyword buffer; a flush
// writes them: each keyword is looked up in (or added to) the dictionary, and
// the count of each of its records changes by the sum of that record's
// changes. A count clamps at 32,767 and an entry whose count falls to 0 goes,
// so removing every word of a record always removes its entries.
//
// The dictionary is never emptied by the index: other indexes may share it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/fulltext/NvxFTDictionary.h"
#include "access/fulltext/NvxFTIndex.h"
#include "access/fulltext/NvxFTKeywordBuffer.h"
#include "access/fulltext/NvxFTSearch.h"
#include "storage/NvxBTree.h"

namespace nvx::engine {

class TNvxFTIndexFile final : public TNvxFulltextIndex, private TNvxFTSearchTarget {
public:
  static constexpr int32_t kPageSize = 4096;
  static constexpr int32_t kEntrySize = 10;
  static constexpr int32_t kRecordOffset = 0, kKeywordOffset = 4, kCountOffset = 8;
  static constexpr int32_t kMaxCount = 32767;
  static constexpr uint16_t kOptionAddNewKeywords = 1;

  TNvxFTIndexFile(std::string Name, std::unique_ptr<TNvxClientStorage> Storage);
  ~TNvxFTIndexFile() override;

  // ---- set-up
  void SetDictionary(std::unique_ptr<TNvxFTDictionary> Dictionary);
  TNvxFTDictionary* Dictionary() const noexcept { return dictionary_.get(); }
  void SetColumns(std::vector<int16_t> Columns) { columns_ = std::move(Columns); }
  const std::vector<int16_t>& Columns() const noexcept { return columns_; }
  int32_t FieldCount() const noexcept { return static_cast<int32_t>(columns_.size()); }
  void SetDictionaryName(std::string Name) { dictionaryName_ = std::move(Name); }
  const std::string& DictionaryName() const noexcept { return dictionaryName_; }
  void SetTreeLevel(int16_t Level) { tree_.SetLevel(Level); }
  void SetOpenMode(bool ReadOnly, bool Exclusive) {
    readOnly_ = ReadOnly;
    exclusive_ = Exclusive;
  }
  bool AddNewKeywords = true;
  // The indexed columns' names joined by ",", as the table keeps them.
  std::string Definition;

  // ---- the file (failures raise ENvxEngine with the tree's error)
  void CreateFile();
  // Opens the tree, its header and root page checked; a file that fails
  // them leaves the index closed and damaged.
  void OpenFile();
  bool IsDamaged() const noexcept { return damaged_; }
  // Empties the tree.
  void ClearIndex();
  int32_t RecordNo() const noexcept { return recordNo_; }

  // ---- entries, for checks and tests: the count of a keyword in a record
  // (0 for none), and the number of entries.
  int32_t EntryCount(int32_t KeywordNo, int32_t RecordNo);
  int32_t TotalEntries();
  // Every entry in tree order: (record number, keyword number, count).
  struct TEntry {
    int32_t RecordNo;
    int32_t KeywordNo;
    int16_t Count;
    bool operator==(const TEntry&) const = default;
  };
  std::vector<TEntry> AllEntries();
  // What the search classes read of the index.
  TNvxFTSearchTarget& SearchTarget() noexcept { return *this; }

  // TNvxFulltextIndex
  const std::string& Name() const override { return name_; }
  const std::string& FileName() const override { return fileName_; }
  void SetFileName(std::string_view FileName) override { fileName_ = FileName; }
  bool IsOpen() const override { return open_; }
  bool HasColumn(int16_t ColumnNo) const override;
  void SetRecordNo(int32_t RecordNo) override { recordNo_ = RecordNo; }
  void UpdateRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) override;
  void RemoveRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) override;
  int32_t KeywordCount() const override { return buffer_.KeywordCount(); }
  size_t KeywordBufferBytes() const override { return buffer_.MemoryBytes(); }
  void FlushKeywordBuffer() override;
  void ClearKeywordBuffer() override { buffer_.Clear(); }
  int16_t Flush() override;
  void Close() override;
  void DiscardChanges() override;
  void ReopenStorage() override;
  int16_t Search(std::u16string_view Text, TNvxFulltextResult& Result) override;

private:
  void ChangeRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo, int32_t Change);
  void WriteHeader();
  void ReadHeader();
  [[noreturn]] void RaiseTreeError(int16_t Result);
  // The flush's work: every keyword into the dictionary and its changes into
  // the tree, each erased from the buffer once written.
  void WriteKeywordBuffer();
  // Applies one record's change to the entry of a keyword.
  void ChangeEntry(int32_t KeywordNo, int32_t RecordNo, int32_t Change);

  // TNvxFTSearchTarget
  void VisitMatchingKeywords(std::u16string_view Pattern, const TVisitNumber& Visit) override;
  void VisitRecordsOf(int32_t KeywordNo, const TVisitNumber& Visit) override;

  std::string name_;
  std::string fileName_;
  std::string dictionaryName_;
  std::vector<int16_t> columns_;
  std::unique_ptr<TNvxFTDictionary> dictionary_;
  TNvxBTree tree_;
  TKeywordBuffer buffer_;
  int32_t recordNo_ = 0;
  bool open_ = false;
  bool damaged_ = false;
  bool readOnly_ = false;
  bool exclusive_ = false;
};

} // namespace nvx::engine
