// TNvxDataSet: the partners of relation fields. They are loaded from the
// field's relation table when first read, cached per record buffer, changed
// by a text of partner names ("a/b/c") and written back when the record is
// posted (UpdateRelations). A name that resolves to no partner refuses the
// whole text: nothing of it is taken, so no partner is dropped unasked.

#include <array>
#include <cstring>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetEngineValues.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TField;
using platform::dataset::TRecordBuffer;

namespace {

// Number of the relation table's column whose link text is read for each loaded partner.
constexpr int16_t kPartnerColumn = 2;
constexpr size_t kRelationRowSize = 8; // own id, partner id

// Closes a relation-table cursor however its walk ends.
class TRelationCursor {
public:
  // Takes over the handle even when opening failed, so the user must test Handle() first. Only a
  // handle above 0 is closed, and copying is deleted because a second holder would close the same
  // cursor again.
  explicit TRelationCursor(int16_t Handle) : handle_(Handle) {}
  ~TRelationCursor() {
    if (handle_ > 0) (void)NvxCursorClose(handle_);
  }
  TRelationCursor(const TRelationCursor&) = delete;
  TRelationCursor& operator=(const TRelationCursor&) = delete;
  int16_t Handle() const noexcept { return handle_; }

private:
  int16_t handle_;
};

std::string PartnerText(int16_t Cursor, int16_t Column, int32_t Id) {
  std::array<char16_t, kLinkTextLength + 1> wide{};
  const int16_t result = NvxCursorGetLinkText(Cursor, Column, Id, wide.data(), kLinkTextLength);
  if (result == kUnknownColumn) return "(" + std::to_string(Id) + ")";
  if (result < 0) return {};
  return NvxWideToAnsi(std::u16string_view(wide.data()));
}

} // namespace

// Returns the list held in the buffer's cache entry; the cache keeps ownership. FieldNo counts
// from 1 and slots from 0, so field 3 uses slot 2. Although const, the first read may acquire an
// entry and write its number into the buffer's bookkeeping.
TNvxRelations* TNvxDataSet::GetRelations(const TField& Field, TRecordBuffer Buffer) const {
  if (Buffer == nullptr || Field.FieldNo() <= 0) return nullptr;
  TBookkeeping info = Bookkeeping(Buffer);
  const auto slot = static_cast<size_t>(Field.FieldNo() - 1);
  if (const TRelationSlot* cached = relationCache_.FindSlot(info.RelationEntry, slot); cached != nullptr && *cached)
    return cached->get();
  std::unique_ptr<TNvxRelations> loaded = LoadRelations(Field, Buffer);
  if (!loaded) return nullptr;
  // An entry is acquired only after a successful load, so a failed one uses none up and the next
  // read tries again. info is a local copy: without storing it back, the buffer would not know its
  // entry.
  if (!relationCache_.Holds(info.RelationEntry)) {
    info.RelationEntry = relationCache_.Acquire(fieldColumns_.size());
    StoreBookkeeping(Buffer, info);
  }
  TRelationSlot& entry = relationCache_.Slot(info.RelationEntry, slot);
  entry = std::move(loaded);
  return entry.get();
}

// Returns nullptr when the relation table can't be opened, but an empty list when it has no rows.
// Callers rely on the difference: nullptr is not cached, an empty list is.
std::unique_ptr<TNvxRelations> TNvxDataSet::LoadRelations(const TField& Field, TRecordBuffer Buffer) const {
  const TRelationCursor rows(NvxCursorOpenRelationTable(cursorHandle_, Buffer, Field.FieldName().c_str()));
  if (rows.Handle() <= 0) return nullptr;
  auto relations = std::make_unique<TNvxRelations>();
  std::array<uint8_t, 512> row{}; // a relation row is 8 bytes; the engine checks the size
  for (int16_t at = NvxCursorFirst(rows.Handle()); at >= 0; at = NvxCursorMove(rows.Handle(), 1)) {
    if (NvxCursorReadRecord(rows.Handle(), row.data(), static_cast<int32_t>(row.size())) < 0) break;
    int32_t id = 0;
    // The partner id is the second half of the row, bytes 4 to 7. Copying it avoids reading an
    // integer through a byte pointer.
    std::memcpy(&id, row.data() + kRelationRowSize / 2, sizeof id);
    relations->Add(id, PartnerText(rows.Handle(), kPartnerColumn, id));
  }
  return relations;
}

void TNvxDataSet::StoreRelationText(const TField& Field, const std::string& Text) {
  TNvxRelations* relations = GetRelations(Field, GetActiveRecordBuffer());
  if (relations == nullptr) {
    // Clearing a field that has no relation list changes nothing and is accepted; any other text
    // is refused as read-only.
    if (Text.empty()) return;
    platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldReadOnly, Field.DisplayName(), this);
  }
  // Every name is resolved before anything changes.
  std::vector<std::pair<int32_t, std::string>> partners;
  const int16_t column = static_cast<int16_t>(Field.FieldNo());
  for (size_t start = 0; start < Text.size();) {
    // Without a further slash the part ends at the end of the text. "a/b" gives "a" from 0 to 1,
    // then "b" from 2 to 3, and start 4 ends the loop. Empty parts, as in "a//b", are skipped.
    const size_t slash = std::min(Text.find('/', start), Text.size());
    if (slash > start) {
      const int32_t id = ResolveLink(Field, Text.substr(start, slash - start));
      partners.emplace_back(id, PartnerText(cursorHandle_, column, id));
    }
    start = slash + 1;
  }
  // An empty text gets here with no partners, so ResetIds alone does the clearing.
  relations->ResetIds();
  for (size_t n = 0; n < partners.size(); ++n) relations->SetItem(n, partners[n].first, std::move(partners[n].second));
}

// The key stays 0 when relationKeyColumn_ is 0 or less, which stands for no key column.
int32_t TNvxDataSet::GetRelationKey(TRecordBuffer Buffer) const {
  int32_t key = 0;
  if (relationKeyColumn_ > 0)
    NvxReadIntegerField(Buffer, fieldColumns_[static_cast<size_t>(relationKeyColumn_)].Place, key);
  return key;
}

void TNvxDataSet::UpdateRelations() {
  const TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return;
  const int32_t key = GetRelationKey(buffer);
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TField& field = Fields()[i];
    if (field.FieldNo() <= 0 || DataTypeOf(field) != TNvxDataType::dtRelation) continue;
    const TRelationSlot* cached =
        relationCache_.FindSlot(Bookkeeping(buffer).RelationEntry, static_cast<size_t>(field.FieldNo() - 1));
    // A field whose partners were never loaded for this buffer can't have been changed through it,
    // so its relation table is not even opened.
    if (cached == nullptr || !*cached) continue;
    TNvxRelations& relations = **cached;
    const TRelationCursor rows(NvxCursorOpenRelationTable(cursorHandle_, buffer, field.FieldName().c_str()));
    if (rows.Handle() <= 0)
      NvxRaiseApiErrorFmt(SessionOfDatabase(), msg::kWritingRelations, field.FieldName(), rows.Handle());
    for (const TNvxRelation& item : relations.Items()) {
      // A partner added and removed again before the post was never written.
      if (item.LoadedId <= 0 && item.CurrentId <= 0) continue;
      // The engine gets the old and the new id together. LoadedId 0 with CurrentId 9 goes out as
      // (key, 0, 9), and LoadedId 5 with CurrentId 0 as (key, 5, 0). Unchanged pairs are handed
      // over too.
      const int16_t result = NvxCursorSetRelationPair(rows.Handle(), key, item.LoadedId, item.CurrentId);
      if (result < 0) NvxRaiseApiErrorFmt(SessionOfDatabase(), msg::kWritingRelations, field.FieldName(), result);
    }
    // Reached only when every pair of this field was accepted. If a later field raises, the fields
    // before it are already written and marked.
    relations.MarkWritten();
  }
}

// The bookkeeping must be set back to kNone after the release, or the buffer would go on naming an
// entry it no longer holds. Lists obtained from GetRelations for this buffer must not be used
// afterwards.
void TNvxDataSet::ClearRelationCache(TRecordBuffer Buffer) const {
  TBookkeeping info = Bookkeeping(Buffer);
  if (info.RelationEntry == TNvxBufferCache<TRelationSlot>::kNone) return;
  relationCache_.Release(info.RelationEntry);
  info.RelationEntry = TNvxBufferCache<TRelationSlot>::kNone;
  StoreBookkeeping(Buffer, info);
}

} // namespace nvx::dataset
