// The engine table's records as walks over them see them: a record's stored
// bytes in place, under the walk's own read lock.

#include "access/table/NvxTable.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

const uint8_t* TNvxTable::RecordImageHeld(int32_t RecordNo, const TNvxRelationLock& Held) {
  // As ReadRecordHeld reads: the walk's lock stands for a read's own; reads
  // switched off give zeros, a copy's.
  if (!Held.HoldsReadOn(*this) || !HoldsTableLevel() || Services().ReadEnabled == 0 || !dataFile_ || RecordNo < 1 ||
      RecordNo > GetRecordCount())
    return nullptr;
  return dataFile_->RecordImage(RecordNo);
}

} // namespace nvx::engine
