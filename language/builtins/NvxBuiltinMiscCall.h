#pragma once
// The argument readers the miscellaneous built-ins (group 207) need beyond
// those of every group: an argument of any kind, an argument list that may be
// left out, and array variables written directly as arguments.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "language/builtins/NvxBuiltins.h"
#include "storage/NvxServicesSlots.h"

class TNvxCoreVariables;
class INvxSolverAccessor;

// Puts back the state of an accessor that was moved to a linked record.
class TNvxLinkedState {
public:
  TNvxLinkedState() = default;
  ~TNvxLinkedState();
  TNvxLinkedState(const TNvxLinkedState&) = delete;
  TNvxLinkedState& operator=(const TNvxLinkedState&) = delete;
  // Accessor's state was saved; it is put back when this goes.
  void Hold(INvxSolverAccessor* Accessor) noexcept { accessor_ = Accessor; }

private:
  INvxSolverAccessor* accessor_ = nullptr;
};

// A column of the current record, or of the record a link path reaches,
// named as an argument.
struct TNvxColumnArgument {
  INvxSolverAccessor* Accessor = nullptr;
  int16_t Column = 0;
  int16_t Type = 0;
  // For a link path: the accessor stays on the linked record while this lives.
  TNvxLinkedState Linked;
};

class TNvxMiscCall : public TNvxBuiltinCall {
public:
  explicit TNvxMiscCall(TNvxBuiltinCall Call) noexcept : TNvxBuiltinCall(Call) {}

  // Byte follows in the code.
  bool Follows(uint8_t Byte);
  // Byte and an expression of any kind (Nothing included).
  bool Any(uint8_t Byte, TNvxVariant& Value);
  // Byte and an array variable operand not followed by "[": its number;
  // error 51 for anything else.
  bool Array(uint8_t Byte, uint16_t& Number);
  // Byte followed by an array variable operand that is not indexed.
  bool ArrayFollows(uint8_t Byte) noexcept;

  // Byte and a field operand, or a link path ending in one, not evaluated: its
  // slot's accessor, column and column type. A link path is followed, and the
  // last slot's accessor stays on the linked record while Column lives; no
  // linked record is error 19 in the run pass. Outside the run pass the
  // member's value is deferred. A column of another type than Types (any type
  // when Types is empty), or no field operand, is error Mismatch.
  bool Column(uint8_t Byte, std::initializer_list<int16_t> Types, int16_t Mismatch, TNvxColumnArgument& Column);

  // Byte and a field list operand (221): its compiled items into Code. No
  // field list there is error 14 with "Fields".
  bool FieldList(uint8_t Byte, std::string& Code);

  // Byte follows, then a field operand: its column (nothing is read).
  bool ColumnFollows(uint8_t Byte, TNvxColumnArgument& Column);

  // The evaluation's accessor of a slot; null for a slot it does not see.
  INvxSolverAccessor* SlotAccessor(uint8_t Slot);

  // The evaluation only checks whether a note would be set.
  bool TestOnly() noexcept;
  // The evaluator's note text.
  std::u16string& Note() noexcept;
private:
  // A field of Slot as the column argument: its accessor, checked.
  bool FieldColumn(TNvxRltnIdx Slot, int16_t ColumnNo, std::initializer_list<int16_t> Types, int16_t Mismatch,
                   TNvxColumnArgument& Column);
  // The target column of a link path, followed to its record, checked.
  bool PathColumn(const TNvxLinkPath& Path, std::initializer_list<int16_t> Types, int16_t Mismatch,
                  TNvxColumnArgument& Column);
  // Column's type is one of Types (any when empty), else error Mismatch.
  bool TypeFits(std::initializer_list<int16_t> Types, int16_t Mismatch, TNvxColumnArgument& Column);

public:
  // The session's variable store; null without one.
  TNvxCoreVariables* Variables() noexcept;
};
