// The language API: running files, statements, conditions and expressions
// with host calls enabled, and the class at the end of a text.

#include <algorithm>
#include <cctype>
#include <optional>
#include <exception>
#include <filesystem>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngHandles.h"
#include "api/statement/NvxEngCompileContext.h"
#include "api/statement/NvxEngEvaluate.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "language/compiler/NvxParse.h"
#include "language/values/NvxScopedValue.h"
#include "language/files/NvxRamFiles.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/system/NvxSystemClasses.h"
#include "runtime/host/NvxEasyApiSession.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/module/NvxCompiler.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

namespace {

// RecordException files exceptions under this number, and EasyRunModuleFile looks for its negated
// value to tell an exception from any other failed run.
constexpr int16_t kExceptionError = NvxErr::ExceptionOccurred; // 123

// The debugger's state for one run; the state before comes back.
class TDebugStateScope {
public:
  // The old state is read in the initializer list, before SetState overwrites it. A stepping run
  // also gets a Pause command right away, so it begins with a pause pending instead of running
  // freely.
  TDebugStateScope(TNvxDebugger& Debugger, uint8_t State) : debugger_(Debugger), before_(Debugger.State()) {
    debugger_.SetState(State);
    if (State == NvxDebugState::Stepping) debugger_.Give(NvxDebugCommand::Pause);
  }
  // Only the state is saved and put back. The command is reset to None, so that a Pause or step
  // left over from this run does not reach the next one.
  ~TDebugStateScope() {
    debugger_.SetState(before_);
    debugger_.Give(NvxDebugCommand::None);
  }
  TDebugStateScope(const TDebugStateScope&) = delete;
  TDebugStateScope& operator=(const TDebugStateScope&) = delete;

private:
  TNvxDebugger& debugger_;
  uint8_t before_;
};

// Any number other than 1 and 2 turns debugging off and is not reported as an error.
uint8_t DebugStateOfMode(int32_t Mode) {
  switch (Mode) {
  case 1: return NvxDebugState::Running;
  case 2: return NvxDebugState::Stepping;
  default: return NvxDebugState::Off;
  }
}

// The live marks of a list as a new list.
std::unique_ptr<TNvxBookmarkList> CopyMarks(const TNvxBookmarkList& Marks) {
  // The new list is created for at least one mark, even when the source has none. A negative index
  // ends the walk, so an empty list simply copies nothing.
  auto copy = std::make_unique<TNvxBookmarkList>(std::max(Marks.LiveCount(), 1));
  for (int32_t i = Marks.FirstIndex(); i >= 0; i = Marks.NextIndex(i)) copy->Add(Marks.Items(i));
  return copy;
}

// A code buffer's bytes (a 32-bit length and the code).
std::string CodeOfBuffer(const uint8_t* Buffer) {
  // A null buffer and a length of zero or less both give an empty string, which EasyTestCondition
  // takes as a condition that holds. With length 5, the code is the bytes at offsets 4 to 8.
  if (Buffer == nullptr) return {};
  const int32_t length = ThvMemory::ReadInteger(Buffer, 0);
  if (length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(Buffer + 4), static_cast<size_t>(length));
}

// Records an exception of a run as error 123 with its message.
void RecordException(TNvxLocalSession& Session, const std::exception& E) {
  Session.Services().SetError(kExceptionError, E.what());
}

} // namespace

// The session and compiler are found through the cursor, so a failure to reach either is reported
// as BadCursor. Marks travel both ways: the cursor's selection goes into the run's accessor
// beforehand, and what the run leaves there comes back afterwards.
int16_t EasyRunModuleFile(int16_t Cursor, std::string_view FileName, std::string_view OutputFile, uint8_t OutputMode,
                          bool UseSelection, bool Debug) {
  TNvxCursor* cursor = NvxCursorKind(Cursor) == kNvxLocalObject ? NvxEngCursor(Cursor) : nullptr;
  const int16_t sessionHandle = cursor != nullptr ? NvxCursorSession(Cursor) : int16_t{0};
  TNvxCompiler* compiler = cursor != nullptr ? EasyGetCompiler(sessionHandle) : nullptr;
  if (compiler == nullptr) return NvxEasyResult::BadCursor;
  TNvxLocalSession& session = cursor->Session();
  TNvxCoreSolver* solver = NvxEasySolver(session);
  if (solver == nullptr) return NvxEasyResult::BadCursor;
  NvxCreateSystemObjects(*solver);

  // The run's context: every open table, the cursor's primary, on its record.
  TNvxDbContext& context = compiler->Machine().Context;
  // The context has to be filled before an accessor is looked up by slot. If there is none for
  // this slot, the run still takes place, but without the cursor's record and marks.
  context.FillFromSession(cursor->Slot(), "Compiler_Context");
  TNvxAccessor* accessor = context.AccessorBySlot(cursor->Slot());
  if (accessor != nullptr) {
    accessor->CopyFrom(cursor->Accessor(), 2);
    // The accessor gets its own copy of the list, so changes made during the run do not touch the
    // cursor's marks until they are written back below.
    if (UseSelection && cursor->Marks().LiveCount() > 0) accessor->SetMarks(CopyMarks(cursor->Marks()));
  }
  // The compiler names a unit by the file it compiled: the name goes as given.
  const std::string file(FileName);
  int16_t result = 0;
  const TNvxUiPumpRun running;
  try {
    // Declared inside the try block, so the evaluator's earlier settings are already back when an
    // exception handler runs.
    const TNvxHostCallScope hostCalls(*solver);
    // An empty file name is passed as no value at all, which keeps "no output file" apart from a
    // name.
    const std::optional<std::string_view> output =
        OutputFile.empty() ? std::nullopt : std::optional<std::string_view>(OutputFile);
    result = compiler->RunJobFile(file, output, Debug, OutputMode);
  } catch (const std::exception& e) {
    RecordException(session, e);
    // Returning here skips the write-back, so after an exception the cursor keeps the marks it
    // had.
    return NvxEasyResult::Exception;
  }
  // This also happens when the run returned an error, and when the cursor had no marks to hand
  // over. The cursor's list is replaced, not merged: five marks going in and two left in the
  // accessor leave two on the cursor.
  if (UseSelection && accessor != nullptr) {
    TNvxBookmarkList& marks = cursor->Marks();
    marks.Clear();
    const TNvxBookmarkList& left = accessor->Marks();
    for (int32_t i = left.FirstIndex(); i >= 0; i = left.NextIndex(i)) marks.Add(left.Items(i));
  }
  if (result == 0) return NvxEasyResult::Ok;
  // The compiler returns negated error numbers, so -123 is an exception and any other non-zero
  // result is a failed run.
  return -result == kExceptionError ? NvxEasyResult::Exception : NvxEasyResult::RunFailed;
}

// Runs the statements in Code one after another and returns 0 or a negated engine error number;
// only a missing session or evaluator gives an NvxEasyResult code. EasyExecuteText uses it for the
// actual run after its own check pass.
int16_t EasyExecuteCode(int16_t Session, int32_t Object, std::string& Code) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCoreSolver* solver = session != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  TNvxServices& services = session->Services();
  const TNvxHostCallScope hostCalls(*solver);
  const TNvxUiPumpRun running;
  // A halt or cancel request left over from earlier must not carry into this run.
  session->HaltFlag = 0;
  session->Cancel = false;
  // A run-time error marks the session aborted to unwind the calls under
  // it; the error travels as the result, and the next statement starts anew.
  const TNvxScopeExit runEnded([session] {
    session->HaltFlag = 0;
    session->Aborted = 0;
  });
  const auto size = static_cast<int32_t>(Code.size());
  try {
    // Positions count from 1, and Execute moves position behind the statement it has read. With
    // two one-byte statements and a separator, size is 3: position goes from 1 to 2, past the
    // separator to 3, then to 4, which ends the loop.
    for (int32_t position = 1; position <= size;) {
      uint16_t level = 0;
      TNvxVariant value;
      if (const int16_t error = solver->Execute(Object, Code, level, value, TNvxCoreSolver::kModeRun, position);
          error > 0) {
        // An error already recorded during the statement is kept; the evaluator's own text is used
        // only when there is none.
        if (services.ErrorCode() == 0) services.SetError(error, NvxWideToAnsi(solver->ErrorText));
        return static_cast<int16_t>(-error);
      }
      // The last statement needs no semicolon behind it. One that is there is stepped over, and
      // the loop condition then ends the run.
      if (position > size) break;
      if (static_cast<uint8_t>(Code[static_cast<size_t>(position - 1)]) != NvxCode::Semicolon) {
        services.SetError(NvxErr::Expected, ";");
        return static_cast<int16_t>(-NvxErr::Expected);
      }
      ++position;
    }
  } catch (const std::exception& e) {
    RecordException(*session, e);
    return static_cast<int16_t>(-kExceptionError);
  }
  return 0;
}

int16_t EasyExecuteText(int16_t Session, int32_t Object, std::span<const int16_t> Cursors,
                        std::u16string_view Text, int32_t Mode) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  TNvxCoreSolver* solver = session != nullptr ? NvxEasySolver(*session) : nullptr;
  if (compiler == nullptr || solver == nullptr) return NvxEasyResult::BadSession;
  // A run error names the place in the program's code where it happened; a
  // text that fails before it runs names none.
  compiler->BeginRunRecord();
  if (Cursors.empty()) return NvxEasyResult::BadCursor;
  TNvxEngCompileContext context(*session);
  if (context.AddCursors(Cursors) != TNvxApiCode::NoError) return NvxEasyResult::BadCursor;
  std::string code;
  // The text is compiled with the class of the same object it is later executed on.
  const uint16_t classId = solver->ObjectClassId(Object);
  if (!context.Compile(classId, Text, code)) return NvxEasyResult::NotCompiled;
  // The check pass first: a text the free-form compiler let through
  // incomplete does not compile, and nothing of it runs.
  {
    // The check works on a copy, so whatever Execute does to its code, the run below starts from
    // the code as it was compiled.
    std::string checked = code;
    for (int32_t position = 1; position <= static_cast<int32_t>(checked.size());) {
      uint16_t level = 0;
      TNvxVariant value;
      const int16_t error = solver->Execute(Object, checked, level, value, TNvxCoreSolver::kModeCheck, position);
      if (error > 0) {
        session->Services().SetError(error, NvxWideToAnsi(solver->ErrorText));
        // These two errors mean that the text itself is unfinished, so they count as not compiled.
        // Every other error in the check pass is reported as a failed evaluation.
        return error == NvxErr::IncompleteExpression || error == NvxErr::TextNotAllowedHere
                   ? NvxEasyResult::NotCompiled
                   : NvxEasyResult::EvaluationFailed;
      }
      if (position > static_cast<int32_t>(checked.size())) break;
      ++position; // the ";" between statements
    }
  }
  // The debug state is set only after the check pass, so stepping and pausing apply to the real
  // run alone. The scope lasts until the function returns.
  const TDebugStateScope debugging(compiler->Debugger(), DebugStateOfMode(Mode));
  // Closes the record opened by BeginRunRecord with the result of the run. The caller learns only
  // success or failure from the return value; the error number and text are in the session's
  // services.
  const int16_t ran = compiler->EndRunRecord(EasyExecuteCode(Session, Object, code));
  return ran == 0 ? NvxEasyResult::Ok : NvxEasyResult::EvaluationFailed;
}

// The result is reversed against a bool: 0 means the condition holds, 1 that it does not. Empty
// code returns 0 too, so a missing condition lets everything through.
int16_t EasyTestCondition(int16_t Session, int32_t Object, std::span<const int16_t> Cursors, const uint8_t* Code) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCoreSolver* solver = session != nullptr && EasyGetCompiler(Session) != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  if (Cursors.empty()) return NvxEasyResult::BadCursor;
  std::string code = CodeOfBuffer(Code);
  if (code.empty()) return 0;
  TNvxEngCompileContext context(*session);
  if (context.AddCursors(Cursors) != TNvxApiCode::NoError) return NvxEasyResult::BadCursor;
  try {
    const TNvxHostCallScope hostCalls(*solver);
    uint16_t levels = 0;
    int16_t error = 0;
    const bool holds = solver->EvaluateCondition(Object, code, levels, error, 3);
    if (error != 0) {
      if (session->Services().ErrorCode() == 0) session->Services().SetError(error, NvxWideToAnsi(solver->ErrorText));
      // The error may have either sign. Taking -abs turns both 15 and -15 into -15, so an error is
      // never mistaken for the answers 0 and 1.
      return static_cast<int16_t>(-std::abs(error));
    }
    return holds ? int16_t{0} : int16_t{1};
  } catch (const std::exception& e) {
    RecordException(*session, e);
    return NvxEasyResult::Exception;
  }
}

int16_t EasyEvaluateToField(int16_t Session, int32_t Object, std::span<const int16_t> Cursors, const uint8_t* Code,
                            uint8_t* Value, int32_t* Size, uint8_t* NullFlag) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCoreSolver* solver = session != nullptr && EasyGetCompiler(Session) != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  const TNvxHostCallScope hostCalls(*solver);
  // SetStrictTyping returns the setting it replaces, which is put back after the evaluation so
  // that later runs on this evaluator are not affected. Code and cursors are passed on without
  // checks of their own here.
  const bool strict = solver->SetStrictTyping(true);
  const int16_t result = NvxEvaluateCompiled(Session, static_cast<int16_t>(Object), Cursors.data(),
                                             static_cast<int32_t>(Cursors.size()), Code, Value, Size, NullFlag);
  solver->SetStrictTyping(strict);
  return result;
}

// Finds the class of the expression in front of the last dot, as needed to offer its members. The
// whole text is compiled first, then that expression alone is compiled and evaluated in check
// mode. For a last line ending in "Foo(1).Ba" the expression is "Foo(1)". The result is 0 if there
// is no expression or its value is not an object.
int16_t EasyExpressionClassAt(int16_t Session, std::string_view Text, int32_t /*Flag*/, std::string_view SearchPaths) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCompiler* compiler = EasyGetCompiler(Session);
  TNvxCoreSolver* solver = session != nullptr ? NvxEasySolver(*session) : nullptr;
  if (compiler == nullptr || solver == nullptr) return NvxEasyResult::BadSession;
  if (!SearchPaths.empty()) EasySetSearchPaths(Session, SearchPaths);
  const TTextLines lines = SplitTextLines(Text);
  const std::string lastLine = lines.empty() ? std::string() : lines.back().Line;
  // The text up to the cursor compiles, or breaks off only on its last line
  // at or behind its end.
  if (compiler->CompileDirect(lines, "_DynamicModule.mod", false, "") != 0) {
    const TNvxJobCompileError& error = compiler->GetErrorInfo();
    // With the last line "Obj." of four characters, an error at column 5 is accepted because the
    // text merely stops there. An error at column 4, or on an earlier line, is a real one.
    if (error.Line != static_cast<int32_t>(lines.size()) || error.Column <= static_cast<int32_t>(lastLine.size()))
      return NvxEasyResult::NotCompiled;
  }
  // The expression that ends the text: names, member dots and brackets
  // before the cursor (a last member name begun is left out).
  size_t start = lastLine.size();
  int depth = 0;
  // The scan goes backwards, so a closing bracket raises the depth and an opening one lowers it.
  // Inside brackets every character is accepted, which keeps the blank and comma in "Get(1, 2).".
  // An opening bracket at depth 0 ends the scan: "F(Obj." yields only "Obj.".
  while (start > 0) {
    const char c = lastLine[start - 1];
    if (c == ')') ++depth;
    else if (c == '(' && depth > 0) --depth;
    else if (depth == 0 && !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) break;
    --start;
  }
  std::string expression = lastLine.substr(start);
  // Cuts at the last dot, so "Obj.Na" and "Obj." both become "Obj". A name without a dot stays
  // whole.
  if (const size_t dot = expression.rfind('.'); dot != std::string::npos) expression.resize(dot);
  if (expression.empty()) return 0;
  std::string code;
  int32_t position = 1;
  TNvxRltnSet used{};
  TNvxRltnSet slots{};
  session->GetOpenSlots(slots);
  const std::u16string wide = NvxAnsiToWide(expression);
  if (session->Coder()->Compile(0, 0, position, wide, used, code, slots) < 0) return NvxEasyResult::NotCompiled;
  uint16_t level = 0;
  TNvxVariant value;
  int32_t at = 1;
  // Check mode fills in a value of the right kind without running the expression, so asking for
  // its class has no effects on the program.
  if (solver->Execute(0, code, level, value, TNvxCoreSolver::kModeCheck, at) != 0) return NvxEasyResult::NotCompiled;
  // For objects the kind of the value is also the class id, so it can be returned directly.
  return NvxIsObjectType(value.Kind()) ? static_cast<int16_t>(value.Kind()) : int16_t{0};
}

// Carries the cursor's state into the module's context, together with the cursors that depend on
// it through InsertMaster, directly or over several steps.
int16_t SyncCursorsToModule(int16_t Cursor, bool Keep) {
  TNvxCursor* cursor = NvxCursorKind(Cursor) == kNvxLocalObject ? NvxEngCursor(Cursor) : nullptr;
  TNvxCompiler* compiler = cursor != nullptr ? EasyGetCompiler(NvxCursorSession(Cursor)) : nullptr;
  if (compiler == nullptr) return NvxEasyResult::BadCursor;
  TNvxDbContext& context = compiler->Machine().Context;
  const int32_t mode = Keep ? 2 : 0;
  // Cursors are remembered by slot, not by handle, so a second cursor on the same slot does not
  // overwrite the first. A slot without an accessor in the context is marked as well, so the
  // cursors below it are still found.
  TNvxRltnSet copied{};
  auto copy = [&](TNvxCursor& From) {
    if (TNvxAccessor* accessor = context.AccessorBySlot(From.Slot())) accessor->CopyFrom(From.Accessor(), mode);
    RltnSetInclude(copied, From.Slot());
  };
  copy(*cursor);
  // Then the cursors whose master is a slot copied already, until none is added.
  for (bool added = true; added;) {
    added = false;
    // One pass can miss a cursor whose master has a higher handle. If 5 depends on 9 and 9 on the
    // starting cursor, the first pass adds 9 and the second adds 5. The passes end because each
    // repeat requires a newly marked slot.
    for (int16_t handle = 1; handle < 256; ++handle) {
      TNvxCursor* other = NvxCursorTable().Get(handle);
      // Handles of all sessions share one table, so cursors of other sessions have to be filtered
      // out here.
      if (other == nullptr || &other->Session() != &cursor->Session() || RltnSetContains(copied, other->Slot()))
        continue;
      const uint8_t master = other->InsertMaster;
      TNvxCursor* masterCursor = master != 0 ? NvxCursorTable().Get(master) : nullptr;
      if (masterCursor == nullptr || !RltnSetContains(copied, masterCursor->Slot())) continue;
      copy(*other);
      added = true;
    }
  }
  return NvxEasyResult::Ok;
}
