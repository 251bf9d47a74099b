#pragma once
// The session database with the evaluator reading and writing the tables
// through the session's record accessors, and what the tests of that need:
// compiling in the session, running a pass, a second accessor of a slot (as
// a cursor keeps one), and a record as the data file on the disk holds it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/table/NvxTable.h"
#include "language/values/Nvx02Values.h"
#include "language/binding/NvxLocSessSolver.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/support/FileContent.h"

namespace integration {

class AccessorSession : public SessionDatabase {
protected:
  static constexpr uint8_t kRun = TNvxCoreSolver::kModeRun;
  static constexpr uint8_t kCheck = TNvxCoreSolver::kModeCheck;

  TNvxAccessor& Default(TNvxRltnIdx Slot) { return *S().DefaultAccessor(Slot); }
  TNvxLocSessSolverSession& Tables() { return dynamic_cast<TNvxLocSessSolverSession&>(*Solver().Session()); }
  // Another accessor of the slot, on its first record.
  TNvxAccessorPtr NewAccessor(TNvxRltnIdx Slot) { return NvxCreatePositionedAccessor(S(), Slot, "Cursor"); }
  uint8_t IndexSlot(TNvxRltnIdx Slot, std::string_view Name) {
    const TNvxResult found = Table(Slot).FindIndex(Name);
    EXPECT_TRUE(found.Ok()) << Name;
    return static_cast<uint8_t>(found.Value());
  }
  uint8_t CreateIndex(TNvxRltnIdx Slot, std::string_view Name, std::string_view Definition) {
    const TNvxResult made = Table(Slot).CreateIndexFromText(Name, Definition, {}, 0, false);
    EXPECT_TRUE(made.Ok()) << Name << ": " << Error();
    return IndexSlot(Slot, Name);
  }

  std::string Compiled(std::u16string_view Source, TNvxRltnIdx Slot = kKunden) {
    std::string code;
    TNvxRltnSet used;
    EXPECT_EQ(Coder().CompileInSession(0, Slot, Source, used, code), 0) << NvxUtf16ToUtf8(Source) << ": " << Error();
    return code;
  }
  struct TRun {
    int16_t Error = 0;
    TNvxVariant Value;
  };
  // Runs compiled code in a pass with actions allowed.
  TRun Run(std::string Code, uint8_t Mode = kRun) {
    TRun run;
    uint16_t level = 0;
    int32_t position = 1;
    Solver().SetActionsAllowed(true);
    run.Error = Solver().Execute(0, Code, level, run.Value, Mode, position);
    Solver().SetActionsAllowed(false);
    return run;
  }
  TRun Eval(std::u16string_view Source, uint8_t Mode = kRun, TNvxRltnIdx Slot = kKunden) {
    return Run(Compiled(Source, Slot), Mode);
  }
  // A condition's flag in a truth mode, with its error and levels.
  bool Holds(std::string& Code, uint8_t TruthMode, int16_t* Error = nullptr, uint16_t* Levels = nullptr) {
    uint16_t levels = 0;
    int16_t error = 0;
    const bool flag = Solver().EvaluateCondition(0, Code, levels, error, TruthMode);
    if (Error != nullptr) *Error = error;
    if (Levels != nullptr) *Levels = levels;
    return flag;
  }

  // Makes Context the evaluator's context while it lives.
  class TContextScope {
  public:
    TContextScope(TNvxCoreSolver& Solver, TNvxDbContext& Context)
        : solver_(Solver), previous_(Solver.SwapContext(&Context)) {}
    ~TContextScope() { solver_.SwapContext(previous_); }
    TContextScope(const TContextScope&) = delete;
    TContextScope& operator=(const TContextScope&) = delete;

  private:
    TNvxCoreSolver& solver_;
    TNvxDbContext* previous_;
  };

  // The bytes of a record as the table's data file holds them.
  Bytes FileRecord(TNvxRltnIdx Slot, int32_t RecordNo) {
    TNvxTable& table = Table(Slot);
    EXPECT_EQ(table.Flush(true), TNvxResult::Success());
    const Bytes file = nvxtest::ReadAllBytes(table.FileName);
    const auto size = static_cast<size_t>(table.GetRecordSize());
    const auto offset = static_cast<size_t>(table.DataFile()->HeaderSize()) + static_cast<size_t>(RecordNo - 1) * size;
    EXPECT_LE(offset + size, file.size());
    const size_t end = std::min(offset + size, file.size());
    return Bytes(file.begin() + static_cast<ptrdiff_t>(std::min(offset, end)), file.begin() + static_cast<ptrdiff_t>(end));
  }
  Bytes DataFile(TNvxRltnIdx Slot) {
    EXPECT_EQ(Table(Slot).Flush(true), TNvxResult::Success());
    return nvxtest::ReadAllBytes(Table(Slot).FileName);
  }
  // A record of the table's layout holding the values given by column number.
  Bytes Expected(TNvxRltnIdx Slot, const std::map<int16_t, TNvxVariant>& Values) {
    TNvxTable& table = Table(Slot);
    Bytes record(static_cast<size_t>(table.GetRecordSize()), 0);
    for (const auto& [column, value] : Values)
      EXPECT_EQ(table.SetFieldFromVariant(record.data(), column, value), TNvxResult::Success()) << column;
    return record;
  }
};

} // namespace integration
