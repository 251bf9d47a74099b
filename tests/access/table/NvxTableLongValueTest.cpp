// A table whose memo and blob values run from a few bytes to a few hundred
// kilobytes: appended, replaced by longer and shorter ones, deleted and
// appended again, then read back byte for byte before and after a reopen.
// The consistency check finds nothing, and long values rewritten again and
// again reuse the blocks their old values freed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/access/TableTestSupport.h"

namespace {
namespace table_long_value_test {

using namespace tabletest;

constexpr int16_t kNr = 1, kText = 2, kBild = 3;

// Bytes of every value, with the record and the round written into them so
// that a value read from another record's blocks shows.
std::string Filled(size_t n, int32_t nr, int32_t round) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + size_t(nr) * 13 + size_t(round)) % 251 + 1);
  return bytes;
}

// Memo text of n letters.
std::string Letters(size_t n, int32_t nr) {
  std::string text(n, 'a');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i + size_t(nr)) % 26);
  return text;
}

size_t BlobSize(int32_t nr, int32_t round) {
  return (nr + round) % 2 == 0 ? TNvxBlockedBinaryFile::kLongValueBytes + size_t(nr) * 3001 : size_t(nr) * 37 + 1;
}

class TableLongValueTest : public TableTest {
protected:
  struct Row {
    std::string Memo, Blob;
  };

  TableLongValueTest() { table_ = &S().CreateTable("Lang.dat", 5, {{"Nr", ctLongInt}, {"Text", ctMemo}, {"Bild", ctBlob}}); }

  void Append(int32_t nr, int32_t round) {
    TNvxTable& t = *table_;
    Bytes r = NewRecord(t);
    ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetIntegerField(r.data(), kNr, false, nr);
    Row row{Letters(nr % 5 == 0 ? 90000 : size_t(nr) * 11, nr), Filled(BlobSize(nr, round), nr, round)};
    ASSERT_TRUE(t.AppendRecord(r.data(), {{kText, row.Memo, {}}, {kBild, row.Blob, {}}}).Ok())
        << S().Services().GetErrorText();
    rows_[nr] = row;
  }

  // The record number of the record with number Nr.
  int32_t RecordOf(int32_t nr) {
    Bytes r = NewRecord(*table_);
    for (int32_t n = 1; n <= table_->GetRecordCount(); ++n) {
      EXPECT_EQ(table_->ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t own = 0;
      (void)table_->GetIntegerField(r.data(), kNr, own);
      if (own == nr) return n;
    }
    ADD_FAILURE() << "no record " << nr;
    return 0;
  }

  void ReplaceBlob(int32_t nr, int32_t round) {
    TNvxTable& t = *table_;
    const int32_t n = RecordOf(nr);
    Bytes old = NewRecord(t);
    ASSERT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
    Bytes r = old;
    const std::string blob = Filled(BlobSize(nr, round), nr, round);
    ASSERT_EQ(t.ModifyRecord(r.data(), old.data(), n, {{kBild, blob, {}}}), TNvxResult::Success())
        << S().Services().GetErrorText();
    rows_[nr].Blob = blob;
  }

  void Delete(int32_t nr) {
    const int32_t n = RecordOf(nr);
    Bytes r = NewRecord(*table_);
    ASSERT_EQ(table_->ReadRecord(n, r.data()), TNvxResult::Success());
    ASSERT_EQ(table_->DeleteRecord(r.data(), n), TNvxResult::Success()) << S().Services().GetErrorText();
    rows_.erase(nr);
  }

  // Every record's values byte for byte.
  void ExpectRows(const char* when) {
    SCOPED_TRACE(when);
    TNvxTable& t = *table_;
    ASSERT_EQ(t.GetRecordCount(), static_cast<int32_t>(rows_.size()));
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      ASSERT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      (void)t.GetIntegerField(r.data(), kNr, nr);
      ASSERT_TRUE(rows_.count(nr)) << nr;
      std::string memo, blob;
      EXPECT_EQ(t.GetMemoText(r.data(), kText, false, -1, memo), TNvxResult::Success());
      EXPECT_EQ(t.GetBlobData(r.data(), kBild, blob), TNvxResult::Success());
      EXPECT_TRUE(memo == rows_[nr].Memo) << "memo of " << nr;
      EXPECT_TRUE(blob == rows_[nr].Blob) << "blob of " << nr;
    }
    ExpectSound(S(), t);
  }

  TNvxTable* table_ = nullptr;
  std::map<int32_t, Row> rows_;
};

TEST_F(TableLongValueTest, LongValuesWrittenFreedAndRewrittenReadBackWhole) {
  for (int32_t nr = 1; nr <= 24; ++nr) Append(nr, 0);
  ExpectRows("after the appends");

  // Long blobs become short ones and short ones long; some records go.
  for (int32_t nr = 1; nr <= 24; nr += 2) ReplaceBlob(nr, 1);
  for (const int32_t nr : {4, 9, 16, 17}) Delete(nr);
  ExpectRows("after replacing and deleting");

  // New records and longer values over the freed blocks.
  for (int32_t nr = 25; nr <= 30; ++nr) Append(nr, 2);
  for (int32_t nr = 2; nr <= 24; nr += 4)
    if (rows_.count(nr)) ReplaceBlob(nr, 3);
  ExpectRows("after appending again");

  ASSERT_EQ(table_->Close(), TNvxResult::Success());
  S().Open(*table_);
  ExpectRows("after reopening");
}

// Memo and blob values of 64 KB to 1 MB, every size a new one, rewritten
// over 10 records through the table: each file takes the blocks the old
// values freed before it grows, so it stays within twice its live values and
// one largest value. (The memo and blob file tests rewrite 1,000 times.)
TEST_F(TableLongValueTest, RewrittenLongValuesOfEverySizeReuseTheFreedBlocks) {
  constexpr size_t kMin = 64 * 1024, kMax = 1024 * 1024;
  constexpr int32_t kRecords = 10, kChanges = 100;
  GetPageManager()->SetSyncOnFlush(false); // space is measured, not durability
  const std::string letters = Letters(kMax, 0);
  const std::string bytes = Filled(kMax, 0, 0);
  std::mt19937 random(115);
  const auto size = [&] { return kMin + random() % (kMax - kMin + 1); };
  // A value of n bytes whose start names the change, so that a value read
  // from another's blocks shows.
  const auto value = [](const std::string& from, size_t n, int32_t change) {
    std::string v = from.substr(0, n);
    const std::string mark = std::to_string(change) + "/";
    std::copy(mark.begin(), mark.end(), v.begin());
    return v;
  };
  for (int32_t nr = 1; nr <= kRecords; ++nr) {
    TNvxTable& t = *table_;
    Bytes r = NewRecord(t);
    ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetIntegerField(r.data(), kNr, false, nr);
    Row row{value(letters, size(), nr), value(bytes, size(), nr)};
    ASSERT_TRUE(t.AppendRecord(r.data(), {{kText, row.Memo, {}}, {kBild, row.Blob, {}}}).Ok())
        << S().Services().GetErrorText();
    rows_[nr] = row;
  }
  for (int32_t change = 0; change < kChanges; ++change) {
    TNvxTable& t = *table_;
    const int32_t n = change % kRecords + 1; // record n holds Nr n: nothing is deleted
    Bytes old = NewRecord(t);
    ASSERT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
    Bytes r = old;
    Row row{value(letters, size(), change), value(bytes, size(), change)};
    ASSERT_EQ(t.ModifyRecord(r.data(), old.data(), n, {{kText, row.Memo, {}}, {kBild, row.Blob, {}}}),
              TNvxResult::Success())
        << S().Services().GetErrorText();
    rows_[n] = row;
  }
  int64_t liveMemo = 0, liveBlob = 0;
  for (const auto& [nr, row] : rows_) {
    liveMemo += static_cast<int64_t>(row.Memo.size());
    liveBlob += static_cast<int64_t>(row.Blob.size());
  }
  const auto largest = static_cast<int64_t>(kMax);
  EXPECT_LE(table_->MemoFile()->FileSize(), 2 * (liveMemo + largest)) << "live memo bytes " << liveMemo;
  EXPECT_LE(table_->BlobFile()->FileSize(), 2 * (liveBlob + largest)) << "live blob bytes " << liveBlob;
  ExpectRows("after the rewrites");
}

} // namespace table_long_value_test
} // namespace
