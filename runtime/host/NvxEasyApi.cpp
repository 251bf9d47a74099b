// The language API: the compiler table, compiling and loading, the
// debugger's commands and the program's symbols.

#include "runtime/host/NvxEasyApi.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/host/NvxEasyApiSession.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/system/NvxSystemClasses.h"
#include "storage/NvxServices.h"

namespace {

// Maps session handles to compilers and forwards flat API calls to them, turning the outcomes into
// 16-bit result codes. Most functions start with EasyGetCompiler, which makes the compiler on
// first use and hooks up its pause callback and the session's abort poll; a null answer becomes
// BadSession. The symbol queries then read the variable store found through the session's
// services, with module names resolved by UnitOfModule. The compiler table and the pause callback
// slot are function-local statics shared by all sessions. Freeing a compiler also takes the abort
// poll off its session.
struct TCompilerEntry {
  // Compared with the session the handle names now; on a mismatch the compiler counts as made for
  // another session object and is not handed out.
  TNvxLocalSession* Session = nullptr;
  std::unique_ptr<TNvxCompiler> Compiler;
};

// By session handle - 1; entries stay empty until their session's first use.
std::vector<TCompilerEntry>& CompilerTable() {
  // Built at the first call. Growing the vector may move the entries, so a reference to one does
  // not survive a resize, while the compilers themselves keep their heap addresses.
  static std::vector<TCompilerEntry> Table;
  return Table;
}

TNvxPauseCallback& PauseCallbackSlot() {
  // One slot for the process. The lambda installed in a compiler reads it at call time, so a
  // callback set later also reaches compilers that exist already.
  static TNvxPauseCallback Callback;
  return Callback;
}

// The compiler of an open session, null otherwise (nothing made).
TNvxCompiler* ExistingCompiler(int16_t Session) {
  TNvxLocalSession* session = NvxEasySession(Session);
  std::vector<TCompilerEntry>& table = CompilerTable();
  // The size test alone would let handle 0 through, and its index 0 - 1 would wrap to a huge value
  // in the cast below. A table shorter than the handle has no entry for it.
  if (session == nullptr || Session < 1 || static_cast<size_t>(Session) > table.size()) return nullptr;
  const TCompilerEntry& entry = table[static_cast<size_t>(Session - 1)];
  return entry.Session == session ? entry.Compiler.get() : nullptr;
}

std::string FileNameOf(std::string_view Path) {
  std::string path(Path);
  // On POSIX systems std::filesystem splits only at the slash, so backslashes are changed first:
  // "jobs\a.mod" then gives "a.mod" there too.
  std::replace(path.begin(), path.end(), '\\', '/');
  return std::filesystem::path(path).filename().string();
}

// Items of a comma list, trimmed, quotes removed, empty ones skipped.
std::vector<std::string> CommaItems(std::string_view List) {
  std::vector<std::string> items;
  for (std::string_view rest = List; !rest.empty();) {
    const size_t comma = rest.find(',');
    // Without a further comma the count is npos and substr takes the whole rest, after which the
    // next line empties rest and ends the loop.
    std::string item(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // Quotes go before the blanks, so blanks just inside the quotes are trimmed as well. The split
    // is already done by then, so a comma between quotes still separates two items.
    std::erase(item, '"');
    NvxTrimLeadingShort(item, ' ');
    NvxTrimTrailingShort(item, ' ');
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

// Keeps the folders in the order of the text. Unlike CommaItems it leaves quotes in the name;
// blank pieces are dropped, so ";a; ;b" gives a and b.
std::vector<std::string> SearchFolderList(std::string_view Paths) {
  std::vector<std::string> folders;
  for (std::string_view rest = Paths; !rest.empty();) {
    const size_t separator = rest.find(';');
    std::string folder(rest.substr(0, separator));
    rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    NvxTrimLeadingShort(folder, ' ');
    NvxTrimTrailingShort(folder, ' ');
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

// The unit of a module file (".mod" added without extension), as a run of it
// means it (TNvxCompiler::UnitToRun): the unit of that path, else the one
// unit of that file name; 0 when none, or when two folders' units share the name.
int16_t UnitOfModule(TNvxCoreVariables& Store, std::string_view ModuleFile) {
  if (const int16_t unit = Store.FindUnit(ModuleFile)) return unit;
  return Store.FindUnitOfModule(FileNameOf(ModuleFile));
}

// Looks the store up without making a compiler. Null covers a handle without an open local
// session, so callers test the result before use.
TNvxCoreVariables* StoreOf(int16_t Session) {
  TNvxLocalSession* session = NvxEasySession(Session);
  return session != nullptr ? TNvxCoreVariables::Of(session->Services()) : nullptr;
}

// The procedures of a module's unit (or of every used unit for none), in number order.
std::vector<int32_t> ProceduresOf(TNvxCoreVariables& Store, std::string_view ModuleFile, bool& Known) {
  std::vector<int32_t> numbers;
  // Unit 0 means "no filter" in the loop below, so Known has to tell an empty name from one that
  // matched nothing; otherwise an unknown module would list the procedures of the used units.
  const int16_t unit = ModuleFile.empty() ? int16_t{0} : UnitOfModule(Store, ModuleFile);
  Known = ModuleFile.empty() || unit != 0;
  if (!Known) return numbers;
  for (int32_t n = 1; n <= Store.ProcedureCount(); ++n) {
    const TNvxEasyProc* procedure = Store.GetProcedure(n);
    // A number without a procedure is skipped, so a position in the result is not itself a
    // procedure number.
    if (procedure == nullptr) continue;
    if (unit != 0 ? procedure->UnitNo == unit : Store.IsUsedUnit(procedure->UnitNo)) numbers.push_back(n);
  }
  return numbers;
}

std::string ValueText(const TNvxVariable& Variable) {
  if (const TNvxArrayVariable* array = Variable.AsArray())
    return std::to_string(array->ElementCount()) + " items";
  TNvxVariant value;
  Variable.GetValue(value);
  // The text is put between quotes without escaping, so a quote inside the value appears as it is.
  if (value.Kind() == kNvxVarString) return "\"" + NvxWideToAnsi(value.Text()) + "\"";
  return value.ToString();
}

} // namespace

// ---------------------------------------------------------------------------
// shared

TNvxLocalSession* NvxEasySession(int16_t Session) {
  // The kind is tested first, so a handle of another kind is not passed on and comes back as null,
  // which callers turn into BadSession.
  return NvxSessionKind(Session) == kNvxLocalObject ? NvxEngLocalSession(Session) : nullptr;
}

TNvxCoreSolver* NvxEasySolver(TNvxLocalSession& Session) { return TNvxCoreSolver::Of(Session.Solver()); }

void NvxEasyRecordError(TNvxLocalSession& Session, int16_t Number, std::string_view Argument) {
  Session.Services().SetError(Number, Argument);
}

// ---------------------------------------------------------------------------
// compiler and programs

TNvxCompiler* EasyGetCompiler(int16_t Session) {
  TNvxLocalSession* session = NvxEasySession(Session);
  if (session == nullptr) return nullptr;
  std::vector<TCompilerEntry>& table = CompilerTable();
  // Only grows: handle 3 on an empty table makes three entries, the first two without a compiler.
  // The reference below is taken after this step because a resize may move the entries.
  if (table.size() < static_cast<size_t>(Session)) table.resize(static_cast<size_t>(Session));
  TCompilerEntry& entry = table[static_cast<size_t>(Session - 1)];
  // A hit needs both a compiler and the same session object. Otherwise the entry is filled anew,
  // and a compiler left in it is destroyed when the new one is assigned.
  if (entry.Compiler != nullptr && entry.Session == session) return entry.Compiler.get();
  NvxStartSystemClasses();
  // A session without a solver skips this step and still gets its compiler.
  if (TNvxCoreSolver* solver = NvxEasySolver(*session)) NvxCreateSystemObjects(*solver);
  entry.Session = session;
  entry.Compiler = std::make_unique<TNvxCompiler>(*session, 0);
  entry.Compiler->InstallCallbacks();
  entry.Compiler->Debugger().PauseCallback = [](int32_t Starting) {
    if (const TNvxPauseCallback& callback = PauseCallbackSlot()) callback(Starting);
  };
  // The host's events while a program runs, and its cancel request (Ctrl+U).
  session->SetAbortPoll([] {
    // Pending events are handled before the flag is read, so a cancel request raised by one of
    // them is seen in this same poll.
    TNvxUiPump& pump = NvxUiPump();
    pump.ProcessPending();
    return pump.CancelRequested();
  });
  return entry.Compiler.get();
}

int16_t EasyFreeCompiler(int16_t Session) {
  TNvxLocalSession* session = NvxEasySession(Session);
  // Asking ExistingCompiler keeps a free from making a compiler first. A non-null answer also
  // proves that the session pointer is valid and the index in range, which the lines below rely
  // on.
  if (ExistingCompiler(Session) == nullptr) return NvxEasyResult::BadSession;
  // The entry is emptied, not erased: erasing would shift the later entries and break the match of
  // handle and index.
  CompilerTable()[static_cast<size_t>(Session - 1)] = TCompilerEntry{};
  session->SetAbortPoll(nullptr);
  return NvxEasyResult::Ok;
}

void NvxEasyFreeAllCompilers() {
  for (TCompilerEntry& entry : CompilerTable()) {
    if (entry.Compiler == nullptr) continue;
    entry.Compiler.reset();
    // The remembered session is used without looking up its handle again, so this has to run while
    // the sessions in the table still exist.
    entry.Session->SetAbortPoll(nullptr);
  }
  CompilerTable().clear();
}

int16_t EasySetSearchPaths(int16_t Session, std::string_view Paths) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  // Replaces the whole list, so an empty text clears the folders, whereas EasyCompileProgram keeps
  // the present ones when its text is empty.
  compiler->SearchFolders = SearchFolderList(Paths);
  return NvxEasyResult::Ok;
}

int16_t EasyCompileModuleFile(int16_t Session, std::string_view FileName, int16_t Slot) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  // A negative slot is raised to 0 before the conversion to the index type. The compiler's own
  // nonzero result is not passed on, only NotCompiled.
  return compiler->CompileFile(FileName, static_cast<TNvxRltnIdx>(std::max<int16_t>(Slot, 0))) == 0
             ? NvxEasyResult::Ok
             : NvxEasyResult::NotCompiled;
}

int16_t EasyCompileProgram(int16_t Session, std::string_view Modules, std::string_view Tables,
                           std::string_view /*Classes*/, std::string_view SearchPaths, std::string_view ProgramFile,
                           bool DebugInfo) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  if (!SearchPaths.empty()) compiler->SearchFolders = SearchFolderList(SearchPaths);
  const int16_t result = compiler->CompileProgram(Modules, DebugInfo, ProgramFile, Tables);
  if (result == 0) return NvxEasyResult::Ok;
  const TNvxJobCompileError& error = compiler->GetErrorInfo();
  // Number 0 means the compiler holds no error detail, so the session's last error is then left
  // alone. The session needs no null test here, as EasyGetCompiler has already found it.
  if (error.Number != 0) NvxEasySession(Session)->Services().SetError(error.Number, error.Argument);
  // Only this one result is translated; other nonzero codes reach the caller unchanged.
  return result == kNvxProgramNotCompiled ? NvxEasyResult::NotCompiled : result;
}

int16_t EasyLoadProgramFile(int16_t Session, std::string_view FileName) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  const int16_t loaded = compiler->LoadProgram(FileName);
  // A negative answer is an error number with its sign turned: -20 would record error 20 with the
  // file name as argument and return RunFailed.
  if (loaded >= 0) return loaded;
  NvxEasyRecordError(*NvxEasySession(Session), static_cast<int16_t>(-loaded), FileName);
  return NvxEasyResult::RunFailed;
}

int16_t EasyUnloadProgram(int16_t Session) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  compiler->UnloadProgram();
  return NvxEasyResult::Ok;
}

int16_t EasyUseUnits(int16_t Session, std::string_view Units) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  TNvxCoreVariables* store = StoreOf(Session);
  if (compiler == nullptr || store == nullptr) return NvxEasyResult::BadSession;
  // The old set is gone from here on, even when the first name turns out to be unknown. An empty
  // list therefore just leaves no used units.
  store->ClearUsedUnits();
  for (const std::string& name : CommaItems(Units)) {
    const int16_t unit = UnitOfModule(*store, name);
    if (unit == 0) {
      NvxEasyRecordError(*NvxEasySession(Session), NvxErr::ModuleNotFound, name);
      return NvxEasyResult::UnitNotFound;
    }
    store->AppendUsedUnit(unit);
  }
  return NvxEasyResult::Ok;
}

int16_t EasyAbortProgram(int16_t Session) {
  // Makes a compiler if the session has none, so a request with nothing running also ends in Ok.
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  compiler->Abort();
  return NvxEasyResult::Ok;
}

// ---------------------------------------------------------------------------
// debugger and symbols

namespace {

// Common frame of the debugger commands: finds or makes the compiler and runs Give on it at once.
// Ok says only that the command was handed over, not that a program was paused or has reacted to
// it.
template <class TCommand>
int16_t Command(int16_t Session, TCommand&& Give) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  Give(*compiler);
  return NvxEasyResult::Ok;
}

} // namespace

int16_t EasyDebugPause(int16_t Session) {
  return Command(Session, [](TNvxCompiler& C) { C.DebugPause(); });
}
int16_t EasyDebugTraceInto(int16_t Session) {
  return Command(Session, [](TNvxCompiler& C) { C.DebugTraceInto(); });
}
int16_t EasyDebugStepOver(int16_t Session) {
  return Command(Session, [](TNvxCompiler& C) { C.DebugStepOver(); });
}
int16_t EasyDebugStop(int16_t Session) {
  return Command(Session, [](TNvxCompiler& C) { C.DebugStop(); });
}
int16_t EasyDebugContinue(int16_t Session) {
  return Command(Session, [](TNvxCompiler& C) { C.DebugContinue(); });
}

int16_t EasyAddBreakpoint(int16_t Session, std::string_view ModuleFile, int32_t Line) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  // Any nonzero answer of the compiler is reported as ModuleUnknown.
  return compiler->AddBreakpoint(ModuleFile, Line) == 0 ? NvxEasyResult::Ok : NvxEasyResult::ModuleUnknown;
}

int16_t EasyRemoveBreakpoint(int16_t Session, std::string_view ModuleFile, int32_t Line) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  return compiler->RemoveBreakpoint(ModuleFile, Line) == 0 ? NvxEasyResult::Ok : NvxEasyResult::ModuleUnknown;
}

int16_t EasyBreakpointCount(int16_t Session, std::string_view ModuleFile) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  // Limited before narrowing: 40000 lines answer 32767, where a bare cast would give -25536 and
  // look like a failure code.
  return static_cast<int16_t>(std::min<size_t>(compiler->GetBreakpointLines(ModuleFile).size(), INT16_MAX));
}

int16_t EasyGetBreakpoints(int16_t Session, std::string_view ModuleFile, TNvxLineNoArray& Lines, int32_t Capacity) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  const TNvxLineNoArray all = compiler->GetBreakpointLines(ModuleFile);
  // The clamp keeps the end iterator inside the vector. With 5 breakpoints, Capacity 3 copies the
  // first 3, 9 copies all 5 and -1 copies none; the answer is 5 each time, so the caller can tell
  // that lines were left out.
  Lines.assign(all.begin(), all.begin() + std::clamp<ptrdiff_t>(Capacity, 0, static_cast<ptrdiff_t>(all.size())));
  return static_cast<int16_t>(std::min<size_t>(all.size(), INT16_MAX));
}

int16_t EasyGetPosition(int16_t Session, std::string& Module, int32_t& Line) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  Module = compiler->CurrentModuleName();
  Line = compiler->CurrentLine();
  return NvxEasyResult::Ok;
}

int16_t EasyGetErrorPosition(int16_t Session, int16_t& Line, int16_t& Column, std::string& FileName) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  const TNvxJobCompileError& error = compiler->GetErrorInfo();
  Line = static_cast<int16_t>(std::clamp<int32_t>(error.Line, 0, INT16_MAX));
  Column = static_cast<int16_t>(std::clamp<int32_t>(error.Column, 0, INT16_MAX));
  FileName = error.File;
  return error.Number;
}

int16_t EasyGetRunErrorPosition(int16_t Session, int16_t& Line, std::string& FileName) {
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  if (compiler == nullptr) return NvxEasyResult::BadSession;
  const TNvxJobCompileError& error = compiler->GetRunErrorInfo();
  Line = static_cast<int16_t>(std::clamp<int32_t>(error.Line, 0, INT16_MAX));
  FileName = error.File;
  return error.Number;
}

int16_t EasyVariableCount(int16_t Session) {
  // The compiler is requested before the store is looked up, which makes one on a session's first
  // symbol query. Null from either step ends as BadSession.
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  return static_cast<int16_t>(std::min(store->Top(), int32_t{INT16_MAX}));
}

int16_t EasyGetVariable(int16_t Session, int32_t Index, std::string& Name, std::string& Value) {
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  // Counts back from the top: with Top() at 5, Index 1 reads slot 5 and Index 5 reads slot 1. The
  // range is tested first, and a slot in range that holds nothing gives NotFound as well.
  const TNvxVariable* variable = Index >= 1 && Index <= store->Top() ? store->GetSlot(store->Top() - Index + 1) : nullptr;
  if (variable == nullptr) return NvxEasyResult::NotFound;
  Name = variable->Name;
  Value = ValueText(*variable);
  return NvxEasyResult::Ok;
}

int16_t EasyProcedureCount(int16_t Session, std::string_view ModuleFile) {
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  bool known = false;
  // Uses the same filter as EasyProcedureOfModule, so N from 1 to this count finds a procedure
  // there as long as the store does not change in between.
  const std::vector<int32_t> numbers = ProceduresOf(*store, ModuleFile, known);
  if (!known) return NvxEasyResult::UnitNotFound;
  return static_cast<int16_t>(std::min<size_t>(numbers.size(), INT16_MAX));
}

int16_t EasyProcedureOfModule(int16_t Session, std::string_view ModuleFile, int32_t N) {
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  bool known = false;
  const std::vector<int32_t> numbers = ProceduresOf(*store, ModuleFile, known);
  if (!known) return NvxEasyResult::UnitNotFound;
  // N is 1-based within the filtered list: for procedures 4, 7 and 9, N 2 answers 7, while 0 and 4
  // give NotFound. The test for N < 1 has to come before the cast to an unsigned type.
  if (N < 1 || static_cast<size_t>(N) > numbers.size()) return NvxEasyResult::NotFound;
  return static_cast<int16_t>(numbers[static_cast<size_t>(N - 1)]);
}

int16_t EasyProcedureName(int16_t Session, int32_t Number, std::string& Name) {
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  // Checked before the name is fetched, so on failure Name keeps what the caller had in it.
  if (store->GetProcedure(Number) == nullptr) return NvxEasyResult::NotFound;
  Name = store->GetProcedureName(Number);
  // Only the returned length is capped; Name holds the whole text.
  return static_cast<int16_t>(std::min<size_t>(Name.size(), INT16_MAX));
}

int16_t EasyProcedureParameters(int16_t Session, int32_t Number, std::string& Parameters) {
  TNvxCoreVariables* store = EasyGetCompiler(Session) != nullptr ? StoreOf(Session) : nullptr;
  if (store == nullptr) return NvxEasyResult::BadSession;
  const TNvxEasyProc* procedure = store->GetProcedure(Number);
  if (procedure == nullptr) return NvxEasyResult::NotFound;
  Parameters = NvxProcedureParameterText(*procedure);
  // An empty text answers 0, which is therefore a valid length; failures are the negative codes.
  return static_cast<int16_t>(std::min<size_t>(Parameters.size(), INT16_MAX));
}

// ---------------------------------------------------------------------------
// callbacks

void EasySetPauseCallback(TNvxPauseCallback Callback) { PauseCallbackSlot() = std::move(Callback); }

// The setters from here on work without a session and touch no compiler.
void EasySetDocumentCallbacks(std::function<int32_t()> BeginDocument, std::function<int32_t()> BeginPage,
                              std::function<int32_t(int32_t)> EndPage, std::function<void()> EndDocument) {
  NvxSetDocumentCallbacks(std::move(BeginDocument), std::move(BeginPage), std::move(EndPage), std::move(EndDocument));
}

// Taking the parameter types from the members of TNvxPrintOutCallbacks ties this signature to
// them: a change there shows up as a compile error at callers that no longer fit.
void EasySetDrawingCallbacks(std::function<TNvxExtent()> Resolution, std::function<TNvxExtent()> PageSize,
                             decltype(TNvxPrintOutCallbacks::TextOut) TextOut,
                             decltype(TNvxPrintOutCallbacks::TextExtent) TextExtent,
                             decltype(TNvxPrintOutCallbacks::MoveTo) MoveTo,
                             decltype(TNvxPrintOutCallbacks::LineTo) LineTo,
                             decltype(TNvxPrintOutCallbacks::Picture) Picture) {
  NvxSetDrawingCallbacks(std::move(Resolution), std::move(PageSize), std::move(TextOut), std::move(TextExtent),
                         std::move(MoveTo), std::move(LineTo), std::move(Picture));
}

// Only Font follows the struct's member type. Bold and Italic are spelled out, so they have to be
// kept convertible to what NvxSetFontCallbacks takes.
void EasySetFontCallbacks(std::function<void(int32_t)> Bold, std::function<void(int32_t)> Italic,
                          decltype(TNvxPrintOutCallbacks::Font) Font) {
  NvxSetFontCallbacks(std::move(Bold), std::move(Italic), std::move(Font));
}
