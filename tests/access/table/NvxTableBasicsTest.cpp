// Opening a table made by CreateStorage and changing its records: the plain
// path through data file, indexes, memo and blob file.

#include <gtest/gtest.h>

#include "tests/access/TableTestSupport.h"

namespace {
namespace table_basics_test {

using namespace tabletest;

// Builds a customer table through CreateStorage's path, appends records with integer, string and
// memo values, and reads one back by its record number. Customers supplies the table; from level 4
// on it also passes a candidate key on Nr, and lower levels get none.
class TableBasicsTest : public TableTest {
protected:
  TNvxTable& Customers(int16_t level = 5) {
    TNvxNamedDefs keys;
    keys.Add(std::make_unique<TNvxCandidateKeyDef>("", false, "Nr"));
    return S().CreateTable("Kunden.dat", level,
                           {{"Id", ctRecordId, 1}, {"Name", ctString, 20}, {"Nr", ctLongInt}, {"Text", ctMemo},
                            {"Bild", ctBlob}},
                           level >= 4 ? &keys : nullptr, u"Name");
  }
};

TEST_F(TableBasicsTest, AppendedRecordsReadBackWithTheirMemosAndKeys) {
  TNvxTable& t = Customers();
  for (int32_t n : {3, 1, 2}) {
    Bytes r = NewRecord(t);
    ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    // Fields are set by column number, counted from 1: 2 is Name, 3 is Nr and 4, used for the
    // memo, is Text.
    t.SetStringField(r.data(), 2, false, "Kunde " + std::to_string(n));
    t.SetIntegerField(r.data(), 3, false, n);
    const TNvxNumberResult appended = t.AppendRecord(r.data(), MemoValue(4, "Memo " + std::to_string(n)));
    ASSERT_TRUE(appended.Ok()) << S().Services().GetErrorText();
  }
  EXPECT_EQ(t.GetRecordCount(), 3);
  Bytes r = NewRecord(t);
  ASSERT_EQ(t.ReadRecord(2, r.data()), TNvxResult::Success());
  std::string text;
  ASSERT_EQ(t.GetMemoText(r.data(), 4, false, -1, text), TNvxResult::Success());
  // Records are numbered in order of appending, not by key: the values went in as 3, 1, 2, so
  // record 2 holds 1.
  EXPECT_EQ(text, "Memo 1");
  EXPECT_EQ(t.GetRecordCount(), 3);
}

} // namespace table_basics_test
} // namespace
