// The handler of ":LmxGlobal": routing, the error state, and the actions of
// the 42 global procedures (Execute's splitting and starting in
// LmxGlobalCallsExecute.cpp).
#include "shell/frame/LmxGlobalCalls.h"

#include <array>
#include <exception>
#include <optional>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "designers/odbc/LmxODBCImport.h"
#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/VirtualKeys.h"
#include "shell/dialogs/LmxSmallDlgs.h"

namespace shell::frame {

namespace {

// Identifiers of the global procedures.
enum TGlobalProcedure : uint16_t {
  // These values are the command numbers GlobalCall receives, so the order of the list is binding:
  // a name inserted in the middle would shift all that follow. Counting starts at 1 because 0 asks
  // for the last error text.
  kGpMessage = 1,
  kGpExecute,
  kGpCopyStrToClipboard,
  kGpInput,
  kGpOpenForm,
  kGpFindDataWnd,
  kGpCloseWnd,
  kGpRgb,
  kGpActivateForm,
  kGpPlayMedia,
  kGpRun,
  kGpExecDialog,
  kGpShowWait,
  kGpHideWait,
  kGpSetupPrinter,
  kGpBeep,
  kGpChoosePicture,
  kGpChooseFile,
  kGpChooseFolder,
  kGpAddStrToClipboard,
  kGpDdeInitiate,
  kGpDdeTerminate,
  kGpDdeExecute,
  kGpDdePoke,
  kGpDdeRequest,
  kGpDial,
  kGpMasterPassword,
  kGpSetOutputFile,
  kGpSetPrinter,
  kGpProjekt,
  kGpSetKey,
  kGpGetFileName,
  kGpGetCompleteObjectName,
  kGpTrace,
  kGpOpenReport,
  kGpPrintDocument,
  kGpBaseDir,
  kGpGetCurrentPrinter,
  kGpStopMedia,
  kGpEndProg,
  kGpPauseMedia,
  kGpImportOdbc, // 42
};

// DDE conversations and media playback do not exist on this system.
QString GcNotSupported() { return QStringLiteral("DDE wird auf diesem System nicht unterstützt."); }

// ---- cells (names distinct within the frame's units)

int32_t GcInt(TUserStack& Stack, int32_t Cell) {
  // A missing argument reads as 0, and so does a text cell: digits in a text are not converted.
  if (Cell >= Stack.Count()) return 0;
  const TUserStackCell& cell = Stack[Cell];
  if (cell.Kind == kCellText) return 0;
  // A real loses its fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
  const int64_t value = cell.Kind == kCellReal ? static_cast<int64_t>(cell.Real()) : cell.Int64();
  // Only the low 32 bits are kept: 4294967297 becomes 1.
  return static_cast<int32_t>(value & 0xFFFFFFFF);
}

QString GcText(TUserStack& Stack, int32_t Cell) {
  if (Cell >= Stack.Count()) return {};
  return QString::fromStdU16String(Stack.Text(Cell));
}

// A name as the project model keeps it (code page 1252).
std::string GcName(TUserStack& Stack, int32_t Cell) { return NvxWideToAnsi(GcText(Stack, Cell).toStdU16String()); }

QString GcFromAnsi(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }

// Puts a number into the result cell. The cell is cleared while its old kind and flags still
// describe its content; only then are kind, flags and value set anew. The stack must hold the
// result cell, as the count is not checked here.
void GcSetInt(TUserStack& Stack, int64_t Value) {
  TUserStackCell& result = Stack[kUserStackResult];
  ClearUserStackCell(result);
  result.Kind = kCellInt64;
  result.Flags = kCellPlain;
  result.SetInt64(Value);
}

// Writes a text into the result cell or back into an argument cell, which is how procedures such
// as Input and ChooseFile return a text. A cell beyond the stack is ignored.
void GcSetText(TUserStack& Stack, int32_t Cell, const QString& Text) {
  if (Cell >= Stack.Count()) return;
  TUserStackCell& cell = Stack[Cell];
  // A cell that is no text, or that owns an array, is cleared and turned into a plain text cell
  // first; a plain text cell keeps its buffer for the call below.
  if (cell.Kind != kCellText || (cell.Flags & kCellOwnsArray) != 0) {
    ClearUserStackCell(cell);
    cell.Kind = kCellText;
    cell.Flags = kCellPlain;
  }
  char16_t* buffer = cell.TextBuffer();
  // The call works on a local copy of the pointer, so the pointer has to be stored in the cell
  // again afterwards. On failure the cell's pointer is left alone.
  if (SetWideResult(buffer, Text.toStdU16String(), 0) != 0) return;
  cell.SetPointer(buffer);
}

// ---- message boxes

struct TGcMessageStyle {
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
};

// Types 0 and 1 give the same box. A type outside 0 to 4 gives no style, which Message reports as
// an error instead of showing a box.
std::optional<TGcMessageStyle> GcMessageStyle(int32_t Type) {
  switch (Type) {
  case 0:
  case 1: return TGcMessageStyle{QMessageBox::Information, QMessageBox::Ok};
  case 2: return TGcMessageStyle{QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel};
  case 3: return TGcMessageStyle{QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
  case 4: return TGcMessageStyle{QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel};
  default: return std::nullopt;
  }
}

// The code of the button that closed the box; none (closed otherwise):
// Cancel, or No where there is no Cancel.
int GcButtonCode(const QMessageBox& Box, QMessageBox::StandardButtons Buttons) {
  switch (Box.standardButton(Box.clickedButton())) {
  case QMessageBox::Ok: return platform::ui::IdOk;
  case QMessageBox::Cancel: return platform::ui::IdCancel;
  case QMessageBox::Yes: return platform::ui::IdYes;
  case QMessageBox::No: return platform::ui::IdNo;
  default: return Buttons.testFlag(QMessageBox::Cancel) ? platform::ui::IdCancel : platform::ui::IdNo;
  }
}

// ---- file filters

// "Name|pattern;pattern|..." as Qt's "Name (pattern pattern);;...".
QString GcQtFilter(const QString& Pipes) {
  const QStringList parts = Pipes.split(QLatin1Char('|'));
  QStringList filters;
  // Takes the parts in pairs. The usual closing bar leaves a single empty part at the end, which
  // has no partner and is skipped: "GIF (gif)|*.gif|" splits into three parts and gives the one
  // filter "GIF (gif) (*.gif)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Both values go in with one arg call, so a "%2" inside a name is not taken for a placeholder.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

// FileType is a sum of the bits below. Each entry ends with a bar, so the chosen ones can simply
// be joined: 66 is 2 + 64 and gives "Bitmaps (bmp) (*.bmp);;JPEG (jpg, jpeg) (*.jpg *.jpeg)". With
// no known bit set the filter is empty.
QString GcPictureFilter(int32_t FileType) {
  static constexpr std::array<std::pair<int32_t, const char*>, 6> kKinds{{
      {2, "Bitmaps (bmp)|*.bmp|"},
      {4, "Compuserve (pcx)|*.pcx|"},
      {8, "Wave (wav)|*.wav|"},
      {16, "Windows Meta-Datei (wmf)|*.wmf|"},
      {32, "GIF (gif)|*.gif|"},
      {64, "JPEG (jpg, jpeg)|*.jpg;*.jpeg|"},
  }};
  QString pipes;
  for (const auto& [bit, text] : kKinds)
    if ((FileType & bit) != 0) pipes += QString::fromUtf8(text);
  return GcQtFilter(pipes);
}

// ---- printer

// Paper codes of printer settings as page sizes.
std::optional<QPageSize::PageSizeId> GcPaperSize(int32_t Code) {
  static constexpr std::array<std::pair<int32_t, QPageSize::PageSizeId>, 12> kPapers{{
      {1, QPageSize::Letter},
      {3, QPageSize::Tabloid},
      {4, QPageSize::Ledger},
      {5, QPageSize::Legal},
      {7, QPageSize::Executive},
      {8, QPageSize::A3},
      {9, QPageSize::A4},
      {11, QPageSize::A5},
      {12, QPageSize::B4},
      {13, QPageSize::B5},
      {20, QPageSize::Envelope10},
      {27, QPageSize::EnvelopeDL},
  }};
  for (const auto& [code, id] : kPapers)
    if (code == Code) return id;
  // For a code not in the table SetPrinter leaves the page size as it is.
  return std::nullopt;
}

} // namespace

// ---- the handler

TLmxGlobalCalls::TLmxGlobalCalls(ILmxGlobalHost& Host) : host_(Host) {}

TLmxGlobalCalls::~TLmxGlobalCalls() = default;

// Keeps the positive code and the text for a later query by the program and returns the negated
// code, which callers hand on as the call's Error.
int16_t TLmxGlobalCalls::SetHostError(int16_t Code, const QString& Message) {
  hostErrorCode_ = Code;
  hostErrorText_ = Message;
  return static_cast<int16_t>(-Code);
}

// Entry point of all calls. Numbers up to kGlobalProcedureCount are handled here, those up to
// kGlobalMemberCount go to the active data window, and higher ones do nothing. As the number is
// taken unsigned, a negative CommandId ends up among the high ones.
void TLmxGlobalCalls::GlobalCall(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack,
                                 bool ExtMode) {
  Error = 0;
  const auto command = static_cast<uint16_t>(CommandId);
  // Command 0 returns the text of the last error. It must be answered before the reset below,
  // which would otherwise wipe the text being asked for; asking twice gives the same text.
  if (command == 0) {
    GcSetText(Stack, kUserStackResult, hostErrorText_);
    return;
  }
  // Each other call starts with a clean error state, even one that then ends because ExtMode is
  // off.
  hostErrorCode_ = 0;
  hostErrorText_.clear();
  if (!ExtMode) return;
  if (command <= kGlobalProcedureCount)
    RunProcedure(command, Error, Stack);
  else if (command <= kGlobalMemberCount)
    RunDataWindowCommand(GroupId, command, Error, Stack, ExtMode);
}

void TLmxGlobalCalls::RunDataWindowCommand(int16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack,
                                           bool ExtMode) {
  // Renumbers the member for the window, whose commands start at 1001: the first data window
  // member becomes 1001, the third 1003.
  const auto windowCommand = static_cast<uint16_t>(1001 + (CommandId - kFirstDataWindowMember));
  // True means a window took the command; Error and the result cell are then left as the window
  // set them.
  if (host_.CallActiveDataWindow(static_cast<uint16_t>(GroupId), windowCommand, Error, Stack, ExtMode)) return;
  // Without a window the program must not go on as if the command had run.
  const THostMemberRecord declaration = GlobalCallDeclaration(CommandId);
  const QString text = QStringLiteral("Der Befehl \"%1\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.")
                           .arg(GcFromAnsi(declaration.Name));
  platform::ui::DialogService::Message(host_.FrameWidget(), platform::ui::TMessageKind::Error, text);
  Error = SetHostError(kGlobalCallFailed, text);
}

// Arguments are read from cell 2 upward. Procedures that return nothing leave the result cell
// untouched, and a failure is passed on through Error with the text kept by SetHostError.
void TLmxGlobalCalls::RunProcedure(uint16_t CommandId, int16_t& Error, TUserStack& Stack) {
  switch (static_cast<TGlobalProcedure>(CommandId)) {
  case kGpMessage: {
    const int64_t button = Message(Stack, Error);
    // The button is stored only if a box was shown; after an unknown type the result cell stays as
    // it was.
    if (Error == 0) GcSetInt(Stack, button);
    return;
  }
  case kGpExecute: GcSetInt(Stack, Execute(Stack)); return;
  case kGpCopyStrToClipboard: QGuiApplication::clipboard()->setText(GcText(Stack, 2)); return;
  case kGpInput: GcSetInt(Stack, Input(Stack)); return;
  case kGpOpenForm:
  case kGpActivateForm: {
    // Both procedures answer -1 for a name that is no form and 0 otherwise; they differ only in
    // the flag passed to OpenFormWindow, which is true for kGpActivateForm.
    const std::string form = GcName(Stack, 2);
    if (!host_.IsForm(form)) {
      GcSetInt(Stack, -1);
      return;
    }
    host_.OpenFormWindow(form, CommandId == kGpActivateForm);
    GcSetInt(Stack, 0);
    return;
  }
  case kGpFindDataWnd: GcSetInt(Stack, host_.FindDataWindowObject(GcName(Stack, 2), GcName(Stack, 3))); return;
  case kGpCloseWnd: return;
  case kGpRgb:
    // Cell 2 goes into the lowest byte, cell 3 into the next and cell 4 into the third: 255, 128,
    // 0 gives 255 + 32768 = 33023. Each part is cut to 8 bits, so 256 counts as 0 and cannot spill
    // into its neighbour.
    GcSetInt(Stack, (GcInt(Stack, 2) & 0xFF) + (GcInt(Stack, 3) & 0xFF) * 256 + (GcInt(Stack, 4) & 0xFF) * 65536);
    return;
  case kGpRun: Run(Stack); return;
  case kGpExecDialog: GcSetInt(Stack, ExecDialog(Stack, Error)); return;
  case kGpShowWait: ShowWait(GcText(Stack, 2)); return;
  case kGpHideWait: HideWait(); return;
  case kGpSetupPrinter: platform::ui::DialogService::PrinterSetup(host_.FrameWidget(), host_.Printer()); return;
  case kGpBeep: QApplication::beep(); return;
  case kGpChoosePicture: GcSetInt(Stack, ChooseFile(Stack, 2, GcPictureFilter(GcInt(Stack, 3)), 4)); return;
  case kGpChooseFile: GcSetInt(Stack, ChooseFile(Stack, 2, GcQtFilter(GcText(Stack, 3)), 4)); return;
  case kGpChooseFolder: GcSetInt(Stack, ChooseFolder(Stack)); return;
  case kGpAddStrToClipboard: {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Appends by reading the clipboard's text and setting the joined text, with no separator
    // added. Content that is not text is replaced.
    clipboard->setText(clipboard->text() + GcText(Stack, 2));
    return;
  }
  case kGpDdeInitiate:
  case kGpDdeTerminate:
  case kGpDdeExecute:
  case kGpDdePoke:
  case kGpDdeRequest: Error = SetHostError(kGlobalCallFailed, GcNotSupported()); return;
  case kGpPlayMedia:
    // The player is created by the first playback. Stopping or pausing before that is simply
    // ignored.
    if (!media_) media_ = std::make_unique<TLmxMediaPlayer>();
    GcSetInt(Stack, media_->Play(GcText(Stack, 2)) ? 0 : -1);
    return;
  case kGpStopMedia:
    if (media_) media_->Stop();
    return;
  case kGpPauseMedia:
    if (media_) media_->Pause();
    return;
  case kGpDial: {
    // Spaces are removed so the number fits into a "tel:" address: "0 12 34" opens "tel:01234".
    // The desktop decides which program handles it; an empty number opens nothing.
    const QString number = GcText(Stack, 2).remove(QLatin1Char(' '));
    if (!number.isEmpty()) QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + number));
    return;
  }
  case kGpMasterPassword: host_.ChangeMasterPassword(); return;
  case kGpSetOutputFile: SetOutputFile(Stack); return;
  case kGpSetPrinter: Error = SetPrinter(Stack); return;
  case kGpProjekt: GcSetInt(Stack, host_.ProjectObject()); return;
  case kGpSetKey: SetKey(GcText(Stack, 2)); return;
  case kGpGetFileName: Error = ObjectName(Stack, false); return;
  case kGpGetCompleteObjectName: Error = ObjectName(Stack, true); return;
  case kGpTrace: host_.Trace(GcText(Stack, 2)); return;
  case kGpOpenReport: {
    const std::string report = GcName(Stack, 2);
    // Nothing is printed yet: the name waits in reportToPrint_ for kGpPrintDocument. A name that
    // is no report is ignored and leaves an earlier one waiting.
    if (host_.IsReport(report)) reportToPrint_ = report;
    return;
  }
  case kGpPrintDocument: PrintDocument(Stack); return;
  case kGpBaseDir: {
    const std::string file = host_.ProjectFileName();
    const size_t slash = file.rfind('/');
    // The closing slash is part of the result, so a program can append a file name directly:
    // "/data/app/x.prg" gives "/data/app/". A name without a slash gives an empty text.
    GcSetText(Stack, kUserStackResult, slash == std::string::npos ? QString() : GcFromAnsi(file.substr(0, slash + 1)));
    return;
  }
  case kGpGetCurrentPrinter: {
    // Where no printer exists, print-outs become PDF files.
    const QPrinter& printer = host_.Printer();
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty();
    GcSetText(Stack, kUserStackResult, pdf ? QStringLiteral("PDF") : printer.printerName());
    return;
  }
  case kGpEndProg: EndProgram(); return;
  case kGpImportOdbc: Error = ImportOdbc(Stack); return;
  }
}

int64_t TLmxGlobalCalls::Message(TUserStack& Stack, int16_t& Error) {
  const int32_t type = GcInt(Stack, 4);
  const std::optional<TGcMessageStyle> style = GcMessageStyle(type);
  if (!style) {
    // An error with a text of its own (error 1 would read as a file that
    // cannot be opened).
    Error = SetHostError(kGlobalCallFailed, QStringLiteral("Unbekannter Meldungstyp %1").arg(type));
    return 0;
  }
  // The stack holds the text in cell 2 and the title in cell 3, whereas the box takes the title
  // first.
  QMessageBox box(style->Icon, GcText(Stack, 3), GcText(Stack, 2), style->Buttons, host_.FrameWidget());
  platform::ui::DialogService::Exec(box);
  return GcButtonCode(box, style->Buttons);
}

int64_t TLmxGlobalCalls::Input(TUserStack& Stack) {
  QString text = GcText(Stack, 5);
  shell::dialogs::TLmxInputDialog dialog(host_.FrameWidget());
  const bool confirmed = dialog.Execute(GcText(Stack, 3), GcText(Stack, 2), text, GcInt(Stack, 4) == 1);
  // Cell 5 is both the suggested text and the answer. It is written back after a cancel too, with
  // whatever Execute left in the variable, so the program has to go by the result 1 or 0.
  GcSetText(Stack, 5, text);
  return confirmed ? 1 : 0;
}

// The two kinds of failure differ for the program: an unknown form sets Error, while an exception
// from the dialog is shown to the user and leaves Error at 0. The result is 2 in both cases.
int64_t TLmxGlobalCalls::ExecDialog(TUserStack& Stack, int16_t& Error) {
  const std::string form = GcName(Stack, 2);
  if (!host_.IsForm(form)) {
    Error = SetHostError(kGlobalCallFailed, QStringLiteral("Formular \"%1\" nicht gefunden").arg(GcFromAnsi(form)));
    return 2;
  }
  try {
    const int32_t result = host_.ExecFormDialog(form, GcInt(Stack, 3));
    // Any result other than 1 or 2 is reported as 0.
    return result == 1 || result == 2 ? result : 0;
  } catch (const std::exception& e) {
    platform::ui::DialogService::Message(
        host_.FrameWidget(), platform::ui::TMessageKind::Error,
        QStringLiteral("Cannot execute the dialog %1: %2.").arg(GcFromAnsi(form), QString::fromUtf8(e.what())));
    return 2;
  }
}

void TLmxGlobalCalls::Run(TUserStack& Stack) {
  const std::string element = GcName(Stack, 2);
  // A name that is no element is passed over without an error. Format and file name are the ones
  // stored by SetOutputFile.
  if (!host_.IsElement(element)) return;
  host_.PrintElement(element, GcInt(Stack, 3), outputFormat_, outputFileName_);
}

void TLmxGlobalCalls::PrintDocument(TUserStack& Stack) {
  if (reportToPrint_.empty()) return;
  // The name is taken out before printing starts, so one OpenReport allows one print-out, and a
  // further PrintDocument call made while this one is still printing finds nothing to print.
  const std::string report = std::exchange(reportToPrint_, {});
  host_.PrintElement(report, GcInt(Stack, 2), outputFormat_, outputFileName_);
}

void TLmxGlobalCalls::ShowWait(const QString& Text) {
  // The window is built once; later calls only change its text. It is opened with show rather than
  // Exec because the program has to go on running behind it.
  if (!waitDialog_) {
    waitDialog_ = std::make_unique<QDialog>(host_.FrameWidget());
    waitDialog_->setWindowTitle(QStringLiteral("Bitte warten..."));
    auto* layout = new QVBoxLayout(waitDialog_.get());
    waitLabel_ = new QLabel(waitDialog_.get());
    waitLabel_->setMinimumWidth(240);
    layout->addWidget(waitLabel_);
    waitDialog_->show();
  }
  waitLabel_->setText(Text);
  // Paints at once: a busy program may not get back to the event loop, and the new text would then
  // not appear.
  waitDialog_->repaint();
}

void TLmxGlobalCalls::HideWait() {
  // The label is a child of the dialog and is deleted with it, so its pointer is dropped first.
  // Calling this with no window open does no harm, and the next ShowWait builds a new one.
  waitLabel_ = nullptr;
  waitDialog_.reset();
}

// FileCell holds the preselected file on entry and the chosen one on return. After a cancel the
// cell keeps its old text and the result is 0.
int64_t TLmxGlobalCalls::ChooseFile(TUserStack& Stack, int32_t TitleCell, const QString& Filter, int32_t FileCell) {
  const QString current = GcText(Stack, FileCell);
  const std::optional<QString> chosen =
      platform::ui::DialogService::OpenFileName(host_.FrameWidget(), GcText(Stack, TitleCell), Filter, 1, current);
  if (!chosen) return 0;
  GcSetText(Stack, FileCell, *chosen);
  return 1;
}

int64_t TLmxGlobalCalls::ChooseFolder(TUserStack& Stack) {
  shell::dialogs::TLmxChooseFolderDialog dialog(host_.FrameWidget());
  dialog.setWindowTitle(GcText(Stack, 2));
  dialog.SetFolder(GcText(Stack, 3));
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return 0;
  QString folder = dialog.GetFolder();
  // The folder is returned with a closing slash, "/data/in" as "/data/in/". An empty folder stays
  // empty, as a lone slash would mean the root.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  GcSetText(Stack, 3, folder);
  return 1;
}

void TLmxGlobalCalls::SetOutputFile(TUserStack& Stack) {
  outputFileName_ = GcName(Stack, 2);
  const int32_t format = GcInt(Stack, 3);
  // Programs count the formats from 1 and the stored value counts from 0: 1 to 4 become 0 to 3.
  // Anything else, a missing argument included, falls back to 0.
  outputFormat_ = format >= 1 && format <= 4 ? format - 1 : 0;
}

int16_t TLmxGlobalCalls::SetPrinter(TUserStack& Stack) {
  QPrinter& printer = host_.Printer();
  const QString name = GcText(Stack, 2);
  // An empty name keeps the current printer and changes only the page settings. An unknown name
  // ends the call before anything is changed.
  if (!name.isEmpty()) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
      return SetHostError(kGlobalCallFailed, QStringLiteral("Der Drucker \"%1\" wurde nicht gefunden.").arg(name));
    // The printer is switched before the page settings are applied, so these go to the new
    // printer. The native format takes it out of PDF output.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
  }
  // For these four values 0, also read from a missing argument, means no change. An orientation of
  // 2 is landscape and any other non-zero value portrait.
  const int32_t orientation = GcInt(Stack, 3);
  const int32_t paper = GcInt(Stack, 4);
  const int32_t width = GcInt(Stack, 5);
  const int32_t length = GcInt(Stack, 6);
  if (orientation != 0)
    printer.setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (paper != 0)
    if (const std::optional<QPageSize::PageSizeId> id = GcPaperSize(paper)) printer.setPageSize(QPageSize(*id));
  // Comes after the paper code so that a custom side replaces that of the paper just set: code 9
  // (A4) with width 1000 and length 0 asks for 100 x 297 mm.
  if (width != 0 || length != 0) {
    // Custom sizes in tenths of a millimetre; the other side stays.
    const QSizeF current = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    const QSizeF size(width != 0 ? width / 10.0 : current.width(), length != 0 ? length / 10.0 : current.height());
    printer.setPageSize(QPageSize(size, QPageSize::Millimeter));
  }
  return 0;
}

void TLmxGlobalCalls::SetKey(const QString& Keys) {
  for (const QChar ch : Keys) {
    // The target is asked for again for each character; once there is none, the remaining
    // characters are dropped.
    QWidget* target = host_.KeyTarget();
    if (target == nullptr) return;
    // Letters and digits are their own keys; other characters go through
    // the key table, and only printable ones carry text.
    const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode()
                                                                 : platform::ui::QtKeyFromVirtualKey(ch.unicode());
    // The text keeps the case that the key code loses: "a" and "A" both send key 65, but with
    // their own text. No shift modifier is sent for capitals.
    const QString text = ch.isPrint() ? QString(ch) : QString();
    // The events are only queued here, and Qt deletes them after delivery. They reach the widget
    // when the event loop next runs, not before this call returns.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  }
}

int16_t TLmxGlobalCalls::ObjectName(TUserStack& Stack, bool Complete) {
  // A missing argument becomes handle 0 and is left to DescribeObject to judge.
  const int64_t handle = Stack.Count() > 2 ? Stack[2].Int64() : 0;
  const std::optional<TLmxObjectInfo> info = host_.DescribeObject(handle);
  if (Complete) {
    // Only the complete name requires a project element; the file name is given for any object the
    // host can describe. On this failure the result is also emptied.
    if (!info || !info->IsElement) {
      GcSetText(Stack, kUserStackResult, {});
      return SetHostError(kGlobalTypeMismatch, QStringLiteral("<unknown type> -> ProjectElement"));
    }
    GcSetText(Stack, kUserStackResult, GcFromAnsi(info->CompleteName));
    return 0;
  }
  if (!info)
    return SetHostError(kGlobalCallFailed, QStringLiteral("Der Ausdruck verweist nicht auf ein gültiges Objekt"));
  GcSetText(Stack, kUserStackResult, GcFromAnsi(info->FileName));
  return 0;
}

int16_t TLmxGlobalCalls::ImportOdbc(TUserStack& Stack) {
  const int32_t tableNumber = GcInt(Stack, 2);
  // Holds the table if the host opens one just for this call. It is declared outside the try block
  // so that both ways out can close it, while a table the host merely lends is never closed here.
  std::unique_ptr<nvx::dataset::TNvxTable> opened;
  nvx::dataset::TNvxTable* table = host_.TableByNumber(tableNumber, opened);
  if (table == nullptr) {
    // Kept for the program to ask; the call itself does not fail.
    hostErrorCode_ = kGlobalCallFailed;
    hostErrorText_ = QStringLiteral("Tabelle \"%1\" nicht gefunden").arg(tableNumber);
    // The program sees -1 as the result and can fetch the text with command 0.
    GcSetInt(Stack, -1);
    return 0;
  }
  try {
    designers::TLmxODBCImport import;
    import.SetDestination(table);
    import.Connect(GcText(Stack, 3).toStdString(), GcText(Stack, 4).toStdString(), GcText(Stack, 5).toStdString());
    import.OpenQuery(GcText(Stack, 6).toStdString());
    // The order is fixed: destination, connection and query have to be set before Execute. If any
    // of these steps throws, the result cell is not written and the exception's text becomes the
    // error.
    GcSetInt(Stack, import.Execute());
  } catch (const std::exception& e) {
    if (opened) opened->Close();
    return SetHostError(kGlobalCallFailed, QString::fromUtf8(e.what()));
  }
  if (opened) opened->Close();
  return 0;
}

void TLmxGlobalCalls::EndProgram() {
  // Set before the abort, so the request is already on record while AbortProgram runs, and stays
  // so if that call does not return normally.
  endRequested_ = true;
  host_.AbortProgram();
}

} // namespace shell::frame
