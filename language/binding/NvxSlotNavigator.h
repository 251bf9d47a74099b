#pragma once
// TNvxSlotNavigator: the evaluator's record navigator for a session slot that
// has no record accessor of its own.
//
// The engine hands the evaluator record images of tables that no accessor
// stands for: a new table compiles its calculations, defaults and checks in
// a slot without one, and a table written directly computes its columns and
// tests its checks on the record it writes. This navigator gives such a slot
// what the evaluator reads: the relation, a current record (the image the
// evaluator puts in, or a record read by number) and its field values, and a
// walk over the records in physical order for record loops. It keeps no key
// range and chooses no index: a range only limits what a loop visits, and the
// evaluator tests every record it visits, so a full walk gives the same
// records. Writing records belongs to the record accessor: the editing
// operations are refused with 187.
//
// The navigator finds its relation through the session's slot on every call;
// when the slot holds another relation than before, position and saved
// states start anew. Its record buffer keeps its address while the relation
// stays (the evaluator holds it while it puts a record image in).

#include <cstdint>
#include <string>
#include <vector>

#include "language/evaluator/NvxSolverTables.h"

class TNvxLocalSession;

class TNvxSlotNavigator final : public INvxSolverAccessor {
public:
  TNvxSlotNavigator(TNvxLocalSession& Session, TNvxRltnIdx Slot) : session_(Session), slot_(Slot) {}

  // The slot's relation. A precondition: the slot holds one.
  TNvxRelation& Relation() override;
  TNvxRltnIdx Slot() const override { return slot_; }

  int32_t RecordNo() override;
  int16_t First() override;
  int16_t Next() override;
  int16_t GoToRecord(int32_t RecordNo) override;
  uint8_t* RecordBuffer() override;
  void PushState() override;
  void PopState() override;

  uint8_t PathKind() override { return kNvxPhysicalPath; }
  uint8_t IndexNo() override { return 255; }
  void SetAccessPath(uint8_t, uint8_t) override {}
  void SetKeyRange(const uint8_t*, const uint8_t*) override {}
  void ClearRange() override {}
  void ChooseIndexForCondition(std::string&) override {}

  int16_t GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) override;
  int16_t SetColumnValue(int16_t Column, const TNvxVariant& Value) override;
  std::u16string FormatColumn(int16_t Column) override;

  int16_t BeginInsert() override;
  int16_t Edit() override;
  int16_t Post() override;
  void Cancel() override {}

private:
  // Starts anew when the slot holds another relation than before.
  TNvxRelation& Synced();
  int16_t MovedTo(int32_t RecordNo);

  TNvxLocalSession& session_;
  TNvxRltnIdx slot_;
  TNvxRelation* relation_ = nullptr;
  int32_t recordNo_ = -1;
  std::vector<uint8_t> record_;
  bool loaded_ = false;
  // A saved state keeps the current record as it was: the evaluator may have
  // put a record image there that no read gives back.
  struct TState {
    int32_t RecordNo;
    std::vector<uint8_t> Record;
    bool Loaded;
  };
  std::vector<TState> saved_;
};
