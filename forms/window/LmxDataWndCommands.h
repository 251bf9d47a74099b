#pragma once
// The data window's commands for programs: the 38 window commands (1001
// Cancel .. 1038 Minimize), declared before the record controller's 21
// (59 in all), and the one dispatcher of the window's language object:
//   0            the last error's text (the controller's),
//   1001 .. 1038 the window commands,
//   1039 .. 1200 the controller's commands from 1201 on (1039 is 1201),
//   1201 .. 1221 the controller's commands,
//   from 1500    the language object of element member id - 1500.
// Every integer result goes into cell 0 as a 64-bit value; window commands
// leave Error 0. Text arguments become code page 1252 ("?" for characters
// outside it).
//
// The commands reach the window through ILmxCommandWindow, which the data
// window implements (tests: a double).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"
#include "language/values/Nvx02Classes.h"

class TUserStack;
namespace nvx::dataset {
class TNvxTable;
}

namespace nvx::forms {

class TLmxDataController;

// Identifiers of the window commands.
enum TLmxWindowCommand : uint16_t {
  kWcCancel = 1001,
  kWcViewLastPage,
  kWcViewFirstPage,
  kWcRefresh,
  kWcChooseRec,
  kWcViewRec,
  kWcModifyRecords,
  kWcViewRecs,
  kWcEditRec,
  kWcEditRecs,
  kWcImportRecords,
  kWcExportRecords,
  kWcMarkRecs,
  kWcExecModal,
  kWcReplaceFields,
  kWcGetMode,
  kWcGetView,
  kWcCoupling,
  kWcAppendRecs,
  kWcAppendNewRecords,
  kWcAppendRec,
  kWcAppendLinkedRec,
  kWcAppendLinkedRecs,
  kWcCloseWnd,
  kWcSetView,
  kWcSetTabTarget,
  kWcViewPage,
  kWcViewLinkedRecs,
  kWcViewNextPage,
  kWcViewPrevPage,
  kWcSetColor,
  kWcFindControl,
  kWcFind,
  kWcActivate,
  kWcFindNext,
  kWcMaximize,
  kWcRestore,
  kWcMinimize, // 1038
};
inline constexpr uint16_t kLmxFirstWindowCommand = kWcCancel;
inline constexpr uint16_t kLmxLastWindowCommand = kWcMinimize;
inline constexpr uint16_t kLmxFirstElementMember = 1500;

// Modes of the modal selection as the commands pass them.
enum TLmxSelectionMode : int32_t {
  kSelViewRecord = 0,
  kSelViewRecords = 1,
  kSelChoose = 4,
  kSelMark = 5,
  kSelEditRecord = 6,
  kSelEditRecords = 7,
  kSelAppendRecord = 8,
  kSelAppendRecords = 9,
  kSelModal = 10, // Ok and Abbrechen
  kSelModalOkOnly = 11,
};
// Selection states and results.
enum TLmxSelectionState : int32_t { kSelectionNone = 0, kSelectionRunning = 1, kSelectionEnded = 2 };
enum TLmxSelectionResult : int32_t { kSelectionOk = 1, kSelectionCancelled = 2 };
// Window states of 1036 .. 1038.
enum class TLmxWindowState { Normal, Minimized, Maximized };

// What the window commands need of the data window.
class ILmxCommandWindow {
public:
  virtual ~ILmxCommandWindow() = default;

  virtual TLmxDataController& RecordController() = 0;
  // The window's table (null: none).
  virtual nvx::dataset::TNvxTable* CommandTable() = 0;

  // ---- modal selection
  // Runs the selection in Mode with Hint in its panel until it ends: 1 for
  // OK; the record numbers chosen or marked go to Selection. A selection
  // asked for while another runs returns 0 at once.
  virtual int32_t ShowModalSelection(const std::string& Hint, int32_t Mode, std::vector<int32_t>& Selection) = 0;
  virtual int32_t SelectionState() const = 0;
  // Ends the running selection with Result (its buttons' way).
  virtual void EndSelection(int32_t Result) = 0;
  // Shown as a modal form (not a selection): its modal result.
  virtual bool IsModalForm() const = 0;
  virtual void SetModalResult(int32_t Result) = 0; // 1 OK, 2 cancel
  // Hides the window and posts its close: it closes through its normal close
  // path once the program and the change that ran the command have ended.
  virtual void CloseFromCommand() = 0;

  // ---- modes and views
  virtual bool EditMode() const = 0;
  virtual void SetEditMode(bool Value) = 0;
  virtual bool AppendMode() const = 0;
  virtual void SetAppendMode(bool Value) = 0;
  virtual bool GetFormView() const = 0;
  virtual void SetFormView(bool Value) = 0;
  // Page codes: 0 nothing, -1 last, -2 next, -3 previous, -4 first enabled,
  // n > 0 page n. The 1-based page shown afterwards, 0 without pages.
  virtual int32_t ShowPage(int32_t Code) = 0;
  virtual void SetTabTarget(int32_t Forward, int32_t Backward, int32_t ForwardPage, int32_t BackwardPage) = 0;
  virtual void SetFirstSheetColor(int32_t Color) = 0;
  virtual void SetWindowState(TLmxWindowState State) = 0;
  // Command 1004: the record, the cursors and the formulas anew.
  virtual void RefreshFromCommand() = 0;

  // ---- records and searches
  virtual void ImportRecords() = 0;
  virtual void ExportRecords() = 0;
  // The number of records replaced, or a negative engine code; may raise.
  virtual int32_t SearchAndReplace(const std::string& Condition, const std::string& Replacement) = 0;
  virtual std::string& LastSearchKey() = 0;
  // Steps to the next record in the order of Index, then restores the order.
  virtual void NextByIndex(const std::string& Index) = 0;
  virtual void Coupling(const std::string& FieldName, const std::string& Comment, const std::string& Form) = 0;
  // The number of entries the linked window's selection returned.
  virtual int32_t AppendLinkedRecords(const std::string& Table, const std::string& Comment, const std::string& Form,
                                      int32_t Mode) = 0;
  virtual void ShowLinkedRecords(const std::string& Table, bool FormView, const std::string& Comment,
                                 const std::string& Form) = 0;

  // ---- language objects of controls
  // The handle of the named control's language object, 0 when none.
  virtual int64_t FindControlObject(const std::string& Name) = 0;
  // The handle of the object of the control at position Index of the
  // window's control list; false when there is none.
  virtual bool ControlObjectAt(int32_t Index, int64_t& Handle) = 0;
  // Shows an error box "Fehler" with Text.
  virtual void ShowCommandError(const std::string& Text) = 0;
};

// Where an identifier goes.
enum class TLmxCommandTarget { None, ErrorText, Window, Controller, Element };
struct TLmxCommandRoute {
  TLmxCommandTarget Target = TLmxCommandTarget::None;
  uint16_t Id = 0; // the identifier the target answers (Element: the index)
  bool operator==(const TLmxCommandRoute&) const = default;
};
TLmxCommandRoute RouteDataWindowCommand(uint16_t CommandId);

// ---- declarations
// Declaration Index (1 .. 59): 1 .. 38 the window commands, above 38 the
// controller's declaration Index - 38.
THostMemberRecord DataWindowDeclaration(int32_t Index);
int32_t DataWindowDeclarationCount();
// The 59 records in order, and as 642-byte records one after another.
std::vector<THostMemberRecord> DataWindowDeclarations();
std::vector<uint8_t> DataWindowDeclarationBytes();
// The same declarations in the controls' script-host form (texts in UTF-8):
// their host records equal DataWindowDeclarations().
std::vector<controls::TLmxMemberDecl> DataWindowMemberDecls();

// The dispatcher of the window's language object.
class TLmxDataWndCommands {
public:
  explicit TLmxDataWndCommands(ILmxCommandWindow& Window) : window_(Window) {}

  // GroupId is not looked at; ExtMode false gives Error 0 and nothing else.
  // An abort ends a command quietly; other exceptions leave the handler.
  void EasyCommand(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);

  // Told when a text argument held characters outside code page 1252 (they
  // became "?"): the message names the command. The call itself goes on.
  std::function<void(const std::string& Message)> OnTextWarning;

private:
  std::string TextArgument(TUserStack& Stack, int32_t Cell, uint16_t CommandId) const;
  void RunWindowCommand(uint16_t CommandId, TUserStack& Stack);
  int32_t Select(TUserStack& Stack, uint16_t CommandId, int32_t Mode);
  int32_t EditRecord(const std::string& Hint);
  int32_t ReplaceFields(const std::string& Condition, const std::string& Replacement);
  int32_t Find(const std::string& Index, const std::u16string& Key);
  void CloseWindow();
  void CancelWindow();
  int32_t CurrentRecordNumber() const;

  ILmxCommandWindow& window_;
};

} // namespace nvx::forms
