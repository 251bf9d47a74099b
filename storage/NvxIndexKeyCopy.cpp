// Keys built by copying the record's bytes.

#include "storage/NvxIndexKeyCopy.h"

#include <utility>

#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"

TNvxKeyCopyPlan::TNvxKeyCopyPlan(bool Usable, std::vector<TCopy> Copies, int32_t KeyLength, bool Texts,
                                 const void* Columns, uint64_t ColumnsGeneration)
    : usable_(Usable), copies_(std::move(Copies)), keyLength_(KeyLength), texts_(Texts), columns_(Columns),
      columnsGeneration_(ColumnsGeneration) {}

void TNvxKeyCopyPlan::Build(const uint8_t* Record, uint8_t* Key, int32_t RecordNo) const noexcept {
  // The frame of every key (TNvxRelation::BuildKey's too), then the copies.
  NvxClearKey(Key, keyLength_);
  NvxSetKeyRecordNo(Key, RecordNo);
  for (const TCopy& copy : copies_)
    std::memcpy(Key + copy.KeyOffset, Record + copy.RecordOffset, static_cast<size_t>(copy.Length));
}
