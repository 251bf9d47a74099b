#pragma once
// The job compiler: reads the lines of a job once and writes job code
// (runtime/jobcode/NvxJobCode.h) for the interpreter
// (runtime/interpreter/NvxJobInterpreter.h).
//
// Each line is classified (runtime/jobsyntax/NvxJobLines.h) and compiled:
// output lines become their line code (literal pieces and the language's
// compiled expressions) with op 9 and op 12, and op 27 where the source line
// ended; statements become jumps and operand strings; conditions, assignments
// and statements are compiled by the session's language coder, so their
// errors appear now, with their column. Control blocks (if/elsif/else, while,
// repeat/until, for/next, try/except/finally) are kept on a block stack of at
// most 42 entries; includes nest at most 32 deep; beyond either the compile
// fails with 99.
//
// The first error stops the compile and is kept with its number, argument,
// the file being compiled (an included file's own name), the line counted in
// that file, the column, and the character offset of that column in the file
// (the earlier lines' lengths plus 2 each, plus the column). It is also
// recorded in the session's services.
//
// A plain job whose lines read table fields runs once per record of its
// primary table: the compiler puts a data loop (op 8) around the whole job.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "language/files/NvxRamFiles.h"
#include "runtime/interpreter/NvxJobFlags.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "storage/NvxServicesSlots.h"

class TNvxCoreCoder;
class TNvxJobCode;
class TNvxLocalSession;
class TNvxPrintOut;
struct TNvxJobStatement;

inline constexpr int32_t kNvxMaxJobBlocks = 42;
inline constexpr int32_t kNvxMaxIncludeDepth = 32;
inline constexpr int32_t kNvxMaxSubReports = 11;

struct TNvxJobCompileError {
  int16_t Number = 0;
  std::string Argument;
  std::string File;
  int32_t Line = 0;   // 1-based, in File
  int32_t Column = 0; // 1-based
  int32_t Offset = 0; // the column's character offset in File
};

class TNvxJobCompiler {
public:
  TNvxJobCompiler(TNvxLocalSession& Session, TNvxPrintOut& PrintOut, TNvxJobFlags& Flags, TNvxJobCode& Code);
  TNvxJobCompiler(const TNvxJobCompiler&) = delete;
  TNvxJobCompiler& operator=(const TNvxJobCompiler&) = delete;

  // Folders tried, in order, for an include not found beside its file.
  std::vector<std::string> SearchFolders;
  // The table whose fields unqualified names read.
  TNvxRltnIdx PrimarySlot = 0;
  // Every line is a statement: modules, and jobs after "module" or "class".
  bool ModuleMode = false;
  // Each line's code begins with a position marker (op 34: unit, line).
  bool DebugInfo = false;
  // Compiles the module a "uses" names (Path as written, FromFile the file
  // naming it) into the same code: its first error, Number 0 when none.
  // Without it "uses" is refused with 82.
  std::function<TNvxJobCompileError(std::string_view Path, std::string_view FromFile)> UseModule;

  // Compiles a job given as text (CR LF, LF or CR line ends) or as a file:
  // 0, or the first error's number (Error() describes it).
  int16_t CompileText(std::string_view Text, std::string_view FileName);
  int16_t CompileFile(std::string_view FileName);
  // Compiles lines the caller loaded (File: the name they came from).
  int16_t CompileLines(const TTextLines& Lines, std::string_view File) { return CompileUnit(Lines, File, false); }
  const TNvxJobCompileError& Error() const noexcept { return error_; }
  // Where each section's code begins (a plain job: its body as the data
  // section or, without table fields, as the prolog).
  const TNvxJobSections& Sections() const noexcept { return sections_; }

private:
  struct TBlock {
    uint8_t Kind = 0;
    int32_t Pending = 0;        // the jump operand to patch when the block moves on
    std::vector<int32_t> Exits; // further forward jumps to the block's end
    int32_t LoopStart = 0;      // where a loop's round begins
  };
  // The file being compiled: its name and where the current line stands.
  // A source line longer than 255 characters comes as several pieces
  // (language/files/NvxRamFiles.h); lines and columns count the source's.
  struct TUnit {
    std::string File;
    int32_t LineNo = 0;     // the source line of the current piece
    int32_t LineOffset = 0; // characters before the current source line
    int32_t ColumnBase = 0; // added to columns: where the piece begins in its line
    bool AtLineStart = true; // the next piece begins a source line
    std::string LineText;    // the current piece, for the error report
  };

  // ---- lines (NvxJobCompiler.cpp)
  int16_t CompileUnit(const TTextLines& Lines, std::string_view File, bool Nested);
  void CompileLine(const TTextLine& Line);
  void CompileStatement(const struct TNvxJobLine& Line, std::string_view Text);
  bool Failed() const noexcept { return error_.Number != 0; }
  // Records the first error at Column of the current line.
  void Fail(int16_t Number, std::string_view Argument, int32_t Column);
  // Takes over an error the coder recorded; Column: where the compiled text began.
  void FailFromCoder(int16_t Result, int32_t Column);
  void Emit(int16_t Written);
  void EmitString(uint8_t Opcode, std::string_view Operand);

  // ---- expressions and output lines (NvxJobCompilerLines.cpp)
  bool CompileCondition(std::string_view Text, int32_t Column, std::string& Code);
  bool CompileStatements(std::string_view Text, int32_t Column, std::string& Code);
  // An expression's code that its grammar leaves unfinished ("1 +", "(2"):
  // the check pass's error (41 or 45) reported at Column, false; else true.
  bool CheckComplete(const std::string& Code, int32_t Column);
  void CompileOutputLine(const TNvxJobLine& Line);
  void CompileAssignment(std::string_view Argument, int32_t Column);
  // "append" (Append) or "replace": a field-assignment list, checked once now.
  void CompileFieldAssignments(std::string_view Argument, int32_t Column, bool Append);
  void CompileSettings(std::string_view Text);
  void CompileFont(std::string_view Argument, int32_t Column, bool Select);
  void CompileInclude(std::string_view Argument, int32_t Column);
  void CompilePrimaryTable(std::string_view Argument, int32_t Column);

  // ---- blocks (NvxJobCompilerBlocks.cpp)
  void OpenBlock(uint8_t Kind, int32_t Pending, int32_t LoopStart);
  // The top block when it is of Kind; otherwise 82 with the line and none.
  TBlock* TopBlock(uint8_t Kind, std::string_view Line);
  void PatchExits(const TBlock& Block, int32_t Target);
  void CompileIf(std::string_view Argument, int32_t Column);
  void CompileElsIf(std::string_view Argument, int32_t Column, std::string_view Line);
  void CompileElse(std::string_view Line);
  void CompileEnd(std::string_view Line);
  void CompileWhile(std::string_view Argument, int32_t Column);
  void CompileUntil(std::string_view Argument, int32_t Column, std::string_view Line);
  void CompileFor(std::string_view Argument, int32_t Column);
  void CompileNext(std::string_view Line);
  void CompileTry();
  void CompileExcept(std::string_view Line);
  void CompileFinally(std::string_view Line);
  static std::string_view BlockName(uint8_t Kind);

  void WrapInDataLoop(int32_t BodyStart);

  // ---- declarations and procedures (NvxJobCompilerDeclarations.cpp)
  // The procedure being compiled and the variable store's scope it opened.
  struct TProcedureScope {
    int32_t Number = 0; // 0: none
    int32_t SkipJump = 0;
    int16_t Unit = 0;
    uint16_t CallerPending = 0;
    uint16_t CallerFrame = 0;
  };
  // Compiles the declaring statements; false for another kind.
  bool CompileDeclaration(const TNvxJobStatement& Statement, std::string_view Text);
  void CompileModuleLine(std::string_view Text, int32_t Column);
  void CompileDef(const TNvxJobStatement& Statement);
  void CompileConst(std::string_view Argument, int32_t Column);
  void CompileVarDef(std::string_view Argument, int32_t Column);
  void CompileDllProc(std::string_view Argument, int32_t Column);
  void CompileProcedure(std::string_view Argument, int32_t Column);
  void CompileEndProc(std::string_view Text, int32_t Column);
  void CompileReturn(std::string_view Argument, int32_t Column);
  void CompileUses(std::string_view Argument, int32_t Column);
  void CompileUnitKind(uint8_t Kind);
  void EmitPosition();
  // Ends the open procedure's scope in the variable store (at endproc, and
  // when a compile stops inside a procedure).
  void CloseProcedureScope();
  // A declared variable, inside a procedure as its local: its number.
  int32_t AsLocal(int32_t Number, std::string_view Name);

  // ---- report jobs (NvxJobCompilerReports.cpp)
  struct TSubReport {
    TNvxDataLoopRecord Record;
    int32_t RecordAt = 0; // the position of its op 8
    int32_t LineNo = 0;   // of its "sub", for error 92
  };
  // Statements of report jobs; false when Kind is none of them.
  bool CompileReportStatement(uint8_t Kind, std::string_view Argument, int32_t Column, bool Dynamic,
                              std::string_view Text);
  static bool ReportStatementTakesDynamic(uint8_t Kind) noexcept;
  void StartReportCompile(int32_t BodyStart);
  void CompileReportKind(bool Report, std::string_view Text);
  void CompileSection(uint8_t Section, std::string_view Argument, int32_t Column, std::string_view Text);
  void CompileGroupExpression(std::string_view Argument, int32_t Column);
  void CompileSub(std::string_view Argument, int32_t Column, bool Dynamic);
  void CompileEndSub(std::string_view Argument, int32_t Column, std::string_view Text);
  void CompileDataStatement(uint8_t Kind, std::string_view Argument, int32_t Column, bool Dynamic);
  void CompileAggregates(std::string_view Argument, int32_t Column);
  // Writes the loop record of the sub-report or main loop whose op 8 stands at RecordAt.
  void PatchLoopRecord(int32_t RecordAt, const TNvxDataLoopRecord& Record);
  void CompleteMainLoop(int32_t ContinuePosition);
  // The end of a unit: open sub-reports (92), and unless nested the plain
  // job's loop or the data section's closing.
  void FinishReport(int32_t BodyStart, bool Nested, size_t OpenSubsBefore);
  // The tables compiled code refers to: the innermost sub-report's, else
  // (in a plain job or the data section) the job's.
  void NoteTables(const TNvxRltnSet& Slots);
  void CountFooterLine();

  TNvxLocalSession& session_;
  TNvxCoreCoder* coder_;
  TNvxPrintOut& printOut_;
  TNvxJobFlags& flags_;
  TNvxJobCode& code_;
  TNvxJobCompileError error_;
  std::vector<TBlock> blocks_;
  TUnit unit_;
  int32_t includeDepth_ = 0;
  TNvxRltnSet usedSlots_{};
  TProcedureScope procedure_;

  // report jobs
  TNvxJobSections sections_{};
  uint8_t section_ = 0;           // the current section (NvxJobSection)
  bool reportSections_ = false;   // "report", "letter" or a section statement came
  bool codeLineSeen_ = false;     // a line that is not a comment came before
  bool noteTables_ = true;        // off while a loop's own condition compiles
  std::vector<TSubReport> subReports_;
  int32_t mainLoopAt_ = 0;        // the data section's op 8, 0 before one
  TNvxRltnSet selectionTables_{};
  bool lineEndsFromSource_ = true; // the current source line ended at a line break
};
