// What a crash outside a transaction can leave in a table's index files
// when no journal is left to undo it (a power loss with syncing off): an
// index in the middle of its flush, its header holding the flush mark. The
// table opens all the same: it makes each such index anew from the records,
// by itself, and names it in the engine log.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_index_mend_test {

using namespace tabletest;
namespace fs = std::filesystem;

constexpr int32_t kRecords = 600; // keys on several pages
constexpr int16_t kSeq = 2;

class TableIndexMendTest : public TableTest {
protected:
  // Log: an auto-number (its record-ID index is a system index) and Seq with
  // the unique user index NachSeq; written and closed.
  void SetUp() override {
    TNvxTable& t = S().CreateTable("Log.dat", 5, {{"Id", ctRecordId, 1}, {"Seq", ctLongInt}});
    ASSERT_TRUE(t.CreateIndex("NachSeq", "Seq", {}, 0, true).Ok()) << S().Services().GetErrorText();
    Append(t, 1, kRecords);
    userIndex_ = IndexFile(t, static_cast<uint8_t>(t.IndexSlotByName("NachSeq")));
    systemIndex_ = IndexFile(t, static_cast<uint8_t>(t.IndexSlotOfNumber(-1)));
    ASSERT_EQ(t.Close(), TNvxResult::Success());
    EndSession();
  }

  void Append(TNvxTable& t, int32_t From, int32_t To) {
    Bytes r = NewRecord(t);
    for (int32_t n = From; n <= To; ++n) {
      ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetIntegerField(r.data(), kSeq, false, n * 2);
      ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
    }
  }

  static std::string IndexFile(TNvxTable& t, uint8_t Slot) {
    return fs::path(NvxWideToAnsi(t.GetIndex(Slot)->FileName())).filename().string();
  }

  // The index files as a crash leaves them: in the middle of their flush.
  void MarkFlushUnderWay(const std::string& File) {
    std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(dir.File(File));
    bytes[14] = bytes[15] = 0xFF; // the height of a wide tree, as a flush holds it on the disk
    nvxtest::WriteAllBytes(dir.File(File), bytes);
  }

  // Every key of the index in Slot, walked, as record numbers.
  static std::vector<int32_t> Walk(TNvxTable& t, uint8_t Slot) {
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(Slot)->KeyLength()));
    std::vector<int32_t> records;
    for (TNvxKeyResult step = t.IndexFirst(Slot, key.data()); step.IsFound() && records.size() <= size_t{kRecords};
         step = t.IndexNext(Slot, key.data()))
      records.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return records;
  }

  std::string EngineLog() {
    std::string log;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().filename().string().starts_with("NvxLog")) log += nvxtest::ReadText(entry.path().string());
    return log;
  }

  std::string userIndex_;
  std::string systemIndex_;
};

TEST_F(TableIndexMendTest, AnIndexACrashLeftUntrustworthyIsMadeAnewAndNamedInTheLog) {
  const std::vector<uint8_t> user = nvxtest::ReadAllBytes(dir.File(userIndex_));
  const std::vector<uint8_t> system = nvxtest::ReadAllBytes(dir.File(systemIndex_));
  for (const std::string& caught : {userIndex_, systemIndex_}) {
    SCOPED_TRACE(caught + " in its flush");
    nvxtest::WriteAllBytes(dir.File(userIndex_), user);
    nvxtest::WriteAllBytes(dir.File(systemIndex_), system);
    MarkFlushUnderWay(caught);
    ASSERT_EQ(S().Services().SetLogLevel(1), 0);
    {
      TNvxTable& t = S().NewTable("Log.dat");
      t.SetFlags(kNvxOpenRights);
      ASSERT_EQ(t.Open(false), TNvxResult::Success()) << S().Services().GetErrorText();
      EXPECT_EQ(t.GetRecordCount(), kRecords);
      for (const uint8_t slot : {static_cast<uint8_t>(t.IndexSlotByName("NachSeq")),
                                 static_cast<uint8_t>(t.IndexSlotOfNumber(-1))}) {
        std::vector<int32_t> records = Walk(t, slot);
        std::sort(records.begin(), records.end());
        ASSERT_EQ(records.size(), size_t{kRecords}) << "slot " << int(slot);
        EXPECT_EQ(records.front(), 1);
        EXPECT_EQ(records.back(), kRecords);
        EXPECT_EQ(t.GetIndex(slot)->GetKeyCount(), kRecords);
      }
      // The unique index holds every key again: a duplicate is refused.
      Bytes r = NewRecord(t);
      ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetIntegerField(r.data(), kSeq, false, 2 * 17);
      EXPECT_EQ(t.AppendRecord(r.data(), {}).Status(), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
      (void)t.Close();
    }
    ASSERT_EQ(S().Services().SetLogLevel(0), 0);
    const std::string log = EngineLog();
    const size_t named = log.find(caught + "\" did not open; made anew from the records of Log");
    EXPECT_NE(named, std::string::npos) << log;
    EXPECT_EQ(log.find("made anew", log.find('\n', named)), std::string::npos)
        << "the other index opened as it was: " << log;
    EndSession();
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().filename().string().starts_with("NvxLog")) fs::remove(entry.path());
    // Opened again, nothing more is made anew.
    ASSERT_EQ(S().Services().SetLogLevel(1), 0);
    {
      TNvxTable& t = S().NewTable("Log.dat");
      S().Open(t);
      (void)t.Close();
    }
    ASSERT_EQ(S().Services().SetLogLevel(0), 0);
    EXPECT_EQ(EngineLog().find("made anew"), std::string::npos) << EngineLog();
    EndSession();
  }
}

} // namespace table_index_mend_test
} // namespace
