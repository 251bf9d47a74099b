// Data loops (op 8): the body runs once for every record of the loop's
// table that meets the loop's condition, through a nested run.

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"

void TNvxJobRun::DataLoop() {
  TNvxDataLoopRecord record;
  if (!TNvxDataLoopRecord::Decode(reader_.Bytes(pos_, reader_.Size() - pos_ + 1), record) ||
      !reader_.Contains(record.ContinuePosition) || !reader_.Contains(pos_ + record.Length()))
    return FailBadCode();
  const int32_t bodyStart = pos_ + record.Length();
  if (owner_.loopDepth_ >= kNvxMaxDataLoopDepth) return Fail(NvxErr::OutOfMemory, "");
  ++owner_.loopDepth_;
  RunLoopBody(record, bodyStart);
  --owner_.loopDepth_;
  if (error_ == 0) pos_ = record.ContinuePosition;
}

void TNvxJobRun::RunLoopBody(const TNvxDataLoopRecord& Record, int32_t BodyStart) {
  const TNvxRltnIdx slot = Record.LoopSlot != 0 ? static_cast<TNvxRltnIdx>(Record.LoopSlot) : m_.Context.PrimarySlot();
  TNvxAccessor* accessor = slot != 0 ? m_.Context.AccessorBySlot(slot) : nullptr;
  if (accessor == nullptr) return Fail(NvxErr::TableNotFound, std::to_string(slot));
  for (TNvxResult at = accessor->First(); at.Ok(); at = accessor->Next()) {
    if (session_.Aborted != 0) return;
    if (!Record.Condition.empty()) {
      c_ = true;
      TestCondition(Record.Condition);
      if (error_ != 0) return;
      if (!c_) continue;
    }
    TNvxVariant ignored;
    if (const int16_t failed = owner_.Execute(code_, BodyStart, ignored); failed < 0) {
      // The nested run reported its error and set the aborted flag.
      error_ = static_cast<int16_t>(-failed);
      errorArgument_ = Services().ErrorArg();
      return;
    }
    if (owner_.exit_) return;
  }
}
