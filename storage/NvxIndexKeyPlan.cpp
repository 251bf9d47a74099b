// The order of key parts and of whole keys by their comparison plan.

#include "storage/NvxIndexKeyPlan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/NvxCollateOrder.h"
#include "foundation/NvxDynArray.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "storage/NvxBTree.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexKeyNullOrder.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxServices.h"

namespace {

// A text inside a part: where its bytes start and how many there are.
struct TPartText {
  // Points into the key itself and is not terminated, so it is good only while the key's bytes
  // stay in place.
  const uint8_t* Data;
  // Counts bytes for a ctString part but UTF-16 units for a ctWideString part, whose bytes are
  // twice as many.
  int32_t Length;
};

// The stored length is cut to the part's capacity, so a length byte of 200 in a part with room for
// 20 gives 20 and the comparison stays inside the part. With no length byte, the text is a single
// character, and a zero byte there means empty.
TPartText StringOf(const uint8_t* Part, const TNvxPartOrder& Order) {
  switch (Order.TextLengthBytes) {
    case 0:
      return {Part, Order.TextCapacity == 1 && Part[0] != 0 ? 1 : 0};
    case 1:
      return {Part + 1, std::min<int32_t>(Part[0], Order.TextCapacity)};
    default:
      return {Part + 2, std::min<int32_t>(ThvMemory::ReadWord(Part, 0), Order.TextCapacity)};
  }
}

// The leading word counts units, not bytes, and is cut to the capacity as in StringOf; the units
// start right after it.
TPartText WideStringOf(const uint8_t* Part, const TNvxPartOrder& Order) {
  return {Part + 2, std::min<int32_t>(ThvMemory::ReadWord(Part, 0), Order.TextCapacity)};
}

// UTF-16 units of a part, which may lie at an odd address: then copied.
const char16_t* WideUnits(const TPartText& Text, std::u16string& Scratch) {
  // An even address is read in place, without a copy. The result otherwise points into Scratch and
  // holds until Scratch is next changed.
  if (reinterpret_cast<uintptr_t>(Text.Data) % alignof(char16_t) == 0)
    return reinterpret_cast<const char16_t*>(Text.Data);
  Scratch.resize(static_cast<size_t>(Text.Length));
  std::memcpy(Scratch.data(), Text.Data, static_cast<size_t>(Text.Length) * 2);
  return Scratch.data();
}

int CompareStrings(const TNvxServices& Services, int16_t Level, const TPartText& A, const TPartText& B,
                   TNvxCollateFlags Flags) {
  const auto* a = reinterpret_cast<const char*>(A.Data);
  const auto* b = reinterpret_cast<const char*>(B.Data);
  // At this level neither the services nor Flags have a say in the order.
  if (Level == kNvxOemLevel)
    return NvxCompareOemShort(std::string_view(a, static_cast<size_t>(A.Length)),
                              std::string_view(b, static_cast<size_t>(B.Length)));
  return Services.CompareBuffers(a, b, A.Length, B.Length, Flags);
}

int CompareWideStrings(const TNvxServices& Services, const TPartText& A, const TPartText& B, TNvxCollateFlags Flags) {
  // Two buffers, because both sides may need a copy at the same time. They are kept per thread, so
  // threads do not disturb each other and later calls can reuse the room.
  thread_local std::u16string scratchA, scratchB;
  return Services.CompareWideBuffers(WideUnits(A, scratchA), WideUnits(B, scratchB), A.Length, B.Length, Flags);
}

template <class T>
int Order(T A, T B) {
  // Values that compare neither way count as equal, which a NaN would do against every number;
  // that is why reals go through OrderReals.
  return A < B ? -1 : B < A ? 1 : 0;
}

// Doubles in a total order: NaN after every number.
int OrderReals(long double A, long double B) {
  // A NaN against 1.0 gives 1 - 0 = 1, and two NaNs give 0. Were a NaN equal to every number, 1
  // and 2 would both equal it yet differ from each other, and sorted keys would have no consistent
  // order.
  const bool nanA = std::isnan(A), nanB = std::isnan(B);
  if (nanA || nanB) return int(nanA) - int(nanB);
  return Order(A, B);
}

// The bytes a part of a fixed-size type needs; 0 for texts.
int32_t FixedBytes(uint8_t Type, int16_t Level, int32_t Length) {
  // TNvxPartOrder::Of compares this with the part's length to find parts too short to read. Texts
  // answer 0 because their length is limited by their capacity instead.
  switch (Type) {
    case ctString:
    case ctWideString:
      return 0;
    case ctTime:
      return NvxTimeFieldBytes(Length);
    case kNvxLinkedRecordType:
      return 4;
    default:
      return NvxTypeDefaultSize(Type, Level);
  }
}

// Orders the values alone: the null flag is left to NvxComparePartOrder and the direction to the
// callers that walk the parts. NvxPartComparer picks a comparer for the same types, so a change to
// a type's order here has to be made there as well.
int CompareByType(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                  const TNvxPartOrder& Part) {
  if (Part.Orderless) return 0; // no such part in a valid description
  switch (Part.Form.Type) {
    case ctChar:
    case ctByte:
    case ctBoolean:
    case ctEnum:
      // Compared as unsigned bytes, so 200 comes after 100, and a ctChar orders by its byte value,
      // not by collation.
      return Order(A[0], B[0]);
    case ctString:
      return CompareStrings(Services, Level, StringOf(A, Part), StringOf(B, Part), TNvxCollateFlags::None);
    case ctWideString:
      return CompareWideStrings(Services, WideStringOf(A, Part), WideStringOf(B, Part), TNvxCollateFlags::None);
    case ctSmallInt:
      // The cast brings back the sign: the word 0xFFFF is -1 and orders before 0.
      return Order(static_cast<int16_t>(ThvMemory::ReadWord(A, 0)), static_cast<int16_t>(ThvMemory::ReadWord(B, 0)));
    case ctFloat:
      if (Level == kNvxOemLevel) return OrderReals(ThvMemory::ReadReal48(A, 0), ThvMemory::ReadReal48(B, 0));
      return OrderReals(ThvMemory::ReadDouble(A, 0), ThvMemory::ReadDouble(B, 0));
    case ctTime:
      // The field's length settles how wide the stored time is; a width other than 2 or 4 is read
      // as eight bytes.
      switch (NvxTimeFieldBytes(Part.Form.Length)) {
        case 2:
          return Order(static_cast<int16_t>(ThvMemory::ReadWord(A, 0)),
                       static_cast<int16_t>(ThvMemory::ReadWord(B, 0)));
        case 4:
          return Order(ThvMemory::ReadInteger(A, 0), ThvMemory::ReadInteger(B, 0));
        default:
          return Order(ThvMemory::ReadInt64(A, 0), ThvMemory::ReadInt64(B, 0));
      }
    case ctDate:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      return Order(ThvMemory::ReadInteger(A, 0), ThvMemory::ReadInteger(B, 0));
    case ctTimeStamp:
      // The integer at offset 0 decides first; the one at offset 4 counts only when the first ones
      // are equal.
      if (const int date = Order(ThvMemory::ReadInteger(A, 0), ThvMemory::ReadInteger(B, 0))) return date;
      return Order(ThvMemory::ReadInteger(A, 4), ThvMemory::ReadInteger(B, 4));
    case ctHugeInt:
      return Order(ThvMemory::ReadInt64(A, 0), ThvMemory::ReadInt64(B, 0));
    case ctGuid:
      return CompareGuids(ThvMemory::ReadGuid(A, 0), ThvMemory::ReadGuid(B, 0));
    default: // Memo, Blob, Relation and WideMemo hold nothing to order
      return 0;
  }
}

} // namespace

// Offset and Descending are not set here; they keep their defaults until the caller fills them in.
TNvxPartOrder TNvxPartOrder::Of(const TNvxPartForm& Form, int16_t Level) noexcept {
  TNvxPartOrder part;
  part.Form = Form;
  // A part shorter than its type needs is never read as a value. A linked record needs 4 bytes, so
  // with a length of 3 it is marked here and its values order equal.
  part.Orderless = FixedBytes(Form.Type, Level, Form.Length) > Form.Length;
  if (Form.Type == ctString) {
    part.TextLengthBytes = static_cast<uint8_t>(NvxStringFieldLengthBytes(Form.Length, Form.FlagByte));
    part.TextCapacity = NvxStringFieldCapacity(Form.Length, Form.FlagByte);
  } else if (Form.Type == ctWideString) {
    part.TextLengthBytes = 2;
    part.TextCapacity = NvxWideStringFieldCapacity(Form.Length, Form.FlagByte);
  }
  return part;
}

// The result is for ascending order; callers turn it round for a descending part.
int NvxComparePartOrder(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                        const TNvxPartOrder& Part) {
  const TNvxPartForm& form = Part.Form;
  // Without bytes there is also no flag byte, and reading at Length - 1 would land before the
  // part.
  if (form.Length <= 0) return 0;
  // Wrapped in a lambda so that NvxFlaggedPartOrder can leave the values of a null unread.
  const auto values = [&] { return CompareByType(Services, Level, A, B, Part); };
  if (!(form.FlagByte && form.NullsOrdered)) return values();
  // The flag is the last byte of the part. With flags 0 and 1, level 4 gives -1 whatever the
  // values are; at level 3 the values decide, and the flags give -1 only if those are equal.
  return NvxFlaggedPartOrder(A[form.Length - 1], B[form.Length - 1], Level >= 4, values);
}

// For text parts only: a type other than ctString is read as wide text. The null flag and the
// part's length are not looked at, so the caller has to deal with nulls.
int NvxCompareTextParts(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                        const TNvxPartOrder& Part, TNvxCollateFlags Flags) {
  if (Part.Form.Type == ctString) return CompareStrings(Services, Level, StringOf(A, Part), StringOf(B, Part), Flags);
  return CompareWideStrings(Services, WideStringOf(A, Part), WideStringOf(B, Part), Flags);
}

// ---------------------------------------------------------------------------
// Comparers chosen per part: each the general order of one type, with the
// type switch and the level's forms settled when the plan is made.

namespace {

int Int32Values(const uint8_t* A, const uint8_t* B) { return NvxInt32Order(A, B); }
int ByteValues(const uint8_t* A, const uint8_t* B) { return Order(A[0], B[0]); }
int Int16Values(const uint8_t* A, const uint8_t* B) {
  return Order(static_cast<int16_t>(ThvMemory::ReadWord(A, 0)), static_cast<int16_t>(ThvMemory::ReadWord(B, 0)));
}
int Int64Values(const uint8_t* A, const uint8_t* B) { return Order(ThvMemory::ReadInt64(A, 0), ThvMemory::ReadInt64(B, 0)); }
int DoubleValues(const uint8_t* A, const uint8_t* B) {
  return OrderReals(ThvMemory::ReadDouble(A, 0), ThvMemory::ReadDouble(B, 0));
}
int Real48Values(const uint8_t* A, const uint8_t* B) {
  return OrderReals(ThvMemory::ReadReal48(A, 0), ThvMemory::ReadReal48(B, 0));
}
int StampValues(const uint8_t* A, const uint8_t* B) {
  if (const int date = Int32Values(A, B)) return date;
  return Order(ThvMemory::ReadInteger(A, 4), ThvMemory::ReadInteger(B, 4));
}
int GuidValues(const uint8_t* A, const uint8_t* B) { return CompareGuids(ThvMemory::ReadGuid(A, 0), ThvMemory::ReadGuid(B, 0)); }
// Still useful within FixedPart, where the null flags go on ordering a part whose values cannot be
// ordered.
int NoValues(const uint8_t*, const uint8_t*) { return 0; }

// A part of a fixed-size type with the flag byte's rule of NvxComparePartOrder.
template <int (*Values)(const uint8_t*, const uint8_t*)>
int FixedPart(const TNvxServices&, int16_t Level, const uint8_t* A, const uint8_t* B, const TNvxPartOrder& Part) {
  // Values is a template argument, so each type gets its own function with a direct call to its
  // value order, while all of them share the one signature the plan stores.
  const TNvxPartForm& form = Part.Form;
  if (!(form.FlagByte && form.NullsOrdered)) return Values(A, B);
  return NvxFlaggedPartOrder(A[form.Length - 1], B[form.Length - 1], Level >= 4, [&] { return Values(A, B); });
}

int EmptyPart(const TNvxServices&, int16_t, const uint8_t*, const uint8_t*, const TNvxPartOrder&) { return 0; }

// The number of leading bytes two buffers of Count bytes share, eight at a
// time; a tail shorter than eight is compared as the word that ends them.
[[gnu::always_inline]] inline int32_t SharedBytes(const uint8_t* A, const uint8_t* B, int32_t Count) {
  // Reads eight bytes from At in both buffers, so the caller must have that many left. The memcpy
  // allows odd addresses, and the result is zero exactly when all eight bytes agree.
  const auto differenceAt = [&](int32_t At) {
    uint64_t a, b;
    std::memcpy(&a, A + At, 8);
    std::memcpy(&b, B + At, 8);
    return a ^ b;
  };
  const auto firstDifferent = [](uint64_t Difference) {
    // The first byte in memory is the lowest of the word on a little-endian machine and the
    // highest on a big-endian one, so the zeros are counted from that end. A first difference in
    // byte 2 leaves 16 to 23 zero bits, and dividing by 8 gives 2.
    return (std::endian::native == std::endian::little ? std::countr_zero(Difference) : std::countl_zero(Difference)) /
           8;
  };
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8)
    if (const uint64_t difference = differenceAt(i); difference != 0) return i + firstDifferent(difference);
  if (i == Count) return Count;
  // The last word overlaps bytes already found equal, which cannot produce a false difference.
  // With Count 13 the loop ends at 8 and this reads bytes 5 to 12; a first difference in byte 4 of
  // that word gives 5 + 4 = 9.
  if (Count >= 8) {
    const uint64_t difference = differenceAt(Count - 8);
    return difference == 0 ? Count : Count - 8 + firstDifferent(difference);
  }
  while (i < Count && A[i] == B[i]) ++i;
  return i;
}

// A 4-byte integer type: Date, RecordId, Link, LongInt and linked records.
bool IsInt32Type(uint8_t Type) {
  return Type == ctDate || Type == ctRecordId || Type == ctLink || Type == ctLongInt || Type == kNvxLinkedRecordType;
}

// One unsigned byte that orders alone: no flag byte and nothing after it.
bool IsPlainByte(const TNvxPartOrder& Part) {
  // Descending bytes are left out because CompareBytes hands the whole run to one memcmp, which
  // can only order it ascending.
  const uint8_t type = Part.Form.Type;
  return (type == ctChar || type == ctByte || type == ctBoolean || type == ctEnum) && Part.Form.Length == 1 &&
         !Part.Form.FlagByte && !Part.Orderless && !Part.Descending;
}

} // namespace

// The comparer has to give the same order as NvxComparePartOrder for the same part and level,
// since CompareGeneral orders by that one.
TNvxKeyPlan::TPartCompare NvxPartComparer(const TNvxPartOrder& Part, int16_t Level) noexcept {
  // Comes before the other cases because FixedPart reads the flag at Length - 1, which an empty
  // part does not have.
  if (Part.Form.Length <= 0) return &EmptyPart;
  // The value is too short to read, but null flags still order the part.
  if (Part.Orderless) return &FixedPart<NoValues>;
  switch (Part.Form.Type) {
    case ctChar:
    case ctByte:
    case ctBoolean:
    case ctEnum:
      return &FixedPart<ByteValues>;
    case ctSmallInt:
      return &FixedPart<Int16Values>;
    case ctFloat:
      return Level == kNvxOemLevel ? &FixedPart<Real48Values> : &FixedPart<DoubleValues>;
    case ctTime:
      switch (NvxTimeFieldBytes(Part.Form.Length)) {
        case 2: return &FixedPart<Int16Values>;
        case 4: return &FixedPart<Int32Values>;
        default: return &FixedPart<Int64Values>;
      }
    case ctDate:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      return &FixedPart<Int32Values>;
    case ctTimeStamp:
      return &FixedPart<StampValues>;
    case ctHugeInt:
      return &FixedPart<Int64Values>;
    case ctGuid:
      return &FixedPart<GuidValues>;
    case ctString:
      return &NvxCompareStringParts;
    case ctWideString:
      return &NvxComparePartOrder; // collation costs more than the type switch
    default:
      return &FixedPart<NoValues>;
  }
}

// Keeps the rule of NvxFlaggedPartOrder, written out for texts: at levels 4 and 5 a null decides
// before the texts are read, otherwise the flags only break a tie.
int NvxCompareStringParts(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                          const TNvxPartOrder& Part) {
  const TNvxPartForm& form = Part.Form;
  if (form.Length <= 0) return 0;
  int flags = 0;
  if (form.FlagByte && form.NullsOrdered) {
    const uint8_t flagA = A[form.Length - 1], flagB = B[form.Length - 1];
    flags = int(flagA != 0) - int(flagB != 0);
    if (Level >= 4 && (flagA == 0 || flagB == 0)) return flags;
  }
  if (Part.Orderless) return flags;
  // The common form (one length byte) read in place.
  const auto text = [&Part](const uint8_t* Bytes) {
    return Part.TextLengthBytes == 1 ? TPartText{Bytes + 1, std::min<int32_t>(Bytes[0], Part.TextCapacity)}
                                     : StringOf(Bytes, Part);
  };
  const TPartText a = text(A), b = text(B);
  // With no collation driver the built-in collation is called directly. A driver, or the OEM
  // level, takes the way through CompareStrings.
  const int order = Level == kNvxOemLevel || Services.HasCollationDriver()
                        ? CompareStrings(Services, Level, a, b, TNvxCollateFlags::None)
                        : NvxCollateCompare(reinterpret_cast<const char*>(a.Data), reinterpret_cast<const char*>(b.Data),
                                            a.Length, b.Length, TNvxCollateFlags::None);
  return order != 0 ? order : flags;
}

// ---------------------------------------------------------------------------
// The plan

TNvxKeyPlan::TNvxKeyPlan(std::vector<TNvxPartOrder> Parts, int16_t Level, const void* Columns,
                         uint64_t ColumnsGeneration)
    : level_(Level), columns_(Columns), columnsGeneration_(ColumnsGeneration) {
  parts_.reserve(Parts.size());
  for (const TNvxPartOrder& part : Parts) {
    const TPartCompare compare = NvxPartComparer(part, Level);
    // Marks the parts FirstTextDifference can judge: it takes the first byte as the length and
    // uses the built-in collation. Whether a driver is present is asked at each comparison
    // instead, in CompareByParts.
    const bool collatedText = compare == &NvxCompareStringParts && part.TextLengthBytes == 1 &&
                              part.Form.Length > 0 && !part.Orderless && Level != kNvxOemLevel;
    parts_.push_back({part, compare, collatedText});
  }
  ChooseComparison();
}

// Finds the span of key bytes that the parts cover and picks a shorter comparison for two simple
// shapes of key. For other shapes kind_ and compareKeys_ stay as they were.
void TNvxKeyPlan::ChooseComparison() {
  if (!parts_.empty()) {
    partsStart_ = parts_.front().Order.Offset;
    partsEnd_ = partsStart_;
    for (const TPlannedPart& part : parts_) {
      partsStart_ = std::min(partsStart_, part.Order.Offset);
      // A negative length counts as none, so the span never ends before a part starts. Parts at 4
      // with length 4 and at 8 with length 21 give the span 4 to 29.
      partsEnd_ = std::max(partsEnd_, part.Order.Offset + std::max<int32_t>(part.Order.Form.Length, 0));
    }
  }
  if (parts_.size() == 1) {
    const TNvxPartOrder& part = parts_.front().Order;
    // A null flag or descending order does not rule this out, as CompareSingleInteger handles
    // both.
    if (IsInt32Type(part.Form.Type) && part.Form.Length > 0 && !part.Orderless) {
      kind_ = TKind::SingleInteger;
      compareKeys_ = &CompareSingleInteger;
      return;
    }
  }
  // Unsigned bytes side by side, ascending, order as memcmp orders their run.
  const bool bytes = !parts_.empty() && std::all_of(parts_.begin(), parts_.end(), [&](const TPlannedPart& part) {
    // The pointer difference is the part's index, so parts starting at offset 4 must lie at 4, 5,
    // 6 and so on. A gap or another sequence would make memcmp weigh the bytes differently from
    // the parts.
    return IsPlainByte(part.Order) && part.Order.Offset == parts_.front().Order.Offset + (&part - parts_.data());
  });
  if (bytes) {
    kind_ = TKind::Bytes;
    compareKeys_ = &CompareBytes;
    bytesStart_ = parts_.front().Order.Offset;
    bytesCount_ = static_cast<int32_t>(parts_.size());
  }
}

int TNvxKeyPlan::CompareSingleInteger(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                                      const uint8_t* KeyB) {
  const TNvxPartOrder& part = Plan.parts_.front().Order;
  const int order = FixedPart<Int32Values>(Services, Plan.level_, KeyA + part.Offset, KeyB + part.Offset, part);
  // Turning the sign round also turns the nulls round: where they come first ascending, they come
  // last descending.
  return part.Descending ? -order : order;
}

bool TNvxKeyPlan::IntegerKeyOrder(TNvxIntegerKeyOrder& Order) const noexcept {
  // Order is left untouched when the key is not a single integer, so the caller must check the
  // result before using it.
  if (kind_ != TKind::SingleInteger) return false;
  const TNvxPartOrder& part = parts_.front().Order;
  const TNvxPartForm& form = part.Form;
  // A part at offset 4 with length 5 and an ordered flag gives Offset 4 and a flag at 4 + 5 - 1 =
  // 8; -1 stands for no flag to look at.
  Order.Offset = part.Offset;
  // FixedPart's rule of the flag byte; the record number leads the key.
  Order.FlagAt = form.FlagByte && form.NullsOrdered ? part.Offset + form.Length - 1 : -1;
  Order.Tie = 0;
  Order.NullsFirst = level_ >= 4;
  Order.Descending = part.Descending;
  return true;
}

int TNvxKeyPlan::CompareBytes(const TNvxKeyPlan& Plan, const TNvxServices&, const uint8_t* KeyA,
                              const uint8_t* KeyB) {
  const int order = std::memcmp(KeyA + Plan.bytesStart_, KeyB + Plan.bytesStart_, static_cast<size_t>(Plan.bytesCount_));
  // memcmp promises only the sign of its result; this brings it to -1, 0 or 1.
  return (order > 0) - (order < 0);
}

namespace {

// NvxCompareStringParts's order of two texts of one length byte under the
// built-in collation, read off the first byte At in which the parts differ:
// 0 where the full comparison must decide (a null at levels 4 and 5, a
// difference past the texts, characters of equal primary value).
int FirstTextDifference(int16_t Level, const uint8_t* A, const uint8_t* B, const TNvxPartOrder& Part, int32_t At) {
  static const TNvxCollateKeys& keys = NvxCollateKeys(TNvxCollateFlags::None);
  const TNvxPartForm& form = Part.Form;
  // The texts of a null must not decide here, so the part's own comparer gets it.
  if (form.FlagByte && form.NullsOrdered && Level >= 4 && (A[form.Length - 1] == 0 || B[form.Length - 1] == 0))
    return 0;
  // B's length is needed only when At is 0; a later At means that the length bytes agree.
  const int32_t lengthA = std::min<int32_t>(A[0], Part.TextCapacity);
  if (At > 0) {
    // Equal lengths: the characters before At agree.
    if (At > lengthA) return 0;
  } else {
    // The lengths differ: the first character that differs within both.
    const int32_t common = std::min(lengthA, std::min<int32_t>(B[0], Part.TextCapacity));
    // Character n of the text lies at byte n of the part, counted from 1. For "abc" against
    // "abdxy" the common length is 3 and two characters agree, so At is 3 and c is compared with
    // d. A text that begins the other one puts At past common and leaves the decision to the full
    // comparison.
    At = 1 + SharedBytes(A + 1, B + 1, common);
    if (At > common) return 0;
  }
  return NvxCollateFirstDifference(keys, static_cast<char>(A[At]), static_cast<char>(B[At]));
}

} // namespace

int TNvxKeyPlan::CompareByParts(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                                const uint8_t* KeyB) {
  // Every comparer reads its part's bytes alone, and equal bytes order equal:
  // the parts that lie wholly before the first byte that differs are passed.
  const int32_t agreeing =
      Plan.partsStart_ + SharedBytes(KeyA + Plan.partsStart_, KeyB + Plan.partsStart_, Plan.partsEnd_ - Plan.partsStart_);
  if (agreeing == Plan.partsEnd_) return 0;
  for (const TPlannedPart& part : Plan.parts_) {
    const int32_t offset = part.Order.Offset;
    // Judged by each part's own end, so it holds whatever order the parts lie in. With parts at 4
    // to 8 and 8 to 29 and the first difference at 10, the first part is passed and the second is
    // entered at its byte 2.
    if (offset + part.Order.Form.Length <= agreeing) continue;
    int order = 0;
    // The shortcut needs the part's bytes before the difference to be known equal. A part that
    // starts after the difference, reached when an earlier part differed in bytes but ordered
    // equal, has no such guarantee and is compared in full.
    if (part.CollatedText && offset <= agreeing && !Services.HasCollationDriver())
      order = FirstTextDifference(Plan.level_, KeyA + offset, KeyB + offset, part.Order, agreeing - offset);
    // Zero from the shortcut means undecided, not equal, so the full comparer still has to run.
    if (order == 0) order = part.Compare(Services, Plan.level_, KeyA + offset, KeyB + offset, part.Order);
    if (order != 0) return part.Order.Descending ? -order : order;
  }
  return 0;
}

// Goes through every part by the type switch, with neither the chosen comparers nor the skipping
// of equal bytes; the first part that differs decides.
int TNvxKeyPlan::CompareGeneral(const TNvxServices& Services, const uint8_t* KeyA, const uint8_t* KeyB) const {
  for (const TPlannedPart& part : parts_) {
    const int order = NvxComparePartOrder(Services, level_, KeyA + part.Order.Offset, KeyB + part.Order.Offset, part.Order);
    if (order != 0) return part.Order.Descending ? -order : order;
  }
  return 0;
}

// Data must be a TNvxPlannedKeyCompare whose plan and services are still alive. State is written
// only when all parts order equal.
bool TNvxPlannedKeyCompare::KeysBefore(void* Data, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& State, void*) {
  const auto& planned = *static_cast<const TNvxPlannedKeyCompare*>(Data);
  if (const int parts = planned.Plan->Compare(*planned.Services, KeyA, KeyB); parts != 0) return parts < 0;
  State = 0;
  // The record number at the head of the key breaks the tie as a signed integer, so keys with
  // equal parts from different records still have a definite order, and a key is never before
  // itself.
  return ThvMemory::ReadInteger(KeyA, 0) < ThvMemory::ReadInteger(KeyB, 0);
}
