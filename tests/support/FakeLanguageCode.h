#pragma once
// The texts the fake language (tests/support/FakeLanguage.h) understands, and
// the code it compiles them to.
//
// Field lists compile to the engine's field items (185, slot, 16-bit column,
// separated by 44). Conditions compile to the fake's own code: the marker
// "\xF7C", then in postfix order comparisons ('c', slot, 16-bit column,
// operator, literal kind, literal) and joiners ('a' and, 'o' or).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxServices.h"

namespace nvxtest::fake {

// ---- texts

struct Field {
  std::u16string Name;
  bool Descending = false;
  int32_t Length = 0; // the ":n" suffix, 0 when none
};

// "name [, name ...]"; with Decorated each name may carry a leading "-" or "+"
// and a trailing ":n". Nothing when the text is no such list.
std::optional<std::vector<Field>> ParseFieldList(std::u16string_view Text, bool Decorated);

enum CompareOp : uint8_t { kEqual = 1, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

struct Comparison {
  std::u16string Column;
  CompareOp Op = kEqual;
  TNvxVariant Literal;
};

// A condition in postfix order: a comparison, or a joiner ('a', 'o') of the
// two results before it.
struct ConditionItem {
  char Joiner = 0; // 0 for a comparison
  Comparison Compare;
};

// "column op literal" joined by and/or (und/oder), "and" binding closer.
// Nothing when the text is no such condition.
std::optional<std::vector<ConditionItem>> ParseCondition(std::u16string_view Text);

// ---- code

inline constexpr uint8_t kFieldItem = 185;
inline constexpr uint8_t kItemSeparator = 44;
inline constexpr std::string_view kConditionMarker = "\xF7" "C";

uint16_t ReadU16(std::string_view Code, size_t At);
void AppendFieldItem(std::string& Code, TNvxRltnIdx Slot, int16_t Column);
// Code of exactly one field item.
bool IsSingleFieldItem(std::string_view Code);

struct CodedComparison {
  TNvxRltnIdx Slot = 0;
  int16_t Column = 0;
  CompareOp Op = kEqual;
  TNvxVariant Literal;
};
void AppendComparison(std::string& Code, const CodedComparison& Compare);
// Reads the comparison after its 'c' at At; At moves past it.
CodedComparison ReadComparison(std::string_view Code, size_t& At);

// ---- values

// -1, 0, 1; nothing when the values are not both numbers or both texts.
// Texts compare by the built-in collation without regard to case.
std::optional<int> CompareValues(const TNvxVariant& A, const TNvxVariant& B);
// Whether Op holds for an order of -1, 0 or 1.
bool Holds(CompareOp Op, int Order);

// ---- running condition code

// Reads a column's value of a slot's record; false when there is no record.
using ColumnReader = std::function<bool(TNvxRltnIdx Slot, int16_t Column, TNvxVariant& Value)>;
// The outcome of condition code (a comparison with a null value is false).
// Nothing when it cannot be run: Error is then 19 (no record) or 44 (values
// of kinds that do not compare, with their texts in Mismatch).
std::optional<bool> RunCondition(std::string_view Code, const ColumnReader& Read, int16_t& Error,
                                 std::string& Mismatch);

} // namespace nvxtest::fake
