#pragma once
// The global class ":LmxGlobal" that programs call for the application:
// message boxes and dialogs, data windows, printing project elements,
// starting programs, the clipboard, the printer, and the data-window
// commands applied to the active data window. Its 101 member records (42
// procedures, then the data window's 59 commands renumbered 43..101) and
// the handler of its one object, with the state the handler keeps between
// calls.
//
// What the handler needs of the main frame goes through ILmxGlobalHost, which
// the frame implements. The handler follows the host binding's contract:
// arguments from cell 2 on, the result in cell 0, a failed call answers
// minus the error number and keeps its message for the CommandID 0 query.
//
// Not built on this system: DDE conversations and media playback; those
// members end with a run-time error that says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "language/values/Nvx02Classes.h"
#include "shell/frame/LmxMediaPlayer.h"

class QDialog;
class QLabel;
class QPrinter;
class QWidget;
class TNvxEasyModule;
class TUserStack;
namespace nvx::dataset {
class TNvxTable;
}
namespace nvx::forms {
class TLmxDataWindow;
}

namespace shell::frame {

inline constexpr int32_t kGlobalProcedureCount = 42;
inline constexpr int32_t kGlobalMemberCount = 101;
inline constexpr uint16_t kFirstDataWindowMember = 43;

// Error numbers the global calls answer (negated as the call's Error).
// 135 shows the call's own text as the run-time error's message.
inline constexpr int16_t kGlobalCallFailed = 135;
inline constexpr int16_t kGlobalTypeMismatch = 44;


// The records of ":LmxGlobal": record n (1-based) has id n.
THostMemberRecord GlobalCallDeclaration(int32_t Index);
std::vector<THostMemberRecord> GlobalCallDeclarations();
// The 101 records as 642-byte records one after another.
std::vector<uint8_t> GlobalCallRecordBytes();

// What a project object handle stands for (the object model answers it).
struct TLmxObjectInfo {
  bool IsElement = false; // a project element (else an index of a family)
  std::string FileName;
  std::string CompleteName; // family and element; elements only
};

// What the global calls need of the main frame. Names of forms, elements,
// controls and files are code page 1252, as the project model keeps them.
class ILmxGlobalHost {
public:
  virtual ~ILmxGlobalHost() = default;

  // The parent of dialogs and the window disabled while Execute waits.
  virtual QWidget* FrameWidget() = 0;
  // The widget that SetKey's keys go to: the active control of the active
  // MDI child, else the frame's active control, else the frame.
  virtual QWidget* KeyTarget() = 0;

  // ---- data windows
  // Hands a data-window command to the active data window (the foremost
  // modal data window that is showing, else the first MDI child when it is
  // a data window): false when there is none.
  virtual bool CallActiveDataWindow(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack,
                                    bool ExtMode) = 0;
  // True when the project has a form of that name.
  virtual bool IsForm(const std::string& Name) = 0;
  // Opens a data window for the form and brings it to the front; with
  // ReuseOpen an open window of the form is brought to the front instead.
  virtual void OpenFormWindow(const std::string& Name, bool ReuseOpen) = 0;
  // The language object of an open data window of the form (names compared
  // case-blind), or with Control given of that window's control: 0 when
  // there is none.
  virtual int64_t FindDataWindowObject(const std::string& Form, const std::string& Control) = 0;
  // Shows the form's data window as a modal dialog on record RecordNo (when
  // positive): its modal result. Failures raise.
  virtual int32_t ExecFormDialog(const std::string& Form, int32_t RecordNo) = 0;

  // ---- project elements
  virtual bool IsElement(const std::string& Name) = 0;
  virtual bool IsReport(const std::string& Name) = 0;
  // Prints a job or report element: first the active data window (if any)
  // hands its module the cursors of its tables anew and that module becomes
  // the calling module; Mode 0 asks for the destination in the print dialog
  // ("Drucken", with the element's name and the output file; cancelled: no
  // print), 2 previews, 1 and 3 the element's print modes.
  // OutputFormat (0..3) and OutputFileName are the output file settings
  // for a print-out to a file.
  virtual void PrintElement(const std::string& Name, int32_t Mode, int32_t OutputFormat,
                            const std::string& OutputFileName) = 0;
  // The project object ("Project"), 0 without a project.
  virtual int64_t ProjectObject() = 0;
  // Object handles of the object model, 0 when there is none: the n-th
  // family (1-based), and of the family whose object is Family its n-th
  // element or n-th index (both 1-based).
  virtual int64_t FamilyObject(int32_t Number) = 0;
  virtual int64_t FamilyElementObject(int64_t Family, int32_t Number) = 0;
  virtual int64_t FamilyIndexObject(int64_t Family, int32_t Number) = 0;
  virtual std::optional<TLmxObjectInfo> DescribeObject(int64_t Handle) = 0;
  // The project file's path, empty without a project.
  virtual std::string ProjectFileName() = 0;
  // The project-passwords dialog in master-password mode and its outcome.
  virtual void ChangeMasterPassword() = 0;
  // The data set for ImportODBC: an open one of the frame whose table has
  // engine table number TableNumber, else one opened into Opened (closed
  // by the caller afterwards); null when there is no such table.
  virtual nvx::dataset::TNvxTable* TableByNumber(int32_t TableNumber,
                                                 std::unique_ptr<nvx::dataset::TNvxTable>& Opened) = 0;

  // ---- running programs
  // A line for the debugger's hint list.
  virtual void Trace(const QString& Line) = 0;
  // Aborts the running program (EndProg).
  virtual void AbortProgram() = 0;
  // The printer of print-outs.
  virtual QPrinter& Printer() = 0;
};

// The handler of the ":LmxGlobal" object and the frame state it keeps.
class TLmxGlobalCalls {
public:
  explicit TLmxGlobalCalls(ILmxGlobalHost& Host);
  ~TLmxGlobalCalls();
  TLmxGlobalCalls(const TLmxGlobalCalls&) = delete;
  TLmxGlobalCalls& operator=(const TLmxGlobalCalls&) = delete;

  // The member-call handler (the scripting host's TEasyObjectCallEvent).
  void GlobalCall(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);

  // The handlers of the object model's objects "Project", the families
  // and "ProjectElement": they share the error text with GlobalCall and do
  // not look at ExtMode. The object called is in cell 1.
  void ProjectCall(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);
  void FamilyCall(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);
  void ProjectElementCall(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);

  // Stores the failure and answers -Code.
  int16_t SetHostError(int16_t Code, const QString& Message);

  int16_t HostErrorCode() const noexcept { return hostErrorCode_; }
  const QString& HostErrorText() const noexcept { return hostErrorText_; }
  int32_t OutputFormat() const noexcept { return outputFormat_; }
  const std::string& OutputFileName() const noexcept { return outputFileName_; }
  const std::string& ReportToPrint() const noexcept { return reportToPrint_; }
  bool EndRequested() const noexcept { return endRequested_; }
  void SetEndRequested(bool Value) noexcept { endRequested_ = Value; }
  // The wait window while ShowWait shows it, else null.
  QDialog* WaitDialog() const noexcept { return waitDialog_.get(); }
  void HideWait();

  // Execute's two steps, open for the frame's other uses.
  struct TExecuteCommand {
    std::string Program;
    std::vector<std::string> Arguments;
  };
  // Program and arguments of Execute's text: a program in double quotes
  // ends at the next double quote and its parameters begin two characters
  // behind it; else the program ends at the first blank. The parameters are
  // split at blanks; a double-quoted part is one argument without its quotes.
  static TExecuteCommand SplitCommandLine(const std::string& Text);
  // The program when it can be run, else the desktop's opener with the
  // document or address (its parameters are not passed on).
  static TExecuteCommand ResolveExecutable(TExecuteCommand Command);

private:
  void RunProcedure(uint16_t CommandId, int16_t& Error, TUserStack& Stack);
  void RunDataWindowCommand(int16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);
  int64_t Message(TUserStack& Stack, int16_t& Error);
  int64_t Execute(TUserStack& Stack);
  int64_t Input(TUserStack& Stack);
  int64_t ExecDialog(TUserStack& Stack, int16_t& Error);
  void Run(TUserStack& Stack);
  void PrintDocument(TUserStack& Stack);
  void ShowWait(const QString& Text);
  int64_t ChooseFile(TUserStack& Stack, int32_t TitleCell, const QString& Filter, int32_t FileCell);
  int64_t ChooseFolder(TUserStack& Stack);
  void SetOutputFile(TUserStack& Stack);
  int16_t SetPrinter(TUserStack& Stack);
  void SetKey(const QString& Keys);
  int16_t ObjectName(TUserStack& Stack, bool Complete);
  int16_t ImportOdbc(TUserStack& Stack);
  void EndProgram();

  ILmxGlobalHost& host_;
  int16_t hostErrorCode_ = 0;
  QString hostErrorText_;
  std::string reportToPrint_;
  int32_t outputFormat_ = 0;
  std::string outputFileName_;
  std::unique_ptr<QDialog> waitDialog_;
  QLabel* waitLabel_ = nullptr;
  std::unique_ptr<TLmxMediaPlayer> media_; // made on the first PlayMedia
  bool endRequested_ = false;
};

// ---- running code from the frame

// What running code needs of the frame beyond the global calls.
class ILmxCodeRunHost {
public:
  virtual ~ILmxCodeRunHost() = default;
  virtual QWidget* FrameWidget() = 0;
  // Makes the window (none: null) and module the frame's current context.
  virtual void SetCurrentContext(nvx::forms::TLmxDataWindow* Window, TNvxEasyModule* Module) = 0;
  // Switches the debugger display on or off and clears its position.
  virtual void SetDebuggerDisplay(bool On) = 0;
  // Asks the frame to close once the running code has returned.
  virtual void PostCloseRequest() = 0;
  // Shows the Norscript error dialog for a compile or run-time error.
  virtual void ShowScriptError(const std::exception& Error) = 0;
};

// Running a statement text or a module procedure and reporting its errors.
class TLmxCodeRunner {
public:
  TLmxCodeRunner(ILmxCodeRunHost& Host, TLmxGlobalCalls& Calls) : host_(Host), calls_(Calls) {}

  // With Choose the macro dialog of the module picks the procedure (and
  // whether to debug it); cancelled: nothing runs. A shown wait window is
  // hidden afterwards.
  void RunModuleProcedure(nvx::forms::TLmxDataWindow* Window, TNvxEasyModule& Module, bool Choose, bool Debug,
                          int32_t Object, const QString& Text);
  void RunStatement(TNvxEasyModule& Module, const QString& Text, int32_t Object);
  void DebugProcedure(TNvxEasyModule& Module, const QString& Text, int32_t Object);

private:
  ILmxCodeRunHost& host_;
  TLmxGlobalCalls& calls_;
};

} // namespace shell::frame
