/*
 * Collects typed arguments one by one and hands them to libffi, which makes the call from a
 * description built at run time. Each Add method converts its value into a slot of the named type,
 * and Append stores type and slot under the same index. Invoke turns the two arrays into libffi's
 * type and address lists, calls the routine and lets ResultOf widen what came back. The list is
 * not cleared by a call, so a second Invoke passes the same arguments again.
 */
#include "platform/ForeignCall.h"

#include <ffi.h>

#include <cstring>

namespace platform {
namespace {

// The libffi descriptor decides how many bytes are read from a slot and how they are passed, so it
// must match the union member that the Add methods filled.
ffi_type* FfiType(ForeignType Type) noexcept {
  switch (Type) {
  case ForeignType::Void: return &ffi_type_void;
  case ForeignType::Int8: return &ffi_type_sint8;
  case ForeignType::UInt8: return &ffi_type_uint8;
  case ForeignType::Int16: return &ffi_type_sint16;
  case ForeignType::UInt16: return &ffi_type_uint16;
  case ForeignType::Int32: return &ffi_type_sint32;
  case ForeignType::UInt32: return &ffi_type_uint32;
  case ForeignType::Int64: return &ffi_type_sint64;
  case ForeignType::UInt64: return &ffi_type_uint64;
  case ForeignType::Float: return &ffi_type_float;
  case ForeignType::Double: return &ffi_type_double;
  case ForeignType::Pointer: return &ffi_type_pointer;
  }
  return nullptr;
}

// Copying the bytes avoids reading the raw buffer through a pointer of another type, which the
// aliasing rules forbid.
template <class T>
T As(const unsigned char* Bytes) noexcept {
  T value;
  std::memcpy(&value, Bytes, sizeof(T));
  return value;
}

// libffi widens integer results narrower than a register to a full ffi_arg;
// the value sits in its low bytes.
ForeignValue ResultOf(ForeignType Type, const unsigned char* Bytes) noexcept {
  // Read for every type, also Void and the real ones; this is defined because Invoke clears the
  // whole result area first.
  const auto Word = As<ffi_arg>(Bytes);
  ForeignValue result;
  switch (Type) {
  // The cast to the narrow type drops the upper bytes and brings back the sign: a low byte of 0xFF
  // gives -1 as Int8 and 255 as UInt8.
  case ForeignType::Int8: result.Integer = static_cast<int8_t>(Word); break;
  case ForeignType::UInt8: result.Integer = static_cast<uint8_t>(Word); break;
  case ForeignType::Int16: result.Integer = static_cast<int16_t>(Word); break;
  case ForeignType::UInt16: result.Integer = static_cast<uint16_t>(Word); break;
  case ForeignType::Int32: result.Integer = static_cast<int32_t>(Word); break;
  case ForeignType::UInt32: result.Integer = static_cast<uint32_t>(Word); break;
  case ForeignType::Int64:
  // The 64 bits are kept as they are, so a UInt64 above the int64_t range shows as negative; cast
  // it back to uint64_t to read it.
  case ForeignType::UInt64: result.Integer = static_cast<int64_t>(Word); break;
  case ForeignType::Float: result.Real = As<float>(Bytes); break;
  case ForeignType::Double: result.Real = As<double>(Bytes); break;
  case ForeignType::Pointer: result.Pointer = As<void*>(Bytes); break;
  case ForeignType::Void: break;
  }
  return result;
}

} // namespace

bool ForeignCall::Append(ForeignType Type, const Slot& Value) noexcept {
  if (count_ >= kMaxArguments) return false;
  types_[count_] = Type;
  values_[count_] = Value;
  ++count_;
  return true;
}

bool ForeignCall::AddInteger(ForeignType Type, int64_t Value) noexcept {
  // Value is cut here, before the call: 300 as UInt8 is stored as 44, and 200 as Int8 as -56.
  Slot slot{};
  switch (Type) {
  case ForeignType::Int8: slot.I8 = static_cast<int8_t>(Value); break;
  case ForeignType::UInt8: slot.U8 = static_cast<uint8_t>(Value); break;
  case ForeignType::Int16: slot.I16 = static_cast<int16_t>(Value); break;
  case ForeignType::UInt16: slot.U16 = static_cast<uint16_t>(Value); break;
  case ForeignType::Int32: slot.I32 = static_cast<int32_t>(Value); break;
  case ForeignType::UInt32: slot.U32 = static_cast<uint32_t>(Value); break;
  case ForeignType::Int64: slot.I64 = Value; break;
  case ForeignType::UInt64: slot.U64 = static_cast<uint64_t>(Value); break;
  default: return false;
  }
  return Append(Type, slot);
}

bool ForeignCall::AddReal(ForeignType Type, double Value) noexcept {
  Slot slot{};
  if (Type == ForeignType::Double) {
    slot.D = Value;
  } else if (Type == ForeignType::Float) {
    slot.F = static_cast<float>(Value);
  } else {
    return false;
  }
  return Append(Type, slot);
}

bool ForeignCall::AddPointer(const void* Value) noexcept {
  Slot slot{};
  slot.P = Value;
  return Append(ForeignType::Pointer, slot);
}

bool ForeignCall::Invoke(void* Function, ForeignValue& Result) {
  if (Function == nullptr) return false;
  std::array<ffi_type*, kMaxArguments> argTypes{};
  std::array<void*, kMaxArguments> argValues{};
  for (int i = 0; i < count_; ++i) {
    argTypes[i] = FfiType(types_[i]);
    // All members of a union start at its address, so the slot's address serves for whichever
    // member was filled. The pointers lead into this object, which must stay unchanged until
    // ffi_call returns.
    argValues[i] = &values_[i];
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count_), FfiType(result_), argTypes.data()) !=
      FFI_OK)
    return false;

  // The result area must hold at least an ffi_arg, aligned for every kind.
  alignas(16) unsigned char returned[16] = {};
  ffi_call(&cif, FFI_FN(Function), returned, argValues.data());
  Result = ResultOf(result_, returned);
  return true;
}

} // namespace platform
