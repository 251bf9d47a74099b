// The window commands of programs, their declarations and the routing of
// identifiers to the window, the record controller and the element members.
#include "forms/window/LmxDataWndCommands.h"

#include <array>
#include <exception>
#include <span>

#include <QString>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxRecordCommands.h"
#include "forms/window/LmxDataController.h"
#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/Abort.h"

namespace nvx::forms {

namespace {

// One row of the command table. The texts are UTF-8 literals: DataWindowDeclaration converts them
// to code page 1252, while DataWindowMemberDecls hands them on as they are. An empty Alias,
// Parameters or Result means that the command has none.
struct TWindowCommandDecl {
  const char* Name;
  const char* Alias;
  const char* Parameters;
  // Becomes RequiredArgCount, so it can be lower than the number of names in Parameters.
  // AppendLinkedRec lists three texts and requires 1, Coupling lists three and requires 0;
  // arguments left out read as empty text or 0.
  uint16_t Count;
  const char* Result;
  const char* Description;
};

// The window commands in identifier order (1001 + position).
constexpr std::array<TWindowCommandDecl, 38> kWindowCommandDecls{{
    {"Cancel", "Abbruch", "", 0, "",
     "Schließt modales Datenfenster als hätte der Anwender auf den Abbruch-Schalter gedrückt"},
    {"ViewLastPage", "AnDasEndeBlättern", "", 0, "",
     "Im aktuellen Datenfenster wird die letzte Seite eines mehrseitigen Formulars angezeigt"},
    {"ViewFirstPage", "AnDenAnfangBlättern", "", 0, "",
     "Im aktuellen Datenfenster wird die erste Seite eines mehrseitigen Formulars angezeigt"},
    {"Refresh", "Auffrischen", "", 0, "", "Frischt die Darstellung im Datenfenster auf"},
    {"ChooseRec", "DatensatzAuswählen", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster zur Auswahl eines Datensatzes auf modal"},
    {"ViewRec", "DatensatzBetrachten", "Comment: String", 1, "",
     "Wechselt im aktuellen Datenfenster zum Betrachten des aktuellen Datensatzes in den modalen Modus"},
    {"ModifyRecords", "DatensätzeÄndern", "", 0, "",
     "Schaltet im aktuellen Datenfenster die Editiermöglichkeit ein und aus"},
    {"ViewRecs", "DatensätzeBetrachten", "Comment: String", 1, "Integer",
     "Wechselt im aktuellen Datenfenster zum Betrachten der Datensätze in den modalen Modus"},
    {"EditRec", "DatensatzEditieren", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle außer den zum Ändern des aktuellen "
     "Datensatzes nötigen"},
    {"EditRecs", "DatensätzeEditieren", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle, die nicht zum Editieren der Datensätze "
     "benötigt werden."},
    {"ImportRecords", "DatensätzeImportieren", "", 0, "Integer", "Aufruf des Import Assistenten"},
    {"ExportRecords", "DatensätzeExportieren", "", 0, "Integer", "Aufruf des Export Assistenten"},
    {"MarkRecs", "DatensätzeMarkieren", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle außer den zur Markierung von Datensätzen "
     "nötigen"},
    {"ExecModal", "", "Comment: String; Mode: Integer", 1, "Integer",
     "ExecModal schaltet das aktuelle Datenfenster auf modal und zeigt den Kommentar im Panel an"},
    {"ReplaceFields", "Ersetzen", "Condition, Replacement: String", 2, "Integer",
     "Auf alle Datensätze, die die Bedingung erfüllen wird die Ersetzung angewandt"},
    {"GetMode", "GibModus", "", 0, "Integer",
     "Ermittelt, auf welche Weise der aktuelle Datensatz im aktuellen Datenfenster gerade bearbeitet wird"},
    {"GetView", "GibSicht", "", 0, "Integer",
     "Ermittelt ob sich das aktuelle Datenfenster in der Tabellen- oder Formularsicht befindet"},
    {"Coupling", "Kopplung", "FieldName, Comment, Form: String", 0, "",
     "Falls das aktuelle Datenfeld im aktuellen Datenfenster ein Koppel- oder Relationsfeld ist, öffnet diese Funktion "
     "ein modales Datenfenster der angekoppelten Tabelle"},
    {"AppendRecs", "NeueDatensätze", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster auf modal und fügt einen leeren Datensatz an"},
    {"AppendNewRecords", "NeueDatensätzeEingeben", "", 0, "",
     "Schaltet im aktuellen Datenfenster den Modus für Neueingabe ein bzw. aus"},
    {"AppendRec", "NeuerDatensatz", "Comment: String", 1, "Integer",
     "Schaltet das aktive Datenfenster auf modal und fügt einen leeren Datensatz an"},
    {"AppendLinkedRec", "NeuenVerknüpftenDatensatzEingeben", "Tabelle, Kommentar, Formular: String", 1, "Integer",
     "Öffnet ein modales Datenfenster für die angegebenen Tabelle, um dort einen neuen Datensatze einzugeben, der "
     "automatisch mit dem aktuellen Datensatz des ursprünglichen Datenfensters verknüpft wird"},
    {"AppendLinkedRecs", "NeueVerknüpfteDatensätzeEingeben", "Tabelle, Kommentar, Formular: String", 1, "Integer",
     "Öffnet ein modales Datenfenster für die angegebenen Tabelle, um dort neue Datensätze einzugeben, die automatisch "
     "mit dem aktuellen Datensatz des ursprünglichen Datenfensters verknüpft werden"},
    {"CloseWnd", "Schließen", "", 0, "", "Schließt das aktuelle Fenster"},
    {"SetView", "SetzeSicht", "Mode: Integer", 1, "",
     "Schaltet das aktuelle Datenfenster zwischen Tabellen- und Formularsicht um"},
    {"SetTabTarget", "SetzeTabZiel", "Vorwärts, Rückwärts: Integer; SeitennrVorwärts, SeitennrRückwärts: Integer", 1,
     "", "Ändern der normalen Reihenfolge der Felder im Formular"},
    {"ViewPage", "SeiteAnzeigen", "PageNo: Integer", 1, "Integer", "Umschalten der Formularseite"},
    {"ViewLinkedRecs", "VerknüpfteDatensätze", "Tabelle: String; Ansicht: Integer; Kommentar, Formular: String", 2, "",
     "Zeigt ein Datenfenster mit den verknüpften Datensätze aus der angegebenen Tabelle an"},
    {"ViewNextPage", "Weiterblättern", "", 0, "",
     "Zeigt im aktuellen Datenfenster die nächste Seite eines Registers an"},
    {"ViewPrevPage", "Zurückblättern", "", 0, "",
     "Zeigt im aktuellen Datenfenster die vorherige Seite eines Registers an"},
    {"SetColor", "SetColor", "Color: Integer", 1, "", ""},
    {"FindControl", "", "ControlName: String", 1, "Control", ""},
    {"Find", "Suchen", "Index, SearchCondition: String", 2, "Integer",
     "Sucht über die Sortierordnung des Index nach dem ersten Auftreten des Suchbegriffs"},
    {"Activate", "Aktivieren", "Mode: Integer", 0, "", ""},
    {"FindNext", "Weitersuchen", "", 0, "", "Wiederholt die letzte Suchaktion"},
    {"Maximize", "Maximieren", "", 0, "", "Maximiert das Formular"},
    {"Restore", "Wiederherstellen", "", 0, "", "Stellt die ursprüngliche Formulargröße wieder her"},
    {"Minimize", "Minimieren", "", 0, "", "Minimiert das Formular"},
}};

// Posts the table's record when it is being edited or inserted.
void CommandsPostRecord(nvx::dataset::TNvxTable* Table) {
  // Other states, browsing among them, have nothing to post and are left alone. A refused post
  // raises through to the caller, and EditRecord and CloseWindow build on that.
  if (Table == nullptr || !Table->Active()) return;
  const platform::dataset::TDataSetState state = Table->State();
  if (state == platform::dataset::TDataSetState::dsEdit || state == platform::dataset::TDataSetState::dsInsert)
    Table->Post();
}

// Goes through UTF-16, as the code page conversion takes wide text. Without this step each umlaut
// in the table's literals would reach the record as two bytes instead of one.
std::string CommandsUtf8ToAnsi(const char* Text) { return NvxWideToAnsi(QString::fromUtf8(Text).toStdU16String()); }

// Reads an integer argument. A cell the caller did not pass counts as 0, which is how optional
// arguments get their default. A real loses its fraction toward zero: 2.9 gives 2 and -2.9 gives
// -2.
int64_t CommandsIntArg(TUserStack& Stack, int32_t Cell) {
  if (Cell >= Stack.Count()) return 0;
  const TUserStackCell& cell = Stack[Cell];
  const int64_t value = cell.Kind == kCellReal ? static_cast<int64_t>(cell.Real()) : cell.Int64();
  // The cast restores the sign after the mask: 4294967295 becomes -1 and 4294967297 becomes 1.
  // Larger values wrap round and raise no error.
  return static_cast<int32_t>(value & 0xFFFFFFFF); // the low 32 bits
}

// Tests the text unit by unit; a negative code from the conversion means that the code page has no
// such character. Empty text fits.
bool CommandsFitsCodePage(std::u16string_view Text) {
  for (const char16_t ch : Text)
    if (NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252) < 0) return false;
  return true;
}

// Writes the command's result. The stack must already hold the result cell, since the index is not
// checked here. The cell is cleared before kind, flags and value are set, so that nothing of its
// former content mixes with the number.
void CommandsSetInt(TUserStack& Stack, int64_t Value) {
  TUserStackCell& result = Stack[kUserStackResult];
  ClearUserStackCell(result);
  result.Kind = kCellInt64;
  result.Flags = kCellPlain;
  result.SetInt64(Value);
}

} // namespace

// ---- declarations

THostMemberRecord DataWindowDeclaration(int32_t Index) {
  // The index is 1-based and runs on into the controller's declarations: with 38 rows here, 38 is
  // the last window command and 39 asks the controller for its declaration 1. An index below 1
  // gives an empty record.
  const int32_t own = static_cast<int32_t>(kWindowCommandDecls.size());
  if (Index > own) return TLmxDataController::GetEasyDeclaration(Index - own);
  THostMemberRecord record;
  if (Index < 1) return record;
  const TWindowCommandDecl& decl = kWindowCommandDecls[static_cast<size_t>(Index - 1)];
  // The number comes from the position alone: index 1 gives 1001 and index 38 gives 1038. The
  // table rows must therefore stay in the order of TLmxWindowCommand, or a name would be declared
  // with another command's identifier.
  record.Number = static_cast<uint16_t>(kLmxFirstWindowCommand + Index - 1);
  record.Name = CommandsUtf8ToAnsi(decl.Name);
  record.GermanName = CommandsUtf8ToAnsi(decl.Alias);
  record.Parameters = CommandsUtf8ToAnsi(decl.Parameters);
  record.RequiredArgCount = decl.Count;
  // Copied without conversion: the result types in the table are plain ASCII, which is the same in
  // UTF-8 and in code page 1252.
  record.ResultType = decl.Result;
  record.Description = CommandsUtf8ToAnsi(decl.Description);
  return record;
}

// Added up from both tables, so a row added to either one is counted here and reached by the loop
// in DataWindowDeclarations.
int32_t DataWindowDeclarationCount() {
  return static_cast<int32_t>(kWindowCommandDecls.size()) + TLmxDataController::EasyDeclarationCount();
}

std::vector<THostMemberRecord> DataWindowDeclarations() {
  std::vector<THostMemberRecord> records;
  // Runs from 1 up to and including the count, because DataWindowDeclaration is 1-based and
  // answers 0 with an empty record.
  for (int32_t i = 1; i <= DataWindowDeclarationCount(); ++i)
    records.push_back(DataWindowDeclaration(i));
  return records;
}

std::vector<uint8_t> DataWindowDeclarationBytes() { return WriteHostMemberRecords(DataWindowDeclarations()); }

// Builds the list straight from the table instead of from the host records, so its texts stay
// UTF-8. Identifiers are counted up from 1001 along the rows, which depends on the same row order
// as DataWindowDeclaration.
std::vector<controls::TLmxMemberDecl> DataWindowMemberDecls() {
  std::vector<controls::TLmxMemberDecl> decls;
  uint16_t number = kLmxFirstWindowCommand;
  for (const TWindowCommandDecl& row : kWindowCommandDecls) {
    controls::TLmxMemberDecl decl{number++, row.Name, row.Result};
    decl.Parameters = row.Parameters;
    decl.RequiredArgCount = row.Count;
    decl.Property = false;
    decl.Alias = row.Alias;
    decl.Description = row.Description;
    decls.push_back(std::move(decl));
  }
  // The record commands bring their own numbers and go last, so that positions match those of
  // DataWindowDeclarations.
  const std::vector<controls::TLmxMemberDecl>& records = controls::RecordCommandDecls();
  decls.insert(decls.end(), records.begin(), records.end());
  return decls;
}

// ---- routing

TLmxCommandRoute RouteDataWindowCommand(uint16_t CommandId) {
  // Routing depends on the identifier alone and touches neither window nor stack. 0 lies outside
  // the number ranges tested below and has to be taken out first.
  if (CommandId == 0) return {TLmxCommandTarget::ErrorText, 0};
  if (CommandId >= kLmxFirstWindowCommand && CommandId <= kLmxLastWindowCommand)
    return {TLmxCommandTarget::Window, CommandId};
  // Between the last record command and 1500 lies a gap that belongs to nobody; the empty route
  // there has the target None. From 1500 on the identifier becomes a 0-based position: 1500 is
  // element 0 and 1507 is element 7.
  if (CommandId > kLmxLastRecordCommand) {
    if (CommandId < kLmxFirstElementMember) return {};
    return {TLmxCommandTarget::Element, static_cast<uint16_t>(CommandId - kLmxFirstElementMember)};
  }
  // What is left below the record commands is either under 1001, which goes nowhere, or just above
  // the window's last command. The latter is shifted: 1039 gives 1201 + (1039 - 1038) - 1 = 1201,
  // and 1059 gives 1221. Higher ones land past 1221, and it is up to the controller to answer
  // them.
  if (CommandId < kLmxFirstRecordCommand) {
    if (CommandId < kLmxFirstWindowCommand) return {};
    // Below the controller's first: its commands counted on from the window's last.
    return {TLmxCommandTarget::Controller,
            static_cast<uint16_t>(kLmxFirstRecordCommand + (CommandId - kLmxLastWindowCommand) - 1)};
  }
  return {TLmxCommandTarget::Controller, CommandId};
}

// ---- the dispatcher

void TLmxDataWndCommands::EasyCommand(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack,
                                      bool ExtMode) {
  // Set ahead of the ExtMode test, so that the early return also hands back a defined Error.
  Error = 0;
  if (!ExtMode) return;
  const TLmxCommandRoute route = RouteDataWindowCommand(CommandId);
  TLmxDataController& controller = window_.RecordController();
  try {
    switch (route.Target) {
    case TLmxCommandTarget::ErrorText:
    // Both targets end in the controller, the error text as command 0. The last error is not
    // cleared on this way, as that would wipe the text just being asked for.
    case TLmxCommandTarget::Controller: controller.EasyCommand(GroupId, route.Id, Error, Stack, ExtMode); return;
    case TLmxCommandTarget::Window:
      // Clears the message of an earlier command first, so that a program asking for the error
      // text afterwards gets nothing older than this command. ReplaceFields may set a new one
      // while Error stays 0.
      controller.SetLastError({});
      RunWindowCommand(route.Id, Stack);
      return;
    case TLmxCommandTarget::Element: {
      int64_t handle = 0;
      // A position without a control leaves the switch and shares the failure below with unrouted
      // identifiers.
      if (window_.ControlObjectAt(route.Id, handle)) {
        CommandsSetInt(Stack, handle);
        return;
      }
      break;
    }
    case TLmxCommandTarget::None: break;
    }
  } catch (const platform::EAbort&) {
    // Leaves the result cell as it was when the abort came, and for a window command Error is
    // still 0. The program cannot tell an abort from success by Error.
    return;
  }
  // Reached by identifiers without a target and by element positions without a control; the other
  // branches have returned. The message names the identifier as the program gave it, not the
  // routed one, so a missing element 3 is reported as 1503.
  Error = kLmxCommandFailed;
  controller.SetLastError(QString("Unbekanntes Element oder Befehl %1").arg(CommandId).toStdU16String());
}

// Fetches a text argument for the window calls that take code page 1252. A cell that was not
// passed gives empty text and no warning.
std::string TLmxDataWndCommands::TextArgument(TUserStack& Stack, int32_t Cell, uint16_t CommandId) const {
  if (Cell >= Stack.Count()) return {};
  const std::u16string text = Stack.Text(Cell);
  // The check has to look at the wide text: once converted, a replaced character cannot be told
  // from a question mark the program really passed. Without a handler in OnTextWarning the
  // replacement goes unreported.
  if (!CommandsFitsCodePage(text) && OnTextWarning)
    OnTextWarning(QString("Befehl %1: Zeichen außerhalb der Codepage 1252 wurden durch \"?\" ersetzt.")
                      .arg(CommandId)
                      .toStdString());
  return NvxWideToAnsi(text);
}

// 0 stands for no current record: no table, a closed one or an empty one. Commands that return a
// record number pass this 0 on to the program.
int32_t TLmxDataWndCommands::CurrentRecordNumber() const {
  const nvx::dataset::TNvxTable* table = window_.CommandTable();
  if (table == nullptr || !table->Active() || table->IsEmpty()) return 0;
  return table->GetRecordNumber();
}

// Runs a modal selection whose hint is the command's first argument, in cell 2. It returns the
// answer alone and drops the list of records; ChooseRec, which needs that list, calls the window
// itself.
int32_t TLmxDataWndCommands::Select(TUserStack& Stack, uint16_t CommandId, int32_t Mode) {
  std::vector<int32_t> selection;
  return window_.ShowModalSelection(TextArgument(Stack, 2, CommandId), Mode, selection);
}

// Repeats the dialog until the record is stored or the user gives up. A refused post shows its
// message and opens the selection again with the same hint, so the input can be corrected.
int32_t TLmxDataWndCommands::EditRecord(const std::string& Hint) {
  for (;;) {
    std::vector<int32_t> selection;
    if (window_.ShowModalSelection(Hint, kSelEditRecord, selection) != kSelectionOk) return 0;
    try {
      CommandsPostRecord(window_.CommandTable());
      // Read after the post, so the number belongs to the record as stored. It is still inside the
      // try: an error raised here also reopens the dialog.
      return CurrentRecordNumber();
    } catch (const platform::EAbort&) {
      // Stands before the general handler so that an abort ends the loop instead of being shown as
      // an error and reopening the dialog. EasyCommand then ends the command quietly.
      throw;
    } catch (const std::exception& e) {
      window_.ShowCommandError(std::string(e.what()) + ".");
    }
  }
}

// Returns what the window's replacement reports, normally the number of records. Exceptions are
// turned into a result here, so that the program gets a value in cell 0 where the command would
// otherwise be left by the exception.
int32_t TLmxDataWndCommands::ReplaceFields(const std::string& Condition, const std::string& Replacement) {
  // A failure gives a negative result with its message, never a stale one.
  try {
    return window_.SearchAndReplace(Condition, Replacement);
  } catch (const nvx::dataset::ENorvexError& e) {
    window_.RecordController().SetLastError(QString::fromUtf8(e.what()).toStdU16String());
    // A code of 0 or above would read as a number of replaced records. An error with code 5, for
    // instance, is therefore returned as kLmxCommandFailed and not as 5.
    return e.ErrorCode() < 0 ? e.ErrorCode() : kLmxCommandFailed;
  } catch (const platform::EAbort&) {
    // Sets no message: the text stays empty, as EasyCommand cleared it before the command, and the
    // result alone shows the failure.
    return kLmxCommandFailed;
  } catch (const std::exception& e) {
    window_.RecordController().SetLastError(QString::fromUtf8(e.what()).toStdU16String());
    return kLmxCommandFailed;
  }
}

int32_t TLmxDataWndCommands::Find(const std::string& Index, const std::u16string& Key) {
  nvx::dataset::TNvxTable* table = window_.CommandTable();
  if (table == nullptr || !table->Active()) return 0;
  // The table has to be back in browse mode before its cursor is searched and moved; if that
  // fails, the exception ends the command before the search.
  table->CheckBrowseMode();
  uint8_t exact = 0;
  const int32_t found = NvxCursorSearchKey(table->CursorHandle(), Index.c_str(), Key.c_str(), &exact);
  // Without a hit the table stays on its record and the remembered index is kept, so FindNext goes
  // on in the order of the last search that found something.
  if (found <= 0) return found;
  // Holds the name of the index, not the text searched for. FindNext passes it to NextByIndex,
  // which steps on in that order.
  window_.LastSearchKey() = Index;
  table->GotoRecordNumber(found);
  return 0;
}

// Cancels whichever state the window is in. A running selection gets the cancelled result and the
// window stays; otherwise pending changes of the table are dropped and the window is closed.
void TLmxDataWndCommands::CancelWindow() {
  if (window_.SelectionState() == kSelectionRunning) {
    window_.EndSelection(kSelectionCancelled);
    window_.SetModalResult(kSelectionCancelled);
    return;
  }
  nvx::dataset::TNvxTable* table = window_.CommandTable();
  // Drops the edit before the close, so that the closing window no longer has a changed record to
  // deal with.
  if (table != nullptr && table->Active()) table->Cancel();
  window_.CloseFromCommand();
}

// Closes with consent, the counterpart of CancelWindow. The modal form is tested first because its
// modal result alone ends it; a running selection comes next, and an ordinary window is asked to
// close.
void TLmxDataWndCommands::CloseWindow() {
  if (window_.IsModalForm()) {
    // Ending the dialog leaves edit mode, posting; a refused post keeps it.
    window_.SetModalResult(kSelectionOk);
    return;
  }
  if (window_.SelectionState() == kSelectionRunning) {
    // Posted before the selection ends: if the post is refused, the exception skips EndSelection
    // and the selection goes on with the user's input intact.
    CommandsPostRecord(window_.CommandTable());
    window_.EndSelection(kSelectionOk);
    return;
  }
  window_.CloseFromCommand();
}

// Runs one window command. Cell 0 takes the result and the arguments begin at cell 2. Commands
// without a result leave cell 0 untouched.
void TLmxDataWndCommands::RunWindowCommand(uint16_t CommandId, TUserStack& Stack) {
  auto text = [this, &Stack, CommandId](int32_t Cell) { return TextArgument(Stack, Cell, CommandId); };
  auto integer = [&Stack](int32_t Cell) { return static_cast<int32_t>(CommandsIntArg(Stack, Cell)); };
  // Turns a dialog answer into a record number, 0 if the user did not confirm. The answer is a
  // parameter, so the dialog has ended before the current record is read.
  const auto confirmedRecord = [this](int32_t Answer) { return Answer == kSelectionOk ? CurrentRecordNumber() : 0; };
  switch (CommandId) {
  case kWcCancel: CancelWindow(); break;
  case kWcViewLastPage: window_.ShowPage(-1); break;
  case kWcViewFirstPage: window_.ShowPage(-4); break;
  case kWcRefresh: window_.RefreshFromCommand(); break;
  case kWcChooseRec: {
    std::vector<int32_t> selection;
    const int32_t answer = window_.ShowModalSelection(text(2), kSelChoose, selection);
    // The first chosen record is the result. OK with nothing chosen gives 0, the same as
    // cancelling, and front() is never called on an empty list.
    CommandsSetInt(Stack, answer == kSelectionOk && !selection.empty() ? selection.front() : 0);
    break;
  }
  case kWcViewRec: Select(Stack, CommandId, kSelViewRecord); break;
  // Toggles edit mode. An abort on the way counts as a finished command, and the mode is whatever
  // the window kept.
  case kWcModifyRecords: try { window_.SetEditMode(!window_.EditMode());
    } catch (const platform::EAbort&) {
    }
    break;
  case kWcViewRecs:
    // The answer is ignored on purpose of the result: the program gets the record the user stopped
    // at, even after a cancel. EditRecs returns 0 in that case.
    Select(Stack, CommandId, kSelViewRecords);
    CommandsSetInt(Stack, CurrentRecordNumber());
    break;
  case kWcEditRec: CommandsSetInt(Stack, EditRecord(text(2))); break;
  case kWcEditRecs: CommandsSetInt(Stack, confirmedRecord(Select(Stack, CommandId, kSelEditRecords))); break;
  case kWcImportRecords: window_.ImportRecords(); break;
  case kWcExportRecords: window_.ExportRecords(); break;
  // Reports whether the marking was confirmed, not how many records were marked.
  case kWcMarkRecs: CommandsSetInt(Stack, Select(Stack, CommandId, kSelMark) == kSelectionOk ? 1 : 0); break;
  case kWcExecModal:
    // A mode of 0 or above offers OK and cancel, a negative one OK alone. A missing mode reads as
    // 0 and so gives both buttons.
    CommandsSetInt(Stack, confirmedRecord(Select(Stack, CommandId, integer(3) >= 0 ? kSelModal : kSelModalOkOnly)));
    break;
  case kWcReplaceFields: CommandsSetInt(Stack, ReplaceFields(text(2), text(3))); break;
  case kWcGetMode: {
    const nvx::dataset::TNvxTable* table = window_.CommandTable();
    const bool inserting = table != nullptr && table->State() == platform::dataset::TDataSetState::dsInsert;
    // Inserting is tested first and wins: a new record in a window that is in edit mode gives 2,
    // not 1. With neither the result is 0.
    CommandsSetInt(Stack, inserting ? 2 : window_.EditMode() ? 1 : 0);
    break;
  }
  // The same numbers SetView takes, so a program can save this result and later restore the view
  // with it.
  case kWcGetView: CommandsSetInt(Stack, window_.GetFormView() ? 1 : 2); break;
  case kWcCoupling: window_.Coupling(text(2), text(3), text(4)); break;
  case kWcAppendRecs:
    // As with ViewRecs, the current record is returned whatever the answer was, while AppendRec
    // asks for confirmation.
    Select(Stack, CommandId, kSelAppendRecords);
    CommandsSetInt(Stack, CurrentRecordNumber());
    break;
  case kWcAppendNewRecords: window_.SetAppendMode(!window_.AppendMode()); break;
  case kWcAppendRec: CommandsSetInt(Stack, confirmedRecord(Select(Stack, CommandId, kSelAppendRecord))); break;
  case kWcAppendLinkedRec:
  case kWcAppendLinkedRecs:
    CommandsSetInt(Stack,
                   window_.AppendLinkedRecords(text(2), text(3), text(4),
                                               CommandId == kWcAppendLinkedRec ? kSelAppendRecord : kSelAppendRecords));
    break;
  case kWcCloseWnd: CloseWindow(); break;
  case kWcSetView:
    // 0 toggles, and so does a call without the argument, since it reads as 0. Numbers other than
    // 0, 1 and 2 change nothing.
    switch (integer(2)) {
    case 0: window_.SetFormView(!window_.GetFormView()); break;
    case 1: window_.SetFormView(true); break;
    case 2: window_.SetFormView(false); break;
    default: break;
    }
    break;
  case kWcSetTabTarget: window_.SetTabTarget(integer(2), integer(3), integer(4), integer(5)); break;
  // The argument goes through unchecked, so a program can also pass the window's negative page
  // codes, such as -1 for the last page.
  case kWcViewPage: CommandsSetInt(Stack, window_.ShowPage(integer(2))); break;
  case kWcViewLinkedRecs: window_.ShowLinkedRecords(text(2), integer(3) == 1, text(4), text(5)); break;
  case kWcViewNextPage: window_.ShowPage(-2); break;
  case kWcViewPrevPage: window_.ShowPage(-3); break;
  case kWcSetColor: window_.SetFirstSheetColor(integer(2)); break;
  case kWcFindControl: CommandsSetInt(Stack, window_.FindControlObject(text(2))); break;
  // The search text stays UTF-16, unlike the index name: characters outside code page 1252 reach
  // the search unchanged and cause no warning.
  case kWcFind: CommandsSetInt(Stack, Find(text(2), 3 < Stack.Count() ? Stack.Text(3) : std::u16string())); break;
  case kWcActivate: break;
  case kWcFindNext: window_.NextByIndex(window_.LastSearchKey()); break;
  case kWcMaximize: window_.SetWindowState(TLmxWindowState::Maximized); break;
  case kWcRestore: window_.SetWindowState(TLmxWindowState::Normal); break;
  case kWcMinimize: window_.SetWindowState(TLmxWindowState::Minimized); break;
  // Not reached through EasyCommand, which sends 1001 to 1038 here, and each of these has its
  // case. A new command needs its table row, its enumerator and a case.
  default: break;
  }
}

} // namespace nvx::forms
