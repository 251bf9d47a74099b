#pragma once
// One run of job code: the registers (instruction position, S, V, C), the
// handler stack and the error of the run. Internal to the interpreter
// (runtime/interpreter/NvxJobInterpreter.h); each Execute makes one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/jobcode/NvxJobCodeReader.h"
#include "runtime/printline/NvxRecordFormula.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxServices;
struct TNvxDataLoopRecord;

class TNvxJobRun {
public:
  // S and Operand: the string registers of the run's nesting level.
  TNvxJobRun(TNvxJobInterpreter& Owner, std::span<const uint8_t> Code, TNvxVariant& Result, std::string& S,
             std::string& Operand);
  TNvxJobRun(const TNvxJobRun&) = delete;
  TNvxJobRun& operator=(const TNvxJobRun&) = delete;

  // From Start until the run ends; reaching End (not 0) ends it as op 2 does.
  int16_t Run(int32_t Start, int32_t End = 0);
  // The data loop (op 8) whose record starts at Position, run for a
  // translated procedure body as a run of the body's code runs it, with the
  // body's register C (NvxJobRunLoopEntry.cpp): 0, or the error number with
  // its argument.
  int16_t RunDataLoopAt(int32_t Position, bool& C, std::string& ErrorArgument);

private:
  enum class TEnd : uint8_t {
    Running,
    Normal,    // op 2, 26, 33
    AtOnce,    // abort, stop, bad code: no end-of-run work
    WithError,
  };

  // ---- the loop (NvxJobInterpreter.cpp)
  TNvxServices& Services() const;
  bool MustStop();
  // The cancel flag before every instruction; the abort key and the host's
  // abort callback every kNvxKeyPollInterval instructions.
  bool UserAbortPolled();
  TEnd AfterError();
  int16_t Finish(TEnd End);
  // Counts the current records into the aggregates of the print-out's
  // aggregate tables unless a printed line did; an aggregate that fails is
  // the run's error.
  void AccumulateAggregates();
  void Fail(int16_t Error, std::string_view Argument);
  void FailBadCode();

  // ---- the instructions (NvxJobInterpreterOps.cpp)
  TEnd Step();
  bool ReadString(std::string_view& Text);
  void TestCondition(std::string_view Code);
  // Placed: Code is an operand at its place in the run's code, kept there.
  void ExecuteCode(std::string_view Code, TNvxVariant& Value, bool Placed = false);
  // A placed operand that is one operation on variables, computed without
  // the evaluator (NvxVariableArithmetic.h); false to leave it to the evaluator.
  bool ComputeArithmetic(std::string_view Code, TNvxVariant& Value);
  void EvaluateText(std::string_view Code);
  void AssignVariable(int16_t Number);
  void DefineVariable(int16_t Number);
  void DefineFromText();
  TEnd PrintSourceLine(int32_t Index);
  TEnd PrintLine();
  void ApplySettings(TEnd& End);
  void SetPrimaryTable(uint8_t Slot);
  void FieldAssignments(bool Append);
  void DefineFont(std::string_view Definition);
  void SelectFont(std::string_view Alias);
  void Aggregates(const std::vector<std::string_view>& Items);
  void EndOfLine();
  // Op 39: the start code of the unit, run nested.
  void RunUnit(int16_t Unit);

  // ---- data loops (NvxJobInterpreterLoops.cpp)
  void DataLoop();
  void RunDataLoop(const TNvxDataLoopRecord& Record, int32_t BodyStart);
  // The loop's condition code: the stored one, or the text that the job's
  // selection or the stored expression yields, compiled now.
  bool LoopCondition(const TNvxDataLoopRecord& Record, std::string& Code);
  bool CheckLoopTables(const TNvxRltnSet& Tables);
  void WalkMainLoop(const TNvxDataLoopRecord& Record, const TNvxRltnSet& Tables, const std::string& Condition,
                    int32_t BodyStart);
  void WalkLinkedLoop(const TNvxDataLoopRecord& Record, const TNvxRltnSet& Tables, const std::string& Condition,
                      int32_t BodyStart);
  // One record of a loop: the deferred page start, for the main loop the
  // letter page and the group check, then the body. False ends the walk.
  bool VisitRecord(bool MainLoop, const TNvxRltnSet& Tables, int32_t BodyStart);
  bool PassesCondition(const std::string& Condition);

  // ---- data statements (NvxJobInterpreterData.cpp): ops 16, 17, 20, 35
  void SetAccessPath();
  void SetFilter();
  void SetRelations();
  void SetSortIndex();

  TNvxJobInterpreter& owner_;
  TNvxJobMachine& m_;
  TNvxLocalSession& session_;
  std::span<const uint8_t> code_;
  TNvxJobCodeReader reader_;
  TNvxVariant& result_;
  TNvxCoreSolver* solver_;
  INvxSolverContext* solverContext_;

  int32_t pos_ = 1;
  std::string& s_;         // S
  std::string_view sPlaced_; // the operand S was set from, empty when S holds another text
  TNvxVariant v_;          // V
  bool c_ = false;         // C
  std::string& operand_;   // a mutable copy of a code operand (the evaluator marks short cuts in it)
  std::vector<int32_t> handlers_;
  int16_t error_ = 0;
  std::string errorArgument_;
  bool badCode_ = false;
  // The places of the fields that the records' formulas read in the data
  // loop this run walks (NvxRecordFormula.h); none outside a walk.
  TNvxRecordFormula::TPlaces* walkPlaces_ = nullptr;
};
