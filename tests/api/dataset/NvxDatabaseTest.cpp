// The database component: connecting to folder and single-file databases,
// the duplicate-name check, table keys through OnPassword, open modes and the
// settings that a connection locks.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "platform/ComponentOwner.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace nvx::dataset {

namespace {

// Drives the database component against real databases created in the test's own folder.
// NewDatabase returns a created but disconnected component; the tests open it, use its session
// handle for direct engine calls, and check handles, messages and properties afterwards. Tables
// must be created while the component is connected, because the session exists only then. The list
// searched by database name and the global password handler are shared by the whole program, so
// tests depend on components being destroyed and the handler being removed.
class DatabaseComponent : public apitest::ApiTest {
protected:
  // A component for a new database of Type at Location, created and disconnected.
  std::unique_ptr<TNvxDatabase> NewDatabase(const std::string& Name, TNvxDatabaseType Type, const std::string& File) {
    auto database = std::make_unique<TNvxDatabase>();
    database->SetName(Name);
    database->SetLocation(dir.File(File));
    database->SetPrivateDir(dir.File("private"));
    database->SetDatabaseType(Type);
    // Set before CreateDatabase so that they belong to the new database; the connect test reads
    // CatalogueFlag back after opening.
    database->CatalogueFlag = 1;
    database->CatalogueKind = 1;
    database->CreateDatabase();
    return database;
  }
  // Needs the handle of an open session. An empty Key makes a plain table, any other key an
  // encrypted one. A failed assertion in here returns only from this helper, so the calling test
  // goes on.
  static void CreateTable(int16_t Session, const std::string& Name, const char16_t* Key = u"") {
    apitest::TTableDefinition table;
    table.Spec.Name = Name;
    table.Spec.Level = 5;
    if (*Key != u'\0') table.Spec.Encryption = 5; // Blowfish: the key opens the table
    table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30)};
    ASSERT_EQ(table.Create(Session, Key), 0) << LastError(Session);
  }
  // Runs Action and returns the message of the platform exception it raises, so that a test can
  // compare the text in one line. Exceptions of other kinds pass through.
  template <class TAction>
  static std::string MessageOf(TAction Action) {
    try {
      Action();
    } catch (const platform::Exception& error) {
      return error.Message();
    }
    // A text rather than an empty string, so a comparison with the expected message fails readably
    // when nothing was raised.
    return "(nothing raised)";
  }
};

TEST_F(DatabaseComponent, ConnectsToFolderAndSingleFileDatabases) {
  struct {
    TNvxDatabaseType Type;
    const char* File;
  } const cases[] = {{TNvxDatabaseType::dbtDirectory, "folder"}, {TNvxDatabaseType::dbtSingleFile, "one.nvxd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const auto database = NewDatabase("Db", c.Type, c.File);
    EXPECT_EQ(database->SessionHandle(), 0) << "the creation's session is gone";
    database->SetDatabaseType(TNvxDatabaseType::dbtDirectory); // the engine tells the truth at connect
    database->Open();
    ASSERT_TRUE(database->Connected());
    EXPECT_GT(database->SessionHandle(), 0);
    // In the single-file row the component was set to dbtDirectory just before opening, so this
    // passes only if connecting replaced the property with the database's real type.
    EXPECT_EQ(database->DatabaseType(), c.Type);
    EXPECT_NE(database->ConnectionId(), 0);
    EXPECT_EQ(database->CatalogueFlag, 1);
    CreateTable(database->SessionHandle(), "Kunden");
    EXPECT_GT(database->OpenTable(u"Kunden", u"", TNvxFlushMode::tfmDefault, 0, false), 0);
    database->Close();
    // Closing ends the session even though a table handle was opened and not closed beforehand.
    EXPECT_EQ(database->SessionHandle(), 0);
    // Listing connects for the call only.
    const std::vector<std::string> names = database->GetTableNames(false);
    EXPECT_NE(std::find(names.begin(), names.end(), "Kunden"), names.end());
    EXPECT_FALSE(database->Connected());
    // The argument selects a different list: Kunden appears with false and is absent with true.
    EXPECT_TRUE(database->GetTableNames(true).empty());
  }
}

TEST_F(DatabaseComponent, AMissingDatabaseFailsAfterTheReadOnlyRetryAndLeavesNoSession) {
  TNvxDatabase database;
  database.SetName("Missing");
  database.SetLocation(dir.File("nowhere"));
  try {
    database.Open();
    FAIL() << "connected to nothing";
  } catch (const ENorvexError& error) {
    // Only the beginning is compared, cut to the length of the expected text, because further text
    // follows it.
    const std::string expected = "Opening database \"" + dir.File("nowhere") + "\": Datenbank nicht gefunden. ";
    EXPECT_EQ(error.Message().substr(0, expected.size()), expected) << error.Message();
    EXPECT_EQ(error.ErrorCode(), -58);
    // The component's error code and the engine's own error are separate values; the second must
    // survive the failed attempt as well.
    EXPECT_NE(error.EngineError(), 0);
  }
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.SessionHandle(), 0);
  // Only a retry that succeeds marks the component read-only and exclusive.
  EXPECT_FALSE(database.ReadOnly());
  EXPECT_FALSE(database.Exclusive());
}

TEST_F(DatabaseComponent, TwoConnectedDatabasesCannotShareANameInAnyCase) {
  struct {
    const char* Second;
    bool Refused;
  } const cases[] = {{"Projekt", true}, {"PROJEKT", true}, {"Andere", false}};
  const auto first = NewDatabase("First", TNvxDatabaseType::dbtDirectory, "first");
  first->SetDatabaseName("Projekt");
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Second);
    // Each round creates its database in a folder of its own, second1 to second3, so no creation
    // meets the files of an earlier round.
    const auto second = NewDatabase("Second", TNvxDatabaseType::dbtDirectory, "second" + std::to_string(++run));
    second->SetDatabaseName(c.Second);
    // Opening it alone first shows that the second database works, so a refusal further down can
    // come only from the name it shares with the connected first one.
    second->Open(); // a disconnected namesake does not count
    second->Close();
    first->Open();
    if (c.Refused) {
      // The message begins with the component's name and quotes the database name as the second
      // component spells it, PROJEKT in the second round.
      EXPECT_EQ(MessageOf([&] { second->Open(); }),
                std::string("Second: Doppelter Datenbank-Name: \"") + c.Second + "\"");
      EXPECT_FALSE(second->Connected());
    } else {
      EXPECT_NO_THROW(second->Open());
    }
    // Disconnects the first database so that the next round's second one can again open alone.
    first->Close();
  }
}

TEST_F(DatabaseComponent, AProtectedTableIsOpenedWithTheKeyOnPasswordGives) {
  const auto database = NewDatabase("Db", TNvxDatabaseType::dbtDirectory, "keys");
  database->Open();
  CreateTable(database->SessionHandle(), "Geheim", u"sesam");
  // Creating the table may leave it open in the session. Closing unused tables makes the next open
  // need the key again; without this the handler might not be asked.
  ASSERT_EQ(NvxCloseUnusedTables(database->SessionHandle()), 0);
  const uint16_t mode = database->GetOpenMode(false, 0, TNvxFlushMode::tfmDefault);

  struct {
    const char* Name;
    std::vector<std::u16string> Answers; // one key per ask; Retry while keys remain
    int16_t Expected;                    // > 0: a table handle
    // Counts calls of the handler, including one that gives up. That is why the row without
    // answers still expects 1.
    size_t Asks;
  } const cases[] = {
      {"the second key fits", {u"falsch", u"sesam"}, 1, 2},
      {"the user gives up", {}, -12, 1},
      {"wrong keys end after the engine's number of tries", std::vector<std::u16string>(10, u"falsch"), -12,
       size_t(TNvxDatabase::kMaxPasswordPrompts)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t asks = 0;
    database->OnPassword = [&](platform::Component* Sender, const std::string& Table, std::u16string& Key,
                               bool& Retry) {
      EXPECT_EQ(Sender, database.get());
      EXPECT_EQ(Table, "Geheim");
      EXPECT_TRUE(Key.empty()) << "a wrong key is not handed back";
      // The count is compared before it is raised, so it also serves as the index of the next
      // answer. With falsch and sesam, calls 0 and 1 hand out one key each and the table opens
      // after two asks.
      Retry = asks < c.Answers.size();
      if (Retry) Key = c.Answers[asks];
      ++asks;
    };
    // Returns the engine's negative code instead of raising, so giving up and running out of tries
    // can both be compared with -12. OpenTable raises for the same failure, as the next test
    // shows.
    const int16_t opened = database->OpenTableHandle(u"Geheim", u"", false, mode);
    if (c.Expected > 0) EXPECT_GT(opened, 0);
    else EXPECT_EQ(opened, c.Expected);
    EXPECT_EQ(asks, c.Asks);
    // Drops the table opened in this round; otherwise the next row could open it without a
    // question.
    ASSERT_EQ(NvxCloseUnusedTables(database->SessionHandle()), 0);
  }
}

TEST_F(DatabaseComponent, WithoutOnPasswordTheGlobalHandlerIsAsked) {
  const auto database = NewDatabase("Db", TNvxDatabaseType::dbtDirectory, "global");
  database->Open();
  CreateTable(database->SessionHandle(), "Geheim", u"sesam");
  ASSERT_EQ(NvxCloseUnusedTables(database->SessionHandle()), 0);
  int asks = 0;
  // Registered for the whole program, not for this database, and it holds a reference to the local
  // asks. It therefore has to be removed before the test ends.
  NvxSetGlobalPasswordHandler([&](platform::Component*, const std::string&, std::u16string& Key, bool& Retry) {
    ++asks;
    Key = u"sesam";
    Retry = true;
  });
  EXPECT_GT(database->OpenTable(u"Geheim", u"", TNvxFlushMode::tfmDefault, 0, false), 0);
  EXPECT_EQ(asks, 1);
  // Removes the handler for the check below and for later tests: the callback test expects that
  // nobody answers when no OnPassword is set.
  NvxSetGlobalPasswordHandler({});
  ASSERT_EQ(NvxCloseUnusedTables(database->SessionHandle()), 0);
  // With neither handler the open fails. 41 is the length of the expected text, and whatever
  // follows in the message is ignored.
  EXPECT_EQ(MessageOf([&] { database->OpenTable(u"Geheim", u"", TNvxFlushMode::tfmDefault, 0, false); })
                .substr(0, 41),
            "Opening table \"Geheim\": Falsches Passwort");
}

TEST_F(DatabaseComponent, OpenModesFollowFlagsExclusiveUseAndFlushModes) {
  using enum TNvxFlushMode;
  struct {
    uint16_t Flags;
    bool ExclusiveUse;
    // The table's flush mode wins unless it is tfmDefault, in which case the database's is used.
    // Secure table with fast database gives 0xFAF0, the reverse 0xF8F0.
    TNvxFlushMode Table;
    bool DatabaseExclusive;
    TNvxFlushMode DatabaseFlush;
    // Built from 0xF8F0: the low four flag bits are added, exclusive use by table or database adds
    // 0x0100, and secure flushing adds 0x0200. Flags 15 with a secure database give 0xFAFF. The
    // bits of 0x30 are already part of the base, so they change nothing.
    uint16_t Expected;
  } const cases[] = {
      {15, false, tfmDefault, false, tfmSecure, 0xFAFF}, {0, false, tfmDefault, false, tfmDefault, 0xF8F0},
      {1, false, tfmFast, false, tfmDefault, 0xF8F1},    {0, true, tfmDefault, false, tfmDefault, 0xF9F0},
      {0, false, tfmDefault, true, tfmDefault, 0xF9F0},  {0, false, tfmSecure, false, tfmFast, 0xFAF0},
      {0, false, tfmFast, false, tfmSecure, 0xF8F0},     {0x30, false, tfmDefault, false, tfmDefault, 0xF8F0},
  };
  // The mode is worked out from properties alone, so the component needs no location and no
  // connection.
  for (const auto& c : cases) {
    TNvxDatabase database;
    database.SetExclusive(c.DatabaseExclusive);
    database.SetFlushMode(c.DatabaseFlush);
    EXPECT_EQ(database.GetOpenMode(c.ExclusiveUse, c.Flags, c.Table), c.Expected) << c.Flags;
  }
}

TEST_F(DatabaseComponent, AConnectionLocksNameLocationAndPrivateFolder) {
  const auto database = NewDatabase("Db", TNvxDatabaseType::dbtDirectory, "locked");
  database->SetDatabaseName("Haupt");
  database->Open();
  EXPECT_EQ(MessageOf([&] { database->SetDatabaseName("Neu"); }),
            "Db: Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist");
  EXPECT_EQ(database->DatabaseName(), "Haupt");
  // The prefix Db is the component's name, not the database name Haupt set above.
  EXPECT_EQ(MessageOf([&] { database->SetLocation("x"); }), "Db: Cannot change location while database is open");
  EXPECT_EQ(MessageOf([&] { database->SetPrivateDir("x"); }),
            "Db: Cannot change private directory while database is open");
  // Switching automatic naming on would change the database name, so it is refused with the same
  // message as a direct change.
  EXPECT_EQ(MessageOf([&] { database->SetAutoDatabaseName(true); }),
            "Db: Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist");
  database->SetReadOnly(true); // a change that needs a new connection closes it
  EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseComponent, AutomaticNamesCountAboveEveryOtherDatabase) {
  TNvxDatabase first;
  first.SetName("Db");
  first.SetAutoDatabaseName(true);
  // The automatic name is the component's name, an underscore and a counter. The second component
  // has the same name and gets the next number, so the two stay distinct.
  EXPECT_EQ(first.DatabaseName(), "Db_0");
  TNvxDatabase second;
  second.SetName("Db");
  second.SetAutoDatabaseName(true);
  EXPECT_EQ(second.DatabaseName(), "Db_1");
  // While automatic naming is on, an assigned name replaces only the part before the counter:
  // Other becomes Other_1.
  second.SetDatabaseName("Other");
  EXPECT_EQ(second.DatabaseName(), "Other_1");
  EXPECT_EQ(NvxFindDatabase("db_0"), &first);
  // The index counts from 0 and the search ignores case. The second argument leaves one component
  // out, so excluding the only holder of the name gives -1 in the next check.
  EXPECT_EQ(NvxFindDatabaseIndex("OTHER_1", nullptr), 1);
  EXPECT_EQ(NvxFindDatabaseIndex("Other_1", &second), -1);
  EXPECT_EQ(NvxGetDatabaseByIndex(1), &second);
  EXPECT_EQ(NvxGetDatabaseByIndex(2), nullptr);
  EXPECT_EQ(NvxGetDatabaseByIndex(-1), nullptr);
}

// A database on a form or data module: its automatic name reaches the data
// sets beside it, and a second database there refuses the automatic name.
TEST_F(DatabaseComponent, AnAutomaticNameReachesTheDataSetsOfItsOwner) {
  // Declared first and so destroyed last: the components inserted below leave the form before it
  // goes.
  platform::ComponentOwner form;
  TNvxDatabase database(&form);
  database.SetName("Db");
  auto sameName = std::make_unique<TNvxTable>();
  auto otherName = std::make_unique<TNvxTable>();
  auto gone = std::make_unique<TNvxTable>();
  TNvxTable elsewhere; // on no form
  sameName->SetDatabaseName("DB");
  // Differs from the database's name on purpose. The automatic name is given to the owner's data
  // sets whatever name they had, not just to those that matched.
  otherName->SetDatabaseName("Anders");
  elsewhere.SetDatabaseName("Db");
  for (TNvxTable* table : {sameName.get(), otherName.get(), gone.get()}) form.InsertComponent(*table);
  gone.reset(); // leaves the form by itself
  // The three are the database, which its constructor put on the form, and the two remaining
  // tables.
  EXPECT_EQ(form.ComponentCount(), 3);

  database.SetAutoDatabaseName(true);
  const std::string name = database.DatabaseName();
  // Reads the counter instead of assuming 0, because it depends on the other databases alive in
  // the program.
  EXPECT_EQ(name, "Db_" + std::to_string(database.AutoNameCounter()));
  EXPECT_EQ(sameName->DatabaseName(), name);
  EXPECT_EQ(otherName->DatabaseName(), name);
  EXPECT_EQ(elsewhere.DatabaseName(), "Db");

  // A data set read later with the old name gets the name when loading ends.
  database.BeginLoading();
  TNvxTable later;
  later.SetDatabaseName("Db");
  form.InsertComponent(later);
  // The automatic name was given out before this table existed, so the end of loading has to hand
  // it out again.
  database.EndLoading();
  EXPECT_EQ(later.DatabaseName(), name);

  TNvxDatabase second(&form);
  second.SetName("Zweite");
  EXPECT_EQ(MessageOf([&] { second.SetAutoDatabaseName(true); }),
            "Zweite: Cannot enable AutoSessionName property with more than one session on a form or data-module");
  // A refusal leaves the property off and the name without a counter, so the failed call changes
  // nothing.
  EXPECT_FALSE(second.AutoDatabaseName());
  EXPECT_EQ(second.DatabaseName(), "Zweite");
}

TEST_F(DatabaseComponent, ADatabaseOutlivesItsOwnerAndTheOwnerOutlivesIt) {
  auto form = std::make_unique<platform::ComponentOwner>();
  auto database = std::make_unique<TNvxDatabase>(form.get());
  EXPECT_EQ(database->Owner(), form.get());
  EXPECT_EQ(form->Components(0), database.get());
  // The form goes first while the unique_ptr still owns the database. The form may therefore only
  // clear the back reference; deleting its components would free the database twice.
  form.reset();
  EXPECT_EQ(database->Owner(), nullptr);
  database->SetName("Db");
  database->SetAutoDatabaseName(true); // no owner: nothing to propagate, nothing to check
  auto secondForm = std::make_unique<platform::ComponentOwner>();
  database = std::make_unique<TNvxDatabase>(secondForm.get());
  // The opposite order: the component takes itself off the form, so the form keeps no pointer to a
  // destroyed object. An index past the end then gives nullptr.
  database.reset();
  EXPECT_EQ(secondForm->ComponentCount(), 0);
  EXPECT_EQ(secondForm->Components(0), nullptr);
}

} // namespace

namespace {

// The engine asks the callback that the component registered with its session.
TEST_F(DatabaseComponent, TheEngineCallbackAsksTheSessionsDatabaseAndCutsTheKey) {
  const auto database = NewDatabase("Db", TNvxDatabaseType::dbtDirectory, "callback");
  database->Open();
  // Taken from the session's services and called by hand, which shows its return values directly:
  // 0 when a key was written to the buffer, 1 to give up.
  const TNvxPasswordCallback callback = NvxEngServices(database->SessionHandle())->PasswordCallback;
  ASSERT_NE(callback, nullptr);
  std::array<char16_t, 256> buffer{};
  EXPECT_EQ(callback(database->SessionHandle(), "Geheim", buffer.data()), 1) << "nobody answers: give up";

  database->OnPassword = [&](platform::Component* Sender, const std::string& Table, std::u16string& Key, bool& Retry) {
    // On this path the handler gets no sender, unlike an open through OpenTableHandle, where it
    // receives the component. A handler must therefore cope with null.
    EXPECT_EQ(Sender, nullptr);
    EXPECT_EQ(Table, "Geheim");
    Key = std::u16string(100, u'k');
    Retry = true;
  };
  EXPECT_EQ(callback(database->SessionHandle(), "Geheim", buffer.data()), 0);
  // The string is read up to the first zero, so it shows that exactly 80 of the 100 characters
  // reached the buffer.
  EXPECT_EQ(std::u16string(buffer.data()), std::u16string(80, u'k'));

  database->OnPassword = [](platform::Component*, const std::string&, std::u16string&, bool&) {
    throw platform::Exception("a handler that fails");
  };
  EXPECT_EQ(callback(database->SessionHandle(), "Geheim", buffer.data()), 1) << "never raises into the engine";
}

} // namespace

} // namespace nvx::dataset
