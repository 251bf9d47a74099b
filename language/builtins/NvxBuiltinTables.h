#pragma once
// Group 203: the table, record and mark functions. Every member names its
// table by slot number as first argument and works through the accessor of
// that slot in the current evaluation context and the relation behind it.
//
// NvxBuiltinTables.cpp dispatches and holds navigation, indexes, column
// facts, locks and transactions; NvxBuiltinRecords.cpp reads, writes and
// deletes records; NvxBuiltinMarks.cpp keeps the marked-record list;
// NvxBuiltinTablesWordIndex.cpp builds word indexes.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "foundation/NvxVariant.h"
#include "language/builtins/NvxBuiltins.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TNvxBookmarkList;

class TNvxAccessor;
class TNvxArrayVariable;
class TNvxRelation;

// One call of a member: the evaluator's readers and the table argument.
class TNvxTableCall {
public:
  TNvxTableCall(TNvxBuiltinCall& Call, uint8_t Number, int64_t Slot) noexcept
      : call_(Call), number_(Number), slot_(Slot) {}

  TNvxBuiltinCall& Call() noexcept { return call_; }
  uint8_t Number() const noexcept { return number_; }
  int64_t Slot() const noexcept { return slot_; }
  // The slot's accessor in the current context; null when there is none.
  TNvxAccessor* Accessor();
  // The slot's relation; null for an empty slot.
  TNvxRelation* Relation();
  // The accessor, or error 58 with "#slot" and null.
  TNvxAccessor* RequireAccessor();
  // The relation, or error 58 with "#slot" and null.
  TNvxRelation* RequireRelation();
  // "#slot", the text of errors about the table argument.
  std::u16string SlotText() const;

  // A column number argument: in the run pass one below 0 or above the
  // column count of the slot's relation is error 14 with "#number".
  bool Column(uint8_t Byte, int16_t& Column);
  // A mark or record array argument: a variable (255) or an array variable
  // (251) operand, else error 51. Its number into Number.
  bool ArrayArgument(uint8_t Byte, uint16_t& Number);
  // The array variable of that number; null for another kind of variable.
  TNvxArrayVariable* ArrayOf(uint16_t Number);

  // A failed engine result becomes the error (its number) and false.
  bool Succeeded(TNvxResult Result);
  // A failed engine result becomes error 9999 (the engine's own) and false.
  bool SucceededAsEngine(TNvxResult Result);

private:
  TNvxBuiltinCall& call_;
  uint8_t number_;
  int64_t slot_;
};

// Members of the record group (7, 8, 9, 77, 78, 79) and the other record
// members (42, 43, 51, 52, 56): false for a number that is none of them.
// The live record numbers of a mark list.
std::unordered_set<int32_t> NvxMarkSet(const TNvxBookmarkList& Marks);

bool NvxEvalRecordMember(TNvxTableCall& Call, TNvxVariant& Value);
// Members of the marked-record list: false for a number that is none of them.
bool NvxEvalMarkMember(TNvxTableCall& Call, TNvxVariant& Value);
// ScanRecs (59) and ScanRec (64), which build the table's word index
// (NvxBuiltinTablesWordIndex.cpp): false for another number.
bool NvxEvalWordIndexMember(TNvxTableCall& Call, TNvxVariant& Value);
