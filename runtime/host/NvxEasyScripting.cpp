// TNvxEasyScripting: the host's life cycle, the application's build, host
// objects, runs and evaluations, the debugger, and the exceptions it raises.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetExpressions.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxDatabaseList.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngHandles.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/Format.h"
#include "language/values/Nvx02UserStack.h"
#include "language/values/NvxScopedValue.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"

namespace {

// Returned by reference so that Open and the destructor can set the slot, while ActiveScripting
// hands out only the pointer's value.
TNvxEasyScripting*& ActiveSlot() noexcept {
  static TNvxEasyScripting* Active = nullptr;
  return Active;
}

// Size of the code buffer that CheckCondition, CheckExpression and TestCondition allocate on each
// call; the same number goes to the compiler as its limit, so the two must stay equal.
constexpr int32_t kCodeBufferSize = 8192;
constexpr size_t kTextLimit = 255;
const char* const kGoneObjectText = "Objekt nicht mehr vorhanden";

// The member-call entry of every host class: the active host's handler.
int16_t HostMemberCall(int32_t Handle, int16_t GroupId, uint16_t CommandId, bool ExtMode, TUserStack& Stack) {
  // Without an active host the answers match those DispatchMemberCall gives for an unknown object:
  // a member call fails with FreeText, and the query with CommandId 0 succeeds and leaves the text
  // in Stack[0]. The error query that belongs to a failed call therefore still finds a text.
  if (TNvxEasyScripting* host = ActiveScripting()) return host->DispatchMemberCall(Handle, GroupId, CommandId, ExtMode, Stack);
  if (CommandId == 0) {
    const std::u16string text = NvxAnsiToWide(kGoneObjectText);
    (void)NvxSetWideString(reinterpret_cast<char16_t**>(&Stack[0].Value), text.c_str());
    return 0;
  }
  return -NvxErr::FreeText;
}

int16_t CursorOf(const nvx::dataset::TNvxTable* Table) { return Table != nullptr ? Table->CursorHandle() : int16_t{0}; }

// The static empty vector gives a null module something to refer to. Otherwise the result is the
// module's own TableHandles and not a copy, so it must not be kept beyond the module's life.
const std::vector<int16_t>& HandlesOf(const TNvxEasyModule* Module) {
  static const std::vector<int16_t> None;
  return Module != nullptr ? Module->TableHandles : None;
}

// Empty items keep their place: {"a", "", "c"} gives "a,,c". CompileProgram relies on this,
// because its three lists belong together by position.
std::string Joined(const std::vector<std::string>& Items) {
  std::string text;
  for (size_t i = 0; i < Items.size(); ++i) text += (i > 0 ? "," : "") + Items[i];
  return text;
}

// Text of at most Limit characters around Position (1-based) of Text.
std::string AroundPosition(const std::string& Text, int32_t Position, size_t Limit) {
  if (Text.size() <= Limit) return Text;
  const size_t at = static_cast<size_t>(std::max(Position, 1) - 1);
  // Puts the position near the middle, then pulls the window back so that it never runs past the
  // end. With 1000 characters and Limit 255, Position 600 starts at 599 - 127 = 472, while
  // Position 950 would start at 822 and is held at 745. Position 0 or less counts as 1. The
  // subtraction of Limit cannot wrap, since shorter texts have already returned.
  const size_t start = std::min(at > Limit / 2 ? at - Limit / 2 : 0, Text.size() - Limit);
  return Text.substr(start, Limit);
}

std::string Cut(std::string Text, size_t Limit) {
  if (Text.size() > Limit) Text.resize(Limit);
  return Text;
}

struct TLastError {
  std::string CodeText;
  int16_t Number = 0;
  std::string Reason;
  std::string Source;
  int32_t Position = 0;
};

// Code selects only CodeText; Number, Reason, Source and Position come from the session's last
// error. Call it before any other API call that might replace that error.
TLastError LastErrorOf(int16_t Session, int16_t Code) {
  TLastError error;
  // The buffers here are zeroed and offered with one character less than their size, so each one
  // ends in a zero and reads as empty if the call writes nothing.
  char text[1024] = {};
  (void)NvxGetErrorText(Code, text, 1023);
  // The engine's texts are in code page 1252; exceptions carry UTF-8.
  error.CodeText = NvxAnsiToUtf8(text);
  char reason[1024] = {};
  int16_t number = 0;
  (void)NvxGetLastError(Session, &number, reason, 1023);
  error.Number = number;
  error.Reason = NvxAnsiToUtf8(reason);
  char16_t source[4096] = {};
  error.Position = NvxGetErrorSource(Session, source, 4095);
  error.Source = NvxUtf16ToUtf8(source);
  return error;
}

// Only the last extension changes, and the folder and the rest of the name stay: "a.b.mod" becomes
// "a.b.prg". An extension not listed here leaves the name as it was.
std::string ProgramFileOf(std::string_view FileName) {
  std::filesystem::path path{std::string(FileName)};
  const std::string extension = path.extension().string();
  if (NvxCompareShort(extension, ".mod") == 0) path.replace_extension(".prg");
  else if (NvxCompareShort(extension, ".job") == 0 || NvxCompareShort(extension, ".txt") == 0)
    path.replace_extension(".dbj");
  return path.string();
}

} // namespace

TNvxEasyScripting* ActiveScripting() noexcept { return ActiveSlot(); }

// ---------------------------------------------------------------------------
// exceptions

EEasyCompiler::EEasyCompiler(int16_t Code, std::string Text, std::string Module, int32_t AtLine, int32_t AtColumn,
                             std::string Source, std::string Why)
    : Exception(platform::StrFormat("%s (%d) beim Übersetzen von %s in Zeile %d, Spalte %d\r\n%s\r\nUrsache: %s.",
                                    Text.c_str(), -Code, Module.c_str(), AtLine, AtColumn, Source.c_str(),
                                    Why.c_str())),
      ErrorCode(Code), ErrorText(std::move(Text)), ModuleName(std::move(Module)), Line(AtLine), Column(AtColumn),
      SourceText(std::move(Source)), Reason(std::move(Why)) {}

// The base class is initialised first, so the message is formatted from the strings before the
// member initialisers move them away. Line and ModuleName are not part of the message; a caller
// that wants to show them reads the fields.
EEasyRuntime::EEasyRuntime(int16_t Code, std::string Text, std::string Statement_, int32_t AtLine, int32_t AtPosition,
                           std::string Module, std::string Why)
    : Exception(platform::StrFormat("%s beim Ausführen der Anweisung:\r\n%s\r\nan Position %d.\r\nUrsache: %s.",
                                    Text.c_str(), Statement_.c_str(), AtPosition, Why.c_str())),
      ErrorCode(Code), ErrorText(std::move(Text)), Statement(std::move(Statement_)), Line(AtLine),
      Position(AtPosition), ModuleName(std::move(Module)), Reason(std::move(Why)) {}

// The exception carries the number of the session's last error, negated, and not Code. A last
// error of 5 gives ErrorCode -5, which the message turns back into 5.
void TNvxEasyScripting::RaiseCompilerError(int16_t Code) {
  const TLastError error = LastErrorOf(SessionHandle(), Code);
  int16_t line = 0;
  int16_t column = 0;
  std::string module;
  (void)EasyGetErrorPosition(SessionHandle(), line, column, module);
  // The excerpt is centred on the compiler's column when there is one, and on the last error's own
  // position when the column is 0 or less.
  throw EEasyCompiler(static_cast<int16_t>(-error.Number), Cut(error.CodeText, kTextLimit), Cut(module, 1023), line,
                      column, AroundPosition(error.Source, column > 0 ? column : error.Position, kTextLimit),
                      Cut(error.Reason, kTextLimit));
}

// Works like RaiseCompilerError, but takes line and module from the run's error position and
// centres the statement on the last error's position, as there is no column here.
void TNvxEasyScripting::RaiseRuntimeError(int16_t Code) {
  const TLastError error = LastErrorOf(SessionHandle(), Code);
  // The place of the run's error, never that of an earlier compile error.
  int16_t line = 0;
  std::string module;
  (void)EasyGetRunErrorPosition(SessionHandle(), line, module);
  throw EEasyRuntime(static_cast<int16_t>(-error.Number), Cut(error.CodeText, kTextLimit),
                     AroundPosition(error.Source, error.Position, kTextLimit), line, error.Position,
                     Cut(module, kTextLimit), Cut(error.Reason, kTextLimit));
}

// ---------------------------------------------------------------------------
// life cycle

TNvxEasyScripting::TNvxEasyScripting() = default;

TNvxEasyScripting::~TNvxEasyScripting() {
  // A host opened later takes over the slot. An older host that is destroyed after that must leave
  // slot and callbacks alone, since they serve the newer one.
  if (ActiveSlot() == this) {
    ActiveSlot() = nullptr;
    RemoveCallbacks();
  }
}

void TNvxEasyScripting::Open() {
  if (open_) return;
  // DatabaseName has to name a known and connected database. Both checks come before the first
  // change to a member, so a refused Open leaves the host closed and can be tried again.
  nvx::dataset::TNvxDatabase* database = nvx::dataset::NvxFindDatabase(DatabaseName);
  if (database == nullptr) nvx::dataset::NvxRaiseApiError(0, "Scripting needs valid database", 0);
  if (!database->Connected()) nvx::dataset::NvxRaiseApiError(0, "Scripting needs connected database", 0);
  // Has to be set before the calls that go through SessionHandle, which answers 1 as long as no
  // session is stored.
  session_ = database->SessionHandle();
  (void)EasySetSearchPaths(session_, SearchPaths);
  open_ = true;
  // The slot is filled before the callbacks are installed, so that a callback finds this host from
  // the start.
  ActiveSlot() = this;
  InstallCallbacks();
}

void TNvxEasyScripting::CheckOpen() const {
  if (!open_) throw platform::Exception("EasyScripting not open");
}

void TNvxEasyScripting::Close() {
  if (!open_) return;
  (void)EasyFreeCompiler(SessionHandle());
  // Without their handlers, objects that programs still refer to are answered by
  // DispatchMemberCall as no longer present. The session number stays stored, and Open reads it
  // afresh.
  references_.clear();
  programLoaded_ = false;
  open_ = false;
}

void TNvxEasyScripting::AddModule(std::string_view TableName, std::string_view ClassName,
                                  std::string_view ModuleFile) {
  // The three lists grow together: entry i of each describes the same module. ClearModules empties
  // them together for the same reason.
  tableNames_.emplace_back(TableName);
  classNames_.emplace_back(ClassName);
  moduleFiles_.emplace_back(ModuleFile);
}

void TNvxEasyScripting::ClearModules() {
  tableNames_.clear();
  classNames_.clear();
  moduleFiles_.clear();
}

void TNvxEasyScripting::CompileProgram(std::string_view ProgramFile) {
  const int16_t result = EasyCompileProgram(SessionHandle(), Joined(moduleFiles_), Joined(tableNames_),
                                            Joined(classNames_), SearchPaths, ProgramFile, true);
  // NotCompiled means an error in the source, which has a line and column to report. Other
  // non-zero results are raised as API errors with the program's name.
  if (result == NvxEasyResult::NotCompiled) RaiseCompilerError(result);
  if (result != 0)
    nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Das Programm \"%s\" kann nicht übersetzt werden", ProgramFile,
                                      result);
}

void TNvxEasyScripting::LoadProgram(std::string_view FileName) {
  const int16_t result = EasyLoadProgramFile(SessionHandle(), ProgramFileOf(FileName));
  if (result < 0) nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Error while reading program %s", FileName, result);
  // Reached only after a successful load. A failed one raises above and leaves the flag as it was.
  programLoaded_ = true;
}

void TNvxEasyScripting::UnloadProgram() {
  programLoaded_ = false;
  (void)EasyUnloadProgram(SessionHandle());
}

void TNvxEasyScripting::RequestProgram() {
  // The handler gets the flag itself by reference: it may set it directly or call LoadProgram,
  // which sets it too. If it stays false, the next request asks the handler again.
  if (!programLoaded_ && OnProgramNeeded) OnProgramNeeded(*this, programLoaded_);
}

void TNvxEasyScripting::UseUnits(std::string_view Units) {
  // Only a negative result is a failure here; zero and positive ones are accepted.
  if (const int16_t result = EasyUseUnits(SessionHandle(), Units); result < 0)
    nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Cannot access units \"%s\"", Units, result);
}

void TNvxEasyScripting::CompileModule(nvx::dataset::TNvxTable* PrimaryTable, std::string_view FileName) {
  // Leads from cursor to table handle to table slot, the form in which the compiler takes the
  // primary table. If there is no table, or a step yields no positive handle, 0 is passed.
  const int16_t cursor = CursorOf(PrimaryTable);
  const int16_t table = cursor > 0 ? NvxCursorGetTable(cursor) : int16_t{0};
  const int16_t result =
      EasyCompileModuleFile(SessionHandle(), FileName, table > 0 ? static_cast<int16_t>(NvxTableSlotOf(table)) : int16_t{0});
  if (result == NvxEasyResult::NotCompiled) RaiseCompilerError(result);
  if (result != 0) nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Cannot compile program %s", FileName, result);
}

// ---------------------------------------------------------------------------
// host classes and objects

int16_t TNvxEasyScripting::RegisterEasyClass(std::string_view ClassName, std::string_view ParentName,
                                             std::span<const uint8_t> Records) {
  CheckOpen();
  // Records is a plain run of bytes holding whole records of kHostMemberRecordSize each. The
  // division rounds down, so bytes left over after the last whole record are not counted.
  const auto count = static_cast<int32_t>(Records.size() / kHostMemberRecordSize);
  // Each class registered here shares the one entry HostMemberCall; which object is meant is
  // settled at call time from its handle.
  const int16_t result = EasyRegisterClass(SessionHandle(), ClassName, ParentName, count, Records.data(), HostMemberCall);
  if (result < 0)
    nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Registering easy class %s", ClassName, result);
  return result;
}

int16_t TNvxEasyScripting::RegisterEasyObject(std::string_view ClassName, TEasyObjectCallEvent Handler) {
  CheckOpen();
  const int16_t handle = EasyNewObject(SessionHandle(), ClassName);
  // Checked before the handle becomes a key, so that an error code never enters references_.
  if (handle < 0)
    nvx::dataset::NvxRaiseApiErrorFmt(SessionHandle(), "Registering easy object for class %s", ClassName, handle);
  // Assignment replaces a handler left under the same handle, which matters if the language gives
  // out a freed handle again.
  references_[handle] = std::make_shared<const TEasyObjectCallEvent>(std::move(Handler));
  return handle;
}

void TNvxEasyScripting::UnregisterEasyObject(int16_t Object) {
  (void)EasyFreeObject(SessionHandle(), Object);
  // Erasing drops only the map's share. If this runs from inside the object's own handler,
  // DispatchMemberCall still holds the function until it returns.
  references_.erase(Object);
}

int16_t TNvxEasyScripting::UnregisterEasyClass(std::string_view ClassName) {
  return EasyUnregisterClass(SessionHandle(), ClassName);
}

int16_t TNvxEasyScripting::DispatchMemberCall(int32_t Object, int16_t GroupId, uint16_t CommandId, bool ExtMode,
                                              TUserStack& Stack) {
  const auto found = references_.find(Object);
  if (found == references_.end()) {
    // The object's window (or whatever stood behind it) is gone: the call fails.
    if (CommandId != 0) return -NvxErr::FreeText;
    const std::u16string text = NvxAnsiToWide(kGoneObjectText);
    (void)NvxSetWideString(reinterpret_cast<char16_t**>(&Stack[0].Value), text.c_str());
    return 0;
  }
  // Held for the call: the handler may unregister its own object.
  const std::shared_ptr<const TEasyObjectCallEvent> handler = found->second;
  int16_t error = 0;
  // An empty handler is allowed: calling an empty std::function would throw, so it is skipped and
  // the call counts as successful with error 0.
  if (*handler) (*handler)(GroupId, static_cast<int16_t>(CommandId), error, Stack, ExtMode);
  return error;
}

// ---------------------------------------------------------------------------
// runs and evaluations

// A debugged run: refused while a run is active, edsRunning until it ends,
// its pauses shown (also inside a run that is not debugged).
class TNvxEasyScripting::TRunGuard {
public:
  // pausesShown_ is set up before the state is checked. If the check throws, the destructor of the
  // guard does not run, so the active run keeps its debug state, while the member pausesShown_ is
  // still destroyed and ends its change to the flag.
  explicit TRunGuard(TNvxEasyScripting& Host) : host_(Host), pausesShown_(Host.passOverPauses_, false) {
    if (host_.debugState_ != TEasyDebugState::edsNone) throw platform::Exception("Debug mode already active");
    host_.debugState_ = TEasyDebugState::edsRunning;
  }
  ~TRunGuard() { host_.debugState_ = TEasyDebugState::edsNone; }
  TRunGuard(const TRunGuard&) = delete;
  TRunGuard& operator=(const TRunGuard&) = delete;

private:
  TNvxEasyScripting& host_;
  TNvxScopedValue<bool> pausesShown_;
};

void TNvxEasyScripting::RunProgram(nvx::dataset::TNvxTable* PrimaryTable, bool UseSelection,
                                   std::string_view FileName) {
  // Named so that it lasts for the whole run, and declared before the run starts so that a second
  // debugged run is refused before anything is executed.
  const TRunGuard running(*this);
  const int16_t result = EasyRunModuleFile(CursorOf(PrimaryTable), FileName, "", 1, UseSelection, true);
  if (result != 0) RaiseCompilerError(result);
}

void TNvxEasyScripting::RunProcedure(nvx::dataset::TNvxTable* PrimaryTable, TNvxEasyModule* Module,
                                     bool UseSelection, std::string_view OutputFile, uint8_t OutputMode, bool Debug) {
  // Stays empty for a run without Debug, so such a run can start inside a debugged one without
  // being refused and without touching its state.
  std::optional<TRunGuard> debugging;
  if (Debug) debugging.emplace(*this);
  // Set for both kinds of run: true makes pauses go unseen, false shows them even when the
  // surrounding run passes over them.
  const TNvxScopedValue<bool> pauses(passOverPauses_, !Debug);
  // Done before the start, so that the program finds the cursors on the records the data sets
  // show, unsaved edits included.
  if (Module != nullptr) Module->SyncDataSets();
  const std::string file = Module != nullptr ? Module->FileName : std::string();
  const int16_t result = EasyRunModuleFile(CursorOf(PrimaryTable), file, OutputFile, OutputMode, UseSelection, Debug);
  if (result != 0) RaiseRuntimeError(result);
}

void TNvxEasyScripting::RunMacro(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module) {
  // The guard is the only difference from ExecuteStatements, which can also be used while a run is
  // active.
  const TRunGuard running(*this);
  ExecuteStatements(Object, Text, Module);
}

void TNvxEasyScripting::ExecuteStatements(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module) {
  const int16_t result = EasyExecuteText(SessionHandle(), Object, HandlesOf(Module), Text, 2);
  // Tested before the general check for negative results, so that a text that does not compile is
  // reported with its line and column and not as a runtime error.
  if (result == NvxEasyResult::NotCompiled) RaiseCompilerError(result);
  if (result < 0) RaiseRuntimeError(result);
}

int16_t TNvxEasyScripting::CallStatement(int32_t Object, std::u16string_view Text, TNvxEasyModule* Module) {
  const int16_t result = EasyExecuteText(SessionHandle(), Object, HandlesOf(Module), Text, 0);
  // Positive results count as compile errors here, whereas ExecuteStatements accepts them. Since
  // negative ones raise as well, a normal return always gives 0.
  if (result > 0 || result == NvxEasyResult::NotCompiled) RaiseCompilerError(result);
  if (result < 0) RaiseRuntimeError(result);
  return result;
}

void TNvxEasyScripting::Evaluate(int32_t Object, std::u16string_view Expression, TNvxVariant& Value,
                                 TNvxEasyModule* Module) {
  // Object is narrowed to 16 bits for this call, so it has to be a handle that fits, as those from
  // RegisterEasyObject do.
  nvx::dataset::NvxEvaluateExpression(SessionHandle(), HandlesOf(Module), static_cast<int16_t>(Object), Value,
                                      Expression);
}

// Compiles the condition without running it; the code is dropped on return. Failures become
// expression errors, and a positive compiler result is passed on as -44.
void TNvxEasyScripting::CheckCondition(int32_t Object, std::u16string_view Condition, TNvxEasyModule* Module) {
  // Object 0 means no object and gives class 0. A failed class lookup is raised from its negative
  // code to 0 too, so the condition is then compiled without the object's class instead of being
  // refused here.
  const int16_t classId = Object != 0 ? std::max<int16_t>(EasyObjectClassOf(SessionHandle(), Object), 0) : int16_t{0};
  // The compiler takes a pointer without a length, and a string_view need not end in a zero, so
  // the text is copied first.
  const std::u16string text(Condition);
  std::vector<uint8_t> code(kCodeBufferSize);
  const std::vector<int16_t>& handles = HandlesOf(Module);
  const int16_t result = NvxCompileCondition(SessionHandle(), handles.data(), static_cast<int32_t>(handles.size()),
                                             classId, code.data(), text.c_str(), kCodeBufferSize);
  // Reported like a failing expression, with its position in the text.
  if (result != 0) nvx::dataset::NvxRaiseExpressionError(SessionHandle(), Condition, result > 0 ? int16_t{-44} : result);
}

// Differs from CheckCondition in the compiler call: the text is compiled as statements. It too is
// only compiled, never run, and needs the same zero-terminated copy.
void TNvxEasyScripting::CheckExpression(int32_t Object, std::u16string_view Expression, TNvxEasyModule* Module) {
  const int16_t classId = Object != 0 ? std::max<int16_t>(EasyObjectClassOf(SessionHandle(), Object), 0) : int16_t{0};
  const std::u16string text(Expression);
  std::vector<uint8_t> code(kCodeBufferSize);
  const std::vector<int16_t>& handles = HandlesOf(Module);
  const int16_t result = NvxCompileStatements(SessionHandle(), classId, handles.data(),
                                              static_cast<int32_t>(handles.size()), code.data(), text.c_str(),
                                              kCodeBufferSize);
  if (result != 0) nvx::dataset::NvxRaiseExpressionError(SessionHandle(), Expression, result);
}

bool TNvxEasyScripting::TestCondition(int32_t Object, std::u16string_view Condition, TNvxEasyModule* Module) {
  // Compiled as CheckCondition does, over the module's tables and the
  // object's class, so that a condition may name their fields and members.
  const int16_t classId = Object != 0 ? std::max<int16_t>(EasyObjectClassOf(SessionHandle(), Object), 0) : int16_t{0};
  const std::u16string text(Condition);
  std::vector<uint8_t> code(kCodeBufferSize);
  const std::vector<int16_t>& handles = HandlesOf(Module);
  const int16_t compiled = NvxCompileCondition(SessionHandle(), handles.data(), static_cast<int32_t>(handles.size()),
                                               classId, code.data(), text.c_str(), kCodeBufferSize);
  if (compiled != 0) nvx::dataset::NvxRaiseExpressionError(SessionHandle(), Condition, compiled);
  // Comes after compiling, so a faulty condition moves no cursor, and before the test, which has
  // to read the records the data sets stand on.
  if (Module != nullptr) Module->SyncDataSets();
  const int16_t result = EasyTestCondition(SessionHandle(), Object, handles, code.data());
  if (result < 0) nvx::dataset::NvxRaiseExpressionError(SessionHandle(), Condition, result);
  // Zero is the answer for a condition that holds. A positive result gives false, and negative
  // ones have already been raised as errors.
  return result == 0;
}

// ---------------------------------------------------------------------------
// debugger

void TNvxEasyScripting::DebugPause() { (void)EasyDebugPause(SessionHandle()); }
// The stepping calls only pass the request to the session and drop its result, so a caller does
// not learn from them whether a run was there to step.
void TNvxEasyScripting::TraceInto() { (void)EasyDebugTraceInto(SessionHandle()); }
void TNvxEasyScripting::StepOver() { (void)EasyDebugStepOver(SessionHandle()); }
void TNvxEasyScripting::StopProgram() { (void)EasyDebugStop(SessionHandle()); }
void TNvxEasyScripting::DebugContinue() { (void)EasyDebugContinue(SessionHandle()); }

void TNvxEasyScripting::AddBreakpoint(std::string_view ModuleFile, int32_t Line) {
  (void)EasyAddBreakpoint(SessionHandle(), ModuleFile, Line);
}

void TNvxEasyScripting::RemoveBreakpoint(std::string_view ModuleFile, int32_t Line) {
  (void)EasyRemoveBreakpoint(SessionHandle(), ModuleFile, Line);
}

// An error code from the API becomes 0, so a loop over the variables simply does nothing.
int32_t TNvxEasyScripting::VariableCount() { return std::max<int16_t>(EasyVariableCount(SessionHandle()), 0); }

// Index counts from 0 and the API from 1, so Index 0 asks for variable 1. A failure is not
// reported: Name and Value are then whatever the call left in them, cut to the limit.
void TNvxEasyScripting::GetVariable(int32_t Index, std::string& Name, std::string& Value) {
  (void)EasyGetVariable(SessionHandle(), Index + 1, Name, Value);
  Name = Cut(std::move(Name), kTextLimit);
  Value = Cut(std::move(Value), kTextLimit);
}
