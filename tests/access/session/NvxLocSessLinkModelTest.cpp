// The table-link model: links between keys, Link and Relation columns
// followed forwards and backwards, the keys on both sides, dropping links,
// and the choice of the plan behind a link filter.

#include <gtest/gtest.h>

#include "access/linkpath/NvxLinkPathPlan.h"
#include "tests/access/LinkModelTestSupport.h"

namespace {
namespace loc_sess_link_model_test {

using namespace linktest;
using TInfo = TNvxAdlModel::TSlotInfo;

// ---------------------------------------------------------------------------
// Links

struct LinkCase {
  // Becomes the end of the test's name through the generator below, so it must be unique and made
  // of letters, digits or underscores.
  const char* Name;
  bool IndexOnB;
  // The kind expected for Bestand once the link is added; it also selects which half of the test
  // body runs.
  uint8_t Kind;
};

class LinkedByKeyTest : public LinkModelTest, public ::testing::WithParamInterface<LinkCase> {};

// Runs the same link with and without an index on Bestand's "Nr". AddLink returns 0 and counts the
// link both times; only the place of Bestand in the tree differs.
TEST_P(LinkedByKeyTest, ALinkReachesTheOtherTableOnlyWhenItsKeyHasAnIndex) {
  const TNvxRltnIdx a = Table("Kunden");
  const TNvxRltnIdx b = Table("Bestand");
  if (GetParam().IndexOnB) Index(b, "Nr");
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(LinkText("Kunden", "Nr", "Bestand", "Nr"), false), 0) << S().Services().GetErrorText();
  EXPECT_EQ(Model().LinkCount(), 1);
  // The primary slot is the root, so it has no parent, no kind and no number.
  EXPECT_EQ(Model().SlotInfo(a), (TInfo{0, 0, 0}));
  if (GetParam().Kind == TNvxAdlModel::kByLink) {
    // The fields are the parent slot, the way the slot is reached, and a number: for kByLink the
    // link's place in the list, counted from 1, for the column kinds the number of the column.
    EXPECT_EQ(Model().SlotInfo(b), (TInfo{a, TNvxAdlModel::kByLink, 1}));
    EXPECT_EQ(Model().LinkIndexOf(b), Rel(b).FindIndexForFields("Nr", true));
    std::string text;
    EXPECT_EQ(Model().GetOwnKeyText(b, a, text), 1);
    EXPECT_EQ(text, "Nr");
    EXPECT_EQ(Model().GetParentKeyText(b, a, text), 1);
    EXPECT_EQ(text, "Nr");
    // The key texts belong to a pair of child and parent; asked with a slot that is not the
    // parent, the call returns 0.
    EXPECT_EQ(Model().GetOwnKeyText(b, b, text), 0) << "not its parent";
  } else {
    EXPECT_EQ(Model().SlotInfo(b), (TInfo{0, 0, 0})) << "the link is used up without linking";
    EXPECT_EQ(Model().LinkIndexOf(b), -1);
    TNvxShortIndexFieldList key{};
    // Filled with a value beforehand, so the comparison below proves that GetOwnKey clears the
    // list for an unlinked slot and does not just leave it alone.
    key[0] = 1;
    Model().GetOwnKey(b, key);
    EXPECT_EQ(key, TNvxShortIndexFieldList{});
  }
}

INSTANTIATE_TEST_SUITE_P(Index, LinkedByKeyTest,
                         ::testing::Values(LinkCase{"WithIndex", true, TNvxAdlModel::kByLink},
                                           LinkCase{"WithoutIndex", false, TNvxAdlModel::kUnlinked}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct RefusedCase {
  const char16_t* Text;
  // The exact code AddUserLink must return for the text.
  int16_t Result;
};

TEST_F(LinkModelTest, AFaultyLinkIsRefusedAndTheModelStaysAsItWas) {
  const TNvxRltnIdx a = Table("Kunden");
  const TNvxRltnIdx b = Table("Bestand");
  Index(b, "Nr");
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  // One good link stands before the refusals, so each round can check that neither the counts nor
  // the place of Bestand in the tree moved.
  ASSERT_EQ(Model().AddUserLink(u"$Kunden[Nr]=$Bestand[Nr]"), 0);
  const RefusedCase cases[] = {
      {u"$Kunden[Nr]$Bestand[Nr]", -54},          // no "="
      {u"$Kunden[Nr]=$Lager[Nr]", -58},           // a table that is not open
      {u"$Kunden[Nr, Name]=$Bestand[Nr]", -146},  // two parts against one
      {u"$Kunden[Nr]=$Bestand[Nr, Name]", -146},  // one against two
      {u"$Kunden[Name]=$Bestand[Nr]", -146},      // text against number
      {u"$Kunden[Nr]=$Bestand[Unbekannt]", -50},  // the compiler's error
      {u"$Kunden[Nr]=Bestand Nr", -2},            // the parser's: no "["
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(NvxWideToAnsi(refused.Text));
    EXPECT_EQ(Model().AddUserLink(refused.Text), refused.Result);
    EXPECT_NE(S().Services().GetErrorText(), "");
    EXPECT_EQ(Model().LinkCount(), 1);
    EXPECT_EQ(Model().GetUserLinkCount(), 1);
    EXPECT_EQ(Model().SlotInfo(b), (TInfo{a, TNvxAdlModel::kByLink, 1}));
  }
  // With true as second argument a valid link returns 0 but is not stored, so the count stays at
  // 1.
  EXPECT_EQ(Model().AddLink(u"$Kunden[Name]=$Bestand[Name]", true), 0) << "checked only";
  EXPECT_EQ(Model().LinkCount(), 1);
}

TEST_F(LinkModelTest, TheLinkAfterTheLastPossibleOneIsRefused) {
  Table("Kunden");
  Table("Bestand");
  // The same text is added each time: duplicates are accepted and each takes up a place in the
  // list, and neither an index nor a primary slot is needed for that.
  for (int32_t i = 0; i < TNvxAdlModel::kMaxLinks; ++i)
    ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  EXPECT_EQ(Model().AddUserLink(u"$Kunden[Nr]=$Bestand[Nr]"), -99);
  EXPECT_EQ(Model().LinkCount(), TNvxAdlModel::kMaxLinks);
  // The full list came from AddLink alone, so a refused user link must leave the user count at 0.
  EXPECT_EQ(Model().GetUserLinkCount(), 0);
}

TEST_F(LinkModelTest, LinkTextsNameBothTablesAndKeysAndNothingOutsideTheList) {
  const TNvxRltnIdx a = Table("Kunden");
  Table("Bestand");
  // The second table comes without "$" and its key without a blank after the comma; the text read
  // back has both, so it is built in one fixed form and not copied from the input.
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr, Name]=Bestand[Nr,Name]", false), 0) << S().Services().GetErrorText();
  EXPECT_EQ(Model().GetLinkText(1), u"$Kunden[Nr, Name]=$Bestand[Nr, Name]");
  // Links count from 1. With one link stored, 0, 2 and -1 all lie outside the list and give an
  // empty text.
  EXPECT_EQ(Model().GetLinkText(0), u"");
  EXPECT_EQ(Model().GetLinkText(2), u"");
  EXPECT_EQ(Model().GetLinkText(-1), u"");
  ASSERT_NE(Model().LinkAt(1), nullptr);
  EXPECT_EQ(Model().LinkAt(1)->Slot1, a);
}

// ---------------------------------------------------------------------------
// Link and Relation columns

// Kunden, and Auftrag whose column 2 links to Kunden.
class LinkColumnTest : public LinkModelTest {
protected:
  LinkColumnTest() {
    customers = Table("Kunden");
    orders = Table("Auftrag", {Column("Id", ctRecordId, 1), Column("Kunde", ctLink, 0, "Kunden"),
                               Column("Menge", ctLongInt)});
  }
  // Refers to the definition held by the open table, so a flag changed through it counts the next
  // time SetPrimarySlot builds the tree.
  TNvxAdlColumnDef& LinkColumn() { return *Rel(orders).GetAdlColumnDef(2); }

  TNvxRltnIdx customers = 0;
  TNvxRltnIdx orders = 0;
};

TEST_F(LinkColumnTest, ATableWhoseLinkColumnPointsToThePrimaryHangsBelowIt) {
  ASSERT_EQ(LinkColumn().TargetSlot, static_cast<uint16_t>(customers));
  // Both values are preconditions: the column must have found Kunden's slot and have an index,
  // since that index is the one used to step from Kunden to Auftrag.
  ASSERT_NE(LinkColumn().LinkIndexSlot, kNvxNoIndexSlot);
  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  EXPECT_EQ(Model().SlotInfo(orders), (TInfo{customers, TNvxAdlModel::kByOwnColumn, 2}));
  EXPECT_EQ(Model().LinkIndexOf(orders), LinkColumn().LinkIndexSlot);
  std::string text;
  EXPECT_EQ(Model().GetOwnKeyText(orders, customers, text), 1);
  // rfind with position 0 matches only at the start, so the text must begin with "Kunde" while the
  // rest stays open.
  EXPECT_EQ(text.rfind("Kunde", 0), 0u) << text;
  EXPECT_EQ(Model().GetParentKeyText(orders, customers, text), 1);
  EXPECT_EQ(text, "Id");
}

TEST_F(LinkColumnTest, ALinkColumnWithFlag0x40IsNotFollowedBackwards) {
  // Set before SetPrimarySlot, which builds the tree from the flags as they then are.
  LinkColumn().Flags |= 0x40;
  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  EXPECT_EQ(Model().SlotInfo(orders), (TInfo{0, 0, 0}));
  EXPECT_EQ(Model().LinkParent(orders), 0);
}

TEST_F(LinkColumnTest, FromTheLinkingTableTheLinkedTableHangsBelowOnItsRecordIds) {
  LinkColumn().Flags |= 0x40; // forwards the flag does not matter
  ASSERT_EQ(Model().SetPrimarySlot(orders), 0);
  // Now the column belongs to the parent: 2 is the number of "Kunde" in Auftrag. Kunden is
  // searched by record id, so its record id index is used and not the Link column's index.
  EXPECT_EQ(Model().SlotInfo(customers), (TInfo{orders, TNvxAdlModel::kByParentColumn, 2}));
  EXPECT_EQ(Model().LinkIndexOf(customers), Rel(customers).RecordIdIndexSlot());
  TNvxShortIndexFieldList parentKey{};
  Model().GetParentKey(customers, parentKey);
  const TNvxIndexPart part = NvxIndexDescPart(parentKey, 1);
  EXPECT_EQ(part.Column, 2);
  EXPECT_EQ(part.Type, ctLink);
  // Column 0 in the second part shows that the key ends after one part.
  EXPECT_EQ(NvxIndexDescPart(parentKey, 2).Column, 0);
}

TEST_F(LinkModelTest, AnOwnerReachesItsRelationTableAndThroughItThePartner) {
  const auto [parts, customers, pairs] = OwnerWithRelationColumn();
  ASSERT_GT(pairs, 0);
  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  // Two steps in opposite directions: the relation table hangs below the owner by its own column
  // 1, and the partner hangs below the relation table by that table's column 2. The partner is
  // reached only through the middle table.
  EXPECT_EQ(Model().SlotInfo(pairs), (TInfo{customers, TNvxAdlModel::kByOwnColumn, 1}));
  EXPECT_EQ(Model().SlotInfo(parts), (TInfo{pairs, TNvxAdlModel::kByParentColumn, 2}));
  // The set of reached slots includes the primary slot itself.
  TNvxRltnSet reached = RltnSetOf(customers);
  RltnSetInclude(reached, pairs);
  RltnSetInclude(reached, parts);
  EXPECT_EQ(Model().ReachedSlots(), reached);
}

// ---------------------------------------------------------------------------
// Dropping links

// Kunden, Bestand and Lager with indexes on Nr and Name.
class DropTest : public LinkModelTest {
protected:
  DropTest() {
    a = Table("Kunden");
    b = Table("Bestand");
    c = Table("Lager");
    // Every table gets both indexes, so no link on Nr or Name in these tests stays without effect
    // for want of an index.
    for (const TNvxRltnIdx slot : {a, b, c}) {
      Index(slot, "Nr");
      Index(slot, "Name");
    }
  }
  TNvxRltnIdx a = 0;
  TNvxRltnIdx b = 0;
  TNvxRltnIdx c = 0;
};

TEST_F(DropTest, RemovingASlotsLinksKeepsTheOtherLinksAndTheirTexts) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Name]=$Lager[Name]", false), 0);
  ASSERT_EQ(Model().AddLink(u"$Bestand[Nr]=$Lager[Nr]", false), 0);
  // Read before the removal, because the link moves from place 2 to place 1 when the first and
  // third links, which both name Bestand, are gone.
  const std::u16string kept = Model().GetLinkText(2);
  Model().RemoveSlotLinks(b);
  EXPECT_EQ(Model().LinkCount(), 1);
  EXPECT_EQ(Model().GetLinkText(1), kept);
  // Lager now hangs below Kunden by link number 1, so the tree was rebuilt with the new numbering.
  EXPECT_EQ(Model().SlotInfo(c), (TInfo{a, TNvxAdlModel::kByLink, 1}));
  EXPECT_EQ(Model().SlotInfo(b), (TInfo{0, 0, 0}));
}

TEST_F(DropTest, UserLinksStayCountedRightWhenOthersGo) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddUserLink(u"$Kunden[Name]=$Lager[Name]"), 0);
  ASSERT_EQ(Model().AddUserLink(u"$Bestand[Name]=$Lager[Name]"), 0);
  ASSERT_EQ(Model().GetUserLinkCount(), 2);

  // A user link of Lager goes with it: one user link is left, and
  // dropping the user links keeps the link that was there before them.
  Model().RemoveSlotLinks(c);
  // Links 2 and 3 both name Lager, so three links become one and the user count falls from 2 to 0.
  EXPECT_EQ(Model().LinkCount(), 1);
  EXPECT_EQ(Model().GetUserLinkCount(), 0);
  // Cuts the user links down to the given number. With a count that was still too high, this call
  // would take the plain link to Bestand as well.
  Model().TruncateUserLinks(0);
  EXPECT_EQ(Model().GetLinkText(1), u"$Kunden[Nr]=$Bestand[Nr]");
  EXPECT_EQ(Model().LinkParent(b), a);

  ASSERT_EQ(Model().AddUserLink(u"$Kunden[Name]=$Lager[Name]"), 0);
  Model().RemoveSlotLinks(b); // a link from before the user links
  // The removed link stood before the user link, so the list gets shorter but the user count must
  // not; the truncation after it then finds exactly that one link to drop.
  EXPECT_EQ(Model().GetUserLinkCount(), 1);
  Model().TruncateUserLinks(0);
  EXPECT_EQ(Model().LinkCount(), 0);
  EXPECT_EQ(Model().LinkParent(c), 0) << "rebuilt";
}

TEST_F(DropTest, StaleLinksGoWhenTheirTableClosedAndClearLinksDropsTheRest) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddUserLink(u"$Kunden[Nr]=$Lager[Nr]"), 0);
  ASSERT_EQ(S().CloseRelation(b, true, true), TNvxResult::Success());
  // Called by hand after a close with true as second argument. The next test passes false there
  // and finds the links gone without this call.
  Model().DropStaleLinks();
  EXPECT_EQ(Model().LinkCount(), 1);
  EXPECT_EQ(Model().GetUserLinkCount(), 1) << "the dropped link was no user link";
  EXPECT_EQ(Model().GetLinkText(1), u"$Kunden[Nr]=$Lager[Nr]");
  Model().ClearLinks();
  EXPECT_EQ(Model().LinkCount(), 0);
  EXPECT_EQ(Model().GetUserLinkCount(), 0);
  EXPECT_EQ(Model().LinkParent(c), 0);
}

TEST_F(DropTest, ClosingATableThroughTheSessionDropsItsLinksAndRebuilds) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddLink(u"$Bestand[Name]=$Lager[Name]", false), 0);
  ASSERT_EQ(Model().LinkParent(c), b);
  ASSERT_EQ(S().CloseRelation(b, false, true), TNvxResult::Success());
  // Both links name the closed table, so none is left, and Lager, which was reached only through
  // Bestand, loses its parent.
  EXPECT_EQ(Model().LinkCount(), 0);
  EXPECT_EQ(Model().LinkParent(c), 0);
}

TEST_F(DropTest, ALinkPathTakesEveryStepButTheRoot) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddLink(u"$Bestand[Name]=$Lager[Name]", false), 0);
  TNvxRltnSet path{};
  // From Lager the way leads up over Bestand to Kunden. Lager and Bestand go into the set, but
  // Kunden is left out as the root.
  NvxAddLinkPath(Model(), RltnSetOf(c), path);
  TNvxRltnSet expected = RltnSetOf(b);
  RltnSetInclude(expected, c);
  EXPECT_EQ(path, expected);
  // The set still holds Bestand and Lager from the first call. Afterwards it holds only Kunden, so
  // the call replaces the content and does not add to it.
  NvxAddLinkPath(Model(), RltnSetOf(a), path);
  EXPECT_EQ(path, RltnSetOf(a)) << "a member root stays";
}

TEST_F(DropTest, ModelSlotsTakeInTheirAncestors) {
  ASSERT_EQ(Model().SetPrimarySlot(a), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().AddLink(u"$Bestand[Name]=$Lager[Name]", false), 0);
  // Only Lager is asked for, but it is reached by way of Bestand from Kunden, so both must join
  // the model for its link to be followed.
  ASSERT_EQ(Model().SetModelSlots(RltnSetOf(c)), 0);
  EXPECT_EQ(Model().SlotInfo(c), (TInfo{b, TNvxAdlModel::kByLink, 2}));
  TNvxRltnSet expected = RltnSetOf(a);
  RltnSetInclude(expected, b);
  RltnSetInclude(expected, c);
  EXPECT_EQ(Model().ModelSlots(), expected);
}

// ---------------------------------------------------------------------------
// The plan behind a link filter

struct EnginePlan final : INvxQueryExecutionPlan {
  // The plan does nothing, since the test asks only for its type and never runs it.
  void Build(TNvxAdlModel&, TNvxDbContext&, const TNvxRltnSet&) override {}
  TNvxAccessor* AccessorOf(TNvxRltnIdx) override { return nullptr; }
  void SetSlotIndex(TNvxRltnIdx, int32_t) override {}
  bool First() override { return false; }
  bool Next() override { return false; }
  int32_t RelationCount() const override { return 0; }
};

TEST_F(LinkModelTest, ARegisteredSqlEnginesPlanComesBeforeTheLinkPathPlan) {
  // With no engine registered the link path plan is chosen. The temporary owner lives to the end
  // of the whole expression, so the cast sees a living object.
  EXPECT_NE(dynamic_cast<TNvxLinkPathPlan*>(NvxCreateLinkFilterPlan(S()).get()), nullptr);
  // The parser factory may return null here, because only the plan factory's result is checked.
  NvxRegisterSqlEngine({[]() -> std::unique_ptr<INvxSqlParser> { return nullptr; },
                        [](TNvxLocalSession&) -> std::unique_ptr<INvxQueryExecutionPlan> {
                          return std::make_unique<EnginePlan>();
                        }});
  EXPECT_NE(dynamic_cast<EnginePlan*>(NvxCreateLinkFilterPlan(S()).get()), nullptr);
  // The registration is not bound to this session, so it is taken back for the tests that run
  // later in the same process.
  NvxUnregisterSqlEngine();
}

} // namespace loc_sess_link_model_test
} // namespace
