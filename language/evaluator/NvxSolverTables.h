#pragma once
// What the evaluator reads and writes of its session's tables.
//
// The evaluator reaches records through three roles of the session layer: the
// record navigator of a slot (the accessor), the evaluation context (which
// slots an evaluation sees, in which order, and the accessor of each), and the
// session itself (its relations, default accessors, default context and
// services). The evaluator sees them through the small interfaces below; the
// session layer answers them with its accessors and contexts, and tests with
// their own navigators over real table files.
//
// Results are 16-bit engine results: 0 (or a positive value where said), or
// minus an engine error number; -19 means "no such record" and is not recorded
// as the session's error. Failures are results, not exceptions; an exception
// that still arrives ends the running evaluation with its error. One
// session's objects are used on its thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "access/accessor/NvxAccessPaths.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxDbContext;
class TNvxRelation;
class TNvxServices;

// The record navigator on one slot.
class INvxSolverAccessor {
public:
  virtual TNvxRelation& Relation() = 0;
  virtual TNvxRltnIdx Slot() const = 0;

  // ---- position

  // -1 before the first record, 0 the new record of a pending insert, else
  // the current record's number.
  virtual int32_t RecordNo() = 0;
  // First and next record of the access path (within its range): 0, -19 past
  // the end, or another negative code.
  virtual int16_t First() = 0;
  virtual int16_t Next() = 0;
  // Makes a record current (it need not lie on the path): 0, or -19.
  virtual int16_t GoToRecord(int32_t RecordNo) = 0;
  // The current record: the edit buffer while the current record is edited
  // or inserted, else the record as read (loaded on demand). It holds the
  // relation's record size.
  virtual uint8_t* RecordBuffer() = 0;
  // Saves and restores position, access path and range; pairs strictly.
  virtual void PushState() = 0;
  virtual void PopState() = 0;

  // ---- access path and key range

  virtual uint8_t PathKind() = 0;
  // The index slot of the index path; 255 on the other paths.
  virtual uint8_t IndexNo() = 0;
  // Chooses the path; the range is cleared, the current record stays.
  virtual void SetAccessPath(uint8_t Kind, uint8_t Index) = 0;
  // Bounds of the index path: keys of the path's index; null leaves a bound open.
  virtual void SetKeyRange(const uint8_t* Start, const uint8_t* End) = 0;
  virtual void ClearRange() = 0;
  // Switches to the open index on which the condition narrows best (the
  // evaluator rates each by the range its test derives) and sets that range;
  // keeps the path when none narrows.
  virtual void ChooseIndexForCondition(std::string& Code) = 0;

  // ---- values

  // The value of a column of the current record; Mode is the evaluator's pass
  // (a navigator may take it from the current key unless Mode is 3).
  virtual int16_t GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) = 0;
  // Stores a value into a column of the record being edited or inserted,
  // converting it to the column: 0, or minus the engine error.
  virtual int16_t SetColumnValue(int16_t Column, const TNvxVariant& Value) = 0;
  // A column of the current record as display text (a link column: the
  // auto-number of the linked record as decimal text).
  virtual std::u16string FormatColumn(int16_t Column) = 0;

  // ---- editing

  // Starts a new record (defaults filled) as the current one.
  virtual int16_t BeginInsert() = 0;
  // Locks the current record and starts editing it.
  virtual int16_t Edit() = 0;
  // Writes a pending insert or edit and ends it.
  virtual int16_t Post() = 0;
  // Abandons a pending insert or edit.
  virtual void Cancel() = 0;

  // The engine's accessor this one stands for; none for a navigator of its own.
  virtual TNvxAccessor* EngineAccessor() { return nullptr; }

protected:
  ~INvxSolverAccessor() = default;
};

// Position, path and range of an accessor saved for one scope and put back
// when it ends.
class TNvxAccessorStateScope {
public:
  explicit TNvxAccessorStateScope(INvxSolverAccessor& Accessor) : accessor_(Accessor) { accessor_.PushState(); }
  ~TNvxAccessorStateScope() { accessor_.PopState(); }
  TNvxAccessorStateScope(const TNvxAccessorStateScope&) = delete;
  TNvxAccessorStateScope& operator=(const TNvxAccessorStateScope&) = delete;

private:
  INvxSolverAccessor& accessor_;
};

// The slots an evaluation sees: a primary slot, an order of slots, and the
// accessor of each.
class INvxSolverContext {
public:
  virtual TNvxRltnIdx PrimarySlot() = 0;
  // The context's accessor of a slot; null when the slot is not in the context.
  virtual INvxSolverAccessor* AccessorBySlot(TNvxRltnIdx Slot) = 0;
  // 1 + the 0-based position of the slot in the context's order; 0 when absent.
  virtual uint16_t SlotPosition(TNvxRltnIdx Slot) = 0;
  virtual TNvxRltnSet SlotSet() = 0;

  // The engine's context this one stands for; none for a context of its own.
  virtual TNvxDbContext* EngineContext() { return nullptr; }

protected:
  ~INvxSolverContext() = default;
};

// The rows a record loop over linked tables visits: each combination of
// records of its slots that hangs from the primary record, with the context's
// accessors standing on it. What the walk takes (locks, the context's state)
// it gives back when it goes.
class INvxSolverLinkedRows {
public:
  virtual ~INvxSolverLinkedRows() = default;
  // True while a row is there.
  virtual bool First() = 0;
  virtual bool Next() = 0;
  // 0, or the error that ended the walk early (recorded in the services).
  virtual int16_t Error() const = 0;
};

class INvxSolverSession {
public:
  virtual TNvxServices& Services() = 0;
  // The open relation of a slot 1..254; null for an empty or other slot.
  virtual TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) = 0;
  // The session's own accessor of a slot; null for an empty slot.
  virtual INvxSolverAccessor* DefaultAccessor(TNvxRltnIdx Slot) = 0;
  virtual INvxSolverContext& DefaultContext() = 0;
  // The context that stands for an engine context; null stands for the default one.
  virtual INvxSolverContext* ContextOf(TNvxDbContext* Context) = 0;
  // Set while a running program must stop; error trapping is then suspended.
  virtual bool CancelFlag() = 0;
  // Sets the session's halt flag; a session without one ignores it.
  virtual void SetHaltFlag(uint8_t) {}
  // The walk of a record loop over Slots (the primary slot not among them) in
  // Context from the primary record PrimaryRecordNo; none, with Error set,
  // when it cannot be made. A session without an execution plan refuses
  // (NvxErr::FeatureNotSupported).
  virtual std::unique_ptr<INvxSolverLinkedRows> LinkedRows(INvxSolverContext& /*Context*/, const TNvxRltnSet& /*Slots*/,
                                                           int32_t /*PrimaryRecordNo*/, int16_t& Error) {
    Error = NvxErr::FeatureNotSupported;
    return nullptr;
  }

protected:
  ~INvxSolverSession() = default;
};
