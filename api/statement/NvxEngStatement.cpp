// Statements, conditions and expressions through the engine interface.

#include "api/statement/NvxEngStatement.h"

#include <algorithm>
#include <span>
#include <string>

#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/frame/NvxEngStatements.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/statement/NvxEngCompileContext.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"

namespace {

// The scratch buffer NvxCheckExpression compiles into.
constexpr int32_t kCheckBufferSize = 255;

std::span<const int16_t> CursorList(const int16_t* Cursors, int32_t Count) {
  if (Cursors == nullptr || Count <= 0) return {};
  return std::span(Cursors, static_cast<size_t>(Count));
}

// An object of ClassId for the length of one call (none for 0).
class TCallObject {
public:
  TCallObject(TNvxCoreSolver& Solver, int16_t ClassId)
      : solver_(Solver), handle_(ClassId > 0 ? Solver.NewObject(static_cast<uint16_t>(ClassId)) : 0) {}
  ~TCallObject() {
    if (handle_ != 0) solver_.FreeObject(handle_);
  }
  TCallObject(const TCallObject&) = delete;
  TCallObject& operator=(const TCallObject&) = delete;
  int32_t Handle() const noexcept { return handle_; }

private:
  TNvxCoreSolver& solver_;
  int32_t handle_;
};

// Whether the evaluator may act, for one call; the setting before comes back.
class TActionsScope {
public:
  TActionsScope(TNvxCoreSolver& Solver, bool Allowed) : solver_(Solver), before_(Solver.ActionsAllowed()) {
    solver_.SetActionsAllowed(Allowed);
  }
  ~TActionsScope() { solver_.SetActionsAllowed(before_); }
  TActionsScope(const TActionsScope&) = delete;
  TActionsScope& operator=(const TActionsScope&) = delete;

private:
  TNvxCoreSolver& solver_;
  bool before_;
};

// Runs (Mode kModeRun) or checks (kModeCheck) the statements of Code one by
// one, ";" between them: 0, or the error that stopped it (recorded).
int16_t RunStatements(TNvxLocalSession& Session, std::string& Code, int32_t Object, uint8_t Mode) {
  TNvxCoreSolver& solver = *TNvxCoreSolver::Of(Session.Solver());
  TNvxServices& services = Session.Services();
  // Running statements may act (assign fields, call procedures); checking never does.
  const TActionsScope actions(solver, Mode == TNvxCoreSolver::kModeRun);
  const auto size = static_cast<int32_t>(Code.size());
  for (int32_t position = 1; position <= size;) {
    uint16_t level = 0;
    TNvxVariant value;
    if (const int16_t error = solver.Execute(Object, Code, level, value, Mode, position); error > 0) {
      if (services.ErrorCode() == 0) services.SetError(error, NvxWideToAnsi(solver.ErrorText));
      return error;
    }
    if (position > size) break;
    if (static_cast<uint8_t>(Code[static_cast<size_t>(position - 1)]) == NvxCode::Semicolon) {
      ++position;
      continue;
    }
    solver.ErrorText.assign(1, u';');
    TNvxCoreCoder::Of(Session.Coder())->ReportCodeError(NvxErr::Expected, ";", true, Code, 1, position);
    return NvxErr::Expected;
  }
  return 0;
}

// Errors of the check pass that mean the text is incomplete or holds text
// where none may stand: the free-form compiler lets such texts through, so
// they are compile errors of the caller's text.
bool IsIncompleteText(int16_t Error) {
  return Error == NvxErr::IncompleteExpression || Error == NvxErr::TextNotAllowedHere;
}

// Records an incomplete text as the compile error of the caller's text: at
// the offending characters for text that may not stand there, else after the
// text's last character.
void ReportIncompleteText(TNvxLocalSession& Session, int16_t Error, std::u16string_view Text) {
  const std::u16string offending = TNvxCoreSolver::Of(Session.Solver())->ErrorText;
  const size_t end = Text.find_last_not_of(u' ') == std::u16string_view::npos ? 0 : Text.find_last_not_of(u' ') + 1;
  size_t at = end;
  if (Error == NvxErr::TextNotAllowedHere && !offending.empty()) at = std::min(Text.find(offending), end);
  const std::string argument = Error == NvxErr::TextNotAllowedHere ? NvxWideToAnsi(offending) : std::string();
  Session.Services().SetCompileError(Error, argument, true, NvxWideToAnsi(Text),
                                     static_cast<uint16_t>(std::min<size_t>(at + 1, UINT16_MAX)));
}

// Compiles Text in the context of the cursors and checks it (Mode kModeCheck)
// or checks and then runs it (kModeRun), then stores the code.
int16_t CompileAndRun(TNvxLocalSession& Session, int16_t ClassId, std::span<const int16_t> Cursors, uint8_t* Buffer,
                      std::u16string_view Text, int32_t Capacity, uint8_t Mode) {
  TNvxEngCompileContext context(Session);
  if (context.AddCursors(Cursors) != TNvxApiCode::NoError) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
  std::string code;
  if (!context.Compile(static_cast<uint16_t>(std::max<int16_t>(ClassId, 0)), Text, code))
    return NvxApiRaw(TNvxApiCode::CompileFailed);
  {
    const TCallObject object(*TNvxCoreSolver::Of(Session.Solver()), ClassId);
    // The check pass comes first, so that nothing of a text it refuses runs.
    if (const int16_t checked = RunStatements(Session, code, object.Handle(), TNvxCoreSolver::kModeCheck); checked != 0) {
      if (!IsIncompleteText(checked)) return NvxApiRaw(TNvxApiCode::InvalidExpression);
      ReportIncompleteText(Session, checked, Text);
      return NvxApiRaw(TNvxApiCode::CompileFailed);
    }
    if (Mode == TNvxCoreSolver::kModeRun && RunStatements(Session, code, object.Handle(), Mode) != 0)
      return NvxApiRaw(TNvxApiCode::InvalidExpression);
  }
  return NvxApiRaw(NvxEngStoreCode(code, Buffer, Capacity));
}

} // namespace

int16_t NvxExecuteStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                             uint8_t* Code, const char16_t* Statements, int32_t Capacity) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    return CompileAndRun(session, ClassId, CursorList(Cursors, CursorCount), Code, NvxArgText(Statements), Capacity,
                         TNvxCoreSolver::kModeRun);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.ExecuteStatements(ClassId, Cursors, CursorCount, Code, Statements, Capacity);
  }));
}

int16_t NvxCompileStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                             uint8_t* Code, const char16_t* Statements, int32_t Capacity) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    return CompileAndRun(session, ClassId, CursorList(Cursors, CursorCount), Code, NvxArgText(Statements), Capacity,
                         TNvxCoreSolver::kModeCheck);
  });
}

int16_t NvxCompileCondition(int16_t Session, const int16_t* Cursors, int32_t CursorCount, int16_t ClassId,
                            uint8_t* Code, const char16_t* Condition, int32_t Capacity) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    TNvxEngCompileContext context(session);
    if (context.AddCursors(CursorList(Cursors, CursorCount)) != TNvxApiCode::NoError)
      return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    std::string code;
    if (!context.Compile(static_cast<uint16_t>(std::max<int16_t>(ClassId, 0)), NvxArgText(Condition), code))
      return NvxApiRaw(TNvxApiCode::CompileFailed);
    {
      const TCallObject object(*TNvxCoreSolver::Of(session.Solver()), ClassId);
      // The check pass: the condition is tested for a truth value, never run.
      if (session.Solver()->TestCondition(object.Handle(), code, 0) < 0)
        return NvxApiRaw(TNvxApiCode::InvalidCondition);
    }
    return NvxApiRaw(NvxEngStoreCode(code, Code, Capacity));
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CompileCondition(Cursors, CursorCount, ClassId, Code, Condition, Capacity);
  }));
}

int16_t NvxStatementClose(int16_t Statement) {
  return NvxWithStatement(
      Statement,
      [&]() -> int16_t {
        NvxStatementTable().Free(Statement);
        return 0;
      },
      NvxOnServer([&](TNvxRemoteSession& remote) { return remote.StatementClose(Statement); }));
}

int16_t NvxCursorCompileExpression(int16_t Cursor, uint8_t* Code, const char16_t* Text, int32_t Capacity) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    const int16_t handle = Cursor;
    return CompileAndRun(cursor.Session(), 0, std::span(&handle, 1), Code, NvxArgText(Text), Capacity,
                         TNvxCoreSolver::kModeCheck);
  });
}

int16_t NvxCheckExpression(int16_t Cursor, const char16_t* Text) {
  uint8_t scratch[kCheckBufferSize];
  return NvxCursorCompileExpression(Cursor, scratch, Text, kCheckBufferSize);
}

int16_t NvxSetVariable(int16_t Session, const char* Name, const char* Expression) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    TNvxCoreVariables& variables = *TNvxCoreVariables::Of(session.Services());
    const int32_t number = variables.FindVariable(NvxArgText(Name));
    if (number <= 0) return NvxApiRaw(TNvxApiCode::CannotOpenTable);
    TNvxEngCompileContext context(session);
    std::string code;
    if (!context.Compile(0, NvxAnsiToWide(NvxArgText(Expression)), code)) return session.Services().ErrorCode();
    TNvxVariant value;
    int16_t level = 0;
    if (const int16_t failed = session.Solver()->ExecuteGuarded(code, TNvxCoreSolver::kModeRun, level, value); failed < 0)
      return failed;
    return variables.SetValue(static_cast<uint16_t>(number), value);
  });
}

int16_t NvxGetReservedWordCount(uint8_t Group) {
  return NvxEngGuard(TNvxHandleType::Session, 0, [&]() -> int16_t {
    return static_cast<int16_t>(ResWordGroupCount(Group));
  });
}

int16_t NvxGetReservedWord(uint8_t Group, int16_t N, char* Buffer, int32_t Maximum, int32_t* Language) {
  return NvxEngGuard(TNvxHandleType::Session, 0, [&]() -> int16_t {
    uint16_t language = 0;
    const TNvxResWord word = ResWordOfGroup(Group, N, language);
    NvxCopyToBuffer(word.Name, Buffer, Maximum);
    if (!word.Name.empty() && Language != nullptr) *Language = language;
    return 0;
  });
}
