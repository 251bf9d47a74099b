/*
 * Turns a compiled field list into field descriptions, then hands the place of a field's value
 * (relation, record buffer and column) to a callback. The parser comes first; a reader built on
 * its result checks the fields with Valid and then serves Read record by record. Plain columns of
 * the indexed table come straight from the caller's buffer, while other slots and link paths go
 * through the session's solver and its accessors. The session shares those accessors, so one that
 * is moved here has its state put back with PopState.
 */
#include "access/wordbuild/NvxWordIndexFields.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"

namespace {

constexpr uint8_t kFieldItem = 185;
constexpr uint8_t kLinkPathItem = 254;
constexpr uint8_t kItemSeparator = 44;
constexpr size_t kTripleSize = 3;
constexpr int16_t kNotReadable = -1;

int16_t Word(std::string_view Code, size_t At) {
  // Low byte first: the bytes 5 and 1 give 5 + 256 = 261. Neither read is checked, so callers make
  // sure that At + 1 lies inside Code.
  return static_cast<int16_t>(static_cast<uint8_t>(Code[At]) | static_cast<uint8_t>(Code[At + 1]) << 8);
}

TNvxRelation* OpenRelation(const TNvxRelation& Owner, TNvxRltnIdx Slot) {
  // The slot is looked up under the session handle of the owner's services; a relation that is
  // there but closed counts as none.
  TNvxRelation* relation = NvxRelationList().GetRelation(static_cast<int16_t>(Owner.Services().Handle()), Slot);
  return relation != nullptr && relation->IsOpen() ? relation : nullptr;
}

} // namespace

// Fields are appended, so on false those parsed before the bad item stay in the vector. Empty code
// succeeds and adds none.
bool NvxWordFieldsFromCode(std::string_view Code, TNvxWordFields& Fields) {
  size_t at = 0;
  while (at < Code.size()) {
    TNvxWordField field;
    const auto kind = static_cast<uint8_t>(Code[at]);
    if (kind == kFieldItem) {
      if (at + 4 > Code.size()) return false;
      field.Slot = static_cast<uint8_t>(Code[at + 1]);
      field.Column = Word(Code, at + 2);
      at += 4;
    } else if (kind == kLinkPathItem) {
      if (at + 2 > Code.size()) return false;
      // The length byte is one less than the number of triples: 1 gives (1 + 1) * 3 = 6 bytes, a
      // path of two slots and one hop. A path is thus never empty, which IsPath relies on.
      const size_t length = (static_cast<size_t>(static_cast<uint8_t>(Code[at + 1])) + 1) * kTripleSize;
      if (at + 2 + length > Code.size()) return false;
      field.Path = std::string(Code.substr(at + 2, length));
      field.Slot = static_cast<uint8_t>(Code[at + 2]);
      // The last two path bytes are the column of the final triple, whereas Slot is that of the
      // first.
      field.Column = Word(Code, at + 2 + length - 2);
      at += 2 + length;
    } else {
      return false;
    }
    Fields.push_back(std::move(field));
    if (at < Code.size() && static_cast<uint8_t>(Code[at++]) != kItemSeparator) return false;
  }
  return true;
}

// Fields is kept by reference and must outlive the reader. A list of nothing but the table's own
// columns needs no accessor, so the session's state is left alone then.
TNvxWordFieldReader::TNvxWordFieldReader(TNvxRelation& Table, const TNvxWordFields& Fields)
    : table_(Table), fields_(Fields), solver_(Table.Services().Solver()) {
  const bool pathOrOther = std::any_of(Fields.begin(), Fields.end(), [&](const TNvxWordField& Field) {
    return Field.IsPath() || OwnSlot(Field) != static_cast<TNvxRltnIdx>(table_.RelationNumber());
  });
  if (!pathOrOther) return;
  tableAccessor_ = AccessorOf(static_cast<TNvxRltnIdx>(table_.RelationNumber()));
  // Reading a path moves this accessor to another record. The destructor pops the state under the
  // same null check, which keeps the two calls paired.
  if (tableAccessor_ != nullptr) tableAccessor_->PushState();
}

TNvxWordFieldReader::~TNvxWordFieldReader() {
  if (tableAccessor_ != nullptr) tableAccessor_->PopState();
}

TNvxAccessor* TNvxWordFieldReader::AccessorOf(TNvxRltnIdx Slot) const {
  return solver_ != nullptr ? solver_->AccessorOfSlot(Slot) : nullptr;
}

TNvxRltnIdx TNvxWordFieldReader::OwnSlot(const TNvxWordField& Field) const {
  return Field.Slot == 0 ? static_cast<TNvxRltnIdx>(table_.RelationNumber()) : Field.Slot;
}

bool TNvxWordFieldReader::ValidPath(const TNvxWordField& Field) const {
  if (solver_ == nullptr || tableAccessor_ == nullptr) return false;
  // Relies on a path length that is a multiple of three, as the parser makes it; otherwise the
  // last column read would pass the end.
  for (size_t at = 0; at < Field.Path.size(); at += kTripleSize) {
    const auto slot = static_cast<uint8_t>(Field.Path[at]);
    TNvxRelation* relation = OpenRelation(table_, slot);
    const int16_t column = Word(Field.Path, at + 1);
    // Every slot after the first is reached by its records' identities.
    if (relation == nullptr || column < 1 || column > relation->ColumnCount() || AccessorOf(slot) == nullptr ||
        (at > 0 && !relation->HasRecordIdColumn()))
      return false;
  }
  return true;
}

bool TNvxWordFieldReader::Valid() const {
  return std::all_of(fields_.begin(), fields_.end(), [&](const TNvxWordField& Field) {
    if (Field.IsPath()) return ValidPath(Field);
    const TNvxRltnIdx slot = OwnSlot(Field);
    // The indexed table is used without a lookup, and the address comparison below spares it the
    // accessor that other slots need.
    TNvxRelation* relation = slot == table_.RelationNumber() ? &table_ : OpenRelation(table_, slot);
    if (relation == nullptr || Field.Column < 1 || Field.Column > relation->ColumnCount()) return false;
    return relation == &table_ || AccessorOf(slot) != nullptr;
  });
}

// Record serves only plain columns of the indexed table; a path starts from RecordNo. The callback
// runs at most once, and a result of 0 does not mean that it ran: another slot may have no current
// record.
int16_t TNvxWordFieldReader::Read(const TNvxWordField& Field, const uint8_t* Record, int32_t RecordNo,
                                  const TRead& Read) {
  const auto tableSlot = static_cast<TNvxRltnIdx>(table_.RelationNumber());
  if (!Field.IsPath()) {
    const TNvxRltnIdx slot = OwnSlot(Field);
    if (slot == tableSlot) {
      Read(table_, Record, Field.Column);
      return 0;
    }
    // The current record of another slot.
    TNvxAccessor* accessor = AccessorOf(slot);
    if (accessor == nullptr) return kNotReadable;
    if (accessor->RecordNo() >= 1) Read(accessor->Relation(), accessor->RecordBuffer(), Field.Column);
    return 0;
  }
  if (solver_ == nullptr || tableAccessor_ == nullptr) return kNotReadable;
  if (const TNvxResult moved = tableAccessor_->GoToRecord(RecordNo); moved.Failed()) return moved.Raw();
  // Triples less one. The longest path, 256 triples, gives 255 and still fits the byte.
  const auto hops = static_cast<uint8_t>(Field.Path.size() / kTripleSize - 1);
  int16_t column = 0;
  TNvxRltnIdx slot = 0;
  const int16_t followed =
      solver_->PositionLinkPath(reinterpret_cast<const uint8_t*>(Field.Path.data()), hops, nullptr, column, slot);
  // The path's last accessor keeps its state for us to put back, also when
  // the link led to no record.
  if (followed != 0 && followed != -NvxErr::RecordNotFound) return followed;
  TNvxAccessor* target = AccessorOf(slot);
  if (target == nullptr) return kNotReadable;
  if (followed == 0) Read(target->Relation(), target->RecordBuffer(), column);
  // Popped only after the callback, which needs the buffer of the record the path led to.
  target->PopState();
  return 0;
}
