// A report of two group levels written as a user of the language writes it
// (tests/runtime/compiler/jobs/umsatz.job, the job the job benchmark runs):
// the group value holds both keys, the outer level is kept in job variables
// and printed when the outer part of the group value changes and once after
// the data. The expected text is worked out by hand from the records below.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "runtime/module/NvxCompiler.h"
#include "tests/runtime/JobTestSupport.h"

namespace {

class GroupLevelsReport : public jobtest::SalesTest {
protected:
  void AddSales(std::initializer_list<std::tuple<int, int, int, double>> Sales) {
    for (const auto& [bezirk, kunde, menge, betrag] : Sales) AppendSale(bezirk, kunde, menge, betrag);
  }

  std::string RunReport() {
    TNvxJobRunner runner(S(), sales);
    const std::string job = std::string(NVX_RUNTIME_TEST_SOURCE) + "/compiler/jobs/umsatz.job";
    const int16_t compiled = runner.Compile(nvxtest::ReadText(job), job);
    EXPECT_EQ(compiled, 0) << runner.Compiler().Error().Argument << " line " << runner.Compiler().Error().Line;
    if (compiled != 0) return {};
    const std::string out = dir.File("umsatz.txt");
    EXPECT_EQ(runner.Run(out, 1), 0) << Error();
    return nvxtest::ReadText(out);
  }

};

TEST_F(GroupLevelsReport, InnerGroupsOuterLevelsAndTheTotalAddUpInIndexOrder) {
  // Appended out of order: the report walks the index on both keys. The last
  // customer has a single record, so its footer after the data must name it,
  // not the customer before.
  AddSales({{2, 3, 5, 1.10}, {1, 9, 1, 100.00}, {1, 7, 2, 10.50}, {2, 8, 4, 7.00}, {2, 3, 5, 2.20},
            {1, 7, 3, 4.25}, {2, 3, 1, 0.05}});
  EXPECT_EQ(RunReport(), "Umsatz nach Bezirk und Kunde\r\n"
                         "Bezirk   1\r\n"
                         "  Kunde      7         5         14,75\r\n"
                         "  Kunde      9         1        100,00\r\n"
                         "Summe Bezirk   1         6        114,75\r\n"
                         "Bezirk   2\r\n"
                         "  Kunde      3        11          3,35\r\n"
                         "  Kunde      8         4          7,00\r\n"
                         "Summe Bezirk   2        15         10,35\r\n"
                         "Gesamt                  21        125,10\r\n");
}

TEST_F(GroupLevelsReport, ARunAfterAnotherInTheSameSessionPrintsTheSame) {
  AddSales({{2, 3, 5, 1.10}, {1, 9, 1, 100.00}, {1, 7, 2, 10.50}, {2, 8, 4, 7.00}});
  const std::string alone = RunReport();
  ASSERT_FALSE(alone.empty());
  // Reports before it that group otherwise, one with G_alt of another kind.
  const char* const before[] = {
      "", // the same report
      ".report\n!G_alt = \"\"\n.group \"K\" + Str(Kunde)\n$(G_Neu)\n.data\n",
      ".report\n.group Menge\n$(G_Neu) $(G_alt)\n.groupfooter\n$(Sum(Betrag))\n.data\n",
      "!G_Neu = 0\n!G_alt = 5\n!BMenge = 1\n$(G_Neu)\n", // no report: the names as plain variables
  };
  for (const char* job : before) {
    SCOPED_TRACE(job);
    if (*job == '\0') {
      (void)RunReport();
    } else {
      TNvxJobRunner runner(S(), sales);
      ASSERT_EQ(runner.Compile(job, dir.File("vorher.job")), 0) << runner.Compiler().Error().Argument;
      (void)runner.Run(dir.File("vorher.txt"), 1);
    }
    EXPECT_EQ(RunReport(), alone) << "each run's groups and variables are its own";
  }
  // Two runners made and compiled before either runs.
  const std::string job = std::string(NVX_RUNTIME_TEST_SOURCE) + "/compiler/jobs/umsatz.job";
  TNvxJobRunner one(S(), sales), two(S(), sales);
  ASSERT_EQ(one.Compile(nvxtest::ReadText(job), job), 0);
  ASSERT_EQ(two.Compile(nvxtest::ReadText(job), job), 0);
  for (TNvxJobRunner* runner : {&one, &two}) {
    EXPECT_EQ(runner->Run(dir.File("beide.txt"), 1), 0) << Error();
    EXPECT_EQ(nvxtest::ReadText(dir.File("beide.txt")), alone);
  }
}

TEST_F(GroupLevelsReport, OneRecordMakesOneGroupOfEachLevel) {
  AddSales({{4, 12, 3, 9.99}});
  EXPECT_EQ(RunReport(), "Umsatz nach Bezirk und Kunde\r\n"
                         "Bezirk   4\r\n"
                         "  Kunde     12         3          9,99\r\n"
                         "Summe Bezirk   4         3          9,99\r\n"
                         "Gesamt                   3          9,99\r\n");
}

TEST_F(GroupLevelsReport, AnEmptyTablePrintsTheTitleAndAZeroTotal) {
  EXPECT_EQ(RunReport(), "Umsatz nach Bezirk und Kunde\r\n"
                         "Gesamt                   0          0,00\r\n");
}

// The frame's way: the jobs compiled into one program and run one after the
// other through the session's compiler. A report of the districts alone and
// the report of districts and customers, over one table, each prints in
// either order what it prints in a session of its own.
class GroupedJobsInOneProgram : public GroupLevelsReport {
protected:
  static constexpr const char* kDistricts =
      ".report\r\n.GP 1\r\n!G_alt = 0\r\n.prolog\r\n.setaccess BezirkKunde\r\nUmsatz nach Bezirk\r\n.group Bezirk\r\n"
      "Bezirk $(G_Neu:3)\r\n.groupfooter\r\nSumme $(G_alt:3)$(Sum(Menge):10)$(Sum(Betrag):14:2)\r\n.data\r\n";

  void SetUp() override {
    for (int bezirk = 1; bezirk <= 4; ++bezirk)
      for (int kunde = 1; kunde <= 12; ++kunde)
        for (int sale = 0; sale < 3; ++sale) AppendSale(bezirk, 100 + kunde, 1 + (kunde + sale) % 5, 1.25 * (sale + 1));
    districts_ = dir.File("bezirke.job");
    nvxtest::WriteText(districts_, kDistricts);
    customers_ = std::string(NVX_RUNTIME_TEST_SOURCE) + "/compiler/jobs/umsatz.job";
  }

  // A compiler of its own over the sales, the program of both jobs loaded.
  std::unique_ptr<TNvxCompiler> LoadedProgram() {
    auto compiler = std::make_unique<TNvxCompiler>(S(), sales);
    compiler->InstallCallbacks();
    const std::string program = dir.File("p.prg");
    EXPECT_EQ(compiler->CompileProgram(districts_ + "," + customers_, false, program), 0)
        << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().Argument << " in "
        << compiler->GetErrorInfo().File << " line " << compiler->GetErrorInfo().Line;
    EXPECT_EQ(compiler->LoadProgram(program), 0) << Error();
    return compiler;
  }

  std::string Run(TNvxCompiler& Compiler, const std::string& Job) {
    const std::string out = dir.File("o.txt");
    EXPECT_EQ(Compiler.RunJobFile(Job, out, false, 1), 0) << Job << ": " << Error();
    return nvxtest::ReadText(out);
  }

  std::string districts_, customers_;
};

TEST_F(GroupedJobsInOneProgram, EachPrintsWhatItPrintsAloneInEitherOrder) {
  std::string alone[2];
  const std::string* jobs[2] = {&districts_, &customers_};
  for (int i = 0; i < 2; ++i) alone[i] = Run(*LoadedProgram(), *jobs[i]);
  ASSERT_EQ(std::count(alone[0].begin(), alone[0].end(), '\n'), 1 + 2 * 4) << alone[0];
  ASSERT_EQ(std::count(alone[1].begin(), alone[1].end(), '\n'), 1 + 4 * 12 + 2 * 4 + 1) << alone[1];
  for (const int first : {0, 1}) {
    SCOPED_TRACE(first == 0 ? "districts first" : "customers first");
    std::unique_ptr<TNvxCompiler> compiler = LoadedProgram();
    for (const int job : {first, 1 - first, first}) EXPECT_EQ(Run(*compiler, *jobs[job]), alone[job]) << *jobs[job];
  }
}

} // namespace
