#pragma once
// Calls of routines in outside libraries whose signature is known only at run
// time: the caller lists the arguments with their C types, then calls the
// routine's address with the platform's C calling convention. Built on libffi.
//
//   ForeignCall call(ForeignType::Double);
//   call.AddReal(ForeignType::Double, 2.0);
//   call.AddReal(ForeignType::Double, 10.0);
//   ForeignValue result;
//   if (call.Invoke(library.Symbol("pow"), result)) use(result.Real);
//
// Nothing here can tell whether the routine really has the signature given:
// a wrong one gives wrong values or a crash, as in C. A routine that raises a
// signal is not caught.

#include <array>
#include <cstdint>

namespace platform {

// The C types of arguments and results.
enum class ForeignType : uint8_t {
  Void, // results only
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  Pointer,
};

// True for the integer types Int8 .. UInt64.
constexpr bool IsForeignInteger(ForeignType Type) noexcept {
  return Type >= ForeignType::Int8 && Type <= ForeignType::UInt64;
}
constexpr bool IsForeignReal(ForeignType Type) noexcept {
  return Type == ForeignType::Float || Type == ForeignType::Double;
}

// What a routine returned: an integer widened to 64 bits by its type's sign,
// a Float widened to double, a pointer. The fields of other types stay 0.
struct ForeignValue {
  int64_t Integer = 0;
  double Real = 0;
  void* Pointer = nullptr;
};

class ForeignCall {
public:
  static constexpr int kMaxArguments = 32;

  explicit ForeignCall(ForeignType Result) noexcept : result_(Result) {}

  // Each appends one argument; false (nothing appended) when kMaxArguments
  // are listed or the type does not fit the call (an integer type for
  // AddInteger, Float or Double for AddReal).
  // The value is cut to the type's width, as a C conversion does.
  [[nodiscard]] bool AddInteger(ForeignType Type, int64_t Value) noexcept;
  [[nodiscard]] bool AddReal(ForeignType Type, double Value) noexcept;
  [[nodiscard]] bool AddPointer(const void* Value) noexcept;

  int ArgumentCount() const noexcept { return count_; }

  // Calls Function with the arguments listed. False, without calling, when
  // Function is null or libffi cannot describe the call.
  [[nodiscard]] bool Invoke(void* Function, ForeignValue& Result);

private:
  union Slot {
    int8_t I8;
    uint8_t U8;
    int16_t I16;
    uint16_t U16;
    int32_t I32;
    uint32_t U32;
    int64_t I64;
    uint64_t U64;
    float F;
    double D;
    const void* P;
  };

  bool Append(ForeignType Type, const Slot& Value) noexcept;

  ForeignType result_;
  int count_ = 0;
  std::array<ForeignType, kMaxArguments> types_{};
  std::array<Slot, kMaxArguments> values_{};
};

} // namespace platform
