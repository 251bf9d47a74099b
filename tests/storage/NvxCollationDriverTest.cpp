/*
 * Checks how the services swap their built-in text order for one supplied by a loadable driver,
 * and when they refuse to. The fixture points the services at a temporary driver folder; a test
 * copies a prebuilt driver there under a collation name, calls SetCollation or TestCollation, and
 * reads back the result code, the current name and the sign of a compare. Refusals come back as
 * negative codes. Tests that read the evaluator's ErrorText call OpenEvaluator first, because the
 * text lives in the solver it sets.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "platform/ProgramPath.h"
#include "storage/NvxCollationDriver.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSolver.h"
#include "tests/storage/ServicesTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Services whose driver folder holds copies of the drivers that the test build makes.
class CollationTest : public nvxtest::ServicesTest {
protected:
  CollationTest() {
    fs::create_directories(DriverDir());
    services->SetDriverDir(DriverDir().string());
  }

  fs::path DriverDir() const { return dir.Path() / "drivers"; }

  // Copies the test build's driver Built into Folder under the collation name Name.
  static void InstallDriver(const fs::path& folder, const std::string& built, const std::string& name) {
    // The collation name becomes the file extension: "Reverse" installed as "Rev" copies
    // NvxLDr60.Reverse to NvxLDr60.Rev, so one built driver can stand under several names.
    fs::create_directories(folder);
    fs::copy_file(fs::path(NVX_TEST_DRIVER_DIR) / ("NvxLDr60." + built), folder / ("NvxLDr60." + name),
                  fs::copy_options::overwrite_existing);
  }

  void OpenEvaluator() { services->SetSolver(NvxCreateSolver(1)); }
};

} // namespace

TEST_F(CollationTest, ADriverBuiltByTheTestLoadsAndOrdersText) {
  InstallDriver(DriverDir(), "Reverse", "Rev");
  // The built-in order first.
  EXPECT_LT(services->CompareShortStrings("a", "b", TNvxCollateFlags::None), 0);

  ASSERT_EQ(services->SetCollation("Rev"), 0);
  EXPECT_EQ(services->CollationName(), "Rev");
  EXPECT_TRUE(services->HasCollationDriver());
  // Every compare now goes through the driver's (reversed) order.
  EXPECT_GT(services->CompareShortStrings("a", "b", TNvxCollateFlags::None), 0);
  // The first characters already differ, so the unequal lengths 2 and 1 are not what puts "ab"
  // after "b".
  EXPECT_GT(services->CompareBuffers("ab", "b", 2, 1, TNvxCollateFlags::None), 0);
  EXPECT_GT(services->CompareWideStrings(u"a", u"b", TNvxCollateFlags::None), 0);
  EXPECT_GT(services->CompareWideBuffers(u"a", u"b", 1, 1, TNvxCollateFlags::None), 0);
  // The driver sees case and prefix only: "keep the sharp s" does not make it
  // compare with regard to case.
  EXPECT_EQ(services->CompareShortStrings("A", "a", TNvxCollateFlags::SharpSAsS), 0);
  EXPECT_NE(services->CompareShortStrings("A", "a", TNvxCollateFlags::SharpSAsS | TNvxCollateFlags::CaseSensitive), 0);

  // This is the way back to the built-in order, named "*"; after an empty name, SetCollation("*")
  // is refused with -147.
  services->ResetCollation();
  EXPECT_EQ(services->CollationName(), "*");
  EXPECT_FALSE(services->HasCollationDriver());
  EXPECT_LT(services->CompareShortStrings("a", "b", TNvxCollateFlags::None), 0);
}

TEST_F(CollationTest, TheCollationInUseLoadsAgainWithoutTheLibrary) {
  InstallDriver(DriverDir(), "Reverse", "Rev");
  ASSERT_EQ(services->SetCollation("Rev"), 0);
  // With the file gone, both calls can succeed only if the collation in use is recognised without
  // opening its file again. Linux keeps a mapped library usable after its file is deleted.
  fs::remove(DriverDir() / "NvxLDr60.Rev");
  EXPECT_EQ(services->SetCollation("Rev"), 0);
  EXPECT_EQ(services->TestCollation("Rev"), 0);
  EXPECT_GT(services->CompareShortStrings("a", "b", TNvxCollateFlags::None), 0);
}

TEST_F(CollationTest, ASecondCollationInTheSameSessionIs147) {
  InstallDriver(DriverDir(), "Reverse", "Rev");
  // The same driver stands under both names, so the -147 comes from the change of name and not
  // from the driver's content.
  InstallDriver(DriverDir(), "Reverse", "Other");
  OpenEvaluator();
  ASSERT_EQ(services->SetCollation("Rev"), 0);
  EXPECT_EQ(services->SetCollation("Other"), -147);
  EXPECT_EQ(services->Solver()->ErrorText, u"Other");
  EXPECT_EQ(services->TestCollation("Other"), -147);
  EXPECT_EQ(services->CollationName(), "Rev");
  // The refusal records no error: the caller does.
  EXPECT_EQ(services->ErrorState(), TNvxServices::kNoError);
}

TEST_F(CollationTest, AnEmptyNameMeansNoCollationAndThenRefusesAnyOther) {
  InstallDriver(DriverDir(), "Reverse", "Rev");
  ASSERT_EQ(services->SetCollation(""), 0);
  EXPECT_EQ(services->CollationName(), "");
  EXPECT_EQ(services->SetCollation("Rev"), -147);
  EXPECT_EQ(services->SetCollation("*"), -147);
}

TEST_F(CollationTest, BadDriversAreRefused) {
  InstallDriver(DriverDir(), "Old", "Old");
  InstallDriver(DriverDir(), "NoWide", "NoWide");
  InstallDriver(DriverDir(), "Broken", "Broken");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first load.
  std::ofstream(DriverDir() / "NvxLDr60.Text") << "not a library";
  OpenEvaluator();
  struct Case {
    const char* Name;
    int16_t Result;
    bool NameInErrorText;
  };
  const Case cases[] = {
      {"Old", -138, true},     // GetVersion 599
      {"NoWide", -138, false}, // an entry point missing
      {"Broken", -159, false}, // the self-test fails
      {"Text", -138, false},   // no library at all
      {"Missing", -138, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A name left by an earlier case would fail the next one: "Old" leaves u"Old", while "NoWide"
    // expects an empty text.
    services->Solver()->ErrorText.clear();
    EXPECT_EQ(services->TestCollation(c.Name), c.Result);
    EXPECT_EQ(services->SetCollation(c.Name), c.Result);
    // A failed load must not count as the session's choice, or the next case would get -147
    // instead of its own code.
    EXPECT_EQ(services->CollationName(), "*");
    EXPECT_FALSE(services->HasCollationDriver());
    EXPECT_EQ(services->Solver()->ErrorText, c.NameInErrorText ? NvxAnsiToWide(c.Name) : u"");
  }
}

TEST_F(CollationTest, NamesThatCouldLeaveTheDriverFolderAreRefused) {
  // A driver one folder up, reachable by a name with a path in it.
  InstallDriver(dir.Path(), "Reverse", "Rev");
  // This file exists, so "Rev.x" is refused for its dot and not for want of a driver.
  InstallDriver(DriverDir(), "Reverse", "Rev.x");
  OpenEvaluator();
  for (const std::string& name : {std::string("../NvxLDr60.Rev"), std::string("x/../Rev"), std::string("Rev.x"),
                                   std::string("Rev\\x"), std::string("R\xE9v"), std::string(65, 'a')}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TNvxCollationDriver::IsValidName(name));
    EXPECT_EQ(services->SetCollation(name), -138);
    // A missing driver gives -138 as well; the name in ErrorText tells the two apart, since
    // "Missing" in the test above leaves it empty.
    EXPECT_EQ(services->Solver()->ErrorText, NvxAnsiToWide(name));
  }
  EXPECT_TRUE(TNvxCollationDriver::IsValidName("German_2"));
  EXPECT_TRUE(TNvxCollationDriver::IsValidName(std::string(64, 'a')));
}

TEST_F(CollationTest, DriversBesideTheDatabaseAreNeverLoaded) {
  const fs::path database = dir.Path() / "db";
  InstallDriver(database, "Reverse", "Rev");
  services->SetDatabaseDir(database.string() + "/");
  // The copy of Rev lies in the database folder alone, so a result of 0 would mean that folder had
  // been searched.
  EXPECT_EQ(services->SetCollation("Rev"), -138);
  EXPECT_EQ(services->CollationName(), "*");
}

TEST_F(CollationTest, TestingADriverChangesNothing) {
  InstallDriver(DriverDir(), "Reverse", "Rev");
  EXPECT_EQ(services->TestCollation("Rev"), 0);
  EXPECT_EQ(services->TestCollation(""), 0);
  EXPECT_EQ(services->CollationName(), "*");
  EXPECT_FALSE(services->HasCollationDriver());
  EXPECT_LT(services->CompareShortStrings("a", "b", TNvxCollateFlags::None), 0);
}

TEST_F(CollationTest, TheDefaultDriverFolderIsBesideTheProgram) {
  TNvxServices fresh(2);
  EXPECT_TRUE(fresh.DriverDir().ends_with("/drivers/")) << fresh.DriverDir();
  // DriverDir ends in a slash, so the first parent_path removes just that slash and the second the
  // last folder: /x/drivers/ gives /x/drivers, then /x.
  EXPECT_TRUE(fs::path(fresh.DriverDir()).parent_path().parent_path() ==
              fs::canonical("/proc/self/exe").parent_path());
}

TEST_F(CollationTest, ARelativeDriverFolderLiesBesideTheProgramNotInTheWorkingFolder) {
  EXPECT_EQ(TNvxCollationDriver::FileName("drivers/", "Rev"),
            NvxUtf8ToAnsi(platform::ProgramFolder()) + "/drivers/NvxLDr60.Rev");
  // A working folder that holds a driver under the relative name supplies nothing.
  InstallDriver(dir.Path() / "work" / "planted", "Reverse", "Rev");
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path() / "work");
  services->SetDriverDir("planted");
  const int16_t result = services->SetCollation("Rev");
  // The working folder belongs to the whole process, so it is put back before the result is
  // examined.
  fs::current_path(before);
  EXPECT_LT(result, 0);
  EXPECT_FALSE(services->HasCollationDriver());
}
