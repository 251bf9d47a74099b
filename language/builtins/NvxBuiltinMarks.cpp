// Group 203: the accessor's marked-record list, one record at a time or
// exchanged with an Integer, Real or Bit array.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "foundation/NvxBitArray.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/variables/NvxVarsVariables.h"

namespace {

using NvxBuiltinArgument::kNext;
// Results of the mark-array members (values, not errors).
constexpr int64_t kWrongElements = 44;
// Handed back as the value by MarkArray. Unlike a call to Fail, a result of this kind leaves the
// program running, so the caller has to test for it.
constexpr int64_t kTableNotFound = 88;

// ---- one record

void IsMark(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t recordNo = 0;
  if (!Call.Call().Integer(kNext, recordNo) || !Call.Call().Close()) return;
  // The value is the record number itself until the call may act; only then does the 1 or 0 of the
  // real answer replace it.
  Value.SetInteger(recordNo);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // The range is tested before the cast, since 4294967301 would narrow to 5 and report the mark of
  // record 5.
  const bool marked = recordNo > 0 && recordNo <= INT32_MAX && accessor->Marks().IndexOf(static_cast<int32_t>(recordNo)) >= 0;
  Value.SetInteger(marked ? 1 : 0);
}

// 12 SetMark marks a record once; 13 DelMark removes its mark.
void SetOrDelMark(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t recordNo = 0;
  if (!Call.Call().Integer(kNext, recordNo) || !Call.Call().Close()) return;
  // Nothing below changes the value again, so the result is the record number whether or not a
  // mark was set or removed, also for a number out of range.
  Value.SetInteger(recordNo);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr || recordNo < 1 || recordNo > INT32_MAX) return;
  TNvxBookmarkList& marks = accessor->Marks();
  const auto record = static_cast<int32_t>(recordNo);
  // The IndexOf test keeps a record from entering the list twice, which a single Remove on a later
  // DelMark relies on.
  if (Call.Number() == 13) marks.Remove(record);
  else if (marks.IndexOf(record) < 0) marks.Add(record);
}

void DelMarks(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  // 0 stands when the call may not act or has no accessor. The 1 below reports that a list was
  // cleared, even one that was already empty.
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  if (TNvxAccessor* accessor = Call.RequireAccessor()) {
    accessor->Marks().Clear();
    Value.SetInteger(1);
  }
}

void NMarks(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  // LiveCount is also what NvxMarkSet reserves by, and it is read at the moment of the call, so no
  // count is kept here.
  if (TNvxAccessor* accessor = Call.RequireAccessor()) Value.SetInteger(accessor->Marks().LiveCount());
}

void SortMark(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string definition;
  if (!Call.Call().Text(kNext, definition) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  // The definition goes to the accessor as ANSI text, and the value becomes 1 only if
  // SucceededAsEngine accepts the outcome of the sort.
  if (accessor != nullptr && Call.SucceededAsEngine(accessor->SortMarks(NvxWideToAnsi(definition))))
    Value.SetInteger(1);
}

// ---- arrays

// The array's record numbers added to the marks, each once.
void AddArrayToMarks(const TNvxArrayVariable& Array, TNvxBookmarkList& Marks) {
  // The array's numbers go into a list of their own first, because they may repeat each other or
  // repeat marks already set.
  TNvxBookmarkList found(16);
  Array.AddToMarks(found);
  // The set starts with the existing marks and grows with each number added, so insert reports
  // true only for a number not seen before. With marks 3 and 7 and an array giving 7, 9, 9, only
  // one 9 is added.
  std::unordered_set<int32_t> marked = NvxMarkSet(Marks);
  for (int32_t at = found.FirstIndex(); at >= 0; at = found.NextIndex(at))
    if (marked.insert(found.Items(at)).second) Marks.Add(found.Items(at));
}

// The mark-array check: 0 for an array of Integer, Real or Bit elements, 51
// for a variable that is no array, 44 (with the kinds in ErrorText) otherwise.
int64_t CheckMarkArray(TNvxTableCall& Call, uint16_t Number, TNvxArrayVariable*& Array) {
  // Array is null only together with the result 51. With 44 it points to the array of the wrong
  // kind, so callers must go by the result and not by the pointer.
  Array = Call.ArrayOf(Number);
  if (Array == nullptr) return NvxErr::ArrayExpected;
  const uint16_t kind = Array->ValueType;
  if (kind == kEasyTypeInteger || kind == kEasyTypeReal || kind == kEasyTypeBit) return 0;
  Call.Call().Solver().ErrorText = EasyTypeName(kind) + u" -> " + EasyTypeName(kEasyTypeInteger) + u"/" +
                                   EasyTypeName(kEasyTypeReal) + u"/" + EasyTypeName(kEasyTypeBit);
  return kWrongElements;
}

// 54: Integer and Real elements that are marked record numbers become -1,
// up to the first element of 0.
void UnmarkArray(TNvxArrayVariable& Array, const TNvxBookmarkList& Marks) {
  // The loop below steps through elements of 8 bytes, which Bit arrays do not have, and without
  // storage there is nothing to change.
  if (!Array.HasStorage() || Array.ValueType == kEasyTypeBit) return;
  const std::unordered_set<int32_t> marked = NvxMarkSet(Marks);
  std::vector<uint8_t>& bytes = Array.Storage()->Bytes();
  const bool real = Array.ValueType == kEasyTypeReal;
  // Elements are copied in and out with memcpy because the storage is a plain byte vector. With 5
  // marked, the elements 5, 8, 0, 5 become -1, 8, 0, 5: the 0 ends the walk before the last 5.
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    int64_t number = 0;
    if (real) {
      double element = 0;
      std::memcpy(&element, bytes.data() + at, 8);
      if (element == 0.0) break;
      // A real is rounded to the nearest record number, so 6.6 looks up 7. Values outside the
      // 32-bit range, and NaN, become 0 before llround could meet them. An element such as 0.4
      // also rounds to 0 but does not end the loop, as only an exact 0.0 does.
      number = element > INT32_MIN && element < INT32_MAX ? static_cast<int64_t>(std::llround(element)) : 0;
      if (marked.count(static_cast<int32_t>(number)) == 0) continue;
      const double unmarked = -1.0;
      std::memcpy(bytes.data() + at, &unmarked, 8);
    } else {
      std::memcpy(&number, bytes.data() + at, 8);
      if (number == 0) break;
      if (number > INT32_MAX || marked.count(static_cast<int32_t>(number)) == 0) continue;
      const int64_t unmarked = -1;
      std::memcpy(bytes.data() + at, &unmarked, 8);
    }
  }
}

// 49 PutMarks, 50 GetMarks, 53 AndMarks, 54 NotMarks.
void MarkArray(TNvxTableCall& Call, TNvxVariant& Value) {
  uint16_t number = 0;
  if (!Call.Call().WholeVariable(kNext, number) || !Call.Call().Close()) return;
  TNvxArrayVariable* array = nullptr;
  const int64_t checked = CheckMarkArray(Call, number, array);
  const bool get = Call.Number() == 50;
  // While the call may not act, GetMarks shows 0 and the other members show the result of the
  // check. Once it may act, a failed check is the value for all four.
  Value.SetInteger(get ? 0 : checked);
  if (!Call.Call().MayAct()) return;
  if (checked != 0) return Value.SetInteger(checked);
  // The relation is tested first, so a missing table ends in the value 88 below; only GetMarks
  // leaves ErrorText alone in that case.
  TNvxAccessor* accessor = Call.Relation() != nullptr ? Call.Accessor() : nullptr;
  if (accessor == nullptr) {
    if (!get) Call.Call().Solver().ErrorText = Call.SlotText();
    return Value.SetInteger(kTableNotFound);
  }
  TNvxBookmarkList& marks = accessor->Marks();
  Value.SetInteger(0);
  switch (Call.Number()) {
  case 49:
    // A Bit array replaces the marks, while Integer and Real arrays add to those already set.
    if (array->ValueType == kEasyTypeBit) marks.Clear();
    return AddArrayToMarks(*array, marks);
  case 50: {
    // FromMarks reports an error as a negative number; Fail takes it positive.
    const int16_t result = array->FromMarks(marks);
    if (result < 0) Call.Call().Fail(static_cast<int16_t>(-result));
    return;
  }
  case 53: {
    // The marks are cut down to those also in the array: marks 2, 5, 9 and an array of 5, 9, 11
    // leave 5 and 9. The 11 is not added.
    TNvxBookmarkList kept(16);
    array->AddToMarks(kept);
    const std::unordered_set<int32_t> keep = NvxMarkSet(kept);
    std::vector<int32_t> dropped;
    for (int32_t at = marks.FirstIndex(); at >= 0; at = marks.NextIndex(at))
      if (keep.count(marks.Items(at)) == 0) dropped.push_back(marks.Items(at));
    // Removal waits until the walk is over, so that FirstIndex and NextIndex never run over a list
    // that is changing.
    for (const int32_t record : dropped) marks.Remove(record);
    return;
  }
  default:
    // The order matters: UnmarkArray looks up the old marks, so the list may be cleared only after
    // it, and is then rebuilt from the changed array.
    UnmarkArray(*array, marks);
    marks.Clear();
    return AddArrayToMarks(*array, marks);
  }
}

// 60: the marks become the records a full-text search through the word
// index in IndexTable finds. A failed search leaves the marks as they were.
void MarkTable(TNvxTableCall& Call, TNvxVariant& Value) {
  TNvxBuiltinCall& call = Call.Call();
  int64_t indexTable = 0, mask = 0;
  std::u16string searched, extraChars, operators;
  if (!call.Integer(kNext, indexTable) || !call.Text(kNext, searched) || !call.Text(kNext, extraChars, false) ||
      !call.Text(kNext, operators, false) || !call.Integer(kNext, mask, false))
    return;
  std::array<int16_t, 10> links{};
  for (int16_t& link : links) {
    int64_t number = 0;
    if (!call.Integer(kNext, number, false)) return;
    // Clamping keeps the sign of a number too large for 16 bits: 40000 becomes 32767, where a
    // plain cast would give -25536.
    link = static_cast<int16_t>(std::clamp<int64_t>(number, INT16_MIN, INT16_MAX));
  }
  if (!call.Close()) return;
  Value.SetInteger(0);
  if (!call.MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // A second table call on the index table's number checks that it leads to a relation before any
  // search starts.
  if (TNvxTableCall(call, Call.Number(), indexTable).Relation() == nullptr)
    return call.Fail(NvxErr::InvalidParameterValue, u"2");
  // One bit is the least size, so a table without records still gives the search a valid array.
  TNvxBitArray found(std::max<int32_t>(1, accessor->Relation().GetRecordCount()), true);
  const int32_t result = NvxFulltextSearch(accessor->SessionHandle(), accessor->Slot(),
                                           static_cast<TNvxRltnIdx>(indexTable), searched, found,
                                           static_cast<uint16_t>(mask), links, operators, extraChars);
  if (result >= 0) accessor->Marks().AssignBits(found);
  // A negative result is handed to the program as the value too; no error is raised for it.
  Value.SetInteger(result);
}

// Run gets no number of its own, so a function listed under several numbers tells them apart by
// Call.Number().
struct TMarkMember {
  uint8_t Number;
  void (*Run)(TNvxTableCall&, TNvxVariant&);
};

// MarkArray treats whatever is not 49, 50 or 53 as NotMarks, so a further number listed with it
// needs its own case there.
constexpr TMarkMember kMarkMembers[] = {
    {11, IsMark},    {12, SetOrDelMark}, {13, SetOrDelMark}, {14, DelMarks},  {15, NMarks},
    {35, SortMark},  {49, MarkArray},    {50, MarkArray},    {53, MarkArray}, {54, MarkArray},
    {60, MarkTable},
};

} // namespace

// True means that the number belongs to this group of members, not that the member succeeded. On
// false, Value is untouched and the caller can look elsewhere.
bool NvxEvalMarkMember(TNvxTableCall& Call, TNvxVariant& Value) {
  for (const TMarkMember& member : kMarkMembers) {
    if (member.Number != Call.Number()) continue;
    member.Run(Call, Value);
    return true;
  }
  return false;
}

// Gives quick membership tests where IndexOf would search the list for every record. The order of
// the marks is lost and repeats fall together, so it cannot stand in for the list itself.
std::unordered_set<int32_t> NvxMarkSet(const TNvxBookmarkList& Marks) {
  std::unordered_set<int32_t> set;
  set.reserve(static_cast<size_t>(Marks.LiveCount()));
  for (int32_t at = Marks.FirstIndex(); at >= 0; at = Marks.NextIndex(at)) set.insert(Marks.Items(at));
  return set;
}
