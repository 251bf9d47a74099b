// The miscellaneous built-ins' own argument readers.

#include "language/builtins/NvxBuiltinMiscCall.h"

#include <algorithm>

#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxRelation.h"

// In the decoded form (the arguments are nodes) an array named whole, a
// column and a field list are taken from the argument's node, read with the
// code.

bool TNvxMiscCall::Follows(uint8_t Byte) {
  // Only looks ahead: in the code form nothing is consumed, so the same byte must still be read by
  // one of the readers.
  if (Decoded()) return DecodedFollows(Byte);
  return Solver().Peek() == Byte;
}

// The type asked for is kEasyTypeAny, so a member calling this must look at the kind of the value
// it gets back.
bool TNvxMiscCall::Any(uint8_t Byte, TNvxVariant& Value) {
  if (Decoded()) return DecodedAny(Byte, Value);
  return Solver().ReadArgument(Byte, kEasyTypeAny, true, Value);
}

// Byte is the code that stands before the argument, an opening one or a separator. Its absence
// means that the argument was left out, hence the error for too few arguments.
bool TNvxMiscCall::Array(uint8_t Byte, uint16_t& Number) {
  if (Decoded()) return DecodedWhole(Byte, false, Number);
  TNvxCoreSolver& solver = Solver();
  if (!solver.Accept(Byte)) {
    solver.Fail(NvxErr::TooFewArguments);
    return false;
  }
  return solver.ReadWholeArray(Number);
}

bool TNvxMiscCall::ArrayFollows(uint8_t Byte) noexcept {
  if (Decoded()) return DecodedArrayFollows(Byte);
  const TNvxCoreSolver& solver = Solver();
  const std::string& code = *solver.code_;
  // Byte, 251, a 16-bit number and the dimension count, then anything but "[".
  const size_t at = static_cast<size_t>(solver.position_) - 1;
  // The position counts from 1, the string from 0. At position 11, Byte is code[10], the array
  // code code[11], the number code[12] and code[13], and the dimension count code[14], which must
  // still lie inside the code.
  if (at + 4 >= code.size() || uint8_t(code[at]) != Byte || uint8_t(code[at + 1]) != NvxCode::ArrayElement)
    return false;
  // An opening bracket would select one element and make this an ordinary value. Code that ends
  // after the count is still an array named whole.
  return at + 5 >= code.size() || uint8_t(code[at + 5]) != NvxCode::OpenBracket;
}

bool TNvxMiscCall::TestOnly() noexcept { return Solver().testOnly_; }

// A reference to the solver's own note, so what a member writes to it stays after the call.
std::u16string& TNvxMiscCall::Note() noexcept { return Solver().note_; }

// Can be null; ProgramLines tests for that before it asks for the lines of an array.
TNvxCoreVariables* TNvxMiscCall::Variables() noexcept { return Solver().store_; }

// Undoes the saved state when the column argument that holds it goes out of scope. Members must
// therefore finish with the linked record while their TNvxColumnArgument is still alive.
TNvxLinkedState::~TNvxLinkedState() {
  if (accessor_ != nullptr) accessor_->PopState();
}

bool TNvxMiscCall::Column(uint8_t Byte, std::initializer_list<int16_t> Types, int16_t Mismatch,
                          TNvxColumnArgument& Column) {
  if (Decoded()) {
    // The operand was read with the code: the column is found per run.
    const TNvxDecodedNode* field = nullptr;
    const TNvxLinkPath* path = nullptr;
    if (!DecodedColumn(Byte, field, path)) return false;
    // A null path means that the operand is a plain field, so field is read only in that case.
    return path != nullptr ? PathColumn(*path, Types, Mismatch, Column)
                           : FieldColumn(field->Slot, field->Column, Types, Mismatch, Column);
  }
  TNvxCoreSolver& solver = Solver();
  if (!solver.Accept(Byte)) {
    solver.Fail(NvxErr::TooFewArguments);
    return false;
  }
  // The next code byte decides between a link path and a plain field. Anything else is refused
  // with the error the member passed as Mismatch, such as MemoFieldExpected.
  if (solver.Peek() == NvxCode::LinkPath) {
    TNvxLinkPath path;
    return solver.Read(ReadCodeLinkPath, path) && PathColumn(path, Types, Mismatch, Column);
  }
  if (solver.Peek() != NvxCode::Field) {
    solver.Fail(Mismatch);
    return false;
  }
  TNvxFieldRef field;
  return solver.Read(ReadCodeField, field) &&
         FieldColumn(field.Slot, static_cast<int16_t>(field.Column), Types, Mismatch, Column);
}

bool TNvxMiscCall::FieldColumn(TNvxRltnIdx Slot, int16_t ColumnNo, std::initializer_list<int16_t> Types,
                               int16_t Mismatch, TNvxColumnArgument& Column) {
  TNvxCoreSolver& solver = Solver();
  // The slot is resolved to an accessor first, as TypeFits reads the column's type through it
  // without a null test of its own.
  Column.Accessor = solver.SlotAccessor(Slot);
  if (Column.Accessor == nullptr) {
    solver.Fail(NvxErr::InvalidTableNameOrNumber);
    return false;
  }
  Column.Column = ColumnNo;
  if (!TypeFits(Types, Mismatch, Column)) return false;
  solver.RaiseLevel(solver.ContextIndexOfSlot(Slot));
  solver.Defer();
  return true;
}

bool TNvxMiscCall::PathColumn(const TNvxLinkPath& Path, std::initializer_list<int16_t> Types, int16_t Mismatch,
                              TNvxColumnArgument& Column) {
  TNvxCoreSolver& solver = Solver();
  // The level follows the table where the path starts, not the linked table that it ends in.
  solver.RaiseLevel(solver.ContextIndexOfSlot(Path.Entries[0].Slot));
  int32_t recordNo = 0;
  TNvxRltnIdx slot = 0;
  const int16_t result = solver.FollowLinkPath(Path, recordNo, Column.Column, slot);
  // A missing record is kept apart from other failures, because the target table is known even
  // then and the column's type can still be checked.
  const bool missing = result == -NvxErr::RecordNotFound;
  // The target's state is saved when the path led to it or to a missing record.
  if (result == 0 || missing) {
    Column.Accessor = solver.SlotAccessor(slot);
    Column.Linked.Hold(Column.Accessor);
  }
  if ((result < 0 && !missing) || Column.Accessor == nullptr) {
    // Here -1, or a result without an error but with no accessor, is reported as an invalid table;
    // other negative results are passed on with their sign turned, so -19 becomes error 19.
    solver.Fail(result == -1 || result >= 0 ? NvxErr::InvalidTableNameOrNumber : static_cast<int16_t>(-result));
    return false;
  }
  // A walker replaying outcomes that reach past this call follows the path
  // after the actions the decoded run took later: that run found the record,
  // and the member takes its outcome without reading it.
  const bool replaying = solver.replayNext_ < solver.replayEnd_;
  // Outside the run pass a missing record is no error, and the call goes on to the type check as
  // if the record had been found.
  if (missing && solver.InRunPass() && !replaying) {
    solver.Fail(NvxErr::RecordNotFound);
    return false;
  }
  if (!TypeFits(Types, Mismatch, Column)) return false;
  solver.Defer();
  return true;
}

bool TNvxMiscCall::TypeFits(std::initializer_list<int16_t> Types, int16_t Mismatch, TNvxColumnArgument& Column) {
  // A negative type is refused with the same error as a wrong one. An empty Types list accepts
  // every existing column, which FSum uses. The type stays in Column, where the memo members read
  // it to choose between wide and ANSI access.
  Column.Type = Column.Accessor->Relation().GetColumnType(Column.Column);
  if (Column.Type < 0 || (Types.size() > 0 && std::find(Types.begin(), Types.end(), Column.Type) == Types.end())) {
    Solver().Fail(Mismatch);
    return false;
  }
  return true;
}

bool TNvxMiscCall::FieldList(uint8_t Byte, std::string& Code) {
  if (Decoded()) return DecodedFieldList(Byte, Code);
  TNvxCoreSolver& solver = Solver();
  if (!solver.Accept(Byte)) {
    solver.Fail(NvxErr::TooFewArguments);
    return false;
  }
  // The list must be introduced by the Fields code; another argument in this place is an error
  // rather than a list of one column.
  if (!solver.Accept(NvxCode::Fields)) {
    solver.Fail(NvxErr::NotAColumn, u"Fields");
    return false;
  }
  return solver.Read(ReadCodeShortString, Code);
}

// A probe that raises no error itself and, in the code form, moves no position, so Column must
// still be called to read the argument. ProgramLines uses it to choose between a memo, an array
// and a file name.
bool TNvxMiscCall::ColumnFollows(uint8_t Byte, TNvxColumnArgument& Column) {
  TNvxCoreSolver& solver = Solver();
  uint8_t slot = 0;
  if (Decoded()) {
    if (!DecodedColumnFollows(Byte, slot, Column.Column)) return false;
  } else {
    // A local copy of the position, one past Byte, is what ReadCodeField advances; the solver's
    // own position stays where it was.
    int32_t at = solver.position_ + 1;
    TNvxFieldRef field;
    if (solver.Peek() != Byte || ReadCodeField(*solver.code_, at, field) != 0) return false;
    slot = static_cast<uint8_t>(field.Slot);
    Column.Column = static_cast<int16_t>(field.Column);
  }
  Column.Accessor = solver.SlotAccessor(slot);
  Column.Type = Column.Accessor != nullptr ? Column.Accessor->Relation().GetColumnType(Column.Column) : -1;
  // True says only that the table was found. Type may still be negative or of any kind, so the
  // caller has to compare it before relying on the column.
  return Column.Accessor != nullptr;
}

INvxSolverAccessor* TNvxMiscCall::SlotAccessor(uint8_t Slot) { return Solver().SlotAccessor(Slot); }
