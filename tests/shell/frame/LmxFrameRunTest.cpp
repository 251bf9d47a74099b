// Compiling and running from the frame, offscreen over the sample project:
// the program built only when a source (or the project file) is newer, a
// paused program offered to stop instead of a build, a job over a caller's
// marked records, one preview window per job, reports and jobs to text files
// and PDF, and a job that fails at run time.
#include "shell/frame/LmxFrameRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFontDialog>
#include <QListWidget>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTreeWidget>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "examples/sample/SampleProject.h"
#include "examples/sample/SampleReport.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "forms/reporting/LmxReportPreviewFrm.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxJobFrm.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/FileContent.h"

namespace frameruntest {

namespace fs = std::filesystem;

constexpr const char* kJobName = "Kunden.Kundenliste";
constexpr const char* kReportName = "Kunden.Kundenbericht";

// What the frame does not hold itself: a scripting host on its database and
// a printer that writes a PDF file.
struct TRunResources {
  TNvxEasyScripting ScriptingHost;
  QPrinter PdfPrinter{QPrinter::HighResolution};
};

// The frame's side of the runner over the test's resources.
class TFrameRunHost : private TRunResources, public TLmxFrameRunHost {
public:
  TFrameRunHost(TLmxFrame& Frame, const std::string& Pdf)
      : TLmxFrameRunHost(Frame, TRunResources::ScriptingHost, TRunResources::PdfPrinter) {
    shellpdf::SetUpPdfPrinter(PdfPrinter, Pdf);
    ScriptingHost.DatabaseName = Frame.ProjectDb().DatabaseName();
    ScriptingHost.Open();
  }
  ~TFrameRunHost() override { ScriptingHost.Close(); }
};

class FrameRunTest : public ::testing::Test {
protected:
  FrameRunTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  ~FrameRunTest() override {
    runner_.reset();
    callerTable_.reset();
    host_.reset(); // the session's compiler goes before the session
    NvxEasyFreeAllCompilers();
    frame_.reset();
    NvxStopSystemClasses();
    NvxResetUiPump();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
    ASSERT_TRUE(frame_->OpenProject(NvxUtf8ToAnsi(File(nvxsample::kProjectFileName)), "", 0));
    host_ = std::make_unique<TFrameRunHost>(*frame_, Pdf());
    runner_ = std::make_unique<TLmxFrameRunner>(*host_);
  }

  std::string Folder() const { return dir_.File("Beispiel"); }
  std::string File(const std::string& Name) const { return Folder() + "/" + Name; }
  std::string Program() const { return File("Beispiel.prg"); }
  std::string Pdf() const { return dir_.File("ausgabe.pdf"); }
  nvx::dataset::TNvxTable& Customers() const { return *frame_->Tables()[0]; }
  TLmxProjectJob& Job() const {
    return dynamic_cast<TLmxProjectJob&>(*frame_->Project()->FindElementByQualifiedName(kJobName));
  }

  static void SetTime(const std::string& Path, fs::file_time_type Time) { fs::last_write_time(Path, Time); }

  // Every file the program is built from (that exists), and the project file.
  std::vector<std::string> Sources() const {
    std::vector<std::string> files{File(nvxsample::kProjectFileName)};
    for (const char* name : {"Kunden-Modul.mod", "Kunden-Datenbankjob.job"}) files.push_back(File(name));
    for (const auto& entry : fs::directory_iterator(Folder()))
      if (entry.path().extension() == ".mod" || entry.path().extension() == ".job") files.push_back(entry.path().string());
    return files;
  }

  // A caller module over a table of its own on the customers, with these
  // records marked, in marked order (as a data window's).
  void MarkCustomers(const std::vector<int32_t>& Records) {
    callerTable_ = std::make_unique<nvx::dataset::TNvxTable>();
    callerTable_->SetDatabaseName(Customers().DatabaseName());
    callerTable_->SetTableName(Customers().TableName());
    callerTable_->Open();
    const int16_t cursor = callerTable_->CursorHandle();
    ASSERT_EQ(NvxCursorAddMarks(cursor, Records.data(), static_cast<int32_t>(Records.size())), 0);
    ASSERT_EQ(NvxCursorSetIndex(cursor, "Markierung", 1), 0);
    caller_.Scripting = &host_->Scripting();
    caller_.PrimaryTable = callerTable_.get();
    caller_.TableHandles = {cursor};
  }

  // The caller's marks in list order, and whether it is in marked order.
  std::pair<std::vector<int32_t>, bool> CallerMarks() {
    const int16_t cursor = callerTable_->CursorHandle();
    char order[64] = {};
    EXPECT_EQ(NvxCursorGetAccessPathName(cursor, order, sizeof(order) - 1), 0);
    // Out of marked order the marks come back from the path, as they were.
    EXPECT_EQ(NvxCursorSetIndex(cursor, "Nummer", 1), 0);
    std::vector<int32_t> marks(16);
    marks.resize(static_cast<size_t>(NvxCursorGetMarks(cursor, marks.data(), 16)));
    EXPECT_EQ(NvxCursorSetIndex(cursor, "Markierung", 1), 0);
    return {marks, std::string(order) == "Markierung"};
  }

  // The line the job prints for a customer record (code page 1252).
  std::string JobLine(int32_t Record) {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName(Customers().DatabaseName());
    table->SetTableName(Customers().TableName());
    table->Open();
    table->GotoRecordNumber(Record);
    const auto text = [&](const char* Field) { return table->FieldByName(Field).AsString(); };
    return text("Name") + ", " + text("Vorname") + " in " + text("Ort");
  }

  // The last line of the frame's hints page.
  QString LastHint() const {
    const QStringList lines = frame_->HintsEdit().toPlainText().split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.back();
  }

  // The frame's own runner and scripting host, alone: one host is active at
  // a time, and the fixture's shares the session.
  TNvxEasyScripting& UseFramesScripting() {
    runner_.reset();
    host_.reset();
    TNvxEasyScripting& scripting = frame_->ScriptingHost();
    scripting.Close();
    scripting.Open();
    return scripting;
  }

  std::string RecordsText() const {
    std::string text;
    for (const auto& record : driver_.Records())
      text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
    return text;
  }

  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
  std::unique_ptr<TFrameRunHost> host_;
  std::unique_ptr<TLmxFrameRunner> runner_;
  TNvxEasyModule caller_;
  std::unique_ptr<nvx::dataset::TNvxTable> callerTable_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST(ProgramFileName, TheProjectsFolderAndBaseNameWithPrg) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/Beispiel.nvx", "/p/Beispiel.prg"}, {"/p.d/Projekt", "/p.d/Projekt.prg"}, {"", ""}, {"a.b.nvx", "a.b.prg"}};
  for (const auto& [project, program] : cases) EXPECT_EQ(LmxProgramFileName(project), program) << project;
}

// Built when a source or the project file is newer than the program, or
// when forced; else the program stays as it is (its time unchanged).
TEST_F(FrameRunTest, TheProgramIsBuiltOnlyWhenASourceIsNewer) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  ASSERT_TRUE(fs::exists(Program())) << "no program yet: built";
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* Name;
    const char* Touched; // newer than the program; null: none
    bool Forced;
    bool Builds;
  };
  const Case cases[] = {
      {"all older", nullptr, false, false},
      {"module touched", "Kunden-Modul.mod", false, true},
      {"job touched", "Kunden-Datenbankjob.job", false, true},
      {"project file newer", nvxsample::kProjectFileName, false, true},
      {"forced", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& source : Sources()) SetTime(source, now - std::chrono::hours(2));
    const auto programTime = now - std::chrono::hours(1);
    SetTime(Program(), programTime);
    if (c.Touched != nullptr) SetTime(File(c.Touched), now - std::chrono::minutes(30));
    frame_->ClearHints();
    EXPECT_TRUE(runner_->CompileApplication(c.Forced)) << RecordsText();
    EXPECT_EQ(fs::last_write_time(Program()) != programTime, c.Builds);
    EXPECT_EQ(LastHint() == "Compiliervorgang erfolgreich", c.Builds);
  }
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// With a program paused in the debugger, building asks to stop it and builds
// nothing, whatever the answer.
TEST_F(FrameRunTest, APausedProgramIsOfferedToStopInsteadOfABuild) {
  ASSERT_TRUE(runner_->CompileApplication(false));
  TNvxDebugger& debugger = EasyGetCompiler(host_->Scripting().SessionHandle())->Debugger();
  struct Case {
    int Answer;
    uint8_t Command;
  };
  const Case cases[] = {{platform::ui::IdCancel, NvxDebugCommand::None}, {platform::ui::IdOk, NvxDebugCommand::Stop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    const auto programTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    SetTime(Program(), programTime);
    SetTime(File("Kunden-Modul.mod"), programTime + std::chrono::minutes(10));
    debugger.Give(NvxDebugCommand::None);
    driver_.AnswerMessage(c.Answer);
    bool built = true;
    host_->Scripting().OnDebugPaused = [&](TNvxEasyScripting&) { built = runner_->CompileApplication(false); };
    host_->Scripting().OnDebugMessageLoop = [](TNvxEasyScripting&) {};
    host_->Scripting().DebugPaused(1);
    EXPECT_FALSE(built) << "the program is out of date and stays so";
    EXPECT_EQ(fs::last_write_time(Program()), programTime);
    ASSERT_FALSE(driver_.Records().empty());
    EXPECT_EQ(driver_.Records().back().Caption, "Information");
    EXPECT_EQ(driver_.Records().back().Text, QString::fromUtf8(kLmxMsgStopDebugging));
    EXPECT_EQ(debugger.Command(), c.Command);
  }
  EXPECT_EQ(driver_.Unanswered(), 0);
}

// A job a program starts runs over the program's marked records, in marked
// order; the program's table is back in marked order with its marks.
TEST_F(FrameRunTest, AJobOverTheCallersMarksPrintsExactlyThose) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  const std::vector<int32_t> marked{7, 3, 12};
  MarkCustomers(marked);
  runner_->OutputFileName = NvxUtf8ToAnsi(dir_.File("liste.txt"));
  runner_->OutputFormat = 2;
  runner_->RunElement(kJobName, &caller_, false, kLmxDestinationFile);
  std::string expected = "\r\nKundenliste\r\n";
  for (int32_t record : marked) expected += JobLine(record) + "\r\n";
  expected += "Ende der Liste";
  EXPECT_EQ(nvxtest::ReadText(dir_.File("liste.txt")), expected);
  EXPECT_EQ(CallerMarks(), std::make_pair(marked, true)) << "the caller is back in marked order with its marks";
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

TEST_F(FrameRunTest, TheSameJobTwiceToThePreviewUsesOneWindow) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  const auto previews = [this] {
    std::vector<TLmxJobPreviewForm*> found;
    for (int i = 0; i < frame_->ChildCount(); ++i)
      if (auto* preview = dynamic_cast<TLmxJobPreviewForm*>(frame_->Child(i))) found.push_back(preview);
    return found;
  };
  runner_->RunElement(kJobName, nullptr, false, kLmxDestinationPreview);
  ASSERT_EQ(previews().size(), 1u) << RecordsText();
  TLmxJobPreviewForm* first = previews()[0];
  const int32_t pages = first->Renderer().PageCount();
  EXPECT_GT(pages, 0);
  EXPECT_EQ(first->ElementName, kJobName);
  runner_->RunElement(kJobName, nullptr, false, kLmxDestinationPreview);
  ASSERT_EQ(previews().size(), 1u);
  EXPECT_EQ(previews()[0], first);
  EXPECT_EQ(first->Renderer().PageCount(), pages) << "the pages of the second run, not both";
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// A job that fails at run time answers false; design mode shows the error
// dialog and a hint, user mode a plain message.
TEST_F(FrameRunTest, AJobFailingAtRunTimeAnswersFalse) {
  nvxtest::WriteText(File("Kunden-Datenbankjob.job"), "Vorher\n!n = 1 div 0\nNachher\n");
  ASSERT_TRUE(runner_->CompileApplication(true)) << RecordsText();
  struct Case {
    uint8_t Level;
    platform::ui::TModalRequestKind Shown;
    const char* Caption;
    bool Hint;
  };
  const Case cases[] = {{0, platform::ui::TModalRequestKind::Dialog, "Laufzeitfehler", true},
                        {1, platform::ui::TModalRequestKind::Message, "Fehler", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Level);
    frame_->SetUserMode(c.Level);
    frame_->ClearHints();
    if (c.Shown == platform::ui::TModalRequestKind::Dialog)
      driver_.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); });
    else
      driver_.AnswerMessage(platform::ui::IdOk);
    runner_->OutputFileName = NvxUtf8ToAnsi(dir_.File("fehler.txt"));
    runner_->OutputFormat = 2;
    ThvFileRenderer file;
    file.FileName = dir_.File("fehler.txt");
    EXPECT_FALSE(runner_->RunJob(Job(), &file, false, nullptr));
    ASSERT_FALSE(driver_.Records().empty());
    EXPECT_EQ(driver_.Records().back().Kind, c.Shown);
    EXPECT_TRUE(driver_.Records().back().Caption.startsWith(QString::fromUtf8(c.Caption)))
        << driver_.Records().back().Caption.toStdString();
    EXPECT_EQ(LastHint().startsWith("Laufzeitfehler: "), c.Hint) << LastHint().toStdString();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << RecordsText();
}

// A job names its own table's fields alone (by name or number) even where
// another table has fields of those names: a new job's template does.
TEST_F(FrameRunTest, AJobsFieldsAreItsOwnTablesFirst) {
  nvxtest::WriteText(File("Kunden-Datenbankjob.job"), ".DATEN\r\nDaten: $1 $2 $Nr\r\n");
  ASSERT_TRUE(runner_->CompileApplication(true)) << RecordsText();
  ThvFileRenderer file;
  file.FileName = dir_.File("felder.txt");
  runner_->OutputFormat = 2;
  EXPECT_TRUE(runner_->RunJob(Job(), &file, false, nullptr)) << RecordsText();
  EXPECT_NE(nvxtest::ReadText(file.FileName).find("Daten: 1 "), std::string::npos) << nvxtest::ReadText(file.FileName);
}

// A module that does not compile: false, the error dialog ("Fehler beim
// Übersetzen") and the hint naming the file and line.
TEST_F(FrameRunTest, ACompileErrorIsShownAndAnswersFalse) {
  nvxtest::WriteText(File("Kunden-Modul.mod"), "procedure Kaputt\nreturn (1 +\nendproc\n");
  driver_.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); });
  EXPECT_FALSE(runner_->CompileApplication(true));
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_TRUE(driver_.Records()[0].Caption.startsWith(QString::fromUtf8("Fehler beim Übersetzen")))
      << driver_.Records()[0].Caption.toStdString();
  EXPECT_TRUE(LastHint().startsWith("Fehler beim Compilieren von Kunden-Modul.mod in Zeile "))
      << LastHint().toStdString();
  EXPECT_EQ(frame_->DebuggerPages().tabText(frame_->DebuggerPages().currentIndex()), "Hinweise");
}

// A report to a file: OutputFormat 1 writes DOS text (code page 850, "ä" is
// 0x84), 2 Windows text (0xE4), 3 HTML.
TEST_F(FrameRunTest, AReportToAFileTakesTheOutputFormat) {
  struct Case {
    int32_t Format;
    char Umlaut;
    char NotThere;
    const char* Contains;
  };
  const Case cases[] = {{1, '\x84', '\xE4', "Kunden"}, {2, '\xE4', '\x84', "Kunden"}, {3, '\0', '\0', "<html"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    const std::string file = dir_.File("bericht" + std::to_string(c.Format) + ".out");
    runner_->OutputFileName = NvxUtf8ToAnsi(file);
    runner_->OutputFormat = c.Format;
    runner_->RunElement(kReportName, nullptr, false, kLmxDestinationFile);
    const std::string text = nvxtest::ReadText(file);
    EXPECT_NE(text.find(c.Contains), std::string::npos) << text.substr(0, 300);
    if (c.Umlaut != '\0') {
      EXPECT_NE(text.find(c.Umlaut), std::string::npos);
      EXPECT_EQ(text.find(c.NotThere), std::string::npos);
      EXPECT_EQ(text.find('\xC3'), std::string::npos) << "no UTF-8";
    }
  }
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// A job to a file: OutputFormat 1 DOS text ("ä" 0x84), 2 Windows text
// (0xE4), 3 an HTML file of the job's own.
TEST_F(FrameRunTest, AJobToAFileTakesTheOutputFormat) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  struct Case {
    int32_t Format;
    char Umlaut;
    char NotThere;
    const char* Contains;
  };
  const Case cases[] = {{1, '\x84', '\xE4', "Ende der Liste"}, {2, '\xE4', '\x84', "Ende der Liste"}, {3, '\0', '\0', "<"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    const std::string file = dir_.File("job" + std::to_string(c.Format) + ".out");
    runner_->OutputFileName = NvxUtf8ToAnsi(file);
    runner_->OutputFormat = c.Format;
    runner_->RunElement(kJobName, nullptr, false, kLmxDestinationFile);
    const std::string text = nvxtest::ReadText(file);
    EXPECT_NE(text.find(c.Contains), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("Kundenliste"), std::string::npos) << text.substr(0, 300);
    if (c.Umlaut != '\0') {
      EXPECT_NE(text.find(c.Umlaut), std::string::npos);
      EXPECT_EQ(text.find(c.NotThere), std::string::npos);
    }
  }
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// A job to an HTML file writes its page file whether it runs or is debugged;
// after the debugged run the program is stopped and the debugger idle.
TEST_F(FrameRunTest, ADebuggedJobKeepsItsOutputFileAndFormat) {
  ASSERT_TRUE(runner_->CompileApplication(true)) << RecordsText();
  auto* job = dynamic_cast<TLmxProjectJob*>(frame_->Project()->FindElementByQualifiedName(kJobName));
  ASSERT_NE(job, nullptr);
  // A debugged run pauses before its first line: it goes on at once.
  host_->Scripting().OnDebugPaused = [](TNvxEasyScripting& Host) { Host.DebugContinue(); };
  host_->Scripting().OnDebugMessageLoop = [](TNvxEasyScripting&) {};
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debugged" : "run");
    const std::string file = dir_.File(debug ? "debugged.htm" : "run.htm");
    {
      ThvFileRenderer renderer("JobFile");
      renderer.FileName = file;
      renderer.FileFormat = kLmxOutputHtml;
      EXPECT_TRUE(runner_->RunJob(*job, &renderer, debug, nullptr)) << RecordsText();
    }
    const std::string text = nvxtest::ReadText(file);
    EXPECT_NE(text.find('<'), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("Kundenliste"), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(host_->Scripting().DebugState(), TEasyDebugState::edsNone);
    EXPECT_FALSE(frame_->DebuggerActive());
  }
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// A report a program starts over its marked records (no selection of its
// own) lists exactly those; the program's table keeps its marks and order.
TEST_F(FrameRunTest, AReportOverTheCallersMarksListsExactlyThose) {
  const std::vector<int32_t> marked{7, 3, 12};
  MarkCustomers(marked);
  runner_->OutputFileName = NvxUtf8ToAnsi(dir_.File("bericht.txt"));
  runner_->OutputFormat = 2;
  runner_->RunElement(kReportName, &caller_, false, kLmxDestinationFile);
  const std::string text = nvxtest::ReadText(dir_.File("bericht.txt"));
  std::vector<std::string> names;
  for (const int32_t record : marked) names.push_back(JobLine(record).substr(0, JobLine(record).find(',')));
  size_t rows = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++rows;
  for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_LT(rows, 20u) << "three customers, not all: " << text.substr(0, 400);
  EXPECT_EQ(CallerMarks(), std::make_pair(marked, true));
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// A job and a report printed on a printer that writes PDF list their rows.
TEST_F(FrameRunTest, AJobAndAReportToPdfListTheirRows) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  runner_->RunElement(kJobName, nullptr, false, kLmxDestinationPrinter);
  const std::string jobText = shellpdf::PdfText(Pdf());
  size_t at = jobText.find("Kundenliste");
  ASSERT_NE(at, std::string::npos) << jobText.substr(0, 300);
  for (int32_t record = 1; record <= 5; ++record) {
    const std::string line = NvxAnsiToUtf8(JobLine(record));
    const size_t next = jobText.find(line, at);
    ASSERT_NE(next, std::string::npos) << line;
    at = next + line.size();
  }
  fs::remove(Pdf());
  runner_->RunElement(kReportName, nullptr, false, kLmxDestinationPrinter);
  const std::string reportText = shellpdf::PdfText(Pdf());
  for (int32_t record = 1; record <= 3; ++record) {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName(Customers().DatabaseName());
    table->SetTableName(Customers().TableName());
    table->Open();
    table->GotoRecordNumber(record);
    const std::string name = NvxAnsiToUtf8(table->FieldByName("Name").AsString());
    EXPECT_NE(reportText.find(name), std::string::npos) << name;
  }
  EXPECT_NE(reportText.find("Seite 1 von"), std::string::npos) << reportText.substr(0, 300);
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// Where no printer exists and no file was chosen, a print-out asks for its
// file; a print-out the user names no file for prints nothing.
TEST_F(FrameRunTest, APrintOutWithoutAFileAsksForOne) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  host_->Printer().setOutputFileName(QString());
  host_->Printer().setOutputFormat(QPrinter::PdfFormat);
  const std::string chosen = dir_.File("liste.pdf");
  driver_.AnswerSaveFile(QString::fromStdString(chosen));
  runner_->RunElement(kJobName, nullptr, false, kLmxDestinationPrinter);
  EXPECT_NE(shellpdf::PdfText(chosen).find("Kundenliste"), std::string::npos);
  driver_.AnswerSaveFile(std::nullopt);
  runner_->RunElement(kReportName, nullptr, false, kLmxDestinationPrinter);
  ASSERT_EQ(driver_.Records().size(), 2u) << RecordsText();
  EXPECT_EQ(driver_.Records()[1].Kind, platform::ui::TModalRequestKind::SaveFile);
  EXPECT_TRUE(host_->Printer().outputFileName().isEmpty());
}

// The same report twice to the preview uses one window; a report that cannot
// be read leaves no preview window behind.
TEST_F(FrameRunTest, ReportPreviewsAreReusedAndAFailedOneCloses) {
  const auto previews = [this] {
    int count = 0;
    for (int i = 0; i < frame_->ChildCount(); ++i)
      if (dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(frame_->Child(i)) != nullptr) ++count;
    return count;
  };
  for (int run = 0; run < 2; ++run) runner_->RunElement(kReportName, nullptr, false, kLmxDestinationPreview);
  EXPECT_EQ(previews(), 1);
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
  for (int i = frame_->ChildCount() - 1; i >= 0; --i) frame_->CloseWindow(*frame_->Child(i));

  nvxtest::WriteText(File(nvxsample::kReportFileName), "kein Bericht");
  driver_.AnswerMessage(platform::ui::IdOk);
  runner_->RunElement(kReportName, nullptr, false, kLmxDestinationPreview);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(previews(), 0);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_TRUE(driver_.Records()[0].Text.startsWith(QString::fromUtf8("Fehler beim Ausführen des Berichts: \r\r")));
}

// A macro of a module bound to its form runs only with the form open: the
// form is offered, and when its window cannot be had the user is told so
// instead of the macro running without it.
TEST_F(FrameRunTest, AFormMacroWithoutItsWindowIsRefused) {
  auto& form = dynamic_cast<TLmxProjectForm&>(*frame_->Project()->FindElementByQualifiedName("Kunden.Kundenformular"));
  form.Module().FileName = NvxUtf8ToAnsi(File("Formularmakros.mod"));
  nvxtest::WriteText(File("Formularmakros.mod"), "procedure Hallo\nendproc\n");
  ASSERT_TRUE(runner_->CompileApplication(true)) << RecordsText();
  form.SetUsage(form.Usage() | fuFormContext);
  nvxtest::WriteText(NvxAnsiToUtf8(form.FileName), "kein Formular"); // its window cannot open
  struct Case {
    int Answer;
    bool Refused;
  };
  const Case cases[] = {{platform::ui::IdNo, false}, {platform::ui::IdYes, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    const size_t before = driver_.Records().size();
    driver_.AnswerDialog([](QDialog& Dialog) {
      auto& macros = dynamic_cast<shell::dialogs::TLmxProcedureDialog&>(Dialog);
      macros.ProcedureListBox->setCurrentRow(0);
      return shell::dialogs::kMacroRun;
    });
    driver_.AnswerMessage(c.Answer);
    if (c.Refused) {
      driver_.AnswerMessage(platform::ui::IdOk); // the frame's error about the form file
      driver_.AnswerMessage(platform::ui::IdOk);
    }
    runner_->ChooseAndRunProcedure(form.Module());
    ASSERT_GE(driver_.Records().size(), before + 2) << RecordsText();
    EXPECT_TRUE(driver_.Records()[before + 1].Text.startsWith(
        QString::fromUtf8("Makros aus Formularmodulen mit der Option FormularbezogeneMakros")));
    const platform::ui::TModalRecord& last = driver_.Records().back();
    EXPECT_EQ(last.Caption == "Information" && last.Text == QString::fromUtf8(kLmxMsgNoDataWindow), c.Refused)
        << RecordsText();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << RecordsText();
}

// The job window on the runner: Yes to the close question of a job that does
// not compile saves the text, shows the error and keeps the window open; once
// it compiles, the preview shows the job.
TEST_F(FrameRunTest, AJobWindowThatDoesNotCompileStaysOpenWithItsTextSaved) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  QPointer<TLmxJobForm> window = new TLmxJobForm;
  window->ElementName = kJobName;
  window->JobName = "Kundenliste";
  window->SetFileName(NvxUtf8ToAnsi(File("Kunden-Datenbankjob.job")));
  window->SetScripting(&host_->Scripting());
  window->Load();
  runner_->ConnectJobWindow(*window);
  frame_->RegisterChildWindow(*window);
  const QString good = window->Editor().Text();
  const QString broken = good + QStringLiteral("$(Kunden.Nr +)\n");
  window->Editor().SetText(broken);
  window->Editor().SetModified(true);
  driver_.AnswerMessage(platform::ui::IdYes);
  driver_.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); }); // the compile error
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull()) << RecordsText();
  EXPECT_NE(nvxtest::ReadText(File("Kunden-Datenbankjob.job")).find("$(Kunden.Nr +)"), std::string::npos) << "saved";
  EXPECT_FALSE(window->Compiled());
  ASSERT_EQ(driver_.Records().size(), 2u) << RecordsText();
  EXPECT_TRUE(driver_.Records()[1].Caption.startsWith(QString::fromUtf8("Fehler beim Übersetzen"))) << RecordsText();
  EXPECT_EQ(window->Editor().CaretLine(), broken.count(u'\n')) << "the editor shows the error's line";

  window->Editor().SetText(good);
  window->Editor().SetModified(true);
  window->Actions().FindByName("PreviewAct")->trigger();
  EXPECT_TRUE(window->Compiled()) << RecordsText();
  EXPECT_FALSE(window->Editor().Modified()) << "saved before the build";
  TLmxStandardForm* preview = frame_->FindElementWindow(kJobName, kLmxJobKind, 0);
  ASSERT_NE(preview, nullptr);
  EXPECT_GT(dynamic_cast<TLmxJobPreviewForm&>(*preview).Renderer().PageCount(), 0);
  EXPECT_EQ(driver_.Unanswered(), 0) << RecordsText();
}

// The used modules: the other families' modules (not for a window), the
// family's further modules, its table module (the first), the form's module.
TEST_F(FrameRunTest, UsedModulesComeInFamilyOrder) {
  TLmxProject& project = *frame_->Project();
  const auto addModule = [&](const char* Family, const char* File) {
    auto module = std::make_unique<TLmxProjectModule>(project.FindFamily(Family));
    module->Name = File;
    module->FileName = NvxUtf8ToAnsi(File + std::string(".mod"));
    project.FindFamily(Family)->AddElement(std::move(module));
  };
  addModule("Kunden", "Kunden-Zusatz");
  addModule("Rechnungen", "Rechnungen-Modul");
  auto& form = dynamic_cast<TLmxProjectForm&>(*project.FindElementByQualifiedName("Kunden.Kundenformular"));
  form.Module().FileName = NvxUtf8ToAnsi(File("Formularmakros.mod"));
  TNvxEasyModule module;
  module.FileName = "/irgendwo/Eigenes.mod";
  struct Case {
    const char* Name;
    bool ForWindow;
    const char* Units;
  };
  const Case cases[] = {
      {"Kunden", false, "Rechnungen-Modul,Kunden-Zusatz,Kunden-Modul"},
      {"kunden", true, "Kunden-Zusatz,Kunden-Modul"},
      {"Kunden.Kundenformular", true, "Kunden-Zusatz,Kunden-Modul,Formularmakros"},
      {"Rechnungen", false, "Kunden-Modul,Kunden-Zusatz,Rechnungen-Modul"},
      {"Unbekannt", false, "Eigenes"},
  };
  for (const Case& c : cases) EXPECT_EQ(runner_->ModuleUnits(c.Name, module, c.ForWindow), c.Units) << c.Name;
}

// Without a program the run request of a module editor offers the module's
// procedures; the debugger's commands reach a paused program.
TEST_F(FrameRunTest, DebuggerCommandsReachAPausedProgram) {
  ASSERT_TRUE(runner_->CompileApplication(false)) << RecordsText();
  TNvxDebugger& debugger = EasyGetCompiler(host_->Scripting().SessionHandle())->Debugger();
  debugger.Give(NvxDebugCommand::None);
  driver_.AnswerDialog([](QDialog& Dialog) {
    EXPECT_NE(dynamic_cast<shell::dialogs::TLmxProcedureDialog*>(&Dialog), nullptr);
    return shell::dialogs::kMacroCancel;
  });
  runner_->RunModuleFile(NvxUtf8ToAnsi(File("Kunden-Modul.mod")));
  ASSERT_EQ(driver_.Records().size(), 1u) << "no program: the procedures are offered";
  EXPECT_EQ(debugger.Command(), NvxDebugCommand::None);
  EXPECT_EQ(driver_.Unanswered(), 0) << RecordsText();

  struct Case {
    const char* Name;
    std::function<void()> Command;
    uint8_t Given;
  };
  const Case cases[] = {
      {"continue", [this] { runner_->DebugContinue(); }, NvxDebugCommand::Continue},
      {"module editor's run", [this] { runner_->RunModuleFile(NvxUtf8ToAnsi(File("Kunden-Modul.mod"))); },
       NvxDebugCommand::Continue},
      {"step over", [this] { runner_->DebugStep(false, nullptr, {}); }, NvxDebugCommand::StepOver},
      {"trace into", [this] { runner_->DebugStep(true, nullptr, {}); }, NvxDebugCommand::TraceInto},
      {"reset", [this] { runner_->DebugReset(); }, NvxDebugCommand::Stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    debugger.Give(NvxDebugCommand::None);
    host_->Scripting().OnDebugPaused = [&](TNvxEasyScripting&) { c.Command(); };
    host_->Scripting().OnDebugMessageLoop = [](TNvxEasyScripting&) {};
    host_->Scripting().DebugPaused(1);
    EXPECT_EQ(debugger.Command(), c.Given);
  }
  EXPECT_EQ(driver_.Records().size(), 1u) << "nothing more asked: " << RecordsText();
}

// A job debugged from its window stops at a breakpoint: the window's editor
// shows the line, the page "Lokale Variablen" the job's variables; continued,
// the job fills its preview.
TEST_F(FrameRunTest, ADebuggedJobPausesAtItsBreakpoint) {
  nvxtest::WriteText(File("Kunden-Datenbankjob.job"), "!zahl = 41\n!zahl = zahl + 1\nWert $zahl\n");
  ASSERT_TRUE(runner_->CompileApplication(true)) << RecordsText();
  auto* window = new TLmxJobForm;
  window->ElementName = kJobName;
  window->SetFileName(NvxUtf8ToAnsi(File("Kunden-Datenbankjob.job")));
  window->SetScripting(&host_->Scripting());
  window->Load();
  runner_->ConnectJobWindow(*window);
  frame_->RegisterChildWindow(*window);
  TNvxEasyScripting& scripting = host_->Scripting();
  scripting.AddBreakpoint(window->FileName(), 2);
  std::vector<int> activeLines;
  QStringList variables; // at the breakpoint
  bool pageShown = false;
  scripting.OnDebugPaused = [&](TNvxEasyScripting& Host) {
    runner_->DebugPaused();
    activeLines.push_back(window->Editor().ActiveLine());
    auto* list = frame_->findChild<QTreeWidget*>("LocalVariablesListView");
    variables.clear();
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
      variables << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
    pageShown = frame_->DebuggerActive();
    Host.DebugContinue();
  };
  scripting.OnDebugMessageLoop = [](TNvxEasyScripting&) {};
  window->Actions().FindByName("DebugAct")->trigger();
  ASSERT_FALSE(activeLines.empty());
  EXPECT_EQ(activeLines.back(), 2) << "the breakpoint's line";
  EXPECT_TRUE(variables.contains("zahl=41")) << variables.join(", ").toStdString();
  EXPECT_TRUE(pageShown);
  EXPECT_FALSE(frame_->DebuggerActive()) << "hidden again after the run";
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
  auto* preview = dynamic_cast<TLmxJobPreviewForm*>(frame_->FindElementWindow(kJobName, kLmxJobKind, 0));
  ASSERT_NE(preview, nullptr) << RecordsText();
  EXPECT_EQ(preview->Renderer().PageCount(), 1) << "the debugged run drew into the preview";
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// The frame's own scripting host follows a paused program: the job's editor
// shows the line (its window opened when it was not open, else brought
// forward) and the page "Lokale Variablen" the variables.
TEST_F(FrameRunTest, APausedProgramShowsItsLineAndVariablesInTheFrame) {
  nvxtest::WriteText(File("Kunden-Datenbankjob.job"), "!zahl = 41\n!zahl = zahl + 1\nWert $zahl\n");
  const std::string jobFile = NvxUtf8ToAnsi(File("Kunden-Datenbankjob.job"));
  TNvxEasyScripting& scripting = UseFramesScripting();
  TLmxFrameRunner& runner = frame_->Runner();
  ASSERT_TRUE(runner.CompileApplication(true)) << RecordsText();
  scripting.AddBreakpoint(jobFile, 2);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "editor open" : "editor not open");
    TLmxJobForm* given = nullptr;
    if (open) {
      given = new TLmxJobForm;
      given->ElementName = kJobName;
      given->SetFileName(jobFile);
      given->Load();
      frame_->RegisterChildWindow(*given);
    }
    struct TPause {
      int At = 0;
      TLmxJobForm* Shown = nullptr;
      int Line = 0;
      bool Active = false;
      QStringList Variables;
      bool PageShown = false;
    };
    std::vector<TPause> pauses;
    // After the frame's pause handler: what the frame shows, then go on (the
    // loop runs more than once per pause).
    scripting.OnDebugMessageLoop = [&](TNvxEasyScripting& Host) {
      if (!pauses.empty() && pauses.back().At == Host.CurrentLineNo()) return;
      TPause pause;
      pause.At = Host.CurrentLineNo();
      for (int i = 0; i < frame_->ChildCount(); ++i)
        if (auto* job = dynamic_cast<TLmxJobForm*>(frame_->Child(i)); job != nullptr && job->FileName() == jobFile)
          pause.Shown = job;
      if (pause.Shown != nullptr) {
        pause.Line = pause.Shown->Editor().ActiveLine();
        pause.Active = frame_->ActiveChild() == pause.Shown;
      }
      auto* list = frame_->findChild<QTreeWidget*>("LocalVariablesListView");
      for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
        pause.Variables << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
      pause.PageShown = frame_->DebuggerActive();
      pauses.push_back(pause);
      Host.DebugContinue();
    };
    ThvFileRenderer renderer("JobFile");
    renderer.FileName = dir_.File("debugged.txt");
    EXPECT_TRUE(runner.RunJob(Job(), &renderer, true, nullptr)) << RecordsText();
    ASSERT_EQ(pauses.size(), 2u) << "at the first line and at the breakpoint";
    const TPause& at = pauses.back();
    ASSERT_NE(at.Shown, nullptr) << "the job's editor shows the line";
    if (open) {
      EXPECT_EQ(at.Shown, given) << "the open editor, no second window";
    }
    EXPECT_EQ(at.Line, 2);
    EXPECT_TRUE(at.Active) << "brought forward";
    EXPECT_TRUE(at.Variables.contains("zahl=41")) << at.Variables.join(", ").toStdString();
    EXPECT_TRUE(at.PageShown);
    EXPECT_FALSE(frame_->DebuggerActive()) << "hidden again after the run";
    EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
    EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
    frame_->CloseWindow(*at.Shown);
  }
}

// A paused module opens its module editor at the line.
TEST_F(FrameRunTest, APausedModuleShowsItsLineInItsEditor) {
  nvxtest::WriteText(File("Kunden-Modul.mod"), "vardef zahl: Integer\nzahl := 41\nzahl := zahl + 1\n");
  const std::string moduleFile = NvxUtf8ToAnsi(File("Kunden-Modul.mod"));
  TNvxEasyScripting& scripting = UseFramesScripting();
  ASSERT_TRUE(frame_->Runner().CompileApplication(true)) << RecordsText();
  scripting.AddBreakpoint(moduleFile, 3);
  std::vector<int> lines; // the editor's active line per pause
  QStringList variables;
  int pausedAt = 0;
  scripting.OnDebugMessageLoop = [&](TNvxEasyScripting& Host) {
    if (Host.CurrentLineNo() == pausedAt) return; // once per pause
    pausedAt = Host.CurrentLineNo();
    auto* editor = dynamic_cast<designers::TLmxModuleForm*>(frame_->ActiveChild());
    lines.push_back(editor != nullptr && editor->FileName() == moduleFile ? editor->Editor().ActiveLine() : 0);
    auto* list = frame_->findChild<QTreeWidget*>("LocalVariablesListView");
    variables.clear();
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
      variables << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
    Host.DebugContinue();
  };
  TNvxEasyModule module;
  module.Scripting = &scripting;
  module.FileName = moduleFile;
  module.PrimaryTable = &Customers();
  module.TableHandles = {Customers().CursorHandle()};
  EXPECT_NO_THROW(module.RunProcedure(1, dir_.File("modul.txt"), false, true));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), 3) << "the module's editor, at the breakpoint";
  EXPECT_TRUE(variables.contains("zahl=41")) << variables.join(", ").toStdString();
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// Closing the frame while a program is paused stops the program without a
// run-time error; the frame closes once the run has returned.
TEST_F(FrameRunTest, ClosingTheFrameStopsAPausedProgramAndClosesAfterIt) {
  nvxtest::WriteText(File("Kunden-Datenbankjob.job"), "!zahl = 41\n!zahl = zahl + 1\nWert $zahl\n");
  TNvxEasyScripting& scripting = UseFramesScripting();
  TLmxFrameRunner& runner = frame_->Runner();
  ASSERT_TRUE(runner.CompileApplication(true)) << RecordsText();
  scripting.AddBreakpoint(NvxUtf8ToAnsi(File("Kunden-Datenbankjob.job")), 2);
  std::vector<int> pausedAt;
  bool closedWhilePaused = true;
  int loopsAfterClose = 0;
  // The loop runs more than once per pause: each line is handled once. A
  // pause that outlasts the close is ended here, so that a fault fails.
  scripting.OnDebugMessageLoop = [&](TNvxEasyScripting& Host) {
    if (!pausedAt.empty() && pausedAt.back() == Host.CurrentLineNo()) {
      if (pausedAt.size() == 2 && ++loopsAfterClose > 3) Host.StopProgram();
      return;
    }
    pausedAt.push_back(Host.CurrentLineNo());
    if (pausedAt.size() == 1)
      Host.DebugContinue(); // on to the breakpoint
    else
      closedWhilePaused = frame_->close();
  };
  ThvFileRenderer renderer("JobFile");
  const std::string output = dir_.File("gestoppt.txt");
  renderer.FileName = output;
  (void)runner.RunJob(Job(), &renderer, true, nullptr);
  EXPECT_EQ(pausedAt, (std::vector<int>{1, 2})) << "stopped at the breakpoint";
  EXPECT_FALSE(closedWhilePaused) << "the frame waits for the run";
  EXPECT_LE(loopsAfterClose, 3) << "the close stopped the program";
  EXPECT_TRUE(driver_.Records().empty()) << "no run-time error: " << RecordsText();
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
  if (fs::exists(output)) {
    EXPECT_EQ(nvxtest::ReadText(output).find("42"), std::string::npos) << "nothing ran after the stop";
  }
  for (int i = 0; i < 100 && frame_->isVisible(); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(frame_->isVisible()) << "closed once the run returned";
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText();
}

// Options confirmed in one job window's editor reach the settings and every
// other open editor.
TEST_F(FrameRunTest, EditorOptionsReachEveryOpenEditor) {
  std::vector<TLmxJobForm*> windows;
  for (int i = 0; i < 2; ++i) {
    auto* window = new TLmxJobForm;
    window->ElementName = kJobName;
    window->SetFileName(NvxUtf8ToAnsi(File("Kunden-Datenbankjob.job")));
    runner_->ConnectJobWindow(*window);
    frame_->RegisterChildWindow(*window);
    windows.push_back(window);
  }
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& fonts = dynamic_cast<QFontDialog&>(Dialog);
    fonts.setCurrentFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    return int(QDialog::Accepted);
  });
  windows[0]->Actions().FindByName("OptionsAct")->trigger();
  EXPECT_EQ(driver_.Unanswered(), 0) << RecordsText();
  const QString family = windows[0]->Editor().EditorFontName();
  EXPECT_EQ(windows[0]->Editor().EditorFontSize(), 14);
  EXPECT_EQ(windows[1]->Editor().EditorFontName(), family);
  EXPECT_EQ(windows[1]->Editor().EditorFontSize(), 14);
  EXPECT_EQ(frame_->Settings().EditorFontName, platform::ui::QStringToAnsi(family));
  EXPECT_EQ(frame_->Settings().EditorFontSize, 14);
}

} // namespace frameruntest
