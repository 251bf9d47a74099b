// Marking the records whose key repeats the one before it in index order.

#include <vector>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "foundation/NvxString.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"

namespace {

constexpr int32_t kStopAnswer = 1;

} // namespace

int32_t NvxCursorMarkDuplicates(int16_t Cursor, TNvxApiProgress Progress) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    TNvxAccessor& accessor = cursor.Accessor();
    // This and the next two exits come before ClearMarks, so they leave the present marks alone.
    if (accessor.PathKind() != kNvxIndexPath) return 0;
    TNvxRelation& relation = cursor.Relation();
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return NvxApiRaw(TNvxApiCode::TableLocked);
    const uint8_t slot = accessor.IndexNo();
    if (!relation.EnsureIndexOpen(slot)) return 0;
    TNvxIndexFile& index = *relation.GetIndex(slot);
    cursor.ClearMarks();
    // In a unique index no two records share a key. The marks are already emptied, so the answer 0
    // agrees with the list.
    if (index.IsUnique()) return 0;
    const std::span<const uint8_t> desc = index.Description();
    std::vector<uint8_t> previous(static_cast<size_t>(index.KeyLength()) + 8), current(previous.size());
    const int32_t total = std::max(relation.GetRecordCount(), 0);
    const int32_t step = NvxProgressStep(total);
    if (Progress != nullptr && Progress(0, total) == kStopAnswer) return 0;
    int32_t walked = 0;
    // Compares each key with its neighbour: keys A A B B B mark the second, fourth and fifth
    // record and answer 3. The first of each group stays unmarked.
    for (TNvxKeyResult at = relation.IndexFirst(slot, previous.data()); at.IsFound();) {
      // IndexNext overwrites the key it is given, and the old one is still needed for the
      // comparison.
      current = previous; // the step goes on from the key before
      at = relation.IndexNext(slot, current.data());
      if (!at.IsFound()) break;
      if (relation.KeysEqual(previous.data(), current.data(), desc)) cursor.Marks().Add(NvxKeyRecordNo(current.data()));
      // The key just found becomes the one to compare with; the other buffer is overwritten in the
      // next round.
      previous.swap(current);
      // A stop here keeps the marks set so far, and the closing progress call still follows.
      if (++walked % step == 0 && Progress != nullptr && Progress(walked, total) == kStopAnswer) break;
    }
    if (Progress != nullptr) (void)Progress(total, total);
    return cursor.Marks().LiveCount();
  }, NvxOnServer32(TNvxRemoteCommand::CursorMarkDuplicates, Cursor));
}
