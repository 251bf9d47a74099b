#pragma once
// The scripting host and program modules: everything the environment does
// with programs goes through one TNvxEasyScripting over the language API
// (runtime/host/NvxEasyApi.h), and each data window, report, job run and
// editor works through a TNvxEasyModule pointed at that host.
//
// The host owns nothing of the language: it calls the API with the session of
// its database, turns the API's negative results into exceptions
// (EEasyCompiler, EEasyRuntime, the data sets' ENorvexError and
// ENorvexExpressionError), keeps the handlers of the host objects programs
// call, keeps the debugger state, and answers the print-out's and the
// debugger's callbacks on its current renderer (NvxEasyCallbacks.cpp).
//
// One host is active at a time (ActiveScripting): Open makes a host the
// active one, its destruction clears that and puts back the print-out's safe
// default callbacks, so a job run with no host prints nowhere. Main thread
// only; a program runs synchronously inside the operation that started it,
// and handlers and the debugger's pause may re-enter the host.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "platform/Exception.h"
#include "runtime/debugger/NvxDebugger.h"
#include "runtime/renderer/hvRenderer.h"

class TUserStack;
class TNvxEasyModule;
namespace nvx::dataset {
class TNvxTable;
class TNvxDatabase;
} // namespace nvx::dataset

// Misuse of a module.
class EEasyModule : public platform::Exception {
public:
  using Exception::Exception;
};

// A program, module or text did not compile.
class EEasyCompiler : public platform::Exception {
public:
  EEasyCompiler(int16_t ErrorCode, std::string ErrorText, std::string ModuleName, int32_t Line, int32_t Column,
                std::string SourceText, std::string Reason);
  int16_t ErrorCode; // the engine error number, negated
  std::string ErrorText;
  std::string ModuleName;
  int32_t Line;
  int32_t Column;
  std::string SourceText;
  std::string Reason;
};

// Running failed.
class EEasyRuntime : public platform::Exception {
public:
  EEasyRuntime(int16_t ErrorCode, std::string ErrorText, std::string Statement, int32_t Line, int32_t Position,
               std::string ModuleName, std::string Reason);
  int16_t ErrorCode;
  std::string ErrorText;
  std::string Statement;
  int32_t Line;
  int32_t Position;
  std::string ModuleName;
  std::string Reason;
};

enum class TEasyDebugState : uint8_t { edsNone, edsDebug, edsRunning, edsPaused };

// The handler of one host object (Part of the host binding's contract):
// GroupID 233 read, 235 assign or call; CommandID the member id, 0 the
// query for the last error's text; a negative Error fails the call.
using TEasyObjectCallEvent =
    std::function<void(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode)>;

class TNvxEasyScripting {
public:
  TNvxEasyScripting();
  // Clears ActiveScripting (when this host is it) and removes the callbacks.
  ~TNvxEasyScripting();
  TNvxEasyScripting(const TNvxEasyScripting&) = delete;
  TNvxEasyScripting& operator=(const TNvxEasyScripting&) = delete;

  // ---- settings and events
  std::string Name = "NvxEasyScripting";
  std::string DatabaseName;
  std::string SearchPaths; // folders separated by ";"
  bool DefaultFunctions = false;
  std::function<void(TNvxEasyScripting& Host, bool& ProgramLoaded)> OnProgramNeeded;
  std::function<void(TNvxEasyScripting& Host)> OnDebugPaused;
  // Called once per pause callback while paused; none: the UI pump's events.
  std::function<void(TNvxEasyScripting& Host)> OnDebugMessageLoop;
  // The page renderer the print-out's callbacks draw on (not owned).
  ThvRenderer* Renderer = nullptr;

  TEasyDebugState DebugState() const noexcept { return debugState_; }
  const std::string& CurrentModuleName() const noexcept { return currentModule_; }
  int32_t CurrentLineNo() const noexcept { return currentLine_; }
  bool IsOpen() const noexcept { return open_; }
  bool ProgramLoaded() const noexcept { return programLoaded_; }
  // The session of the database, 1 without one.
  int16_t SessionHandle() const noexcept { return session_ > 0 ? session_ : int16_t{1}; }

  // ---- life cycle and the application's build
  void Open();
  void CheckOpen() const;
  void Close();
  void AddModule(std::string_view TableName, std::string_view ClassName, std::string_view ModuleFile);
  void ClearModules();
  void CompileProgram(std::string_view ProgramFile);
  // ".mod" loads ".prg", ".job" and ".txt" load ".dbj"; others load themselves.
  void LoadProgram(std::string_view FileName);
  void UnloadProgram();
  void RequestProgram();
  void UseUnits(std::string_view Units);
  void CompileModule(nvx::dataset::TNvxTable* PrimaryTable, std::string_view FileName);

  // ---- host classes and objects
  int16_t RegisterEasyClass(std::string_view ClassName, std::string_view ParentName, std::span<const uint8_t> Records);
  int16_t RegisterEasyObject(std::string_view ClassName, TEasyObjectCallEvent Handler);
  void UnregisterEasyObject(int16_t Object);
  int16_t UnregisterEasyClass(std::string_view ClassName);
  // The member-call entry's work: the handler of the object's reference.
  int16_t DispatchMemberCall(int32_t Object, int16_t GroupId, uint16_t CommandId, bool ExtMode, TUserStack& Stack);

  // ---- runs and evaluations (Object: a language object handle or 0)
  void RunProgram(nvx::dataset::TNvxTable* PrimaryTable, bool UseSelection, std::string_view FileName);
  // Debug: the run is debugged as RunProgram's is (refused while a run is
  // active, paused at its first statement and at breakpoints); without it the
  // run passes over breakpoints and leaves the debug state alone.
  void RunProcedure(nvx::dataset::TNvxTable* PrimaryTable, TNvxEasyModule* Module, bool UseSelection,
                    std::string_view OutputFile, uint8_t OutputMode, bool Debug = false);
  void RunMacro(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module);
  void ExecuteStatements(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module);
  int16_t CallStatement(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module);
  void Evaluate(int32_t Object, std::u16string_view Expression, TNvxVariant& Value, TNvxEasyModule* Module);
  void CheckCondition(int32_t Object, std::u16string_view Condition, TNvxEasyModule* Module);
  void CheckExpression(int32_t Object, std::u16string_view Expression, TNvxEasyModule* Module);
  bool TestCondition(int32_t Object, std::u16string_view Condition, TNvxEasyModule* Module);

  // ---- debugger
  void DebugPause();
  void TraceInto();
  void StepOver();
  void StopProgram();
  void DebugContinue();
  void AddBreakpoint(std::string_view ModuleFile, int32_t Line);
  void RemoveBreakpoint(std::string_view ModuleFile, int32_t Line);
  int32_t VariableCount();
  // Variable Index (0 the last one): name and value text, each cut to 255.
  void GetVariable(int32_t Index, std::string& Name, std::string& Value);

  // ---- exceptions from the session's last error
  [[noreturn]] void RaiseCompilerError(int16_t Code);
  [[noreturn]] void RaiseRuntimeError(int16_t Code);

  // ---- the print-out's and the debugger's callbacks (NvxEasyCallbacks.cpp)
  void InstallCallbacks();
  void RemoveCallbacks();
  int32_t BeginDocument();
  int32_t BeginPage();
  int32_t EndPage(int32_t Code);
  void EndDocument();
  int32_t Picture(const uint8_t* Data, int32_t Size, uint8_t Kind, int16_t X, int16_t Y, int16_t Width,
                  int16_t Height);
  void SetBold(bool On);
  void SetItalic(bool On);
  int32_t SetFont(std::u16string_view Name, int32_t Size, uint8_t Italic, uint8_t Bold, uint8_t Underline);
  void DebugPaused(int32_t Starting);

  // The current print-out font (style bits 1 bold, 2 italic, 4 underline).
  const std::u16string& FontName() const noexcept { return fontName_; }
  int32_t FontSize() const noexcept { return fontSize_; }
  uint8_t FontStyle() const noexcept { return fontStyle_; }

private:
  // Debugged runs hold the debug state for the whole call.
  class TRunGuard;
  void ApplyFont();

  int16_t session_ = 0;
  bool open_ = false;
  bool programLoaded_ = false;
  TEasyDebugState debugState_ = TEasyDebugState::edsNone;
  // The run in progress was not started for debugging: pauses go unseen.
  bool passOverPauses_ = false;
  std::string currentModule_;
  int32_t currentLine_ = 0;
  std::vector<std::string> moduleFiles_;
  std::vector<std::string> classNames_;
  std::vector<std::string> tableNames_;
  // Shared, so that a call holds its handler while the handler unregisters
  // its own object, without copying the handler on every call.
  std::map<int32_t, std::shared_ptr<const TEasyObjectCallEvent>> references_;
  std::u16string fontName_ = u"Arial";
  int32_t fontSize_ = 10;
  uint8_t fontStyle_ = 0;
};

// The host that receives the callbacks and member calls; null when none is open.
TNvxEasyScripting* ActiveScripting() noexcept;

// One program module or job with its primary table.
class TNvxEasyModule {
public:
  TNvxEasyModule() = default;
  TNvxEasyModule(const TNvxEasyModule&) = delete;
  TNvxEasyModule& operator=(const TNvxEasyModule&) = delete;

  TNvxEasyScripting* Scripting = nullptr;
  std::string FileName;
  std::string DatabaseName;     // for the designer; the runtime does not read it
  std::string PrimaryTableName; // the same
  nvx::dataset::TNvxTable* PrimaryTable = nullptr;
  // Replaces the host's renderer for Run and RunProcedure (not owned).
  ThvRenderer* Renderer = nullptr;
  // Cursor handles of the tables the module's code may use, the primary's first.
  std::vector<int16_t> TableHandles;
  // The data-set tables whose records the program is to see (SyncDataSets):
  // those of the module's owner, in the owner's order.
  std::vector<nvx::dataset::TNvxTable*> OwnerTables;

  int16_t SessionHandle() const noexcept { return Scripting != nullptr ? Scripting->SessionHandle() : int16_t{0}; }

  // The text of FileName (empty when it does not exist); setting it saves the
  // file and compiles it (EEasyModule without a file name).
  std::string ModuleText() const;
  void SetModuleText(std::string_view Text);
  void Compile();
  void Run(bool UseSelection);
  void RunProcedure(uint8_t Mode, std::string_view OutputFile, bool UseSelection, bool Debug = false);
  int16_t CallStatement(int32_t Object, std::u16string_view Text);
  void Evaluate(int32_t Object, std::u16string_view Expression, TNvxVariant& Value);
  void CheckCondition(int32_t Object, std::u16string_view Condition);
  void CheckExpression(int32_t Object, std::u16string_view Expression);
  bool TestCondition(int32_t Object, std::u16string_view Condition);
  void AddTableHandle(int16_t Handle) { TableHandles.push_back(Handle); }
  void ClearTableHandles() { TableHandles.clear(); }

  void RequireProgram();
  int32_t ProcedureCount();
  std::string ProcedureName(int32_t Index);
  std::string ProcedureParameters(int32_t Index);
  void LoadBreakpoints();
  int32_t BreakpointCount() const noexcept { return static_cast<int32_t>(breakpoints_.size()); }
  int32_t Breakpoint(int32_t Index) const { return breakpoints_.at(static_cast<size_t>(Index)); }

  // Member listing, one line per member: "name=description|declaration".
  // (The module editor's symbol calls: LoadSymbols, SymbolCount,
  // GetSymbolName, GetSymbolHelp, GetSymbolContext are ListMembers,
  // MemberCount, MemberName, MemberHelp and ClassAtPosition.)
  void ListMembers(int32_t ClassNumber);
  int32_t MemberCount() const noexcept { return static_cast<int32_t>(members_.size()); }
  std::string MemberName(int32_t Index) const;
  // The declaration of a listed name; "Keine Hilfe verfügbar" when none.
  std::string MemberHelp(std::string_view Name) const;
  // The class of the expression that ends at (Line, Column) of Lines.
  int16_t ClassAtPosition(const std::vector<std::string>& Lines, int32_t Column, int32_t Line);

  // Moves each owner table's cursor to its data set's record (with unsaved edits).
  void SyncDataSets();

private:
  TNvxEasyScripting& Host() const;
  TNvxLineNoArray breakpoints_;
  std::vector<std::string> members_;
};
