// A cursor's order, its master link and key searches through the engine
// interface.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "platform/PathResolve.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"

namespace {

// Negative, to stand apart from the index numbers that NvxCursorGetAccessPath returns on an index
// path.
constexpr int16_t kPhysicalOrderNumber = -1;
constexpr int16_t kMarkedOrderNumber = -2;

// Searches the index IndexName of the cursor's table for Key (its key
// buffer filled by FillKey): the record number, 0 when none. The index and
// the key buffer are the cursor's, kept from one search to the next.
template <class TFillKey>
int32_t SearchIndex(TNvxCursor& Cursor, const char* IndexName, uint8_t* Exact, TFillKey&& FillKey) {
  TNvxRelation& relation = Cursor.Relation();
  const TNvxResult found = Cursor.SearchIndexSlot(NvxArgText(IndexName));
  // An unknown name and an index that won't open give the same answer. The test of found comes
  // first, since its value is a slot only on success.
  if (found.Failed() || !relation.EnsureIndexOpen(static_cast<uint8_t>(found.Value())))
    return NvxApiRaw(TNvxApiCode::NoIndex);
  const auto slot = static_cast<uint8_t>(found.Value());
  TNvxIndexFile& index = *relation.GetIndex(slot);
  // Key lengths differ between indexes, so the buffer is asked for anew with the length of this
  // one.
  const std::span<uint8_t> key = Cursor.SearchKeyBuffer(static_cast<size_t>(index.KeyLength()) + 8);
  // A key that can't be built ends the search before the seek, and *Exact keeps what the caller
  // put there.
  if (const TNvxResult filled = FillKey(relation, slot, index, key.data()); filled.Failed()) return filled.Raw();
  // Exact works both ways: a nonzero value asks for an exact match, and after the seek it holds 1
  // or 0 as SeekKey left the flag. A null pointer asks for an inexact search and gets no report.
  bool exact = Exact != nullptr && *Exact != 0;
  const TNvxNumberResult reached = Cursor.Accessor().SeekKey(slot, key, exact);
  if (Exact != nullptr) *Exact = exact ? 1 : 0;
  return reached.Raw();
}

// The value of a search text that is a plain integer (a minus, then one to
// nine decimal digits) for an index whose one part is a LongInt column: the
// key built from it is the one the text makes. None for any other text or
// index, which the text conversion takes.
std::optional<int32_t> PlainIntegerSearch(TNvxRelation& Relation, const TNvxIndexFile& Index,
                                          std::u16string_view Text) {
  const std::span<const uint8_t> desc = Index.Description();
  // Only an index made of a single part can take a lone integer; expressions and indexes of
  // several parts go to TextToKey.
  if (NvxIndexDescIsExpression(desc) || NvxIndexPartCount(desc) != 1) return std::nullopt;
  // Parts are counted from 1, so this is the only one.
  const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(desc, 1));
  if (part.Kind != TNvxKeyPart::TKind::Column) return std::nullopt;
  const TNvxColumnDef* column = Relation.GetColumnDef(static_cast<int16_t>(part.Number));
  if (column == nullptr || column->ColumnType != ctLongInt) return std::nullopt;
  // The test for empty text has to come first, because front() on an empty view is undefined.
  const bool negative = !Text.empty() && Text.front() == u'-';
  const std::u16string_view digits = Text.substr(negative ? 1 : 0);
  // Nine digits reach at most 999999999, which fits int32_t, so neither the loop nor the negation
  // can overflow. A lone minus leaves no digits and is refused here; longer numbers are left to
  // the text conversion.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (const char16_t digit : digits) {
    if (digit < u'0' || digit > u'9') return std::nullopt;
    // For "-42" value goes 0, 4, 42 and is returned as -42. Leading zeros count towards the nine
    // digits: "007" gives 7.
    value = value * 10 + (digit - u'0');
  }
  return negative ? -value : value;
}

} // namespace

int16_t NvxCursorSetIndex(int16_t Cursor, const char* Name, uint8_t UseMarks) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Whatever nonzero value UseMarks has counts as true.
    return NvxCursorResultRaw(cursor.SetIndexByName(NvxArgText(Name), UseMarks != 0));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetIndex(Cursor, Name, UseMarks); }));
}

int16_t NvxCursorGetAccessPath(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    const TNvxAccessor& accessor = cursor.Accessor();
    switch (accessor.PathKind()) {
    case kNvxPhysicalPath: return kPhysicalOrderNumber;
    case kNvxMarkedPath: return kMarkedOrderNumber;
    case kNvxIndexPath: return accessor.IndexNo();
    default: return NvxApiRaw(TNvxApiCode::Unspecified);
    }
  }, NvxOnServer16(TNvxRemoteCommand::CursorGetAccessPath, Cursor));
}

int16_t NvxCursorGetAccessPathName(int16_t Cursor, char* Buffer, int32_t Maximum) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    const TNvxAccessor& accessor = cursor.Accessor();
    std::string name;
    if (accessor.PathKind() == kNvxPhysicalPath) {
      name = TNvxCursor::kPhysicalOrderName;
    } else if (accessor.PathKind() == kNvxMarkedPath) {
      // The two built-in orders have no index file, so they answer with fixed names.
      name = TNvxCursor::kMarkedOrderName;
    } else if (TNvxIndexFile* index = cursor.Relation().GetIndex(accessor.IndexNo()); index != nullptr) {
      // An index order is named by its file without the directory: D:\data\name.ext gives
      // name.ext. When GetIndex returns null, name stays empty and the empty text is copied.
      const std::string path = NvxWideToAnsi(index->FileName());
      name = platform::ExtractFileName(path);
    }
    NvxCopyToBuffer(name, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetAccessPathName(Cursor, Buffer, Maximum); }));
}

int16_t NvxCursorSetSortIndex(int16_t Cursor, const char* IndexName) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    return NvxCursorResultRaw(cursor.SetOrder(NvxArgText(IndexName)));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetSortIndex(Cursor, IndexName); }));
}

int16_t NvxCursorSortMarks(int16_t Cursor, const char* Description) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // It is the cursor's own mark list that is handed over for sorting, and the result of the sort
    // is returned as it is.
    return cursor.Relation().SortBookmarks(NvxArgText(Description), cursor.Marks()).Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSortMarks(Cursor, Description); }));
}

int16_t NvxCursorSetLink(int16_t Cursor, int16_t Master, int32_t MasterRecord, const char* Link, const char* Order) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // A local cursor can only be linked to a master that is a local cursor as well, so other kinds
    // of handle are refused before SetLink is called.
    if (NvxCursorKind(Master) != kNvxLocalObject) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    // Mind the order of the arguments: this function takes Link before Order, while
    // TNvxCursor::SetLink takes Order before Link. Both are texts, so a swap would still compile.
    const TNvxResult linked =
        cursor.SetLink(static_cast<uint16_t>(Master), MasterRecord, NvxArgText(Order), NvxArgText(Link));
    // Whatever made SetLink fail, the caller sees BadEquateJoin.
    return linked.Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::BadEquateJoin);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorSetLink(Cursor, Master, MasterRecord, Link, Order);
  }));
}

int32_t NvxCursorSearchKey(int16_t Cursor, const char* IndexName, const char16_t* Key, uint8_t* Exact) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // SearchIndex calls this filler once the index is open and the buffer sized, so Index and
    // Buffer can be used at once.
    return SearchIndex(cursor, IndexName, Exact, [&](TNvxRelation& Relation, uint8_t Slot, TNvxIndexFile& Index, uint8_t* Buffer) {
      const std::u16string_view text = NvxArgText(Key);
      // A plain integer goes into the key as a value and skips the text conversion.
      // PlainIntegerSearch accepts only texts for which both ways make the same key, so the choice
      // doesn't change what is found.
      if (const std::optional<int32_t> value = PlainIntegerSearch(Relation, Index, text)) {
        std::array<TNvxVariant, 1> values;
        values[0].SetInteger(*value);
        return Relation.BuildKeyFromValues(Slot, values, Buffer, 1);
      }
      // The comma separates the values of the index parts, so "10,20" supplies two.
      return Relation.TextToKey(Slot, text, Buffer, u',', 1);
    });
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSearchKey(Cursor, IndexName, Key, Exact); }));
}

int32_t NvxCursorSearchRecordKey(int16_t Cursor, const char* IndexName, const uint8_t* Record, int32_t Size,
                                 uint8_t* Exact) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // BuildKey gets the bare pointer without a size, so a block shorter than the table's record
    // would be read past its end. A longer block is accepted.
    if (Record == nullptr || Size < cursor.Relation().GetRecordSize()) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    return SearchIndex(cursor, IndexName, Exact, [&](TNvxRelation& Relation, uint8_t, TNvxIndexFile& Index, uint8_t* Buffer) {
      // The caller's block brings no record number with it, so the key is given 1 in the argument
      // where CompareInIndex passes kSameRecordNo.
      return Relation.BuildKey(Record, Index.Description(), Buffer, 1);
    });
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorSearchRecordKey(Cursor, IndexName, Record, Size, Exact);
  }));
}

int32_t NvxCursorLookupLink(int16_t Cursor, int16_t Column, const char16_t* Text, int16_t* Match) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // Starts at 0, so that Match has a defined value even if the lookup leaves found alone; it is
    // written whether or not the lookup succeeded.
    int16_t found = 0;
    const TNvxCursorNumber id = cursor.LinkLookup(Column, NvxArgText(Text), found);
    if (Match != nullptr) *Match = found;
    return id.Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorLookupLink(Cursor, Column, Text, Match); }));
}
