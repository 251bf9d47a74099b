#pragma once
// TNvxAccessorNavigator: the evaluator's view (INvxSolverAccessor) of an
// engine record accessor (TNvxAccessor).
//
// Position, access path, key range, saved states, the record buffer and
// editing are the accessor's own, so whatever the evaluator does is seen by
// the accessor's other users and the other way round. Each accessor has one navigator, made on first use and attached to
// the accessor, which frees it with itself.
//
// A saved state also keeps the current record as it was while it was read:
// the evaluator may have put a record image there that no read gives back
// (a link path into the accessor's own table moves it meanwhile). A record
// this navigator writes is read anew instead.
//
// Values are written only into the record being edited or inserted; a write
// in any other state is refused with 181 instead of changing the record as
// read, which nothing would store.

#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "language/evaluator/NvxSolverTables.h"

class TNvxAccessorNavigator final : public INvxSolverAccessor, public TNvxAccessor::TAttachment {
public:
  // The navigator of Accessor, attached to it on first use. A precondition:
  // the accessor carries no attachment of another kind.
  static TNvxAccessorNavigator& Of(TNvxAccessor& Accessor);

  explicit TNvxAccessorNavigator(TNvxAccessor& Accessor) : accessor_(Accessor) {}
  TNvxAccessorNavigator(const TNvxAccessorNavigator&) = delete;
  TNvxAccessorNavigator& operator=(const TNvxAccessorNavigator&) = delete;

  TNvxRelation& Relation() override { return accessor_.Relation(); }
  TNvxRltnIdx Slot() const override { return accessor_.Slot(); }

  int32_t RecordNo() override { return accessor_.RecordNo(); }
  int16_t First() override;
  int16_t Next() override;
  int16_t GoToRecord(int32_t RecordNo) override;
  uint8_t* RecordBuffer() override { return accessor_.RecordBuffer(); }
  void PushState() override;
  void PopState() override;

  uint8_t PathKind() override { return accessor_.PathKind(); }
  uint8_t IndexNo() override;
  void SetAccessPath(uint8_t Kind, uint8_t Index) override;
  void SetKeyRange(const uint8_t* Start, const uint8_t* End) override { accessor_.SetKeyRange(Start, End); }
  void ClearRange() override { accessor_.ClearRange(); }
  void ChooseIndexForCondition(std::string& Code) override { accessor_.ChooseIndexForCondition(Code); }

  int16_t GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) override;
  int16_t SetColumnValue(int16_t Column, const TNvxVariant& Value) override;
  std::u16string FormatColumn(int16_t Column) override;

  int16_t BeginInsert() override;
  int16_t Edit() override;
  int16_t Post() override;
  void Cancel() override { accessor_.Cancel(); }

  TNvxAccessor* EngineAccessor() override { return &accessor_; }

private:
  bool EditedIsCurrent() const noexcept;

  TNvxAccessor& accessor_;
  struct TSavedRecord {
    int32_t RecordNo;
    std::vector<uint8_t> Image; // empty: read anew
  };
  std::vector<TSavedRecord> saved_;
};
