// Report jobs over a master-detail pair of real tables, drawn through a
// recording renderer: every page is laid out as a grid of characters (the
// renderer measures 10 x 20 units a character), so that the expected pages
// read as printed. The transcripts follow the rules of sections, pages and
// groups: the header at every page start, the footer at the foot of every
// page (the last only with FL), group header and footer around each group
// (GP 1) or the group section behind its group (GP 0), a page per record in
// a letter, columns with RW.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxErrors.h"
#include "runtime/printout/NvxRendererOutput.h"
#include "tests/runtime/JobTestSupport.h"
#include "tests/runtime/RecordingRenderer.h"

namespace {

using integration::kAuftraege;
using Pages = std::vector<std::vector<std::string>>;

// The pages a renderer was given: each page's text placed at its character
// column and line, trailing blanks and empty lines at the page's end dropped.
Pages PagesOf(const std::vector<std::string>& Calls) {
  Pages pages;
  // Keyed by line number and kept in ascending order, whatever order the text calls come in.
  std::map<int, std::string> rows;
  const auto endPage = [&] {
    std::vector<std::string> page;
    for (const auto& [row, text] : rows) {
      // The rows come in ascending order, so resizing only ever grows the page. Lines without text
      // stay empty strings, which is how the gap between the last record and a footer shows up in
      // the expected pages.
      page.resize(static_cast<size_t>(row) + 1);
      page[static_cast<size_t>(row)] = text;
    }
    // For a line of blanks only, find_last_not_of gives npos; adding 1 wraps it to 0 and the whole
    // line is erased.
    for (std::string& line : page) line.erase(line.find_last_not_of(' ') + 1);
    pages.push_back(std::move(page));
    rows.clear();
  };
  for (const std::string& call : Calls) {
    // A page counts only once its end is recorded; text after the last "end page" would not appear
    // in the result.
    if (call == "end page") endPage();
    if (call.rfind("text ", 0) != 0) continue;
    int x = 0, y = 0, used = 0;
    // %n stores how many characters were read and does not count towards sscanf's result, so 2
    // means that both coordinates were found.
    if (std::sscanf(call.c_str(), "text %d,%d%n", &x, &y, &used) != 2) continue;
    ++used; // the one blank before the text
    std::string& line = rows[y / 20];
    const size_t column = static_cast<size_t>(x / 10);
    const std::string text = call.substr(static_cast<size_t>(used));
    // The line is padded with blanks first, because std::string::replace throws when its position
    // lies beyond the end. Where two texts overlap, the later call wins.
    if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
  }
  return pages;
}

class ReportJob : public jobtest::JobTest {
protected:
  // Meier (Menge 7): Zange, Axt, Hammer; Schulz (2): Beil; Nagel (0): none.
  void AddOrders() {
    // The orders name their customers by number, 1 for Meier and 2 for Schulz. They are appended
    // unsorted, so a sorted sub-report (Axt, Hammer, Zange) can be told from one in physical order
    // (Zange, Axt, Hammer).
    AddCustomers();
    for (const auto& [customer, amount, name] :
         {std::tuple{1, 10.0, u"Zange"}, {1, 20.0, u"Axt"}, {2, 5.0, u"Beil"}, {1, 7.5, u"Hammer"}})
      ASSERT_TRUE(Append(kAuftraege, {{2, nvxtest::IntValue(customer)}, {3, nvxtest::RealValue(amount)},
                                      {4, nvxtest::TextValue(name)}})
                      .Ok());
  }

  // Compiles and runs Job over Kunden to the recording renderer: its pages.
  Pages Print(const std::string& Job, int16_t ExpectedRun = 0) {
    TNvxJobRunner runner(S(), jobtest::kKunden);
    const int16_t compiled = runner.Compile(Job, dir.File("report.job"));
    EXPECT_EQ(compiled, 0) << runner.Compiler().Error().Argument << " line " << runner.Compiler().Error().Line;
    // A job that did not compile is not run; the empty result then fails the caller's comparison
    // as well.
    if (compiled != 0) return {};
    nvxtest::RecordingRenderer renderer;
    // Nothing below names this object: constructing it is what leads the print-out to the
    // renderer, so it has to stay in scope until Run returns.
    const TNvxRendererOutput output(renderer);
    // Taken before the run and compared after it. This check and the ones on saved states and read
    // locks also apply to runs expected to fail, so an error must unwind as cleanly as a normal
    // end.
    const size_t depth = Services().Stack().Count();
    EXPECT_EQ(runner.Run(std::nullopt, 0), ExpectedRun) << Error();
    EXPECT_EQ(Services().Stack().Count(), depth) << "the session stack balances";
    EXPECT_EQ(runner.PrintOut().SavedStateDepth(), 0u) << "every saved print-out state is restored";
    for (const TNvxRltnIdx slot : {jobtest::kKunden, kAuftraege})
      EXPECT_EQ(Table(slot).ReadLockCount(), 0) << "the data loops give back their read locks";
    // The pages are returned after a failed run too, so tests can check what was drawn before the
    // error.
    return PagesOf(renderer.Calls);
  }
};

TEST_F(ReportJob, SectionsGroupsAndASortedSubReportMakeTheirPages) {
  AddOrders();
  const std::string job = ".report\n"
                          ".PL 12, PW 40, GP 1\n"
                          ".prolog\n"
                          "Liste\n"
                          ".header\n"
                          "Kopf\n"
                          ".footer\n"
                          "Fuss\n"
                          ".group Menge div 5\n"
                          "Gruppe $G_Neu\n"
                          ".groupfooter\n"
                          "Ende\n"
                          ".data\n"
                          "$Name\n"
                          ".sub\n"
                          "  $Auftraege.Name\n"
                          ".endsub Name\n"
                          ".epilog\n"
                          "Schluss\n";
  const Pages expected = {
      {"Kopf", "Liste", "Gruppe 1", "Meier", "  Axt", "  Hammer", "  Zange", "Ende", "Gruppe 0", "Schulz", "  Beil",
       "Fuss"},
      {"Kopf", "Nagel", "Ende", "Schluss", "", "", "", "", "", "", "", "Fuss"},
  };
  EXPECT_EQ(Print(job), expected);
}

TEST_F(ReportJob, TheGroupSectionOpensItsGroupWithGP1AndFollowsItWithGP0) {
  AddCustomers();
  const auto job = [](const char* GP) {
    return std::string(".report\n!G_alt = 0\n.GP ") + GP +
           "\n.group Menge div 5\nGruppe $G_Neu nach $G_alt\n.groupfooter\nEnde\n.data\n$Name\n";
  };
  // With GP 0 the section runs when the change is noticed, so G_Neu already holds the new group's
  // 0 while G_alt still holds 1. The first record triggers no section there, although its group 1
  // differs from G_alt's starting 0.
  const struct {
    const char* GP;
    std::vector<std::string> Page;
  } cases[] = {
      {"1", {"Gruppe 1 nach 0", "Meier", "Ende", "Gruppe 0 nach 1", "Schulz", "Nagel", "Ende"}},
      // The group section follows its group; the group footer runs after the
      // data, then the group section a last time.
      {"0", {"Meier", "Gruppe 0 nach 1", "Schulz", "Nagel", "Ende", "Gruppe 0 nach 0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Print(job(c.GP)), Pages{c.Page}) << "GP " << c.GP;
}

TEST_F(ReportJob, PageSettingsShapeHeadersFootersColumnsAndLetters) {
  AddCustomers();
  const struct {
    const char* Name;
    std::string Job;
    // With PL 3, a one-line footer leaves two lines for records. RW 2 splits the 40 characters of
    // PW into columns of 20; header and footer leave one record in each, so Nagel starts a second
    // sheet whose right column stays empty. The empty report expects one page without lines, not
    // zero pages.
    Pages Expected;
  } cases[] = {
      {"HE 1: the first page start waits for the first record",
       ".report\n.HE 1\n.prolog\nListe\n.header\nKopf\n.data\n$Name\n", {{"Liste", "Kopf", "Meier", "Schulz", "Nagel"}}},
      {"HF 0: the first page start skips the header once",
       ".report\n.PL 2, HF 0\n.header\nKopf\n.data\n$Name\n", {{"Meier", "Schulz"}, {"Kopf", "Nagel"}}},
      {"FL 1: the last page has its footer", ".report\n.PL 3, FL 1\n.footer\nFuss\n.data\n$Name\n",
       {{"Meier", "Schulz", "Fuss"}, {"Nagel", "", "Fuss"}}},
      {"the footer's lines are kept free at every page's foot", ".report\n.PL 4\n.footer\nF1\nF2\n.data\n$Name\n",
       {{"Meier", "Schulz", "F1", "F2"}, {"Nagel", "", "F1", "F2"}}},
      {"FL 0: the last page has none", ".report\n.PL 3, FL 0\n.footer\nFuss\n.data\n$Name\n",
       {{"Meier", "Schulz", "Fuss"}, {"Nagel"}}},
      {"RW 2: two columns a sheet, the footer in each",
       ".report\n.PL 3, PW 40, RW 2\n.header\nKopf\n.footer\nFuss\n.data\n$Name\n",
       {{"Kopf                Kopf", "Meier               Schulz", "Fuss                Fuss"}, {"Kopf", "Nagel", "Fuss"}}},
      {"a letter: a page for every record", ".letter\n.header\nBrief\n.data\nHallo $Name\n",
       {{"Brief", "Hallo Meier"}, {"Brief", "Hallo Schulz"}, {"Brief", "Hallo Nagel"}}},
      {"an empty report still has a page", ".report\n.selection Menge > 100\n.data\n$Name\n", {{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Print(c.Job), c.Expected) << c.Name;
}

TEST_F(ReportJob, DataStatementsChooseAndOrderTheRecords) {
  AddOrders();
  // A leading underscore marks a condition computed at run time: 'Menge < ' + '5' yields the text
  // Menge < 5, which is then compiled and keeps Schulz (2) and Nagel (0). Sums start again with
  // each group, giving 7 and then 2 + 0 = 2. After .exit the epilog still prints.
  const struct {
    const char* Name;
    std::string Job;
    std::vector<std::string> Page;
  } cases[] = {
      {"selection", ".report\n.selection Menge > 1\n.data\n$Name\n", {"Meier", "Schulz"}},
      {"selection from an expression", ".report\n.selection _'Menge < ' + '5'\n.data\n$Name\n", {"Schulz", "Nagel"}},
      {"sortby", ".report\n.sortby Name\n.data\n$Name\n", {"Meier", "Nagel", "Schulz"}},
      {"sortby, then the physical order again", ".report\n.sortby Name\n.setaccess Nummer\n.data\n$Name\n",
       {"Meier", "Schulz", "Nagel"}},
      {"a sub-report's condition", ".report\n.data\n$Name\n.sub Auftraege.Betrag > 8\n  $Auftraege.Name\n.endsub\n",
       {"Meier", "  Zange", "  Axt", "Schulz", "Nagel"}},
      {"a sub-report's condition from an expression",
       ".report\n.data\n$Name\n.sub _'Auftraege.Betrag < 8'\n  $Auftraege.Name\n.endsub -Name\n",
       {"Meier", "  Hammer", "Schulz", "  Beil", "Nagel"}},
      {"group sums", ".report\n.GP 1\n.group Menge div 5\nGruppe $G_Neu\n.groupfooter\nSumme $(Sum(Menge))\n.data\n$Name\n",
       {"Gruppe 1", "Meier", "Summe 7", "Gruppe 0", "Schulz", "Nagel", "Summe 2"}},
      {"exit ends the data loop only", ".report\n.data\n$Name\n.exit\n.epilog\nSchluss\n", {"Meier", "Schluss"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Print(c.Job), Pages{c.Page}) << c.Name;
}

TEST_F(ReportJob, AnErrorInADataLoopEndsTheRun) {
  AddOrders();
  const struct {
    const char* Name;
    std::string Job;
    // The negated error code, as Run returns it.
    int16_t Result;
    // What was drawn before the error. Sum(10 div Menge) takes 1 from Meier and 5 from Schulz,
    // then fails on Nagel's 0, so group 0 never prints its sum. Nagel's own line is missing too,
    // because the statistics are computed before the data section runs.
    std::vector<std::string> Page;
  } cases[] = {
      {"an aggregate whose argument fails on a record (never a sum without it)",
       ".report\n.GP 1\n.group Menge div 5\n.groupfooter\nSumme $(Sum(10 div Menge))\n.data\n",
       -NvxErr::DivisionByZero, {"Summe 1"}},
      {"the same with a line in the body",
       ".report\n.GP 1\n.group Menge div 5\n.groupfooter\nSumme $(Sum(10 div Menge))\n.data\n$Name\n",
       -NvxErr::DivisionByZero, {"Meier", "Summe 1", "Schulz"}},
      {"a sub-report's computed condition that is no text",
       ".report\n.data\n$Name\n.sub _5\n  $Auftraege.Name\n.endsub\n", -NvxErr::TypeMismatch, {"Meier"}},
      {"a computed selection that does not compile", ".report\n.selection _'Menge >'\n.data\n$Name\n",
       -NvxErr::IncompleteExpression, {}},
      {"a failing condition of the main loop", ".report\n.selection _'10 div (Menge - 2) > 0'\n.data\n$Name\n",
       -NvxErr::DivisionByZero, {"Meier"}},
  };
  // An empty Page still means one page: the selection that does not compile stops the run before
  // any record, yet a blank page is drawn.
  for (const auto& c : cases) EXPECT_EQ(Print(c.Job, c.Result), Pages{c.Page}) << c.Name;
}

TEST_F(ReportJob, AJobAfterAFailedRunCompilesItsSettingsLines) {
  AddCustomers();
  (void)Print(".report\n.selection _'10 div Menge > 0'\n.data\n$Name\n", -NvxErr::DivisionByZero);
  // The run before this one breaks off at Nagel, where 10 div 0 fails. The same session must then
  // still accept a settings line such as .PL 12, GP 1 and group by it.
  EXPECT_EQ(Print(".report\n.PL 12, GP 1\n.group Menge div 5\nGruppe $G_Neu\n.data\n$Name\n"),
            (Pages{{"Gruppe 1", "Meier", "Gruppe 0", "Schulz", "Nagel"}}));
}

// Another session of the same database, its write lock on Auftraege held
// for its lifetime.
class OtherSessionLock {
public:
  OtherSessionLock(const std::string& Folder, std::string_view Table) {
    // The list takes ownership of the session, so the plain pointer is fetched before the move.
    // Init needs the handle that Add returns and therefore comes after it.
    auto session = std::make_unique<TNvxLocalSession>();
    session_ = session.get();
    handle_ = NvxSessionList().Add(std::move(session));
    // Failures are reported with EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor. The caller has to check Locked() before relying on the lock.
    EXPECT_EQ(session_->Init(handle_), 0);
    session_->Services().LockingTimeout = 100;
    // 3600 * 1000 ms is an hour, so this session's periodic unlocking does not come round while
    // the test runs.
    session_->UnlockOptions.PeriodMs = 3600 * 1000;
    session_->SetLocation(Folder);
    EXPECT_EQ(session_->OpenDatabase(), TNvxResult::Success());
    const TNvxResult slot = session_->OpenTable(Table, {}, false, false, false, kNvxOpenRights);
    EXPECT_TRUE(slot.Ok()) << session_->Services().GetErrorText();
    // Leaves table_ null and locked_ false, so the destructor has nothing to unlock.
    if (slot.Failed()) return;
    table_ = session_->EngineTableBySlot(static_cast<TNvxRltnIdx>(slot.Value()));
    locked_ = table_ != nullptr && table_->WriteLock().Ok();
  }
  ~OtherSessionLock() {
    // The table comes from the session, so it is unlocked before the session leaves the list.
    if (locked_) (void)table_->WriteUnlock();
    NvxSessionList().Remove(handle_);
  }
  bool Locked() const noexcept { return locked_; }

private:
  TNvxLocalSession* session_ = nullptr;
  nvx::engine::TNvxTable* table_ = nullptr;
  int16_t handle_ = 0;
  bool locked_ = false;
};

TEST_F(ReportJob, ARefusedReadLockEndsTheRunWithItsErrorNeverAWalkWithoutIt) {
  AddOrders();
  // The unlock thread gives up the lock-file locks the appends left once they are idle.
  while (Table(kAuftraege).HeldLock() != nvx::engine::TNvxTable::kNoLock ||
         Table(jobtest::kKunden).HeldLock() != nvx::engine::TNvxTable::kNoLock)
    S().UnlockThread()->WalkNow();
  // Lives until the end of the test, so the lock is held during the whole of Print.
  const OtherSessionLock writer(dir.File("db"), "Auftraege");
  // Without the lock the report would simply succeed, and the refusal would go untested.
  ASSERT_TRUE(writer.Locked());
  // The loop over Kunden gets its lock and draws Meier; the refusal comes when Meier's sub-report
  // asks to read Auftraege. The error ends the whole run, so Schulz and Nagel are missing as well.
  const Pages pages = Print(".report\n.data\n$Name\n.sub\n  $Auftraege.Name\n.endsub\n",
                            static_cast<int16_t>(-NvxErr::TableLockedByOtherSession));
  EXPECT_EQ(pages, Pages{{"Meier"}}) << "the sub-report's rows are never read";
}

} // namespace
