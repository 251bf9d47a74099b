// The language's store and routine table in a local session: what opening a
// database gives the language and what closing takes back, over the real
// variable store and table of outside routines (the compiler and evaluator
// are stand-ins until the language has its own).

#include <gtest/gtest.h>

#include <filesystem>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxPageMan.h"
#include "language/values/Nvx02Classes.h"
#include "language/external/NvxExtCalls.h"
#include "language/binding/NvxLanguage.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSolver.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {
namespace loc_sess_language_test {

namespace fs = std::filesystem;

class SessionLanguageTest : public nvxtest::LanguageTest {
protected:
  void SetUp() override {
    LanguageTest::SetUp();
    savedManager_ = NvxReplacePageManager(std::make_unique<TNvxPageManager>());
    RegisterEasyObjectClass(std::make_unique<TExceptionObjectClass>("Exception", TMemberAttributesList{}, ""));
    NvxRegisterLanguage([](int16_t) -> std::unique_ptr<TNvxCoder> { return std::make_unique<nvxtest::NoCoder>(); },
                        [](int16_t Session) -> std::unique_ptr<TNvxSolver> {
                          return std::make_unique<nvxtest::ValueSolver>(Session);
                        });
    // The raw pointer is taken before the move, because the session list owns the session from Add
    // on. session_ is valid only until TearDown removes handle_.
    auto session = std::make_unique<TNvxLocalSession>();
    session_ = session.get();
    handle_ = NvxSessionList().Add(std::move(session));
    ASSERT_EQ(session_->Init(handle_), 0);
    session_->Services().SetPrivateDir(dir.File("private"));
  }
  void TearDown() override {
    // The session goes first, while the registered language and the page manager it worked with
    // are still in place.
    NvxSessionList().Remove(handle_);
    NvxUnregisterLanguageCore();
    NvxReplacePageManager(std::move(savedManager_));
    LanguageTest::TearDown();
  }

  // Looked up anew on each call and also used after CloseDatabase, when the solver is gone but the
  // store must still answer.
  TNvxCoreVariables& Store() { return *TNvxCoreVariables::Of(session_->Services()); }

  nvxtest::TempDir dir;
  TNvxLocalSession* session_ = nullptr;

private:
  int16_t handle_ = 0;
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(SessionLanguageTest, OpeningADatabaseGivesTheLanguageItsVariablesErrorObjectAndFolder) {
  fs::create_directories(dir.File("Kunden"));
  ASSERT_EQ(session_->Services().SetLogLevel(1), 0);
  // The second round shows that closing left nothing behind: the same names must get the same
  // numbers, 8193 and 8202, again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    session_->SetLocation(dir.File("Kunden"));
    ASSERT_EQ(session_->OpenDatabase(), TNvxResult::Success());
    TNvxSolver& solver = *session_->Solver();
    EXPECT_EQ(Store().Owner(), &solver);
    EXPECT_EQ(Store().FindVariable("Fehler"), 8193);
    EXPECT_EQ(Store().FindVariable("Error"), 8202) << "declared once per opening";
    TNvxVariant error;
    int16_t level = 0;
    ASSERT_EQ(session_->Services().Variables().GetValue(8202, 3, level, error), 0);
    // The kind must match the "Exception" class registered in SetUp, and a handle above 0 shows
    // that the variable holds an object.
    EXPECT_EQ(error.Kind(), solver.ClassIdOfName("Exception"));
    EXPECT_GT(error.Handle(), 0);
    const TNvxCoreExternalCalls* routines = TNvxCoreExternalCalls::Of(session_->Services());
    ASSERT_NE(routines, nullptr);
    EXPECT_EQ(routines->BaseDirectory(), dir.File("Kunden") + "/");

    ASSERT_EQ(session_->CloseDatabase(), TNvxResult::Success());
    // FindVariable answers 0 for a name it does not know.
    EXPECT_EQ(Store().FindVariable("Error"), 0) << "the system variables end with the database";
    EXPECT_EQ(Store().FindVariable("Fehler"), 0);
    EXPECT_EQ(Store().Owner(), nullptr);
    EXPECT_EQ(session_->Solver(), nullptr);
    EXPECT_EQ(session_->Coder(), nullptr);
  }
}

TEST_F(SessionLanguageTest, OutsideLibrariesAreLookedForInTheDatabaseAndReportedToTheEngineLog) {
  fs::create_directories(dir.File("Kunden"));
  ASSERT_EQ(session_->Services().SetLogLevel(1), 0);
  session_->SetLocation(dir.File("Kunden"));
  ASSERT_EQ(session_->OpenDatabase(), TNvxResult::Success());
  TNvxCoreExternalCalls* routines = TNvxCoreExternalCalls::Of(session_->Services());
  ASSERT_NE(routines, nullptr);
  // No such file exists, so loading gives null, and the odd name can be searched for in the log
  // without chance matches.
  EXPECT_EQ(routines->LoadLibraryFile("libnvx-no-such-library.so"), nullptr);
  ASSERT_EQ(session_->Services().SetLogLevel(0), 0);
  // Joins every file in the private folder whose name starts with "NvxLog", so the test does not
  // depend on the rest of the name.
  std::string log;
  for (const auto& entry : fs::directory_iterator(dir.File("private")))
    if (entry.path().filename().string().starts_with("NvxLog")) log += nvxtest::ReadText(entry.path().string());
  EXPECT_NE(log.find("libnvx-no-such-library.so"), std::string::npos) << log;
}

} // namespace loc_sess_language_test
} // namespace
