// Group 207, arrays and values: High, StrSort, Redim, InArray, ClrArray,
// BitAnd/BitAndNot/BitOr of two Bit arrays, Calc, IsUndef, Assigned.

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/variables/NvxVars.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;
constexpr int64_t kMaxDimensions = TNvxArrayBounds::kMaxDimensions;

// An array operand and the store that holds it; error 51 without a store.
bool ArrayArgument(TNvxMiscCall& Call, uint8_t Byte, uint16_t& Number, TNvxCoreVariables*& Store) {
  if (!Call.Array(Byte, Number)) return false;
  Store = Call.Variables();
  if (Store != nullptr && Store->IsArray(Number)) return true;
  Call.Fail(NvxErr::ArrayExpected);
  return false;
}

// A store result below 0 becomes the evaluation's error.
void FailOnNegative(TNvxMiscCall& Call, int32_t Result) {
  if (Result < 0) Call.Fail(static_cast<int16_t>(-Result));
}

// 1 High: the upper bound of a dimension (1 to 10) of the array.
void High(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t dimension = 0;
  uint16_t number = 0;
  TNvxCoreVariables* store = nullptr;
  if (!Call.Integer(kOpen, dimension) || !ArrayArgument(Call, kNext, number, store) || !Call.Close()) return;
  if (dimension < 1 || dimension > kMaxDimensions) return Call.Fail(NvxErr::InvalidParameterValue, u"Dimension");
  const int32_t bound = store->GetArrayBound(static_cast<int32_t>(dimension), number);
  if (bound < 0) return FailOnNegative(Call, bound);
  Value.SetInteger(bound);
}

// 17 StrSort: sorts a String array up to Index in the run pass with actions
// allowed; otherwise the store only checks it.
void StrSort(TNvxMiscCall& Call, TNvxVariant& Value) {
  uint16_t number = 0;
  TNvxCoreVariables* store = nullptr;
  int64_t last = std::numeric_limits<int32_t>::max();
  if (!ArrayArgument(Call, kOpen, number, store) || !Call.Integer(kNext, last, false) || !Call.Close()) return;
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(last, 0, std::numeric_limits<int32_t>::max()));
  const int16_t result = store->SortStringArray(Call.MayAct(), number, count);
  if (result == NvxErr::TypeMismatch)
    return Call.Fail(result, EasyTypeName(store->GetVariableType(number)) + u"->" + EasyTypeName(kEasyTypeString));
  if (result != 0) return Call.Fail(result);
  Value.SetInteger(0);
}

// 43 Redim: new upper bounds for the array's dimensions (Rank2 to Rank10 0).
void Redim(TNvxMiscCall& Call, TNvxVariant&) {
  uint16_t number = 0;
  TNvxCoreVariables* store = nullptr;
  std::array<int32_t, TNvxArrayBounds::kMaxDimensions> bounds{};
  if (!ArrayArgument(Call, kOpen, number, store)) return;
  for (size_t i = 0; i < bounds.size(); ++i) {
    int64_t rank = 0;
    if (!Call.Integer(kNext, rank, i == 0)) return;
    bounds[i] = static_cast<int32_t>(
        std::clamp<int64_t>(rank, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  if (!Call.Close()) return;
  FailOnNegative(Call, store->RedimArray(number, bounds));
}

// 46 InArray: whether an element equals the value (Integer, Real and String
// arrays); for other element kinds the value converted to the element kind.
void InArray(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxVariant wanted;
  uint16_t number = 0;
  TNvxCoreVariables* store = nullptr;
  if (!Call.Any(kOpen, wanted) || !ArrayArgument(Call, kNext, number, store) || !Call.Close()) return;
  TNvxCoreSolver& solver = Call.Solver();
  const uint16_t element = store->GetVariableType(number);
  TNvxVariant converted;
  if (!solver.IsAssignable(element, wanted.Kind(), solver.StrictTyping()) ||
      solver.ConvertValue(converted, wanted, false, element) < 0)
    return Call.Fail(NvxErr::TypeMismatch, EasyTypeName(wanted.Kind()) + u" -> " + EasyTypeName(element));
  if (!Call.MayAct()) return Value.SetInteger(0);
  switch (element) {
    case kEasyTypeInteger: return Value.SetInteger(store->FindIntegerElement(number, converted.Integer()) >= 0);
    case kEasyTypeReal: return Value.SetInteger(store->FindRealElement(number, converted.Real()) >= 0);
    case kEasyTypeString: return Value.SetInteger(store->FindStringElement(converted.Text(), number) >= 0);
    default: Value = std::move(converted);
  }
}

// 49 ClrArray: empties the array's elements.
void ClrArray(TNvxMiscCall& Call, TNvxVariant&) {
  uint16_t number = 0;
  TNvxCoreVariables* store = nullptr;
  if (!ArrayArgument(Call, kOpen, number, store) || !Call.Close() || !Call.MayAct()) return;
  FailOnNegative(Call, store->ClearArray(number));
}

// 26 Calc: the value of the expression text, of any kind.
void Calc(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text;
  if (!Call.Text(kOpen, text) || !Call.Close()) return;
  TNvxVariant result;
  if (Call.EvaluateText(text, result)) Value = std::move(result);
}

// 89 IsUndef: 1 for Nothing.
void IsUndef(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxVariant argument;
  if (Call.Follows(kOpen) && (!Call.Any(kOpen, argument) || !Call.Close())) return;
  Value.SetInteger(argument.IsNull() ? 1 : 0);
}

// 91 Assigned: whether an object value refers to an object. Any other kind
// gives 0, and is a type error when acting or under strict typing.
void Assigned(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxVariant argument;
  if (!Call.Any(kOpen, argument) || !Call.Close()) return;
  const uint16_t kind = argument.Kind();
  if (argument.IsNull() || argument.IsEmpty()) return Value.SetInteger(0);
  if (NvxIsObjectType(kind)) return Value.SetInteger(argument.Handle() != 0);
  if (kind == kEasyTypeOleObject) return Value.SetInteger(argument.OleObject() != nullptr);
  Value.SetInteger(0);
  if (Call.MayAct() || Call.Solver().StrictTyping())
    Call.Fail(NvxErr::TypeMismatch, EasyTypeName(kind) + u"->" + EasyTypeName(kEasyTypeObject));
}

constexpr TNvxMiscEntry kArrayMembers[] = {
    {1, High},      {17, StrSort}, {26, Calc},    {43, Redim},
    {46, InArray},  {49, ClrArray}, {89, IsUndef}, {91, Assigned},
};

} // namespace

void NvxMiscBitArrays(TNvxMiscCall& Call, uint8_t Number, TNvxVariant& Value) {
  uint16_t target = 0, source = 0;
  TNvxCoreVariables* store = nullptr;
  if (!ArrayArgument(Call, kOpen, target, store) || !ArrayArgument(Call, kNext, source, store) || !Call.Close())
    return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  for (const uint16_t array : {target, source})
    if (const uint16_t kind = store->GetVariableType(array); kind != kEasyTypeBit)
      return Call.Fail(NvxErr::TypeMismatch, EasyTypeName(kind) + u"->" + EasyTypeName(kEasyTypeBit));
  const std::span<uint8_t> bits = store->GetArrayData(target);
  const std::span<uint8_t> other = store->GetArrayData(source);
  for (size_t i = 0; i < bits.size(); ++i) {
    // Bits the second array does not have count as clear.
    const uint8_t with = i < other.size() ? other[i] : 0;
    switch (Number) {
      case 68: bits[i] &= with; break;
      case 70: bits[i] &= static_cast<uint8_t>(~with); break;
      default: bits[i] |= with; break;
    }
  }
}

std::span<const TNvxMiscEntry> NvxMiscArrayMembers() { return kArrayMembers; }
