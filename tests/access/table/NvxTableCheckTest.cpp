// The consistency check against damage made by hand in a closed table's
// files: keys missing or stale, memo chains that share a block, run through a
// free block or out of the file, and blocks that nothing uses. Each finding
// names what it found; a sound table gives no row.

#include <gtest/gtest.h>

#include "tests/access/TableTestSupport.h"

namespace {
namespace table_check_test {

using namespace tabletest;

// Starts from a sound table of six records with an index on Nr and a memo for each record, then
// damages a single place behind the table's back: a record, an index key or a memo chain. Findings
// gives the check's report as text, while VerifyBlockFile classifies the block file with one
// value, and the memo tests compare both.
constexpr int16_t kNr = 1, kText = 2;

class TableCheckTest : public TableTest {
protected:
  TableCheckTest() {
    table_ = &S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Text", ctMemo}});
    EXPECT_TRUE(table_->CreateIndex("Nr", "Nr", {}, 0, false).Ok());
    // Record n holds Nr n * 10 and a memo of 300 equal letters, so record 1 has 10 and a run of b,
    // record 6 has 60 and a run of g.
    for (int32_t n = 1; n <= 6; ++n) {
      Bytes r = NewRecord(*table_);
      table_->SetIntegerField(r.data(), kNr, false, n * 10);
      EXPECT_TRUE(table_->AppendRecord(r.data(), MemoValue(kText, std::string(300, char('a' + n)))).Ok());
    }
  }
  // Rewrites record RecordNo in the data file alone (no key, no chain follows).
  void Overwrite(int32_t recordNo, const std::function<void(uint8_t*)>& change) {
    TNvxTable& t = *table_;
    Bytes r = NewRecord(t);
    ASSERT_EQ(t.ReadRecord(recordNo, r.data()), TNvxResult::Success());
    change(r.data());
    // Writing through the data file instead of the table is what leaves index and memo file
    // unchanged and so creates the mismatch.
    ASSERT_EQ(t.DataFile()->WriteRecord(recordNo, r.data()), 0);
  }
  int32_t MemoBlock(int32_t recordNo) {
    Bytes r = NewRecord(*table_);
    EXPECT_EQ(table_->ReadRecord(recordNo, r.data()), TNvxResult::Success());
    return table_->GetBlockRef(r.data(), kText);
  }
  std::vector<std::string> Findings() { return S().CheckFindings(*table_); }

  TNvxTable* table_ = nullptr;
};

TEST_F(TableCheckTest, ASoundTableGivesNoRow) {
  EXPECT_EQ(Findings(), std::vector<std::string>{});
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::Sound);
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctBlob), TNvxBlockFileFinding::Sound) << "no blob column";
  TNvxTable& noMemo = S().CreateTable("Orte.dat", 5, {{"Nr", ctLongInt}});
  EXPECT_EQ(noMemo.VerifyBlockFile(&S().ReportTable(), ctMemo), TNvxBlockFileFinding::Sound);
  EXPECT_EQ(S().ReportTable().GetRecordCount(), 0);
}

TEST_F(TableCheckTest, AnIndexWithAKeyMissing) {
  TNvxIndexFile& index = *table_->GetIndex(static_cast<uint8_t>(table_->IndexSlotByName("Nr")));
  uint8_t* key = index.GetKeyBuffer(0);
  ASSERT_EQ(index.First(key), 0);
  ASSERT_EQ(index.DeleteKey(key), 0);
  // Five keys now face six records, which gives two rows: one for the count and one for the record
  // that has no key.
  EXPECT_EQ(Findings(), (std::vector<std::string>{"Nr, 2: Index has wrong number of items",
                                                  "Nr, 1: Index does not include all table records"}));
}

TEST_F(TableCheckTest, AKeyThatNoLongerFitsItsRecord) {
  Overwrite(4, [&](uint8_t* r) { table_->SetIntegerField(r, kNr, false, 999); });
  // The index still holds 40 for record 4, whose field now says 999. The number of keys is still
  // six, so only the mismatch is reported.
  EXPECT_EQ(Findings(), std::vector<std::string>{"Nr, 2: Index does not match the table records"});
}

TEST_F(TableCheckTest, TwoRecordsNamingOneMemoBlock) {
  const int32_t shared = MemoBlock(2);
  Overwrite(5, [&](uint8_t* r) { table_->SetBlockRef(r, kText, shared); });
  const std::vector<std::string> findings = Findings();
  ASSERT_FALSE(findings.empty());
  // Record 2 reaches the block first, so record 5 is the one reported. Only the first row is
  // compared, because record 5's former chain now belongs to no record and may add rows.
  EXPECT_EQ(findings.front(), "Memo, 2: Record 5, field Text - Block is used twice.");
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::UsedTwice);
}

TEST_F(TableCheckTest, AChainThroughAFreeBlock) {
  // Frees the chain in the memo file alone; record 3 goes on pointing at it.
  ASSERT_EQ(table_->MemoFile()->FreeChain(MemoBlock(3)), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{"Memo, 2: Record 3, field Text - Chain contains unused block."});
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::UnusedInChain);
}

TEST_F(TableCheckTest, AChainIntoNoBlock) {
  // Block 9999 lies beyond the end of a file that holds just six short memos.
  Overwrite(6, [&](uint8_t* r) { table_->SetBlockRef(r, kText, 9999); });
  const std::vector<std::string> findings = Findings();
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front(), "Memo, 2: Record 6, field Text - Points to non-existing block.");
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::BadBlock);
}

TEST_F(TableCheckTest, BlocksThatNeitherAChainNorTheFreeListUseAreLostSpace) {
  // The text is stored and gets a block, but no record is given its number, so neither a chain nor
  // the free list accounts for it.
  ASSERT_GT(table_->MemoFile()->WriteString(0, "niemandem"), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{"Memo, 1: Unused block not in freelist"});
  EXPECT_EQ(table_->VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::Leaks);
}

} // namespace table_check_test
} // namespace
