// A cursor linked to a master cursor through the session's table-link model:
// the detail follows the master's record, a link to itself goes through a
// temporary alias, and links that cannot be made are reported.

#include <gtest/gtest.h>

#include "access/session/NvxAliasRelation.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxErrors.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;
using R = TNvxCursorResult;

class CursorLinkTest : public CursorSession {
protected:
  void SetUp() override {
    CursorSession::SetUp();
    for (const char16_t* name : {u"Abel", u"Meier", u"Nagel"}) Customer(name);
    // Orders 1 and 3 are Abel's, 2 and 4 Meier's; Nagel has none.
    for (const int64_t customer : {1, 2, 1, 2}) ASSERT_TRUE(Append(kAuftraege, {{2, IntValue(customer)}}).Ok()) << Error();
  }
};

TEST_F(CursorLinkTest, TheDetailFollowsTheMastersRecord) {
  TNvxCursor& customers = OpenCursor(kKunden);
  TNvxCursor& orders = OpenCursor(kAuftraege);
  const TNvxRltnIdx primary = S().LinkModel().PrimarySlot();
  for (const int32_t customer : {1, 2, 3, 1}) {
    SCOPED_TRACE(customer);
    ASSERT_EQ(customers.GotoRecordNumber(customer).Value(), customer);
    ASSERT_EQ(orders.SetLink(customers.Handle(), customers.RecordNo(), "", ""), TNvxResult::Success()) << Error();
    const std::vector<int32_t> expected = customer == 1 ? std::vector<int32_t>{1, 3}
                                          : customer == 2 ? std::vector<int32_t>{2, 4}
                                                          : std::vector<int32_t>{};
    EXPECT_EQ(Walk(orders), expected);
    EXPECT_EQ(orders.InsertMaster, customers.Handle());
    EXPECT_EQ(S().LinkModel().PrimarySlot(), primary) << "the link model's primary slot comes back";
    EXPECT_EQ(S().LinkModel().GetUserLinkCount(), 0);
  }
  // A new linked record takes the master's key.
  ASSERT_EQ(customers.GotoRecordNumber(3).Value(), 3);
  ASSERT_EQ(orders.BeginLinkedInsert(customers.Handle()), R::Ok) << Error();
  ASSERT_EQ(orders.PostInsert(), R::Ok) << Error();
  EXPECT_EQ(ValueOf(kAuftraege, 5, 2).Integer(), 3);
  EXPECT_EQ(S().LinkModel().PrimarySlot(), primary);
  ASSERT_EQ(orders.SetLink(customers.Handle(), 3, "", ""), TNvxResult::Success());
  EXPECT_EQ(Walk(orders), std::vector<int32_t>{5});

  // An order sorts the linked records by its key.
  ASSERT_TRUE(Modify(kAuftraege, 1, {{3, RealValue(5)}}).Ok());
  ASSERT_TRUE(Modify(kAuftraege, 3, {{3, RealValue(50)}}).Ok());
  ASSERT_EQ(orders.SetLink(customers.Handle(), 1, "-Betrag", ""), TNvxResult::Success()) << Error();
  EXPECT_EQ(Walk(orders), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(orders.OrderText(), "-Betrag");

  // With no master record the detail shows nothing.
  ASSERT_EQ(orders.SetLink(customers.Handle(), 0, "", ""), TNvxResult::Success());
  EXPECT_EQ(Walk(orders), std::vector<int32_t>{});
  EXPECT_EQ(orders.RecordNo(), -1);
}

TEST_F(CursorLinkTest, ALinkToItselfGoesThroughATemporaryAlias) {
  NvxRegisterAliasRelation();
  ASSERT_TRUE(Modify(kKunden, 2, {{9, IntValue(1)}}).Ok()); // Meier's boss is Abel
  ASSERT_TRUE(Modify(kKunden, 3, {{9, IntValue(1)}}).Ok()); // and Nagel's
  ASSERT_TRUE(Table(kKunden).CreateIndexFromText("NachChef", "Chef", {}, 0, false).Ok()) << Error();
  TNvxCursor& bosses = OpenCursor(kKunden);
  TNvxCursor& staff = OpenCursor(kKunden);
  const TNvxRltnIdx highest = S().HighestSlot();
  ASSERT_EQ(bosses.GotoRecordNumber(1).Value(), 1);
  ASSERT_EQ(staff.SetLink(bosses.Handle(), 1, "", "Kunden[Chef]=Kunden[Nr]"), TNvxResult::Success()) << Error();
  EXPECT_EQ(Walk(staff), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(S().HighestSlot(), highest) << "the alias is closed again";
}

// A field link that the model cannot use, because no index on the detail's
// side finds the children, fails instead of showing every record; with the
// index it links.
TEST_F(CursorLinkTest, AFieldLinkWithoutAnIndexOnTheDetailSideIsReported) {
  Create(NewTable("Notizen", {Column("Nr", ctRecordId, 1), Column("KundenNr", ctLongInt)}));
  const TNvxRltnIdx notes = OpenTable("Notizen");
  for (const int64_t customer : {2, 1, 2}) ASSERT_TRUE(Append(notes, {{2, IntValue(customer)}}).Ok()) << Error();
  TNvxCursor& customers = OpenCursor(kKunden);
  TNvxCursor& notesCursor = OpenCursor(notes);
  constexpr std::string_view kLink = "$Notizen[$KundenNr]=$Kunden[$Nr]";
  EXPECT_EQ(notesCursor.SetLink(customers.Handle(), 2, "", kLink).ErrorNumber(), NvxErr::IndexNotPresent);
  EXPECT_EQ(Services().ErrorArg(), "Notizen[KundenNr]");
  EXPECT_EQ(notesCursor.LinkMaster(), 0) << "a failed link is not stored";

  ASSERT_TRUE(Table(notes).CreateIndexFromText("NachKunde", "KundenNr", {}, 0, false).Ok()) << Error();
  ASSERT_EQ(notesCursor.SetLink(customers.Handle(), 2, "", kLink), TNvxResult::Success()) << Error();
  EXPECT_EQ(Walk(notesCursor), (std::vector<int32_t>{1, 3}));
}

TEST_F(CursorLinkTest, LinksThatCannotBeMadeAreReported) {
  TNvxCursor& customers = OpenCursor(kKunden);
  TNvxCursor& orders = OpenCursor(kAuftraege);
  EXPECT_EQ(orders.SetLink(250, 1, "", "").ErrorNumber(), 187) << "no cursor under that handle";
  EXPECT_EQ(orders.SetLink(customers.Handle(), 1, "", "Auftraege[Kunde]").ErrorNumber(), 25);
  EXPECT_EQ(orders.LinkMaster(), 0) << "a failed link is not stored";
  EXPECT_EQ(orders.BeginLinkedInsert(250), R::NotInThisContext);

  // A master in another session, on another database.
  auto made = std::make_unique<TNvxLocalSession>();
  TNvxLocalSession& other = *made;
  const int16_t handle = NvxSessionList().Add(std::move(made));
  ASSERT_GT(handle, 0);
  const std::unique_ptr<void, std::function<void(void*)>> removed(&other, [&](void*) {
    NvxCursorTable().FreeSession(other);
    NvxSessionList().Remove(handle);
  });
  ASSERT_EQ(other.Init(handle), 0);
  other.Services().SetPrivateDir(dir.File("private2"));
  other.UnlockOptions.PeriodMs = 3600 * 1000;
  std::filesystem::create_directories(dir.File("db2"));
  other.SetLocation(dir.File("db2"));
  ASSERT_EQ(other.OpenDatabase(), TNvxResult::Success());
  TNvxNewTable table = NewTable("Kunden", {Column("Nr", ctRecordId, 1), Column("Name", ctString, 30)});
  ASSERT_EQ(other.CreateTable(table), TNvxResult::Success());
  const TNvxResult slot = other.OpenTable("Kunden", {}, false, false, false, kNvxOpenRights);
  ASSERT_TRUE(slot.Ok());
  const uint16_t foreign = NvxCursorTable().Store([&](uint16_t Handle) {
    return std::make_unique<TNvxCursor>(Handle, other, static_cast<TNvxRltnIdx>(slot.Value()), "Fremd");
  });
  EXPECT_EQ(orders.SetLink(foreign, 1, "", "").ErrorNumber(), 16);
  EXPECT_EQ(Services().ErrorArg(), "Auftraege<->Kunden");

  // A link that cannot be followed any more fails the Requery instead of
  // showing an empty view.
  ASSERT_EQ(orders.SetLink(customers.Handle(), 1, "", ""), TNvxResult::Success());
  EXPECT_EQ(orders.LinkMaster(), customers.Handle());
  NvxCursorTable().Free(customers.Handle());
  EXPECT_EQ(orders.Requery().Code(), R::Unspecified);
  EXPECT_EQ(Services().ErrorCode(), -187);
}

} // namespace
