// A program compiled in one folder and loaded from a copy in another: its
// units still name the files of the folder it was compiled in, and the copy
// asks for them by the copy's paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runtime/ModuleTestSupport.h"

namespace {

namespace fs = std::filesystem;

class MovedProgram : public moduletest::ModuleTest {
protected:
  std::string In(const std::string& Folder, const std::string& Name) { return dir.File(Folder + "/" + Name); }

  // Writes the source into the project folder "alt" and its sub-folder.
  std::string Source(const std::string& Name, const std::string& Text) {
    fs::create_directories(fs::path(In("alt", Name)).parent_path());
    nvxtest::WriteText(In("alt", Name), Text);
    return In("alt", Name);
  }

  // Compiles the listed sources of "alt" into alt/p.prg and copies the
  // folder to "neu" (the original stays, as a user's copy leaves it).
  void CompileAndCopy(const std::string& Sources, bool DebugInfo = false) {
    std::string list;
    for (size_t start = 0; start <= Sources.size();) {
      const size_t comma = std::min(Sources.find(',', start), Sources.size());
      list += (list.empty() ? "" : ",") + ("\"" + In("alt", Sources.substr(start, comma - start)) + "\"");
      start = comma + 1;
    }
    ASSERT_EQ(compiler->CompileProgram(list, DebugInfo, In("alt", "p.prg")), 0)
        << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().File;
    fs::copy(dir.File("alt"), dir.File("neu"), fs::copy_options::recursive);
    ASSERT_EQ(compiler->LoadProgram(In("neu", "p.prg")), 0) << Error();
  }

  int16_t RunIn(const std::string& Folder, const std::string& Name) {
    return compiler->RunJobFile(In(Folder, Name), dir.File("out.txt"), false, 1);
  }
};

// The copy runs its jobs and modules, and the procedures of its modules are
// reached by name as in the folder it was compiled in.
TEST_F(MovedProgram, TheCopyRunsItsJobsAndModules) {
  Source("basis.mod", "vardef faktor: Integer\nprocedure Mal(x: Integer): Integer\nreturn x * faktor\nendproc\n"
                      "faktor := 3");
  Source("liste.job", "Liste\r\n");
  Source("rechnung.mod", "uses basis\nvardef summe: Integer\nsumme := Mal(4)");
  CompileAndCopy("liste.job,rechnung.mod");
  ASSERT_EQ(RunIn("neu", "liste.job"), 0) << Error();
  EXPECT_EQ(nvxtest::ReadText(dir.File("out.txt")), "Liste\r\n");
  ASSERT_EQ(RunIn("neu", "rechnung.mod"), 0) << Error();
  EXPECT_EQ(Value("summe"), "12");
  TNvxVariant result;
  ASSERT_EQ(compiler->RunProcedure("Mal", result), 0) << Error();
  EXPECT_EQ(compiler->RunProcedure("basis.Mal", result), 0) << Error();
  // The folder it was compiled in still runs its own.
  EXPECT_EQ(RunIn("alt", "liste.job"), 0) << Error();
  EXPECT_EQ(RunIn("neu", "fehlt.job"), -NvxErr::ModuleNotFound);
  compiler->UnloadProgram();
}

// A run error names the file of the copy, also where a module that the
// unit run uses failed.
TEST_F(MovedProgram, ARunErrorNamesTheFileOfTheCopy) {
  Source("teile.mod", "procedure Teile(x: Integer): Integer\nreturn 10 div x\nendproc");
  Source("rechner.mod", "uses teile\nvardef r: Integer\nr := Teile(0)");
  CompileAndCopy("rechner.mod", true);
  for (const char* folder : {"neu", "alt"}) {
    SCOPED_TRACE(folder);
    ASSERT_LT(RunIn(folder, "rechner.mod"), 0);
    EXPECT_EQ(compiler->GetRunErrorInfo().File, In(folder, "teile.mod"));
    EXPECT_EQ(compiler->GetRunErrorInfo().Line, 2);
  }
  compiler->UnloadProgram();
}

// Two units whose file names differ only in their folder stay apart: each
// runs its own code where the program was compiled; in the copy a name that
// could mean either runs neither.
TEST_F(MovedProgram, UnitsOfTheSameNameInTwoFoldersStayApart) {
  Source("liste.job", "oben\r\n");
  Source("unter/liste.job", "unten\r\n");
  Source("einzeln.job", "einzeln\r\n");
  CompileAndCopy("liste.job,unter/liste.job,einzeln.job");
  compiler->UnloadProgram();
  ASSERT_EQ(compiler->LoadProgram(In("alt", "p.prg")), 0) << Error();
  for (const auto& [job, text] : {std::pair{"liste.job", "oben\r\n"}, {"unter/liste.job", "unten\r\n"}}) {
    SCOPED_TRACE(job);
    ASSERT_EQ(RunIn("alt", job), 0) << Error();
    EXPECT_EQ(nvxtest::ReadText(dir.File("out.txt")), text);
  }
  compiler->UnloadProgram();
  ASSERT_EQ(compiler->LoadProgram(In("neu", "p.prg")), 0) << Error();
  for (const char* job : {"liste.job", "unter/liste.job"}) {
    SCOPED_TRACE(job);
    fs::remove(dir.File("out.txt"));
    EXPECT_EQ(RunIn("neu", job), -NvxErr::ModuleNotFound);
    EXPECT_FALSE(fs::exists(dir.File("out.txt")));
  }
  ASSERT_EQ(RunIn("neu", "einzeln.job"), 0) << Error();
  EXPECT_EQ(nvxtest::ReadText(dir.File("out.txt")), "einzeln\r\n");
  compiler->UnloadProgram();
}

} // namespace
