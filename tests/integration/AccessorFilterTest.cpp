// Filters through the record accessor: the accessor chooses the index on
// which a condition narrows best and takes that key range, and a filter
// walking that range finds exactly the records of a full scan while it
// visits fewer (a differential test on random data).

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/integration/AccessorSession.h"

namespace {

using namespace integration;

class AccessorFilterTest : public AccessorSession {
protected:
  void SetUp() override { MakeSmallDatabase(); }

  void Customer(std::u16string_view Name, double Price, int64_t Quantity) {
    std::map<int16_t, TNvxVariant> values{{2, TextValue(std::u16string(Name))}, {7, IntValue(Quantity)}};
    if (Price >= 0) values[6] = RealValue(Price);
    ASSERT_TRUE(Append(kKunden, values).Ok()) << Error();
  }

  // A cursor's accessor on Kunden and the context the cursor evaluates in.
  struct TCursor {
    TNvxAccessor* Accessor;
    std::unique_ptr<TNvxDbContext> Context;
  };
  TCursor NewCursor() {
    TNvxAccessorPtr accessor = NewAccessor(kKunden);
    TNvxAccessor* raw = accessor.get();
    return {raw, TNvxDbContext::CreateForAccessor(S(), std::move(accessor))};
  }

  struct TFiltered {
    std::set<int32_t> Found;
    int32_t Visits = 0;
  };
  // The records of Kunden that meet the condition, found as a filter finds
  // them: walking the cursor's path (after the choice of an index when
  // Narrow) and testing each record visited.
  TFiltered Filter(TCursor& Cursor, const std::string& Code, bool Narrow) {
    TFiltered result;
    INvxSolverAccessor& walker = *Tables().AccessorFor(Cursor.Accessor, kKunden);
    const TContextScope scope(Solver(), *Cursor.Context);
    walker.SetAccessPath(kNvxPhysicalPath, 255);
    std::string code = Code;
    if (Narrow) walker.ChooseIndexForCondition(code);
    for (int16_t step = walker.First(); step == 0; step = walker.Next()) {
      ++result.Visits;
      int16_t error = 0;
      if (Holds(code, 3, &error)) result.Found.insert(walker.RecordNo());
      EXPECT_EQ(error, 0);
    }
    return result;
  }
};

TEST_F(AccessorFilterTest, TheChoiceTakesTheIndexThatNarrowsBest) {
  for (const auto& [name, price] : {std::pair{u"Abel", 5.0}, {u"Meier", 15.0}, {u"Nagel", 25.0}}) Customer(name, price, 1);
  // Of equally good indexes the first is taken: the display index of the
  // record IDs, on Name, comes before one made later on Name.
  const uint8_t byName = IndexSlot(kKunden, "sys_Id");
  EXPECT_GT(CreateIndex(kKunden, "ByName", "Name"), byName);
  const uint8_t byPrice = CreateIndex(kKunden, "ByPrice", "Preis");
  TCursor cursor = NewCursor();
  TNvxAccessor& accessor = *cursor.Accessor;
  const struct {
    std::u16string Condition;
    uint8_t Index; // 255: the physical path stays, without a range
  } cases[] = {
      {u"Preis > 10", byPrice},
      {u"Name = 'Meier'", byName},
      {u"Preis > 10 and Name = 'Meier'", byName}, // exact beats one bound
      {u"Preis from 10 upto 20 and Name > 'A'", byPrice},
      {u"Menge = 1", 255},                // no index on Menge
      {u"Name similar 'Maier'", 255},     // never narrows
      {u"Preis > 10 or Name = 'A'", 255}, // an or-list has no range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition));
    ASSERT_EQ(accessor.SetAccessPath(kNvxPhysicalPath, 255), TNvxResult::Success());
    ASSERT_TRUE(accessor.GoToRecord(2).Ok());
    std::string code = Compiled(c.Condition);
    {
      const TContextScope scope(Solver(), *cursor.Context);
      accessor.ChooseIndexForCondition(code);
    }
    if (c.Index == 255) {
      EXPECT_EQ(accessor.PathKind(), kNvxPhysicalPath);
      EXPECT_FALSE(accessor.HasRange());
    } else {
      EXPECT_EQ(accessor.PathKind(), kNvxIndexPath);
      EXPECT_EQ(accessor.IndexNo(), c.Index);
      EXPECT_TRUE(accessor.HasRange());
    }
    EXPECT_EQ(accessor.RecordNo(), 2) << "the current record stays";
  }

  // On the path of one index only that one is tried; a set range, or the
  // marked path, keeps everything as it is.
  std::string byNameCondition = Compiled(u"Name = 'Meier'");
  ASSERT_EQ(accessor.SetAccessPath(kNvxIndexPath, byPrice), TNvxResult::Success());
  accessor.ChooseIndexForCondition(byNameCondition);
  EXPECT_EQ(accessor.IndexNo(), byPrice);
  EXPECT_FALSE(accessor.HasRange());
  ASSERT_EQ(accessor.SetRangeFromText(byPrice, u"1", u';', u"9"), TNvxResult::Success());
  const Bytes low(accessor.RangeStart().begin(), accessor.RangeStart().end());
  std::string priceCondition = Compiled(u"Preis > 10");
  accessor.ChooseIndexForCondition(priceCondition);
  EXPECT_EQ(Bytes(accessor.RangeStart().begin(), accessor.RangeStart().end()), low);
  ASSERT_EQ(accessor.SetAccessPath(kNvxMarkedPath, 0), TNvxResult::Success());
  accessor.ChooseIndexForCondition(priceCondition);
  EXPECT_EQ(accessor.PathKind(), kNvxMarkedPath);
}

TEST_F(AccessorFilterTest, TheChoiceNarrowsOnlyTheAccessorThatChooses) {
  for (const auto& [name, price] : {std::pair{u"Abel", 5.0}, {u"Meier", 15.0}, {u"Nagel", 25.0}}) Customer(name, price, 1);
  const uint8_t byName = IndexSlot(kKunden, "sys_Id"); // the display index, on Name
  // The session's own accessor walks the same index, without a range.
  TNvxAccessor& session = Default(kKunden);
  ASSERT_EQ(session.SetAccessPath(kNvxIndexPath, byName), TNvxResult::Success());
  // A cursor's accessor chooses outside its context (the evaluator's is the
  // session's): the range is the cursor's, the session's accessor keeps none.
  TNvxAccessorPtr cursor = NewAccessor(kKunden);
  std::string code = Compiled(u"Name = 'Meier'");
  TNvxDbContext* before = Solver().CurrentContext();
  cursor->ChooseIndexForCondition(code);
  EXPECT_EQ(cursor->IndexNo(), byName);
  EXPECT_TRUE(cursor->HasRange());
  EXPECT_FALSE(session.HasRange());
  EXPECT_EQ(Solver().CurrentContext(), before);
  EXPECT_EQ(S().DefaultContext().PrimarySlot(), kKunden);
  // Range derivation is over: a condition tested now sets no range.
  ASSERT_TRUE(session.GoToRecord(2).Ok());
  EXPECT_TRUE(Holds(code, 3)) << "on the session's record, Meier";
  EXPECT_FALSE(session.HasRange());
}

// Filters with index-range narrowing return exactly the records of a full
// scan, and visit fewer records where the condition narrows.
TEST_F(AccessorFilterTest, NarrowedFiltersMatchAFullScanOnRandomData) {
  std::mt19937 random(20261212);
  const char16_t* names[] = {u"Meier", u"meier", u"Mayer",  u"Müller", u"MÜLLER",  u"Mueller", u"Mühle",
                             u"Nagel", u"Abel",  u"Zorn",   u"Ärger",  u"Straße",  u"Strasse", u"Mü"};
  for (int i = 0; i < 300; ++i) {
    const double price = random() % 10 == 0 ? -1.0 : static_cast<double>(random() % 10000) / 100.0;
    const char16_t* name = names[random() % std::size(names)];
    Customer(name, price, static_cast<int64_t>(random() % 10));
  }
  CreateIndex(kKunden, "ByName", "Name");
  CreateIndex(kKunden, "ByPrice", "Preis");
  CreateIndex(kKunden, "ByNameQuantity", "Name, Menge");
  CreateIndex(kKunden, "ByQuantityDown", "-Menge");
  const std::u16string conditions[] = {
      u"Preis > 50",
      u"Preis >= 10 and Preis < 20",
      u"Preis from 10 upto 30",
      u"Name = 'Müller'",
      u"Name like 'mü*'",
      u"Name = 'Mül*'",
      u"Name < 'N'",
      u"Name > 'Mü*'",
      u"Name = 'Meier' and Menge > 5",
      u"Name >= 'M' and Menge = 3",
      u"Menge = 4",
      u"Menge < 2",
      u"Preis < 5 or Menge > 8",
      u"Name similar 'Müller'",
      u"Name = 'Straße'",
  };
  TCursor cursor = NewCursor();
  int32_t narrowed = 0;
  for (const TNvxCollateFlags flags :
       {TNvxCollateFlags::None, TNvxCollateFlags::CaseSensitive, TNvxCollateFlags::Prefix}) {
    Services().CompareFlags = flags;
    for (const std::u16string& condition : conditions) {
      SCOPED_TRACE(NvxUtf16ToUtf8(condition) + " with flags " + std::to_string(static_cast<int>(flags)));
      const std::string code = Compiled(condition);
      const TFiltered all = Filter(cursor, code, false);
      EXPECT_EQ(all.Visits, Table(kKunden).GetRecordCount());
      const TFiltered filtered = Filter(cursor, code, true);
      EXPECT_EQ(filtered.Found, all.Found);
      EXPECT_LE(filtered.Visits, all.Visits);
      if (filtered.Visits < all.Visits) ++narrowed;
      // The record loop over the cursor's table counts the same records.
      const TContextScope scope(Solver(), *cursor.Context);
      const TRun counted = Eval(u"CountRecs(" + condition + u")");
      EXPECT_EQ(counted.Error, 0);
      EXPECT_EQ(counted.Value.Integer(), static_cast<int64_t>(all.Found.size()));
    }
  }
  EXPECT_GT(narrowed, 20) << "most conditions visit fewer records";
}

} // namespace
