// The alias relation over an engine table opened in a session: its own name
// and columns, reading and writing through either side, notifications and
// record-lock vetoes crossing between base and alias, closing order, errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace alias_relation_test {

using namespace sessiontest;
namespace fs = std::filesystem;

// The column the fixture's helpers write and read the test number through, on base and alias
// alike, so a record can be recognised by its number from either side.
constexpr int16_t kNrColumn = 3;

// A listener standing on the relation in a slot, as an accessor would: it
// logs what it is told, may edit one record and may walk one index.
class Listener final : public IRelationListener {
public:
  // Registers its own address with the relation, so the slot must hold a relation at this point;
  // an empty slot would be dereferenced as null. The slot is kept instead of a pointer so that the
  // destructor can look the relation up afresh.
  Listener(TNvxLocalSession& Session, TNvxRltnIdx Slot) : session_(Session), slot_(Slot) {
    session_.RelationBySlot(slot_)->AddListener(this);
  }
  // The relation may have left its slot before the listener ends; the lookup then gives null and
  // there is nothing to sign off from.
  ~Listener() {
    if (TNvxRelation* relation = session_.RelationBySlot(slot_)) relation->RemoveListener(this);
  }
  // The relation knows the listener by its address. A copy would never have been added, yet its
  // destructor would still ask to be removed.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void GetName(std::string& Name) override { Name = "Listener"; }
  void RecordMoved(int32_t A, int32_t B) override { Log("RecordMoved " + std::to_string(A) + " " + std::to_string(B)); }
  void RecordChanged(int32_t RecordNo) override { Log("RecordChanged " + std::to_string(RecordNo)); }
  void Changed() override { Log("Changed"); }
  void Cleared() override { Log("Cleared"); }
  // Can veto but never grant: Allowed is left untouched for other slots, so a refusal given by
  // another listener stands.
  void CanRemoveIndex(uint8_t Slot, bool& Allowed) override {
    if (Slot == WalkedIndex) Allowed = false;
  }
  void IndexRemoved(uint8_t Slot) override { Log("IndexRemoved " + std::to_string(Slot)); }
  // Answers from EditedRecord alone, without regard to who asks. Sparing the requester of a lock
  // is therefore up to the relation, which is what the lock tests rely on.
  bool IsRecordInUse(int32_t RecordNo) override { return RecordNo == EditedRecord; }

  // What the listener was told, in order of arrival. Questions such as CanRemoveIndex and
  // IsRecordInUse are not logged, so a refused change leaves this empty.
  std::vector<std::string> Events;
  // Record numbers start at 1, so 0 means that no record is being edited.
  int32_t EditedRecord = 0;
  // Wider than the uint8_t slot it is compared with, so that -1 can stand for no index and match
  // no slot.
  int32_t WalkedIndex = -1;

private:
  void Log(std::string Event) { Events.push_back(std::move(Event)); }

  TNvxLocalSession& session_;
  TNvxRltnIdx slot_;
};

// Gives each test an open base table with records 1, 2 and 3 numbered 10, 20 and 30, and an alias
// over it in a second slot. Tests reach both through their slots, as the session does, and not
// through kept pointers.
class AliasTest : public SessionTest {
protected:
  // The order matters: the alias unit has to be registered before OpenAlias, the table must be
  // open before an alias can stand over it, and the records are there before the alias opens, so
  // its default accessor finds a first record to stand on.
  AliasTest() {
    NvxRegisterAliasRelation();
    fs::create_directories(dir.File("db"));
    Open(S(), dir.File("db"));
    EXPECT_EQ(S().CreateTable(NewTable("Kunden")), TNvxResult::Success()) << S().Services().GetErrorText();
    baseSlot = OpenTable("Kunden", kNvxOpenRights);
    for (const int32_t nr : {10, 20, 30}) Append(Base(), nr);
    const TNvxResult alias = S().OpenAlias("Zweit", Base());
    EXPECT_TRUE(alias.Ok()) << S().Services().GetErrorText();
    aliasSlot = alias.Value();
  }

  // Flags decide the access: kNvxOpenRights allows the writing done here, while 0 gives a table
  // that is read-only. A failed open is reported but does not stop the test.
  TNvxRltnIdx OpenTable(const std::string& Name, uint16_t Flags) {
    const TNvxResult slot = S().OpenTable(Name, {}, false, false, true, Flags);
    EXPECT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    return slot.Value();
  }
  // Looked up on each call and dereferenced unchecked, so it must not be called once the base has
  // left its slot; tests that close it ask RelationBySlot instead.
  TNvxRelation& Base() { return *S().RelationBySlot(baseSlot); }
  // The cast to a reference throws std::bad_cast if the slot holds a relation that is no alias, so
  // a wrong slot cannot go unnoticed.
  TNvxVirtualRelation& Alias() { return dynamic_cast<TNvxVirtualRelation&>(*S().RelationBySlot(aliasSlot)); }
  std::vector<uint8_t> NewBuffer(TNvxRelation& Through) {
    return std::vector<uint8_t>(static_cast<size_t>(Through.GetRecordSize()));
  }
  // Appends a record with number Nr through a relation: its record number.
  int32_t Append(TNvxRelation& Through, int32_t Nr) {
    std::vector<uint8_t> record = NewBuffer(Through);
    // The new record is initialised before the number is set, since initialising afterwards could
    // overwrite it. On a read-only relation this is the step that is refused.
    EXPECT_EQ(Through.InitNewRecord(record.data()), TNvxResult::Success()) << S().Services().GetErrorText();
    Through.SetIntegerField(record.data(), kNrColumn, false, Nr);
    const TNvxNumberResult appended = Through.AppendRecord(record.data(), {});
    EXPECT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    return appended.Value();
  }
  // The number of a record read through a relation; -1 when it cannot be read.
  int32_t NrOf(TNvxRelation& Through, int32_t RecordNo) {
    std::vector<uint8_t> record = NewBuffer(Through);
    // A failed read gives -1, which none of the numbers used here equals, so a comparison with an
    // expected number fails visibly.
    if (Through.ReadRecord(RecordNo, record.data()).Failed()) return -1;
    int32_t nr = -1;
    Through.GetIntegerField(record.data(), kNrColumn, nr);
    return nr;
  }
  // The numbers of every record in physical order, read through a relation.
  std::vector<int32_t> Numbers(TNvxRelation& Through) {
    std::vector<int32_t> numbers;
    // The walk ends at the first result that is not Ok, which is how the end of the table shows;
    // an empty table gives an empty list. NextRecord continues from the record number just
    // visited.
    for (TNvxNumberResult n = Through.FirstRecord(); n.Ok(); n = Through.NextRecord(n.Value()))
      numbers.push_back(NrOf(Through, n.Value()));
    return numbers;
  }
  TNvxResult Modify(TNvxRelation& Through, int32_t RecordNo, int32_t Nr) {
    // The change needs both images of the record: the bytes as read and a copy with the new
    // number. ModifyRecord takes the new bytes first and the old ones second. Its result is
    // returned unchecked so that the caller decides what to expect.
    std::vector<uint8_t> before = NewBuffer(Through);
    EXPECT_EQ(Through.ReadRecord(RecordNo, before.data()), TNvxResult::Success());
    std::vector<uint8_t> after = before;
    Through.SetIntegerField(after.data(), kNrColumn, false, Nr);
    return Through.ModifyRecord(after.data(), before.data(), RecordNo, {});
  }
  TNvxResult Delete(TNvxRelation& Through, int32_t RecordNo) {
    // The record is read first because DeleteRecord wants its bytes as well as its number. The
    // read is expected to succeed even for a record in use, so a refusal seen by the caller comes
    // from the deletion.
    std::vector<uint8_t> record = NewBuffer(Through);
    EXPECT_EQ(Through.ReadRecord(RecordNo, record.data()), TNvxResult::Success());
    return Through.DeleteRecord(record.data(), RecordNo);
  }

  TNvxRltnIdx baseSlot = 0;
  TNvxRltnIdx aliasSlot = 0;
};

// ---------------------------------------------------------------------------
// Identity and state

TEST_F(AliasTest, AnAliasHasItsOwnSlotNameColumnsAndBufferOverTheBaseTable) {
  TNvxVirtualRelation& alias = Alias();
  EXPECT_NE(aliasSlot, baseSlot);
  EXPECT_EQ(&alias.BaseRelation(), &Base());
  // The list shared by sessions finds the alias under the session's handle and the slot, just as
  // it would a table.
  EXPECT_EQ(NvxRelationList().GetRelation(S().Handle(), aliasSlot), &alias);
  EXPECT_EQ(alias.RelationNumber(), aliasSlot);

  std::string name;
  alias.GetName(name);
  EXPECT_EQ(name, "Zweit");
  alias.GetFileName(name);
  EXPECT_EQ(name, "Zweit");
  EXPECT_EQ(alias.Name(), "Zweit");
  alias.AsListener().GetName(name);
  // The alias is itself a listener on its base and goes by a different name in that role, with a
  // prefix before the alias name.
  EXPECT_EQ(name, "VirtualRelation_Zweit");
  EXPECT_EQ(S().SlotByName("Zweit"), aliasSlot);
  EXPECT_EQ(S().SlotByName("Kunden"), baseSlot);

  ASSERT_EQ(alias.ColumnCount(), Base().ColumnCount());
  for (int16_t column = 1; column <= alias.ColumnCount(); ++column) {
    SCOPED_TRACE(column);
    // The definitions are separate objects with equal contents: the pointers must differ while
    // name, type and offset agree. Equal offsets and record size let one record buffer layout
    // serve both sides.
    EXPECT_NE(alias.GetColumnDef(column), Base().GetColumnDef(column));
    EXPECT_EQ(alias.GetColumnDef(column)->Name, Base().GetColumnDef(column)->Name);
    EXPECT_EQ(alias.GetColumnType(column), Base().GetColumnType(column));
    EXPECT_EQ(alias.GetColumnOffset(column), Base().GetColumnOffset(column));
  }
  EXPECT_EQ(alias.OpenFlags(), Base().OpenFlags());
  EXPECT_EQ(alias.RecordIdColumn(), Base().RecordIdColumn());
  EXPECT_EQ(alias.GetLevel(), Base().GetLevel());
  EXPECT_EQ(alias.GetRecordSize(), Base().GetRecordSize());
  ASSERT_NE(alias.RecordBuffer(), nullptr);
  EXPECT_NE(alias.RecordBuffer(), Base().RecordBuffer());

  // The alias's default accessor stands on it, on its first record.
  TNvxAccessor* accessor = S().DefaultAccessor(aliasSlot);
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(&FakeAccessor::Of(*accessor).Relation(), &alias);
  EXPECT_EQ(FakeAccessor::Of(*accessor).RecordNo, 1);
}

TEST_F(AliasTest, AnAliasNameKeepsItsExtensionWhereTheRelationsNameDropsADataFileOne) {
  const TNvxResult slot = S().OpenAlias("Dritt.DAT", Base());
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxRelation& alias = *S().RelationBySlot(slot.Value());
  std::string name;
  alias.GetName(name);
  EXPECT_EQ(name, "Dritt.DAT");
  alias.GetFileName(name);
  EXPECT_EQ(name, "Dritt.DAT");
  EXPECT_EQ(alias.Name(), "Dritt");
}

TEST_F(AliasTest, AnAliasIsOpenFromItsOpenToItsCloseWhateverTheBaseDoes) {
  // Made directly and not through the session, so it has no slot and nobody has opened it yet. It
  // is closed, without columns or buffer, although its base is open.
  std::unique_ptr<TNvxRelation> made = NvxCreateAliasRelation(S().Services(), "Frei", Base());
  ASSERT_NE(made, nullptr);
  auto& alias = dynamic_cast<TNvxVirtualRelation&>(*made);
  EXPECT_FALSE(alias.IsOpen());
  EXPECT_TRUE(Base().IsOpen());
  EXPECT_EQ(alias.ColumnCount(), 0);
  EXPECT_EQ(alias.RecordBuffer(), nullptr);

  // The second round shows that Open builds the columns and the buffer again after Close has
  // dropped them.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(alias.Open(false), TNvxResult::Success());
    EXPECT_TRUE(alias.IsOpen());
    EXPECT_EQ(alias.ColumnCount(), Base().ColumnCount());
    EXPECT_EQ(NrOf(alias, 2), 20);
    ASSERT_EQ(alias.Close(), TNvxResult::Success());
    EXPECT_FALSE(alias.IsOpen());
    EXPECT_EQ(alias.ColumnCount(), 0);
    EXPECT_EQ(alias.RecordBuffer(), nullptr);
    EXPECT_TRUE(Base().IsOpen());
  }
}

// ---------------------------------------------------------------------------
// Reading and writing

TEST_F(AliasTest, RecordsWrittenOnEitherSideAreReadOnTheOther) {
  EXPECT_EQ(Numbers(Alias()), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(Alias().GetRecordCount(), 3);

  const int32_t appended = Append(Alias(), 40);
  EXPECT_EQ(appended, 4);
  EXPECT_EQ(NrOf(Base(), appended), 40);
  // The auto-number came from the base table's counter: the next one.
  const auto idOf = [this](int32_t RecordNo) {
    std::vector<uint8_t> record = NewBuffer(Base());
    int32_t id = 0;
    EXPECT_EQ(Base().ReadRecord(RecordNo, record.data()), TNvxResult::Success());
    EXPECT_TRUE(Base().GetRecordId(record.data(), id));
    return id;
  };
  // Record 3 was the last one appended through the base, so the alias continues the same count
  // instead of starting its own.
  EXPECT_EQ(idOf(appended), idOf(3) + 1);
  EXPECT_EQ(Alias().GetLastRecordId(), Base().GetLastRecordId());

  ASSERT_EQ(Modify(Base(), 2, 21), TNvxResult::Success());
  EXPECT_EQ(NrOf(Alias(), 2), 21);
  ASSERT_EQ(Modify(Alias(), 3, 31), TNvxResult::Success());
  EXPECT_EQ(NrOf(Base(), 3), 31);

  ASSERT_EQ(Delete(Alias(), 1), TNvxResult::Success());
  // Deleting moves the last record into the gap: 10, 21, 31, 40 loses record 1 and record 4 takes
  // its place, giving 40, 21, 31. Record numbers kept from before a deletion may thus mean another
  // record.
  EXPECT_EQ(Numbers(Base()), (std::vector<int32_t>{40, 21, 31}));
  EXPECT_EQ(Numbers(Alias()), Numbers(Base()));
}

TEST_F(AliasTest, TheBaseClassesOwnLookupsWorkOnTheAliasAsOnTheBase) {
  // They read the index-slot bookmarks, which the alias takes from the base.
  ASSERT_NE(Base().RecordIdIndexSlot(), kNvxNoIndexSlot);
  EXPECT_EQ(Alias().RecordIdIndexSlot(), Base().RecordIdIndexSlot());
  EXPECT_EQ(Alias().IdDisplayIndexSlot(), Base().IdDisplayIndexSlot());
  EXPECT_EQ(Alias().IndexSlotOfNumber(-1), Base().IndexSlotOfNumber(-1));
  EXPECT_EQ(Alias().IndexSlotOfNumber(1), Base().IndexSlotOfNumber(1));

  // The lookups run under a read lock taken through the alias and held to the end of the test. The
  // ids count from 1 in the order of appending, so id 2 belongs to record 2.
  const TNvxRelationLock lock(Alias(), TNvxRelationLock::TKind::Read);
  ASSERT_TRUE(lock.Held());
  EXPECT_EQ(Alias().RecordNoOfId(2), TNvxNumberResult::Value(2));
  int16_t found = 0;
  // Compares just the two results, whatever they are; the value of found is not looked at.
  EXPECT_EQ(Alias().FindByIdDisplayText(u"", found), Base().FindByIdDisplayText(u"", found));
}

// ---------------------------------------------------------------------------
// Notifications

TEST_F(AliasTest, ChangesThroughEitherSideReachTheListenersOfBoth) {
  // One kind of change: a label for failure messages, the change made through the relation handed
  // in, and the exact events that the listeners on both sides must have logged.
  struct TCase {
    const char* Change;
    std::function<TNvxResult(TNvxRelation&)> Make;
    std::vector<std::string> Told;
  };
  // The cases build on each other and must keep their order. The append makes record 4, so
  // deleting record 1 moves record 4 there and is told as "RecordMoved 1 4"; with only three
  // records it would be "RecordMoved 1 3". The last case empties the table.
  const std::vector<TCase> cases = {
      {"append", [this](TNvxRelation& R) { return TNvxResult::Value(static_cast<int16_t>(Append(R, 50))); },
       {"Changed"}},
      {"modify", [this](TNvxRelation& R) { return Modify(R, 2, 22); }, {"RecordChanged 2"}},
      {"delete", [this](TNvxRelation& R) { return Delete(R, 1); }, {"RecordMoved 1 4"}},
      {"delete all", [](TNvxRelation& R) { return R.DeleteAll().Status(); }, {"Cleared"}},
  };
  Listener onBase(S(), baseSlot);
  Listener onAlias(S(), aliasSlot);
  for (const bool throughAlias : {false, true}) {
    // The first round ended with an empty table. The second needs the three records back, or there
    // would be no record 2 to modify and no record 4 to move. The events of this refill are
    // cleared before the first case.
    if (throughAlias)
      for (const int32_t nr : {10, 20, 30}) Append(Base(), nr);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Change) + (throughAlias ? " through the alias" : " through the base"));
      onBase.Events.clear();
      onAlias.Events.clear();
      ASSERT_TRUE(c.Make(throughAlias ? Alias() : Base()).Ok()) << S().Services().GetErrorText();
      // The whole list is compared, so a notification that came back across the base and alias and
      // was told twice would fail here as surely as one that never arrived.
      EXPECT_EQ(onBase.Events, c.Told);
      EXPECT_EQ(onAlias.Events, c.Told);
    }
  }
}

TEST_F(AliasTest, HeldBackNotificationsOfTheAliasReachItsListenersAsOneChange) {
  Listener onAlias(S(), aliasSlot);
  // The argument says whether notifications are on: false starts holding them back and true lets
  // them through again.
  Alias().SuspendNotifications(false);
  ASSERT_EQ(Modify(Base(), 1, 11), TNvxResult::Success());
  ASSERT_EQ(Delete(Base(), 2), TNvxResult::Success());
  EXPECT_TRUE(onAlias.Events.empty());
  // The two changes would have been told as "RecordChanged 1" and "RecordMoved 2 3". After the
  // pause a single "Changed" stands for both, so listeners learn that something changed but not
  // which records.
  Alias().SuspendNotifications(true);
  EXPECT_EQ(onAlias.Events, (std::vector<std::string>{"Changed"}));
}

// ---------------------------------------------------------------------------
// Record locks

TEST_F(AliasTest, ARecordEditedOnOneSideCannotBeLockedOnTheOther) {
  Listener onBase(S(), baseSlot);
  Listener onAlias(S(), aliasSlot);
  Listener otherOnAlias(S(), aliasSlot);
  const TNvxResult inUse = TNvxResult::Error(105);

  onAlias.EditedRecord = 2;
  // The base has to put the question to the alias, which passes it on to its own listeners;
  // onAlias then refuses. The requester onBase edits nothing itself.
  EXPECT_EQ(Base().LockRecord(2, &onBase), inUse);
  EXPECT_EQ(Alias().LockRecord(2, &otherOnAlias), inUse);
  // Deletion asks the same question as locking, although no lock was requested before it, and the
  // record keeps its number 20.
  EXPECT_EQ(Delete(Base(), 2), inUse);
  EXPECT_EQ(NrOf(Base(), 2), 20);
  // Another record is free on both sides.
  ASSERT_EQ(Alias().LockRecord(3, &otherOnAlias), TNvxResult::Success());
  // The lock is given back at once, so that later refusals in this test can come only from the
  // listeners' answers.
  ASSERT_EQ(Alias().UnlockRecord(3), TNvxResult::Success());

  onAlias.EditedRecord = 0;
  onBase.EditedRecord = 2;
  // The other direction: the request comes from the alias side and the veto from a listener that
  // stands on the base.
  EXPECT_EQ(Alias().LockRecord(2, &onAlias), inUse);
  EXPECT_EQ(Delete(Alias(), 2), inUse);

  onBase.EditedRecord = 0;
  // With nobody editing, the same record can be locked, which shows that the refused attempts left
  // no lock behind.
  ASSERT_EQ(Alias().LockRecord(2, &onAlias), TNvxResult::Success());
  ASSERT_EQ(Alias().UnlockRecord(2), TNvxResult::Success());
}

TEST_F(AliasTest, TheListenerAskingForALockThroughTheAliasIsNotAskedItself) {
  // As on the base table, where the requester is never asked.
  Listener onAlias(S(), aliasSlot);
  Listener onBase(S(), baseSlot);
  onAlias.EditedRecord = 2;
  // Each listener edits the record it will itself ask for, record 3 on the base and record 2 on
  // the alias. The requests succeed only if the requester is passed over, and neither stands in
  // the other's way.
  onBase.EditedRecord = 3;
  ASSERT_EQ(Base().LockRecord(3, &onBase), TNvxResult::Success());
  ASSERT_EQ(Base().UnlockRecord(3), TNvxResult::Success());
  // The request goes through the base, which has the alias among its listeners. The exception for
  // onAlias must hold on that way back too, or its own edit of record 2 would refuse it the lock.
  ASSERT_EQ(Alias().LockRecord(2, &onAlias), TNvxResult::Success());
  ASSERT_EQ(Alias().UnlockRecord(2), TNvxResult::Success());
  // Once the request is over the alias answers for it again.
  EXPECT_EQ(Base().LockRecord(2, &onBase), TNvxResult::Error(105));
}

// ---------------------------------------------------------------------------
// Indexes

TEST_F(AliasTest, AnIndexWalkedOnTheAliasCannotBeRemovedAndItsRemovalReachesTheAlias) {
  TNvxTable& table = *Base().EngineTable();
  const TNvxResult created = table.CreateIndex("NachNr", "Nr", {}, 0, false);
  ASSERT_TRUE(created.Ok()) << S().Services().GetErrorText();
  const auto slot = static_cast<uint8_t>(created.Value());
  // The alias was opened before this index was made and still knows its slot, without being
  // reopened.
  EXPECT_EQ(Alias().LastIndexSlot(), slot);

  Listener onAlias(S(), aliasSlot);
  onAlias.WalkedIndex = slot;
  // The veto comes from a listener on the alias alone, so the engine table's question must have
  // crossed over. The index stays, and since nothing was removed no event is logged.
  EXPECT_EQ(table.DropIndex(slot), TNvxResult::Error(116));
  EXPECT_NE(table.GetIndex(slot), nullptr);
  EXPECT_TRUE(onAlias.Events.empty());

  onAlias.WalkedIndex = -1;
  ASSERT_EQ(table.DropIndex(slot), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(onAlias.Events, (std::vector<std::string>{"IndexRemoved " + std::to_string(slot)}));
  EXPECT_EQ(Alias().LastIndexSlot(), Base().LastIndexSlot());

  // A system index that goes (as a damaged one does) moves the bookmarks
  // above it down, on the alias too.
  const uint8_t recordIdSlot = Base().RecordIdIndexSlot();
  // The shift tested below needs this order: only a bookmark above the removed slot moves down. If
  // the display index lay lower, its slot would stay the same.
  ASSERT_LT(recordIdSlot, Base().IdDisplayIndexSlot());
  // Kept as a value before the removal, because the base's own bookmark changes with it.
  const uint8_t displaySlot = Base().IdDisplayIndexSlot();
  // Removal and notification are two separate calls here: the index is taken out first, then
  // listeners are told the slot it had. A bookmark on the removed slot becomes kNvxNoIndexSlot and
  // the one above drops by one.
  Base().RemoveIndex(recordIdSlot);
  Base().IndexRemoved(recordIdSlot);
  EXPECT_EQ(Base().IdDisplayIndexSlot(), displaySlot - 1);
  EXPECT_EQ(Alias().RecordIdIndexSlot(), kNvxNoIndexSlot);
  EXPECT_EQ(Alias().IdDisplayIndexSlot(), Base().IdDisplayIndexSlot());
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(AliasTest, TheBaseStaysOpenWhileAnAliasStandsOverItAndClosesAfterIt) {
  // The same call with the same arguments succeeds at the end of this test, so the alias alone is
  // what stands in the way. The error text names the base table, and both sides remain usable
  // after the refusal.
  EXPECT_EQ(S().CloseRelation(baseSlot, true, true), TNvxResult::Error(175));
  EXPECT_NE(S().Services().GetErrorText().find("Kunden"), std::string::npos) << S().Services().GetErrorText();
  ASSERT_TRUE(Base().IsOpen());
  EXPECT_EQ(NrOf(Alias(), 3), 30);

  // An alias counts as one listener on its base. Closing it must take off exactly that one, or the
  // base would later notify a relation that is gone.
  const int32_t listeners = Base().ListenerCount();
  ASSERT_EQ(S().CloseRelation(aliasSlot, true, true), TNvxResult::Success());
  EXPECT_EQ(S().RelationBySlot(aliasSlot), nullptr);
  EXPECT_EQ(Base().ListenerCount(), listeners - 1);
  EXPECT_TRUE(Base().IsOpen());
  EXPECT_EQ(NrOf(Base(), 3), 30);
  EXPECT_EQ(S().CloseRelation(baseSlot, true, true), TNvxResult::Success());
}

TEST_F(AliasTest, ClosingTheDatabaseFreesAnAliasInUseBeforeItsBase) {
  // Aliases over aliases: each must go before the one it stands over.
  const TNvxResult second = S().OpenAlias("Ueber", Alias());
  ASSERT_TRUE(second.Ok()) << S().Services().GetErrorText();
  // These accessors keep both aliases in use while the database closes. CloseDatabase must succeed
  // all the same and empty the slots of the whole chain, from the upper alias over the first one
  // down to the table.
  TNvxAccessorPtr held = NewFakeAccessor(S(), second.Value(), "Gehalten");
  TNvxAccessorPtr heldOnFirst = NewFakeAccessor(S(), aliasSlot, "Gehalten");
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  EXPECT_EQ(S().RelationBySlot(baseSlot), nullptr);
  EXPECT_EQ(S().RelationBySlot(aliasSlot), nullptr);
  EXPECT_EQ(S().RelationBySlot(second.Value()), nullptr);
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(AliasTest, OpenAliasIsRefusedWithoutTheAliasUnit) {
  // Takes the alias unit away for this test; the fixture's constructor registers it again for the
  // next one.
  NvxRegisterAliasHook(nullptr);
  const TNvxRltnIdx free = S().FirstEmptySlot();
  EXPECT_EQ(S().OpenAlias("Nochmal", Base()), TNvxResult::Error(58));
  // The refused alias must not have used up a slot, so the first empty one is the same as before.
  EXPECT_EQ(S().FirstEmptySlot(), free);
  // The accessors registered before stay.
  NvxRegisterAliasRelation();
  const TNvxResult slot = S().OpenAlias("Nochmal", Base());
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  EXPECT_NE(S().DefaultAccessor(slot.Value()), nullptr);
}

TEST_F(AliasTest, RegisteringTheAccessorsKeepsTheAliasUnit) {
  // The fixture registered the alias unit earlier; setting the accessor hooks afterwards must not
  // overwrite it.
  NvxRegisterAccessHooks(FakeAccessorHooks());
  EXPECT_TRUE(S().OpenAlias("Nochmal", Base()).Ok()) << S().Services().GetErrorText();
}

TEST_F(AliasTest, AnAliasNeedsAnOpenRelationOfItsOwnSession) {
  ASSERT_EQ(S().CreateTable(NewTable("Orte")), TNvxResult::Success());
  const TNvxRltnIdx orte = OpenTable("Orte", kNvxOpenRights);
  // With false as the last argument the relation is closed but stays in its slot, so it can still
  // be passed to OpenAlias below. With true, as in the closing tests, the slot is emptied.
  ASSERT_EQ(S().CloseRelation(orte, true, false), TNvxResult::Success());
  ASSERT_FALSE(S().RelationBySlot(orte)->IsOpen());
  const TNvxRltnIdx free = S().FirstEmptySlot();
  EXPECT_EQ(S().OpenAlias("Ort2", *S().RelationBySlot(orte)), TNvxResult::Error(88));
  EXPECT_NE(S().Services().GetErrorText().find("Orte"), std::string::npos) << S().Services().GetErrorText();
  EXPECT_EQ(S().FirstEmptySlot(), free);
  EXPECT_EQ(S().RelationBySlot(orte)->ListenerCount(), 1); // its default accessor only

  TNvxLocalSession& other = NewSession();
  Open(other, dir.File("db"));
  // This relation is open, unlike the one above, so the refusal that follows is due to its session
  // and carries a different error, 58 instead of 88.
  const TNvxResult theirs = other.OpenTable("Orte", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(theirs.Ok()) << other.Services().GetErrorText();
  TNvxRelation& foreign = *other.RelationBySlot(theirs.Value());
  const int32_t listeners = foreign.ListenerCount();
  EXPECT_EQ(S().OpenAlias("Fremd", foreign), TNvxResult::Error(58));
  EXPECT_EQ(S().FirstEmptySlot(), free);
  // A refused alias must not stay registered with the foreign relation, which would otherwise hold
  // a listener from another session.
  EXPECT_EQ(foreign.ListenerCount(), listeners);
}

TEST_F(AliasTest, WithEverySlotTakenAnotherAliasIsRefused) {
  int32_t opened = 0;
  // FirstEmptySlot gives 0 when no slot is left, which ends the loop. The running number keeps the
  // alias names apart: A0, A1 and so on.
  while (S().FirstEmptySlot() != 0) {
    ASSERT_TRUE(S().OpenAlias("A" + std::to_string(opened), Base()).Ok()) << S().Services().GetErrorText();
    ++opened;
  }
  // Counted after the slots are filled, so the aliases opened by the loop are included and the
  // refused one must add nothing.
  const int32_t listeners = Base().ListenerCount();
  EXPECT_EQ(S().OpenAlias("Zuviel", Base()), TNvxResult::Error(94));
  // The services keep the code with a negative sign, while the result carries it as 94.
  EXPECT_EQ(S().Services().ErrorCode(), -94);
  EXPECT_EQ(Base().ListenerCount(), listeners);
}

TEST_F(AliasTest, ErrorsOfTheBaseComeBackThroughTheAliasNamingTheBaseFiles) {
  ASSERT_EQ(S().CreateTable(NewTable("Orte")), TNvxResult::Success());
  // Opened without rights, so the table is read-only, and the alias over it takes this over.
  const TNvxRltnIdx orte = OpenTable("Orte", 0);
  const TNvxResult slot = S().OpenAlias("Nurlesen", *S().RelationBySlot(orte));
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxRelation& alias = *S().RelationBySlot(slot.Value());
  EXPECT_TRUE(alias.IsReadOnly());
  std::vector<uint8_t> record = NewBuffer(alias);
  EXPECT_EQ(alias.InitNewRecord(record.data()), TNvxResult::Error(160));
  // The text names the base table and not the alias, since the error arises in the base.
  EXPECT_NE(S().Services().GetErrorText().find("Orte"), std::string::npos) << S().Services().GetErrorText();
  // The table has no records, so record 9 cannot be read; the base's error comes back unchanged.
  EXPECT_EQ(alias.ReadRecord(9, record.data()), TNvxResult::Error(19));
  // Filled beforehand so that the check at the end can tell a text emptied by the failed call from
  // one left as it was.
  std::u16string text = u"alt";
  EXPECT_EQ(alias.GetIdDisplayText(7, text), TNvxResult::Error(98));
  EXPECT_TRUE(text.empty());
}

} // namespace alias_relation_test
} // namespace
