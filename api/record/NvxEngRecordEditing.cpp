// The edit cycle and bulk changes of a cursor through the engine interface.

#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxOwnTransaction.h"
#include "access/table/NvxTable.h"
#include "api/cursor/NvxEngCursorProgress.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSolver.h"
#include "storage/NvxRelation.h"

namespace {

// Runs one edit step of the cursor and answers its code; a remote cursor
// sends the step's command.
template <class TStep>
int16_t EditStep(int16_t Cursor, TNvxRemoteCommand Command, TStep&& Step) {
  // Step runs on a local cursor; a remote one sends Command with the handle and nothing else. Both
  // must therefore stand for the same operation, and a step with further arguments, such as
  // NvxCursorInsertLinked with its Master, has to call NvxWithCursor directly.
  return NvxWithCursor(
      Cursor, [&](TNvxCursor& cursor) -> int16_t { return NvxCursorResultRaw(Step(cursor)); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CallInt16(Command, Cursor); }));
}

// An evaluation context that holds the cursor's accessor for as long as it lives.
class TCursorContext {
public:
  explicit TCursorContext(TNvxCursor& Cursor) : context_(Cursor.Session(), 0) {
    context_.AddBorrowedAccessor(Cursor.Accessor());
  }
  // The accessor belongs to the cursor, so it is detached here, before the member context_ is
  // destroyed.
  ~TCursorContext() { context_.Detach(); }
  // A copy would hold the same borrowed accessor and detach it a second time.
  TCursorContext(const TCursorContext&) = delete;
  TCursorContext& operator=(const TCursorContext&) = delete;
  TNvxDbContext& Context() noexcept { return context_; }

private:
  TNvxDbContext context_;
};

} // namespace

int16_t NvxCursorInsert(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorInsert, [](TNvxCursor& cursor) {
    // An InsertMaster of 0 means no master. NvxCursorOpenRelationTable sets it, so with a master
    // handle of 5 a plain insert on that cursor becomes BeginLinkedInsert(5).
    return cursor.InsertMaster != 0 ? cursor.BeginLinkedInsert(cursor.InsertMaster) : cursor.BeginInsert();
  });
}

int16_t NvxCursorInsertCopy(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorInsertCopy,
                  [](TNvxCursor& cursor) { return cursor.BeginInsertCopy(); });
}

int16_t NvxCursorInsertLinked(int16_t Cursor, int16_t Master) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // The master must be a local cursor too, because its handle is passed straight to the local
    // cursor's linked insert.
    if (NvxCursorKind(Master) != kNvxLocalObject) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    return NvxCursorResultRaw(cursor.BeginLinkedInsert(static_cast<uint16_t>(Master)));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorInsertLinked(Cursor, Master); }));
}

int16_t NvxCursorPostInsert(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorPostInsert, [](TNvxCursor& cursor) { return cursor.PostInsert(); });
}

int16_t NvxCursorCancelInsert(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorCancelInsert,
                  [](TNvxCursor& cursor) { return cursor.CancelInsert(); });
}

int16_t NvxCursorEdit(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorEdit, [](TNvxCursor& cursor) { return cursor.Edit(); });
}

int16_t NvxCursorPost(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorPost, [](TNvxCursor& cursor) { return cursor.PostEdit(); });
}

int16_t NvxCursorCancel(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorCancel, [](TNvxCursor& cursor) { return cursor.CancelEdit(); });
}

int16_t NvxCursorDelete(int16_t Cursor) {
  return EditStep(Cursor, TNvxRemoteCommand::CursorDelete, [](TNvxCursor& cursor) { return cursor.Delete(); });
}

int16_t NvxCursorDeleteAll(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    TNvxRelation& relation = cursor.Relation();
    // The right is tested before a transaction is set up, so a read-only table is refused without
    // touching anything.
    if ((relation.OpenFlags() & kNvxOpenRights) == 0) return NvxApiRaw(TNvxApiCode::ReadOnlyTable);
    // With delete rules the table empties record by record: a child that
    // refuses midway must leave every record, so that walk runs whole.
    auto* table = dynamic_cast<nvx::engine::TNvxTable*>(&relation);
    // A relation that is not an engine table makes the cast yield null; then the presence of the
    // integrity hook decides.
    const bool recordByRecord = table != nullptr ? table->DeleteRulesApply() : relation.DeleteIntegrityHook != nullptr;
    TNvxOwnTransaction transaction(cursor.Session(), recordByRecord);
    // The result passes through three steps: start of the transaction, deletion, commit. Each runs
    // only if the one before succeeded, so emptied ends up holding the first failure and a failed
    // deletion is not committed.
    TNvxResult emptied = transaction.Result();
    if (emptied.Ok()) emptied = relation.DeleteAll().Status();
    if (emptied.Ok()) emptied = transaction.Commit();
    if (emptied.Ok()) return 0;
    std::string name;
    relation.GetName(name);
    // The caller gets just the general EngineFailure code, so the actual error number and the
    // table's name are stored with the session's services.
    cursor.Session().Services().SetError(emptied.ErrorNumber(), name);
    return NvxApiRaw(TNvxApiCode::EngineFailure);
  }, NvxOnServer16(TNvxRemoteCommand::CursorDeleteAll, Cursor));
}

int16_t NvxCursorDeleteMarked(int16_t Cursor, TNvxApiProgress Progress, uint8_t InTransaction) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // The server call takes no progress callback, so Progress applies to a local cursor.
    return cursor.DeleteMarked(NvxCursorProgressOf(Progress)).Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorDeleteMarked(Cursor, InTransaction); }));
}

int32_t NvxCursorReplace(int16_t Cursor, const char* Condition, const char* Statements, TNvxApiProgress Progress,
                         uint8_t Flag) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // Condition and statements are widened first, as the cursor takes wide text. The raw result
    // serves as both count and code: 5 means five records changed, a negative value is the
    // failure.
    return cursor
        .UpdateWhere(NvxAnsiToWide(NvxArgText(Condition)), NvxAnsiToWide(NvxArgText(Statements)),
                     NvxCursorProgressOf(Progress))
        .Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorReplace(Cursor, Condition, Statements, Flag); }));
}

int16_t NvxCursorAssign(int16_t Cursor, const char* Statements) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    TNvxLocalSession& session = cursor.Session();
    TNvxCoder* coder = session.Coder();
    TNvxSolver* solver = session.Solver();
    const std::string_view text = NvxArgText(Statements);
    TNvxRltnSet used{};
    std::string code;
    // The null tests must stay ahead of the compile call, which dereferences coder. A missing
    // coder or solver gives the same answer as text that does not compile.
    if (coder == nullptr || solver == nullptr ||
        coder->CompileInSession(0, cursor.Slot(), NvxAnsiToWide(text), used, code) < 0) {
      // The rejected statement text itself is stored as the error's detail.
      session.Services().SetError(NvxErr::InvalidAccess, text);
      return NvxApiRaw(TNvxApiCode::InvalidExpression);
    }
    // The context is created after compilation has succeeded and must live until ModifyRecord has
    // returned, since the solver reaches the cursor's record through the accessor it holds.
    TCursorContext context(cursor);
    int16_t error = 0;
    // The solver reports a run-time failure through error, which must start at 0 for the test
    // below to work.
    solver->ModifyRecord(code, 0, error, &context.Context());
    if (error != 0) {
      session.Services().SetError(error, NvxWideToAnsi(solver->ErrorText));
      return NvxApiRaw(TNvxApiCode::InvalidExpression);
    }
    // The record was changed through the solver and not by the cursor's own edit steps, so the
    // cursor has to be marked dirty here. A failed assignment returns earlier and leaves the mark
    // alone.
    cursor.SetDirty(true);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorAssign(Cursor, Statements); }));
}
