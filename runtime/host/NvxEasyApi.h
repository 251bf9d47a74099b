#pragma once
// The language API: the flat door through which the scripting host
// (runtime/host/NvxEasyModule.h), the environment and outside callers drive
// the language runtime, addressed by session handle (the engine interface's,
// api/frame/NvxEngHandles.h) or by cursor handle.
//
// Each local session has its own TNvxCompiler (runtime/module/NvxCompiler.h),
// made on first use by EasyGetCompiler and kept in the process's compiler
// table until EasyFreeCompiler (or NvxEasyFreeAllCompilers, the runtime's end
// and tests between cases). Failures are 16-bit result codes (below); the
// detail (number, message, source, position) stays in the session as its
// last error, read with NvxGetLastError, NvxGetErrorSource and
// EasyGetErrorPosition (EasyGetRunErrorPosition for a run's). No exception
// leaves a function: one that escapes a run is recorded as error 123 with its
// message.
//
// Every function checks its session (or cursor) first: a handle that names
// no open local session answers -105 (a cursor -101) and changes nothing.
// Texts are 8-bit (file names, unit lists) or UTF-16 (statements); results
// that the original flat interface copies into buffers come back as strings.
// Main thread only; the compiler table is not locked.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/NvxVariant.h"
#include "runtime/debugger/NvxDebugger.h"
#include "runtime/host/NvxHostClass.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

class TNvxCompiler;

// Result codes (their texts are the engine interface's, NvxGetErrorText).
namespace NvxEasyResult {
inline constexpr int16_t Ok = 0;
inline constexpr int16_t UnitNotFound = -3;
inline constexpr int16_t EvaluationFailed = -7;
inline constexpr int16_t ModuleUnknown = -20;
inline constexpr int16_t NotFound = -43;
inline constexpr int16_t NotCompiled = -61;
inline constexpr int16_t RunFailed = -62;
inline constexpr int16_t EngineFailure = -100;
inline constexpr int16_t BadCursor = -101;
inline constexpr int16_t Exception = -102;
inline constexpr int16_t BadSession = -105;
inline constexpr int16_t BadObject = -203;
} // namespace NvxEasyResult

// ---- compiler and programs

// The session's compiler, made and given its callbacks on first use; null
// when the session is not an open local one.
TNvxCompiler* EasyGetCompiler(int16_t Session);
// Frees the session's compiler: 0, or -105 when there is none.
int16_t EasyFreeCompiler(int16_t Session);
// Frees every compiler (the runtime's end; tests between cases).
void NvxEasyFreeAllCompilers();
// The folders (separated by ";") searched for modules and units.
int16_t EasySetSearchPaths(int16_t Session, std::string_view Paths);
// A module or job file into its program file: 0, or -61.
int16_t EasyCompileModuleFile(int16_t Session, std::string_view FileName, int16_t Slot);
// The application's modules (comma lists, one entry per module; the table
// and class lists are carried for the host) into one program file: 0 or -61.
int16_t EasyCompileProgram(int16_t Session, std::string_view Modules, std::string_view Tables,
                           std::string_view Classes, std::string_view SearchPaths, std::string_view ProgramFile,
                           bool DebugInfo);
// Loads a program file (".prg", ".dbj"): 0; -62 with the load error as the
// session's last error.
int16_t EasyLoadProgramFile(int16_t Session, std::string_view FileName);
// Unloads the session's program loaded last: 0.
int16_t EasyUnloadProgram(int16_t Session);
// Replaces the used units by the comma list (quotes allowed, ".mod" added to
// a name without extension): 0; -3 with error 20 for an unknown unit (the
// names before it stay used).
int16_t EasyUseUnits(int16_t Session, std::string_view Units);
// Asks the running program to stop: 0.
int16_t EasyAbortProgram(int16_t Session);

// ---- running and evaluating

// Runs a job or module file of the loaded program in the cursor's session,
// the cursor's table primary and its record current (UseSelection: its marks
// the selection, and the marks the run leaves become the cursor's). Output
// into OutputFile (Mode 4 HTML, else text) or, with no file, to the host.
// 0; -101; -102 when the run ended by an exception; -62 for another error.
int16_t EasyRunModuleFile(int16_t Cursor, std::string_view FileName, std::string_view OutputFile, uint8_t OutputMode,
                          bool UseSelection, bool Debug);
// Compiles statement text for the object's class in the context of the
// cursors and runs it with host calls enabled. Mode sets the debugger for the
// run (0 off, 1 breakpoints, 2 paused at the first statement); the state
// before comes back afterwards. 0; -101 without cursors; -61 when the text
// does not compile (the error stays the session's last); -7 when it fails.
int16_t EasyExecuteText(int16_t Session, int32_t Object, std::span<const int16_t> Cursors,
                        std::u16string_view Text, int32_t Mode);
// Runs the ";"-separated statements of Code in the current context with host
// calls enabled: 0 or minus the error (an exception: -123).
int16_t EasyExecuteCode(int16_t Session, int32_t Object, std::string& Code);
// Tests compiled condition code (a 32-bit length and the bytes) with the
// cursors' records: 0 holds (also for empty code), positive does not hold,
// negative the error; -101 without cursors; -102 for an exception.
int16_t EasyTestCondition(int16_t Session, int32_t Object, std::span<const int16_t> Cursors, const uint8_t* Code);
// NvxEvaluateCompiled (api/statement/NvxEngEvaluate.h) under its API name:
// the value of expression code as one record field, its column type.
int16_t EasyEvaluateToField(int16_t Session, int32_t Object, std::span<const int16_t> Cursors, const uint8_t* Code,
                            uint8_t* Value, int32_t* Size, uint8_t* NullFlag);
// The object class of the expression that ends Text (compiled as the module
// "_DynamicModule.mod"); -61 unless the text compiles or its only error lies
// behind the last character of its last line.
int16_t EasyExpressionClassAt(int16_t Session, std::string_view Text, int32_t Flag, std::string_view SearchPaths);
// The object's class number; -203 with error 133 for no object.
int16_t EasyObjectClassOf(int16_t Session, int32_t Object);
// Copies the cursor's record (and those of its detail cursors) into the
// accessors of the session compiler's context: 0, or -101.
int16_t SyncCursorsToModule(int16_t Cursor, bool Keep);

// ---- debugger and symbols (each: -105 for no session)

int16_t EasyDebugPause(int16_t Session);
int16_t EasyDebugTraceInto(int16_t Session);
int16_t EasyDebugStepOver(int16_t Session);
int16_t EasyDebugStop(int16_t Session);
int16_t EasyDebugContinue(int16_t Session);
// 0, or -20 when no compiled unit has that file name.
int16_t EasyAddBreakpoint(int16_t Session, std::string_view ModuleFile, int32_t Line);
int16_t EasyRemoveBreakpoint(int16_t Session, std::string_view ModuleFile, int32_t Line);
int16_t EasyBreakpointCount(int16_t Session, std::string_view ModuleFile);
// The lines of the module's breakpoints (at most Capacity), their count.
int16_t EasyGetBreakpoints(int16_t Session, std::string_view ModuleFile, TNvxLineNoArray& Lines, int32_t Capacity);
// The module of the current statement ("<unknown module>") and its line: 0.
int16_t EasyGetPosition(int16_t Session, std::string& Module, int32_t& Line);
// File, line and column of the first compile error: its number, 0 for none.
int16_t EasyGetErrorPosition(int16_t Session, int16_t& Line, int16_t& Column, std::string& FileName);
// File and line where the error that ended the last run (a module or job,
// statements) happened: its number, 0 for none. File empty and line 0 when
// it did not happen in the program's code or the code has no line markers.
int16_t EasyGetRunErrorPosition(int16_t Session, int16_t& Line, std::string& FileName);
int16_t EasyVariableCount(int16_t Session);
// Variable Index (1 the last one): its name and value as text (an array as
// "n items", a text in double quotes): 0; -43 out of range.
int16_t EasyGetVariable(int16_t Session, int32_t Index, std::string& Name, std::string& Value);
// Procedures of the module (no folder; all used units when empty); -3 when unknown.
int16_t EasyProcedureCount(int16_t Session, std::string_view ModuleFile);
// The number (over all procedures) of the module's N-th procedure; -43, -3.
int16_t EasyProcedureOfModule(int16_t Session, std::string_view ModuleFile, int32_t N);
// The procedure's name or parameter text: its length; -43 out of range.
int16_t EasyProcedureName(int16_t Session, int32_t Number, std::string& Name);
int16_t EasyProcedureParameters(int16_t Session, int32_t Number, std::string& Parameters);

// ---- host classes and objects

// Registers a class from Count member records (642 bytes each): its class
// number (1000 on); -43 for an unknown result type; -203 for a parameter list
// that does not parse or a class name registered already (error 71); -100
// with the engine error for a member name that is no identifier; -105.
int16_t EasyRegisterClass(int16_t Session, std::string_view Name, std::string_view ParentName, int32_t Count,
                          const uint8_t* Records, TNvxMemberCallEntry Entry);
int16_t EasyUnregisterClass(int16_t Session, std::string_view Name);
// A new object of the class: its handle; -43 with error 132 for no class. For
// a global class, the one instance that calls of its members reach.
int16_t EasyNewObject(int16_t Session, std::string_view ClassName);
// 0; -203 for an unknown object.
int16_t EasyFreeObject(int16_t Session, int32_t Object);
// Lists the members of a class, or with class number 0 the global names (the
// session's procedures, the built-in functions, the members of the global
// classes), once per name and once per alias: (name, description, declaration).
using TNvxMemberListing = std::function<void(std::string_view Name, std::string_view Description,
                                             std::string_view Declaration)>;
int16_t EasyListMembers(int16_t Session, int32_t ClassNumber, const TNvxMemberListing& Callback);

// ---- callbacks (process-wide; no session)

// Called with 1 when a program pauses in the debugger, then with 0 about
// every 10 ms while it stays paused; an empty function removes it.
using TNvxPauseCallback = std::function<void(int32_t Starting)>;
void EasySetPauseCallback(TNvxPauseCallback Callback);
// The print-out's groups (runtime/printout/NvxPrintOutCallbacks.h): an empty
// function leaves that slot at its safe default.
void EasySetDocumentCallbacks(std::function<int32_t()> BeginDocument, std::function<int32_t()> BeginPage,
                              std::function<int32_t(int32_t)> EndPage, std::function<void()> EndDocument);
void EasySetDrawingCallbacks(std::function<TNvxExtent()> Resolution, std::function<TNvxExtent()> PageSize,
                             decltype(TNvxPrintOutCallbacks::TextOut) TextOut,
                             decltype(TNvxPrintOutCallbacks::TextExtent) TextExtent,
                             decltype(TNvxPrintOutCallbacks::MoveTo) MoveTo,
                             decltype(TNvxPrintOutCallbacks::LineTo) LineTo,
                             decltype(TNvxPrintOutCallbacks::Picture) Picture);
void EasySetFontCallbacks(std::function<void(int32_t)> Bold, std::function<void(int32_t)> Italic,
                          decltype(TNvxPrintOutCallbacks::Font) Font);
