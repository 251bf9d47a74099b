// `norvex <project> /c` builds a project whose programs use the controls'
// commands: the data grid's 21 record commands and the page control's page
// command, under their names and their German aliases.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/shell/frame/AppFrameTest.h"

namespace appprogrambuildtest {
namespace {

// Runs the norvex program as a process of its own on the fixture's sample copy, so Start is not
// called and no frame exists in the test. The source is extended first, then the build runs, and
// its exit code decides, with the error output as explanation.
class AppProgramBuildTest : public frametest::AppFrameTest {
protected:
  struct TRun {
    int ExitCode = -1;
    QString Errors;
  };
  TRun BuildWithNorvex() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NVX_UNATTENDED", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The same directory the fixture uses as its configuration home, which keeps the child process
    // away from the user's own settings.
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.File("config")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NVX_NORVEX_PROGRAM), {QString::fromStdString(ProjectFile()), "/c"});
    // Waits up to 180000 ms, three minutes. The check is not fatal, so the error output is still
    // collected below.
    EXPECT_TRUE(process.waitForFinished(180000)) << "the program did not end";
    // An exit code means something only after a normal exit; a crash is reported as -1 and so
    // cannot pass for 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
  }
};

TEST_F(AppProgramBuildTest, TheGridsAndPageControlsCommandsCompile) {
  // The literal is split after \xE4 because a hex escape takes in every hex digit that follows,
  // and the "c" of "chster" is one. The byte E4 is "ä" in code page 1252, the encoding of the
  // source files.
  AppendSource("Kunden-Modul.mod",
               "procedure Steuerelemente\r\n"
               "vardef g: DataGrid\r\nvardef p: PageControl\r\nvardef n: Integer\r\nvardef m: Integer[10]\r\n"
               "n := g.RowNum\r\nn := g.GetStars(m)\r\nn := g.PutStars(m)\r\nn := g.ShowRec(42)\r\n"
               "g.RemoveAllStars(0)\r\ng.DeleteStars(0, 0)\r\nn := g.SetSortOrder('Name', 1)\r\n"
               "g.TopOfTable\r\ng.PrevRecord\r\ng.NextRecord\r\ng.BottomOfTable\r\ng.PrevStar\r\ng.NextStar\r\n"
               "g.PutStar\r\ng.RemoveStar\r\nn := g.IsStar\r\nn := g.StarNum\r\nn := g.CurrentRecNo\r\n"
               "g.Attach\r\ng.DeleteRecord(1)\r\nn := g.BySelection('Ort = 1', 0, 0)\r\n"
               "n := g.DatensatzAnzeigen(7)\r\ng.N\xE4" "chsterDatensatz\r\nn := g.MitBedingung('Ort = 1')\r\n"
               "p.SeiteAnzeigen := 2\r\nn := p.ViewPage\r\n"
               "endproc\r\n");
  const TRun run = BuildWithNorvex();
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
}

} // namespace
} // namespace appprogrambuildtest
