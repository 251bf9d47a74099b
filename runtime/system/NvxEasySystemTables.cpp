// ":System": the session's tables and SQL: marks, flushing, statements.

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/system/NvxEasySystem.h"
#include "sql/command/NvxStatement.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// Gives programs access to the session's tables by slot number, and runs SQL for them. Session()
// supplies the open relations, while Context() and SlotAccessor() lead to the accessor and record
// buffer that the running program uses for a slot. Calls that open a table or produce a result
// table answer its slot and add an accessor for it if the context has none, so that the other
// members can then work on it. Failures the session explains itself go out as kSessionDetail with
// the session's error text.
constexpr int16_t kSessionDetail = -9999;
constexpr char kSqlResultAccessor[] = "OpenSql_Result";

} // namespace

// Asks the session's solver anew on each call instead of keeping the context. A missing session,
// solver or context gives null, which callers must expect.
TNvxDbContext* TSystemEasyObject::Context() const {
  TNvxLocalSession* session = Session();
  TNvxCoreSolver* solver = session != nullptr ? TNvxCoreSolver::Of(session->Solver()) : nullptr;
  return solver != nullptr ? solver->CurrentContext() : nullptr;
}

TNvxAccessor* TSystemEasyObject::SlotAccessor(int64_t Slot) const {
  TNvxDbContext* context = Context();
  // The range is tested on the 64-bit number, before the cast to the 16-bit slot type, where 65537
  // would otherwise turn into slot 1.
  if (context == nullptr || Slot < 1 || Slot > kNvxLastSlot) return nullptr;
  return context->AccessorBySlot(static_cast<TNvxRltnIdx>(Slot));
}

// Serves both the first and the next mark. The next one is found from the record number in cell 3,
// not from a remembered position, so calls for several tables may be mixed. The answer 0 means
// that there is no further mark.
int16_t TSystemEasyObject::Mark(TUserStack& Stack, bool First) {
  int64_t recordNo = 0;
  TNvxAccessor* accessor = extMode_ ? SlotAccessor(Stack[2].Int64()) : nullptr;
  if (accessor != nullptr) {
    const TNvxBookmarkList& marks = accessor->Marks();
    int32_t index = marks.FirstIndex();
    if (!First) {
      const int32_t after = marks.IndexOf(static_cast<int32_t>(Stack[3].Int64()));
      // A record that is not marked, or no longer, has no successor, and the walk ends with 0.
      index = after < 0 ? -1 : marks.NextIndex(after);
    }
    if (index >= 0) recordNo = marks.Items(index);
  }
  Stack[0].SetInt64(recordNo);
  return 0;
}

int16_t TSystemEasyObject::Flush(TUserStack& Stack) {
  TNvxLocalSession* session = Session();
  bool flushed = session != nullptr;
  if (session != nullptr) {
    TNvxRltnSet open;
    session->GetOpenSlots(open);
    for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot) {
      if (!RltnSetContains(open, slot)) continue;
      // Flush stands left of the && so that it runs for every open relation; the other way round,
      // the first failure would keep all later tables from being flushed.
      if (TNvxRelation* relation = session->RelationBySlot(slot)) flushed = relation->Flush(true).Ok() && flushed;
    }
  }
  Stack[0].SetInt64(flushed ? 1 : 0);
  return 0;
}

// Runs the SQL text of cell 2 for both kinds of call. WithResult answers the slot of the result
// table, or 0 on failure; without it the answer is the outcome of Execute, or -1 on failure.
int16_t TSystemEasyObject::RunSql(TUserStack& Stack, bool WithResult) {
  TUserStackCell& result = Stack[0];
  result.SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  auto statement = std::make_unique<TNvxStatement>(*session);
  // Each stage runs only if the one before it did not answer a negative outcome, so the first
  // failure decides.
  int32_t outcome = statement->Parse(Stack.Text(2));
  if (outcome >= 0) outcome = statement->Prepare();
  if (outcome >= 0) outcome = statement->Execute();
  if (outcome < 0) {
    result.SetInt64(WithResult ? 0 : -1);
    return Fail(kSessionDetail, session->Services().GetErrorText());
  }
  const TNvxRltnIdx slot = statement->ResultSlot();
  TNvxDbContext* context = Context();
  if (slot > 0 && context != nullptr && context->AccessorBySlot(slot) == nullptr)
    context->AddAccessor(NvxCreatePositionedAccessor(*session, slot, kSqlResultAccessor));
  result.SetInt64(WithResult ? slot : outcome);
  // A statement with a result table is kept beyond this call in statements_, while one without is
  // destroyed on return.
  if (slot > 0) statements_.push_back(std::move(statement));
  return 0;
}

namespace {

constexpr int16_t kNoSuchTable = -88;
constexpr int16_t kTooManyTables = -94;
constexpr char kOpenDbAccessor[] = "OpenDB_Cursor";
constexpr char kCheckDbAccessor[] = "CheckDB_Cursor";

// Names a table by its number in an error text, as in "#7", where no table name is at hand.
std::string NotOpen(int64_t Slot) { return "#" + std::to_string(Slot); }

} // namespace

// Takes the table name from cell 2, the password from cell 3 and a code from cell 4. The answer is
// set to 0 first, so each early return already leaves "not opened" in cell 0.
int16_t TSystemEasyObject::OpenDB(TUserStack& Stack) {
  Stack[0].SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  // A full session is caught before the open, which gives it an error number of its own and the
  // table's name as text.
  if (session->FirstEmptySlot() == 0) return Fail(kTooManyTables, NvxWideToAnsi(Stack.Text(2)));
  std::u16string key = Stack.Text(3);
  // A code other than 0 is appended to the password after a semicolon: "abc" with 7 gives "abc;7",
  // while 0 leaves "abc". DelTable builds its key the same way.
  if (const int64_t code = Stack[4].Int64(); code != 0) key += u";" + NvxAnsiToWide(std::to_string(code));
  const TNvxResult opened = session->OpenTable(NvxWideToAnsi(Stack.Text(2)), key, false, false, false,
                                               static_cast<uint16_t>(Stack[5].Int64()));
  if (opened.Failed()) return Fail(kSessionDetail, session->Services().GetErrorText());
  const auto slot = static_cast<TNvxRltnIdx>(opened.Value());
  if (TNvxDbContext* context = Context(); context != nullptr && context->AccessorBySlot(slot) == nullptr)
    context->AddAccessor(NvxCreatePositionedAccessor(*session, slot, kOpenDbAccessor));
  Stack[0].SetInt64(slot);
  return 0;
}

// A negative number closes every table with at most one listener and leaves the others open; the
// first failure ends the round, with later slots still open. A number from 1 on closes just that
// slot, and 0 is refused like a slot not in use.
int16_t TSystemEasyObject::CloseDB(TUserStack& Stack) {
  Stack[0].SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  const int64_t table = Stack[2].Int64();
  if (table < 0) {
    for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot)
      if (TNvxRelation* relation = session->RelationBySlot(slot); relation != nullptr && relation->ListenerCount() <= 1)
        if (const int16_t error = CloseSlot(*session, slot); error != 0) return error;
    return 0;
  }
  if (table < 1 || table > kNvxLastSlot || !session->SlotInUse(static_cast<TNvxRltnIdx>(table)))
    return Fail(kNoSuchTable, NotOpen(table));
  return CloseSlot(*session, static_cast<TNvxRltnIdx>(table));
}

// The slot must be in use, because its relation is used without a test; CloseDB makes sure of that
// on both paths.
int16_t TSystemEasyObject::CloseSlot(TNvxLocalSession& Session, TNvxRltnIdx Slot) {
  // The context's accessor goes first, as it works on the relation that is about to be closed.
  if (TNvxDbContext* context = Context(); context != nullptr && context->AccessorBySlot(Slot) != nullptr)
    context->RemoveSlot(Slot);
  std::string name;
  // The name is fetched while the relation still exists, since a failed close reports it.
  Session.RelationBySlot(Slot)->GetName(name);
  const TNvxResult closed = Session.CloseRelation(Slot, false, true);
  return closed.Failed() ? Fail(closed.Raw(), name) : int16_t{0};
}

// Answers 1 for a number other than 0 or a text that is not empty. Other kinds of value, and a
// slot without an accessor, answer 0.
int16_t TSystemEasyObject::TestField(TUserStack& Stack) {
  int64_t set = 0;
  TNvxAccessor* accessor = extMode_ ? SlotAccessor(Stack[2].Int64()) : nullptr;
  if (accessor != nullptr) {
    TNvxVariant value;
    accessor->Relation().GetFieldAsVariant(accessor->RecordBuffer(), static_cast<int16_t>(Stack[3].Int64()), value);
    if (value.Kind() == kNvxVarInteger) set = value.Integer() != 0;
    else if (value.Kind() == kNvxVarReal) set = value.Real() != 0.0;
    else if (value.Kind() == kNvxVarString) set = !value.Text().empty();
  }
  Stack[0].SetInt64(set);
  return 0;
}

// Adds 1 to a field in the program's record buffer; this method does not itself write the record
// to the table. Fields that are neither integer nor real are left alone without an error.
int16_t TSystemEasyObject::IncField(TUserStack& Stack) {
  TNvxAccessor* accessor = extMode_ ? SlotAccessor(Stack[2].Int64()) : nullptr;
  if (accessor == nullptr) return 0;
  const auto column = static_cast<int16_t>(Stack[3].Int64());
  TNvxRelation& relation = accessor->Relation();
  uint8_t* record = accessor->RecordBuffer();
  TNvxVariant value;
  relation.GetFieldAsVariant(record, column, value);
  if (value.Kind() == kNvxVarInteger) value.SetInteger(value.Integer() + 1);
  else if (value.Kind() == kNvxVarReal) value.SetReal(value.Real() + 1.0);
  else return 0;
  const TNvxResult set = relation.SetFieldFromVariant(record, column, value);
  return set.Failed() ? Fail(set.Raw(), NotOpen(Stack[2].Int64())) : int16_t{0};
}

int16_t TSystemEasyObject::SetNumberFormats(TUserStack& Stack) {
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  const int64_t numerical = Stack[2].Int64();
  NvxSetDateTimeModes(static_cast<int32_t>(Stack[3].Int64()), static_cast<int32_t>(Stack[4].Int64()));
  // Only 1 selects the comma; every other number gives the period. The separator belongs to this
  // session's services.
  session->Services().DecimalSeparator = numerical == 1 ? ',' : '.';
  return 0;
}

int16_t TSystemEasyObject::DelTable(TUserStack& Stack) {
  Stack[0].SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  std::u16string key = Stack.Text(3);
  if (const int64_t code = Stack[4].Int64(); code != 0) key += u";" + NvxAnsiToWide(std::to_string(code));
  const TNvxResult deleted = session->DeleteTable(NvxWideToAnsi(Stack.Text(2)), key, 0);
  // The program gets the error number with its sign turned: a raw result of -33 is answered as 33.
  // Only such a positive number also raises the error with the session's text.
  const int64_t result = deleted.Failed() ? -int64_t{deleted.Raw()} : 0;
  Stack[0].SetInt64(result);
  return result > 0 ? Fail(kSessionDetail, session->Services().GetErrorText()) : int16_t{0};
}

int16_t TSystemEasyObject::FileMode(TUserStack& Stack) {
  // A right the relation was opened with is a restriction bit that is clear.
  std::u16string letters;
  // A slot without an accessor answers an empty text. Otherwise the letters follow the table's
  // order N, E, L, I.
  if (TNvxAccessor* accessor = extMode_ ? SlotAccessor(Stack[2].Int64()) : nullptr) {
    const uint16_t rights = accessor->Relation().OpenFlags();
    const std::pair<uint16_t, char16_t> order[] = {
        {kNvxOpenInsert, u'N'}, {kNvxOpenModify, u'E'}, {kNvxOpenDelete, u'L'}, {kNvxOpenIndex, u'I'}};
    for (const auto& [bit, letter] : order)
      if ((rights & bit) != 0) letters += letter;
  }
  char16_t* buffer = Stack[0].TextBuffer();
  (void)SetWideResult(buffer, letters, 0);
  Stack[0].SetPointer(buffer);
  return 0;
}

// Looks the relation up in the session and not in the program's context, so the table needs no
// accessor to be checked.
int16_t TSystemEasyObject::CheckMemos(TUserStack& Stack) {
  Stack[0].SetInt64(0);
  TNvxLocalSession* session = Session();
  const int64_t table = Stack[2].Int64();
  TNvxRelation* relation = session != nullptr && table >= 1 && table <= kNvxLastSlot
                               ? session->RelationBySlot(static_cast<TNvxRltnIdx>(table))
                               : nullptr;
  if (relation == nullptr) return Fail(kNoSuchTable, NotOpen(table));
  // A relation without a table file of its own (a view, a result) has no memo file to damage.
  nvx::engine::TNvxTable* engineTable = relation->EngineTable();
  const int16_t finding = engineTable != nullptr ? engineTable->VerifyBlockFile(nullptr, ctMemo).Raw()
                                                 : static_cast<int16_t>(nvx::engine::TNvxBlockFileFinding::Sound);
  // Turns the scale of findings round: a finding of 0 answers 2, and a finding of 2 answers 0.
  Stack[0].SetInt64(2 - finding);
  return 0;
}

// The check delivers its findings as a table; on success its slot is the answer, with an accessor
// added as in OpenDB.
int16_t TSystemEasyObject::CheckDatabase(TUserStack& Stack) {
  Stack[0].SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  const TNvxResult checked = session->CheckTables(0);
  if (checked.Failed() || checked.Value() <= 0) return Fail(checked.Raw(), session->Services().GetErrorText());
  const auto slot = static_cast<TNvxRltnIdx>(checked.Value());
  if (TNvxDbContext* context = Context(); context != nullptr && context->AccessorBySlot(slot) == nullptr)
    context->AddAccessor(NvxCreatePositionedAccessor(*session, slot, kCheckDbAccessor));
  Stack[0].SetInt64(slot);
  return 0;
}
