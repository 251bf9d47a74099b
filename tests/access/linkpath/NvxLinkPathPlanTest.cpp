// The link-path walk: the rows of two- and three-level link paths equal
// nested loops over the records of the tables, computed here from the
// records themselves; with the master tied to one record and without.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "access/linkpath/NvxLinkPathPlanWalk.h"
#include "tests/access/LinkModelTestSupport.h"

namespace {
namespace link_path_plan_test {

using namespace linktest;
using Rows = std::vector<std::vector<int32_t>>;

// A level of the oracle: the table, its column that must equal the parent's.
struct Level {
  TNvxRltnIdx Slot = 0;
  int16_t OwnColumn = 0;
  int16_t ParentColumn = 0;
};

class LinkPathWalkTest : public LinkModelTest {
protected:
  // The walk's accessors join an evaluation context, which reaches them
  // through the session's accessor hooks.
  LinkPathWalkTest() { NvxRegisterRecordAccessor(); }

  std::optional<int64_t> Value(TNvxRltnIdx Slot, int32_t RecordNo, int16_t Column) {
    TNvxRelation& relation = Rel(Slot);
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
    EXPECT_TRUE(relation.ReadRecord(RecordNo, record.data()).Ok());
    TNvxVariant value;
    relation.GetFieldAsVariant(record.data(), Column, value);
    if (value.IsNull() || value.IsEmpty()) return std::nullopt;
    return value.Integer();
  }
  // Nested loops: every combination of records, each level's own column
  // equal to its parent level's column (a null links to nothing).
  Rows Oracle(const std::vector<Level>& Levels, std::optional<int32_t> Master) {
    Rows rows;
    std::vector<int32_t> row;
    const auto descend = [&](auto& Self, size_t I) -> void {
      if (I == Levels.size()) {
        rows.push_back(row);
        return;
      }
      const Level& level = Levels[I];
      for (int32_t r = 1; r <= Rel(level.Slot).GetRecordCount(); ++r) {
        if (I == 0 && Master && r != *Master) continue;
        if (I > 0) {
          const auto own = Value(level.Slot, r, level.OwnColumn);
          const auto parent = Value(Levels[I - 1].Slot, row[I - 1], level.ParentColumn);
          if (!own || !parent || *own != *parent) continue;
        }
        row.push_back(r);
        Self(Self, I + 1);
        row.pop_back();
      }
    };
    descend(descend, 0);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  Rows Walk(const std::vector<Level>& Levels, std::optional<int32_t> Master) {
    TNvxLinkPathWalk walk(S());
    walk.Build(Model(), RltnSetOf(Levels.back().Slot));
    EXPECT_EQ(walk.RelationCount(), static_cast<int32_t>(Levels.size()));
    if (Master) walk.SetSlotIndex(Levels.front().Slot, *Master);
    Rows rows;
    for (bool more = walk.First(); more; more = walk.Next()) {
      std::vector<int32_t> row;
      for (const Level& level : Levels) {
        row.push_back(walk.RecordNoOf(level.Slot));
        EXPECT_EQ(walk.AccessorOf(level.Slot)->RecordNo(), row.back());
      }
      rows.push_back(row);
      if (rows.size() > 1000) break; // a walk that does not end
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The walk equals the oracle for every master record and untied.
  void ExpectOracleRows(const std::vector<Level>& Levels) {
    for (int32_t master = 1; master <= Rel(Levels.front().Slot).GetRecordCount(); ++master) {
      SCOPED_TRACE("master record " + std::to_string(master));
      EXPECT_EQ(Walk(Levels, master), Oracle(Levels, master));
    }
    const Rows all = Oracle(Levels, std::nullopt);
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(Walk(Levels, std::nullopt), all);
  }
};

// The index has a second part after the linked one: the key range takes in
// every value of it.
TEST_F(LinkPathWalkTest, TwoTablesLinkedByKeysGiveTheRowsOfNestedLoops) {
  const TNvxRltnIdx customers = Table("Kunden");
  const TNvxRltnIdx stock = Table("Bestand");
  Index(stock, "Nr, Name");
  for (const int32_t nr : {1, 2, 2, 3}) Row(customers, {{3, Int(nr)}});
  const std::pair<int32_t, const char16_t*> stockRows[] = {{2, u"b"}, {2, u"a"}, {1, u"z"}, {4, u""},
                                                           {2, u"zz"}, {0, u"a"}, {1, u""}};
  for (const auto& [nr, name] : stockRows) Row(stock, {{2, Text(name)}, {3, Int(nr)}});
  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  ASSERT_EQ(Model().LinkParent(stock), customers);
  ExpectOracleRows({{customers}, {stock, 3, 3}});
}

TEST_F(LinkPathWalkTest, AMasterTiedToNoRecordGivesNoRows) {
  const TNvxRltnIdx customers = Table("Kunden");
  const TNvxRltnIdx stock = Table("Bestand");
  Index(stock, "Nr");
  Row(customers, {{3, Int(1)}});
  Row(stock, {{3, Int(1)}});
  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  ASSERT_EQ(Model().AddLink(u"$Kunden[Nr]=$Bestand[Nr]", false), 0);
  for (const int32_t master : {0, 2, -1}) EXPECT_TRUE(Walk({{customers}, {stock, 3, 3}}, master).empty()) << master;
}

TEST_F(LinkPathWalkTest, ThreeTablesDownLinkColumnsBackwardsAndForwards) {
  const TNvxRltnIdx customers = Table("Kunden");
  const TNvxRltnIdx parts = Table("Artikel");
  const TNvxRltnIdx orders = Table("Auftrag", {Column("Id", ctRecordId, 1), Column("Kunde", ctLink, 0, "Kunden"),
                                               Column("Artikel", ctLink, 0, "Artikel")});
  std::vector<int64_t> customerIds;
  std::vector<int64_t> partIds;
  for (int32_t i = 1; i <= 4; ++i) customerIds.push_back(*Value(customers, Row(customers, {{3, Int(i)}}), 1));
  for (int32_t i = 1; i <= 3; ++i) partIds.push_back(*Value(parts, Row(parts, {{3, Int(i)}}), 1));
  const std::pair<int, int> orderLinks[] = {{0, 0}, {0, 2}, {1, 1}, {0, 2}, {2, 0}, {1, 2}};
  for (const auto& [customer, part] : orderLinks)
    Row(orders, {{2, Int(customerIds[static_cast<size_t>(customer)])}, {3, Int(partIds[static_cast<size_t>(part)])}});
  Row(orders, {{3, Int(partIds[0])}});        // linked to no customer
  Row(orders, {{2, Int(customerIds[0])}});    // to no article

  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  ASSERT_EQ(Model().SlotInfo(orders), (TNvxAdlModel::TSlotInfo{customers, TNvxAdlModel::kByOwnColumn, 2}));
  ASSERT_EQ(Model().SlotInfo(parts), (TNvxAdlModel::TSlotInfo{orders, TNvxAdlModel::kByParentColumn, 3}));
  ExpectOracleRows({{customers}, {orders, 2, 1}, {parts, 1, 3}});
}

class RelationColumnWalkTest : public LinkPathWalkTest, public ::testing::WithParamInterface<bool> {};

// Without the relation table's index on its owner column every record of it
// is compared with the owner's key.
TEST_P(RelationColumnWalkTest, ThreeTablesThroughARelationColumn) {
  const auto [parts, customers, pairs] = OwnerWithRelationColumn();
  ASSERT_GT(pairs, 0);
  std::vector<int64_t> customerIds;
  std::vector<int64_t> partIds;
  for (int32_t i = 1; i <= 3; ++i) customerIds.push_back(*Value(customers, Row(customers, {{3, Int(i)}}), 1));
  for (int32_t i = 1; i <= 4; ++i) partIds.push_back(*Value(parts, Row(parts, {{3, Int(i)}}), 1));
  const std::pair<int, int> pairLinks[] = {{0, 1}, {0, 3}, {2, 0}, {0, 1}, {2, 2}};
  for (const auto& [customer, part] : pairLinks)
    Row(pairs, {{1, Int(customerIds[static_cast<size_t>(customer)])}, {2, Int(partIds[static_cast<size_t>(part)])}});

  if (!GetParam()) {
    const TNvxAdlColumnDef& ownerColumn = *Rel(pairs).GetAdlColumnDef(1);
    ASSERT_NE(ownerColumn.LinkIndexSlot, kNvxNoIndexSlot);
    Rel(pairs).RemoveIndex(ownerColumn.LinkIndexSlot);
    S().ResolveLinkColumns();
    ASSERT_EQ(ownerColumn.LinkIndexSlot, kNvxNoIndexSlot);
  }

  ASSERT_EQ(Model().SetPrimarySlot(customers), 0);
  ASSERT_EQ(Model().LinkParent(parts), pairs);
  EXPECT_EQ(Model().LinkIndexOf(pairs) >= 0, GetParam());
  std::string keyText;
  EXPECT_EQ(Model().GetOwnKeyText(pairs, customers, keyText), GetParam() ? 1 : -95);
  ExpectOracleRows({{customers}, {pairs, 1, 1}, {parts, 1, 2}});
}

INSTANTIATE_TEST_SUITE_P(OwnerIndex, RelationColumnWalkTest, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Indexed" : "NotIndexed"; });

// A table linked to itself: an alias stands for the master side and is the
// primary slot; the table hangs below it through the link.
TEST_F(LinkPathWalkTest, ASelfLinkHangsTheTableBelowItsAlias) {
  NvxRegisterAliasRelation();
  const TNvxRltnIdx staff = Table("Personal", {Column("Id", ctRecordId, 1), Column("Nr", ctLongInt),
                                               Column("Chef", ctLongInt)});
  Index(staff, "Chef");
  const std::pair<int32_t, int32_t> people[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 9}};
  for (const auto& [nr, boss] : people) Row(staff, {{2, Int(nr)}, {3, Int(boss)}});
  const TNvxResult alias = S().OpenAlias("Chefs", Rel(staff));
  ASSERT_TRUE(alias.Ok()) << S().Services().GetErrorText();
  const auto bosses = static_cast<TNvxRltnIdx>(alias.Value());
  ASSERT_EQ(Model().SetPrimarySlot(bosses), 0);
  ASSERT_EQ(Model().AddUserLink(u"$Personal[Chef]=$Chefs[Nr]"), 0) << S().Services().GetErrorText();
  ASSERT_EQ(Model().SlotInfo(staff), (TNvxAdlModel::TSlotInfo{bosses, TNvxAdlModel::kByLink, 1}));
  ExpectOracleRows({{bosses}, {staff, 3, 2}});
  Model().TruncateUserLinks(0);
  ASSERT_EQ(S().CloseRelation(bosses, true, true), TNvxResult::Success());
}

} // namespace link_path_plan_test
} // namespace
