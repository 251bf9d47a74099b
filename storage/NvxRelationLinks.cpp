// Record identity and links: auto-numbers to record numbers and back through
// the record-ID index, the display text of a linked record, a display text to
// the linked record (created when no record shows that text), the rows of a
// relation table, and memo and blob contents read through a record's column.
//
// A display text links only to the record that shows exactly that text; a
// text between two records never links to a neighbour.

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace {

// Links between records are resolved on buffers that each relation shares among its methods: key
// buffer 0 takes what is searched, key buffer 1 what FindByIdDisplayText finds, and RecordBuffer
// the record read or built last. LinkIdOfText and SetRelationFromText both look a text up with
// FindByIdDisplayText and call AppendDisplayRecord when the match is not exact. Other tables are
// reached by slot through the process-wide relation list and count as missing while closed. Ids
// are copied out of a buffer as soon as they are known, because the next lookup may refill it. The
// memo and blob readers start from the block reference stored in the record.
constexpr std::string_view kRelationTableExtension = ".rel";
// Level-1 file names keep 8 characters before their extension.
constexpr size_t kLevelOneNameLength = 8;
// Commas divide one display text into key parts, slashes divide partners, and the slash split
// comes first: "A, B / C" names two partners, the first with two parts.
constexpr char16_t kDisplayPartSeparator = u',';
constexpr char16_t kPartnerSeparator = u'/';
// Found: the key at or after a display text equals it.
constexpr int16_t kFoundExact = 2;
// The key found belongs to a later text, so the id returned with it is a neighbour's and must not
// be linked.
constexpr int16_t kFoundNext = 1;

// Strips spaces but not tabs. The result is a view into the caller's text, so that text must
// outlive it; a text of blanks gives an empty view.
std::u16string_view TrimBlanks(std::u16string_view Text) {
  const size_t first = Text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return Text.substr(first, Text.find_last_not_of(u' ') - first + 1);
}

// Slot counts within the owner's session: handle 2 and slot 5 look up global number 261. Slot 0
// maps to 0, which lies outside the list, and so gives null just as a closed relation does.
TNvxRelation* RelationInSlot(const TNvxRelation& Owner, int32_t Slot) {
  TNvxRelation* relation =
      NvxRelationList().GetRelation(static_cast<int16_t>(Owner.Services().Handle()), static_cast<int16_t>(Slot));
  return relation != nullptr && relation->IsOpen() ? relation : nullptr;
}

// Whether the relation table holds the pair (Owner, Partner) in its two Link
// columns, read record by record: a relation table without a pair index.
TNvxNumberResult FindPairByScan(TNvxRelation& Pairs, int32_t Owner, int32_t Partner) {
  // The scan reads into a row of its own because SetRelationFromText has the new pair waiting in
  // the RecordBuffer of Pairs and appends it after this search.
  std::vector<uint8_t> row(static_cast<size_t>(Pairs.GetRecordSize()));
  for (TNvxNumberResult n = Pairs.FirstRecord(); n.Ok() && n.Value() > 0; n = Pairs.NextRecord(n.Value())) {
    if (const TNvxResult read = Pairs.ReadRecord(n.Value(), row.data()); read.Failed())
      return TNvxNumberResult::From(read);
    int32_t owner = 0, partner = 0;
    // GetLinkField reports a stored 0 as absent, so a row with an empty link matches no pair, not
    // even when Owner is 0.
    if (Pairs.GetLinkField(row.data(), 1, owner) && Pairs.GetLinkField(row.data(), 2, partner) && owner == Owner &&
        partner == Partner)
      return n;
  }
  // Record numbers start at 1, which leaves 0 free to say that the pair is absent.
  return TNvxNumberResult::Value(0);
}

} // namespace

// ---------------------------------------------------------------------------
// Auto-numbers

bool TNvxRelation::GetRecordId(const uint8_t* Record, int32_t& Id) {
  if (!HasRecordIdColumn()) {
    // Callers here that ignore the return value clamp the id to at least 0, so this marker reaches
    // their own callers as 0, "no id".
    Id = INT32_MIN;
    return false;
  }
  Id = ThvMemory::ReadInteger(Record, GetColumnOffset(recordIdColumn_));
  return true;
}

// An id below 1 is written as an empty field. The return value tells whether the table has an id
// column, not whether an id was stored.
bool TNvxRelation::SetRecordId(uint8_t* Record, int32_t Id) {
  if (!HasRecordIdColumn()) return false;
  SetIntegerField(Record, recordIdColumn_, Id < 1, Id);
  return true;
}

// A result of 0 means that no record has this id; ids below 1 and tables without a record-ID index
// get that answer before an index is touched.
TNvxNumberResult TNvxRelation::RecordNoOfId(int32_t Id) {
  if (Id < 1 || recordIdIndexSlot_ == kNvxNoIndexSlot) return TNvxNumberResult::Value(0);
  if (!EnsureIndexOpen(recordIdIndexSlot_)) return TNvxNumberResult::Error(NvxErr::IndexDamaged);
  TNvxIndexFile& index = *GetIndex(recordIdIndexSlot_);
  uint8_t* key = index.GetKeyBuffer(0);
  NvxClearKey(key, index.KeyLength());
  NvxSetKeyRecordNo(key, 0);
  // The id stands at byte 4 of the key. FindNearest overwrites this buffer with the key it stops
  // at, which is why the id is compared again afterwards.
  ThvMemory::WriteInteger(key, 4, Id);
  const int16_t step = index.FindNearest(key);
  if (step < 0) return TNvxNumberResult::FromRaw(step);
  // The search stops at the key at or after the one asked for: with ids 6 and 9 stored, a search
  // for 7 stops at 9, and the comparison turns that into 0.
  if (step != 0 || ThvMemory::ReadInteger(key, 4) != Id) return TNvxNumberResult::Value(0);
  return TNvxNumberResult::Value(std::max(NvxKeyRecordNo(key), 0));
}

TNvxNumberResult TNvxRelation::RecordIdOfRecordNo(int32_t RecordNo) {
  if (!HasRecordIdColumn()) return TNvxNumberResult::Error(NvxErr::NoAutoNumberColumn);
  // The lock lives until the method returns, so it covers both the read into RecordBuffer and
  // taking the id from it. What the buffer held before is lost.
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (const TNvxResult read = ReadRecord(RecordNo, RecordBuffer()); read.Failed()) return TNvxNumberResult::From(read);
  int32_t id = 0;
  GetRecordId(RecordBuffer(), id);
  return TNvxNumberResult::Value(std::max(id, 0));
}

// ---------------------------------------------------------------------------
// Display texts

TNvxResult TNvxRelation::GetLinkDisplayText(int16_t Column, int32_t Id, std::u16string& Text) {
  // Cleared first, so each failure below leaves an empty text instead of the caller's old one.
  Text.clear();
  const TNvxAdlColumnDef* link = GetAdlColumnDef(Column);
  if (link == nullptr) {
    std::string name;
    GetColumnName(Column, name);
    return Fail(NvxErr::WrongColumnType, name);
  }
  // A link column shows a record of its target table. For a relation column the target is the
  // table of pairs, so the text comes from the partner table instead.
  TNvxRelation* target = RelationInSlot(*this, link->ColumnType == ctLink ? link->TargetSlot : link->PartnerSlot);
  if (target == nullptr) return Fail(NvxErr::TableNotFound, link->TargetName);
  if (!target->HasRecordIdColumn()) return Fail(NvxErr::NoAutoNumberColumn, target->Name());
  // A link to a record that is gone shows nothing.
  (void)target->GetIdDisplayText(Id, Text);
  return TNvxResult::Success();
}

// The id comes back for a neighbour as well, so callers must look at Found: 2 for an exact match,
// 1 for a later text, 0 when no key lies at or after the text. Success replaces the contents of
// RecordBuffer.
TNvxNumberResult TNvxRelation::FindByIdDisplayText(std::u16string_view Text, int16_t& Found) {
  Found = 0;
  const uint8_t slot = idDisplayIndexSlot_;
  if (slot == kNvxNoIndexSlot) return TNvxNumberResult::From(Fail(NvxErr::NoAutoNumberColumn, name_));
  if (!EnsureIndexOpen(slot)) return TNvxNumberResult::Error(NvxErr::IndexDamaged);
  TNvxIndexFile& index = *GetIndex(slot);
  uint8_t* searched = index.GetKeyBuffer(0);
  uint8_t* found = index.GetKeyBuffer(1);
  if (TextToKey(slot, Text, searched, kDisplayPartSeparator, 0).Failed())
    return TNvxNumberResult::From(Fail(NvxErr::RecordNotFound, name_));
  // The search runs on a copy because FindNearest changes the key it is given, and KeyFound still
  // needs the original to compare with.
  NvxCopyKey(found, searched, index.KeyLength());
  const int16_t step = index.FindNearest(found);
  if (step < 0) return TNvxNumberResult::FromRaw(step);
  if (step != 0) return TNvxNumberResult::Value(0);
  // Found is set before the record is read, so it can be 2 although the read then fails; callers
  // test for failure first.
  Found = KeyFound(searched, found, index.Description()) ? kFoundExact : kFoundNext;
  if (const TNvxResult read = ReadRecord(NvxKeyRecordNo(found), RecordBuffer()); read.Failed())
    return TNvxNumberResult::From(read);
  int32_t id = 0;
  GetRecordId(RecordBuffer(), id);
  return TNvxNumberResult::Value(std::max(id, 0));
}

// The display index of Target must already be open, since its pointer is used unchecked; both
// callers have just run FindByIdDisplayText, which opens it.
TNvxNumberResult TNvxRelation::AppendDisplayRecord(TNvxRelation& Target, std::u16string_view Text) {
  // A new record of Target whose display columns hold the parts of Text.
  const uint8_t slot = Target.IdDisplayIndexSlot();
  uint8_t* record = Target.RecordBuffer();
  if (const TNvxResult initialised = Target.InitNewRecord(record); initialised.Failed())
    return TNvxNumberResult::From(initialised);
  int32_t id = 0;
  // The id is noted right after initialising so that a later failure can hand it back through
  // ReleaseRecordId.
  Target.GetRecordId(record, id);
  const auto released = [&](TNvxResult Failure) {
    Target.ReleaseRecordId(id);
    return TNvxNumberResult::From(Failure);
  };
  TNvxIndexFile& index = *Target.GetIndex(slot);
  uint8_t* key = index.GetKeyBuffer(0);
  if (const TNvxResult keyed = Target.TextToKey(slot, Text, key, kDisplayPartSeparator, 0); keyed.Failed())
    return released(keyed);
  // The key built from the text serves as carrier: its parts are copied back into the record's
  // columns, and the append then stores that record.
  Target.KeyToRecord(slot, key, record);
  if (const TNvxNumberResult appended = Target.AppendRecord(record, TNvxBlobDataList{}); appended.Failed())
    return released(appended.Status());
  // Read again after the append, so the id returned is the one the record holds at that point.
  Target.GetRecordId(record, id);
  return TNvxNumberResult::Value(std::max(id, 0));
}

// Can add a record to the target table. An empty text or a column without a target gives 0, no
// link.
TNvxNumberResult TNvxRelation::LinkIdOfText(int16_t Column, std::u16string_view Text) {
  const TNvxAdlColumnDef* link = GetAdlColumnDef(Column);
  if (Text.empty() || link == nullptr || link->TargetSlot == 0) return TNvxNumberResult::Value(0);
  TNvxRelation* target = RelationInSlot(*this, link->TargetSlot);
  if (target == nullptr) return TNvxNumberResult::From(Fail(NvxErr::TableNotFound, link->TargetName));
  int16_t found = 0;
  const TNvxNumberResult id = target->FindByIdDisplayText(Text, found);
  // An error goes back without creating anything. With "Meier" stored, the text "Mei" stops at
  // "Meier" as a neighbour, so a new record "Mei" is appended.
  if (id.Failed() || found == kFoundExact) return id;
  return AppendDisplayRecord(*target, Text);
}

// ---------------------------------------------------------------------------
// Relation tables

std::string TNvxRelation::GetRelationTableName(std::string_view ColumnName) {
  // At the OEM level "CustomerOrders" gives "Customer.rel"; at other levels the whole column name
  // is kept.
  const std::string_view base =
      GetLevel() == kNvxOemLevel ? ColumnName.substr(0, std::min(ColumnName.size(), kLevelOneNameLength)) : ColumnName;
  return std::string(base) + std::string(kRelationTableExtension);
}

// Adds the missing pairs and removes none. The method stops at the first error and does not take
// back pairs or partners it has already appended.
TNvxResult TNvxRelation::SetRelationFromText(int16_t Column, std::u16string_view Text) {
  const TNvxAdlColumnDef* relation = GetAdlColumnDef(Column);
  if (relation == nullptr || relation->TargetSlot == 0 || relation->PartnerSlot == 0) return TNvxResult::Success();
  int32_t ownId = 0;
  // Taken before the loop: if the partner table is this same table, the first lookup overwrites
  // RecordBuffer and with it the own record.
  GetRecordId(RecordBuffer(), ownId);
  TNvxRelation* partner = RelationInSlot(*this, relation->PartnerSlot);
  TNvxRelation* pairs = RelationInSlot(*this, relation->TargetSlot);
  if (partner == nullptr || pairs == nullptr) return Fail(NvxErr::TableNotFound, relation->TargetName);
  // The pair index of a relation table: its slot 3, owner then partner.
  constexpr uint8_t kPairSlot = 3;
  if (pairs->HighestIndexSlot() >= kPairSlot && !pairs->EnsureIndexOpen(kPairSlot))
    return TNvxResult::Error(NvxErr::IndexDamaged);
  const TNvxIndexFile* pairIndex = pairs->GetIndex(kPairSlot);
  // The index serves only when its first two parts are columns 1 and 2 in that order; otherwise
  // the slower scan decides.
  const bool searchable = pairIndex != nullptr && pairIndex->IsOpen() &&
                          NvxIndexDescColumn(pairIndex->Description(), 1) == 1 &&
                          NvxIndexDescColumn(pairIndex->Description(), 2) == 2;

  std::u16string_view rest = TrimBlanks(Text);
  while (!rest.empty()) {
    const size_t separator = rest.find(kPartnerSeparator);
    const std::u16string_view item = TrimBlanks(rest.substr(0, separator));
    // For "A / B" the item is "A" and the rest becomes "B"; without a separator the item is the
    // whole rest and the loop ends after it.
    rest = separator == std::u16string_view::npos ? std::u16string_view() : TrimBlanks(rest.substr(separator + 1));
    if (item.empty()) break;

    int16_t found = 0;
    TNvxNumberResult partnerId = partner->FindByIdDisplayText(item, found);
    if (partnerId.Ok() && found != kFoundExact) partnerId = AppendDisplayRecord(*partner, item);
    if (partnerId.Failed()) return partnerId.Status();

    uint8_t* row = pairs->RecordBuffer();
    // The buffer still holds the previous row or one read by a search, so it is zeroed before the
    // two links are set.
    std::fill_n(row, pairs->GetRecordSize(), uint8_t{0});
    pairs->SetLinkField(row, 1, false, ownId);
    pairs->SetLinkField(row, 2, false, partnerId.Value());
    // A pair that is there stays single: found by the pair index, else by a scan.
    const TNvxNumberResult present = searchable ? pairs->FindRecordByKey(row, kPairSlot)
                                                : FindPairByScan(*pairs, ownId, partnerId.Value());
    if (present.Failed()) return present.Status();
    if (present.Value() > 0) continue;
    if (const TNvxNumberResult appended = pairs->AppendRecord(row, TNvxBlobDataList{}); appended.Failed())
      return appended.Status();
  }
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Memos and blobs through a record's column

TNvxNumberResult TNvxRelation::GetBlobSizeOf(const uint8_t* Record, int16_t Column) {
  const int32_t block = GetBlockRef(Record, Column);
  return block == 0 ? TNvxNumberResult::Value(0) : GetBlobSize(Column, block);
}

int32_t TNvxRelation::GetBlobTagOf(const uint8_t* Record, int16_t Column) {
  const int32_t block = GetBlockRef(Record, Column);
  return block == 0 ? 0 : GetBlobTag(Column, block);
}

TNvxNumberResult TNvxRelation::GetMemoSizeOf(const uint8_t* Record, int16_t Column) {
  return GetMemoSize(Column, GetBlockRef(Record, Column));
}

// Reference 0 succeeds with empty data; other values go to ReadBlob, whose result is returned.
TNvxResult TNvxRelation::GetBlobData(const uint8_t* Record, int16_t Column, std::string& Data) {
  Data.clear();
  const int32_t block = GetBlockRef(Record, Column);
  return block == 0 ? TNvxResult::Success() : ReadBlob(Column, block, Data);
}

// Reads only for a block number above 0; otherwise Text stays empty and the call succeeds.
TNvxResult TNvxRelation::GetBlobWideText(const uint8_t* Record, int16_t Column, std::u16string& Text) {
  Text.clear();
  const int32_t block = GetBlockRef(Record, Column);
  return block > 0 ? ReadBlobWide(Column, block, Text) : TNvxResult::Success();
}

// SingleLine and MaxLength matter only when there is a block to read. A reference of 0 or below
// gives an empty text and success.
TNvxResult TNvxRelation::GetMemoText(const uint8_t* Record, int16_t Column, bool SingleLine, int32_t MaxLength,
                                     std::string& Text) {
  Text.clear();
  const int32_t block = GetBlockRef(Record, Column);
  return block > 0 ? ReadMemo(Column, block, Text, SingleLine, MaxLength) : TNvxResult::Success();
}
