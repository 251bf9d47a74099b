// Batch moves between two tables killed at their file operations
// (tests/api/external/CrashSweep.h), one case per mode: after the next open
// of the target it holds its records as before the move or as after it, all
// of them, and the folder holds the files of one of the two states, nothing
// the move was building.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/table/NvxEngTable.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/external/CrashSweep.h"

namespace batch_move_crash_test {

namespace fs = std::filesystem;
using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxTable;
using nvx::external::TNvxBatchMode;

namespace {

// Both tables as the move's components see them, over one database component.
struct TTables {
  nvx::dataset::TNvxDatabase Database;
  TNvxTable Source, Target;

  TTables(const std::string& Location, const std::string& Private) {
    Database.SetDatabaseName("Db");
    Database.SetLocation(Location);
    Database.SetPrivateDir(Private);
    for (auto [table, name] : {std::pair{&Source, "Quelle"}, {&Target, "Ziel"}}) {
      table->SetName(std::string(name) + "Table");
      table->SetDatabaseName("Db");
      table->SetTableName(name);
    }
  }
};

void Define(TNvxTable& Table, bool AutoNumber) {
  if (AutoNumber) Table.FieldDefsNvx().Add("Nr", TNvxDataType::dtAutoInc, true, 0);
  Table.FieldDefsNvx().Add("Name", TNvxDataType::dtString, false, 20);
  Table.FieldDefsNvx().Add("Menge", TNvxDataType::dtInteger, false, 0);
  Table.IndexDefs().Add("NachName", "Name", {});
}

void Append(TNvxTable& Table, const std::string& Name, int32_t Amount) {
  Table.Append();
  Table.FieldByName("Name").SetAsString(Name);
  Table.FieldByName("Menge").SetAsInteger(Amount);
  Table.Post();
}

class BatchMoveCrash : public apitest::ApiTest, public testing::WithParamInterface<TNvxBatchMode> {
protected:
  void SetUp() override {
    template_ = dir.Path() / "vorlage";
    ASSERT_EQ(NvxDeleteSession(OpenDirectoryDatabase("vorlage")), 0);
    TTables tables(template_.string(), dir.File("private"));
    Define(tables.Source, true); // the fields line up with the target's
    Define(tables.Target, true);
    tables.Source.CreateTable();
    tables.Target.CreateTable();
    tables.Source.Open();
    tables.Target.Open();
    // Quelle: Name 1..16; Ziel: Name 9..16 with other amounts, and others.
    for (int32_t n = 1; n <= 16; ++n) Append(tables.Source, "Name " + std::to_string(100 + n), n);
    for (int32_t n = 9; n <= 16; ++n) Append(tables.Target, "Name " + std::to_string(100 + n), 1000 + n);
    for (int32_t n = 1; n <= 4; ++n) Append(tables.Target, "Anders " + std::to_string(n), n);
    tables.Target.Close();
    tables.Source.Close();
    tables.Database.Close();
  }

  // A fresh copy of the template.
  std::string Fresh(const std::string& Name) {
    const fs::path folder = dir.Path() / Name;
    fs::remove_all(folder);
    fs::copy(template_, folder);
    return folder.string();
  }

  // The move of this case run in a child at Location, killed at its Kill-th change.
  crashtest::TChildRun Move(const std::string& Location, int64_t Kill) {
    std::unique_ptr<TTables> tables;
    nvx::external::TNvxBatchMove move;
    return crashtest::RunChild(
        Location, Kill,
        [&] {
          tables = std::make_unique<TTables>(Location, dir.File("private"));
          tables->Source.Open();
          tables->Target.SetIndexName("NachName");
          tables->Target.Open();
          move.SetName("Move");
          move.SetDataSet(&tables->Source);
          move.SetNvxDataSet(&tables->Target);
          move.Mode = GetParam();
          return 0;
        },
        [&] {
          move.Execute();
          return 0;
        });
  }

  // The target's records at Location after its next open ("Name Menge",
  // sorted), and the folder's files once it is closed again.
  std::pair<std::vector<std::string>, std::set<std::string>> Opened(const std::string& Location) {
    std::vector<std::string> rows;
    {
      const int16_t session = NewSession();
      EXPECT_EQ(NvxOpenDatabase(session, Location.c_str(), u"", u"", 4096, 0), 0) << LastError(session);
      const int16_t cursor = NvxCursorOpen(crashtest::TableIn(session, u"Ziel"), "Lesen");
      EXPECT_GT(cursor, 0) << LastError(session);
      if (cursor > 0) {
        TNvxAccessor& accessor = NvxEngCursor(cursor)->Accessor();
        const int16_t name = accessor.Relation().ColumnByName("Name");
        const int16_t amount = accessor.Relation().ColumnByName("Menge");
        for (int16_t moved = NvxCursorFirst(cursor); moved >= 0; moved = NvxCursorMove(cursor, 1)) {
          std::string text, number;
          EXPECT_TRUE(accessor.GetColumnText(name, text).Ok());
          EXPECT_TRUE(accessor.GetColumnText(amount, number).Ok());
          rows.push_back(text + " " + number);
        }
      }
      EXPECT_EQ(NvxDeleteSession(session), 0);
    }
    std::sort(rows.begin(), rows.end());
    // The tables' files: each folder has a database file named after it. A
    // kill inside the creation of a data file leaves that file's temporary
    // ("<file>.~" and six characters), which the data file's own creation
    // does not tidy: it is not counted here.
    std::set<std::string> files = crashtest::FolderNames(Location);
    std::erase_if(files, [](const std::string& Name) {
      const size_t mark = Name.rfind(".~");
      return Name.ends_with(".nvxd") || (mark != std::string::npos && mark + 8 == Name.size());
    });
    return {rows, files};
  }

  fs::path template_;
};

} // namespace

std::string ModeName(const testing::TestParamInfo<TNvxBatchMode>& Mode) {
  static const char* const kNames[] = {"Append", "Update", "AppendUpdate", "Copy", "Delete"};
  return kNames[static_cast<int>(Mode.param)];
}

TEST_P(BatchMoveCrash, AMoveKilledAtAnyFileOperationLeavesTheTargetAsBeforeOrComplete) {
  const auto before = Opened(Fresh("vorher"));
  const std::string whole = Fresh("ganz");
  const crashtest::TChildRun complete = Move(whole, 0);
  ASSERT_EQ(complete.ExitCode, 0);
  const auto after = Opened(whole);
  ASSERT_NE(after.first, before.first) << "the move changes the target";
  for (const int64_t cut : crashtest::CutPoints(complete.Changes)) {
    SCOPED_TRACE(testing::Message() << "killed at change " << cut << " of " << complete.Changes);
    const std::string location = Fresh("lauf");
    // The number of changes varies a little from run to run (background
    // flushes): a cut beyond a run's last change lets it finish.
    const crashtest::TChildRun run = Move(location, cut);
    EXPECT_TRUE(run.Killed || run.ExitCode == 0) << run.ExitCode;
    const auto found = Opened(location);
    EXPECT_TRUE(found.first == before.first || found.first == after.first) << found.first.size() << " records";
    EXPECT_TRUE(found.second == before.second || found.second == after.second)
        << "files: " << testing::PrintToString(found.second);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, BatchMoveCrash,
                         testing::Values(TNvxBatchMode::tbmAppend, TNvxBatchMode::tbmUpdate,
                                         TNvxBatchMode::tbmAppendUpdate, TNvxBatchMode::tbmCopy,
                                         TNvxBatchMode::tbmDelete),
                         ModeName);

} // namespace batch_move_crash_test
