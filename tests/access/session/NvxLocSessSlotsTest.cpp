// Slots of the local session: tables opened into slots with their default
// accessors, names that are open once, relation tables opened and closed with
// their owners, relations in use, and the host's password callback.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_slots_test {

using namespace sessiontest;
namespace fs = std::filesystem;

// Tests run against a fresh session on a folder database that the fixture opens in its
// constructor. Tables are created first and then opened into numbered slots, and the checks read
// the session's slot functions, the relations' column definitions and the error codes. Slot
// numbers start at 1, and 0 stands for no slot. Several tests depend on order: a table must be
// closed before its name can be opened again, and a relation table stays held until its owner
// closes.
constexpr uint16_t kAllRights = kNvxOpenRights;

class SlotsTest : public SessionTest {
protected:
  // The folders must exist before the session opens there; "unter" gives the name test a second
  // place for a table of the same name.
  SlotsTest() {
    fs::create_directories(dir.File("db/unter"));
    Open(S(), dir.File("db"));
  }
  TNvxResult Create(const std::string& Name, TNvxFieldSpecList Specs = CustomerColumns()) {
    return S().CreateTable(NewTable(Name, std::move(Specs)));
  }
  TNvxResult OpenTable(const std::string& Name, bool Tolerant = false) {
    return S().OpenTable(Name, {}, false, Tolerant, true, kAllRights);
  }
  // The ASSERT macros leave only this helper when they fail, so the calling test runs on. The
  // record is initialised before the field is set, as the buffer starts as plain zero bytes.
  void AppendCustomer(TNvxRelation& Table, int32_t Nr) {
    std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
    ASSERT_EQ(Table.InitNewRecord(record.data()), TNvxResult::Success());
    Table.SetIntegerField(record.data(), 3, false, Nr);
    ASSERT_TRUE(Table.AppendRecord(record.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  // A customer table with a Relation column to itself, which makes its relation table.
  void CreateWithRelation(const std::string& Name, const std::string& Column, const std::string& Partner = "@") {
    TNvxFieldSpecList specs = CustomerColumns();
    // The parameter Column hides the function of that name, hence the qualified call. The new
    // column goes last, so tests find it as column 4.
    specs.push_back(sessiontest::Column(Column, ctRelation, 0, Partner));
    ASSERT_EQ(Create(Name, specs), TNvxResult::Success()) << S().Services().GetErrorText();
  }
};

TEST_F(SlotsTest, AnOpenedTableHasASlotAndADefaultAccessorOnItsFirstRecord) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  {
    const TNvxResult slot = OpenTable("Kunden");
    TNvxTable& table = TableIn(S(), slot);
    AppendCustomer(table, 7);
    AppendCustomer(table, 8);
    // Closing frees the slot and the name; without it the open below would fail instead of
    // returning slot 1 again.
    ASSERT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Success());
  }
  // The live count is shared by all fake accessors, so the test compares differences to this
  // value, not absolute numbers.
  const int32_t accessorsBefore = FakeAccessor::live;
  const TNvxResult slot = OpenTable("Kunden");
  ASSERT_EQ(slot, TNvxResult::Value(1));
  TNvxAccessor* accessor = S().DefaultAccessor(1);
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(FakeAccessor::Of(*accessor).Name(), "Session_Default");
  // The table holds two records, so this tells the first record from the last one appended.
  EXPECT_EQ(FakeAccessor::Of(*accessor).RecordNo, 1);
  EXPECT_EQ(FakeAccessor::live, accessorsBefore + 1);
  EXPECT_EQ(NvxRelationList().GetRelation(S().Handle(), 1), S().RelationBySlot(1));
  EXPECT_EQ(S().CountRegisteredRelations(), 1);
  TNvxRltnSet open;
  S().GetOpenSlots(open);
  EXPECT_EQ(open, RltnSetOf(1));

  ASSERT_EQ(S().CloseRelation(1, true, true), TNvxResult::Success());
  EXPECT_EQ(S().RelationBySlot(1), nullptr);
  EXPECT_EQ(S().DefaultAccessor(1), nullptr);
  EXPECT_EQ(FakeAccessor::live, accessorsBefore);
  EXPECT_EQ(NvxRelationList().GetRelation(S().Handle(), 1), nullptr);
}

TEST_F(SlotsTest, ARelationBuiltElsewhereJoinsTheFirstFreeSlotWithItsDefaultAccessor) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  ASSERT_TRUE(OpenTable("Kunden").Ok());
  // Slot 1 already holds Kunden through the session. This second object opens the same file
  // directly, so it has no slot until AddRelation gives it one.
  auto built = std::make_unique<TNvxTable>(S().Services());
  built->FileName = dir.File("db/Kunden.dat");
  built->SetFlags(kNvxOpenExclusive);
  ASSERT_EQ(built->Open(false), TNvxResult::Success()) << S().Services().GetErrorText();
  // Taken before the move, as built is empty afterwards and the session owns the relation.
  TNvxRelation* relation = built.get();
  const TNvxResult slot = S().AddRelation(std::move(built));
  ASSERT_EQ(slot, TNvxResult::Value(2));
  EXPECT_EQ(S().RelationBySlot(2), relation);
  EXPECT_EQ(relation->RelationNumber(), 2);
  ASSERT_NE(S().DefaultAccessor(2), nullptr);
  EXPECT_EQ(relation->ListenerCount(), 1);
}

TEST_F(SlotsTest, ATableNameIsOpenOnceWhicheverFolderItComesFrom) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  ASSERT_EQ(Create("unter/Kunden"), TNvxResult::Success());
  const TNvxResult slot = OpenTable("Kunden");
  ASSERT_TRUE(slot.Ok());
  EXPECT_EQ(OpenTable("Kunden"), TNvxResult::Error(35));
  // The bare name decides: a table in another folder is refused while Kunden is open, and the
  // error argument names it without its folder.
  EXPECT_EQ(OpenTable("unter/Kunden"), TNvxResult::Error(35));
  EXPECT_EQ(S().Services().ErrorArg(), "Kunden");
  EXPECT_EQ(S().SlotByName("KUNDEN"), slot.Value()) << "names compare without case";
  EXPECT_EQ(S().SlotByName("unter/Kunden"), 0) << "the open table lies in another folder";
  EXPECT_EQ(S().SlotByName(dir.File("db/Kunden.dat")), slot.Value());
  // Unlike OpenTable, which answers 35 here, this call returns the slot the table already has.
  EXPECT_EQ(S().OpenTableWithRetry("Kunden", {}, false, true, kAllRights), slot) << "an open table is not opened again";
  EXPECT_EQ(S().HighestSlot(), slot.Value());
  EXPECT_EQ(S().FirstEmptySlot(), slot.Value() + 1);
}

TEST_F(SlotsTest, OptionsOfTheSessionDecideTheOpenFlags) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  struct Case {
    bool Exclusive, ReadOnly, UnlockedReadOnly, IgnoreOptions;
    uint16_t Flags;
  };
  // ReadOnly drops the rights, and UnlockedReadOnly counts only together with it: row four gives
  // kNvxOpenNoLockFile, row five plain kAllRights. The last row sets all three options, yet
  // IgnoreOptions leaves the rights as passed.
  const Case cases[] = {
      {false, false, false, false, kAllRights},
      {true, false, false, false, kAllRights | kNvxOpenExclusive},
      {false, true, false, false, 0},
      {false, true, true, false, kNvxOpenNoLockFile},
      {false, false, true, false, kAllRights},
      {true, true, true, true, kAllRights},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Exclusive << c.ReadOnly << c.UnlockedReadOnly << c.IgnoreOptions);
    S().Exclusive = c.Exclusive;
    S().ReadOnly = c.ReadOnly;
    S().UnlockedReadOnly = c.UnlockedReadOnly;
    const TNvxResult slot = S().OpenTable("Kunden", {}, c.IgnoreOptions, false, true, kAllRights);
    EXPECT_EQ(TableIn(S(), slot).OpenFlags(), c.Flags);
    // Each round opens the same name, so the next one would fail if this slot stayed open.
    ASSERT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Success());
  }
}

TEST_F(SlotsTest, ARelationTableOpensAndClosesWithItsOwnerAndIsHeldOpenByIt) {
  CreateWithRelation("Kunden", "Freunde");
  const TNvxResult owner = OpenTable("Kunden");
  ASSERT_TRUE(owner.Ok()) << S().Services().GetErrorText();
  const TNvxRltnIdx pairs = S().SlotByName("Freunde");
  ASSERT_GT(pairs, 0) << "a bare name finds the relation table";
  EXPECT_TRUE(S().RelationBySlot(pairs)->IsRelationTable);
  const TNvxAdlColumnDef& column = *S().RelationBySlot(owner.Value())->GetAdlColumnDef(4);
  EXPECT_EQ(column.TargetSlot, static_cast<uint16_t>(pairs));
  EXPECT_EQ(column.PartnerSlot, owner.Value()) << "a partner \"@\" is the owner itself";
  EXPECT_TRUE(S().RelationBySlot(owner.Value())->HasLinks);

  // The owner holds its relation table, so closing that directly answers 175; closing the owner
  // takes both away.
  EXPECT_EQ(S().CloseRelation(pairs, true, true), TNvxResult::Error(175));
  EXPECT_NE(S().RelationBySlot(pairs), nullptr) << "a table in use stays open";
  ASSERT_EQ(S().CloseRelation(owner.Value(), true, true), TNvxResult::Success());
  EXPECT_EQ(S().HighestSlot(), 0) << "the relation table went with its owner";
}

TEST_F(SlotsTest, AMissingRelationTableKeepsItsOwnerClosedUnlessTolerant) {
  CreateWithRelation("Kunden", "Freunde");
  fs::remove(dir.File("db/Freunde.rel"));
  EXPECT_EQ(OpenTable("Kunden"), TNvxResult::Error(37));
  EXPECT_EQ(S().HighestSlot(), 0) << "nothing this open made stays open";
  const TNvxResult tolerant = OpenTable("Kunden", true);
  ASSERT_TRUE(tolerant.Ok());
  // The tolerant open brings up the owner alone, with no slot above it for the missing relation
  // table.
  EXPECT_EQ(S().HighestSlot(), tolerant.Value());
}

TEST_F(SlotsTest, AnotherListenerKeepsATableInUse) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  const TNvxResult slot = OpenTable("Kunden");
  {
    // The cursor listens to the table only within this block; once it is destroyed the table
    // counts as free, although its default accessor remains.
    TNvxAccessorPtr cursor = NewFakeAccessor(S(), slot.Value(), "Cursor");
    EXPECT_EQ(S().CheckNotInUse(slot.Value()), TNvxResult::Error(175));
    EXPECT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Error(175));
    EXPECT_TRUE(S().IsOpenSlot(slot.Value()));
  }
  EXPECT_EQ(S().CheckNotInUse(slot.Value()), TNvxResult::Success());
}

TEST_F(SlotsTest, ClosingEverySlotClosesTablesThatHoldEachOther) {
  CreateWithRelation("Kunden", "Freunde");
  CreateWithRelation("Artikel", "Teile", "Kunden");
  ASSERT_TRUE(OpenTable("Kunden").Ok());
  ASSERT_TRUE(OpenTable("Artikel").Ok());
  // Two owners and their two relation tables, Freunde and Teile, make four slots.
  EXPECT_EQ(S().HighestSlot(), 4);
  TNvxRltnSet all;
  RltnSetFill(all);
  // The set names every slot, empty ones included. Closing the relation tables singly before their
  // owners would answer 175, but the set as a whole must end with nothing open.
  S().CloseSlotSet(all);
  EXPECT_EQ(S().HighestSlot(), 0);
}

TEST_F(SlotsTest, LinkColumnsFollowTheirTableAsItOpensAndCloses) {
  ASSERT_EQ(Create("Kunden"), TNvxResult::Success());
  TNvxFieldSpecList orders = {Column("Id", ctRecordId, 1), Column("Kunde", ctLink, 0, "Kunden")};
  ASSERT_EQ(Create("Auftrag", orders), TNvxResult::Success()) << S().Services().GetErrorText();
  const TNvxResult order = OpenTable("Auftrag");
  ASSERT_TRUE(order.Ok());
  TNvxRelation& orderTable = *S().RelationBySlot(order.Value());
  // A reference, so the checks below see the slot change in place as Kunden opens and closes.
  // Auftrag must stay open meanwhile.
  const TNvxAdlColumnDef& link = *orderTable.GetAdlColumnDef(2);
  // A link column does not open its target, unlike a relation column; it waits at 0 until Kunden
  // is opened.
  EXPECT_EQ(link.TargetSlot, 0);
  EXPECT_NE(link.LinkIndexSlot, kNvxNoIndexSlot) << "the link's own index";
  const TNvxResult customers = OpenTable("Kunden");
  ASSERT_TRUE(customers.Ok());
  EXPECT_EQ(link.TargetSlot, static_cast<uint16_t>(customers.Value()));
  EXPECT_TRUE(RltnSetContains(orderTable.LinkedSlots, customers.Value()));
  ASSERT_EQ(S().CloseRelation(customers.Value(), true, true), TNvxResult::Success());
  EXPECT_EQ(link.TargetSlot, 0);
  EXPECT_FALSE(RltnSetContains(orderTable.LinkedSlots, customers.Value()));
}

// The host's password callback: answers that the test sets.
struct PasswordHost {
  // The callback is a plain function without a context pointer, so its state is static and
  // outlives a test run; calls and rightFromCall are set anew before each open.
  static inline int32_t calls = 0;
  static inline std::u16string answer;
  static inline int32_t rightFromCall = 1000;
  static int16_t Ask(int16_t, const char* Table, char16_t* Buffer) {
    ++calls;
    EXPECT_STREQ(Table, "Geheim");
    EXPECT_EQ(Buffer[0], u'\x5858') << "the buffer comes filled";
    // calls is already raised here, so rightFromCall = 2 gives "falsch" on the first call and the
    // right key on the second.
    const std::u16string key = calls >= rightFromCall ? answer : u"falsch";
    std::copy(key.begin(), key.end(), Buffer);
    // The copy brings no terminator; without this one the filler behind the key would be read as
    // part of it.
    Buffer[key.size()] = 0;
    return 0;
  }
};

TEST_F(SlotsTest, ThePasswordCallbackIsAskedUntilTheKeyFitsAndNoMoreThanFiveTimes) {
  TNvxNewTable secret = NewTable("Geheim");
  secret.Encryption = temBlowfish;
  secret.Key = u"richtig";
  ASSERT_EQ(S().CreateTable(secret), TNvxResult::Success()) << S().Services().GetErrorText();
  S().Services().PasswordCallback = &PasswordHost::Ask;
  PasswordHost::answer = u"richtig";

  PasswordHost::calls = 0;
  // Far above the prompt limit, so every answer is wrong and the open gives up with 38.
  PasswordHost::rightFromCall = 1000;
  EXPECT_EQ(S().OpenTableWithRetry("Geheim", u"falsch", false, true, kAllRights), TNvxResult::Error(38));
  EXPECT_EQ(PasswordHost::calls, TNvxLocalSession::kMaxPasswordPrompts);

  PasswordHost::calls = 0;
  // The key passed in fails, prompt one fails, prompt two fits: two calls, and asking stops there.
  PasswordHost::rightFromCall = 2;
  const TNvxResult slot = S().OpenTableWithRetry("Geheim", u"falsch", false, true, kAllRights);
  EXPECT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  EXPECT_EQ(PasswordHost::calls, 2);
  // The table keeps the key that fitted, not the one the open was called with.
  EXPECT_EQ(TableIn(S(), slot).Password, u"richtig");
}

} // namespace loc_sess_slots_test
} // namespace
