// Keys of a relation's indexes: building a key from a record, and the order
// every index and every sort of keys follows.
//
// A part is built the way the index will compare it: a column part is the
// column's bytes when type and size agree, otherwise the column's value
// written in the part's own form; expression and variable parts are values
// written with a trailing null-flag byte. The comparison reads each part in
// that same form, so a part shorter than its column never mixes two forms.

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDynArray.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

namespace {

// ctChar does not count as text here, so CompareParts compares such a part by its bytes.
bool IsTextType(uint8_t Type) { return Type == ctString || Type == ctWideString; }

// A column stored as a key part of Type and Length holds: its bytes are the
// part's (the key takes a copy of them unless carets are swapped).
bool StoredInPartForm(const TNvxColumnDef& Column, uint8_t Type, int16_t Length) {
  return Column.ColumnType == Type && Column.Size == Length;
}

// Swaps the parts of a text value around its "^" when the session asks for it.
void SwapCaretsOf(TNvxVariant& Value, const TNvxServices& Services) {
  // Values that are not strings pass unchanged. Callers convert first, so a value that becomes
  // text on conversion is swapped as well.
  if (Services.SwapCaretText == 0 || Value.Kind() != kNvxVarString) return;
  std::u16string text = Value.Text();
  NvxSwapCaretPartsW(text);
  Value.SetString(std::move(text));
}

} // namespace

// ---------------------------------------------------------------------------
// Forms, order and bounds of parts

TNvxPartForm NvxPartForm(const TNvxKeyPart& Part, const TNvxColumnDef* Column) noexcept {
  // Building, comparing and bounding a part all depend on this form; if they disagreed about the
  // length or the flag byte, keys would be read differently from how they were written.
  TNvxPartForm form;
  form.Type = Part.Type;
  // Only a column part can have ordered nulls, and only when its column has a null flag. An
  // unknown column gives a form without a flag.
  if (Part.Kind == TNvxKeyPart::TKind::Column) {
    form.Length = Part.Length;
    form.FlagByte = Column != nullptr && Column->HasNullFlag();
    form.NullsOrdered = form.FlagByte;
  } else if (Part.Kind == TNvxKeyPart::TKind::Unbound) {
    form.Length = Part.Length;
  } else {
    // The flag is the last byte of the form's length, so this limit also decides where the flag
    // lies. Expression and variable parts have the flag byte, but NullsOrdered is not set for
    // them.
    form.Length = std::min<int16_t>(Part.Length, kNvxExpressionPartLength);
    form.FlagByte = true;
  }
  return form;
}

// Works out the part's order anew on each call. KeyPlanOf keeps the same orders with the index for
// repeated comparisons.
int NvxComparePartValues(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                         const TNvxPartForm& Form) {
  return NvxComparePartOrder(Services, Level, A, B, TNvxPartOrder::Of(Form, Level));
}

// Writes the lowest or highest value that a part of this form can hold, as a bound for keys. Part
// must have room for Form.Length bytes.
void NvxWritePartExtreme(uint8_t* Part, int16_t Level, const TNvxPartForm& Form, bool Highest) {
  // Without this test a length of 0 would put the flag byte in front of the part.
  if (Form.Length <= 0) return;
  std::memset(Part, 0, static_cast<size_t>(Form.Length));
  // The flag is 1 for a value and 0 for a null. It is set before the value, which must therefore
  // fit in the bytes ahead of it.
  if (Form.FlagByte) Part[Form.Length - 1] = Highest ? 1 : 0;
  // A nullable ctLongInt part of 5 bytes at level 4 has five zero bytes as its lowest bound, not
  // INT32_MIN, because the null comes before every number.
  if (!Highest && Form.FlagByte && Form.NullsOrdered && Level >= 4) return; // null orders first
  // A part without an order has no extremes, so its value stays zero in both bounds.
  if (TNvxPartOrder::Of(Form, Level).Orderless) return;
  switch (Form.Type) {
    case ctChar:
    case ctByte:
    case ctBoolean:
    case ctEnum:
      Part[0] = Highest ? 0xFF : 0;
      break;
    case ctString:
      if (Highest) {
        // The capacity takes the flag byte into account, so the high text does not run over it.
        // The lowest bound needs no write, as the part is already zeroed.
        const int32_t capacity = NvxStringFieldCapacity(Form.Length, Form.FlagByte);
        NvxWriteStringField(Part, {0, Form.Length, Level, Form.FlagByte}, false, TNvxServices::HighString(capacity));
      }
      break;
    case ctWideString:
      if (Highest) {
        const int32_t capacity = NvxWideStringFieldCapacity(Form.Length, Form.FlagByte);
        NvxWriteWideStringField(Part, {0, Form.Length, Level, Form.FlagByte}, false,
                                TNvxServices::HighWideString(capacity));
      }
      break;
    case ctSmallInt:
      // Read as signed words, these are 32767 and -32768.
      ThvMemory::WriteWord(Part, 0, Highest ? 0x7FFF : 0x8000);
      break;
    case ctTime:
      // The width of a time follows from the part's length: 2 or 4 bytes, and 8 for anything else.
      switch (NvxTimeFieldBytes(Form.Length)) {
        case 2:
          ThvMemory::WriteWord(Part, 0, Highest ? 0x7FFF : 0x8000);
          break;
        case 4:
          ThvMemory::WriteInteger(Part, 0, Highest ? INT32_MAX : INT32_MIN);
          break;
        default:
          ThvMemory::WriteInt64(Part, 0, Highest ? INT64_MAX : INT64_MIN);
          break;
      }
      break;
    case ctDate:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      ThvMemory::WriteInteger(Part, 0, Highest ? INT32_MAX : INT32_MIN);
      break;
    case ctTimeStamp:
      // Both halves get the same extreme, so the bound holds whichever half is compared first.
      ThvMemory::WriteInteger(Part, 0, Highest ? INT32_MAX : INT32_MIN);
      ThvMemory::WriteInteger(Part, 4, Highest ? INT32_MAX : INT32_MIN);
      break;
    case ctHugeInt:
      ThvMemory::WriteInt64(Part, 0, Highest ? INT64_MAX : INT64_MIN);
      break;
    case ctFloat:
      if (Level == kNvxOemLevel) {
        // The largest 6-byte real, positive or negative (sign in the top bit).
        const TReal48 largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(Highest ? 0x7F : 0xFF)};
        ThvMemory::WriteReal48(Part, 0, largest);
      } else {
        // The infinities lie beyond every finite double, so no finite value falls outside the
        // bounds.
        const double infinity = std::numeric_limits<double>::infinity();
        ThvMemory::WriteDouble(Part, 0, Highest ? infinity : -infinity);
      }
      break;
    case ctGuid:
      if (Highest) std::memset(Part, 0xFF, 16);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Comparing keys

int TNvxRelation::CompareValues(const uint8_t* A, const uint8_t* B, bool HasNullFlag, int16_t Size,
                                int16_t PartLength, uint8_t PartType) {
  (void)Size; // the part's own length fixes its form
  // The null flag serves for both the flag byte and the ordering of nulls, just as NvxPartForm
  // sets them for a column part.
  const TNvxPartForm form{PartType, PartLength, HasNullFlag, HasNullFlag};
  return NvxComparePartValues(services_, GetLevel(), A, B, form);
}

// Does the lookups of CompareKeyParts once for the whole description, so that a plan can compare
// many keys without reading the description again. The results must match, part for part, what
// CompareKeyParts works out.
std::vector<TNvxPartOrder> TNvxRelation::PartOrders(std::span<const uint8_t> Desc, int16_t Level) {
  std::vector<TNvxPartOrder> parts;
  NvxForEachKeyPart(Desc, [&](int32_t, const TNvxKeyPart& part, int32_t offset) {
    const TNvxColumnDef* column =
        part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(part.Number)) : nullptr;
    TNvxPartOrder& order = parts.emplace_back(TNvxPartOrder::Of(NvxPartForm(part, column), Level));
    // The form knows neither position nor direction, so both are added from the description.
    order.Offset = offset;
    order.Descending = part.Descending;
    return true;
  });
  return parts;
}

// The index owns the plan, and it is reused while the level, the column list and its generation
// stay the same. A change to the columns that left the generation alone would keep an outdated
// plan in use.
const TNvxKeyPlan& TNvxRelation::KeyPlanOf(TNvxIndexFile& Index) {
  const int16_t level = GetLevel();
  if (const TNvxKeyPlan* plan = Index.KeyPlan(); plan != nullptr && plan->Fits(level, &Columns, Columns.Generation()))
    return *plan;
  return Index.SetKeyPlan(
      std::make_unique<TNvxKeyPlan>(PartOrders(Index.Description(), level), level, &Columns, Columns.Generation()));
}

// The first part that differs decides, and 0 means that all parts agree. The record numbers are
// left to KeyBefore.
int TNvxRelation::CompareKeyParts(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc) {
  const int16_t level = GetLevel();
  int result = 0;
  NvxForEachKeyPart(Desc, [&](int32_t, const TNvxKeyPart& part, int32_t offset) {
    const TNvxColumnDef* column =
        part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(part.Number)) : nullptr;
    result = NvxComparePartValues(services_, level, KeyA + offset, KeyB + offset, NvxPartForm(part, column));
    // If the keys agree in part one and A is greater in a descending part two, the positive result
    // turns negative and A comes first.
    if (part.Descending) result = -result;
    return result == 0;
  });
  return result;
}

// Both ways must give the same order, or the entries of a shared index would be searched in
// another order than they were stored in.
int TNvxRelation::CompareKeyPartsOf(TNvxIndexFile& Index, const uint8_t* KeyA, const uint8_t* KeyB) {
  // The plan of an index that another relation compares (an alias shares its
  // base's index files) stays that relation's: no plan made back and forth.
  if (Index.ComparedByOther(this)) return CompareKeyParts(KeyA, KeyB, Index.Description());
  return KeyPlanOf(Index).Compare(services_, KeyA, KeyB);
}

namespace {

// Keys of equal parts order by record number.
bool KeyBefore(int Parts, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& Distinct) {
  // Distinct is only ever cleared, so the caller must set it beforehand to learn anything from it.
  // With equal parts and record numbers 7 and 12, the result is true and Distinct is 0.
  if (Parts != 0) return Parts < 0;
  Distinct = 0;
  return NvxKeyRecordNo(KeyA) < NvxKeyRecordNo(KeyB);
}

} // namespace

// This is a strict order: a key does not come before itself. Sorting and searching depend on that.
bool TNvxRelation::CompareKeys(const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& Distinct,
                               std::span<const uint8_t> Desc) {
  return KeyBefore(CompareKeyParts(KeyA, KeyB, Desc), KeyA, KeyB, Distinct);
}

// Gives the same answer as CompareKeys, but can use the plan kept with the index.
bool TNvxRelation::CompareKeysOf(TNvxIndexFile& Index, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& Distinct) {
  return KeyBefore(CompareKeyPartsOf(Index, KeyA, KeyB), KeyA, KeyB, Distinct);
}

// The comparison as a callback: Data must be the relation and Extra the index, since the casts
// cannot check either. State takes the part of Distinct in KeyBefore.
bool TNvxRelation::CompareIndexKeys(void* Data, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& State,
                                    void* Extra) {
  auto& relation = *static_cast<TNvxRelation*>(Data);
  return relation.CompareKeysOf(*static_cast<TNvxIndexFile*>(Extra), KeyA, KeyB, State);
}

// Hands out the plan so that keys can be compared without the callback. Planned only borrows the
// plan and the services, so it must not be used after the index has replaced its plan. On false it
// is left unchanged, and the comparison has to go through CompareIndexKeys.
bool TNvxRelation::PlanIndexCompare(void* Data, TNvxIndexFile& Index, TNvxPlannedKeyCompare& Planned) {
  auto& relation = *static_cast<TNvxRelation*>(Data);
  if (Index.ComparedByOther(&relation)) return false;
  Planned = {&relation.KeyPlanOf(Index), &relation.services_};
  return true;
}

// Meant for testing equality. For most types the sign comes from raw bytes and says nothing about
// the order in the index; use NvxComparePartValues for that.
int TNvxRelation::CompareParts(const uint8_t* A, const uint8_t* B, bool HasNullFlag, uint8_t PartType,
                               int16_t Count) {
  if (Count <= 0) return 0;
  // Reals are equal by value, as the index orders them: -0.0 is 0.0, and a
  // NaN is every other NaN, whatever their bytes.
  if (PartType == ctFloat)
    return NvxComparePartValues(services_, GetLevel(), A, B, {PartType, Count, HasNullFlag, HasNullFlag});
  // Count covers the flag byte too, so a null and a zero value differ even though their value
  // bytes are the same.
  if (!IsTextType(PartType)) return std::memcmp(A, B, static_cast<size_t>(Count));
  // Case is ignored here even if the session compares with it, so "Abc" and "ABC" can count as
  // equal where the index keeps them apart.
  const TNvxCollateFlags flags = services_.CompareFlags & ~TNvxCollateFlags::CaseSensitive;
  const int16_t level = GetLevel();
  const TNvxPartOrder part = TNvxPartOrder::Of({PartType, Count, HasNullFlag, HasNullFlag}, level);
  const int order = NvxCompareTextParts(services_, level, A, B, part, flags);
  if (order != 0 || !HasNullFlag) return order;
  // Texts that compare equal can still differ in being null: flags 0 and 1 give -1.
  return int(A[Count - 1]) - int(B[Count - 1]);
}

// Stops at the first unequal part. The direction of a part does not matter for equality, and a
// description without parts gives true.
bool TNvxRelation::KeysEqual(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc) {
  bool equal = true;
  NvxForEachKeyPart(Desc, [&](int32_t, const TNvxKeyPart& part, int32_t offset) {
    const TNvxColumnDef* column =
        part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(part.Number)) : nullptr;
    const TNvxPartForm form = NvxPartForm(part, column);
    // The length comes from the form, not the description, so a shortened expression part is not
    // compared beyond its flag byte.
    equal = CompareParts(KeyA + offset, KeyB + offset, form.FlagByte, part.Type, form.Length) == 0;
    return equal;
  });
  return equal;
}

// KeyB is the key that a search returned, so the two keys cannot be exchanged: a record number of
// 0 there means no entry, even when the parts agree.
bool TNvxRelation::KeyFound(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc) {
  return KeysEqual(KeyA, KeyB, Desc) && NvxKeyRecordNo(KeyB) != 0;
}

// ---------------------------------------------------------------------------
// Building keys

TNvxResult TNvxRelation::BuildKey(const uint8_t* Record, std::span<const uint8_t> Desc, uint8_t* Key,
                                  int32_t RecordNo) {
  // The key buffer is used again and again. Without clearing it first, an Unbound part, or a
  // linked part whose table is not open, would keep bytes of the previous key.
  NvxClearKey(Key, NvxIndexKeyLength(Desc));
  NvxSetKeyRecordNo(Key, RecordNo);
  TNvxResult result = TNvxResult::Success();
  // The first part that fails ends the loop and leaves a half-built key, which must not be used.
  NvxForEachKeyPart(Desc, [&](int32_t, const TNvxKeyPart& part, int32_t offset) {
    uint8_t* dest = Key + offset;
    switch (part.Kind) {
      case TNvxKeyPart::TKind::Expression:
        // Gets the whole description, because the expression's text is stored there and not in the
        // part.
        result = BuildExpressionPart(Record, Desc, dest);
        break;
      case TNvxKeyPart::TKind::Variable:
        result = BuildVariablePart(static_cast<uint16_t>(part.Number), part.Type, part.Length, dest);
        break;
      case TNvxKeyPart::TKind::Unbound:
        break;
      case TNvxKeyPart::TKind::Column:
        // Tested before the ordinary columns, because this part holds a record number and not the
        // column's value. It reports no failure.
        if (part.Type == kNvxLinkedRecordType) {
          BuildLinkedRecordPart(Record, static_cast<int16_t>(part.Number), dest);
        } else if (const TNvxColumnDef* column = GetColumnDef(static_cast<int16_t>(part.Number))) {
          result = BuildColumnPart(Record, *column, part.Type, part.Length, dest);
        } else {
          result = Fail(NvxErr::BadDefinitionForIndex, name_);
        }
        break;
    }
    return result.Ok();
  });
  return result;
}

// Finds out whether every part is a plain copy of column bytes. A negative answer is kept as well,
// so that the description is not examined again for each record. The level plays no role, since
// copied bytes do not depend on it.
const TNvxKeyCopyPlan& TNvxRelation::KeyCopyPlanOf(TNvxIndexFile& Index) {
  if (const TNvxKeyCopyPlan* plan = Index.KeyCopyPlan(); plan != nullptr && plan->Fits(&Columns, Columns.Generation()))
    return *plan;
  // BuildColumnPart's copies (StoredInPartForm).
  std::vector<TNvxKeyCopyPlan::TCopy> copies;
  bool usable = true, texts = false;
  NvxForEachKeyPart(Index.Description(), [&](int32_t, const TNvxKeyPart& part, int32_t offset) {
    const TNvxColumnDef* column = part.Kind == TNvxKeyPart::TKind::Column && part.Type != kNvxLinkedRecordType
                                      ? GetColumnDef(static_cast<int16_t>(part.Number))
                                      : nullptr;
    // One part that needs converting makes the whole plan unusable, and BuildIndexKey then takes
    // the long way for all parts.
    usable = column != nullptr && StoredInPartForm(*column, part.Type, part.Length);
    // A column of 20 bytes at record offset 12, stored at key offset 4, becomes the copy {4, 12,
    // 20}.
    if (usable) copies.push_back({offset, column->Offset, part.Length});
    // The loop may stop before it has seen every part, but then the plan is unusable and this mark
    // is not consulted.
    texts = texts || IsTextType(part.Type);
    return usable;
  });
  return Index.SetKeyCopyPlan(std::make_unique<TNvxKeyCopyPlan>(usable, std::move(copies), Index.KeyLength(), texts,
                                                                &Columns, Columns.Generation()));
}

// The short way must give the same bytes as BuildKey, or a key built one way would not be found
// when built the other way.
TNvxResult TNvxRelation::BuildIndexKey(TNvxIndexFile& Index, const uint8_t* Record, uint8_t* Key, int32_t RecordNo) {
  const TNvxKeyCopyPlan& plan = KeyCopyPlanOf(Index);
  // Swapping carets changes the text, so a copy will not do. The setting is read on each call
  // because the kept plan does not depend on it.
  if (!plan.Usable() || (plan.HasTexts() && services_.SwapCaretText != 0))
    return BuildKey(Record, Index.Description(), Key, RecordNo);
  plan.Build(Record, Key, RecordNo);
  return TNvxResult::Success();
}

TNvxResult TNvxRelation::BuildColumnPart(const uint8_t* Record, const TNvxColumnDef& Def, uint8_t Type,
                                         int16_t Length, uint8_t* Part) {
  const bool swapCarets = services_.SwapCaretText != 0 && IsTextType(Type);
  // A ctString column of size 21 is copied into a ctString part of length 21. With length 11 it is
  // read as a value and written anew, so that the shorter part has its own proper form.
  if (StoredInPartForm(Def, Type, Length) && !swapCarets) {
    std::memcpy(Part, Record + Def.Offset, static_cast<size_t>(Length));
    return TNvxResult::Success();
  }
  const int16_t level = GetLevel();
  TNvxVariant value;
  // Reading uses the column's type and size, while the writing below uses the part's.
  NvxFieldToVariant(Record, Def.ColumnType, Def.Offset, value, level, Def.HasNullFlag(), Def.Size);
  // Conversion has to come before the swap, which only handles strings.
  if (const TNvxResult converted = ConvertToPart(value, Type, Def.HasNullFlag()); converted.Failed())
    return converted;
  SwapCaretsOf(value, services_);
  const TNvxResult written = NvxFieldFromVariant(Part, Type, 0, value, level, Def.HasNullFlag(), Length);
  if (written.Failed()) SetError(written.ErrorNumber(), Def.Name);
  return written;
}

// Changes Value in place to the kind that PartType stores.
TNvxResult TNvxRelation::ConvertToPart(TNvxVariant& Value, uint8_t PartType, bool NullAllowed) {
  // A null is written as the part's zero value where the part keeps no null.
  if (Value.IsNull()) return TNvxResult::Success();
  const uint16_t kind = NvxColumnValueKind(PartType);
  // An integer may go into a ctFloat part as it is, without a solver.
  if (Value.Kind() == kind || (PartType == ctFloat && Value.Kind() == kNvxVarInteger)) return TNvxResult::Success();
  TNvxSolver* solver = services_.Solver();
  // Without a solver, only values that already fit can be stored.
  if (solver == nullptr) return Fail(NvxErr::TypeMismatch, std::string(NvxColumnTypeName(PartType)));
  const int16_t converted = solver->ConvertValue(Value, Value, NullAllowed, kind);
  if (converted >= 0) return TNvxResult::Success();
  // The solver reports failure as a negative number, while Fail takes it positive: -13 becomes
  // error 13.
  return Fail(static_cast<int16_t>(-converted), NvxWideToAnsi(solver->ErrorText));
}

// Remembers one compiled expression, so that building keys for many records compiles it once. Code
// points into this relation and changes when another expression is compiled, so use it before the
// next call.
TNvxResult TNvxRelation::CompileKeyExpression(std::u16string_view Text, const std::string*& Code) {
  const int16_t level = GetLevel();
  // The level and the relation number count along with the text, because both are passed on to the
  // coder or decide how it is called.
  if (!keyExpressionCode_.empty() && Text == keyExpressionText_ && level == keyExpressionLevel_ &&
      relationNumber_ == keyExpressionSlot_) {
    Code = &keyExpressionCode_;
    return TNvxResult::Success();
  }
  TNvxCoder* coder = services_.Coder();
  if (coder == nullptr) return Fail(NvxErr::BadDefinitionForIndex, NvxWideToAnsi(Text));
  const auto slot = static_cast<TNvxRltnIdx>(relationNumber_);
  TNvxRltnSet used;
  std::string code;
  int16_t compiled;
  if (level >= 4) {
    compiled = coder->CompileInSession(0, slot, Text, used, code);
  } else {
    int32_t position = 1;
    // Below level 4 the set passed along holds only this relation's own slot.
    compiled = coder->Compile(0, slot, position, Text, used, code, RltnSetOf(slot));
  }
  // The code was compiled into a local string, so a failure leaves the remembered expression and
  // its code matching.
  if (compiled < 0) return TNvxResult::FromRaw(compiled);
  keyExpressionText_ = Text;
  keyExpressionCode_ = std::move(code);
  keyExpressionLevel_ = level;
  keyExpressionSlot_ = relationNumber_;
  Code = &keyExpressionCode_;
  return TNvxResult::Success();
}

TNvxResult TNvxRelation::BuildExpressionPart(const uint8_t* Record, std::span<const uint8_t> Desc, uint8_t* Part) {
  // The expression is taken from part 1 of the description, whichever part BuildKey is working on.
  const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(Desc, 1));
  std::u16string text = NvxAnsiToWide(NvxIndexDescExpression(Desc));
  // Level 5 stores the text with the mark of the native language in front.
  if (GetLevel() >= kNvxMaxTableLevel && !text.empty()) text.erase(0, 1);
  const std::string* code = nullptr;
  if (const TNvxResult compiled = CompileKeyExpression(text, code); compiled.Failed()) return compiled;
  TNvxSolver* solver = services_.Solver();
  TNvxVariant value;
  // Record is handed over explicitly, as UpdateKeys needs keys for the old contents as well as the
  // new. A missing solver yields a negative code like a failed evaluation, so one test covers
  // both.
  const int16_t evaluated =
      solver != nullptr ? solver->EvaluateForRecord(static_cast<TNvxRltnIdx>(relationNumber_), Record, value, *code, 0)
                        : int16_t{-NvxErr::BadDefinitionForIndex};
  if (evaluated < 0) return Fail(static_cast<int16_t>(-evaluated), NvxWideToAnsi(text));
  if (const TNvxResult converted = ConvertToPart(value, part.Type, true); converted.Failed()) return converted;
  SwapCaretsOf(value, services_);
  // The part must be written with the limited length; otherwise its flag byte would land where the
  // comparison does not look for it.
  const TNvxPartForm form = NvxPartForm(part, nullptr);
  const TNvxResult written = NvxFieldFromVariant(Part, part.Type, 0, value, GetLevel(), true, form.Length);
  if (written.Failed()) SetError(written.ErrorNumber(), NvxWideToAnsi(text));
  return written;
}

// The value comes from the variable and not from the record, so the key depends on what the
// variable holds at the time of building.
TNvxResult TNvxRelation::BuildVariablePart(uint16_t Variable, uint8_t Type, int16_t Length, uint8_t* Part) {
  TNvxVariant value;
  int16_t dependency = 0;
  const int16_t read = services_.Variables().GetValue(Variable, 3, dependency, value);
  if (read != 0) {
    // Anything but 0 is a failure here, and either sign gives a positive code: -7 and 7 both
    // become 7.
    const int16_t code = static_cast<int16_t>(read < 0 ? -read : read);
    return Fail(code, std::to_string(Variable));
  }
  if (const TNvxResult converted = ConvertToPart(value, Type, true); converted.Failed()) return converted;
  SwapCaretsOf(value, services_);
  // A part is put together only to get the same limited length and flag byte that the comparison
  // will use.
  const TNvxPartForm form = NvxPartForm({TNvxKeyPart::TKind::Variable, Variable, false, Length, Type}, nullptr);
  const TNvxResult written = NvxFieldFromVariant(Part, Type, 0, value, GetLevel(), true, form.Length);
  if (written.Failed()) SetError(written.ErrorNumber(), std::to_string(Variable));
  return written;
}

void TNvxRelation::BuildLinkedRecordPart(const uint8_t* Record, int16_t Column, uint8_t* Part) {
  // The part holds the record number, in the linked table, of the record
  // whose auto-number the Link column holds; one past the last record when
  // none has it. Without the linked table the part stays 0.
  const TNvxAdlColumnDef* link = GetAdlColumnDef(Column);
  if (link == nullptr) return;
  TNvxRelation* target = NvxRelationList().GetRelation(static_cast<int16_t>(services_.Handle()),
                                                       static_cast<int16_t>(link->TargetSlot));
  // The part keeps the 0 that BuildKey's clearing left in it.
  if (target == nullptr || !target->IsOpen()) return;
  const TNvxNumberResult found = target->RecordNoOfId(ThvMemory::ReadInteger(Record, link->Offset));
  // With 40 records in the linked table, a match at record 7 gives 7, and no match gives 41. A
  // failed lookup is treated like no match.
  ThvMemory::WriteInteger(Part, 0, found.Ok() && found.Value() > 0 ? found.Value() : target->GetRecordCount() + 1);
}
