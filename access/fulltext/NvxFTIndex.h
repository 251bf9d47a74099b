#pragma once
// A full-text index of an engine table: the words of some of its columns,
// kept as pairs of keyword and record in a ".ift" tree beside the table, with
// the keywords in a dictionary table. The engine table owns its full-text
// indexes and calls them whenever a record is added, changed or deleted; a
// search evaluates to the set of matching record numbers.
//
// This is the face the engine table works with. The index itself (its file,
// its dictionary, its keyword buffer and its searches) is built on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxCommon.h"

class TNvxFulltextResult;

namespace nvx::engine {

class TNvxFulltextIndex {
public:
  virtual ~TNvxFulltextIndex() = default;

  // The index name, and the path of its ".ift" file.
  virtual const std::string& Name() const = 0;
  virtual const std::string& FileName() const = 0;
  virtual void SetFileName(std::string_view FileName) = 0;
  virtual bool IsOpen() const = 0;
  // Whether the column (1-based) is one of the indexed columns.
  virtual bool HasColumn(int16_t ColumnNo) const = 0;

  // ---- upkeep (the engine table announces the record, then its texts)

  virtual void SetRecordNo(int32_t RecordNo) = 0;
  // One occurrence more (Update) or less (Remove) of every word of the texts
  // of indexed columns, for record RecordNo; into the keyword buffer.
  virtual void UpdateRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) = 0;
  virtual void RemoveRecordWords(const TNvxBlobDataList& Texts, int32_t RecordNo) = 0;
  virtual int32_t KeywordCount() const = 0;
  // The memory the keyword buffer holds, in bytes.
  virtual size_t KeywordBufferBytes() const = 0;
  // Writes the keyword buffer into the dictionary and the tree and empties it.
  virtual void FlushKeywordBuffer() = 0;
  // Empties the keyword buffer without writing it (after a failed record write).
  virtual void ClearKeywordBuffer() = 0;

  // ---- the file

  // Writes the header and the modified pages; 0 or a negative engine result.
  virtual int16_t Flush() = 0;
  virtual void Close() = 0;
  // Throws away unwritten page changes; reopens the storage so that what was
  // written reaches the operating system.
  virtual void DiscardChanges() = 0;
  virtual void ReopenStorage() = 0;

  // ---- searching

  // Evaluates a search text into Result; 0 or a negative engine result.
  virtual int16_t Search(std::u16string_view Text, TNvxFulltextResult& Result) = 0;
};

} // namespace nvx::engine
