#pragma once
// TNvxCompiler: the per-session front of the language runtime for modules
// and jobs. It compiles job and module files into program files (".dbj",
// ".prg"; doc/formats/program-file.md), compiles a set of modules in one
// go, compiles and runs a text at once, loads and unloads programs, runs a
// job of the loaded program with its output or one of its procedures, and
// drives the debugger (runtime/debugger/NvxDebugger.h).
//
// It owns a job runner (the print-out, the job's flags, the code buffer and
// the interpreter's machine, runtime/compiler/NvxJobRunner.h) and registers
// units, procedures and variables in the session's variable store. Once
// InstallCallbacks has run, the session's evaluator calls it for procedure
// calls of job code, ExecProg and Compile, so language code reaches job code.
//
// Saved state is typed and strictly nested:
// - LoadProgram keeps the running program (code, debug flag, job flags) and
//   saves the store's variables, units, used units and outside routines on
//   the session's stack; UnloadProgram gives back exactly that. A load that
//   fails for any reason (missing file, error 2; another version, error 29)
//   leaves the previous program as it was.
// - ExecText compiles and runs a text in a unit of its own without touching
//   the loaded program: code, job flags, the page settings and the store's
//   tables are as before afterwards; the variables the text declares are
//   locals of that run.
// - Every run clears the session's stop flag and the debugger's state at
//   its end; an exception inside a run becomes error 123.
//
// Results: 0, or an engine error number (positive for compile operations and
// ExecText, negated for loading and runs), as each says. The first compile
// error is kept with its file, line and column (GetErrorInfo). One compiler
// per session, on the session's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/Nvx02Host.h"
#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/debugger/NvxDebugger.h"
#include "runtime/interpreter/NvxIntegerProcedureRun.h"
#include "runtime/jobcode/NvxJobCode.h"

class TNvxCoreExternalCalls;
class TNvxJobInterpreter;
class TNvxCoreSolver;
class TNvxIntegerProcedure;
class TNvxProcedureBody;
struct TNvxBodyRegisters;
class TNvxCoreVariables;
struct TNvxEasyUnit;
class TNvxLocalSession;

inline constexpr int32_t kNvxMaxModuleNesting = 32;
// CompileProgram's own results (its callers know them by these numbers,
// which the registry names for other messages): a unit did not compile
// (GetErrorInfo says which and why); the program file was not written.
inline constexpr int16_t kNvxProgramNotCompiled = -NvxErr::TooManyIndexLevels; // -61
inline constexpr int16_t kNvxProgramNotWritten = -NvxErr::EqualsMissing;       // -54

class TNvxCompiler final : public TNvxHostCallbacks, public TNvxCoderCallbacks {
public:
  // PrimarySlot: the table of the context jobs run in (0: none).
  TNvxCompiler(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot);
  ~TNvxCompiler() override;
  TNvxCompiler(const TNvxCompiler&) = delete;
  TNvxCompiler& operator=(const TNvxCompiler&) = delete;

  // Makes this compiler the host of the session's evaluator and compiler
  // (until it is destroyed).
  void InstallCallbacks();

  // Folders tried, in order, for includes and modules not found in place.
  std::vector<std::string> SearchFolders;

  // ---- compiling (NvxCompiler.cpp)

  // A job (".job", ".txt") or module file into the program file beside it
  // (".dbj" or ".prg"): 0, the compile error, or the file's I/O error.
  int16_t CompileFile(std::string_view FileName, TNvxRltnIdx Slot);
  // Lines of a job or module named Name; the program file is written when
  // ProgramFile is not empty.
  int16_t CompileDirect(const TTextLines& Lines, std::string_view Name, bool IsJob, std::string_view ProgramFile);
  // Modules (and jobs) named in a list separated by "," (double quotes
  // allowed), with the modules they use, into one program file: 0; -61
  // when a unit does not compile (GetErrorInfo says where); -54 when the
  // program file cannot be written. TableList names, at the same positions,
  // each unit's primary table, which it compiles with (and a module it uses
  // that the list does not name); an empty entry keeps the context's, a
  // table no open table of the session is named is error 88.
  int16_t CompileProgram(std::string_view ModuleList, bool DebugInfo, std::string_view ProgramFile,
                         std::string_view TableList = {});
  // Compiles and runs Lines at once as module statements: 0 or the error.
  int16_t ExecText(const TTextLines& Lines);

  // ---- loading and running (NvxCompilerLoading.cpp, NvxCompilerRuns.cpp)

  // 0, or -2 (no name, unreadable, damaged), -29 (another version).
  int16_t LoadProgram(std::string_view FileName);
  // Unloads the program loaded last, when there is one.
  void UnloadProgram();
  int32_t LoadedPrograms() const noexcept { return static_cast<int32_t>(loaded_.size()); }
  // Runs the job unit JobName (its file name, as compiled) into the output
  // file (UTF-8; Mode 4 HTML, else text) or to the host: 0 or minus the
  // error. StopAtStart pauses at the first marker.
  int16_t RunJobFile(std::string_view JobName, std::optional<std::string_view> OutputFile, bool StopAtStart,
                     uint8_t Mode);
  // Runs a procedure of the loaded program by name, without arguments.
  int16_t RunProcedure(std::string_view Name, TNvxVariant& Result);
  // Runs procedure Number's body (its locals made by the caller): 0 or minus the error.
  int16_t RunProcedure(int32_t Object, TNvxVariant& Result, uint16_t Number);
  // The language API's cancel: 114 and the session's aborted flag.
  void Abort();

  const TNvxJobCompileError& GetErrorInfo() const noexcept { return firstError_; }
  // The error that ended the last run (RunJobFile, RunProcedure), with the
  // module's file and the line where it happened when the code carries
  // position markers (else file empty, line 0); Number 0 after a clean run.
  const TNvxJobCompileError& GetRunErrorInfo() const noexcept { return runError_; }
  // Brackets of a run (this compiler's runs, a host's run of statements that
  // may call the program's procedures): clears the run error, then records
  // how the run ended (Result: 0 or minus the error); returns Result.
  void BeginRunRecord();
  int16_t EndRunRecord(int16_t Result);
  // The unit a run of File means (and the unit File names for breakpoints
  // and the language API): the unit of that path; else, for a name without
  // folder or a program compiled in another folder (copied or moved since),
  // the one unit whose file name without folder is File's. 0 when none or
  // when that name is not unique.
  int16_t UnitToRun(std::string_view File);
  // The module of the run position, or "<unknown module>".
  std::string CurrentModuleName();
  int32_t CurrentLine() noexcept { return runner_.Machine().Line; }

  // ---- the debugger (NvxCompilerDebug.cpp)

  // 0, or -20 when no compiled unit is the one File names (UnitToRun).
  int16_t AddBreakpoint(std::string_view ModuleFile, int32_t Line);
  int16_t RemoveBreakpoint(std::string_view ModuleFile, int32_t Line);
  TNvxLineNoArray GetBreakpointLines(std::string_view ModuleFile);
  void SetDebugState(uint8_t State) noexcept { debugger_.SetState(State); }
  void DebugPause() noexcept { debugger_.Give(NvxDebugCommand::Pause); }
  void DebugTraceInto() noexcept { debugger_.Give(NvxDebugCommand::TraceInto); }
  void DebugStepOver() noexcept { debugger_.Give(NvxDebugCommand::StepOver); }
  void DebugStop() noexcept { debugger_.Give(NvxDebugCommand::Stop); }
  void DebugContinue() noexcept { debugger_.Give(NvxDebugCommand::Continue); }
  TNvxDebugger& Debugger() noexcept { return debugger_; }

  // ---- what it holds
  TNvxJobCode& Code() noexcept { return runner_.Code(); }
  TNvxJobFlags& Flags() noexcept { return runner_.Flags(); }
  TNvxPrintOut& PrintOut() noexcept { return runner_.PrintOut(); }
  bool DebugInfo() const noexcept { return debugInfo_; }
  // The interpreter's machine (a host's instruction bound, the run position).
  TNvxJobMachine& Machine() noexcept { return runner_.Machine(); }

  // ---- the evaluator's and the coder's host
  int16_t OnCallProcedure(int32_t ObjectHandle, TNvxDbContext* Context, TNvxVariant& Result,
                          uint16_t ProcedureNumber) override;
  int32_t OnCompileModule(std::string_view FileName) override;
  int16_t OnExecText(const TTextLines& Lines) override { return ExecText(Lines); }
  // ExecMacro's module, at compile and at run time: the compiled unit of that
  // path, else the one of that file name (UnitToRun), becomes visible until
  // the matching end (UseUnitByName, EndUseUnit).
  bool OnEnterModule(std::string_view FileName) override { return UseUnitByName(FileName); }
  void OnLeaveModule() override { EndUseUnit(); }
  bool OnUseModule(std::string_view FileName) override { return UseUnitByName(FileName); }
  void OnEndModule() override { EndUseUnit(); }
  bool UseUnitByName(std::string_view FileName);
  void EndUseUnit();

private:
  // A program's state kept while another one is loaded over it.
  struct TLoadedProgram {
    TNvxJobCode Code;
    bool DebugInfo = false;
    TNvxJobFlags Flags;
    std::string Name;
  };

  TNvxCoreVariables& Store();
  TNvxCoreExternalCalls& Routines();
  // Records an error (the first compile error is kept apart) in the services: Number.
  int16_t Fail(int16_t Number, std::string_view Argument);
  // A job compiler over this compiler's code, print-out and flags.
  std::unique_ptr<TNvxJobCompiler> MakeJobCompiler(bool ModuleMode);
  // "uses" (Nested) and CompileProgram: compiles the module (once) into the code.
  TNvxJobCompileError UseModule(std::string_view Path, std::string_view FromFile, bool Nested);
  // The file UseModule compiles for an entry of CompileProgram's list: in
  // place, else in the first search folder that holds it.
  std::string ProgramUnitFile(std::string_view Name) const;
  // The table CompileProgram's list gives the unit of that file; null when none.
  const std::string* ProgramTableOf(std::string_view UnitFile) const;
  // Frees the program: outside routines, the store's program state, the code.
  void ResetProgram();
  void ResetAll();
  // The job flags and the print-out's layout as a fresh compiler has them.
  void ResetUnitLayout();
  int16_t SaveProgram(std::string_view FileName);
  // A compiled unit whose section table is still empty runs from Start as
  // its prolog (the job compiler normally stores the table itself).
  void MarkJobStart(std::string_view UnitFile, int32_t Start);
  // A used unit's code ends at End, where the using unit's code goes on.
  void MarkCodeEnd(std::string_view UnitFile, int32_t End);
  // Op 39 and its unit: the start code of Unit, or with 0 the mark a module's code begins with.
  int16_t EmitRunUnit(int16_t Unit);
  // The unit's code has a start and an end of its own (op 39 can run it).
  static bool HasCodeRange(const TNvxEasyUnit& Unit);
  void AtPosition();
  // The interpreter of procedure calls at the current call depth: one per
  // depth, kept between calls (so a call sets up no interpreter and no
  // registers of its own); a fresh one where the session's evaluator changed
  // or a run left it busy (an exception), as a fresh one per call would be.
  TNvxJobInterpreter& ProcedureInterpreter();
  // Procedure Number's body from Start, translated on its first call and
  // again when the code at its place changed (runtime/interpreter/NvxProcedureBody.h).
  const TNvxProcedureBody& ProcedureBody(uint16_t Number, int32_t Start);
  // The string registers of a translated body at the current call depth.
  TNvxBodyRegisters& BodyRegisters();
  // Procedure Number's Integer form (runtime/interpreter/NvxIntegerProcedure.h),
  // checked against the code and the declaration once per run on cells;
  // nullptr when it has none.
  const TNvxIntegerProcedure* IntegerForm(uint16_t Number);
  // Runs the procedure whose frame the caller made on cells when it is an
  // Integer procedure and nothing watches the run instruction by instruction
  // (an instruction bound, the debugger).
  enum class TCellRun : uint8_t { Done, NotTaken, GivenUp };
  TCellRun RunOnCells(uint16_t Number, TNvxCoreSolver& Solver, TNvxVariant& Result);

  TNvxLocalSession& session_;
  TNvxJobRunner runner_;
  TNvxDebugger debugger_;
  bool debugInfo_ = false;
  bool installed_ = false;
  bool inTextRun_ = false; // ExecText compiles into a buffer of its own
  int32_t useDepth_ = 0;
  int32_t callDepth_ = 0;
  // Runs of RunJobFile and RunProcedure by name under way: the outermost
  // begins with no unit started (a job run inside it keeps the starts).
  int32_t hostRuns_ = 0;
  TNvxJobCompileError firstError_;
  TNvxJobCompileError runError_;
  // While CompileProgram compiles: the file of each unit its list gives a
  // table, and that table's name.
  std::vector<std::pair<std::string, std::string>> programTables_;
  // The run of a program compiled in another folder: that folder and the
  // one the run asked in (both empty for a program run where it was
  // compiled). A run error names its file in the folder asked in.
  struct TRunFolders {
    std::string Compiled;
    std::string Asked;
  } runFolders_;
  std::vector<TLoadedProgram> loaded_;
  std::vector<std::unique_ptr<TNvxJobInterpreter>> procedureRuns_;
  // The translated forms of a procedure, made on its first call.
  struct TProcedureForms {
    std::unique_ptr<TNvxProcedureBody> Body;
    std::unique_ptr<TNvxIntegerProcedure> Integer;
    bool IntegerTried = false;
    uint64_t CheckedRun = 0; // the run on cells that last checked Integer
  };
  std::vector<TProcedureForms> procedureForms_;            // by procedure number
  std::vector<std::unique_ptr<TNvxBodyRegisters>> bodyRegisters_; // by call depth
  uint64_t cellRun_ = 0;  // counts the runs on cells
  bool replaying_ = false; // a run on cells given up runs again as ever
  TNvxPollRecord pollReplay_{};
};
