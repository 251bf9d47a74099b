// The variable classes and array storage.

#include "language/variables/NvxVarsVariables.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "language/values/Nvx02Values.h"

namespace {

// Bit elements are packed eight to a byte, so size, capacity and address calculations must branch
// on this test instead of multiplying by the element size.
bool IsBitType(uint16_t Type) noexcept { return Type == kEasyTypeBit; }

// The value's kinds that an element of the type takes.
bool ElementTakes(uint16_t ElementType, uint16_t ValueType) noexcept {
  if (ValueType == ElementType) return true;
  // A Bit element takes an Integer but no Real; SetElement then looks only at whether the number
  // is zero.
  if (IsBitType(ElementType)) return ValueType == kEasyTypeInteger;
  const bool elementNumber = ElementType == kEasyTypeInteger || ElementType == kEasyTypeReal;
  const bool valueNumber = ValueType == kEasyTypeInteger || ValueType == kEasyTypeReal;
  // Integer and Real stand in for each other here, and SetElement does the conversion. A Real that
  // no Integer holds passes this test and is refused there.
  if (elementNumber && valueNumber) return true;
  // The two object types need not be equal: a handle of one class may be put into an array of
  // another, and GetElement then reports the array's own class.
  return NvxIsObjectType(ElementType) && NvxIsObjectType(ValueType);
}

// Copies through memcpy because an address inside the byte vector holds no object of type T. Store
// is the counterpart, and both use the byte order of the machine.
template <class T>
T Load(const uint8_t* At) noexcept {
  T value;
  std::memcpy(&value, At, sizeof(T));
  return value;
}

template <class T>
void Store(uint8_t* At, T Value) noexcept {
  std::memcpy(At, &Value, sizeof(T));
}

// The cut is made after the conversion, so the limit of 255 counts code page bytes and not UTF-16
// units. SortStrings sizes its read buffer by the same limit.
std::string ShortText(std::u16string_view Text) {
  std::string text = NvxWideToAnsi(Text);
  if (text.size() > kShortStringMax) text.resize(kShortStringMax);
  return text;
}

} // namespace

// ---- values in RAM files

bool IsSingleVariableType(uint16_t ValueType) noexcept {
  // The range test relies on the type codes 1 to 6 being contiguous. Bit is absent because it
  // exists as an array element type only.
  return (ValueType >= kEasyTypeInteger && ValueType <= kEasyTypeDateTime) || ValueType == kEasyTypeOleObject ||
         ValueType == kEasyTypeAny || NvxIsObjectType(ValueType);
}

bool HasFileValue(uint16_t ValueType) noexcept {
  return ValueType >= kEasyTypeInteger && ValueType <= kEasyTypeDateTime;
}

bool WriteTypedValue(TRamFile& Ram, uint16_t ValueType, const TNvxVariant& Value) {
  // A value of another kind than the variable's type is written as the type's empty value.
  TNvxVariant typed;
  if (Value.Kind() == ValueType) {
    typed = Value;
  } else {
    typed.SetType(ValueType);
  }
  switch (ValueType) {
  case kEasyTypeInteger: return RamFileWriteInt64(Ram, typed.Integer());
  case kEasyTypeReal: return RamFileWriteDouble(Ram, typed.Real());
  case kEasyTypeString: return RamFileWriteString(Ram, NvxWideToAnsi(typed.Text()));
  case kEasyTypeTime: return RamFileWriteInt64(Ram, typed.Ticks());
  // The variant holds a day number but the file holds the packed date, so the value is converted
  // here and converted back in ReadTypedValue.
  case kEasyTypeDate: return RamFileWriteInt32(Ram, NvxDayNumberToDate(static_cast<int32_t>(typed.DayNumber())));
  case kEasyTypeDateTime: {
    const TNvxTimeStampRec stamp = typed.TimeStamp();
    // The date goes before the time, and ReadTypedValue depends on this order. When the date
    // cannot be written the time is not tried.
    return RamFileWriteInt32(Ram, stamp.Date) && RamFileWriteInt32(Ram, stamp.Time);
  }
  default: return true;
  }
}

// Each case reads into a local first and sets Value only after the read succeeded, so a failed
// read leaves Value as it was. Types without a file form also leave it alone, and report success.
bool ReadTypedValue(TRamFile& Ram, uint16_t ValueType, TNvxVariant& Value) {
  switch (ValueType) {
  case kEasyTypeInteger: {
    int64_t n = 0;
    if (!RamFileReadInt64(Ram, n)) return false;
    Value.SetInteger(n);
    return true;
  }
  case kEasyTypeReal: {
    double d = 0;
    if (!RamFileReadDouble(Ram, d)) return false;
    Value.SetReal(d);
    return true;
  }
  case kEasyTypeString: {
    std::string text;
    if (!RamFileReadString(Ram, text)) return false;
    Value.SetString(NvxAnsiToWide(text));
    return true;
  }
  case kEasyTypeTime: {
    int64_t ticks = 0;
    if (!RamFileReadInt64(Ram, ticks)) return false;
    Value.SetTime(ticks);
    return true;
  }
  case kEasyTypeDate: {
    int32_t packed = 0;
    if (!RamFileReadInt32(Ram, packed)) return false;
    Value.SetDate(NvxDateToDayNumber(packed));
    return true;
  }
  case kEasyTypeDateTime: {
    TNvxTimeStampRec stamp;
    if (!RamFileReadInt32(Ram, stamp.Date) || !RamFileReadInt32(Ram, stamp.Time)) return false;
    Value.SetTimeStamp(stamp);
    return true;
  }
  default: return true;
  }
}

// ---- the bounds descriptor

int32_t ArrayElementSize(uint16_t ElementType) noexcept {
  switch (ElementType) {
  case kEasyTypeInteger:
  case kEasyTypeReal:
  case kEasyTypeTime:
  case kEasyTypeDateTime: return 8;
  // A nominal size that marks Bit as a permitted element type, since 0 means "not an element".
  // SizeFor does not use it for bits.
  case kEasyTypeBit: return 1;
  // For strings the 4 only counts towards the size limit, as the texts live in a vector of their
  // own. It caps a String array at 16,777,216 / 4 = 4,194,304 elements.
  case kEasyTypeString:
  case kEasyTypeDate: return 4;
  default: return NvxIsObjectType(ElementType) ? 4 : 0;
  }
}

int64_t TNvxArrayBounds::ElementCount() const noexcept {
  int64_t count = 1;
  for (int d = 0; d < DimensionCount && d < kMaxDimensions; ++d) {
    // A bound of -1 is allowed and means a dimension without elements; anything lower is invalid
    // and counts as no elements.
    if (Bound[d] < -1) return 0;
    count *= int64_t{Bound[d]} + 1;
    // Stops as soon as the count passes 134,217,728, the number of bits in the largest array.
    // Before each multiplication the count is thus at most 2^27 and the factor at most 2^31, so 64
    // bits cannot overflow. The value returned is one above the limit, which SizeFor turns into
    // 16,777,217 bytes for bits and more for larger elements, so the size checks refuse it.
    if (count == 0 || count > kMaxByteSize * 8) return count == 0 ? 0 : kMaxByteSize * 8 + 1;
  }
  return count;
}

int64_t TNvxArrayBounds::SizeFor(uint16_t ElementType) const noexcept {
  const int64_t count = ElementCount();
  // Bits are rounded up to whole bytes: 10 bits give (10 + 7) / 8 = 2 bytes. A type that cannot be
  // an element has size 0 and so yields 0.
  return IsBitType(ElementType) ? (count + 7) / 8 : count * ArrayElementSize(ElementType);
}

// Fills a local descriptor and copies it to Out only at the end, so Out is unchanged on an error.
// Bounds {2, 3} for Integer give 3 * 4 = 12 elements and a ByteSize of 96.
int16_t TNvxArrayBounds::Make(std::span<const int32_t> Bounds, uint16_t ElementType, TNvxArrayBounds& Out) {
  if (ArrayElementSize(ElementType) == 0) return -NvxErr::TypeMismatch;
  if (Bounds.empty() || Bounds.size() > size_t(kMaxDimensions)) return -NvxErr::ValueOutsideAdmittedRange;
  TNvxArrayBounds bounds;
  for (size_t d = 0; d < Bounds.size(); ++d) {
    if (Bounds[d] < -1) return -NvxErr::ValueOutsideAdmittedRange;
    bounds.Bound[d] = Bounds[d];
  }
  bounds.DimensionCount = static_cast<uint8_t>(Bounds.size());
  bounds.ElementSize = ArrayElementSize(ElementType);
  const int64_t size = bounds.SizeFor(ElementType);
  if (size > kMaxByteSize) return -NvxErr::ArrayTooLarge;
  // The narrowing loses nothing, because the size was held to 16,777,216 just before.
  bounds.ByteSize = static_cast<int32_t>(size);
  Out = bounds;
  return 0;
}

bool TNvxArrayBounds::IsValidFor(uint16_t ElementType) const noexcept {
  if (DimensionCount < 1 || DimensionCount > kMaxDimensions) return false;
  for (int d = 0; d < kMaxDimensions; ++d) {
    // Bounds of unused dimensions must be 0. Make leaves them so and Redim resets them, and
    // GetBound returns them as they are.
    if (d < DimensionCount ? Bound[d] < -1 : Bound[d] != 0) return false;
  }
  // The size is computed again from the bounds and compared with the stored one. The array
  // constructor allocates ByteSize bytes while indexing goes by the bounds, so the two must agree.
  const int64_t size = SizeFor(ElementType);
  return ElementSize == ArrayElementSize(ElementType) && ElementSize != 0 && size <= kMaxByteSize &&
         ByteSize == size;
}

// Layout: ten bounds at 0 to 39, the element size at 40, the byte size at 44, the dimension count
// at 48. The fill at the start leaves bytes 49 to 51 zero.
void TNvxArrayBounds::ToBytes(std::span<uint8_t, kFileSize> Bytes) const noexcept {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  const auto put = [&Bytes](size_t At, int32_t Value) {
    // Writes the lowest byte first on every machine. The shift is done on the unsigned value, so a
    // bound of -1 becomes four bytes of 0xFF.
    for (int i = 0; i < 4; ++i) Bytes[At + i] = static_cast<uint8_t>(static_cast<uint32_t>(Value) >> (8 * i));
  };
  for (int d = 0; d < kMaxDimensions; ++d) put(4 * d, Bound[d]);
  put(40, ElementSize);
  put(44, ByteSize);
  Bytes[48] = DimensionCount;
}

// Decodes without judging: the dimension count and sizes are taken as they come, and IsValidFor is
// the check to make before the result is used for an array.
TNvxArrayBounds TNvxArrayBounds::FromBytes(std::span<const uint8_t, kFileSize> Bytes) noexcept {
  const auto get = [&Bytes](size_t At) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | Bytes[At + i];
    return static_cast<int32_t>(v);
  };
  TNvxArrayBounds bounds;
  for (int d = 0; d < kMaxDimensions; ++d) bounds.Bound[d] = get(4 * d);
  bounds.ElementSize = get(40);
  bounds.ByteSize = get(44);
  bounds.DimensionCount = Bytes[48];
  return bounds;
}

// ---- variables

void TNvxVariable::SetType(uint16_t Type) {
  // The type must be set before Clear, because a single variable's Clear gives the emptied value
  // the type found in ValueType.
  ValueType = Type;
  Clear();
}

// Derived classes call this first and append their own part, so these three fields form the common
// start of every descriptor.
bool TNvxVariable::WriteDescriptor(TRamFile& Ram) const {
  return RamFileWriteString(Ram, Name) && RamFileWriteInt16(Ram, static_cast<int16_t>(ValueType)) &&
         RamFileWriteInt8(Ram, UnitNo);
}

TNvxSingleVariable::TNvxSingleVariable(std::string Name, uint8_t Flags, uint8_t UnitNo, uint16_t ValueType)
    : TNvxVariable(std::move(Name), Flags, UnitNo, ValueType) {
  hvPrecondition(IsSingleVariableType(ValueType), "Invalid variable data type in TNvxSingleVariable.Create");
  if (!HasFlag(kVarByReference)) {
    value_ = std::make_shared<TNvxVariant>();
    // While the base is being constructed this call reaches this class's Clear even for a formula,
    // whose own Clear does nothing. It gives the new variant its type.
    Clear();
  }
}

void TNvxSingleVariable::Renew(std::string_view NewName, uint16_t NewValueType) {
  // Sole ownership is required because the value is reset in place; any other holder of the
  // storage would see its value vanish.
  hvPrecondition(IsSingleVariableType(NewValueType) && OwnsValueAlone(), "TNvxSingleVariable.Renew");
  Name.assign(NewName);
  UnitNo = 0;
  Flags = 0;
  Dependencies = {};
  SetType(NewValueType);
}

bool TNvxSingleVariable::WriteDescriptor(TRamFile& Ram) const {
  return TNvxVariable::WriteDescriptor(Ram) && RamFileWrite(Ram, &Dependencies, sizeof Dependencies);
}

bool TNvxSingleVariable::WriteValue(TRamFile& Ram) const {
  // Without storage an empty variant is passed, which WriteTypedValue replaces by the empty value
  // of the type unless the kinds agree.
  return WriteTypedValue(Ram, ValueType, value_ ? *value_ : TNvxVariant());
}

bool TNvxSingleVariable::ReadValue(TRamFile& Ram) {
  if (!value_) value_ = std::make_shared<TNvxVariant>();
  return ReadTypedValue(Ram, ValueType, *value_);
}

// Takes over the pointer, so later changes through either variable reach both. Type and
// dependencies are copied once and do not follow later changes. If Other has no storage, this
// variable ends without any too.
bool TNvxSingleVariable::ShareValue(TNvxVariable& Other) {
  TNvxSingleVariable* other = Other.AsSingle();
  if (other == nullptr) return false;
  ValueType = other->ValueType;
  Dependencies = other->Dependencies;
  value_ = other->value_;
  return true;
}

// Empties the value in place and keeps the storage, so variables that share it see the empty value
// as well.
void TNvxSingleVariable::Clear() {
  if (!value_) return;
  value_->Clear();
  value_->SetType(ValueType);
}

void TNvxSingleVariable::GetValue(TNvxVariant& Value) const {
  if (value_) {
    Value = *value_;
  } else {
    Value.Clear();
  }
}

// The kind of Value is not compared with ValueType. A value of another kind is kept as it is, but
// WriteTypedValue would write it as the type's empty value.
void TNvxSingleVariable::SetValue(const TNvxVariant& Value) {
  if (!value_) value_ = std::make_shared<TNvxVariant>();
  *value_ = Value;
}

void TNvxSingleVariable::MoveValue(TNvxVariant&& Value) {
  if (!value_) value_ = std::make_shared<TNvxVariant>();
  *value_ = std::move(Value);
}

int16_t TNvxSingleVariable::SetReal(double Value) {
  if (!value_) return -NvxErr::TypeMismatch;
  if (ValueType == kEasyTypeReal) {
    value_->SetReal(Value);
    return 0;
  }
  int64_t handle = 0;
  // The order of the tests matters: handle is compared with the 32-bit range only after the
  // rounding has succeeded, and the range test protects the narrowing cast below.
  if (NvxIsObjectType(ValueType) && RoundToInt64(Value, handle) && handle >= INT32_MIN && handle <= INT32_MAX) {
    value_->SetObject(ValueType, static_cast<int32_t>(handle));
    return 0;
  }
  return -NvxErr::TypeMismatch;
}

int16_t TNvxSingleVariable::SetText(std::u16string_view Text) {
  if (!value_ || ValueType != kEasyTypeString) return -NvxErr::TypeMismatch;
  value_->SetString(std::u16string(Text));
  return 0;
}

// ---- formula variables

TNvxDefVariable::TNvxDefVariable(std::string Name, const TNvxRltnSet& Dependencies, uint8_t UnitNo)
    : TNvxSingleVariable(std::move(Name), kVarConstant, UnitNo, kEasyTypeAny) {
  this->Dependencies = Dependencies;
}

bool TNvxDefVariable::WriteValue(TRamFile& Ram) const { return RamFileWriteString(Ram, definition_->Code); }

bool TNvxDefVariable::ReadValue(TRamFile& Ram) {
  // Raised before the read, so that a form kept from the old definition is dropped even when the
  // read fails.
  ++definition_->Generation;
  return RamFileReadString(Ram, definition_->Code);
}

bool TNvxDefVariable::ShareValue(TNvxVariable& Other) {
  TNvxDefVariable* other = Other.AsFormula();
  if (other == nullptr) return false;
  ValueType = other->ValueType;
  Dependencies = other->Dependencies;
  // Beyond both generations, so that neither variable meets a number it showed before.
  const uint64_t generation = std::max(definition_->Generation, other->definition_->Generation) + 1;
  definition_ = other->definition_;
  definition_->Generation = generation;
  return true;
}

void TNvxDefVariable::GetValue(TNvxVariant& Value) const {
  Value.SetBytes(definition_->Code.data(), static_cast<int32_t>(definition_->Code.size()));
}

void TNvxDefVariable::SetDefinition(std::string Code) {
  definition_->Code = std::move(Code);
  ++definition_->Generation;
}

// Each character becomes the byte of the same number, with no code page conversion, since the
// bytes are code. The text is built completely before it is stored, so a character above 0xFF
// leaves the definition and its generation unchanged.
int16_t TNvxDefVariable::SetText(std::u16string_view Text) {
  std::string code(Text.size(), '\0');
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] > 0xFF) return -NvxErr::TypeMismatch;
    code[i] = static_cast<char>(Text[i]);
  }
  SetDefinition(std::move(code));
  return 0;
}

// ---- array storage

TNvxArrayValue::TNvxArrayValue(const TNvxArrayBounds& Bounds, uint16_t ElementType)
    : bounds_(Bounds), elementType_(ElementType) {
  // Just one of the two vectors is filled, chosen by the element type; the other stays empty for
  // the life of the storage.
  if (IsStringArray()) {
    strings_.resize(static_cast<size_t>(bounds_.ElementCount()));
  } else {
    // The lower limit of 0 keeps a negative ByteSize from turning into a huge unsigned length.
    bytes_.assign(static_cast<size_t>(std::max(bounds_.ByteSize, 0)), 0);
  }
}

bool TNvxArrayValue::IsStringArray() const noexcept { return elementType_ == kEasyTypeString; }

// Works on a copy of the descriptor and makes all checks before touching the elements, so a
// refused Redim changes nothing.
int16_t TNvxArrayValue::Redim(const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds) {
  TNvxArrayBounds bounds = bounds_;
  bounds.Bound = Bounds;
  for (int d = bounds.DimensionCount; d < TNvxArrayBounds::kMaxDimensions; ++d) bounds.Bound[d] = 0;
  for (int d = 0; d < bounds.DimensionCount; ++d) {
    if (bounds.Bound[d] < -1) return -NvxErr::ValueOutsideAdmittedRange;
  }
  const int64_t size = bounds.SizeFor(elementType_);
  if (size > TNvxArrayBounds::kMaxByteSize) return -NvxErr::ArrayTooLarge;
  bounds.ByteSize = static_cast<int32_t>(size);
  if (IsStringArray()) {
    strings_.resize(static_cast<size_t>(bounds.ElementCount()));
  } else {
    // Elements are kept by their number in storage, not by their indexes. Going from bounds {1, 2}
    // to {1, 3}, the element once at (1, 0) has number 3 and is afterwards found at (0, 3).
    bytes_.resize(static_cast<size_t>(size), 0);
  }
  // Assigned after the resize, so that if the allocation throws, the descriptor does not promise
  // elements that are not there.
  bounds_ = bounds;
  return 0;
}

int16_t TNvxArrayValue::RedimOneDimension(int64_t Count) {
  if (Count - 1 > INT32_MAX) return -NvxErr::ArrayTooLarge;
  std::array<int32_t, TNvxArrayBounds::kMaxDimensions> bounds{};
  // A bound is the last index: 5 elements give 4, and 0 elements give -1, the empty dimension.
  bounds[0] = static_cast<int32_t>(Count - 1);
  const uint8_t dimensions = bounds_.DimensionCount;
  // Redim takes the dimension count from bounds_, so it has to be 1 before the call; the old count
  // is put back when Redim refuses.
  bounds_.DimensionCount = 1;
  const int16_t result = Redim(bounds);
  if (result != 0) bounds_.DimensionCount = dimensions;
  return result;
}

void TNvxArrayValue::Clear() {
  std::fill(bytes_.begin(), bytes_.end(), uint8_t{0});
  for (std::string& s : strings_) s.clear();
}

// ---- array variables

TNvxArrayVariable::TNvxArrayVariable(std::string Name, const TNvxArrayBounds& Bounds, uint8_t Flags, uint8_t UnitNo,
                                     uint16_t ElementType)
    : TNvxVariable(std::move(Name), static_cast<uint8_t>(Flags | kVarArray), UnitNo, ElementType), declared_(Bounds) {
  if (!HasFlag(kVarByReference)) storage_ = std::make_shared<TNvxArrayValue>(Bounds, ElementType);
}

bool TNvxArrayVariable::WriteDescriptor(TRamFile& Ram) const {
  uint8_t bytes[TNvxArrayBounds::kFileSize];
  Bounds().ToBytes(bytes);
  return TNvxVariable::WriteDescriptor(Ram) && RamFileWrite(Ram, bytes, sizeof bytes);
}

// Only the storage is taken over. ValueType stays this variable's own and decides how elements are
// read and written, so both arrays need the same element type.
bool TNvxArrayVariable::ShareValue(TNvxVariable& Other) {
  TNvxArrayVariable* other = Other.AsArray();
  if (other == nullptr) return false;
  storage_ = other->storage_;
  return true;
}

void TNvxArrayVariable::Clear() {
  if (storage_) storage_->Clear();
}

int16_t TNvxArrayVariable::CheckIndexes(std::span<const int64_t> Indexes) const noexcept {
  const TNvxArrayBounds& bounds = Bounds();
  // Too few indexes are refused, while surplus ones are ignored.
  if (Indexes.size() < bounds.DimensionCount) return -NvxErr::ValueOutsideAdmittedRange;
  for (int d = 0; d < bounds.DimensionCount; ++d) {
    if (Indexes[size_t(d)] < 0 || Indexes[size_t(d)] > bounds.Bound[d]) return -NvxErr::ValueOutsideAdmittedRange;
  }
  return 0;
}

int16_t TNvxArrayVariable::ElementAddress(std::span<const int64_t> Indexes, int64_t& Element) const noexcept {
  if (!storage_ || CheckIndexes(Indexes) != 0) return -NvxErr::ValueOutsideAdmittedRange;
  const TNvxArrayBounds& bounds = Bounds();
  int64_t index = 0;
  // Row-major numbering: with bounds {2, 3} and indexes (1, 2) the steps are 0 * 3 + 1 = 1, then 1
  // * 4 + 2 = 6.
  for (int d = 0; d < bounds.DimensionCount; ++d) index = index * (int64_t{bounds.Bound[d]} + 1) + Indexes[size_t(d)];
  // The number is also held against what the vectors really contain, because GetElement and
  // SetElement use it without a further check. Bit arrays count eight elements per byte.
  const int64_t capacity = storage_->IsStringArray() ? static_cast<int64_t>(storage_->Strings().size())
                           : IsBitType(ValueType)   ? static_cast<int64_t>(storage_->Bytes().size()) * 8
                                                    : static_cast<int64_t>(storage_->Bytes().size()) / bounds.ElementSize;
  if (index >= capacity) return -NvxErr::ValueOutsideAdmittedRange;
  Element = index;
  return 0;
}

int16_t TNvxArrayVariable::GetElement(std::span<const int64_t> Indexes, TNvxVariant& Value) const {
  int64_t index = 0;
  if (const int16_t error = ElementAddress(Indexes, index); error != 0) return error;
  if (storage_->IsStringArray()) {
    Value.SetString(NvxAnsiToWide(storage_->Strings()[size_t(index)]));
    return 0;
  }
  const std::vector<uint8_t>& bytes = storage_->Bytes();
  const uint8_t* at = bytes.data() + index * Bounds().ElementSize;
  switch (ValueType) {
  case kEasyTypeInteger: Value.SetInteger(Load<int64_t>(at)); break;
  case kEasyTypeReal: Value.SetReal(Load<double>(at)); break;
  case kEasyTypeTime: Value.SetTime(Load<int64_t>(at)); break;
  // Array elements hold the plain day number, unlike the RAM file, which holds the packed date.
  case kEasyTypeDate: Value.SetDate(Load<int32_t>(at)); break;
  case kEasyTypeDateTime: Value.SetTimeStamp({Load<int32_t>(at), Load<int32_t>(at + 4)}); break;
  // Bits are numbered from the lowest bit of each byte: element 10 is bit 2 of byte 1.
  case kEasyTypeBit: Value.SetInteger((bytes[size_t(index / 8)] >> (index % 8)) & 1); break;
  default:
    if (NvxIsObjectType(ValueType)) Value.SetObject(ValueType, Load<int32_t>(at));
    break;
  }
  return 0;
}

int16_t TNvxArrayVariable::SetElement(std::span<const int64_t> Indexes, const TNvxVariant& Value) {
  // Tested before the indexes, so a value of the wrong type gives the type error even when the
  // index is outside too.
  if (!ElementTakes(ValueType, Value.Kind())) return -NvxErr::TypeMismatch;
  int64_t index = 0;
  if (const int16_t error = ElementAddress(Indexes, index); error != 0) return error;
  if (storage_->IsStringArray()) {
    storage_->Strings()[size_t(index)] = ShortText(Value.Text());
    return 0;
  }
  std::vector<uint8_t>& bytes = storage_->Bytes();
  uint8_t* at = bytes.data() + index * Bounds().ElementSize;
  switch (ValueType) {
  case kEasyTypeInteger: {
    int64_t n = Value.Integer();
    // Fails before anything is stored, so the element keeps its old value.
    if (Value.Kind() == kEasyTypeReal && !RoundToInt64(Value.Real(), n)) return -NvxErr::ValueOutsideAllowedRange;
    Store(at, n);
    break;
  }
  case kEasyTypeReal:
    // Integers beyond 2^53 in magnitude may lose their last digits as a double.
    Store(at, Value.Kind() == kEasyTypeInteger ? static_cast<double>(Value.Integer()) : Value.Real());
    break;
  case kEasyTypeTime: Store(at, Value.Ticks()); break;
  case kEasyTypeDate: Store(at, static_cast<int32_t>(Value.DayNumber())); break;
  case kEasyTypeDateTime: {
    const TNvxTimeStampRec stamp = Value.TimeStamp();
    Store(at, stamp.Date);
    Store(at + 4, stamp.Time);
    break;
  }
  case kEasyTypeBit: {
    const auto mask = static_cast<uint8_t>(1u << (index % 8));
    uint8_t& byte = bytes[size_t(index / 8)];
    // Any number other than 0 sets the bit, so 2 reads back as 1. The mask leaves the other seven
    // elements of the byte alone.
    byte = Value.Integer() != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    break;
  }
  default:
    if (NvxIsObjectType(ValueType)) Store(at, Value.Handle());
    break;
  }
  return 0;
}

// Dimensions are counted from 1 here. One that the array does not use gives 0, the same as a
// number outside 1 to 10.
int32_t TNvxArrayVariable::GetBound(int32_t Dimension) const noexcept {
  if (Dimension < 1 || Dimension > TNvxArrayBounds::kMaxDimensions) return 0;
  return Bounds().Bound[size_t(Dimension - 1)];
}

int16_t TNvxArrayVariable::Redim(const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds) {
  if (!storage_) return -NvxErr::ArrayExpected;
  return storage_->Redim(Bounds);
}

int16_t TNvxArrayVariable::AddToMarks(TNvxBookmarkList& Marks) const {
  if (!storage_) return 0;
  const std::vector<uint8_t>& bytes = storage_->Bytes();
  if (IsBitType(ValueType)) {
    // Starts at 1 because bit 0 stands for no record. The loop ends at the first dimension's bound
    // or the end of the storage, whichever comes first.
    for (int64_t bit = 1; bit <= GetBound(1) && bit < static_cast<int64_t>(bytes.size()) * 8; ++bit) {
      if ((bytes[size_t(bit / 8)] >> (bit % 8)) & 1) Marks.Add(static_cast<int32_t>(bit));
    }
    return 0;
  }
  if (ValueType != kEasyTypeInteger && ValueType != kEasyTypeReal) return 0;
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    int64_t number = 0;
    if (ValueType == kEasyTypeInteger) {
      // An Integer of 4,294,967,301 (2^32 + 5) therefore marks record 5, whereas a Real that large
      // is skipped below.
      number = static_cast<int32_t>(Load<int64_t>(bytes.data() + at)); // the low 32 bits
    } else if (!RoundToInt64(Load<double>(bytes.data() + at), number) || number > INT32_MAX) {
      continue;
    }
    if (number > 0) Marks.Add(static_cast<int32_t>(number));
  }
  return 0;
}

int16_t TNvxArrayVariable::FromMarks(const TNvxBookmarkList& Marks) {
  if (!storage_) return 0;
  const bool number = ValueType == kEasyTypeInteger || ValueType == kEasyTypeReal;
  if (!number && !IsBitType(ValueType)) return 0;
  // The array grows when needed but does not shrink: with 100 elements and 3 marks, elements 3 to
  // 99 keep their old values. Bit arrays are not resized.
  if (number && ElementCount() < Marks.LiveCount()) {
    if (const int16_t result = storage_->RedimOneDimension(Marks.LiveCount()); result != 0) return result;
  }
  std::vector<uint8_t>& bytes = storage_->Bytes();
  size_t at = 0;
  for (int32_t i = Marks.FirstIndex(); i >= 0; i = Marks.NextIndex(i)) {
    const int32_t record = Marks.Items(i);
    if (record <= 0) continue;
    if (IsBitType(ValueType)) {
      // Adds bits without clearing those already set; a record beyond the last byte is dropped.
      // Record 10 sets bit 2 of byte 1, where AddToMarks looks for it.
      if (size_t(record / 8) < bytes.size()) bytes[size_t(record / 8)] |= static_cast<uint8_t>(1u << (record % 8));
      continue;
    }
    if (at + 8 > bytes.size()) break;
    if (ValueType == kEasyTypeInteger) {
      Store(bytes.data() + at, int64_t{record});
    } else {
      Store(bytes.data() + at, static_cast<double>(record));
    }
    // Moves on only after a store, so skipped records leave no gaps.
    at += 8;
  }
  return 0;
}

int16_t TNvxArrayVariable::SortStrings(TNvxSorter& Sorter, int32_t N) {
  if (!storage_ || !storage_->IsStringArray()) return 0;
  std::vector<std::string>& strings = storage_->Strings();
  // N is the last index, not a count: 4 sorts five texts, and a negative N sorts none.
  const size_t count = std::min(strings.size(), static_cast<size_t>(std::max(N, -1) + 1));
  Sorter.BeginSort();
  // Calls EndSort on every way out, including the return for lack of memory.
  struct EndSort {
    TNvxSorter& sorter;
    ~EndSort() { sorter.EndSort(); }
  } end{Sorter};
  // Each record: the 16-bit length, then the text.
  for (size_t i = 0; i < count; ++i) {
    std::string record(2 + strings[i].size(), '\0');
    Store(reinterpret_cast<uint8_t*>(record.data()), static_cast<uint16_t>(strings[i].size()));
    std::memcpy(record.data() + 2, strings[i].data(), strings[i].size());
    Sorter.Add(record.data(), static_cast<uint16_t>(record.size()));
  }
  // The code is returned positive, unlike the negated ones of the other array methods. The array
  // is still unchanged here, as texts are written back only after the sort.
  if (Sorter.EofFlag()) return NvxErr::OutOfMemory;
  const auto text = [](const uint8_t* record) {
    return std::string_view(reinterpret_cast<const char*>(record) + 2, Load<uint16_t>(record));
  };
  Sorter.Sort([&](const uint8_t* a, const uint8_t* b, bool&, void*) { return NvxCompareShort(text(a), text(b)) < 0; });
  // Holds the longest record, 2 + 255 bytes. SetElement keeps texts within this limit, and code
  // that writes through Strings() must do so too.
  uint8_t buffer[2 + kShortStringMax];
  for (size_t i = 0; i < count; ++i) {
    const uint16_t size = Sorter.Next(buffer);
    strings[i].assign(reinterpret_cast<const char*>(buffer) + 2, size >= 2 ? size - 2 : 0);
  }
  return 0;
}

int16_t RequireNumberArray(const TNvxVariable* Variable, std::u16string& Text) {
  // A null variable is treated like one that is no array. Text is written only for a wrong element
  // type, and the codes here are positive.
  const TNvxArrayVariable* array = Variable != nullptr ? Variable->AsArray() : nullptr;
  if (array == nullptr) return NvxErr::ArrayExpected;
  const uint16_t type = array->ValueType;
  if (type == kEasyTypeInteger || type == kEasyTypeReal || type == kEasyTypeBit) return 0;
  Text = EasyTypeName(type) + u" -> " + EasyTypeName(kEasyTypeInteger) + u"/" + EasyTypeName(kEasyTypeReal) + u"/" +
         EasyTypeName(kEasyTypeBit);
  return NvxErr::TypeMismatch;
}
