// Settings lines applied to a job at compile and at run time, and read back
// by name; the font table through "font" and "setfont".

#include <gtest/gtest.h>

#include <string>

#include "runtime/interpreter/NvxJobSettingsApply.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "tests/runtime/PrintOutTestSupport.h"

namespace {

// Applies settings lines such as ".PL 30, PW 70" to a started job and checks the result through
// read-back by name, the outcome struct, the job flags and a count of new pages. SetUp starts the
// job on top of the base fixture and TearDown ends it before the base is torn down. Apply and Read
// build a fresh target per call but share printOut and flags, so a setting made by one line is
// still there for the next. The font test bypasses the settings lines and works on the print-out's
// font table directly.
class JobSettingsApply : public nvxtest::PrintOutTest {
protected:
  void SetUp() override {
    PrintOutTest::SetUp();
    StartJob();
  }
  void TearDown() override {
    EndJob();
    PrintOutTest::TearDown();
  }
  TNvxSettingsOutcome Apply(std::string_view Line, bool CompileTime) {
    // The callback stands in for a page break: it just counts, so a test can tell how many breaks
    // a line asked for.
    TNvxJobSettingsTarget target{*printOut, flags, nullptr, nullptr, [this] { ++newPages; }};
    return NvxApplyJobSettings(Line, CompileTime, target);
  }
  int32_t Read(std::string_view Name) {
    TNvxJobSettingsTarget target{*printOut, flags, nullptr, nullptr, {}};
    return NvxReadJobSetting(Name, target);
  }

  TNvxJobFlags flags;
  int32_t newPages = 0;
};

TEST_F(JobSettingsApply, SettingsTakeEffectWhenTheyShould) {
  // The rows run in order on one job. The HF rows depend on that: 0 is set at run time, the
  // compile-time ".HF 1" must leave it at 0, and the next row then sets it to 1.
  const struct {
    const char* Line;
    bool CompileTime;
    const char* Name; // read back after the line
    int32_t Value;
  } cases[] = {
      {".EC 1", true, "EC", 1},
      {".pl 30, PW 70", false, "PL", 30},
      {".PL 30 , pw 70", false, ".PW", 70},
      {".PO 4, MT 2, MR 9, MB 3", true, "MR", 9},
      {".FF 1, GP 1, HE 1", false, "HE", 1},
      {".HF 0", false, "HF", 0},
      {".HF 1, FL 1", true, "HF", 0}, // run-time only
      {".HF 1", false, "HF", 1},
      {".NB 1", true, "NB", 0},                   // run-time only
      {".NB 1", false, "NB", 1},
      {".DE 0", false, "DE", 0},
      {".RW 2, MM 0", false, "RW", 2},
      {".SV 1, AK 1", false, "SV", 1},
      {".DF 3, DB 4", false, "DF", 0},
  };
  for (const auto& c : cases) {
    const TNvxSettingsOutcome outcome = Apply(c.Line, c.CompileTime);
    EXPECT_EQ(outcome.Error, 0) << c.Line;
    EXPECT_EQ(Read(c.Name), c.Value) << c.Line;
  }
  // The 4 comes from PO in the fourth row; no later row sets PO again.
  EXPECT_EQ(NvxReadInt16(printOut->PageSettings(), NvxPageSetting::LeftMargin), 4);
}

TEST_F(JobSettingsApply, PageBreaksLineEndsAndStopsHappenOnlyAtRunTime) {
  EXPECT_FALSE(Apply(".PA 1, CP 9999, NL 1, ST 1", true).Stop);
  EXPECT_EQ(newPages, 0);
  EXPECT_FALSE(flags.SuppressNextLineEnd);

  EXPECT_EQ(Apply(".PAGE 1, CP 9999, CP 1, NL 1", false).Error, 0) << "PAGE is PA by its first two letters";
  EXPECT_EQ(newPages, 2) << "PA, and CP when 9999 lines do not fit; one line does";
  EXPECT_TRUE(flags.SuppressNextLineEnd);
  EXPECT_TRUE(Apply(".ST 1, PA 1", false).Stop);
  EXPECT_EQ(newPages, 2) << "nothing behind ST runs";
}

TEST_F(JobSettingsApply, LineEndsAndTagsSwitchAtCompileTimeOnly) {
  // AB works inversely to the flag: AB 1 clears LineEnds and AB 0 sets it.
  EXPECT_FALSE(Apply(".AB 1, HT 1", true).LineEndsTurnedOn);
  EXPECT_FALSE(flags.LineEnds);
  EXPECT_TRUE(flags.TagConversion);
  Apply(".AB 0, HT 0", false);
  EXPECT_FALSE(flags.LineEnds) << "no effect at run time";
  EXPECT_TRUE(Apply(".AB 0", true).LineEndsTurnedOn) << "the compiler emits the line end";
  EXPECT_TRUE(flags.LineEnds);
}

TEST_F(JobSettingsApply, AnUnknownNameIsError82WithItsPlace) {
  const TNvxSettingsOutcome outcome = Apply(".PL 66, QQ 5, PW 80", false);
  EXPECT_EQ(outcome.Error, 82);
  EXPECT_EQ(outcome.ErrorArgument, "QQ");
  // Positions count from 1 and include the leading dot: in ".PL 66, QQ 5" the first Q is the ninth
  // character.
  EXPECT_EQ(outcome.ErrorPosition, 9);
  EXPECT_EQ(Read("PW"), printOut->UnscaleX(printOut->PageWidth())) << "the line stops at the unknown name";
}

TEST_F(JobSettingsApply, FontsAreDefinedAndSelected) {
  std::string argument;
  EXPECT_EQ(NvxDefineJobFont(*printOut, "n1=Times New Roman,12,n", argument), 0);
  EXPECT_EQ(NvxDefineJobFont(*printOut, "n1 = Arial, 9, BI", argument), 0) << "the same alias replaces";
  ASSERT_EQ(printOut->Fonts().size(), 1u);
  EXPECT_EQ(printOut->Fonts()[0].Face, "Arial");
  EXPECT_TRUE(printOut->Fonts()[0].Bold && printOut->Fonts()[0].Italic);
  EXPECT_EQ(NvxDefineJobFont(*printOut, "Arial", argument), 56);
  EXPECT_EQ(argument, "=");
  // Together with n1 these 49 aliases fill the table to 50, so f51 is the first one refused.
  for (int i = 2; i <= 50; ++i) EXPECT_EQ(NvxDefineJobFont(*printOut, "f" + std::to_string(i) + "=Arial", argument), 0);
  EXPECT_EQ(NvxDefineJobFont(*printOut, "f51=Arial", argument), 99) << "the table holds 50";
  EXPECT_EQ(NvxSelectJobFont(*printOut, " N1 ", true, argument), 0) << "aliases compare without case";
  EXPECT_EQ(NvxSelectJobFont(*printOut, "fehlt", true, argument), 50);
  EXPECT_EQ(argument, "fehlt");
}

} // namespace
