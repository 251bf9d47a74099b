// Creating tables in a local session: name rules, relation tables, failures
// that leave no file behind, temporary tables, the index check report, and
// the system tables that list the user tables (without keys in the clear).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/NvxCodePage.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace loc_sess_create_test {

using namespace sessiontest;
namespace fs = std::filesystem;

constexpr uint16_t kAllRights = kNvxOpenRights;

// The names of the files in a folder.
std::set<std::string> FilesIn(const std::string& Folder) {
  // Subfolders are listed by name too, so "private" can appear in the result. The set makes
  // comparisons independent of the order in which the folder is read, and the iterator throws if
  // the folder does not exist.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.insert(entry.path().filename().string());
  return names;
}

// Gives the creation tests a session whose file access can be made to fail, column lists with a
// relation, and a reader for system tables. Each test opens its own database, since some need a
// plain folder, some need system tables and some need injected faults.
class CreateTest : public SessionTest {
protected:
  // The destructor body runs before the members are destroyed, so the sessions end while disk_, on
  // which the fault-injecting file system is built, still exists.
  ~CreateTest() override { EndSessions(); }

  // A database folder whose files the session reaches through a file system
  // that fails when the test says so.
  fstest::FaultInjectingFileSystem& OpenWithFaults(const std::string& Folder) {
    fs::create_directories(Folder);
    disk_.SetRoot(Folder);
    auto faults = std::make_unique<fstest::FaultInjectingFileSystem>(disk_);
    // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
    // object where it is, so the test can go on injecting faults through the reference after the
    // page manager has taken over ownership.
    fstest::FaultInjectingFileSystem& injected = *faults;
    // Must come before Open, so that the session's very first access to the folder already goes
    // through the injected file system.
    GetPageManager()->RegisterFileSystem(NvxAnsiToWide(Folder), std::move(faults));
    Open(S(), Folder);
    return injected;
  }
  // Extends the usual customer columns with one relation column. The default partner "@" stands
  // for the new table itself, as the Person and Kennt case below shows.
  TNvxFieldSpecList WithRelation(const std::string& Column, const std::string& Partner = "@") {
    TNvxFieldSpecList specs = CustomerColumns();
    // The parameter Column hides the helper function of the same name, hence the qualified call.
    specs.push_back(sessiontest::Column(Column, ctRelation, 0, Partner));
    return specs;
  }
  // The rows of a system table: the texts of its first columns.
  std::vector<std::vector<std::string>> Rows(TNvxRltnIdx Slot, int16_t Columns) {
    std::vector<std::vector<std::string>> rows;
    TNvxRelation& table = *S().RelationBySlot(Slot);
    // One buffer, sized by the table, serves for each record in turn. The texts are copied out
    // before the next read overwrites it.
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    // Walks from record number to record number and stops at the first result that is not Ok.
    for (TNvxNumberResult n = table.FirstRecord(); n.Ok(); n = table.NextRecord(n.Value())) {
      EXPECT_EQ(table.ReadRecord(n.Value(), record.data()), TNvxResult::Success());
      std::vector<std::string> row;
      // Column numbers start at 1, while the row vector starts at 0: the text of column 3 is
      // row[2].
      for (int16_t column = 1; column <= Columns; ++column) {
        std::string text;
        table.GetFieldAsString(record.data(), column, text);
        row.push_back(text);
      }
      rows.push_back(row);
    }
    return rows;
  }

private:
  // A member and not a local of OpenWithFaults, because the file system built on it stays in use
  // after that function returns.
  ThvOSFileSystem disk_;
};

TEST_F(CreateTest, TableNamesFollowTheIdentifierRuleBelowLevelFourAndAreFileNamesAtEveryLevel) {
  Open(S(), dir.Path().string());
  struct Case {
    const char* Name;
    int16_t Level;
    bool Accepted;
  };
  // The leading digit of "1abc" is refused at level 3, but allowed there after a tilde and at
  // level 4 without one. A space is likewise refused at 3 and allowed at 5. Wildcards, a trailing
  // dot and a tab are refused even at 5, since the name also becomes a file name. In the last
  // entry the escape ends after C4 because r is not a hexadecimal digit, so it is a single byte.
  const Case cases[] = {
      {"1abc", 3, false},         {"~1abc", 3, true},       {"1abc", 4, true},
      {"Kunden-Liste_2", 3, true}, {"Kunden Liste", 3, false}, {"Kunden Liste", 5, true},
      {"a*b", 5, false},          {"a?b", 5, false},        {"Punkt.", 5, false},
      {"tab\tname", 5, false},    {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 3, false},
      {"\xC4rger", 3, true}, // "Ärger"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << " at level " << c.Level);
    const TNvxResult created = S().CreateTable(NewTable(c.Name, {Column("Nr", ctLongInt)}, c.Level));
    // A refused name gives error 173, whichever part of the rule it breaks.
    EXPECT_EQ(created, c.Accepted ? TNvxResult::Success() : TNvxResult::Error(173)) << S().Services().GetErrorText();
  }
  // The name is acceptable here; the creation is refused because the table has no columns.
  EXPECT_EQ(S().CreateTable(NewTable("Leer", {})), TNvxResult::Error(117));
}

TEST_F(CreateTest, ARelationColumnCreatesItsRelationTableLinkedToOwnerAndPartner) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable("Artikel")), TNvxResult::Success());
  ASSERT_EQ(S().CreateTable(NewTable("Kunden", WithRelation("Gekauft", "Artikel"))), TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_EQ(S().CreateTable(NewTable("Person", WithRelation("Kennt"))), TNvxResult::Success());
  EXPECT_EQ(S().HighestSlot(), 0) << "CreateTable leaves nothing open";

  struct Expected {
    const char* Table;
    const char* Owner;
    const char* Partner;
  };
  // The relation table's file is named after the column, with the extension .rel. In the second
  // case the partner was "@", so Person is both owner and partner and the columns become O-Person
  // and R-Person.
  for (const Expected& e : {Expected{"Gekauft.rel", "Kunden", "Artikel"}, Expected{"Kennt.rel", "Person", "Person"}}) {
    SCOPED_TRACE(e.Table);
    ASSERT_TRUE(fs::exists(dir.File(e.Table)));
    const TNvxResult slot = S().OpenTable(e.Table, {}, false, false, false, kAllRights);
    TNvxTable& pairs = TableIn(S(), slot);
    ASSERT_EQ(pairs.ColumnCount(), 2);
    const TNvxAdlColumnDef& owner = *pairs.GetAdlColumnDef(1);
    const TNvxAdlColumnDef& partner = *pairs.GetAdlColumnDef(2);
    EXPECT_EQ(owner.Name, std::string("O-") + e.Owner);
    EXPECT_EQ(owner.ColumnType, ctLink);
    EXPECT_EQ(owner.TargetName, e.Owner);
    EXPECT_EQ(partner.Name, std::string("R-") + e.Partner);
    EXPECT_EQ(partner.TargetName, e.Partner);
    ASSERT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Success());
  }
}

TEST_F(CreateTest, RelationColumnsNeedAnAutoNumberAndAreAtMostTen) {
  Open(S(), dir.Path().string());
  // Neither of the two columns is an auto number, which is what this error reports.
  EXPECT_EQ(S().CreateTable(NewTable("Ohne", {Column("Nr", ctLongInt), Column("Rel", ctRelation, 0, "@")})),
            TNvxResult::Error(64));
  TNvxFieldSpecList eleven = CustomerColumns();
  // Adds R1 to R11 to columns that already include an auto number, so only the count is at fault.
  // The error argument names the first column beyond the limit of ten, R11.
  for (int i = 1; i <= 11; ++i) eleven.push_back(Column("R" + std::to_string(i), ctRelation, 0, "@"));
  EXPECT_EQ(S().CreateTable(NewTable("Elf", eleven)), TNvxResult::Error(73));
  EXPECT_EQ(S().Services().ErrorArg(), "R11");
  EXPECT_EQ(S().HighestSlot(), 0);
  // Only the private folder and the database's marker file, named after the folder, may be there.
  // No table file and no .rel file remains from the refused creations.
  EXPECT_EQ(FilesIn(dir.Path().string()), (std::set<std::string>{"private", dir.Path().filename().string() + ".nvxd"}));
}

TEST_F(CreateTest, AForeignKeyNeedsItsParentOpen) {
  Open(S(), dir.Path().string());
  TNvxForeignKeyDefs keys;
  keys.Add(std::make_unique<TNvxForeignKeyDef>("FK_Kunde", "Nr", "Kunden", "Nr", 0, 0));
  TNvxNewTable orders = NewTable("Auftrag");
  // The new table only points to the key list, so keys has to live until CreateTable has returned.
  orders.ForeignKeys = &keys;
  // Kunden was neither created nor opened in this test. The error argument names the missing
  // parent, not the table being created.
  EXPECT_EQ(S().CreateTable(orders), TNvxResult::Error(88));
  EXPECT_EQ(S().Services().ErrorArg(), "Kunden");
  EXPECT_FALSE(fs::exists(dir.File("Auftrag.dat")));
}

TEST_F(CreateTest, ACreationThatFailsAnywhereLeavesNoFileOfItsTables) {
  fstest::FaultInjectingFileSystem& faults = OpenWithFaults(dir.File("db"));
  // Taken after the database was opened, so the files that opening makes count as old and are
  // neither removed nor reported as leftovers.
  const std::set<std::string> before = FilesIn(dir.File("db"));
  auto removeNewFiles = [&] {
    for (const std::string& name : FilesIn(dir.File("db")))
      if (before.count(name) == 0) fs::remove(dir.File("db/" + name));
  };
  // Makes two tables in one call, Kunden.dat and Freunde.rel, so a fault can also strike when the
  // first is done and the second is not.
  auto create = [&] { return S().CreateTable(NewTable("Kunden", WithRelation("Freunde"))); };
  // Fail each file creation, write and rename of a creation in turn: the
  // creation either gets through (a failed flush is written again before the
  // table counts as made) or leaves no file behind.
  for (const fstest::FsCall call : {fstest::FsCall::Create, fstest::FsCall::Write, fstest::FsCall::Rename}) {
    const int64_t start = faults.Calls(call);
    ASSERT_TRUE(create().Ok()) << S().Services().GetErrorText();
    // A run without faults measures how many calls of this kind one creation makes. With 5 calls,
    // the loop below uses After values 0 to 4, and each value lets that many calls pass before the
    // failure.
    const int64_t calls = faults.Calls(call) - start;
    removeNewFiles();
    ASSERT_EQ(S().HighestSlot(), 0);
    int32_t failures = 0;
    for (int32_t after = 0; after < calls; ++after) {
      SCOPED_TRACE(testing::Message() << "call kind " << static_cast<int>(call) << ", after " << after);
      // Faults are cleared before and after each attempt, so one that was never reached cannot
      // strike in a later round.
      faults.ClearFaults();
      faults.Inject({.Call = call, .After = after, .Times = 1});
      const TNvxResult result = create();
      faults.ClearFaults();
      if (result.Ok()) {
        // A creation that reports success must have made both tables; one without the other would
        // be a half-finished result.
        EXPECT_TRUE(fs::exists(dir.File("db/Kunden.dat")));
        EXPECT_TRUE(fs::exists(dir.File("db/Freunde.rel")));
      } else {
        ++failures;
        // The comparison covers the whole folder, so a leftover under a temporary name would be
        // noticed as well.
        EXPECT_EQ(FilesIn(dir.File("db")), before) << S().Services().GetErrorText();
      }
      removeNewFiles();
      EXPECT_EQ(S().HighestSlot(), 0);
    }
    // Without this the loop could pass with no failed creation at all, and the check for leftover
    // files would never have run.
    EXPECT_GE(failures, 1) << "call kind " << static_cast<int>(call);
  }
}

TEST_F(CreateTest, TwoTemporaryTablesOfOneBaseHaveTheirOwnNamesAndVanishWithTheirFiles) {
  Open(S(), dir.File(""));
  const TNvxFieldSpecList specs = {Column("Nr", ctLongInt), Column("Text", ctMemo)};
  // Both calls ask for the base name "Sort". The session completes it to two different file names
  // that start with "Sort_" and puts the files in the private folder.
  const TNvxResult first = S().CreateTemporaryTable("Sort", specs);
  const TNvxResult second = S().CreateTemporaryTable("Sort", specs);
  TNvxTable& a = TableIn(S(), first);
  TNvxTable& b = TableIn(S(), second);
  EXPECT_NE(a.FileName, b.FileName);
  EXPECT_TRUE(a.IsTemporary);
  for (const TNvxTable* table : {&a, &b}) {
    EXPECT_EQ(fs::path(table->FileName).parent_path(), fs::path(dir.File("private")));
    EXPECT_TRUE(fs::path(table->FileName).filename().string().starts_with("Sort_"));
  }
  // Shows that there are files to delete; otherwise the check for an empty folder at the end would
  // prove nothing.
  EXPECT_FALSE(FilesIn(dir.File("private")).empty());
  ASSERT_EQ(S().CloseRelation(first.Value(), true, true), TNvxResult::Success());
  ASSERT_EQ(S().CloseRelation(second.Value(), true, true), TNvxResult::Success());
  EXPECT_TRUE(FilesIn(dir.File("private")).empty());
}

TEST_F(CreateTest, ATemporaryTableStillInUseGoesWithItsFilesWhenTheDatabaseCloses) {
  Open(S(), dir.File(""));
  const TNvxResult slot = S().CreateTemporaryTable("Sort", {Column("Nr", ctLongInt)});
  ASSERT_TRUE(slot.Ok());
  // An accessor on the slot counts as use of the table, so closing it is refused with error 175.
  // The cursor stays alive past CloseDatabase, which must remove the table and its files
  // regardless.
  TNvxAccessorPtr cursor = NewFakeAccessor(S(), slot.Value(), "Cursor");
  EXPECT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Error(175));
  EXPECT_FALSE(FilesIn(dir.File("private")).empty());
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  EXPECT_TRUE(FilesIn(dir.File("private")).empty());
}

TEST_F(CreateTest, CheckTablesReportsIntoATemporaryTable) {
  Open(S(), dir.File(""));
  ASSERT_EQ(S().CreateTable(NewTable("Kunden")), TNvxResult::Success());
  const TNvxResult customers = S().OpenTable("Kunden", {}, false, false, true, kAllRights);
  ASSERT_TRUE(customers.Ok());
  EXPECT_EQ(S().CheckTables(99), TNvxResult::Success()) << "an empty slot checks nothing";
  const TNvxResult report = S().CheckTables(0);
  ASSERT_TRUE(report.Ok()) << S().Services().GetErrorText();
  // The value is the slot of the report table, through which it is read and closed below. Slot 0
  // would mean that no report was opened.
  ASSERT_NE(report.Value(), 0);
  TNvxTable& table = TableIn(S(), report);
  EXPECT_TRUE(table.IsTemporary);
  std::vector<std::string> columns;
  for (int16_t column = 1; column <= table.ColumnCount(); ++column) {
    // An empty string is added first so that GetColumnName can fill it in place.
    columns.emplace_back();
    table.GetColumnName(column, columns.back());
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"TableName", "ObjectType", "ObjectName", "Severity", "Description"}));
  EXPECT_EQ(table.GetRecordCount(), 0) << "sound indexes give no rows";
  ASSERT_EQ(S().CloseRelation(report.Value(), true, true), TNvxResult::Success());
  EXPECT_TRUE(FilesIn(dir.File("private")).empty());
}

TEST_F(CreateTest, UserTablesAreListedOnceAndSystemTablesNever) {
  // The last argument asks for system tables. After Open they occupy the first two slots: slot 1
  // lists the user tables and slot 2 their columns.
  ASSERT_EQ(S().CreateDatabase(0, dir.File("db"), {}, temDefault, true), TNvxResult::Success());
  Open(S(), dir.File("db"));
  ASSERT_EQ(S().CreateTable(NewTable("Kunden")), TNvxResult::Success());
  const TNvxResult first = S().OpenUserTable("Kunden", {}, false, kAllRights);
  ASSERT_TRUE(first.Ok());
  // Closing and opening again gives the table a second chance to be registered, yet it must still
  // have one row. The registration of slot 1 that follows tries the same with a system table,
  // which must get no row.
  ASSERT_EQ(S().CloseRelation(first.Value(), true, true), TNvxResult::Success());
  ASSERT_TRUE(S().OpenUserTable("Kunden", {}, false, kAllRights).Ok());
  ASSERT_EQ(S().RegisterTable(*S().RelationBySlot(1)), TNvxResult::Success());

  EXPECT_EQ(Rows(1, 3), (std::vector<std::vector<std::string>>{{"Kunden", "Kunden.dat", ""}}));
  // The columns come in order of their names: Id, Name, Nr.
  EXPECT_EQ(Rows(2, 3), (std::vector<std::vector<std::string>>{
                            {"Kunden", "Id", "9"}, {"Kunden", "Name", "1"}, {"Kunden", "Nr", "16"}}));

  // Removes the table's row from slot 1 and its column rows from slot 2. The slot is looked up by
  // name because the system tables come before the user tables.
  ASSERT_EQ(S().UnregisterTable(*S().RelationBySlot(S().SlotByName("Kunden"))), TNvxResult::Success());
  EXPECT_TRUE(Rows(1, 3).empty());
  EXPECT_TRUE(Rows(2, 3).empty());
}

// Stands in for the host's password prompt and gives the same key whatever it is asked. The text
// is written with a closing zero, so Buffer needs room for seven characters: six for "geheim" and
// one for the zero.
int16_t AnswerGeheim(int16_t, const char*, char16_t* Buffer) {
  const std::u16string key = u"geheim";
  std::copy(key.begin(), key.end(), Buffer);
  Buffer[key.size()] = 0;
  return 0;
}

TEST_F(CreateTest, ATableKeyIsKeptInTheSystemTablesOnlyWhenTheyAreEncrypted) {
  struct Case {
    const char* Name;
    TNvxEncryptionMethod Method;
    bool KeyKept;
  };
  // The two rounds differ only in whether the database, and with it the system tables, is
  // encrypted. The user table itself is encrypted in both, so it always needs its key.
  for (const Case& c : {Case{"klar", temNone, false}, Case{"verschluesselt", temRijndael, true}}) {
    SCOPED_TRACE(c.Name);
    const std::string location = dir.File(c.Name);
    ASSERT_EQ(S().CreateDatabase(0, location, u"datenbank", c.Method, true), TNvxResult::Success());
    // Set before Open, because the system tables of the encrypted database are read while it
    // opens.
    S().SetDefaultKey(u"datenbank");
    Open(S(), location);
    TNvxNewTable secret = NewTable("Geheim");
    secret.Encryption = temBlowfish;
    secret.Key = u"geheim";
    ASSERT_EQ(S().CreateTable(secret), TNvxResult::Success());
    ASSERT_TRUE(S().OpenUserTable("Geheim", u"geheim", false, kAllRights).Ok()) << S().Services().GetErrorText();
    // The third column holds the key. It stays empty in the unencrypted database, where anyone who
    // can read the file could read the key.
    EXPECT_EQ(Rows(1, 3)[0][2], c.KeyKept ? "geheim" : "");
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());

    // Without a kept key the table opens with the key the host gives.
    S().Services().PasswordCallback = nullptr;
    Open(S(), location);
    // Opening the database also opens the user tables it lists. With no callback the kept key is
    // the only source, so the table gets a slot only in the encrypted round. The other round still
    // opens the database, just without this table.
    EXPECT_EQ(S().SlotByName("Geheim") > 0, c.KeyKept);
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    // Must be set before Open, since that is when the key is asked for.
    S().Services().PasswordCallback = &AnswerGeheim;
    Open(S(), location);
    EXPECT_GT(S().SlotByName("Geheim"), 0);
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    // The next round uses the same session and must start without a callback.
    S().Services().PasswordCallback = nullptr;
  }
}

TEST_F(CreateTest, ADatabaseWhoseSystemTablesFailIsNotLeftBehind) {
  // A new folder goes whole; a folder that was there keeps what it had.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing folder" : "new folder");
    // Neither neu nor neu/db exists in the first round, so cleaning up has to remove the parent
    // folder as well, as the last check demands.
    const std::string folder = dir.File(existing ? "da" : "neu/db");
    if (existing) {
      fs::create_directories(folder);
      // The temporary stream is closed at the end of this statement, so the note is on disk before
      // the database is created.
      std::ofstream(folder + "/notiz.txt") << "bleibt";
    }
    ThvOSFileSystem disk;
    disk.SetRoot(folder);
    auto faults = std::make_unique<fstest::FaultInjectingFileSystem>(disk);
    // The marker and sys_UserTables are written; sys_UserColumns fails.
    faults->Inject({.Call = fstest::FsCall::Create, .After = 2, .Times = -1});
    // Registered for a folder that does not yet exist in the first round. It has to be in place
    // before CreateDatabase makes its first file, or the count of creations would be off.
    GetPageManager()->RegisterFileSystem(NvxAnsiToWide(folder), std::move(faults));
    const TNvxResult created = S().CreateDatabase(0, folder, {}, temDefault, true);
    EXPECT_TRUE(created.Failed());
    EXPECT_FALSE(S().IsOpen());
    if (existing) {
      // The marker and the first system table, both already written, must be gone, while the note
      // that was there before stays.
      EXPECT_EQ(FilesIn(folder), std::set<std::string>{"notiz.txt"});
    } else {
      EXPECT_FALSE(fs::exists(dir.File("neu")));
    }
  }
}

} // namespace loc_sess_create_test
} // namespace
