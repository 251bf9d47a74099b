// The language's store and routine table behind the engine's seams, wired as
// a session starts: the sequence that the local session runs when it opens a
// database (doc/design/language.md, "What the session gives the language").

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxStack.h"
#include "language/values/Nvx02Classes.h"
#include "language/external/NvxExtCalls.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxCoder.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxServices.h"
#include "storage/NvxVariables.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

class SessionWiring : public nvxtest::LanguageTest {
protected:
  // The base fixture's set-up runs first, and the Exception class is registered before the test
  // asks the solver for its id. The coder and solver are test doubles, while variables and
  // external calls come from the language's own factories.
  void SetUp() override {
    LanguageTest::SetUp();
    RegisterEasyObjectClass(std::make_unique<TExceptionObjectClass>("Exception", TMemberAttributesList{}, ""));
    TNvxLanguageCore core;
    core.CreateCoder = [](int16_t) -> std::unique_ptr<TNvxCoder> { return std::make_unique<nvxtest::NoCoder>(); };
    core.CreateSolver = [](int16_t Session) -> std::unique_ptr<TNvxSolver> {
      return std::make_unique<nvxtest::ValueSolver>(Session);
    };
    core.CreateVariables = NvxCreateCoreVariables;
    core.CreateExternalCalls = NvxCreateCoreExternalCalls;
    NvxRegisterLanguageCore(core);
  }
  void TearDown() override {
    // Takes the factories out before the base class tears down, in the reverse order of SetUp.
    NvxUnregisterLanguageCore();
    LanguageTest::TearDown();
  }
};

TEST_F(SessionWiring, TheSessionStartGivesTheLanguageWhatItNeeds) {
  TNvxServices services(1);
  services.SetSolver(NvxCreateSolver(1));
  services.SetDatabaseDir("/daten/kunden/");
  TNvxSolver& solver = *services.Solver();
  TNvxVariables& variables = services.Variables();
  std::vector<std::string> loadLog;

  // The start of a session, in the order it runs.
  variables.SetOwner(&solver);
  variables.CreateSystemVariables();
  const uint16_t exception = solver.ClassIdOfName("Exception");
  // 0 would mean that the solver knows no class of this name.
  ASSERT_NE(exception, 0);
  const int16_t index = variables.AddSystemVariable("Error", kVarConstant, 0, exception);
  TNvxVariant error;
  error.SetObject(exception, solver.NewObject(exception));
  // AddSystemVariable gives an index relative to the system variables, while SetValue takes the
  // full id, so the base is added; the result is the 8202 looked up below.
  ASSERT_EQ(variables.SetValue(static_cast<uint16_t>(TNvxVariables::kSystemVariableBase + index), error), 0);
  services.ExternalCalls().SetBaseDirectory(services.DatabaseDir());
  services.ExternalCalls().SetLoadLog([&](std::string_view line) { loadLog.emplace_back(line); });

  TNvxCoreVariables* languageStore = TNvxCoreVariables::Of(services);
  ASSERT_NE(languageStore, nullptr);
  TNvxCoreVariables& store = *languageStore;
  EXPECT_EQ(store.FindVariable("Error"), 8202);
  TNvxVariant value;
  int16_t level = 0;
  ASSERT_EQ(variables.GetValue(8202, 3, level, value), 0);
  EXPECT_EQ(value.Kind(), exception);
  EXPECT_GT(value.Handle(), 0);
  EXPECT_EQ(store.Owner(), &solver);
  TNvxCoreExternalCalls* languageRoutines = TNvxCoreExternalCalls::Of(services);
  ASSERT_NE(languageRoutines, nullptr);
  TNvxCoreExternalCalls& routines = *languageRoutines;
  EXPECT_EQ(routines.BaseDirectory(), "/daten/kunden/");
  // The library does not exist, so the load fails, and the one log line shows that SetLoadLog
  // reached the registry behind the seam.
  routines.LoadLibraryFile("libnvx-no-such-library.so");
  EXPECT_EQ(loadLog.size(), 1u) << "the registry reports to the session's log";

  // The engine brackets its own evaluations with a fresh variable table.
  variables.SaveVariables();
  EXPECT_EQ(store.Top(), 0);
  EXPECT_EQ(store.FindVariable("Error"), 8202) << "system variables stay visible";
  variables.RestoreVariables();
  EXPECT_EQ(store.Top(), 1);
  EXPECT_TRUE(services.Stack().IsEmpty());
}

} // namespace
