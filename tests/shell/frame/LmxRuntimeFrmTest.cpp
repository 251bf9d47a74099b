// The runtime kernel: its frame started from a configuration block over a copy
// of the sample project, the splash picture, and the patched program's exit
// codes when it cannot run.
#include "shell/frame/LmxRuntimeFrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/ModalDriver.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace runtimetest {
namespace {

namespace fs = std::filesystem;

// The umlaut makes this multi-byte text, so comparisons convert it with QString::fromUtf8 and
// count on the source being UTF-8.
constexpr const char* kCannotRun = "Norvex Studio Runtime kann nicht ausgeführt werden.";
// Relative to the program's folder: configuration blocks carry it as it stands, while code that
// touches the file puts ProgramFolder() in front.
constexpr const char* kSampleInFolder = "Beispiel/Beispiel.nvx";

// Joins the recorded dialogs, one "caption: text" line each, so that a failed expectation shows
// what the frame reported.
std::string RuntimeRecords(const platform::ui::ModalDriver& Driver) {
  std::string text;
  for (const auto& record : Driver.Records()) text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
  return text;
}

// Every file under a folder with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> RuntimeFolderState(const fs::path& Folder) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  // Directories themselves are left out, so a new empty folder would not change the map; a
  // rewritten file does, through its time, even when its size stays the same.
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
  return files;
}

// The program's folder with the sample project in "Beispiel".
class LmxRuntimeFrameTest : public ::testing::Test {
protected:
  // The fresh page manager goes in before the engine starts, and the one it replaces is kept so
  // that the destructor can put it back for later tests.
  LmxRuntimeFrameTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  // Undoes the set-up backwards: the frame goes while the engine still runs, and the former page
  // manager returns only after the engine has stopped.
  ~LmxRuntimeFrameTest() override {
    frame_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Each test gets its own new project, which it may therefore damage. A fatal failure here keeps
  // the test body from running.
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(ProgramFolder() + "/Beispiel", false, message)) << message;
  }

  std::string ProgramFolder() const { return dir_.File("app"); }

  // A frame over Block whose end of program is recorded.
  TLmxRuntimeFrame& MakeFrame(const TLmxConfigBlock& Block, TLmxRuntimeStageHook OnStage = nullptr) {
    // The old frame is destroyed before the next is built, so references from an earlier MakeFrame
    // are dead after this call. The exit code is cleared afterwards, since the old frame's
    // EndProgram writes to it.
    frame_.reset();
    exitCode_.reset();
    TLmxRuntimeOptions options;
    options.ProgramFolder = QString::fromStdString(ProgramFolder());
    options.Block = Block;
    // The hook travels in the options because stages are already reported while the frame is being
    // constructed, too early for a member set afterwards.
    options.OnStage = std::move(OnStage);
    frame_ = std::make_unique<TLmxRuntimeFrame>(std::move(options));
    frame_->OpenUrl = [](const QUrl&) { return true; };
    // Recording the code instead of quitting keeps the test process alive. A second call would
    // overwrite the first code.
    frame_->EndProgram = [this](int ExitCode) { exitCode_ = ExitCode; };
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    return *frame_;
  }

  // home_ is initialised from dir_, so dir_ must stay declared before it; members are built in
  // this order and destroyed in reverse.
  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxRuntimeFrame> frame_;
  // Empty as long as the current frame has not asked to end the program.
  std::optional<int> exitCode_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(LmxRuntimeFrameTest, OpensTheBlockProjectInUserModeAsAnApplication) {
  struct TCase {
    int16_t LevelWord;
    uint8_t Level;
  };
  // The level is the low byte of the word: 0x0101 is 257, yet it must give level 1 just as the
  // plain 1 does.
  for (const TCase c : {TCase{1, 1}, TCase{0x0101, 1}, TCase{2, 2}}) {
    SCOPED_TRACE(c.LevelWord);
    TLmxRuntimeFrame& frame = MakeFrame({kSampleInFolder, c.LevelWord, "Geheim", 4711});
    EXPECT_FALSE(frame.isVisible()) << "hidden until the project is open";
    frame.StartUp();
    EXPECT_FALSE(exitCode_.has_value());
    EXPECT_TRUE(driver_.Records().empty()) << RuntimeRecords(driver_);
    ASSERT_TRUE(frame.ProjectReady());
    // The frame holds its file name in the ANSI code page, so it is converted to UTF-8 before the
    // comparison as paths.
    EXPECT_EQ(fs::path(NvxAnsiToUtf8(frame.ProjectFileName())), fs::path(ProgramFolder()) / kSampleInFolder);
    EXPECT_EQ(frame.UserModeLevel(), c.Level);
    EXPECT_TRUE(frame.RuntimeMode());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle().toStdString(), frame.Project()->Name) << "an application's title";
    EXPECT_FALSE(frame.ProjectPanel().isVisible()) << "the user-mode layout";
    if (c.Level == 1) {
      TLmxStandardForm* window = frame.OpenElement("Kunden.Kundenformular", 4, 0);
      ASSERT_NE(window, nullptr) << RuntimeRecords(driver_);
      EXPECT_TRUE(window->isMaximized());
    }
  }
}

TEST_F(LmxRuntimeFrameTest, WithoutProjectFileOrLevelItCannotRun) {
  // The level words probe both halves of the rule. -1 has the low byte 255, so looking at the byte
  // alone would let it pass; 0x0100 is 256, so looking at the sign alone would let that pass.
  const std::vector<TLmxConfigBlock> blocks = {
      {kSampleInFolder, 0, "", 0},      // the file exists, level 0
      {kSampleInFolder, -1, "", 0},     // a negative level
      {kSampleInFolder, 0x0100, "", 0}, // above 0, but its low byte is 0
      {"", 1, "", 0},                   // the program's folder itself
      {"Beispiel/Fehlt.nvx", 1, "", 0}, // no such file
      {"Beispiel", 1, "", 0}};          // a folder
  for (const TLmxConfigBlock& block : blocks) {
    SCOPED_TRACE(block.ProjectFile + " " + std::to_string(block.LevelWord));
    // The driver collects records over all blocks of the loop, so each block is checked for
    // exactly one more than before.
    const size_t records = driver_.Records().size();
    TLmxRuntimeFrame& frame = MakeFrame(block);
    frame.StartUp();
    // An empty optional equals no code, so this also fails when EndProgram was never called.
    EXPECT_EQ(exitCode_, kLmxRuntimeExitCannotRun);
    ASSERT_EQ(driver_.Records().size(), records + 1);
    EXPECT_EQ(driver_.Records().back().Caption, "Fehler");
    EXPECT_EQ(driver_.Records().back().Text, QString::fromUtf8(kCannotRun));
    EXPECT_FALSE(frame.ProjectReady());
    EXPECT_FALSE(frame.isVisible());
  }
}

// "logo.bmp" beside the program: on the screen from before the frame is
// created (and reads its settings) until just before the frame shows; a
// missing or broken one shows nothing and says nothing.
TEST_F(LmxRuntimeFrameTest, TheSplashShowsWhileTheSettingsAreReadAndGoesBeforeTheFrame) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> MakeLogo;
    bool Splash;
  };
  // The last file begins with the letters of a BMP signature but holds no image, so a look at the
  // first two bytes is not enough to reject it.
  const std::vector<TCase> cases = {
      {"a picture",
       [](const std::string& File) {
         QImage picture(300, 120, QImage::Format_RGB32);
         picture.fill(Qt::darkBlue);
         ASSERT_TRUE(picture.save(QString::fromStdString(File), "BMP"));
       },
       true},
      {"no file", [](const std::string&) {}, false},
      {"no picture", [](const std::string& File) { nvxtest::WriteText(File, "BM but nothing else"); }, false}};
  // The defaulted comparison lets the whole sequence of stages be checked in one step.
  struct TSeen {
    TLmxRuntimeStage Stage;
    bool Splash;
    bool FrameExists;
    bool FrameVisible;
    bool operator==(const TSeen&) const = default;
  };
  using enum TLmxRuntimeStage;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    frame_.reset();
    const std::string logo = ProgramFolder() + "/logo.bmp";
    // Removing a file that is not there is no error, so the first case passes here too; later
    // cases must not find the logo of the one before.
    fs::remove(logo);
    c.MakeLogo(logo);
    std::vector<TSeen> seen;
    auto watch = [&](TLmxRuntimeStage Stage, const TLmxSplashScreen* Splash, const QWidget* Frame) {
      // The frame in the making counts too: its widgets exist from its first line on.
      const auto frames = QApplication::topLevelWidgets();
      const bool anyFrame = std::any_of(frames.begin(), frames.end(),
                                        [](QWidget* Widget) { return qobject_cast<TLmxFrame*>(Widget) != nullptr; });
      // A missing splash and a hidden one both count as not showing.
      seen.push_back({Stage, Splash != nullptr && Splash->isVisible(), Frame != nullptr || anyFrame,
                      Frame != nullptr && Frame->isVisible()});
      if (Splash != nullptr) {
        EXPECT_EQ(Splash->size(), QSize(300, 120)) << "sized to its picture";
      }
    };
    TLmxRuntimeFrame& frame = MakeFrame({kSampleInFolder, 1, "", 0}, watch);
    frame.StartUp();
    // With a picture three stages are due, the splash being up in the first two and gone in the
    // last. Without one the sequence starts at SettingsRead, with no splash at any stage.
    std::vector<TSeen> expected;
    if (c.Splash) expected.push_back({SplashShown, true, false, false});
    expected.push_back({SettingsRead, c.Splash, true, false});
    expected.push_back({FrameShown, false, true, true});
    // Comparing the full lists also catches a stage that is missing, repeated or out of order.
    EXPECT_EQ(seen, expected) << RuntimeRecords(driver_);
    EXPECT_EQ(frame.SplashScreen(), nullptr);
    EXPECT_TRUE(driver_.Records().empty()) << RuntimeRecords(driver_);
  }
}

// In runtime mode a project that does not open ends the program: the
// opening's message, no frame, no file written.
TEST_F(LmxRuntimeFrameTest, ADamagedProjectEndsTheProgramAndWritesNothing) {
  const std::string project = ProgramFolder() + "/" + kSampleInFolder;
  // Only the first 40 bytes stay, so the file still exists and the start gets past the check for
  // it, failing in the opening itself.
  nvxtest::WriteText(project, nvxtest::ReadText(project).substr(0, 40));
  // Taken after the damage, so that the test's own write does not count as a change.
  const auto before = RuntimeFolderState(dir_.Path());
  TLmxRuntimeFrame& frame = MakeFrame({kSampleInFolder, 1, "", 0});
  frame.StartUp();
  EXPECT_EQ(exitCode_, kLmxRuntimeExitProjectFailed);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records()[0].Caption, "Fehler");
  EXPECT_TRUE(driver_.Records()[0].Text.startsWith(QString::fromUtf8("Projekt kann nicht geöffnet werden:")))
      << RuntimeRecords(driver_);
  EXPECT_FALSE(frame.ProjectReady());
  EXPECT_FALSE(frame.isVisible());
  // The frame is destroyed before the second look, so anything it writes on its way out is
  // compared as well.
  frame_.reset();
  auto after = RuntimeFolderState(dir_.Path());
  // Filtered from the later state only: an .ini file already present in the earlier one would make
  // the maps differ.
  std::erase_if(after, [](const auto& File) { return File.first.ends_with(".ini"); }); // the frame's own settings
  EXPECT_EQ(after, before);
}

// ---- the patched program

class LmxRuntimeProgram : public LmxRuntimeFrameTest {
protected:
  struct TRun {
    // Stays -1 for a program that crashed, which sets it apart from the exit codes expected here.
    int ExitCode = -1;
    QString Errors;
  };
  // Runs Program with no dialog waiting for a person.
  TRun RunProgram(const QString& Program, const QStringList& Arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NVX_UNATTENDED", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings go to a folder beside the program's folder, not inside it, so they do not disturb
    // comparisons of the program folder's state.
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.File("config")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Program, Arguments);
    // Waits at most 180000 ms, three minutes; a program that hangs fails the test instead of
    // blocking it for good.
    EXPECT_TRUE(process.waitForFinished(180000)) << "the program did not end";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
  }
  // Runs a copy of the kernel patched with Block in the program's folder.
  TRun RunKernel(const TLmxConfigBlock& Block) {
    // The copy has to lie in the program's folder because the block names its project relative to
    // that folder.
    const std::string kernel = ProgramFolder() + "/kernel";
    LmxWriteConfigBlockFile(NVX_RUNTIME_PROGRAM, kernel, Block);
    const TRun run = RunProgram(QString::fromStdString(kernel), {});
    // Removed once the run is over, so that a folder state taken before RunKernel can equal one
    // taken after it.
    fs::remove(kernel);
    return run;
  }
  void DamageSampleProject() const {
    const std::string project = ProgramFolder() + "/" + kSampleInFolder;
    nvxtest::WriteText(project, nvxtest::ReadText(project).substr(0, 40));
  }
};

TEST_F(LmxRuntimeProgram, StartUpFailuresEndWithAMessageAndANonZeroExitCode) {
  struct TCase {
    const char* Name;
    TLmxConfigBlock Block;
    bool DamageProject;
    int ExitCode;
    const char* Message;
  };
  // The damaged project comes last: the sample is made once per test, so the damage would carry
  // over into any case after it.
  const std::vector<TCase> cases = {
      {"level 0", {kSampleInFolder, 0, "", 0}, false, kLmxRuntimeExitCannotRun, kCannotRun},
      {"an empty name", {"", 1, "", 0}, false, kLmxRuntimeExitCannotRun, kCannotRun},
      {"a damaged project", {kSampleInFolder, 1, "Geheim", 0}, true, kLmxRuntimeExitProjectFailed,
       "Fehler: Projekt kann nicht geöffnet werden:"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.DamageProject) DamageSampleProject();
    // The order matters: after the damage, which changes the project file, and before the kernel
    // copy is written.
    const auto before = RuntimeFolderState(ProgramFolder());
    const TRun run = RunKernel(c.Block);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.Message))) << run.Errors.toStdString();
    EXPECT_EQ(RuntimeFolderState(ProgramFolder()), before) << "no file written";
  }
}

// norvex opening a project as an application ("/p", "/P") ends the same way
// when the project does not open.
TEST_F(LmxRuntimeProgram, NorvexEndsWhenTheApplicationsProjectDoesNotOpen) {
  DamageSampleProject();
  const QString project = QString::fromStdString(ProgramFolder() + "/" + kSampleInFolder);
  const QString missing = QString::fromStdString(ProgramFolder() + "/Fehlt.nvx");
  const auto before = RuntimeFolderState(ProgramFolder());
  // One project is damaged, the other does not exist, and the switch is given in both cases of the
  // letter. Unlike the kernel, which answers a missing file with kLmxRuntimeExitCannotRun, norvex
  // ends with the code for a failed project in both runs.
  for (const QStringList& arguments : {QStringList{project, "/p"}, QStringList{missing, "/P"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const TRun run = RunProgram(QStringLiteral(NVX_NORVEX_PROGRAM), arguments);
    EXPECT_EQ(run.ExitCode, kLmxRuntimeExitProjectFailed) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8("norvex: Fehler: Projekt kann nicht geöffnet werden:")))
        << run.Errors.toStdString();
    EXPECT_EQ(RuntimeFolderState(ProgramFolder()), before) << "no file written";
  }
}

} // namespace
} // namespace runtimetest
