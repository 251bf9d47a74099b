/*
 * Translates the language's value types to and from type names, class ids and column types, and
 * rounds doubles to integers. Built-in types are resolved by fixed cases or a table, registered
 * classes through the class registry, and column types through the storage layer's type facts. The
 * functions hold no state of their own, but names of classes resolve only while those classes are
 * registered.
 */
#include "language/values/Nvx02Values.h"

#include <cmath>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "language/values/Nvx02Classes.h"
#include "storage/NvxColumnTypes.h"

namespace {

struct TTypeName {
  std::string_view Name;
  uint16_t Type;
};

// The order in which EasyTypeFromName tries the names.
constexpr TTypeName kTypeNames[] = {{"Integer", 1}, {"Real", 2},   {"Number", 2}, {"Time", 4},
                                    {"Date", 5},    {"DateTime", 6}, {"String", 3}, {"Object", 7},
                                    {"OleObject", 8}, {"Bit", 10}};

} // namespace

// Not an exact inverse of EasyTypeFromName: "Number" gives type 2, which reads back as "Real".
std::u16string EasyTypeName(uint16_t ValueType) {
  switch (ValueType) {
  case kEasyTypeInteger: return u"Integer";
  case kEasyTypeReal: return u"Real";
  case kEasyTypeString: return u"String";
  case kEasyTypeTime: return u"Time";
  case kEasyTypeDate: return u"Date";
  case kEasyTypeDateTime: return u"DateTime";
  case kEasyTypeObject: return u"Object";
  case kEasyTypeOleObject: return u"OleObject";
  case kEasyTypeNothing: return u"Nothing";
  default: break;
  }
  // Types from kFirstClassId up double as class ids; an id without a registered class falls
  // through to the unknown name.
  if (ValueType >= kFirstClassId) {
    if (const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ValueType)) return NvxAnsiToWide(cls->Name());
  }
  return u"<Unknown type>";
}

// Built-in names are tried first, so they win over a registered class of the same name.
uint16_t EasyTypeFromName(std::string_view Name) {
  for (const TTypeName& entry : kTypeNames) {
    if (NvxCompareShort(entry.Name, Name) == 0) return entry.Type;
  }
  const uint16_t classId = ClassIdOfName(Name);
  return classId == 0 ? 0 : ClassIdToEasyType(classId);
}

uint16_t ColumnTypeToEasyType(int16_t ColumnType) { return NvxTypeFacts(ColumnType).ValueKind; }

int16_t EasyTypeToColumnType(uint16_t ValueType) { return NvxTypeOfKind(ValueType); }

uint16_t ClassIdToEasyType(uint16_t ClassId) {
  if (ClassId == kClassIdAny) return kEasyTypeObject;
  if (ClassId == kClassIdNone || ClassId >= kFirstClassId) return ClassId;
  hvPrecondition(false, "Invalid class id in ClassIdToEasyType");
  return 0;
}

// Loses information for plain types: String becomes class id 0, which ClassIdToEasyType turns into
// 0, not String.
uint16_t EasyTypeToClassId(uint16_t ValueType) noexcept {
  if (ValueType == kEasyTypeObject) return kClassIdAny;
  return ValueType >= kFirstClassId ? ValueType : kClassIdNone;
}

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. Result is untouched on failure.
bool RoundToInt64(double Value, int64_t& Result) noexcept {
  // The doubles that round to an int64: [-2^63, 2^63).
  constexpr double kInt64Low = -9223372036854775808.0;
  constexpr double kInt64High = 9223372036854775808.0;
  const double rounded = std::nearbyint(Value);
  // The negated test also rejects NaN, for which each comparison is false. The upper bound is
  // excluded because 2^63 does not fit an int64 and casting it would be undefined.
  if (!(rounded >= kInt64Low && rounded < kInt64High)) return false;
  Result = static_cast<int64_t>(rounded);
  return true;
}
