// Referential integrity between the tables of a session: orphans refused
// (179), parents with children refused under no action (180) or their change
// handed on under cascade, a parent that left the session refusing its
// children's writes (184), and random sequences of writes that leave the same
// rows, and refuse the same writes, as SQLite with its foreign keys on.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "tests/access/IntegerRows.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_integrity_test {

using namespace sessiontest;
using introws::Row;
using Rows = std::vector<Row>;
namespace fs = std::filesystem;

constexpr uint16_t kAllRights = kNvxOpenRights;
// Kunden: Id, Name, Nr (the referenced key), Wert.
constexpr int16_t kNr = 3, kWert = 4;
// Auftrag: Id, Name, Pos, KundeNr (the foreign key).
constexpr int16_t kPos = 3, kKundeNr = 4;
constexpr uint8_t kNone = kNvxActionNone, kCascade = kNvxActionCascade;

class IntegrityTest : public SessionTest {
protected:
  IntegrityTest() { NvxRegisterRecordAccessor(); }
  ~IntegrityTest() override { EndSessions(); }

  // Kunden with a unique index on Nr, and Auftrag whose KundeNr refers to it.
  void OpenTables(uint8_t UpdateAction, uint8_t DeleteAction) {
    Open(S(), dir.Path().string());
    ASSERT_EQ(S().CreateTable(NewTable("Kunden", {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20),
                                                  Column("Nr", ctLongInt), Column("Wert", ctLongInt)})),
              TNvxResult::Success());
    parentSlot_ = Slot(S().OpenTable("Kunden", {}, false, false, true, kAllRights));
    ASSERT_TRUE(Parent().CreateIndex("NachNr", "Nr", {}, 0, true).Ok()) << S().Services().GetErrorText();
    TNvxForeignKeyDefs keys;
    keys.Add(std::make_unique<TNvxForeignKeyDef>("FK_Kunde", "KundeNr", "Kunden", "Nr", UpdateAction, DeleteAction));
    TNvxNewTable orders = NewTable("Auftrag", {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20),
                                               Column("Pos", ctLongInt), Column("KundeNr", ctLongInt)});
    orders.ForeignKeys = &keys;
    ASSERT_EQ(S().CreateTable(orders), TNvxResult::Success()) << S().Services().GetErrorText();
    childSlot_ = Slot(S().OpenTable("Auftrag", {}, false, false, true, kAllRights));
  }
  TNvxRltnIdx Slot(TNvxResult Opened) {
    EXPECT_TRUE(Opened.Ok()) << S().Services().GetErrorText();
    return Opened.Ok() ? Opened.Value() : 0;
  }
  TNvxTable& Parent() { return TableIn(S(), TNvxResult::Value(parentSlot_)); }
  TNvxTable& Child() { return TableIn(S(), TNvxResult::Value(childSlot_)); }

  TNvxResult AddParent(int32_t Nr, int32_t Wert = 0) {
    return introws::Append(Parent(), {{kNr, Nr}, {kWert, Wert}}).Status();
  }
  TNvxResult AddChild(int32_t Pos, int32_t KundeNr) {
    return introws::Append(Child(), {{kPos, Pos}, {kKundeNr, KundeNr}}).Status();
  }
  // Kunden as (Nr, Wert) and Auftrag as (Pos, KundeNr), sorted.
  Rows Parents() { return Sorted(introws::Rows(Parent(), {kNr, kWert})); }
  Rows Children() { return Sorted(introws::Rows(Child(), {kPos, kKundeNr})); }
  static Rows Sorted(Rows R) {
    std::sort(R.begin(), R.end());
    return R;
  }

  TNvxRltnIdx parentSlot_ = 0;
  TNvxRltnIdx childSlot_ = 0;
};

// ---------------------------------------------------------------------------
// The rules one by one

TEST_F(IntegrityTest, AChildNeedsItsParentsKey) {
  OpenTables(kNone, kNone);
  ASSERT_EQ(AddParent(1), TNvxResult::Success());
  EXPECT_EQ(AddChild(1, 1), TNvxResult::Success());
  EXPECT_EQ(AddChild(2, 2), TNvxResult::Error(179));
  EXPECT_EQ(S().Services().ErrorArg(), "FK_Kunde");
  EXPECT_EQ(introws::Modify(Child(), 1, {{kKundeNr, 3}}), TNvxResult::Error(179));
  EXPECT_EQ(Children(), (Rows{{1, 1}}));
}

TEST_F(IntegrityTest, AParentKeyChangeOrDeletionFollowsTheRulesOfItsForeignKey) {
  struct Case {
    const char* Name;
    uint8_t UpdateAction, DeleteAction;
    bool Delete; // else Nr 1 becomes 5
    int16_t Expected;
    Rows Parents, Children;
  };
  const Case cases[] = {
      {"no action refuses a deletion", kNone, kNone, true, 180, {{1, 0}, {2, 0}}, {{1, 1}, {2, 1}, {3, 2}}},
      {"no action refuses a key change", kNone, kNone, false, 180, {{1, 0}, {2, 0}}, {{1, 1}, {2, 1}, {3, 2}}},
      {"cascade deletes the children", kNone, kCascade, true, 0, {{2, 0}}, {{3, 2}}},
      {"cascade rewrites the children's key", kCascade, kNone, false, 0, {{2, 0}, {5, 0}},
       {{1, 5}, {2, 5}, {3, 2}}},
      {"cascading updates, refused deletions", kCascade, kNone, true, 180, {{1, 0}, {2, 0}},
       {{1, 1}, {2, 1}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OpenTables(c.UpdateAction, c.DeleteAction);
    ASSERT_EQ(AddParent(1), TNvxResult::Success());
    ASSERT_EQ(AddParent(2), TNvxResult::Success());
    for (const auto& [pos, nr] : {std::pair{1, 1}, {2, 1}, {3, 2}}) ASSERT_EQ(AddChild(pos, nr), TNvxResult::Success());
    const int32_t first = introws::Find(Parent(), kNr, 1);
    const TNvxResult changed =
        c.Delete ? Parent().DeleteRecord(nullptr, first) : introws::Modify(Parent(), first, {{kNr, 5}});
    EXPECT_EQ(changed, c.Expected == 0 ? TNvxResult::Success() : TNvxResult::Error(c.Expected));
    if (c.Expected != 0) {
      EXPECT_EQ(S().Services().ErrorArg(), "FK_Kunde");
    }
    EXPECT_EQ(Parents(), c.Parents);
    EXPECT_EQ(Children(), c.Children);
    // A change of another column concerns no child, nor does a parent without children.
    EXPECT_EQ(introws::Modify(Parent(), introws::Find(Parent(), kNr, 2), {{kWert, 9}}), TNvxResult::Success());
    ASSERT_EQ(AddParent(7), TNvxResult::Success());
    EXPECT_EQ(introws::Modify(Parent(), introws::Find(Parent(), kNr, 7), {{kNr, 8}}), TNvxResult::Success());
    EXPECT_EQ(Parent().DeleteRecord(nullptr, introws::Find(Parent(), kNr, 8)), TNvxResult::Success());
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    for (const char* file : {"Kunden", "Auftrag"}) {
      const std::string prefix = std::string(file);
      for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path());
    }
  }
}

TEST_F(IntegrityTest, AParentThatLeftTheSessionRefusesItsChildrensWrites) {
  OpenTables(kNone, kNone);
  ASSERT_EQ(AddParent(1), TNvxResult::Success());
  ASSERT_EQ(S().CloseRelation(parentSlot_, false, true), TNvxResult::Success());
  EXPECT_EQ(AddChild(1, 1), TNvxResult::Error(184));
  EXPECT_EQ(S().Services().ErrorArg(), "Kunden");

  // Another table in the parent's old slot is not taken for the parent.
  ASSERT_EQ(S().CreateTable(NewTable("Andere")), TNvxResult::Success());
  ASSERT_EQ(S().OpenTable("Andere", {}, false, false, true, kAllRights), TNvxResult::Value(parentSlot_));
  ASSERT_TRUE(introws::Append(*S().RelationBySlot(parentSlot_), {{kNr, 1}}).Ok());
  EXPECT_EQ(AddChild(1, 1), TNvxResult::Error(184));

  // Opened again (in another slot), the parent serves again.
  parentSlot_ = Slot(S().OpenTable("Kunden", {}, false, false, true, kAllRights));
  EXPECT_EQ(AddChild(1, 1), TNvxResult::Success());
  EXPECT_EQ(AddChild(2, 2), TNvxResult::Error(179));
  EXPECT_EQ(Parent().DeleteRecord(nullptr, 1), TNvxResult::Error(180));
}

// A delete run (a cursor's deletion of its marked records) asks once whether
// its table has children, and again when resumed: a child opened meanwhile
// refuses or cascades as it does outside a run.
TEST_F(IntegrityTest, ADeleteRunFollowsTheRulesOfTheChildrenOpenInIt) {
  for (const uint8_t action : {kNone, kCascade}) {
    SCOPED_TRACE(action == kNone ? "no action" : "cascade");
    OpenTables(kNone, action);
    for (const int32_t nr : {1, 2, 3, 4}) ASSERT_EQ(AddParent(nr), TNvxResult::Success());
    for (const auto& [pos, nr] : {std::pair{1, 1}, {2, 2}, {3, 2}}) ASSERT_EQ(AddChild(pos, nr), TNvxResult::Success());
    const int16_t refused = action == kNone ? 180 : 0;
    const TNvxResult expected = refused == 0 ? TNvxResult::Success() : TNvxResult::Error(refused);

    Parent().BeginDeleteRun();
    EXPECT_EQ(Parent().DeleteRecord(nullptr, introws::Find(Parent(), kNr, 4)), TNvxResult::Success());
    EXPECT_EQ(Parent().DeleteRecord(nullptr, introws::Find(Parent(), kNr, 1)), expected);
    ASSERT_EQ(Parent().EndDeleteRun(), TNvxResult::Success());
    EXPECT_EQ(Children(), action == kNone ? (Rows{{1, 1}, {2, 2}, {3, 2}}) : (Rows{{2, 2}, {3, 2}}));

    // The child leaves the session before the run and comes back inside it.
    ASSERT_EQ(S().CloseRelation(childSlot_, false, true), TNvxResult::Success());
    Parent().BeginDeleteRun();
    childSlot_ = Slot(S().OpenTable("Auftrag", {}, false, false, true, kAllRights));
    Parent().ResumeDeleteRun();
    EXPECT_EQ(Parent().DeleteRecord(nullptr, introws::Find(Parent(), kNr, 2)), expected);
    ASSERT_EQ(Parent().EndDeleteRun(), TNvxResult::Success());
    EXPECT_EQ(Parents(), action == kNone ? (Rows{{1, 0}, {2, 0}, {3, 0}}) : (Rows{{3, 0}}));
    EXPECT_EQ(Children(), action == kNone ? (Rows{{1, 1}, {2, 2}, {3, 2}}) : Rows{});
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      for (const char* table : {"Kunden", "Auftrag"})
        if (entry.path().filename().string().starts_with(table)) fs::remove(entry.path());
  }
}

// ---------------------------------------------------------------------------
// Cascades as one unit, and keys held by several parents

// G <- P <- C: P's records hang from G under cascade delete and update, C's
// from P without action. Each table: Id, Nr (its key), Ref (the parent's Nr).
class CascadeChainTest : public IntegrityTest {
protected:
  static constexpr int16_t kOwnNr = 2, kRef = 3;

  TNvxRltnIdx CreateLevel(const char* Name, const char* ParentName, uint8_t Action, bool UniqueNr) {
    TNvxForeignKeyDefs keys;
    if (ParentName != nullptr)
      keys.Add(std::make_unique<TNvxForeignKeyDef>(std::string("FK_") + Name, "Ref", ParentName, "Nr", Action,
                                                   Action));
    TNvxNewTable table =
        NewTable(Name, {Column("Id", ctRecordId, 1, "Nr"), Column("Nr", ctLongInt), Column("Ref", ctLongInt)});
    if (ParentName != nullptr) table.ForeignKeys = &keys;
    EXPECT_EQ(S().CreateTable(table), TNvxResult::Success()) << S().Services().GetErrorText();
    const TNvxRltnIdx slot = Slot(S().OpenTable(Name, {}, false, false, true, kAllRights));
    EXPECT_TRUE(Table(slot).CreateIndex("NachNr", "Nr", {}, 0, UniqueNr).Ok()) << S().Services().GetErrorText();
    return slot;
  }
  // With UniqueG or UniqueP false, that table's Nr may be held by several records.
  void OpenChain(bool UniqueG = true, bool UniqueP = true) {
    Open(S(), dir.Path().string());
    g_ = CreateLevel("G", nullptr, kNone, UniqueG);
    p_ = CreateLevel("P", "G", kCascade, UniqueP);
    c_ = CreateLevel("C", "P", kNone, true);
  }
  void CloseChain() {
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    for (const auto& entry : fs::directory_iterator(dir.Path())) fs::remove_all(entry.path());
  }
  TNvxTable& Table(TNvxRltnIdx Slot) { return TableIn(S(), TNvxResult::Value(Slot)); }
  TNvxResult Add(TNvxRltnIdx Slot, int32_t Nr, int32_t Ref) {
    return introws::Append(Table(Slot), {{kOwnNr, Nr}, {kRef, Ref}}).Status();
  }
  Rows All(TNvxRltnIdx Slot) { return Sorted(introws::Rows(Table(Slot), {kOwnNr, kRef})); }

  TNvxRltnIdx g_ = 0, p_ = 0, c_ = 0;
};

// Deleting G1 would cascade to P1 and P2, but C holds P2 without action:
// the deletion is refused before anything changed, on its own or inside the
// caller's transaction (whose other changes stay and commit).
TEST_F(CascadeChainTest, ACascadeThatARuleRefusesChangesNothing) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
    OpenChain();
    ASSERT_EQ(Add(g_, 1, 0), TNvxResult::Success());
    ASSERT_EQ(Add(g_, 2, 0), TNvxResult::Success());
    for (const auto& [nr, ref] : {std::pair{1, 1}, {2, 1}, {3, 2}}) ASSERT_EQ(Add(p_, nr, ref), TNvxResult::Success());
    ASSERT_EQ(Add(c_, 1, 2), TNvxResult::Success());
    if (inTransaction) {
      ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
      ASSERT_EQ(Add(g_, 9, 0), TNvxResult::Success());
    }
    const Rows g = All(g_), p = All(p_), c = All(c_);
    EXPECT_EQ(Table(g_).DeleteRecord(nullptr, introws::Find(Table(g_), kOwnNr, 1)), TNvxResult::Error(180));
    EXPECT_EQ(S().Services().ErrorArg(), "FK_C");
    EXPECT_EQ(All(g_), g);
    EXPECT_EQ(All(p_), p) << "P1 stays with P2";
    EXPECT_EQ(All(c_), c);
    // A key change of G1 cascades to P1 and P2 and touches no key of P: allowed.
    EXPECT_EQ(introws::Modify(Table(g_), introws::Find(Table(g_), kOwnNr, 1), {{kOwnNr, 5}}), TNvxResult::Success());
    EXPECT_EQ(All(p_), (Rows{{1, 5}, {2, 5}, {3, 2}}));
    if (inTransaction) {
      ASSERT_EQ(S().EndTransaction(true), TNvxResult::Success());
    }
    Rows expected{{2, 0}, {5, 0}};
    if (inTransaction) expected.push_back({9, 0});
    EXPECT_EQ(All(g_), expected);
    // Without the grandchild the cascade goes through.
    ASSERT_EQ(Table(c_).DeleteRecord(nullptr, 1), TNvxResult::Success());
    EXPECT_EQ(Table(g_).DeleteRecord(nullptr, introws::Find(Table(g_), kOwnNr, 5)), TNvxResult::Success());
    EXPECT_EQ(All(p_), (Rows{{3, 2}}));
    CloseChain();
  }
}

// Two parent records hold key 1: the children hang from the key, not from
// one record, so a rule acts only when the last holder changes it or goes;
// under cascade (G to P) and under no action (P to C) alike.
TEST_F(CascadeChainTest, ARuleActsOnlyWhenTheLastParentHoldingTheKeyGoes) {
  for (const bool deleting : {true, false}) {
    SCOPED_TRACE(deleting ? "deleting" : "changing the key");
    OpenChain(false, false);
    const auto change = [&](TNvxRltnIdx Slot, int32_t RecordNo) {
      return deleting ? Table(Slot).DeleteRecord(nullptr, RecordNo)
                      : introws::Modify(Table(Slot), RecordNo, {{kOwnNr, 7}});
    };
    // Cascade: G holds key 1 twice, P's record 5 hangs from it.
    ASSERT_EQ(Add(g_, 1, 10), TNvxResult::Success());
    ASSERT_EQ(Add(g_, 1, 20), TNvxResult::Success());
    ASSERT_EQ(Add(p_, 5, 1), TNvxResult::Success());
    EXPECT_EQ(change(g_, introws::Find(Table(g_), kRef, 10)), TNvxResult::Success());
    EXPECT_EQ(All(p_), (Rows{{5, 1}})) << "the other parent still holds key 1";
    EXPECT_EQ(change(g_, introws::Find(Table(g_), kRef, 20)), TNvxResult::Success());
    EXPECT_EQ(All(p_), deleting ? Rows() : (Rows{{5, 7}})) << "the last holder hands its change on";

    // No action: P holds key 3 twice, C's record hangs from it.
    ASSERT_EQ(Add(g_, 2, 0), TNvxResult::Success());
    ASSERT_EQ(Add(p_, 3, 2), TNvxResult::Success());
    ASSERT_EQ(Add(p_, 3, 2), TNvxResult::Success());
    ASSERT_EQ(Add(c_, 1, 3), TNvxResult::Success());
    EXPECT_EQ(change(p_, introws::Find(Table(p_), kOwnNr, 3)), TNvxResult::Success()) << "the other still holds 3";
    EXPECT_EQ(change(p_, introws::Find(Table(p_), kOwnNr, 3)), TNvxResult::Error(180)) << "the last holder";
    EXPECT_EQ(All(c_), (Rows{{1, 3}}));
    CloseChain();
  }
}

// ---------------------------------------------------------------------------
// Against SQLite

class SqliteForeignKeys {
public:
  SqliteForeignKeys(uint8_t UpdateAction, uint8_t DeleteAction) {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    const auto action = [](uint8_t Action) { return Action == kCascade ? "CASCADE" : "NO ACTION"; };
    Execute("PRAGMA foreign_keys=ON");
    Execute("CREATE TABLE kunden(nr INT NOT NULL UNIQUE, wert INT NOT NULL)");
    Execute(std::string("CREATE TABLE auftrag(pos INT NOT NULL, kundenr INT NOT NULL REFERENCES kunden(nr)") +
            " ON UPDATE " + action(UpdateAction) + " ON DELETE " + action(DeleteAction) + ")");
  }
  ~SqliteForeignKeys() { sqlite3_close(db_); }
  SqliteForeignKeys(const SqliteForeignKeys&) = delete;
  SqliteForeignKeys& operator=(const SqliteForeignKeys&) = delete;

  // True when the statement was carried out, false when a constraint refused it.
  bool Execute(const std::string& Sql) {
    const int done = sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(done == SQLITE_OK || done == SQLITE_CONSTRAINT) << Sql << ": " << sqlite3_errmsg(db_);
    return done == SQLITE_OK;
  }
  Rows Select(const std::string& Sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, Sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << Sql;
    while (sqlite3_step(statement) == SQLITE_ROW)
      rows.push_back({sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)});
    sqlite3_finalize(statement);
    return rows;
  }

private:
  sqlite3* db_ = nullptr;
};

struct ActionCase {
  const char* Name;
  uint8_t UpdateAction, DeleteAction;
};

class IntegrityOracleTest : public IntegrityTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(IntegrityOracleTest, RandomWritesLeaveAndRefuseWhatSqliteDoes) {
  const ActionCase c = GetParam();
  OpenTables(c.UpdateAction, c.DeleteAction);
  SqliteForeignKeys oracle(c.UpdateAction, c.DeleteAction);
  std::mt19937 random(2024);
  const auto pick = [&](int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(random); };
  constexpr int32_t kKeys = 12;
  int32_t positions = 0;
  std::set<int16_t> refusals;
  for (int32_t step = 0; step < 400; ++step) {
    const int32_t kind = pick(0, 19);
    const int32_t a = pick(1, kKeys), b = pick(1, kKeys);
    const std::string sa = std::to_string(a), sb = std::to_string(b);
    std::string sql;
    TNvxResult ours = TNvxResult::Success();
    if (kind < 4) {
      sql = "INSERT INTO kunden VALUES(" + sa + ", 0)";
      ours = AddParent(a);
    } else if (kind < 10) {
      ++positions;
      sql = "INSERT INTO auftrag VALUES(" + std::to_string(positions) + ", " + sa + ")";
      ours = AddChild(positions, a);
    } else if (kind < 13) {
      sql = "UPDATE kunden SET nr = " + sb + " WHERE nr = " + sa;
      if (const int32_t n = introws::Find(Parent(), kNr, a); n > 0) ours = introws::Modify(Parent(), n, {{kNr, b}});
    } else if (kind < 16) {
      sql = "DELETE FROM kunden WHERE nr = " + sa;
      if (const int32_t n = introws::Find(Parent(), kNr, a); n > 0) ours = Parent().DeleteRecord(nullptr, n);
    } else if (kind < 18) {
      const int32_t pos = pick(1, std::max(positions, 1));
      sql = "UPDATE auftrag SET kundenr = " + sa + " WHERE pos = " + std::to_string(pos);
      if (const int32_t n = introws::Find(Child(), kPos, pos); n > 0) ours = introws::Modify(Child(), n, {{kKundeNr, a}});
    } else if (kind < 19) {
      const int32_t pos = pick(1, std::max(positions, 1));
      sql = "DELETE FROM auftrag WHERE pos = " + std::to_string(pos);
      if (const int32_t n = introws::Find(Child(), kPos, pos); n > 0) ours = Child().DeleteRecord(nullptr, n);
    } else {
      sql = "UPDATE kunden SET wert = " + sb + " WHERE nr = " + sa;
      if (const int32_t n = introws::Find(Parent(), kNr, a); n > 0) ours = introws::Modify(Parent(), n, {{kWert, b}});
    }
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << sql);
    const bool done = oracle.Execute(sql);
    ASSERT_EQ(ours.Ok(), done) << S().Services().GetErrorText();
    if (!done) refusals.insert(ours.ErrorNumber());
    if (step % 20 == 19) {
      ASSERT_EQ(Parents(), oracle.Select("SELECT nr, wert FROM kunden ORDER BY 1, 2"));
      ASSERT_EQ(Children(), oracle.Select("SELECT pos, kundenr FROM auftrag ORDER BY 1, 2"));
    }
  }
  // The sequence met the refusals that matter here: orphans, duplicates, and
  // (without cascades) parents that still have children.
  EXPECT_TRUE(refusals.count(179) == 1 && refusals.count(30) == 1);
  if (c.UpdateAction == kNone || c.DeleteAction == kNone) {
    EXPECT_EQ(refusals.count(180), 1u);
  }
  EXPECT_TRUE(std::all_of(refusals.begin(), refusals.end(), [](int16_t E) { return E == 30 || E == 179 || E == 180; }));
  EXPECT_FALSE(Children().empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, IntegrityOracleTest,
                         ::testing::Values(ActionCase{"NoAction", kNone, kNone}, ActionCase{"Cascade", kCascade, kCascade},
                                           ActionCase{"CascadeUpdates", kCascade, kNone},
                                           ActionCase{"CascadeDeletes", kNone, kCascade}),
                         [](const ::testing::TestParamInfo<ActionCase>& Info) { return std::string(Info.param.Name); });

} // namespace loc_sess_integrity_test
} // namespace
