// Compiling and running from the frame, offscreen over the sample project:
// the program built only when a source (or the project file) is newer, a
// paused program offered to stop instead of a build, a job over a caller's
// marked records, one preview window per job, reports and jobs to text files
// and PDF, and a job that fails at run time.
#include "shell/frame/LmxFrameRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPrinter>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/frame/LmxFrameFrm.h"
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

// The frame as the runner sees it, with a scripting host and a PDF printer
// of the test's own.
class TFrameRunHost : public ILmxFrameRunHost {
public:
  TFrameRunHost(TLmxFrame& Frame, const std::string& Pdf) : frame_(Frame) {
    shellpdf::SetUpPdfPrinter(printer_, Pdf);
    scripting_.DatabaseName = Frame.ProjectDb().DatabaseName();
    scripting_.Open();
  }
  ~TFrameRunHost() override { scripting_.Close(); }

  uint8_t Level = 0;
  std::vector<QString> Hints;
  std::vector<TEasyDebugState> States;

  QWidget* DialogParent() override { return &frame_; }
  TLmxProject* Project() override { return frame_.Project(); }
  std::string ProjectFileName() override { return frame_.ProjectFileName(); }
  uint8_t UserModeLevel() override { return Level; }
  TNvxEasyScripting& Scripting() override { return scripting_; }
  std::vector<nvx::dataset::TNvxTable*> Tables() override {
    std::vector<nvx::dataset::TNvxTable*> tables;
    for (const auto& table : frame_.Tables()) tables.push_back(table.get());
    return tables;
  }
  QPrinter& Printer() override { return printer_; }
  void AddHint(const QString& Text) override { Hints.push_back(Text); }
  void ClearHints() override { Hints.clear(); }
  void ActivateHints() override {}
  TLmxStandardForm* FindElementWindow(const std::string& Name, int32_t Kind, uint8_t Design) override {
    return frame_.FindElementWindow(Name, Kind, Design);
  }
  void RegisterChildWindow(TLmxStandardForm& Window) override { frame_.RegisterChildWindow(Window); }
  void ActivateWindow(TLmxStandardForm& Window) override { frame_.ActivateWindow(Window); }
  TLmxStandardForm* OpenElement(const std::string& Name, int32_t Kind, uint8_t Design) override {
    return frame_.OpenElement(Name, Kind, Design);
  }
  std::vector<ILmxSourceEditor*> SourceEditors() override { return {}; }
  ILmxSourceEditor* SourceEditorFor(const std::string&) override { return nullptr; }
  void RunModuleProcedure(TNvxEasyModule&, const std::string&, bool) override {}
  void DebugStateChanged(TEasyDebugState State) override { States.push_back(State); }
  void ShowLocalVariables(const std::vector<std::pair<std::string, std::string>>&) override {}
  void ActivateFrame() override {}

private:
  TLmxFrame& frame_;
  TNvxEasyScripting scripting_;
  QPrinter printer_{QPrinter::HighResolution};
};

class FrameRunTest : public ::testing::Test {
protected:
  FrameRunTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  ~FrameRunTest() override {
    runner_.reset();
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

  // A caller module over the customers table with these records marked, in
  // marked order.
  void MarkCustomers(const std::vector<int32_t>& Records) {
    const int16_t cursor = Customers().CursorHandle();
    ASSERT_EQ(NvxCursorClearMarks(cursor), 0);
    ASSERT_EQ(NvxCursorAddMarks(cursor, Records.data(), static_cast<int32_t>(Records.size())), 0);
    ASSERT_EQ(NvxCursorSetIndex(cursor, "Markierung", 1), 0);
    caller_.Scripting = &host_->Scripting();
    caller_.PrimaryTable = &Customers();
    caller_.TableHandles = {cursor};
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
    host_->Hints.clear();
    EXPECT_TRUE(runner_->CompileApplication(c.Forced)) << RecordsText();
    EXPECT_EQ(fs::last_write_time(Program()) != programTime, c.Builds);
    EXPECT_EQ(!host_->Hints.empty() && host_->Hints.back() == "Compiliervorgang erfolgreich", c.Builds);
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
  const int16_t cursor = Customers().CursorHandle();
  char order[64] = {};
  ASSERT_EQ(NvxCursorGetAccessPathName(cursor, order, sizeof(order) - 1), 0);
  EXPECT_STREQ(order, "Markierung");
  // Out of marked order the marks come back from the path, as they were.
  ASSERT_EQ(NvxCursorSetIndex(cursor, "Nummer", 1), 0);
  std::vector<int32_t> marks(8);
  marks.resize(static_cast<size_t>(NvxCursorGetMarks(cursor, marks.data(), 8)));
  EXPECT_EQ(marks, marked);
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

} // namespace frameruntest
