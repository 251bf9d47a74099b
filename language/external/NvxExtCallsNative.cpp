// The call of an outside routine: argument cells to a C call and back.

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02Values.h"
#include "language/external/NvxExtCalls.h"
#include "platform/ForeignCall.h"

namespace {

using platform::ForeignType;

// A text buffer has room for this many characters at least, so that a routine can write a result into it.
constexpr size_t kAnsiBufferMin = 255;
constexpr char16_t kNoText[1] = {0};

ForeignType IntegerType(TNvxNativeType Native) noexcept {
  switch (Native) {
  case tntI1: return ForeignType::Int8;
  case tntI2: return ForeignType::Int16;
  case tntI8: return ForeignType::Int64;
  case tntU1: return ForeignType::UInt8;
  case tntU2: return ForeignType::UInt16;
  case tntU4: return ForeignType::UInt32;
  case tntU8: return ForeignType::UInt64;
  default: return ForeignType::Int32;
  }
}

bool IsRealNative(TNvxNativeType Native) noexcept { return Native == tntR4 || Native == tntR8; }
ForeignType RealType(TNvxNativeType Native) noexcept { return Native == tntR4 ? ForeignType::Float : ForeignType::Double; }

// An integer cut to a width and widened again by that width's sign, as a C routine sees and leaves it.
int64_t AsWidth(ForeignType Type, int64_t Value) noexcept {
  switch (Type) {
  case ForeignType::Int8: return static_cast<int8_t>(Value);
  case ForeignType::UInt8: return static_cast<uint8_t>(Value);
  case ForeignType::Int16: return static_cast<int16_t>(Value);
  case ForeignType::UInt16: return static_cast<uint16_t>(Value);
  case ForeignType::Int32: return static_cast<int32_t>(Value);
  case ForeignType::UInt32: return static_cast<uint32_t>(Value);
  default: return Value;
  }
}

// What a parameter needs besides its cell: a buffer or a copy of another
// width that the routine writes into, taken back into the cell afterwards.
struct TArgument {
  enum class WriteBack { None, Ansi, Integer, Float } writeBack = WriteBack::None;
  TUserStackCell* cell = nullptr;
  ForeignType type = ForeignType::Int32;
  std::vector<char> ansi;
  alignas(8) uint8_t copy[8] = {};
};

bool AddText(platform::ForeignCall& Call, TArgument& Argument, TNvxNativeType Native) {
  TUserStackCell& cell = *Argument.cell;
  if (Native != tntLPStr) return Call.AddPointer(cell.TextBuffer() != nullptr ? cell.TextBuffer() : kNoText);
  const std::string text = NvxWideToAnsi(TUserStack(&cell, 1).Text(0));
  Argument.ansi.assign(std::max(text.size(), kAnsiBufferMin) + 1, '\0');
  std::memcpy(Argument.ansi.data(), text.data(), text.size());
  Argument.writeBack = TArgument::WriteBack::Ansi;
  return Call.AddPointer(Argument.ansi.data());
}

bool AddReal(platform::ForeignCall& Call, TArgument& Argument, TNvxNativeType Native, bool ByReference) {
  TUserStackCell& cell = *Argument.cell;
  if (!ByReference) return Call.AddReal(RealType(Native), cell.Real());
  if (Native != tntR4) return Call.AddPointer(&cell.Value);
  const auto single = static_cast<float>(cell.Real());
  std::memcpy(Argument.copy, &single, sizeof single);
  Argument.writeBack = TArgument::WriteBack::Float;
  return Call.AddPointer(Argument.copy);
}

bool AddInteger(platform::ForeignCall& Call, TArgument& Argument, TNvxNativeType Native, bool ByReference) {
  TUserStackCell& cell = *Argument.cell;
  if (IsRealNative(Native) && !ByReference) return Call.AddReal(RealType(Native), static_cast<double>(cell.Int64()));
  Argument.type = IntegerType(Native);
  if (!ByReference) return Call.AddInteger(Argument.type, cell.Int64());
  if (Argument.type == ForeignType::Int64 || Argument.type == ForeignType::UInt64) return Call.AddPointer(&cell.Value);
  // The routine writes a value of the declared width; a copy of that width keeps the cell's other bytes out of it.
  const int64_t value = cell.Int64();
  std::memcpy(Argument.copy, &value, sizeof value); // little-endian: the low bytes come first
  Argument.writeBack = TArgument::WriteBack::Integer;
  return Call.AddPointer(Argument.copy);
}

bool AddArgument(platform::ForeignCall& Call, TArgument& Argument, TNvxNativeType Native) {
  TUserStackCell& cell = *Argument.cell;
  const bool byReference = (cell.Flags & 2) != 0;
  if ((cell.Flags & kCellOwnsArray) != 0) return Call.AddPointer(cell.Pointer()); // the elements
  switch (cell.Kind) {
  case kCellText: return AddText(Call, Argument, Native);
  case kCellReal: return AddReal(Call, Argument, Native, byReference);
  case kCellInt64:
  case kCellInt32: return AddInteger(Call, Argument, Native, byReference);
  default: return true; // no argument
  }
}

void TakeBack(TArgument& Argument) {
  TUserStackCell& cell = *Argument.cell;
  switch (Argument.writeBack) {
  case TArgument::WriteBack::Ansi: {
    const size_t length = strnlen(Argument.ansi.data(), Argument.ansi.size());
    char16_t* buffer = cell.TextBuffer();
    if (SetWideResult(buffer, NvxAnsiToWide(std::string_view(Argument.ansi.data(), length)), 0) == 0)
      cell.SetPointer(buffer);
    break;
  }
  case TArgument::WriteBack::Integer: {
    int64_t value = 0;
    std::memcpy(&value, Argument.copy, sizeof value);
    cell.SetInt64(AsWidth(Argument.type, value));
    break;
  }
  case TArgument::WriteBack::Float: {
    float single = 0;
    std::memcpy(&single, Argument.copy, sizeof single);
    cell.SetReal(single);
    break;
  }
  case TArgument::WriteBack::None: break;
  }
}

// The C type of the result by the result cell's kind and the declared type.
ForeignType ResultType(const TUserStackCell& Cell, TNvxNativeType Native) noexcept {
  switch (Cell.Kind) {
  case kCellReal: return RealType(Native);
  case kCellInt64:
  case kCellInt32: return IsRealNative(Native) ? RealType(Native) : IntegerType(Native);
  default: return ForeignType::Void; // a text comes back through a VAR parameter, never as the result
  }
}

void StoreResult(TUserStackCell& Cell, ForeignType Type, const platform::ForeignValue& Result) {
  if (Type == ForeignType::Void) return;
  if (Cell.Kind == kCellReal) {
    Cell.SetReal(Result.Real);
  } else if (platform::IsForeignReal(Type)) {
    int64_t rounded = 0;
    Cell.SetInt64(RoundToInt64(Result.Real, rounded) ? rounded : 0);
  } else {
    Cell.SetInt64(Result.Integer);
  }
}

} // namespace

int16_t TFunction::Call(TUserStack& Cells) {
  const size_t signature = Attributes.Signature.size();
  if (signature == 0 || Cells.Count() < static_cast<int32_t>(signature) + 1) return kRoutineFailed;
  const auto native = [this](size_t i) { return i < NativeTypes.size() ? NativeTypes[i] : tntNone; };

  TUserStackCell& result = Cells[kUserStackResult];
  const ForeignType resultType = ResultType(result, native(0));
  platform::ForeignCall call(resultType);
  std::vector<TArgument> arguments(signature - 1);
  for (size_t i = 1; i < signature; ++i) {
    TArgument& argument = arguments[i - 1];
    argument.cell = &Cells[static_cast<int32_t>(i) + 1];
    if (!AddArgument(call, argument, native(i))) return kRoutineFailed;
  }
  platform::ForeignValue returned;
  try {
    if (!call.Invoke(Address, returned)) return kRoutineFailed;
  } catch (...) {
    return kRoutineFailed; // an exception of the routine's own language
  }
  for (TArgument& argument : arguments) TakeBack(argument);
  StoreResult(result, resultType, returned);
  return 0;
}
