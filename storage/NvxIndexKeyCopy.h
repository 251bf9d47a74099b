#pragma once
// Whether the key of an index is built from a record by copies, and how: when
// its parts are all columns stored in the part's own form, the record number
// and then each part's bytes copied from the record. Worked out once from the
// index description and the column definitions, so that building a key reads
// neither.

#include <cstdint>
#include <cstring>
#include <vector>

class TNvxKeyCopyPlan {
public:
  // One part: Length bytes of the record at RecordOffset to the key at KeyOffset.
  struct TCopy {
    int32_t KeyOffset = 0;
    int32_t RecordOffset = 0;
    int32_t Length = 0;
  };

  // Usable: every part is such a column. Texts: a part that the relation's
  // caret swap would change.
  TNvxKeyCopyPlan(bool Usable, std::vector<TCopy> Copies, int32_t KeyLength, bool Texts, const void* Columns,
                  uint64_t ColumnsGeneration);

  // Made for this state of these column definitions.
  bool Fits(const void* Columns, uint64_t ColumnsGeneration) const noexcept {
    return Columns == columns_ && ColumnsGeneration == columnsGeneration_;
  }
  // Keys are built by Build (else the general way).
  bool Usable() const noexcept { return usable_; }
  bool HasTexts() const noexcept { return texts_; }
  // The key of Record as the relation builds it (TNvxRelation::BuildKey):
  // the bytes outside the parts zero.
  void Build(const uint8_t* Record, uint8_t* Key, int32_t RecordNo) const noexcept;

private:
  bool usable_;
  std::vector<TCopy> copies_;
  int32_t keyLength_;
  bool texts_;
  const void* columns_;
  uint64_t columnsGeneration_;
};
