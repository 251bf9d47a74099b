// A project compiled in one folder and opened from a copy in another (as a
// user copies a project or installs the finished application elsewhere): its
// program still names the files of the folder it was compiled in, and the
// copy runs its job and the procedures of its modules from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "api/dataset/NvxTable.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/frame/LmxFrameActions.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace framemovedtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJobName = "Kunden.Kundenliste";
constexpr const char* kFormName = "Kunden.Kundenformular";

class FrameMovedProjectTest : public ::testing::Test {
protected:
  FrameMovedProjectTest() : home_(dir_.File("config")) {}
  ~FrameMovedProjectTest() override { frame_.reset(); }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder("P1"), false, message)) << message;
    // The customers' form gets a module of its own.
    TLmxProject project;
    project.FileName = ProjectFile("P1");
    project.LoadFromFile();
    auto& form = dynamic_cast<TLmxProjectForm&>(*project.FindElementByQualifiedName(kFormName));
    form.Module().FileName = NvxUtf8ToAnsi(Folder("P1") + "/Formularmakros.mod");
    project.SaveToFile();
    nvxtest::WriteText(Folder("P1") + "/Formularmakros.mod",
                       "procedure Gruss(Name: String): String\r\nreturn 'Hallo ' + Name\r\nendproc\r\n");
    {
      TLmxFrame builder;
      builder.CheckProgramAtOpening = false;
      ASSERT_TRUE(builder.OpenProject(ProjectFile("P1"), std::string(), 0)) << frametest::DialogRecordsText(driver_);
      ASSERT_TRUE(builder.Runner().CompileApplication(true)) << frametest::DialogRecordsText(driver_);
      ASSERT_TRUE(builder.CloseProject());
    }
    // The copy; its program stays newer than its sources, so nothing asks
    // for a new build.
    fs::copy(dir_.File("P1"), dir_.File("P2"), fs::copy_options::recursive);
    const fs::file_time_type built = fs::last_write_time(Program("P2"));
    for (const auto& entry : fs::recursive_directory_iterator(dir_.File("P2")))
      if (entry.is_regular_file() && entry.path() != fs::path(Program("P2")))
        fs::last_write_time(entry.path(), built - std::chrono::hours(1));
    program_ = nvxtest::ReadText(Program("P2"));
  }

  std::string Folder(const char* Copy) const { return dir_.File(std::string(Copy) + "/Beispiel"); }
  std::string ProjectFile(const char* Copy) const {
    return NvxUtf8ToAnsi(Folder(Copy) + "/" + nvxsample::kProjectFileName);
  }
  std::string Program(const char* Copy) const { return Folder(Copy) + "/Beispiel.prg"; }

  void OpenCopy() {
    frame_ = std::make_unique<TLmxFrame>();
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
    ASSERT_TRUE(frame_->OpenProject(ProjectFile("P2"), std::string(), 0)) << frametest::DialogRecordsText(driver_);
    ASSERT_TRUE(frame_->ScriptingHost().ProgramLoaded());
  }

  // Runs the job to its preview: its page count (0 when no preview came).
  int32_t RunJob() {
    frame_->OpenElementCommand(kJobName, 6);
    auto* preview = dynamic_cast<TLmxJobPreviewForm*>(frame_->FindElementWindow(kJobName, kLmxJobKind, 0));
    return preview != nullptr ? preview->Renderer().PageCount() : 0;
  }

  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  frametest::TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
  std::string program_;
};

TEST_F(FrameMovedProjectTest, TheCopyRunsItsJobAndTheProceduresOfItsModules) {
  OpenCopy();
  EXPECT_GT(RunJob(), 0) << frametest::DialogRecordsText(driver_);
  EXPECT_TRUE(driver_.Records().empty()) << frametest::DialogRecordsText(driver_);

  // A procedure of the table module and one of the form's module, as the
  // form's window calls them.
  TNvxEasyModule module;
  module.Scripting = &frame_->ScriptingHost();
  module.PrimaryTable = frame_->Tables()[0].get();
  module.TableHandles = {module.PrimaryTable->CursorHandle()};
  module.FileName = NvxUtf8ToAnsi(Folder("P2") + "/Formularmakros.mod");
  frame_->Runner().UseModuleUnits(kFormName, module, true);
  for (const auto& [call, result] : {std::pair{u"Begruessung('Anna')", u"Gr\u00FC\u00DF Gott, Anna"},
                                     {u"Gruss('Bert')", u"Hallo Bert"}}) {
    TNvxVariant value;
    module.Evaluate(0, call, value);
    EXPECT_EQ(value.Text(), result);
  }
  EXPECT_TRUE(driver_.Records().empty()) << frametest::DialogRecordsText(driver_);
  EXPECT_EQ(nvxtest::ReadText(Program("P2")), program_) << "run as it was compiled";
}

// Testing the application in the copy enters user mode over the program as
// it is, and the job runs there.
TEST_F(FrameMovedProjectTest, TheCopyIsTestedInUserMode) {
  OpenCopy();
  frame_->Actions().TestApplication();
  EXPECT_NE(frame_->UserModeLevel(), 0) << frametest::DialogRecordsText(driver_);
  EXPECT_EQ(nvxtest::ReadText(Program("P2")), program_);
  EXPECT_GT(RunJob(), 0) << frametest::DialogRecordsText(driver_);
  EXPECT_TRUE(driver_.Records().empty()) << frametest::DialogRecordsText(driver_);
}

} // namespace
} // namespace framemovedtest
