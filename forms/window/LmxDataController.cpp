// TLmxDataController: navigation, marks, deleting, searching and the record
// commands of programs.
#include "forms/window/LmxDataController.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include <QString>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/record/NvxEngRecord.h"
#include "api/statement/NvxEngStatement.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/grid/LmxRecordCommands.h"
#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/Abort.h"
#include "platform/AsciiCase.h"
#include "platform/dataset/IndexDef.h"
#include "platform/ui/DialogService.h"

namespace nvx::forms {

using platform::dataset::TDataSetState;
using platform::ui::DialogService;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

constexpr const char* kCtlAskRemoveMarks = "Alle sichtbaren Markierungen werden gelöscht.";
constexpr const char* kCtlAskDeleteCurrent =
    "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.";
// The callers fill %1 with QString::arg before the text goes to Ask.
constexpr const char* kCtlAskDeleteMarked =
    "Es sind %1 Datensätze markiert.\r\nWerden diese Datensätze gelöscht, sind sie nicht mehr wiederherstellbar.";
constexpr const char* kCtlAskRestrict =
    "Es wurden %1 Datensätze gefunden. Wollen Sie die Ansicht entsprechend einschränken?";
constexpr const char* kCtlNoMatch = "Kein passender Datensatz gefunden";
// Names the failed action for CheckResult; it is not shown as a question.
constexpr const char* kCtlSearchAction = "Suche mit Bedingung";
constexpr const char* kCtlUnknownCommand = "Unbekannter Befehl %1";

// Disables a data set's controls for a scope.
class TControllerControlsPause {
public:
  explicit TControllerControlsPause(platform::dataset::TDataSet& DataSet) : dataSet_(DataSet) {
    dataSet_.DisableControls();
  }
  // A destructor must not let an exception out, as that would end the program; an error while the
  // controls are enabled again is therefore dropped.
  ~TControllerControlsPause() {
    try {
      dataSet_.EnableControls();
    } catch (...) {
    }
  }
  // A copy would enable the controls a second time for a single disabling.
  TControllerControlsPause(const TControllerControlsPause&) = delete;
  TControllerControlsPause& operator=(const TControllerControlsPause&) = delete;

private:
  platform::dataset::TDataSet& dataSet_;
};

std::u16string ControllerMessageOf(const std::exception& Error) {
  return QString::fromUtf8(Error.what()).toStdU16String();
}

// An omitted integer argument reads as 0, an omitted text as empty.
int64_t ControllerIntArg(TUserStack& Stack, int32_t Cell) {
  if (Cell >= Stack.Count()) return 0;
  const TUserStackCell& cell = Stack[Cell];
  // A real argument loses its fraction: 2.9 reads as 2.
  if (cell.Kind == kCellReal) return static_cast<int64_t>(cell.Real());
  return cell.Int64();
}

std::u16string ControllerTextArg(TUserStack& Stack, int32_t Cell) {
  return Cell < Stack.Count() ? Stack.Text(Cell) : std::u16string();
}

void ControllerSetInt(TUserStack& Stack, int64_t Value) {
  TUserStackCell& result = Stack[kUserStackResult];
  // The old content is cleared first, while kind and flags still describe it.
  ClearUserStackCell(result);
  result.Kind = kCellInt64;
  result.Flags = kCellPlain;
  result.SetInt64(Value);
}

void ControllerSetText(TUserStack& Stack, std::u16string_view Text) {
  TUserStackCell& result = Stack[kUserStackResult];
  // A text cell that owns no array is reused as it is; other contents are cleared before the cell
  // becomes text.
  if (result.Kind != kCellText || (result.Flags & kCellOwnsArray) != 0) ClearUserStackCell(result);
  char16_t* buffer = result.TextBuffer();
  // Kind, flags and pointer are set only after the text has been stored, so a failure does not
  // leave a cell that claims to hold it.
  if (SetWideResult(buffer, Text, 0) != 0) return;
  result.Kind = kCellText;
  result.Flags = kCellPlain;
  result.SetPointer(buffer);
}

// The Error of an engine failure: its engine error number, negated (the
// interface's code when there is none, never 0).
int16_t ControllerErrorOf(const nvx::dataset::ENorvexError& Error, bool UseApiCode) {
  if (UseApiCode) return Error.ErrorCode() < 0 ? Error.ErrorCode() : kLmxCommandFailed;
  // The absolute value makes the sign certain: engine errors 12 and -12 both give -12. Without an
  // engine error, a negative interface code is taken as it is, and zero or a positive one becomes
  // kLmxCommandFailed.
  if (Error.EngineError() != 0) return static_cast<int16_t>(-std::abs(static_cast<int>(Error.EngineError())));
  return Error.ErrorCode() < 0 ? Error.ErrorCode() : kLmxCommandFailed;
}

// The declaration table starts with kLmxFirstRecordCommand at entry 0, so the range check must
// come before the subtraction. A "[]" in the parameter text marks a command that takes an array.
bool ControllerTakesArray(uint16_t CommandId) {
  if (CommandId < kLmxFirstRecordCommand || CommandId > kLmxLastRecordCommand) return false;
  return controls::RecordCommandDecls()[CommandId - kLmxFirstRecordCommand].Parameters.find("[]") != std::string::npos;
}

bool ControllerNamesEqual(const std::string& A, const char* B) { return platform::SameTextIgnoringAsciiCase(A, B); }

} // namespace

// ---- declarations

THostMemberRecord TLmxDataController::GetEasyDeclaration(int32_t Index) {
  // Declarations are numbered from 1, so index 1 reads entry 0; a number outside the table gives
  // an empty record.
  if (Index < 1 || Index > EasyDeclarationCount()) return {};
  return controls::LmxMemberRecord(controls::RecordCommandDecls()[static_cast<size_t>(Index - 1)]);
}

// ---- helpers

int16_t TLmxDataController::Cursor() const { return dataSet_ != nullptr ? dataSet_->CursorHandle() : int16_t{0}; }

// Null both without a data set and for one that is no table; callers take null to mean that there
// is no index to handle.
nvx::dataset::TNvxTable* TLmxDataController::Table() const { return dynamic_cast<nvx::dataset::TNvxTable*>(dataSet_); }

int32_t TLmxDataController::RecordNumber() const {
  // -1 stands for no open data set. Callers test for at least 1 before they use the number.
  if (dataSet_ == nullptr || !dataSet_->Active()) return -1;
  return dataSet_->GetRecordNumber();
}

int32_t TLmxDataController::MarkCount() const {
  const int16_t cursor = Cursor();
  // Without a valid cursor the count is 0; what the engine returns is passed on unchanged, which
  // is why users of the count guard against negative values.
  return cursor > 0 ? NvxCursorGetMarkCount(cursor) : 0;
}

bool TLmxDataController::IsCurrentMarked() const {
  const int32_t number = RecordNumber();
  // Only the answer 1 counts as marked, so an error code reads as not marked.
  return number >= 1 && NvxCursorIsMarked(Cursor(), number) == 1;
}

bool TLmxDataController::Ask(const char* Text, bool YesNo) const {
  const int answer = DialogService::Message(control_, TMessageKind::Confirmation, QString::fromUtf8(Text),
                                            YesNo ? TMessageButtons::YesNo : TMessageButtons::OkCancel);
  // Any answer but Yes or OK counts as a refusal.
  return answer == (YesNo ? platform::ui::IdYes : platform::ui::IdOk);
}

void TLmxDataController::Inform(const char* Text) const {
  DialogService::Message(control_, TMessageKind::Information, QString::fromUtf8(Text));
}

std::u16string TLmxDataController::TakeLastError() {
  std::u16string text;
  // The swap empties the stored text, so each error text is handed out once.
  text.swap(lastError_);
  return text;
}

// A failing return to a remembered record ends on the first record.
void TLmxDataController::RestoreRecord(int32_t Number) {
  try {
    // Callers may pass 0 on purpose to land on the first record.
    if (Number >= 1) {
      dataSet_->GotoRecordNumber(Number);
      return;
    }
  } catch (const std::exception&) {
  }
  // This runs as the last step of other work, also just before an error is raised, so its own
  // failure must not replace that error.
  try {
    dataSet_->First();
  } catch (const std::exception&) {
  }
}

// ---- navigation

void TLmxDataController::GotoPosition(int32_t Code) {
  if (dataSet_ == nullptr) return;
  switch (Code) {
  case kPosFirst: dataSet_->First(); break;
  case kPosPrior:
    if (dataSet_->State() == TDataSetState::dsInsert) {
      // Stepping back from a new record stores it first. If 10 records become 11, the step is made
      // from the stored record; if the count has not grown, the position stays where Post left it.
      const int32_t before = dataSet_->RecordCount();
      dataSet_->Post();
      if (dataSet_->RecordCount() > before) dataSet_->Prior();
    } else {
      dataSet_->Prior();
    }
    break;
  case kPosNext: dataSet_->Next(); break;
  case kPosLast: dataSet_->Last(); break;
  case kPosPriorMark: GotoMark(kMarkPrior); break;
  case kPosNextMark: GotoMark(kMarkNext); break;
  case kPosAppend: dataSet_->Append(); break;
  default:
    // A positive code that is none of the named positions is a record number; other unknown codes
    // do nothing.
    if (Code > 0) dataSet_->GotoRecordNumber(Code);
    break;
  }
}

void TLmxDataController::GotoMark(int32_t Code) {
  if (dataSet_ == nullptr || dataSet_->IsEmpty()) return;
  // The step gives the direction, and fromEnd starts at an end of the marks instead of the current
  // record: +1 with fromEnd finds the first mark, -1 with fromEnd the last.
  int32_t step = 1;
  bool fromEnd = false;
  switch (Code) {
  case kMarkFirst: fromEnd = true; break;
  case kMarkNext: break;
  case kMarkPrior: step = -1; break;
  case kMarkLast:
    step = -1;
    fromEnd = true;
    break;
  default: return;
  }
  // Pending changes are settled first, then the engine cursor is put on the data set's record, so
  // that next and previous count from the record the user sees.
  dataSet_->CheckBrowseMode();
  dataSet_->SyncCursor();
  // The engine moves its own cursor to the mark and the data set follows by record number. When no
  // mark is found, the data set stays where it is.
  if (NvxCursorGotoMark(Cursor(), step, fromEnd ? 1 : 0) == 1)
    dataSet_->GotoRecordNumber(NvxCursorGetRecordNumber(Cursor()));
}

void TLmxDataController::SetIndexName(const std::string& Name) {
  nvx::dataset::TNvxTable* table = Table();
  if (table == nullptr) return;
  {
    // The pause ends with this block, so the controls are enabled again before the grids are
    // refreshed.
    TControllerControlsPause pause(*table);
    table->SetIndexName(Name);
  }
  if (window_ != nullptr) window_->RefreshGrids();
}

void TLmxDataController::ShowAllRecords() {
  if (dataSet_ == nullptr) return;
  {
    TControllerControlsPause pause(*dataSet_);
    // The record is remembered by its number, which does not depend on the order, because the
    // change of path below loses the position.
    const int32_t number = RecordNumber();
    const nvx::dataset::TNvxTable* table = Table();
    // The table still knows its index name while only marks are shown, so the former order can be
    // taken from it; an empty name stands for no index.
    const std::string order = table != nullptr ? table->IndexName() : std::string();
    // Leaving the marks path gives the cursor back the marks it walked: the
    // marks as the view left them are set again.
    const bool fromMarked = ShowsMarkedOnly();
    const std::vector<int32_t> marks = fromMarked ? CurrentMarks() : std::vector<int32_t>();
    dataSet_->CheckResult(NvxCursorSetIndex(Cursor(), order.c_str(), 1), "Sortierung");
    if (fromMarked) SetMarks(marks);
    dataSet_->Refresh();
    RestoreRecord(number);
  }
  if (window_ != nullptr) window_->RefreshGrids();
}

void TLmxDataController::ShowMarkedOnly() {
  // Without marks the view would be empty, so the call is ignored.
  if (dataSet_ == nullptr || MarkCount() <= 0) return;
  {
    TControllerControlsPause pause(*dataSet_);
    const int32_t number = RecordNumber();
    dataSet_->CheckBrowseMode();
    // The marks path walks the marks as they are and leaves the cursor an
    // empty mark list: the same marks are set again, so that the view shows
    // its records marked and the marks changed in it count.
    const std::vector<int32_t> marks = CurrentMarks();
    dataSet_->CheckResult(NvxCursorSetIndex(Cursor(), kLmxMarksOrderName, 1), "Sortierung");
    SetMarks(marks);
    const nvx::dataset::TNvxTable* table = Table();
    // The table's index sorts the marked records as well. The result is not checked, so the marks
    // view is shown even if the sorting is refused.
    if (table != nullptr && !table->IndexName().empty())
      (void)NvxCursorSetSortIndex(Cursor(), table->IndexName().c_str());
    dataSet_->Refresh();
    if (window_ != nullptr) window_->RefreshGridMarks(*dataSet_);
    // Stays on the current record if it belongs to the view; otherwise 0 sends RestoreRecord to
    // the first one.
    RestoreRecord(number >= 1 && NvxCursorIsMarked(Cursor(), number) == 1 ? number : 0);
  }
  if (window_ != nullptr) window_->UpdateStatusBar();
}

std::vector<int32_t> TLmxDataController::CurrentMarks() const {
  // Sized by the count and then cut to the number really read: with 5 counted and 3 read, 3
  // remain. A negative count or read result gives an empty list.
  std::vector<int32_t> marks(static_cast<size_t>(std::max(NvxCursorGetMarkCount(Cursor()), 0)));
  if (!marks.empty())
    marks.resize(static_cast<size_t>(
        std::clamp(NvxCursorGetMarks(Cursor(), marks.data(), static_cast<int32_t>(marks.size())), 0,
                   static_cast<int32_t>(marks.size()))));
  return marks;
}

void TLmxDataController::SetMarks(const std::vector<int32_t>& Marks) {
  // Replaces the marks instead of adding to them, so an empty list just clears. Failures are
  // raised through CheckResult.
  dataSet_->CheckResult(NvxCursorClearMarks(Cursor()), "Markierung");
  if (!Marks.empty())
    dataSet_->CheckResult(NvxCursorAddMarks(Cursor(), Marks.data(), static_cast<int32_t>(Marks.size())), "Markierung");
}

bool TLmxDataController::ShowsMarkedOnly() const {
  // Asks the engine for its path instead of keeping a flag, so a path set by a program counts too.
  return dataSet_ != nullptr && dataSet_->Active() && NvxCursorGetAccessPath(Cursor()) == kLmxMarkedAccessPath;
}

// ---- marks

void TLmxDataController::SwitchMark() {
  if (dataSet_ == nullptr || dataSet_->IsEmpty()) return;
  // The engine toggles the mark of its cursor's record, so the cursor must first stand on the
  // record of the data set.
  dataSet_->SyncCursor();
  dataSet_->CheckResult(NvxCursorToggleMark(Cursor()), "Markierung");
  if (window_ == nullptr) return;
  window_->UpdateMarkAction();
  window_->UpdateStatusBar();
  window_->RefreshGridMarks(*dataSet_);
}

int32_t TLmxDataController::RemoveAllMarks(bool Confirm) {
  if (dataSet_ == nullptr) return 0;
  // A refusal returns 0, which callers cannot tell from a successful clearing.
  if (Confirm && !Ask(kCtlAskRemoveMarks, false)) return 0;
  TControllerControlsPause pause(*dataSet_);
  const int32_t result = NvxCursorClearMarks(Cursor());
  if (window_ != nullptr) {
    window_->RefreshGridMarks(*dataSet_);
    window_->UpdateMarkAction();
  }
  return result;
}

int32_t TLmxDataController::MarkDuplicates() {
  if (dataSet_ == nullptr) return 0;
  TControllerControlsPause pause(*dataSet_);
  return NvxCursorMarkDuplicates(Cursor(), nullptr);
}

// ---- deleting

void TLmxDataController::DeleteCurrent(bool Confirm) {
  if (dataSet_ == nullptr) return;
  if (Confirm && !Ask(kCtlAskDeleteCurrent, false)) return;
  // A record still being inserted is not stored yet, so cancelling it is enough.
  if (dataSet_->State() == TDataSetState::dsInsert) {
    dataSet_->Cancel();
    return;
  }
  // The position is kept so that the view moves on to the successor: deleting position 3 of 10
  // leaves 9 records, and position 3 now holds the next one. For 9 of 10 the test 9 < 9 fails, and
  // the position Delete chose remains.
  const int32_t sequence = dataSet_->RecNo();
  dataSet_->Delete();
  if (sequence >= 1 && sequence < dataSet_->RecordCount()) dataSet_->SetRecNo(sequence);
  if (window_ != nullptr) window_->RefreshGrids();
}

namespace {

// Runs one statement text ("TransOn(3)") over the session.
int16_t ControllerRunStatement(int16_t Session, int16_t Cursor, const std::u16string& Text) {
  std::vector<uint8_t> code(4096);
  return NvxExecuteStatements(Session, 0, &Cursor, 1, code.data(), Text.c_str(), static_cast<int32_t>(code.size()));
}

std::u16string ControllerSlotCall(const char* Name, int16_t Table) {
  // The table handle is reduced to its low part: table 259 with "TransOn" gives "TransOn(3)".
  return QString("%1(%2)").arg(QString::fromLatin1(Name)).arg(Table % 256).toStdU16String();
}

} // namespace

// Returns 0 on success or when the user refuses, otherwise the code of the step that failed.
// Pending changes are settled before the transaction begins, so a rollback does not cover them.
int32_t TLmxDataController::DeleteMarked(bool Confirm, bool InTransaction) {
  if (dataSet_ == nullptr) return 0;
  const int32_t count = MarkCount();
  if (Confirm && !Ask(QString::fromUtf8(kCtlAskDeleteMarked).arg(count).toUtf8().constData(), false)) return 0;
  dataSet_->CheckBrowseMode();
  int32_t number = RecordNumber();
  const int16_t session = dataSet_->GetDatabase().SessionHandle();
  const int16_t table = NvxCursorGetTable(Cursor());
  if (InTransaction) {
    const int16_t begun = ControllerRunStatement(session, Cursor(), ControllerSlotCall("TransOn", table));
    // If the transaction cannot be started, nothing has been deleted yet and the code goes
    // straight to the caller.
    if (begun < 0) return begun;
  }
  int16_t result = NvxCursorDeleteMarked(Cursor(), nullptr, InTransaction ? 1 : 0);
  if (InTransaction) {
    // A failed delete is undone; a failed commit is the result.
    const int16_t ended =
        ControllerRunStatement(session, Cursor(), ControllerSlotCall(result < 0 ? "RollBack" : "TransOff", table));
    // The first error wins: a failed delete keeps its code whatever the rollback returns, and the
    // result of the commit counts only after a clean delete.
    if (result == 0) result = ended;
  }
  if (result != 0) return result;
  const int32_t total = NvxCursorGetRecordCount(Cursor());
  // The remembered number may lie beyond the end after deleting: 50 with 40 records left becomes
  // 40. With no records it becomes 0, and RestoreRecord tries the first record.
  number = std::min(number, total);
  dataSet_->Refresh();
  RestoreRecord(number);
  if (window_ != nullptr) window_->RefreshGridMarks(*dataSet_);
  return 0;
}

// ---- searching

int32_t TLmxDataController::SearchByCondition(const std::u16string& Condition, int32_t Action, bool ReportNoMatch,
                                              int32_t Restrict) {
  if (dataSet_ == nullptr) return 0;
  int32_t result = 0;
  // Going to a match moves the data set and leaves the view alone; the other actions change marks
  // and may restrict the view to them.
  if (Action == kSearchGoto) {
    dataSet_->CheckBrowseMode();
    dataSet_->SyncCursor();
    result = NvxCursorMarkMatching(Cursor(), Condition.c_str(), 5, nullptr);
    // A negative result is raised here, so below it 0 means no match and a positive value means
    // that the engine cursor stands on one.
    dataSet_->CheckResult(result, kCtlSearchAction);
    if (result == 0 && ReportNoMatch) Inform(kCtlNoMatch);
    if (result > 0) dataSet_->GotoRecordNumber(NvxCursorGetRecordNumber(Cursor()));
  } else {
    // Marking only and adding use the same flag; they differ in that the old marks are cleared
    // first. Removing and toggling have flags of their own.
    int16_t flags = 1;
    switch (Action) {
    case kSearchMarkOnly: (void)NvxCursorClearMarks(Cursor()); break;
    case kSearchAddMarks: break;
    case kSearchRemoveMarks: flags = 3; break;
    case kSearchToggleMarks: flags = 2; break;
    default: break;
    }
    result = RunMarkingSearch(Condition, flags, ReportNoMatch, Restrict);
  }
  // Reached after every search that did not raise an error, with or without a match.
  if (window_ != nullptr) window_->ClearLastSearchKey();
  return result;
}

int32_t TLmxDataController::RunMarkingSearch(const std::u16string& Condition, int16_t Flags, bool ReportNoMatch,
                                             int32_t Restrict) {
  nvx::dataset::TNvxTable* table = Table();
  int32_t result = 0;
  {
    TControllerControlsPause pause(*dataSet_);
    dataSet_->CheckBrowseMode();
    const int32_t number = RecordNumber();
    // The index name is saved because the search runs without an index; it is set again below,
    // before the data set is refreshed.
    const std::string index = table != nullptr ? table->IndexName() : std::string();
    if (table != nullptr) (void)NvxCursorSetIndex(Cursor(), "", 0);
    result = NvxCursorMarkMatching(Cursor(), Condition.c_str(), Flags, nullptr);
    bool restrictView = false;
    if (result > 0) {
      int32_t restrict = Restrict;
      // The question is asked only when something was found and the caller left the choice open;
      // otherwise the given value decides.
      if (restrict == kRestrictAsk)
        restrict =
            Ask(QString::fromUtf8(kCtlAskRestrict).arg(result).toUtf8().constData(), true) ? kRestrictYes : kRestrictNo;
      restrictView = restrict == kRestrictYes;
    } else if (result == 0 && ReportNoMatch) {
      Inform(kCtlNoMatch);
    }
    // Restored before the error check, so a failed search does not leave the cursor without its
    // order.
    if (table != nullptr) (void)NvxCursorSetIndex(Cursor(), index.c_str(), 1);
    // The view is brought back to its record first, because CheckResult raises the error and
    // nothing after it would run.
    if (result < 0) {
      dataSet_->Refresh();
      RestoreRecord(number);
      dataSet_->CheckResult(result, kCtlSearchAction);
    }
    // ShowMarkedOnly refreshes and positions by itself, so the two ways exclude each other. Its
    // own pause nests inside this one.
    if (restrictView) {
      ShowMarkedOnly();
    } else {
      dataSet_->Refresh();
      RestoreRecord(number);
    }
  }
  if (result > 0 && window_ != nullptr) window_->RefreshGrids();
  return result;
}

// ---- program positions

void TLmxDataController::SyncFromCursor() {
  if (dataSet_ == nullptr) return;
  // The window brings the cursors in line with the module first, so the number read next is the
  // position the program left.
  if (window_ != nullptr) window_->SyncCursorsToModule(true);
  const int32_t number = NvxCursorGetRecordNumber(Cursor());
  // On the same record, or without a valid number, the data set just reads its surroundings again;
  // otherwise it moves to the program's record.
  if (number <= 0 || number == dataSet_->GetRecordNumber()) {
    dataSet_->Resync({});
  } else {
    RestoreRecord(number);
  }
  const TDataSetState state = dataSet_->State();
  // A program may have changed the record through the cursor without the data set noticing;
  // marking it as modified makes a later Post write it.
  if ((state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) && !dataSet_->Modified())
    dataSet_->MarkModified();
}

void TLmxDataController::Attach() {
  if (dataSet_ == nullptr) return;
  // An abort ends the method quietly; other exceptions reach the caller.
  try {
    SyncFromCursor();
    const int16_t path = NvxCursorGetAccessPath(Cursor());
    nvx::dataset::TNvxTable* table = Table();
    int32_t entry = 0;
    if (path >= 0 && table != nullptr) {
      // The path is a position in the index list, so the list must be up to date before it is
      // used.
      table->UpdateIndexDefs();
      if (path < table->IndexDefs().Count()) {
        table->SetIndexName(table->IndexDefs().Items(path).Name());
        // Entry 0 of the sort list stands for no index, so path 2 selects entry 3. A path outside
        // the list, or a negative one, leaves entry 0.
        entry = path + 1;
      }
    } else if (path == -1 && table != nullptr) {
      table->SetIndexName("");
    }
    if (window_ == nullptr) return;
    window_->SelectSortOrderEntry(entry);
    window_->ReloadGrids();
    window_->RefreshGrids();
    window_->RefreshFormulas();
    window_->UpdateMarkAction();
    window_->UpdateStatusBar();
  } catch (const platform::EAbort&) {
  }
}

// ---- record commands

int32_t TLmxDataController::ShowRec(int32_t RecNo) {
  try {
    // Kept to see below whether a relative step has moved at all.
    const int32_t sequence = dataSet_->RecNo();
    GotoPosition(RecNo);
    const int32_t reached = RecordNumber();
    // On an empty table the code itself is returned, as there is no record number to report.
    if (RecNo == kPosFirst || RecNo == kPosLast) return dataSet_->IsEmpty() ? RecNo : reached;
    // A step that did not move, such as going back from the first record, returns its code;
    // otherwise the number of the record reached.
    if (RecNo < 0) return dataSet_->RecNo() == sequence ? RecNo : reached;
    // A record number counts only if it was reached: asking for 7 and standing on 7 gives 7,
    // anything else -1.
    return RecNo > 0 && reached == RecNo ? reached : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t TLmxDataController::SetSortOrder(const std::string& IndexName, int32_t Mode) {
  if (ControllerNamesEqual(IndexName, kLmxMarksOrderName)) {
    ShowMarkedOnly();
  } else {
    // Mode 0 shows all records and 2 only the marked ones; other values keep the view. This comes
    // before the index is set, so the new order applies to the view just chosen.
    if (Mode == 0) ShowAllRecords();
    if (Mode == 2) ShowMarkedOnly();
    SetIndexName(ControllerNamesEqual(IndexName, kLmxNumberOrderName) ? std::string() : IndexName);
    nvx::dataset::TNvxTable* table = Table();
    if (window_ != nullptr && table != nullptr) {
      int32_t entry = 0;
      // The name is read back from the table, so the list shows the index really in force. The
      // index at position 2 selects entry 3; an empty name selects 0.
      const std::string current = table->IndexName();
      for (int32_t i = 0; !current.empty() && i < table->IndexDefs().Count(); ++i)
        if (platform::SameTextIgnoringAsciiCase(table->IndexDefs().Items(i).Name(), current)) entry = i + 1;
      window_->SelectSortOrderEntry(entry);
    }
  }
  return NvxCursorGetAccessPath(Cursor());
}

void TLmxDataController::GetStars(TUserStack& Stack, int16_t& Error) {
  const int32_t count = MarkCount();
  // A negative count gives an empty list, as a vector cannot have a negative size.
  std::vector<int32_t> marks(static_cast<size_t>(std::max(count, 0)));
  const int32_t read = NvxCursorGetMarks(Cursor(), marks.data(), count);
  if (read < 0) {
    Error = static_cast<int16_t>(read);
    SetLastError(u"Markierungen können nicht gelesen werden");
    return;
  }
  // Never more than the vector holds, even if the engine reports more marks than were asked for.
  const int32_t stored = std::min(read, count);
  // Without the array argument the command still returns the number of marks.
  if (Stack.Count() > 2) {
    TUserStackCell& cell = Stack[2];
    void* array = cell.Pointer();
    const int16_t resized = SetCountedArrayLength(array, stored);
    if (resized != 0) {
      Error = resized;
      SetLastError(u"Feld kann nicht vergrößert werden");
      return;
    }
    // The pointer goes back into the cell after the resizing, before the numbers are written
    // through it.
    cell.SetPointer(array);
    auto* values = static_cast<int64_t*>(array);
    for (int32_t i = 0; i < stored; ++i)
      values[i] = marks[static_cast<size_t>(i)];
  }
  ControllerSetInt(Stack, stored);
}

void TLmxDataController::PutStars(TUserStack& Stack, int16_t& Error) {
  std::vector<int32_t> numbers;
  // Without an array the list stays empty, and the command then removes all marks.
  if (Stack.Count() > 2) {
    const void* array = Stack[2].Pointer();
    const int32_t n = CountedArrayLength(array);
    const auto* values = static_cast<const int64_t*>(array);
    // Only the low 32 bits of each 64-bit element are used, so 4294967298 is taken as record 2.
    for (int32_t i = 0; i < n; ++i)
      numbers.push_back(static_cast<int32_t>(values[i] & 0xFFFFFFFF));
  }
  int16_t result = NvxCursorClearMarks(Cursor());
  // Marks are added only after the old ones were cleared; the first failure is the one reported.
  if (result == 0) result = NvxCursorAddMarks(Cursor(), numbers.data(), static_cast<int32_t>(numbers.size()));
  Error = result;
  if (result != 0) {
    SetLastError(u"Markierungen können nicht gesetzt werden");
    return;
  }
  dataSet_->Refresh();
  if (window_ != nullptr) window_->RefreshGrids();
}

// Arguments begin at cell 2 and results go to the result cell. The data set is used without a test
// here, so EasyCommand must have made sure that it is open.
void TLmxDataController::RunCommand(uint16_t CommandId, int16_t& Error, TUserStack& Stack) {
  switch (CommandId) {
  case kRcRowNum: ControllerSetInt(Stack, dataSet_->RecordCount()); break;
  case kRcGetStars: GetStars(Stack, Error); break;
  case kRcPutStars: PutStars(Stack, Error); break;
  case kRcShowRec: ControllerSetInt(Stack, ShowRec(static_cast<int32_t>(ControllerIntArg(Stack, 2)))); break;
  case kRcRemoveAllStars: {
    // An omitted argument reads as 0 and therefore asks the user; another value clears the marks
    // without asking.
    const int32_t result = RemoveAllMarks(ControllerIntArg(Stack, 2) == 0);
    // Only a negative result is an error; a positive one is not passed on as a failure.
    Error = static_cast<int16_t>(result < 0 ? result : 0);
    break;
  }
  case kRcDeleteStars: {
    const int32_t result = DeleteMarked(ControllerIntArg(Stack, 2) == 0, ControllerIntArg(Stack, 3) == 1);
    Error = static_cast<int16_t>(result < 0 ? result : 0);
    break;
  }
  case kRcSetSortOrder:
    ControllerSetInt(Stack, SetSortOrder(NvxWideToAnsi(ControllerTextArg(Stack, 2)),
                                         static_cast<int32_t>(ControllerIntArg(Stack, 3))));
    break;
  case kRcTopOfTable: GotoPosition(kPosFirst); break;
  case kRcPrevRecord: GotoPosition(kPosPrior); break;
  case kRcNextRecord: GotoPosition(kPosNext); break;
  case kRcBottomOfTable: GotoPosition(kPosLast); break;
  case kRcPrevStar: GotoMark(kMarkPrior); break;
  case kRcNextStar: GotoMark(kMarkNext); break;
  case kRcPutStar:
    // SwitchMark toggles, so the test keeps a repeated call from taking the mark away again; the
    // removal below tests the other way round.
    if (!IsCurrentMarked()) SwitchMark();
    break;
  case kRcRemoveStar:
    if (IsCurrentMarked()) SwitchMark();
    break;
  case kRcIsStar: ControllerSetInt(Stack, IsCurrentMarked() ? 1 : 0); break;
  case kRcStarNum: ControllerSetInt(Stack, MarkCount()); break;
  case kRcCurrentRecNo: ControllerSetInt(Stack, RecordNumber()); break;
  case kRcAttach: Attach(); break;
  // Here only the value 1 suppresses the question, unlike the two commands on marks above, where
  // any value but 0 does.
  case kRcDeleteRecord: DeleteCurrent(ControllerIntArg(Stack, 2) != 1); break;
  case kRcBySelection: {
    int32_t result = 0;
    // An aborted search is returned to the program as -1. No message appears when nothing matches;
    // the program sees the 0.
    try {
      result = SearchByCondition(ControllerTextArg(Stack, 2), static_cast<int32_t>(ControllerIntArg(Stack, 3)), false,
                                 static_cast<int32_t>(ControllerIntArg(Stack, 4)));
    } catch (const platform::EAbort&) {
      result = -1;
    }
    ControllerSetInt(Stack, result);
    break;
  }
  default:
    Error = kLmxCommandFailed;
    SetLastError(QString::fromUtf8(kCtlUnknownCommand).arg(CommandId).toStdU16String());
    break;
  }
}

void TLmxDataController::EasyCommand(uint16_t, uint16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode) {
  Error = 0;
  if (!ExtMode) return;
  // Handled before the stored text is cleared and before the test for an open data set, so the
  // last error can be fetched even when none is open.
  if (CommandId == 0) {
    ControllerSetText(Stack, TakeLastError());
    return;
  }
  // Cleared for each command, so a text found afterwards belongs to this one.
  lastError_.clear();
  if (dataSet_ == nullptr || !dataSet_->Active()) {
    Error = kLmxCommandFailed;
    SetLastError(u"Keine geöffnete Datenmenge");
    return;
  }
  try {
    RunCommand(CommandId, Error, Stack);
  } catch (const platform::EAbort&) {
  } catch (const nvx::dataset::ENorvexError& e) {
    SetLastError(ControllerMessageOf(e));
    // Deleting reports -1 for every engine failure, and the search by condition reports the
    // interface code instead of the engine's number.
    Error = CommandId == kRcDeleteRecord ? int16_t{-1} : ControllerErrorOf(e, CommandId == kRcBySelection);
  } catch (const std::exception& e) {
    // Deleting, the current record number and the navigation commands turn other exceptions into
    // an error code; the rest raise them again. The range test relies on the navigation ids lying
    // together from kRcTopOfTable to kRcNextStar.
    const bool kept = CommandId == kRcDeleteRecord || CommandId == kRcCurrentRecNo ||
                      (CommandId >= kRcTopOfTable && CommandId <= kRcNextStar);
    if (!kept) throw;
    SetLastError(ControllerMessageOf(e));
    Error = CommandId == kRcDeleteRecord ? int16_t{-1} : kLmxCommandFailed;
  }
  // Commands that fail by a code alone get a general text, so a set Error comes with a message to
  // fetch.
  if (Error != 0 && lastError_.empty()) SetLastError(u"Befehl fehlgeschlagen");
}

void TLmxDataController::EasyMemberCall(uint16_t Operation, uint16_t CommandId, int16_t& Error,
                                        controls::TLmxMemberCall& Record) {
  TUserStackBuilder builder;
  // The two zeros pushed next fill the cells before the arguments, so the first argument lands in
  // cell 2, where RunCommand reads it.
  builder.Begin();
  (void)builder.PushInt64(0);
  (void)builder.PushInt64(0);
  // Arrays do not travel in a member call: a command taking one gets no
  // arguments, and the arguments end at the first that is no value.
  if (!ControllerTakesArray(CommandId)) {
    for (const controls::TLmxValue& argument : Record.Arguments) {
      if (const auto* number = std::get_if<int64_t>(&argument)) (void)builder.PushInt64(*number);
      else if (const auto* text = std::get_if<std::u16string>(&argument)) (void)builder.PushText(*text);
      else break;
    }
  }
  TUserStack stack = builder.Stack();
  // The extended mode is set, since EasyCommand does nothing without it.
  EasyCommand(Operation, CommandId, Error, stack, true);
  // The kind of the result cell decides what is returned; a cell that holds neither text nor an
  // integer leaves the output as it was.
  const TUserStackCell& result = stack[kUserStackResult];
  if (result.Kind == kCellText)
    Record.Output = stack.Text(kUserStackResult);
  else if (result.Kind == kCellInt64)
    Record.Output = result.Int64();
}

} // namespace nvx::forms
