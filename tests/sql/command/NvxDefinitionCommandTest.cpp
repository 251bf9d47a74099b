// The definition commands on real files: CREATE TABLE, ALTER TABLE (ADD, DROP,
// MODIFY, RENAME), CREATE/DROP INDEX, CREATE FULLTEXTINDEX, UPDATE INDEX and
// DROP TABLE, each seen by the table after the database is opened again; a
// failed ALTER leaves the table as it was; UPDATE INDEX without the right to
// index reports it.

#include <gtest/gtest.h>

#include "access/session/NvxAliasRelation.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"

namespace {

class DefinitionCommandTest : public integration::SessionDatabase {
protected:
  void SetUp() override { NvxRegisterAliasRelation(); }

  int32_t Run(std::string_view Text) {
    TNvxStatement statement(S());
    if (const int32_t parsed = statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
    if (const int32_t prepared = statement.Prepare(); prepared < 0) return prepared;
    return statement.Execute();
  }
  // Closes and opens the database, so that what follows reads the files.
  void Reopen() {
    ASSERT_TRUE(S().CloseDatabase().Ok()) << Error();
    ASSERT_TRUE(S().OpenDatabase().Ok()) << Error();
  }
  // The table's columns as "Name:type:size,..." and its records' first
  // column, read from a fresh open; "missing" when it does not open.
  std::string Shape(std::string_view Table) {
    const TNvxResult opened = S().OpenTable(Table, {}, false, false, false, kNvxOpenRights);
    if (opened.Failed()) return "missing";
    const auto slot = static_cast<TNvxRltnIdx>(opened.Value());
    TNvxRelation& relation = *S().RelationBySlot(slot);
    std::string shape;
    for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
      TNvxColumnInfoRec info;
      (void)relation.GetColumnInfo(column, info);
      shape += info.Name + ":" + std::to_string(info.Type) + ":" + std::to_string(info.Size) + ",";
    }
    shape += " rows";
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
    for (int32_t n = 1; n <= relation.GetRecordCount(); ++n) {
      (void)relation.ReadRecord(n, record.data());
      TNvxVariant value;
      relation.GetFieldAsVariant(record.data(), 1, value);
      shape += " " + (value.IsNull() ? std::string("NULL") : NvxAnsiToUtf8(value.ToString()));
    }
    (void)S().CloseRelation(slot, true, true);
    return shape;
  }
  // Index names of the table (user indexes and full-text ones).
  bool HasIndex(std::string_view Table, std::string_view Index, bool Fulltext) {
    const TNvxResult opened = S().OpenTable(Table, {}, false, false, false, kNvxOpenRights);
    if (opened.Failed()) return false;
    nvx::engine::TNvxTable& table = *S().EngineTableBySlot(static_cast<TNvxRltnIdx>(opened.Value()));
    const bool found = Fulltext ? table.FulltextIndexOf(Index) >= 1 : table.FindIndex(Index).Ok();
    (void)S().CloseRelation(static_cast<TNvxRltnIdx>(opened.Value()), true, true);
    return found;
  }
};

TEST_F(DefinitionCommandTest, DefinitionsChangeTheFilesTheTableIsReadFrom) {
  const int16_t integer = ctLongInt, text = ctString, real = ctFloat;
  const auto column = [](const char* Name, int16_t Type, int Size) {
    return std::string(Name) + ":" + std::to_string(Type) + ":" + std::to_string(Size) + ",";
  };
  ASSERT_EQ(Run("CREATE TABLE Lager (Nr INTEGER NOT NULL, Name VARCHAR(20), Preis FLOAT)"), 0) << Error();
  ASSERT_EQ(Run("INSERT INTO Lager VALUES (1, 'Öl', 2.5); INSERT INTO Lager VALUES (2, 'Mehl', 1);"
                "INSERT INTO Lager VALUES (3, 'Zucker', NULL)"),
            3)
      << Error();
  const std::string rows = " rows 1 2 3";
  const std::string nr = column("Nr", integer, 0);
  const struct {
    const char* Text;
    std::string Shape;
  } steps[] = {
      {"ALTER TABLE Lager ADD Menge INTEGER", nr + column("Name", text, 20) + column("Preis", real, 4) +
                                                  column("Menge", integer, 0) + rows},
      {"ALTER TABLE Lager DROP Preis", nr + column("Name", text, 20) + column("Menge", integer, 0) + rows},
      {"ALTER TABLE Lager MODIFY Name VARCHAR(40)", nr + column("Name", text, 40) + column("Menge", integer, 0) + rows},
      {"ALTER TABLE Lager RENAME Name TO Bezeichnung",
       nr + column("Bezeichnung", text, 40) + column("Menge", integer, 0) + rows},
      // A column added and dropped in one statement leaves the table as it was.
      {"ALTER TABLE Lager ADD Neu INTEGER, DROP Neu", nr + column("Bezeichnung", text, 40) + column("Menge", integer, 0) + rows},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Text);
    ASSERT_EQ(Run(step.Text), 0) << Error();
    Reopen();
    EXPECT_EQ(Shape("Lager"), step.Shape);
  }
  EXPECT_EQ(Run("SELECT Bezeichnung FROM Lager WHERE Bezeichnung = 'Öl'"), 0) << "the renamed column reads";

  ASSERT_EQ(Run("CREATE UNIQUE INDEX NrIdx ON Lager (Nr)"), 0) << Error();
  Reopen();
  EXPECT_TRUE(HasIndex("Lager", "NrIdx", false));
  EXPECT_EQ(Run("INSERT INTO Lager (Nr) VALUES (1)"), NvxSqlCode::CommandFailed) << "the unique index holds";
  EXPECT_EQ(Run("UPDATE INDEX Lager.NrIdx"), 0) << Error();
  EXPECT_EQ(Run("UPDATE INDEX Lager.*"), 0) << Error();
  EXPECT_EQ(Run("UPDATE INDEX Lager.Gibtsnicht"), NvxSqlCode::CommandFailed);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::IndexNotPresent);
  ASSERT_EQ(Run("DROP INDEX Lager.NrIdx"), 0) << Error();
  Reopen();
  EXPECT_FALSE(HasIndex("Lager", "NrIdx", false));

  ASSERT_EQ(Run("CREATE FULLTEXTINDEX Volltext ON Lager (Bezeichnung) DICTIONARY Worte CREATE"), 0) << Error();
  Reopen();
  EXPECT_TRUE(HasIndex("Lager", "Volltext", true));
  EXPECT_EQ(Run("UPDATE FULLTEXTINDEX Lager.Volltext"), 0) << Error();
  // DROP INDEX of a full-text index's name drops the full-text index.
  ASSERT_EQ(Run("DROP INDEX Lager.Volltext"), 0) << Error();
  Reopen();
  EXPECT_FALSE(HasIndex("Lager", "Volltext", true));

  ASSERT_EQ(Run("DROP TABLE Lager"), 0) << Error();
  Reopen();
  EXPECT_EQ(Shape("Lager"), "missing");
  EXPECT_FALSE(S().TableFileExists("Lager"));
}

TEST_F(DefinitionCommandTest, AFailedAlterLeavesTheTableAsItWas) {
  ASSERT_EQ(Run("CREATE TABLE Teile (Nr INTEGER, Name VARCHAR(10))"), 0) << Error();
  ASSERT_EQ(Run("INSERT INTO Teile VALUES (1, 'a'); INSERT INTO Teile VALUES (1, 'b')"), 2) << Error();
  const std::string before = Shape("Teile");
  const struct {
    const char* Text;
    int16_t Error;
  } cases[] = {
      {"ALTER TABLE Teile DROP Gibtsnicht", NvxErr::NotAColumn},
      {"ALTER TABLE Teile RENAME Gibtsnicht TO Neu", NvxErr::NotAColumn},
      {"ALTER TABLE Teile ADD Neu INTEGER, MODIFY Gibtsnicht INTEGER", NvxErr::NotAColumn},
      // Equal numbers refuse a new unique key: the old table stays.
      {"ALTER TABLE Teile ADD CONSTRAINT Eins PRIMARY KEY (Nr)", NvxErr::RecordsMustBeUnique},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Run(c.Text), NvxSqlCode::CommandFailed);
    EXPECT_EQ(Services().ErrorCode(), -c.Error) << Error();
    Reopen();
    EXPECT_EQ(Shape("Teile"), before);
  }
}

// Rebuilding every index of a table open without the right to index would
// rebuild none: that is reported, not answered with success.
TEST_F(DefinitionCommandTest, UpdateIndexWithoutTheRightToIndexIsAnError) {
  ASSERT_EQ(Run("CREATE TABLE Teile (Nr INTEGER)"), 0) << Error();
  ASSERT_EQ(Run("CREATE INDEX NrIdx ON Teile (Nr)"), 0) << Error();
  ASSERT_TRUE(S().OpenTable("Teile", {}, false, false, false, kNvxOpenInsert | kNvxOpenModify | kNvxOpenDelete).Ok());
  EXPECT_EQ(Run("UPDATE INDEX Teile.*"), NvxSqlCode::CommandFailed);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::NoRightToCreateIndex);
}

} // namespace
