/*
 * Keeps a tagged value consistent across its kind code, its two payload words and its owned part,
 * and runs the evaluator's stack of such values. Setters release or replace the owned part and
 * write the kind and words together; the payload readers look at the words or the owned part
 * without testing the kind, while the conversions branch on it first. Copying goes through the
 * same setters, so a copy owns its own text, list or block, or holds its own counted reference.
 * The stack keeps its slots above the count cleared, which lets a push hand one out as it is.
 */
#include "foundation/NvxVariant.h"

#include <cstring>
#include <functional>
#include <new>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxString.h"

namespace {

// Runs an allocating step; running out of memory becomes the platform's exception.
template <class F>
auto OrOutOfMemory(F&& Step) -> decltype(Step()) {
  // Only std::bad_alloc is translated; any other exception from Step passes through unchanged.
  try {
    return Step();
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

bool PointsInto(const void* P, const std::vector<uint8_t>& Block) noexcept {
  const auto* p = static_cast<const uint8_t*>(P);
  // std::less_equal gives a total order even for pointers into unrelated blocks, where the
  // built-in operators promise none. The end is exclusive: for 4 bytes at address 100, 100 to 103
  // are inside and 104 is not.
  const std::less_equal<const uint8_t*> le;
  return !Block.empty() && le(Block.data(), p) && !le(Block.data() + Block.size(), p);
}

void PutBytes(TNvxKeyBuffer& Buffer, uint64_t Bits) noexcept { std::memcpy(Buffer.data(), &Bits, sizeof Bits); }

} // namespace

// ---- moving

TNvxVariant::TNvxVariant(TNvxVariant&& Other) noexcept
    : owned_(std::move(Other.owned_)), v_(Other.v_), w_(Other.w_), kind_(Other.kind_) {
  // A moved-from std::variant still holds its old alternative, so without this Other would keep
  // its string kind, for example, over a text of unspecified content.
  Other.Clear();
}

TNvxVariant& TNvxVariant::operator=(TNvxVariant&& Other) noexcept {
  // Without this test a self-move would end in Clear and lose the value.
  if (this != &Other) {
    owned_ = std::move(Other.owned_);
    v_ = Other.v_;
    w_ = Other.w_;
    kind_ = Other.kind_;
    Other.Clear();
  }
  return *this;
}

// ---- payload

TNvxTimeStampRec TNvxVariant::TimeStamp() const noexcept {
  TNvxTimeStampRec stamp{};
  stamp.Date = static_cast<int32_t>(w_);
  stamp.Time = static_cast<int32_t>(static_cast<uint32_t>(v_));
  return stamp;
}

const std::u16string& TNvxVariant::Text() const noexcept {
  static const std::u16string none;
  // Decided by the owned part, not by kind_, so a value of another kind reads as the shared empty
  // text. The reference returned for a held text is into this value and ends with its next change.
  const auto* text = std::get_if<std::u16string>(&owned_);
  return text != nullptr ? *text : none;
}

INvxOleObject* TNvxVariant::OleObject() const noexcept {
  const auto* ref = std::get_if<TNvxOleObjectRef>(&owned_);
  return ref != nullptr ? ref->Get() : nullptr;
}

const TNvxIntList& TNvxVariant::IntList() const noexcept {
  static const TNvxIntList none;
  const auto* list = std::get_if<TNvxIntList>(&owned_);
  return list != nullptr ? *list : none;
}

std::span<const uint8_t> TNvxVariant::Bytes() const noexcept {
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&owned_);
  return bytes != nullptr ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>();
}

// ---- life

void TNvxVariant::Clear() noexcept { SetPlain(kNvxVarEmpty, 0); }

void TNvxVariant::SetPlain(uint16_t Kind, uint64_t V) noexcept {
  // Index 0 is the monostate, so a value that owns nothing skips the emplace. w_ is not touched
  // here; the setters whose kinds use it must write it themselves.
  if (owned_.index() != 0) owned_.emplace<std::monostate>();
  kind_ = Kind;
  v_ = V;
}

void TNvxVariant::Assign(const TNvxVariant& Source) {
  if (&Source == this) return;
  switch (Source.kind_) {
  case kNvxVarInteger: SetInteger(Source.Integer()); break;
  case kNvxVarReal: SetReal(Source.Real()); break;
  // The copy is complete before SetString replaces anything, so running out of memory here leaves
  // this value as it was.
  case kNvxVarString: SetString(OrOutOfMemory([&] { return Source.Text(); })); break;
  case kNvxVarTime: SetTime(Source.Ticks()); break;
  case kNvxVarDate: SetDate(Source.DayNumber()); break;
  case kNvxVarTimeStamp: SetTimeStamp(Source.TimeStamp()); break;
  case kNvxVarOleObject: SetOleObject(Source.OleObject()); break;
  case kNvxVarIntList: {
    // Copied first because SetIntList clears this value; a failed copy must not cost the old
    // content.
    TNvxIntList copy = OrOutOfMemory([&] { return Source.IntList(); });
    SetIntList() = std::move(copy);
    break;
  }
  case kNvxVarBytes: {
    const std::span<const uint8_t> bytes = Source.Bytes();
    SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    break;
  }
  // Set directly, since SetType would turn this kind into the integer 0.
  case kNvxVarAny: SetPlain(kNvxVarAny, 0); break;
  case kNvxVarNull: SetNull(); break;
  default:
    if (NvxIsObjectType(Source.kind_))
      SetObject(Source.kind_, Source.Handle());
    else
      Clear(); // empty, or a code that names no kind
  }
}

// ---- setters

void TNvxVariant::SetNull() noexcept { SetPlain(kNvxVarNull, 0); }

void TNvxVariant::SetInteger(int64_t Value, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  SetPlain(kNvxVarInteger, static_cast<uint64_t>(Value));
}

void TNvxVariant::SetReal(double Value, uint16_t Kind, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  SetPlain(Kind, std::bit_cast<uint64_t>(Value));
}

void TNvxVariant::SetString(std::u16string Text, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  owned_ = std::move(Text);
  kind_ = kNvxVarString;
  v_ = 0;
}

bool TNvxVariant::AppendText(std::u16string_view Text) {
  auto* text = std::get_if<std::u16string>(&owned_);
  if (kind_ != kNvxVarString) return false;
  if (text == nullptr) {
    owned_ = std::u16string(Text);
    return true;
  }
  text->append(Text);
  return true;
}

void TNvxVariant::SetPrefixedString(const void* P) {
  SetString(OrOutOfMemory([&] { return NvxCountedToWide(static_cast<const uint8_t*>(P)); }));
}

void TNvxVariant::SetTime(int64_t Ticks) noexcept {
  // A value already of this kind owns nothing, so only a change of kind needs the owned part
  // released. SetDate and SetTimeStamp work the same way.
  if (kind_ != kNvxVarTime) SetPlain(kNvxVarTime, 0);
  v_ = static_cast<uint64_t>(Ticks);
}

void TNvxVariant::SetDate(int64_t DayNumber) noexcept {
  if (kind_ != kNvxVarDate) SetPlain(kNvxVarDate, 0);
  v_ = static_cast<uint64_t>(DayNumber);
}

void TNvxVariant::SetTimeStamp(const TNvxTimeStampRec& Stamp) noexcept {
  if (kind_ != kNvxVarTimeStamp) SetPlain(kNvxVarTimeStamp, 0);
  w_ = static_cast<uint32_t>(Stamp.Date);
  // Going through uint32_t prevents sign extension: a Time of -1 is stored as 0x00000000FFFFFFFF,
  // and TimeStamp() casts it back to -1.
  v_ = static_cast<uint32_t>(Stamp.Time); // the high 32 bits stay 0
}

void TNvxVariant::SetObject(uint16_t Kind, int32_t Handle, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  SetPlain(Kind, 0);
  w_ = static_cast<uint32_t>(Handle);
}

void TNvxVariant::SetOleObject(INvxOleObject* Obj, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  // If Obj is the object already held, releasing first could drop its last reference and free it
  // before it is taken again.
  TNvxOleObjectRef ref(Obj); // taken before the old reference is released
  if (auto* held = std::get_if<TNvxOleObjectRef>(&owned_); held != nullptr && kind_ == kNvxVarOleObject) {
    *held = std::move(ref);
    return;
  }
  SetPlain(kNvxVarOleObject, 0);
  owned_ = std::move(ref);
}

void TNvxVariant::SetByteBlock(std::vector<uint8_t>&& Bytes, bool IsNull) noexcept {
  if (IsNull) return SetNull();
  // Read before the move, which leaves Bytes empty.
  const uint64_t count = Bytes.size();
  owned_ = std::move(Bytes);
  kind_ = kNvxVarBytes;
  v_ = count;
}

void TNvxVariant::SetBytes(const void* Buffer, int32_t Count, bool IsNull) {
  if (IsNull) return SetNull();
  hvPrecondition(Count >= 0 && (Buffer != nullptr || Count == 0), "Invalid byte block for a value");
  const auto* first = static_cast<const uint8_t*>(Buffer);
  auto* held = std::get_if<std::vector<uint8_t>>(&owned_);
  // vector::assign must not read from the block it is overwriting. A Buffer inside the held bytes
  // therefore takes the path below, which builds a separate block and then moves it in.
  if (held != nullptr && !PointsInto(Buffer, *held)) {
    OrOutOfMemory([&] { held->assign(first, first + Count); }); // reuses the block
    kind_ = kNvxVarBytes;
    v_ = static_cast<uint64_t>(Count);
    return;
  }
  SetByteBlock(OrOutOfMemory([&] { return std::vector<uint8_t>(first, first + Count); }), false);
}

void TNvxVariant::SetWideText(std::u16string_view Text, char16_t Ch, int32_t Count, bool IsNull) {
  if (IsNull) return SetNull();
  hvPrecondition(Count >= 0 && static_cast<size_t>(Count) <= Text.size() * sizeof(char16_t),
                 "Invalid byte count of a wide text for a value");
  // Filled in a local block because Text may view this value's own text, which SetByteBlock
  // destroys.
  std::vector<uint8_t> bytes = OrOutOfMemory([&] { return std::vector<uint8_t>(size_t{2} + size_t(Count)); });
  bytes[0] = static_cast<uint8_t>(Ch & 0xFF);
  bytes[1] = static_cast<uint8_t>(Ch >> 8);
  for (int32_t i = 0; i < Count; ++i) {
    const char16_t unit = Text[static_cast<size_t>(i / 2)];
    // Low byte first whatever the machine's byte order, and an odd Count ends on a low byte. With
    // Ch 0x0041, Text "BC" and Count 3 the block is 41 00 42 00 43 and V is 5.
    bytes[size_t(i) + 2] = static_cast<uint8_t>(i % 2 == 0 ? unit & 0xFF : unit >> 8);
  }
  SetByteBlock(std::move(bytes), false);
}

void TNvxVariant::SetType(uint16_t Kind) {
  switch (Kind) {
  case kNvxVarEmpty: Clear(); break;
  case kNvxVarInteger:
  case kNvxVarAny: SetInteger(0); break;
  case kNvxVarReal: SetReal(0.0); break;
  case kNvxVarString: SetString(std::u16string()); break;
  case kNvxVarTime: SetTime(0); break;
  case kNvxVarDate: SetDate(0); break;
  case kNvxVarTimeStamp: SetTimeStamp(NvxDoubleToTimeStamp(0.0)); break;
  case kNvxVarObject: SetObject(kNvxVarObject, 0); break;
  case kNvxVarOleObject: SetOleObject(nullptr); break;
  case kNvxVarBytes: SetBytes(nullptr, 0); break;
  case kNvxVarNull: SetNull(); break;
  default:
    // Codes from 1000 up become that class with handle 0; the rest fall through untouched.
    if (Kind >= kNvxVarFirstClass) SetObject(Kind, 0);
  }
}

TNvxIntList& TNvxVariant::SetIntList() noexcept {
  SetPlain(kNvxVarIntList, 0);
  return owned_.emplace<TNvxIntList>();
}

// ---- conversions

long double TNvxVariant::ToFloat() const noexcept {
  switch (kind_) {
  case kNvxVarInteger: return static_cast<long double>(Integer());
  case kNvxVarReal: return Real();
  default: return 0;
  }
}

bool TNvxVariant::Negate() noexcept {
  switch (kind_) {
  // Done on the unsigned word, where wrapping is defined: 5 becomes -5, and the lowest int64_t
  // stays itself.
  case kNvxVarInteger: v_ = 0 - v_; return true; // two's complement, wrapping
  case kNvxVarReal: v_ = std::bit_cast<uint64_t>(-Real()); return true;
  case kNvxVarNull: return true;
  default: return false;
  }
}

std::string TNvxVariant::ToString() const {
  switch (kind_) {
  case kNvxVarEmpty: return {};
  case kNvxVarInteger: return std::to_string(Integer());
  case kNvxVarReal: return NvxFloatToStrDec(Real(), -1);
  case kNvxVarString: return NvxWideToAnsi(Text());
  case kNvxVarTime: return NvxTicksToStr(Ticks(), TNvxTimePrecision::Milliseconds);
  case kNvxVarDate: return NvxDateToStr(NvxDayNumberToDate(static_cast<int32_t>(DayNumber())));
  case kNvxVarTimeStamp: return NvxTimeStampToStr(TimeStamp(), TNvxTimePrecision::Milliseconds);
  case kNvxVarOleObject: return OleObject() != nullptr ? "<OleObject>" : "<Null>";
  case kNvxVarNull: return "<null>";
  default: return NvxIsObjectType(kind_) ? std::to_string(Handle()) : std::string();
  }
}

TNvxTimeStampRec TNvxVariant::ToTimeStamp() const {
  TNvxTimeStampRec stamp{};
  switch (kind_) {
  case kNvxVarTime: stamp = NvxTicksToTimeStamp(Ticks()); break;
  // Time stays 0 from the initialisation above, so a date converts to the start of its day.
  case kNvxVarDate: stamp.Date = NvxDayNumberToDate(static_cast<int32_t>(DayNumber())); break;
  case kNvxVarTimeStamp: stamp = TimeStamp(); break;
  default: throw platform::Exception("Variant is not a date/time value");
  }
  return stamp;
}

void TNvxVariant::ToKeyValue(uint16_t& TypeCode, TNvxKeyBuffer& Buffer, bool& IsNull) const {
  switch (kind_) {
  case kNvxVarEmpty:
  case kNvxVarNull:
    Buffer.fill(0);
    TypeCode = kind_;
    IsNull = kind_ == kNvxVarNull;
    return;
  case kNvxVarInteger:
  case kNvxVarReal: PutBytes(Buffer, v_); break;
  // A 16-bit count and 255 UTF-16 units take 2 + 255 * 2 = 512 bytes, exactly a TNvxKeyBuffer, so
  // the limit and the buffer size belong together.
  case kNvxVarString: NvxWideToCounted(Buffer.data(), Text(), 255); break;
  case kNvxVarTimeStamp: PutBytes(Buffer, std::bit_cast<uint64_t>(NvxTimeStampToDouble(TimeStamp()))); break;
  default: return; // outputs unchanged
  }
  // A timestamp was written as a double, so its key must carry the real type code.
  TypeCode = kind_ == kNvxVarTimeStamp ? kNvxVarReal : kind_;
  IsNull = false;
}

// ---- the value stack

TNvxVariant& TNvxVariantStack::Items(int32_t Index) {
  // Tested against count_, not the array's length, so spare slots cannot be reached.
  if (Index < 0 || Index >= count_) throw platform::EListError(Index);
  return items_[static_cast<size_t>(Index)];
}

TNvxVariant* TNvxVariantStack::Push() {
  // With 10 slots all in use, the eleventh push resizes to 20. count_ rises only afterwards, so a
  // failed resize leaves the stack's count as it was.
  if (items_.size() < static_cast<size_t>(count_) + 1) items_.resize(static_cast<size_t>(count_) + 10);
  return &items_[static_cast<size_t>(count_++)];
}

TNvxVariant* TNvxVariantStack::Top() {
  hvPrecondition(count_ >= 1, "Top of an empty value stack");
  return &items_[static_cast<size_t>(count_ - 1)];
}

void TNvxVariantStack::Pop(int32_t N) {
  hvPrecondition(N >= 0 && N <= count_, "Pop of more values than the value stack holds");
  // Clearing releases owned parts at once and keeps the rule Push relies on: slots from count_
  // upward are empty.
  for (int32_t i = 0; i < N; ++i) items_[static_cast<size_t>(--count_)].Clear();
}

// Steps start from the current length: from 10, an N of 25 gives 20, then 30. An N at or below the
// length, negative included, does nothing.
void TNvxVariantStack::Reserve(int32_t N) {
  while (static_cast<int64_t>(items_.size()) < N) items_.resize(items_.size() + 10);
}

void TNvxVariantStack::SetCapacity(int32_t N) {
  // As count_ is never negative, this also rules out a negative N before the cast, and shrinking
  // can cut off only spare slots.
  hvPrecondition(N >= count_, "Value stack capacity below its count");
  items_.resize(static_cast<size_t>(N));
}
