// The units of a program compile with the table the host's module list
// gives each of them as primary table: two tables that share column names,
// each unit naming its own table's columns unqualified.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/runtime/host/HostTestSupport.h"

namespace {

// Beside the fixture's Kunden (Meier, Schulz, Nagel): Auftraege (Nr, Name,
// Menge) with the one order "Lieferung" of 40.
class ProgramTables : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    apitest::TTableDefinition auftraege;
    auftraege.Spec.Name = "Auftraege";
    auftraege.Spec.Level = 5;
    auftraege.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30),
                         apitest::ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(auftraege.Create(session), 0) << LastError(session);
    orders = std::make_unique<nvx::dataset::TNvxTable>();
    orders->SetDatabaseName("ProjectDb");
    orders->SetTableName("Auftraege");
    orders->Open();
    const int16_t cursor = orders->CursorHandle();
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(2, "Lieferung");
    record.SetInteger(3, 40);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session);
    orders->First();
  }

  void TearDown() override {
    orders.reset();
    HostTest::TearDown();
  }

  // Compiles the units (table name, file) into "app.prg" and loads it.
  void Build(const std::vector<std::pair<std::string, std::string>>& Units) {
    host->ClearModules();
    for (const auto& [tableName, file] : Units) host->AddModule(tableName, "", dir.File(file));
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
  }

  // Runs the job File over Table into a text file: its text.
  std::string Run(const std::string& File, nvx::dataset::TNvxTable* Table) {
    module.FileName = dir.File(File);
    module.PrimaryTable = Table;
    module.TableHandles = {Table->CursorHandle()};
    const std::string out = dir.File(File + ".out");
    module.RunProcedure(1, out, false);
    return nvxtest::ReadText(out);
  }

  std::unique_ptr<nvx::dataset::TNvxTable> orders;
};

// Field names and numbers alone mean the unit's own table, in either order
// of the list, where another open table has columns of those names.
TEST_F(ProgramTables, EachJobReadsItsOwnTablesColumnsUnqualified) {
  Source("kunden.job", "Kunde $1 $Name $Menge\r\n");
  Source("auftraege.job", "Auftrag $1 $Name $Menge\r\n");
  for (const bool customersFirst : {true, false}) {
    SCOPED_TRACE(customersFirst ? "Kunden first" : "Auftraege first");
    if (customersFirst)
      Build({{"Kunden", "kunden.job"}, {"Auftraege", "auftraege.job"}});
    else
      Build({{"Auftraege", "auftraege.job"}, {"Kunden", "kunden.job"}});
    EXPECT_EQ(Run("kunden.job", table.get()), "Kunde 1 Meier 7\r\nKunde 2 Schulz 2\r\nKunde 3 Nagel 0\r\n");
    EXPECT_EQ(Run("auftraege.job", orders.get()), "Auftrag 1 Lieferung 40\r\n");
    host->UnloadProgram();
  }
}

// A unit the list names keeps its own table where another unit uses it
// first; a module the list does not name compiles with the table of the
// unit that uses it.
TEST_F(ProgramTables, AUsedUnitKeepsItsOwnTableElseTheUsingUnits) {
  Source("auftrag.mod", "procedure AuftragsMenge: Integer\nreturn Menge\nendproc\n");
  Source("hilfe.mod", "procedure EigenerName: String\nreturn Name\nendproc\n");
  Source("kunden.job", ".prolog\r\n.uses auftrag\r\n.uses hilfe\r\n.data\r\n!m = AuftragsMenge\r\n!n = EigenerName\r\n"
                       "$Name $n $m\r\n");
  Build({{"Kunden", "kunden.job"}, {"Auftraege", "auftrag.mod"}});
  EXPECT_EQ(Run("kunden.job", table.get()), "Meier Meier 40\r\nSchulz Schulz 40\r\nNagel Nagel 40\r\n");
}

// A table name that no open table has stops the compile at that unit
// (error 88 naming the table) instead of its fields being looked for in
// whatever tables are open.
// A unit whose table is not open (a family's table that failed to open)
// compiles with the context's table, as before: one such table does not stop
// the application's compile.
TEST_F(ProgramTables, AUnitOfATableNotOpenCompilesWithTheContextsTable) {
  Source("kunden.job", "Kunde $Name\r\n");
  Source("fremd.job", "Fremd\r\n");
  host->ClearModules();
  host->AddModule("Kunden", "", dir.File("kunden.job"));
  host->AddModule("Gibtsnicht", "", dir.File("fremd.job"));
  EXPECT_NO_THROW(host->CompileProgram(dir.File("app.prg")));
}

} // namespace
