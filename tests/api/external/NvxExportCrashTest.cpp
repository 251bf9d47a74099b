// Exports killed at their file operations (tests/api/external/CrashSweep.h):
// the next open of the target finds the earlier export whole or the new one
// whole (a .dbf always with its own .dbt), and nothing the killed process
// wrote stays beside it. Also the repair's pieces: a dead writer's file goes
// at the next open, a living one's stays.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxEngImpExp.h"
#include "api/external/NvxExtFileCommit.h"
#include "api/external/NvxPlainTextTable.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxRestructureSwap.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/external/CrashSweep.h"

namespace export_crash_test {

namespace fs = std::filesystem;
using apitest::ColumnSpec;

namespace {

constexpr int32_t kRows = 12;

std::string NameOf(int32_t N) { return "Kunde " + std::to_string(N); }
// Memos of several blocks, each telling its record.
std::string NoteOf(const std::string& Name) {
  std::string note;
  for (size_t i = 0; note.size() < 300 + Name.size() * 60; ++i) note += Name + " Zeile " + std::to_string(i) + "\r\n";
  return note;
}

// The rows of an export: name and memo per record, in file order.
using TExported = std::vector<std::pair<std::string, std::string>>;

TExported ExportedRows(const std::string& File) {
  nvx::external::TDBaseTable table;
  table.SetFileName(File);
  table.SetWriteMode(false);
  table.Open(); // ends an export a crash cut short
  TExported rows;
  for (table.First(); !table.IsEof(); table.Next())
    rows.emplace_back(NvxWideToAnsi(table.GetField(0)), NvxWideToAnsi(table.GetField(2)));
  table.Close();
  return rows;
}

TExported Expected(int32_t From, int32_t To) {
  TExported rows;
  for (int32_t n = From; n <= To; ++n) rows.emplace_back(NameOf(n), NoteOf(NameOf(n)));
  return rows;
}

class ExportCrash : public apitest::ApiTest {
protected:
  void SetUp() override {
    location_ = dir.File("db");
    out_ = dir.Path() / "out";
    fs::create_directories(out_);
    const int16_t session = OpenDirectoryDatabase();
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Columns = {ColumnSpec("Name", ctString, 20), ColumnSpec("Menge", ctLongInt), ColumnSpec("Notiz", ctMemo)};
    ASSERT_EQ(kunden.Create(session), 0) << LastError(session);
    const int16_t cursor = NvxCursorOpen(crashtest::TableIn(session, u"Kunden"), "Lesen");
    ASSERT_GT(cursor, 0);
    for (int32_t n = 1; n <= kRows; ++n) {
      ASSERT_EQ(NvxCursorInsert(cursor), 0);
      TNvxAccessor& accessor = NvxEngCursor(cursor)->Accessor();
      ASSERT_TRUE(accessor.SetColumnText(1, NvxAnsiToWide(NameOf(n)), false).Ok());
      ASSERT_TRUE(accessor.SetColumnText(2, NvxAnsiToWide(std::to_string(n)), false).Ok());
      ASSERT_TRUE(accessor.SetColumnText(3, NvxAnsiToWide(NoteOf(NameOf(n))), false).Ok());
      ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session);
    }
    // The earlier export: the second half, so that its memo blocks hold
    // other records' texts than the new export's.
    ASSERT_EQ(NvxExportDBase(cursor, Target().c_str(), 0, nullptr, 0, "Menge > 6", nullptr), kRows - 6)
        << LastError(session);
    ASSERT_EQ(NvxDeleteSession(session), 0);
    ASSERT_EQ(ExportedRows(Target()), Expected(7, kRows));
  }

  std::string Target() const { return (out_ / "kunden.dbf").string(); }

  // The whole table exported in a child, killed at its Kill-th change.
  crashtest::TChildRun Export(int64_t Kill) {
    int16_t cursor = 0;
    return crashtest::RunChild(
        location_, Kill,
        [&] {
          const int16_t session = crashtest::ChildSession(dir.File("private"));
          if (session <= 0 || NvxOpenDatabase(session, location_.c_str(), u"", u"", 4096, 0) != 0) return 2;
          cursor = NvxCursorOpen(crashtest::TableIn(session, u"Kunden"), "Lesen");
          return cursor > 0 ? 0 : 3;
        },
        [&] { return NvxExportDBase(cursor, Target().c_str(), 0, nullptr, 0, "", nullptr) == kRows ? 0 : 4; });
  }

  std::string location_;
  fs::path out_;
};

} // namespace

TEST_F(ExportCrash, ADBaseExportKilledAtAnyFileOperationLeavesTheOldPairOrTheNewOneWhole) {
  const crashtest::TChildRun whole = Export(0);
  ASSERT_EQ(whole.ExitCode, 0);
  ASSERT_GT(whole.Changes, 4);
  ASSERT_EQ(ExportedRows(Target()), Expected(1, kRows));
  const TExported before = Expected(7, kRows), after = Expected(1, kRows);
  for (const int64_t cut : crashtest::CutPoints(whole.Changes)) {
    SCOPED_TRACE(testing::Message() << "killed at change " << cut << " of " << whole.Changes);
    // Every run starts from the earlier export.
    fs::remove_all(out_);
    fs::create_directories(out_);
    {
      const int16_t session = NewSession();
      ASSERT_EQ(NvxOpenDatabase(session, location_.c_str(), u"", u"", 4096, 0), 0);
      const int16_t cursor = NvxCursorOpen(crashtest::TableIn(session, u"Kunden"), "Lesen");
      ASSERT_EQ(NvxExportDBase(cursor, Target().c_str(), 0, nullptr, 0, "Menge > 6", nullptr), kRows - 6);
      ASSERT_EQ(NvxDeleteSession(session), 0);
    }
    const crashtest::TChildRun run = Export(cut);
    EXPECT_TRUE(run.Killed) << run.ExitCode;
    const TExported found = ExportedRows(Target());
    EXPECT_TRUE(found == before || found == after) << found.size() << " rows, first " << found.front().first;
    EXPECT_EQ(crashtest::FolderNames(out_), (std::set<std::string>{"kunden.dbf", "kunden.dbt"}));
  }
}

TEST_F(ExportCrash, ATextExportKilledAtAnyFileOperationLeavesTheOldFileOrTheNewOne) {
  const std::string target = (out_ / "kunden.txt").string();
  const auto text = [&] {
    nvx::external::TPlainTextTable table;
    table.SetFileName(target);
    table.Open(); // ends an export a crash cut short
    int32_t rows = 0;
    for (table.First(); !table.IsEof(); table.Next()) ++rows;
    table.Close();
    return rows;
  };
  const auto exportAll = [&](int64_t Kill) {
    int16_t cursor = 0;
    return crashtest::RunChild(
        location_, Kill,
        [&] {
          const int16_t session = crashtest::ChildSession(dir.File("private"));
          if (session <= 0 || NvxOpenDatabase(session, location_.c_str(), u"", u"", 4096, 0) != 0) return 2;
          cursor = NvxCursorOpen(crashtest::TableIn(session, u"Kunden"), "Lesen");
          return cursor > 0 ? 0 : 3;
        },
        [&] { return NvxExportText(cursor, target.c_str(), '"', ';', 0, 0, nullptr, 0, "", nullptr) == kRows ? 0 : 4; });
  };
  fs::remove_all(out_); // the text file alone
  fs::create_directories(out_);
  std::ofstream(target) << "alt;1\r\n";
  const crashtest::TChildRun whole = exportAll(0);
  ASSERT_EQ(whole.ExitCode, 0);
  for (const int64_t cut : crashtest::CutPoints(whole.Changes)) {
    SCOPED_TRACE(testing::Message() << "killed at change " << cut << " of " << whole.Changes);
    std::ofstream(target, std::ios::trunc) << "alt;1\r\n";
    EXPECT_TRUE(exportAll(cut).Killed);
    const int32_t rows = text();
    EXPECT_TRUE(rows == 1 || rows == kRows) << rows;
    EXPECT_EQ(crashtest::FolderNames(out_), std::set<std::string>{"kunden.txt"});
  }
}

TEST(ExportLeftovers, TheNextOpenDeletesADeadWritersFileAndKeepsALivingOnes) {
  nvxtest::TempDir dir;
  const std::string target = dir.File("liste.txt");
  std::ofstream(target) << "a;b\r\n";
  // A process id that no process has (the highest a pid can be, plus one).
  const std::string dead = target + ".4194305-1.part", living = target + "." + std::to_string(::getpid()) + "-9.part";
  const std::string foreign = target + ".backup"; // not a writer's name: never touched
  for (const std::string& name : {dead, living, foreign}) std::ofstream(name) << "x";
  nvx::external::TPlainTextTable table;
  table.SetFileName(target);
  table.Open();
  table.Close();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(living));
  EXPECT_TRUE(fs::exists(foreign));
}

TEST(ExportLeftovers, AnInterruptedStepIsFinishedWhenCommittedAndUndoneWhenPending) {
  nvxtest::TempDir dir;
  const std::string dbf = dir.File("k.dbf"), dbt = dir.File("k.dbt");
  const auto write = [](const std::string& Name, const std::string& Text) { std::ofstream(Name) << Text; };
  const auto read = [](const std::string& Name) {
    std::ifstream in(Name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ThvOSFileSystem files;
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "pending");
    write(dbf, "alt-dbf");
    write(dbt, "alt-dbt");
    // The new pair under its writers' names, the old dbf already aside and
    // the new dbt in place: a crash between two renames.
    const std::string newDbf = dbf + ".4194305-1.part", newDbt = dbt + ".4194305-2.part";
    const std::string oldDbf = dbf + ".4194305-3.old", oldDbt = dbt + ".4194305-4.old";
    write(newDbf, "neu-dbf");
    write(newDbt, "neu-dbt");
    TNvxSwapPlan plan{{{dbf, oldDbf}, {dbt, oldDbt}}, {{newDbf, dbf}, {newDbt, dbt}}};
    {
      TNvxSwapMarker marker(files, nvx::external::NvxExtMarkerName(dbf));
      ASSERT_TRUE(marker.Create(plan));
      fs::rename(dbf, oldDbf);
      fs::rename(dbt, oldDbt);
      fs::rename(newDbt, dbt); // a crash here, between the two new files, when pending
      if (committed) {
        fs::rename(newDbf, dbf);
        ASSERT_TRUE(marker.Commit()); // a crash before the old files went
      }
    }
    nvx::external::NvxExtRecover(files, dbf, {dbt});
    EXPECT_EQ(read(dbf), committed ? "neu-dbf" : "alt-dbf");
    EXPECT_EQ(read(dbt), committed ? "neu-dbt" : "alt-dbt");
    EXPECT_EQ(crashtest::FolderNames(dir.Path()), (std::set<std::string>{"k.dbf", "k.dbt"}));
  }
}

} // namespace export_crash_test
