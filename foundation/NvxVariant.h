#pragma once
// The tagged value that the engine, the language, the SQL engine and the
// language runtime pass around (a column value, a constant, a variable's
// content, an operand, a result), and the evaluator's stack of them.
//
// A value has a kind and a payload: a 32-bit word W and a 64-bit word V, which
// the kinds use as listed below, and an owned part (a text, an automation
// object reference, an integer list or a byte block) for the kinds that need
// one. TNvxVariant is a value type: copying copies by kind (NvxVariantAssign),
// moving hands the whole value over and leaves the source empty, and every
// owned part is released when the value changes kind, is cleared or goes.
// Empty values, kind tests and the numeric setters touch no heap.
//
// Kinds:
//   0 empty                         V 0
//   1 integer                       V signed 64-bit
//   2 real                          V the bits of an IEEE double
//   3 string                        Text (UTF-16)
//   4 time                          V ticks of 100 ns
//   5 date                          V the engine day number
//   6 timestamp                     W the packed date, low 32 bits of V the
//                                   milliseconds of the day, high bits 0
//   7 object                        W a language object handle (not owned)
//   8 OLE object                    an automation object reference, may be none
//   9 integer list                  an owned TNvxIntList
//  11 bytes                         an owned byte block; V the byte count
// 254 any                           no payload (a value of open type)
// 255 null                          no payload
// 1000 and up: object of a class    W the handle; the kind is the class code
// Other codes are no kinds of a value; the operations treat them as described
// at each.

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/NvxBitArray.h"
#include "foundation/NvxDate.h"
#include "foundation/hvUtils.h"

namespace platform {
class AutomationObject;
}

// ---- kinds

inline constexpr uint16_t kNvxVarEmpty = 0;
inline constexpr uint16_t kNvxVarInteger = 1;
inline constexpr uint16_t kNvxVarReal = 2;
inline constexpr uint16_t kNvxVarString = 3;
inline constexpr uint16_t kNvxVarTime = 4;
inline constexpr uint16_t kNvxVarDate = 5;
inline constexpr uint16_t kNvxVarTimeStamp = 6;
inline constexpr uint16_t kNvxVarObject = 7;
inline constexpr uint16_t kNvxVarOleObject = 8;
inline constexpr uint16_t kNvxVarIntList = 9;
inline constexpr uint16_t kNvxVarBytes = 11;
inline constexpr uint16_t kNvxVarAny = 254;
inline constexpr uint16_t kNvxVarNull = 255;
inline constexpr uint16_t kNvxVarFirstClass = 1000;

// ---- automation objects

// An automation object that a value of kind 8 refers to. It counts its
// references and frees itself when the last one is released.
class INvxOleObject {
public:
  virtual void AddRef() noexcept = 0;
  virtual void Release() noexcept = 0;
  // The object's dispatch interface; none for an object that offers none.
  virtual std::shared_ptr<platform::AutomationObject> Dispatch() const { return nullptr; }

protected:
  ~INvxOleObject() = default;
};

// One counted reference to an automation object (or none).
class TNvxOleObjectRef {
public:
  TNvxOleObjectRef() noexcept = default;
  explicit TNvxOleObjectRef(INvxOleObject* Obj) noexcept : obj_(Obj) {
    if (obj_ != nullptr) obj_->AddRef();
  }
  TNvxOleObjectRef(const TNvxOleObjectRef& Other) noexcept : TNvxOleObjectRef(Other.obj_) {}
  TNvxOleObjectRef(TNvxOleObjectRef&& Other) noexcept : obj_(std::exchange(Other.obj_, nullptr)) {}
  TNvxOleObjectRef& operator=(TNvxOleObjectRef Other) noexcept {
    std::swap(obj_, Other.obj_); // the new reference is taken before the old one goes
    return *this;
  }
  ~TNvxOleObjectRef() {
    if (obj_ != nullptr) obj_->Release();
  }

  INvxOleObject* Get() const noexcept { return obj_; }
  explicit operator bool() const noexcept { return obj_ != nullptr; }

private:
  INvxOleObject* obj_ = nullptr;
};

// ---- the value

// The buffer of an index key built from a value.
using TNvxKeyBuffer = std::array<uint8_t, 512>;

class TNvxVariant {
public:
  TNvxVariant() noexcept = default;
  // Copies by kind, as NvxVariantAssign.
  TNvxVariant(const TNvxVariant& Other) { Assign(Other); }
  TNvxVariant& operator=(const TNvxVariant& Other) {
    Assign(Other);
    return *this;
  }
  // Takes Other's kind and payload as they are; Other becomes empty.
  TNvxVariant(TNvxVariant&& Other) noexcept;
  TNvxVariant& operator=(TNvxVariant&& Other) noexcept;
  ~TNvxVariant() = default;

  // ---- kind and payload

  uint16_t Kind() const noexcept { return kind_; }
  bool IsEmpty() const noexcept { return kind_ == kNvxVarEmpty; }
  bool IsNull() const noexcept { return kind_ == kNvxVarNull; }
  // The raw words.
  uint32_t W() const noexcept { return w_; }
  int64_t V() const noexcept { return static_cast<int64_t>(v_); }

  // The payload read as the kinds use it; nothing checks the kind.
  int64_t Integer() const noexcept { return static_cast<int64_t>(v_); }
  double Real() const noexcept { return std::bit_cast<double>(v_); }
  int64_t Ticks() const noexcept { return static_cast<int64_t>(v_); }
  int64_t DayNumber() const noexcept { return static_cast<int64_t>(v_); }
  TNvxTimeStampRec TimeStamp() const noexcept;
  int32_t Handle() const noexcept { return static_cast<int32_t>(w_); }
  // The owned parts; empty (none) when the value holds none.
  const std::u16string& Text() const noexcept;
  INvxOleObject* OleObject() const noexcept;
  const TNvxIntList& IntList() const noexcept;
  std::span<const uint8_t> Bytes() const noexcept;

  // ---- life

  // Empty (kind 0, V 0). On a value that holds something the same as Clear:
  // nothing it owns can leak.
  void Init() noexcept { Clear(); }
  // Releases the owned part; kind 0, V 0; W keeps its bits.
  void Clear() noexcept;
  // Clears this value, then copies Source by its kind: kinds 1 to 6 and 8 by
  // their setters, 7 and classes as objects, 9 element by element, 11 into a
  // block of its own, 254 and 255 as they are, 0 and codes of no kind give an
  // empty value. Assigning a value to itself changes nothing.
  void Assign(const TNvxVariant& Source);

  // ---- setters (IsNull true gives a null value, the other arguments ignored)

  void SetNull() noexcept;
  void SetInteger(int64_t Value, bool IsNull = false) noexcept;
  // Kind as passed (callers pass 2).
  void SetReal(double Value, uint16_t Kind = kNvxVarReal, bool IsNull = false) noexcept;
  void SetString(std::u16string Text, bool IsNull = false) noexcept;
  // A String value grows by Text in place (amortised, as its text grows);
  // false, and nothing changed, for a value of another kind.
  bool AppendText(std::u16string_view Text);
  // From the counted wide form (an unsigned 16-bit count, then UTF-16 units);
  // nullptr or count 0 gives an empty string.
  void SetPrefixedString(const void* P);
  void SetTime(int64_t Ticks) noexcept;
  void SetDate(int64_t DayNumber) noexcept;
  void SetTimeStamp(const TNvxTimeStampRec& Stamp) noexcept;
  // Kind 7 or a class code of 1000 and up, as passed.
  void SetObject(uint16_t Kind, int32_t Handle, bool IsNull = false) noexcept;
  // Takes a reference of its own to Obj (nullptr allowed).
  void SetOleObject(INvxOleObject* Obj, bool IsNull = false) noexcept;
  // A copy of Count bytes. Buffer may point into this value's own bytes. A
  // negative Count, or no Buffer for a positive one, fails its precondition.
  void SetBytes(const void* Buffer, int32_t Count, bool IsNull = false);
  // Bytes: the two bytes of Ch, then the first Count bytes of Text's UTF-16
  // units; V = Count + 2. Text may be this value's own text. A Count below 0
  // or beyond Text's bytes fails its precondition.
  void SetWideText(std::u16string_view Text, char16_t Ch, int32_t Count, bool IsNull = false);
  // The zero value of a kind (254 gives the integer 0); codes without one
  // (9, 10, 12 to 253, 256 to 999) leave the value unchanged.
  void SetType(uint16_t Kind);
  // Clears the value and makes it an empty integer list (kind 9) that the
  // caller fills.
  TNvxIntList& SetIntList() noexcept;

  // ---- conversions

  // Kind 1 and 2: the number; every other kind 0.
  long double ToFloat() const noexcept;
  // Kind 1 (wrapping) and 2: negated, true; kind 255: unchanged, true; other
  // kinds: unchanged, false.
  bool Negate() noexcept;
  // The value as single-byte text (code page 1252): numbers in decimal, times
  // "hh:nn:ss.zzz", dates "dd.mm.yyyy", timestamps date "_" time, "<null>",
  // "<OleObject>" or "<Null>" for kind 8; empty for 0, 9, 11, 254 and codes of
  // no kind.
  std::string ToString() const;
  // Kinds 4, 5 and 6 as a timestamp; any other kind raises platform::Exception
  // "Variant is not a date/time value".
  TNvxTimeStampRec ToTimeStamp() const;
  // The index-key export. Kinds 0, 1, 2, 3, 6 and 255 set all three outputs
  // (a timestamp exports, as a real, the engine double day number +
  // milliseconds / 86,400,000, so its keys order as the timestamps); other
  // kinds leave them unchanged. Bytes past those written keep their contents,
  // except for kinds 0 and 255, which zero the buffer.
  void ToKeyValue(uint16_t& TypeCode, TNvxKeyBuffer& Buffer, bool& IsNull) const;

private:
  using Owned = std::variant<std::monostate, std::u16string, std::vector<uint8_t>, TNvxIntList, TNvxOleObjectRef>;

  // Kind and payload of a value without an owned part; the owned part goes.
  void SetPlain(uint16_t Kind, uint64_t V) noexcept;
  void SetByteBlock(std::vector<uint8_t>&& Bytes, bool IsNull) noexcept;

  Owned owned_;
  uint64_t v_ = 0;
  uint32_t w_ = 0;
  uint16_t kind_ = kNvxVarEmpty;
};

static_assert(std::is_nothrow_move_constructible_v<TNvxVariant>);

// ---- the evaluator's value stack

// A growable array of values of which the first Count are in use. The array
// grows in steps of 10 and reuses cleared values, so that pushing and popping
// allocate nothing once it is deep enough. A pointer returned by Push or Top
// stays valid until the next Push, SetCapacity or Reserve (which may move the
// array).
class TNvxVariantStack : public TObject {
public:
  TNvxVariantStack() = default;

  int32_t Count() const noexcept { return count_; }
  // The array's length (values in use and spare ones).
  int32_t Length() const noexcept { return static_cast<int32_t>(items_.size()); }
  // The value at Index (0 is the bottom); Index outside 0..Count-1 raises
  // platform::EListError.
  TNvxVariant& Items(int32_t Index);

  // A new empty top value; the array grows to Count + 10 when it is full.
  TNvxVariant* Push();
  // The top value; an empty stack fails its precondition (EhvPreconditionFailed).
  TNvxVariant* Top();
  // Clears the top N values from the top down and removes them. N outside
  // 0..Count fails its precondition and changes nothing.
  void Pop(int32_t N);
  // Lengthens the array in steps of 10 until it holds at least N values.
  void Reserve(int32_t N);
  // Sets the array's length to N, new values empty. N below Count fails its
  // precondition.
  void SetCapacity(int32_t N);

private:
  std::vector<TNvxVariant> items_;
  int32_t count_ = 0;
};

// ---- the named operations, as free functions

inline void NvxVariantInit(TNvxVariant& V) noexcept { V.Init(); }
inline void NvxVariantClear(TNvxVariant& V) noexcept { V.Clear(); }
inline void NvxVariantFinalize(TNvxVariant& V) noexcept { V.Clear(); }
inline void NvxVariantAssign(TNvxVariant& Dest, const TNvxVariant& Source) { Dest.Assign(Source); }
inline bool NvxVariantIsEmpty(const TNvxVariant& V) noexcept { return V.IsEmpty(); }
inline bool NvxVariantIsNull(const TNvxVariant& V) noexcept { return V.IsNull(); }

inline void NvxVariantSetNull(TNvxVariant& V) noexcept { V.SetNull(); }
inline void NvxVariantSetInteger(TNvxVariant& V, bool IsNull, int64_t Value) noexcept { V.SetInteger(Value, IsNull); }
inline void NvxVariantSetReal(TNvxVariant& V, bool IsNull, uint16_t Kind, double Value) noexcept {
  V.SetReal(Value, Kind, IsNull);
}
inline void NvxVariantSetString(TNvxVariant& V, std::u16string Text, bool IsNull) noexcept {
  V.SetString(std::move(Text), IsNull);
}
inline void NvxVariantSetPrefixedString(TNvxVariant& V, const void* P) { V.SetPrefixedString(P); }
inline void NvxVariantSetTime(TNvxVariant& V, int64_t Ticks) noexcept { V.SetTime(Ticks); }
inline void NvxVariantSetDate(TNvxVariant& V, int64_t DayNumber) noexcept { V.SetDate(DayNumber); }
inline void NvxVariantSetTimeStamp(TNvxVariant& V, const TNvxTimeStampRec& Stamp) noexcept { V.SetTimeStamp(Stamp); }
inline void NvxVariantSetObject(TNvxVariant& V, uint16_t Kind, int32_t Handle, bool IsNull) noexcept {
  V.SetObject(Kind, Handle, IsNull);
}
inline void NvxVariantSetOleObject(TNvxVariant& V, INvxOleObject* Obj, bool IsNull) noexcept {
  V.SetOleObject(Obj, IsNull);
}
inline void NvxVariantSetBytes(TNvxVariant& V, const void* Buffer, int32_t Count, bool IsNull) {
  V.SetBytes(Buffer, Count, IsNull);
}
inline void NvxVariantSetWideText(TNvxVariant& V, std::u16string_view Text, char16_t Ch, int32_t Count,
                                  bool IsNull) {
  V.SetWideText(Text, Ch, Count, IsNull);
}
inline void NvxVariantSetType(TNvxVariant& V, uint16_t Kind) { V.SetType(Kind); }

inline long double NvxVariantToFloat(const TNvxVariant& V) noexcept { return V.ToFloat(); }
inline bool NvxVariantNegate(TNvxVariant& V) noexcept { return V.Negate(); }
inline std::string NvxVariantToString(const TNvxVariant& V) { return V.ToString(); }
inline TNvxTimeStampRec NvxVariantToTimeStamp(const TNvxVariant& V) { return V.ToTimeStamp(); }
inline void NvxVariantToKeyValue(const TNvxVariant& V, uint16_t& TypeCode, TNvxKeyBuffer& Buffer, bool& IsNull) {
  V.ToKeyValue(TypeCode, Buffer, IsNull);
}
