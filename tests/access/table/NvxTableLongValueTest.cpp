// A table whose memo and blob values run from a few bytes to a few hundred
// kilobytes: appended, replaced by longer and shorter ones, deleted and
// appended again, then read back byte for byte before and after a reopen.
// The consistency check finds nothing, and every long blob lies in at most
// two runs of blocks (the free blocks it followed, then the file's end).

#include <gtest/gtest.h>

#include <map>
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

  // Every record's values byte for byte; long blobs in at most two runs.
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
      if (blob.size() >= TNvxBlockedBinaryFile::kLongValueBytes) {
        EXPECT_LE(RunsOf(*t.BlobFile(), t.GetBlockRef(r.data(), kBild)), 2) << "blob of " << nr;
      }
    }
    ExpectSound(S(), t);
  }

  // The runs of consecutive blocks (gaps up to kMaxRunGap) of a chain.
  static int32_t RunsOf(TNvxBlobFile& file, int32_t first) {
    std::vector<uint8_t> block(static_cast<size_t>(file.BlockSize()));
    int32_t runs = 0;
    for (int32_t at = first, last = 0, steps = 0; at != TNvxBlockedBinaryFile::kEndOfChain; ++steps) {
      if (at < 1 || at > file.BlockCount() || steps > file.BlockCount()) {
        ADD_FAILURE() << "chain at " << first << " leaves the file at " << at;
        break;
      }
      if (last == 0 || at - last < 1 || at - last > TNvxBlockedBinaryFile::kMaxRunGap) ++runs;
      EXPECT_EQ(file.ReadBlock(at, block), 0);
      last = at;
      at = ThvMemory::ReadInteger(block.data(), TNvxBlockedBinaryFile::kLinkOffset);
    }
    return runs;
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

} // namespace table_long_value_test
} // namespace
