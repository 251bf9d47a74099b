// The batch move: the progress percentage and the import column map as
// tables of cases; file moves and data-set moves on real tables of a folder
// database, with the refusals of wrong settings, stops, and a copy that
// fails or stops midway and keeps its target.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/external/NvxBatchMoveMappings.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/platform/dataset/MemoryDataSet.h"
#include "tests/support/FileContent.h"

namespace nvx::external {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxTable;

namespace {

// The cases fix the edges of the percentage. It is rounded to the nearest whole number, so 1 of 3
// gives 33 and 2 of 3 (66.7) gives 67. A total of zero gives 100 once something was done and 0
// otherwise. Results outside the range are clamped: 9 of 4 gives 100, -3 of 10 gives 0.
TEST(BatchMoveProgress, PercentOfDoneAndTotal) {
  const struct {
    int32_t Done, Total;
    uint8_t Percent;
  } cases[] = {{5, 0, 100}, {0, 0, 0}, {0, 7, 0}, {50, 200, 25}, {1, 3, 33}, {2, 3, 67}, {9, 4, 100}, {-3, 10, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TNvxBatchMove::PercentOf(c.Done, c.Total), c.Percent) << c.Done << "/" << c.Total;
}

// The map has one entry per table column, in table order. The entry is the 1-based number of the
// file column that fills it, or 0 where the column stays unfilled. For example, "$3=$1" with "
// name = $2 " gives {0, 2, 1}: Nr is unfilled, Name comes from file column 2 and Menge from file
// column 1. A refused mapping gives an empty map and an error.
TEST(BatchMoveMappings, TheImportColumnMapAndItsRefusals) {
  // The flag marks an auto-number column. Nr stands first, so without mappings the other columns
  // still take the file column at their own position: 2 and 3, not 1 and 2.
  const std::vector<TNvxImportColumn> columns = {{"Nr", true}, {"Name", false}, {"Menge", false}};
  using Kind = TNvxImportMapError::TKind;
  const struct {
    std::vector<std::string> Mappings;
    // Decides whether a mapping may name the auto-number column: "Nr=$1" is refused when this is
    // true and gives {1, 0, 0} when it is false.
    bool Recalc;
    std::vector<int16_t> Map;
    std::optional<Kind> Error;
    // The text the error must carry, compared when an error is expected. In the cases that succeed
    // it is not compared and serves as a note.
    const char* Argument;
  } cases[] = {
      {{}, true, {0, 2, 3}, std::nullopt, ""},
      {{}, false, {0, 2, 3}, std::nullopt, "auto-number columns are never filled without mappings"},
      {{"Name=$3"}, true, {0, 3, 0}, std::nullopt, ""},
      {{"$3=$1", " name = $2 "}, true, {0, 2, 1}, std::nullopt, "by number, and by name ignoring case and blanks"},
      {{"Name=3"}, true, {}, Kind::WrongSource, "3"},
      {{"Name"}, true, {}, Kind::WrongSource, ""},
      {{"Name=$0"}, true, {}, Kind::WrongSource, "$0"},
      {{"Preis=$1"}, true, {}, Kind::WrongTarget, "Preis"},
      {{"$4=$1"}, true, {}, Kind::WrongTarget, "$4"},
      {{"Nr=$1"}, true, {}, Kind::AutoIncTarget, "Nr"},
      {{"Nr=$1"}, false, {1, 0, 0}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::optional<TNvxImportMapError> error;
    const std::vector<int16_t> map = NvxBuildImportColumnMap(columns, c.Mappings, c.Recalc, error);
    const std::string label = c.Mappings.empty() ? "(none)" : c.Mappings.front();
    EXPECT_EQ(map, c.Map) << label;
    // Must be an ASSERT: the block below dereferences c.Error whenever the call returned an error,
    // so the two have to agree first.
    ASSERT_EQ(error.has_value(), c.Error.has_value()) << label;
    if (error) {
      EXPECT_EQ(error->Kind, *c.Error) << label;
      EXPECT_EQ(error->Argument, c.Argument) << label;
    }
  }
}

// Two tables of Kunden's shape in a folder database: Nr (auto-number),
// Name, Menge, indexed by Name.
class BatchMove : public apitest::ApiTest {
protected:
  // The engine session that made the folder is deleted first, and from then on the database
  // component is the way in. It has to have its name and location before Create runs, because the
  // tables refer to it by the name "Db".
  void SetUp() override {
    ASSERT_EQ(NvxDeleteSession(OpenDirectoryDatabase("db")), 0);
    database_.SetDatabaseName("Db");
    database_.SetLocation(dir.File("db"));
    database_.SetPrivateDir(dir.File("private"));
    // The rows get their Nr in order of appending: Anna 1, Bert 2, Cora 3 here, and Bert 1, Dora 2
    // in the target. Bert is in both tables with different numbers and amounts, which lets the
    // tests tell a match by name from a match by number.
    source_ = Create("Kunden", {{"Anna", 11}, {"Bert", 12}, {"Cora", 13}});
    target_ = Create("Ziel", {{"Bert", 20}, {"Dora", 40}});
    move_.SetName("Move");
  }

  // Returns the new table open and filled; the caller owns it. The level and the field and index
  // definitions have to be set before CreateTable, which builds the table from them.
  std::unique_ptr<TNvxTable> Create(const std::string& Name, const std::vector<std::pair<std::string, int32_t>>& Rows,
                                    int16_t Level = 5) {
    auto table = std::make_unique<TNvxTable>();
    table->SetName(Name + "Table");
    table->SetDatabaseName("Db");
    table->SetTableName(Name);
    table->SetTableLevel(Level);
    table->FieldDefsNvx().Add("Nr", TNvxDataType::dtAutoInc, true, 0);
    table->FieldDefsNvx().Add("Name", TNvxDataType::dtString, false, 20);
    table->FieldDefsNvx().Add("Menge", TNvxDataType::dtInteger, false, 0);
    table->IndexDefs().Add("NachName", "Name", {});
    table->CreateTable();
    table->Open();
    for (const auto& [name, amount] : Rows) Append(*table, name, amount);
    return table;
  }

  // Nr is left unset on purpose, so the engine assigns the next number.
  static void Append(TNvxTable& Table, const std::string& Name, int32_t Amount) {
    Table.Append();
    Table.FieldByName("Name").SetAsString(Name);
    Table.FieldByName("Menge").SetAsInteger(Amount);
    Table.Post();
  }

  // "Name Menge" per record, sorted.
  static std::vector<std::string> Rows(TNvxTable& Table) {
    // Sorting makes the comparison independent of the table's current index and of the order in
    // which a move stored its records. The walk moves the table's cursor to the end.
    std::vector<std::string> rows;
    for (Table.First(); !Table.Eof(); Table.Next())
      rows.push_back(Table.FieldByName("Name").AsString() + " " + Table.FieldByName("Menge").AsString());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Unlike Rows, this keeps the order in which the table delivers its records, so the result
  // depends on the active index.
  static std::vector<int32_t> Ids(TNvxTable& Table) {
    std::vector<int32_t> ids;
    for (Table.First(); !Table.Eof(); Table.Next()) ids.push_back(Table.FieldByName("Nr").AsInteger());
    return ids;
  }

  // The message Execute raised, or "done".
  std::string Outcome() {
    // Catches database errors alone; an exception of another type passes through and fails the
    // test.
    try {
      move_.Execute();
    } catch (const platform::dataset::EDatabaseError& error) {
      return error.what();
    }
    return "done";
  }

  bool TableExists(const char* Name) { return NvxTableExists(database_.SessionHandle(), Name) == 1; }

  // Members are destroyed in reverse order of declaration. The move, which is given plain pointers
  // to the tables, goes first, then the tables, then the database they belong to. Keep this order
  // when adding members.
  nvx::dataset::TNvxDatabase database_;
  std::unique_ptr<TNvxTable> source_;
  std::unique_ptr<TNvxTable> target_;
  TNvxBatchMove move_;
};

TEST_F(BatchMove, WrongSettingsAreRefusedWithTheirMessages) {
  // Names an existing table but is never opened, so the refusals that use it are about the closed
  // state and not about a missing table.
  TNvxTable closed;
  closed.SetName("Closed");
  closed.SetDatabaseName("Db");
  closed.SetTableName("Kunden");
  // Settings a case leaves alone keep the defaults of a new move. The expected messages rely on
  // them: the direction is import, and RecalcAutoInc is set.
  const struct {
    const char* Case;
    std::function<void(TNvxBatchMove&)> Set;
    const char* Message;
  } cases[] = {
      {"no engine data set", [](TNvxBatchMove&) {}, "No Norvex data set defined for batch move Move."},
      {"neither file nor data set", [&](TNvxBatchMove& m) { m.SetNvxDataSet(source_.get()); },
       "Move: Either FileName or DataSet must be set for batch move."},
      {"closed for a file move",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(&closed);
         m.FileName = dir.File("k.txt");
         m.Direction = TBatchMoveDirection::bmdExport;
       },
       "Norvex data set Closed is not open."},
      {"export format beyond native",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(source_.get());
         m.FileName = dir.File("k.txt");
         m.Direction = TBatchMoveDirection::bmdExport;
         m.FileType = static_cast<TNvxTableFormat>(4);
       },
       "Cannot export to this data format."},
      {"import from XML",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(target_.get());
         m.FileName = dir.File("k.xml");
         m.FileType = TNvxTableFormat::tffMyBase;
       },
       "Cannot import from this table format."},
      {"plain number as source",
       [&](TNvxBatchMove& m) {
         // No file k.txt is written in this test. The expected message is about the mapping, so
         // the mappings have to be checked before a missing file is reported.
         m.SetNvxDataSet(target_.get());
         m.FileName = dir.File("k.txt");
         m.FileType = TNvxTableFormat::tffSDF;
         m.Separator = ';';
         m.SetMappings({"Name=3"});
       },
       "Wrong source column name '3'"},
      {"auto-number by mapping",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(target_.get());
         m.FileName = dir.File("k.txt");
         m.FileType = TNvxTableFormat::tffSDF;
         m.Separator = ';';
         m.SetMappings({"Nr=$1"});
       },
       "Must not import into AutoInc field \"Nr\" if property RecalcAutoInc is set"},
      {"data-set move, source closed",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(target_.get());
         m.SetDataSet(&closed);
       },
       "Source data set must be open for the batch move"},
      {"data-set move, unknown field",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(target_.get());
         m.SetDataSet(source_.get());
         // In a data-set move a mapping reads target field, then source field. Name exists in the
         // target, but the source has no field Vorname.
         m.SetMappings({"Name=Vorname"});
       },
       "Unknown source column name \"Vorname\"."},
      {"data-set move into the auto-number",
       [&](TNvxBatchMove& m) {
         m.SetNvxDataSet(target_.get());
         m.SetDataSet(source_.get());
         m.SetMappings({"Nr=Menge"});
       },
       "NvxBatchMove cannot assign to AutoInc field \"Nr\", if property RecalcAutoInc is set"},
  };
  for (const auto& c : cases) {
    // A new move per case keeps the settings of one case from leaking into the next.
    TNvxBatchMove move;
    move.SetName("Move");
    c.Set(move);
    try {
      move.Execute();
      // Reached when Execute returns normally. It records the failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << c.Case << ": not refused";
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), c.Message) << c.Case;
    }
  }
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Bert 20", "Dora 40"})) << "no refusal touched the target";
}

TEST_F(BatchMove, AFileExportIgnoresMappingsAndAnImportFillsTheMappedColumns) {
  const std::string file = dir.File("kunden.txt");
  move_.SetNvxDataSet(source_.get());
  move_.FileName = file;
  move_.FileType = TNvxTableFormat::tffSDF;
  move_.Separator = ';';
  move_.Direction = TBatchMoveDirection::bmdExport;
  // Would reduce the output to one column if an export honoured it. The file expected below has
  // all three columns.
  move_.SetMappings({"Name=$1"});
  ASSERT_EQ(Outcome(), "done");
  EXPECT_EQ(move_.MovedCount(), 3);
  EXPECT_EQ(nvxtest::ReadText(file), "1;Anna;11\r\n2;Bert;12\r\n3;Cora;13\r\n") << "every column in column order";

  // Back in, the amounts from the file's first column; the ids are new.
  move_.SetNvxDataSet(target_.get());
  move_.Direction = TBatchMoveDirection::bmdImport;
  // Name is filled from file column 2 and the third table column, Menge, from file column 1. The
  // line "1;Anna;11" therefore becomes "Anna 1", and the file's last column goes unused.
  move_.SetMappings({"Name=$2", "$3=$1"});
  ASSERT_EQ(Outcome(), "done");
  EXPECT_EQ(move_.MovedCount(), 3);
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Anna 1", "Bert 2", "Bert 20", "Cora 3", "Dora 40"}));
  // Bert and Dora hold 1 and 2, and the three imported records continue with 3 to 5, although the
  // file has numbers of its own in its first column.
  EXPECT_EQ(Ids(*target_), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(BatchMove, AnImportWithoutMappingsNeverFillsTheAutoNumber) {
  const std::string file = dir.File("ids.txt");
  nvxtest::WriteText(file, "100;Xaver;7\r\n200;Yvonne;8\r\n");
  // Both settings must give the same result: RecalcAutoInc governs explicit mappings, and none are
  // given here.
  for (const bool recalc : {true, false}) {
    auto table = Create(recalc ? "Neu1" : "Neu2", {});
    TNvxBatchMove move;
    move.SetNvxDataSet(table.get());
    move.FileName = file;
    move.FileType = TNvxTableFormat::tffSDF;
    move.Separator = ';';
    move.RecalcAutoInc = recalc;
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 2);
    const std::vector<int32_t> ids = Ids(*table);
    // The file's numbers are 100 and 200, far above what a new table of two records hands out, so
    // an id from 100 up could only have come from the file.
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int32_t id) { return id >= 100; }), 0) << recalc;
    EXPECT_EQ(Rows(*table), (std::vector<std::string>{"Xaver 7", "Yvonne 8"}));
  }
}

TEST_F(BatchMove, AStopEndsAnExportWithWhatWasWrittenAndAnImportWithNothing) {
  const std::string file = dir.File("stop.txt");
  move_.SetNvxDataSet(source_.get());
  move_.FileName = file;
  move_.FileType = TNvxTableFormat::tffSDF;
  move_.Separator = ';';
  move_.Direction = TBatchMoveDirection::bmdExport;
  std::vector<int> seen;
  move_.OnProgress = [&](TNvxBatchMove& Sender, uint8_t Percent, bool& Stop) {
    EXPECT_EQ(&Sender, &move_);
    EXPECT_EQ(TNvxBatchMove::Current(), &move_);
    seen.push_back(Percent);
    // Lets calls at 0 percent pass and asks for the stop at the first progress above that. One
    // record of three already counts as 33 percent.
    Stop = Percent > 0;
  };
  ASSERT_EQ(Outcome(), "done");
  ASSERT_GE(move_.MovedCount(), 1);
  // The exact record at which the export stops is left open, one or two of three. The file must
  // match the reported count exactly, with whole lines.
  EXPECT_LT(move_.MovedCount(), 3);
  const std::string lines[] = {"1;Anna;11\r\n", "2;Bert;12\r\n"};
  EXPECT_EQ(nvxtest::ReadText(file), move_.MovedCount() == 1 ? lines[0] : lines[0] + lines[1]);
  EXPECT_EQ(TNvxBatchMove::Current(), nullptr) << "no longer current after the run";

  // The whole file back into the target: stopped, the import stores nothing.
  nvxtest::WriteText(file, "1;Anna;11\r\n2;Bert;12\r\n3;Cora;13\r\n");
  move_.SetNvxDataSet(target_.get());
  // The handler set for the export is still in place and stops this import too. Here a stop is
  // reported as an error, unlike the stopped export, which ends with "done".
  move_.Direction = TBatchMoveDirection::bmdImport;
  EXPECT_NE(Outcome().find("Importing from file " + file + " into table Ziel"), std::string::npos);
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Bert 20", "Dora 40"}));

  // A handler that raises ends the import with its own error, nothing stored.
  move_.OnProgress = [](TNvxBatchMove&, uint8_t Percent, bool&) {
    if (Percent > 0) throw platform::dataset::EDatabaseError("Abbruch im Ereignis");
  };
  EXPECT_EQ(Outcome(), "Abbruch im Ereignis");
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Bert 20", "Dora 40"}));
}

// A move from Kunden (Anna 11, Bert 12, Cora 13) into Ziel (Bert 20, Dora 40)
// in Ziel's name order, per mode.
TEST_F(BatchMove, UTF8TextMovesOutAndInWithItsUmlauts) {
  // The engine's texts are code page 1252.
  Append(*source_, NvxUtf8ToAnsi("Müller"), 14);
  const std::string file = dir.File("utf8.csv");
  move_.SetNvxDataSet(source_.get());
  move_.FileName = file;
  move_.FileType = TNvxTableFormat::tffSDF;
  move_.Separator = ';';
  // With a quote character set, text values are written in quotes, which is why the search below
  // includes them.
  move_.Quote = '"';
  move_.CharSet = TNvxCharSet::tcsUtf8;
  move_.Direction = TBatchMoveDirection::bmdExport;
  ASSERT_EQ(Outcome(), "done");
  EXPECT_NE(nvxtest::ReadText(file).find("\"M\xC3\xBCller\""), std::string::npos) << "written as UTF-8";

  move_.SetNvxDataSet(target_.get());
  move_.Direction = TBatchMoveDirection::bmdImport;
  move_.SetMappings({"Name=$2", "Menge=$3"});
  ASSERT_EQ(Outcome(), "done");
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Anna 11", "Bert 12", "Bert 20", "Cora 13", "Dora 40",
                                                      NvxUtf8ToAnsi("Müller 14")}));
}

TEST_F(BatchMove, MalformedUTF8EndsTheImportWithItsPlaceAndKeepsTheTarget) {
  const std::string file = dir.File("kaputt.csv");
  // The bytes FC and C0 never occur in well-formed UTF-8, and E4 would need a continuation byte
  // where an "m" follows. The reported place counts lines and columns from 1, and the names line
  // counts as a line. In the first two cases good lines come before the bad one, and they must not
  // be stored either.
  const struct {
    const char* Case;
    TNvxBatchMode Mode;
    bool Names;
    std::string Bytes;
    const char* Place;
  } cases[] = {
      {"a value, appending", TNvxBatchMode::tbmAppend, false, "1;Anna;11\r\n2;Be\xFCrt;12\r\n", "Zeile 2, Spalte 2"},
      {"a value, replacing", TNvxBatchMode::tbmCopy, false, "1;Anna;11\r\n2;Bert;12\r\n3;Cora;\xC0\xB1\r\n",
       "Zeile 3, Spalte 3"},
      {"the names line", TNvxBatchMode::tbmAppend, true, "Nr;N\xE4me;Menge\r\n1;Anna;11\r\n", "Zeile 1, Spalte 2"},
  };
  for (const auto& c : cases) {
    nvxtest::WriteText(file, c.Bytes);
    // The same move serves each case, so the settings that differ between cases, the names line
    // and the mode, are assigned anew in each round.
    move_.SetNvxDataSet(target_.get());
    move_.FileName = file;
    move_.FileType = TNvxTableFormat::tffSDF;
    move_.Separator = ';';
    move_.CharSet = TNvxCharSet::tcsUtf8;
    move_.ColumnNames = c.Names;
    move_.Mode = c.Mode;
    move_.Direction = TBatchMoveDirection::bmdImport;
    move_.SetMappings({"Name=$2", "Menge=$3"});
    const std::string outcome = Outcome();
    EXPECT_NE(outcome.find(std::string("Ungültiges UTF-8 in ") + c.Place), std::string::npos) << c.Case << ": " << outcome;
    EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Bert 20", "Dora 40"})) << c.Case;
  }
}

TEST_F(BatchMove, DataSetMovesBetweenEngineTablesByMode) {
  // Update, append-update and delete pair records by name here: Bert 20 becomes Bert 12 or is
  // deleted, though Bert is Nr 2 in the source and Nr 1 in the target. Update counts the one
  // record it changed, while delete reports 0 moved even though a record went.
  const struct {
    TNvxBatchMode Mode;
    std::vector<std::string> Target;
    int32_t Moved;
  } cases[] = {
      {TNvxBatchMode::tbmAppend, {"Anna 11", "Bert 12", "Bert 20", "Cora 13", "Dora 40"}, 3},
      {TNvxBatchMode::tbmUpdate, {"Bert 12", "Dora 40"}, 1},
      {TNvxBatchMode::tbmAppendUpdate, {"Anna 11", "Bert 12", "Cora 13", "Dora 40"}, 3},
      {TNvxBatchMode::tbmDelete, {"Dora 40"}, 0},
      {TNvxBatchMode::tbmCopy, {"Anna 11", "Bert 12", "Cora 13"}, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    target_->Close();
    // Each mode changes its target, so each gets a new table with the same two starting records.
    // The number in the name avoids a clash with the tables made before.
    target_ = Create("Ziel" + std::to_string(++n), {{"Bert", 20}, {"Dora", 40}});
    // Selects the index on Name for the target, so that the modes that look for existing records
    // find them by name and not by Nr.
    target_->SetIndexName("NachName");
    TNvxBatchMove move;
    move.SetNvxDataSet(source_.get());
    move.SetDataSet(target_.get());
    // Export makes the engine data set the source and the other data set the target, the reverse
    // of the default direction.
    move.Direction = TBatchMoveDirection::bmdExport;
    move.Mode = c.Mode;
    move.Execute();
    EXPECT_EQ(move.MovedCount(), c.Moved) << n;
    // The target has to be open again after the move, for the copy mode too, which replaces the
    // table's records. Rows could not walk it otherwise.
    ASSERT_TRUE(target_->Active()) << n;
    EXPECT_EQ(Rows(*target_), c.Target) << n;
  }
  EXPECT_EQ(Rows(*source_), (std::vector<std::string>{"Anna 11", "Bert 12", "Cora 13"})) << "the source is read only";
}

TEST_F(BatchMove, ACopyThatFailsOrStopsMidwayKeepsItsTarget) {
  move_.SetNvxDataSet(target_.get());
  move_.SetDataSet(source_.get());
  move_.Mode = TNvxBatchMode::tbmCopy;
  for (const bool fail : {true, false}) {
    move_.OnProgress = [fail](TNvxBatchMove&, uint8_t Percent, bool& Stop) {
      // One record of three is 33 percent and passes; two are 67 percent and trigger the abort.
      // The copy is thus cut off with part of its records already processed.
      if (Percent < 50) return;
      if (fail) throw platform::dataset::EDatabaseError("Platte voll");
      Stop = true;
    };
    // An exception from the handler reaches the caller with its own text, while a requested stop
    // is a normal end.
    EXPECT_EQ(Outcome(), fail ? "Platte voll" : "done");
    EXPECT_EQ(move_.MovedCount(), 0) << "a stopped copy moved nothing into the target";
    target_->Open();
    EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Bert 20", "Dora 40"})) << fail;
    // The copy builds its result in a separate table of this name, and the target keeps its
    // records until the copy is complete. An aborted run must remove that table again.
    EXPECT_FALSE(TableExists("Ziel_copy1")) << "the new table is gone again";
  }
  // Run to its end, the copy replaces the records.
  move_.OnProgress = nullptr;
  // Uses the same move object that was aborted twice, so an aborted run must leave nothing behind
  // that blocks the next one.
  ASSERT_EQ(Outcome(), "done");
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Anna 11", "Bert 12", "Cora 13"}));
  EXPECT_FALSE(TableExists("Ziel_copy1"));
}

TEST_F(BatchMove, AStopEndsADataSetMoveAfterTheCurrentRecordAndRestoresTheSourceFilter) {
  // Sets the filter text without switching filtering on. After the move both have to be as they
  // were, the text kept and filtering still off, even though the move was stopped early.
  source_->SetFilter("Menge > 1");
  move_.SetNvxDataSet(source_.get());
  move_.SetDataSet(target_.get());
  move_.Direction = TBatchMoveDirection::bmdExport;
  move_.OnProgress = [](TNvxBatchMove&, uint8_t Percent, bool& Stop) { Stop = Percent > 0; };
  ASSERT_EQ(Outcome(), "done");
  // A stop takes effect once the record in progress is complete: Anna is stored, Bert and Cora are
  // not reached. Unlike a stopped copy, the move keeps what it has appended.
  EXPECT_EQ(move_.MovedCount(), 1);
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Anna 11", "Bert 20", "Dora 40"}));
  EXPECT_EQ(source_->Filter(), "Menge > 1");
  EXPECT_FALSE(source_->Filtered());
}

TEST_F(BatchMove, MappedFieldsMoveByNameOrNumber) {
  move_.SetNvxDataSet(source_.get());
  move_.SetDataSet(target_.get());
  move_.Direction = TBatchMoveDirection::bmdExport;
  // A name alone maps a field to the source field of the same name. "$1" is the source's first
  // field, Nr, so Menge receives 1, 2 and 3. Nr itself is not a target here, so the auto-number
  // refusal does not apply.
  move_.SetMappings({"Name", "Menge=$1"});
  ASSERT_EQ(Outcome(), "done");
  EXPECT_EQ(Rows(*target_), (std::vector<std::string>{"Anna 1", "Bert 2", "Bert 20", "Cora 3", "Dora 40"}));
}

TEST_F(BatchMove, ACopyTakesTheSourcesLevelOrTheNewestAndNamesValidForIt) {
  // From a data set of another kind: the newest level, names as they are.
  using nvxtest::TMemoryColumn;
  // The space in "Kunde Name" is the point of this column: the newest level keeps it, the level 3
  // copy below has to replace it.
  nvxtest::TMemoryTable rows({TMemoryColumn{"Kunde Name", platform::dataset::TFieldType::ftString, 20},
                              TMemoryColumn{"Menge", platform::dataset::TFieldType::ftInteger, 0}});
  TNvxVariant name;
  name.SetString(u"Egon");
  TNvxVariant amount;
  amount.SetInteger(5);
  rows.AppendValues({name, amount});
  nvxtest::TMemoryDataSet memory(rows);
  // A data-set move refuses a closed source, so the memory data set is opened first.
  memory.Open();
  move_.SetNvxDataSet(target_.get());
  move_.SetDataSet(&memory);
  move_.Mode = TNvxBatchMode::tbmCopy;
  ASSERT_EQ(Outcome(), "done");
  // The qualified call picks the base class's TableLevel. The copy rebuilt the target with the
  // source's fields, so the old Nr and Name are gone and the fields read below are those of the
  // memory table.
  EXPECT_EQ(target_->TNvxDataSet::TableLevel(), 5);
  target_->First();
  EXPECT_EQ(target_->FieldByName("Kunde Name").AsString(), "Egon");
  EXPECT_EQ(target_->FieldByName("Menge").AsInteger(), 5);

  // From a level 3 table: level 3, where a name must be an identifier.
  auto old = Create("Alt", {{"Anna", 1}}, 3);
  TNvxBatchMove move;
  move.SetNvxDataSet(old.get());
  move.SetDataSet(target_.get());
  move.Direction = TBatchMoveDirection::bmdExport;
  move.Mode = TNvxBatchMode::tbmCopy;
  // Names the new target field "Kunde Name" and fills it from Name. With mappings given, a copy
  // creates just the mapped fields, hence the field count of 1 below.
  move.SetMappings({"Kunde Name=Name"});
  move.Execute();
  // The target was at level 5 after the first copy. The copy takes over the level of its engine
  // source, even when that is lower.
  EXPECT_EQ(target_->TNvxDataSet::TableLevel(), 3);
  // An ASSERT, because the lines below index the first field.
  ASSERT_EQ(target_->FieldCount(), 1);
  // The space is not allowed in a level 3 name and becomes an underscore; the move does not fail
  // because of it.
  EXPECT_EQ(target_->Fields()[0].FieldName(), "Kunde_Name");
  target_->First();
  EXPECT_EQ(target_->Fields()[0].AsString(), "Anna");
}

} // namespace

} // namespace nvx::external
