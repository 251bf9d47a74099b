#pragma once
// Jobs over a real session: the small database of the integration tests
// (tests/integration/SessionDatabase.h) with the real language core, a job
// runner on its Kunden table, and the output read back from a text file.

#include <string>

#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/FileContent.h"

namespace jobtest {

using integration::kKunden;

class JobTest : public integration::SessionDatabase {
protected:
  JobTest() {
    NvxResetPrintOutCallbacks();
    MakeSmallDatabase();
  }
  ~JobTest() override { NvxResetPrintOutCallbacks(); }

  // Three customers: Meier (Preis 12.5, Menge 7), Schulz (3.25, 2), Nagel (no price, 0).
  void AddCustomers() {
    ASSERT_TRUE(Append(kKunden, {{2, nvxtest::TextValue(u"Meier")}, {6, nvxtest::RealValue(12.5)},
                                 {7, nvxtest::IntValue(7)}}).Ok());
    ASSERT_TRUE(Append(kKunden, {{2, nvxtest::TextValue(u"Schulz")}, {6, nvxtest::RealValue(3.25)},
                                 {7, nvxtest::IntValue(2)}}).Ok());
    ASSERT_TRUE(Append(kKunden, {{2, nvxtest::TextValue(u"Nagel")}, {7, nvxtest::IntValue(0)}}).Ok());
  }

  // Compiles and runs Job over Kunden into a text file: its bytes. The
  // session stack must be as deep after the run as before it.
  std::string RunJob(const std::string& Job, int16_t ExpectedRun = 0) {
    TNvxJobRunner runner(S(), kKunden);
    const int16_t compiled = runner.Compile(Job, dir.File("job.txt"));
    EXPECT_EQ(compiled, 0) << runner.Compiler().Error().Argument << " line " << runner.Compiler().Error().Line
                           << " column " << runner.Compiler().Error().Column;
    if (compiled != 0) return {};
    const size_t depth = Services().Stack().Count();
    const std::string out = dir.File("out.txt");
    EXPECT_EQ(runner.Run(out, 1), ExpectedRun) << Error();
    EXPECT_EQ(Services().Stack().Count(), depth) << "the session stack balances";
    return nvxtest::ReadText(out);
  }

  // The allocations of a run of Runner after a first run, which makes what later runs keep.
  int64_t AllocationsOfRepeatedRun(TNvxJobRunner& Runner) {
    const std::string out = dir.File("out.txt");
    EXPECT_EQ(Runner.Run(out, 1), 0) << Error();
    return nvxtest::AllocationsOf([&] { EXPECT_EQ(Runner.Run(out, 1), 0) << Error(); });
  }
};

// The sales table of the grouped reports (tests/runtime/compiler/jobs/umsatz.job):
// district, customer, quantity and amount, with the index on district and customer.
class SalesTest : public JobTest {
protected:
  SalesTest() {
    Create(NewTable("Umsatz", {integration::Column("Bezirk", ctLongInt), integration::Column("Kunde", ctLongInt),
                               integration::Column("Menge", ctLongInt), integration::Column("Betrag", ctFloat, 2)}));
    sales = OpenTable("Umsatz");
    EXPECT_TRUE(Table(sales).CreateIndexFromText("BezirkKunde", "Bezirk, Kunde", {}, 0, false).Ok()) << Error();
  }

  void AppendSale(int Bezirk, int Kunde, int Menge, double Betrag) {
    ASSERT_TRUE(Append(sales, {{1, integration::IntValue(Bezirk)}, {2, integration::IntValue(Kunde)},
                               {3, integration::IntValue(Menge)}, {4, integration::RealValue(Betrag)}})
                    .Ok())
        << Error();
  }

  TNvxRltnIdx sales = 0;
};

} // namespace jobtest
