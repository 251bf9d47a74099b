#pragma once
// The fields whose words a word index holds: columns of the indexed table,
// columns of the current record of another slot, and fields reached along a
// link path from the indexed table's record, as a compiled field list names
// them (items 185 and 254, see storage/NvxCoder.h).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/NvxRelation.h"

class TNvxAccessor;
class TNvxSolver;

struct TNvxWordField {
  TNvxRltnIdx Slot = 0; // 0: the indexed table
  int16_t Column = 0;   // the field read (of the path's last slot for a path)
  // A link path: its hops + 1 triples of slot (byte) and column (16-bit);
  // empty for a plain field.
  std::string Path;

  TNvxWordField() = default;
  // A column of the indexed table.
  TNvxWordField(int16_t IndexedColumn) : Column(IndexedColumn) {} // NOLINT: implicit on purpose
  bool IsPath() const noexcept { return !Path.empty(); }
};
using TNvxWordFields = std::vector<TNvxWordField>;

// The items of compiled field-list code; false for an item of another kind
// or a malformed one.
bool NvxWordFieldsFromCode(std::string_view Code, TNvxWordFields& Fields);

// Reads the fields of one record of the indexed table after another. Fields
// of other slots and link paths go through the session's evaluator: the
// indexed table's accessor stands on the record while its paths are
// followed, and every accessor is put back as it was when the reader goes.
class TNvxWordFieldReader {
public:
  // The texts of one field: the relation, a record of it and the column.
  using TRead = std::function<void(TNvxRelation& Relation, const uint8_t* Record, int16_t Column)>;

  TNvxWordFieldReader(TNvxRelation& Table, const TNvxWordFields& Fields);
  ~TNvxWordFieldReader();
  TNvxWordFieldReader(const TNvxWordFieldReader&) = delete;
  TNvxWordFieldReader& operator=(const TNvxWordFieldReader&) = delete;

  // Whether every field can be read: columns that exist, slots that are open,
  // paths through tables with record identities.
  bool Valid() const;
  // Reads Field of record RecordNo (Record its buffer): 0; -1 when a slot is
  // not open or has no record identity, or another error of the evaluator,
  // which ends a build. A link to no record reads nothing.
  int16_t Read(const TNvxWordField& Field, const uint8_t* Record, int32_t RecordNo, const TRead& Read);

private:
  bool ValidPath(const TNvxWordField& Field) const;
  TNvxAccessor* AccessorOf(TNvxRltnIdx Slot) const;
  TNvxRltnIdx OwnSlot(const TNvxWordField& Field) const;

  TNvxRelation& table_;
  const TNvxWordFields& fields_;
  TNvxSolver* solver_ = nullptr;
  TNvxAccessor* tableAccessor_ = nullptr; // its state pushed while the reader lives
};
