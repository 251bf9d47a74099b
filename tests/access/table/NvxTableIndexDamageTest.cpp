// A damaged index file is never read as an empty index: cut at any page, its
// root or header zeroed, emptied or missing. A user index whose header (its
// description) survived is made anew from the records when the table opens;
// one without refuses the open with error 95 naming it (a tolerant open lets
// the table be repaired, and every use of the index then gives 95). A system
// index is always made anew. A unique index never takes a duplicate.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/NvxBTree.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_index_damage_test {

using namespace tabletest;
namespace fs = std::filesystem;

constexpr int32_t kRecords = 3000; // several pages of keys in every index
constexpr int16_t kId = 1, kSeq = 2, kText = 3;

struct Damage {
  std::string What;
  std::function<void(std::vector<uint8_t>&, int32_t PageSize)> Apply; // empty: the file is deleted
  bool KeepsDescription = false;                                       // the header page is whole
};

std::vector<Damage> Damages(size_t FileSize, int32_t PageSize) {
  std::vector<Damage> damages;
  for (size_t cut = 0; cut < FileSize; cut += static_cast<size_t>(PageSize))
    damages.push_back({"cut to " + std::to_string(cut) + " bytes",
                       [cut](std::vector<uint8_t>& Bytes, int32_t) { Bytes.resize(cut); }, cut > 0});
  const auto zeroPage = [](int32_t Page) {
    return [Page](std::vector<uint8_t>& Bytes, int32_t Size) {
      std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Page) * Size, Size, uint8_t{0});
    };
  };
  damages.push_back({"header zeroed", zeroPage(0), false});
  damages.push_back({"root zeroed", zeroPage(1), true});
  damages.push_back({"missing", {}, false});
  return damages;
}

class TableIndexDamageTest : public TableTest {
protected:
  // Log: an auto-number (its record-ID index is a system index), Seq with the
  // unique user index NachSeq, a text; written and closed.
  void SetUp() override {
    TNvxTable& t = S().CreateTable("Log.dat", 5, {{"Id", ctRecordId, 1}, {"Seq", ctLongInt}, {"Text", ctString, 40}});
    ASSERT_TRUE(t.CreateIndex("NachSeq", "Seq", {}, 0, true).Ok()) << S().Services().GetErrorText();
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= kRecords; ++n) {
      ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetIntegerField(r.data(), kSeq, false, n * 2);
      t.SetStringField(r.data(), kText, false, "Eintrag " + std::to_string(n));
      ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
    }
    userIndex_ = IndexFile(t, "NachSeq");
    systemIndex_ = IndexFile(t, "");
    ASSERT_EQ(t.Close(), TNvxResult::Success());
    EndSession();
  }

  // The file of the named index, or of the record-ID index for an empty name.
  static std::string IndexFile(TNvxTable& t, std::string_view Name) {
    const auto slot = static_cast<uint8_t>(Name.empty() ? t.IndexSlotOfNumber(-1) : t.IndexSlotByName(Name));
    return fs::path(NvxWideToAnsi(t.GetIndex(slot)->FileName())).filename().string();
  }

  static int32_t PageSizeOf(const std::vector<uint8_t>& Bytes) {
    return Bytes.size() >= 10 ? static_cast<int32_t>(ThvMemory::ReadInteger(Bytes.data(), 6)) : 0;
  }

  void Apply(const std::string& File, const Damage& D, const std::vector<uint8_t>& Good) {
    if (!D.Apply) {
      fs::remove(dir.File(File));
      return;
    }
    std::vector<uint8_t> bytes = Good;
    D.Apply(bytes, PageSizeOf(Good));
    nvxtest::WriteAllBytes(dir.File(File), bytes);
  }

  // A record whose Seq another record holds.
  TNvxNumberResult AppendDuplicate(TNvxTable& t) {
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetIntegerField(r.data(), kSeq, false, 2 * 1500);
    return t.AppendRecord(r.data(), {});
  }

  // Every key of the index in Slot, walked; a failure ends the walk.
  static std::pair<int32_t, TNvxKeyResult> Walk(TNvxTable& t, uint8_t Slot) {
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(Slot)->KeyLength()));
    int32_t keys = 0;
    TNvxKeyResult step = t.IndexFirst(Slot, key.data());
    for (; step.IsFound() && keys <= kRecords; step = t.IndexNext(Slot, key.data())) ++keys;
    return {keys, step};
  }

  std::string userIndex_;
  std::string systemIndex_;
};

TEST_F(TableIndexDamageTest, ADamagedUserIndexIsMadeAnewOrRefusesTheOpenByNameAndNeverReadsAsEmpty) {
  const std::vector<uint8_t> good = nvxtest::ReadAllBytes(dir.File(userIndex_));
  ASSERT_GT(good.size(), 4u * static_cast<size_t>(PageSizeOf(good)));
  for (const Damage& d : Damages(good.size(), PageSizeOf(good))) {
    SCOPED_TRACE(d.What);
    Apply(userIndex_, d, good);
    {
      TNvxTable& t = S().NewTable("Log.dat");
      t.SetFlags(kNvxOpenRights);
      const TNvxResult opened = t.Open(false);
      if (d.KeepsDescription) {
        ASSERT_EQ(opened, TNvxResult::Success()) << S().Services().GetErrorText();
        const auto [keys, end] = Walk(t, static_cast<uint8_t>(t.IndexSlotByName("NachSeq")));
        EXPECT_EQ(keys, kRecords);
        EXPECT_TRUE(end.IsNoKey());
        EXPECT_EQ(AppendDuplicate(t).Status(), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
      } else {
        EXPECT_EQ(opened, TNvxResult::Error(NvxErr::IndexDamaged));
        EXPECT_NE(S().Services().GetErrorText().find("NachSeq"), std::string::npos) << S().Services().GetErrorText();
        // Opened tolerantly to be mended: every use of the index is the same error.
        ASSERT_EQ(t.Open(true), TNvxResult::Success()) << S().Services().GetErrorText();
        const auto [keys, end] = Walk(t, static_cast<uint8_t>(t.IndexSlotByName("NachSeq")));
        EXPECT_EQ(keys, 0);
        EXPECT_EQ(end, TNvxKeyResult::Error(NvxErr::IndexDamaged));
        EXPECT_EQ(AppendDuplicate(t).Status(), TNvxResult::Error(NvxErr::IndexDamaged));
      }
      EXPECT_EQ(t.GetRecordCount(), kRecords);
      (void)t.Close();
    }
    EndSession();
  }
}

TEST_F(TableIndexDamageTest, ADamagedSystemIndexIsMadeAnewFromTheRecords) {
  const std::vector<uint8_t> good = nvxtest::ReadAllBytes(dir.File(systemIndex_));
  for (const Damage& d : Damages(good.size(), PageSizeOf(good))) {
    SCOPED_TRACE(d.What);
    Apply(systemIndex_, d, good);
    {
      TNvxTable& t = S().NewTable("Log.dat");
      t.SetFlags(kNvxOpenRights);
      ASSERT_EQ(t.Open(false), TNvxResult::Success()) << S().Services().GetErrorText();
      const auto [keys, end] = Walk(t, static_cast<uint8_t>(t.IndexSlotOfNumber(-1)));
      EXPECT_EQ(keys, kRecords);
      EXPECT_TRUE(end.IsNoKey());
      EXPECT_EQ(AppendDuplicate(t).Status(), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
      (void)t.Close();
    }
    EndSession();
  }
}

// The way out that the message of an index without description names works:
// the table opened for repair, the index dropped and made again; then the
// table opens as before. Deleting the file alone is not enough.
TEST_F(TableIndexDamageTest, TheWayOutThatTheMessageNamesOpensTheTableAgain) {
  const std::vector<uint8_t> good = nvxtest::ReadAllBytes(dir.File(userIndex_));
  Apply(userIndex_, {"header zeroed", [](std::vector<uint8_t>& Bytes, int32_t Size) {
                       std::fill_n(Bytes.begin(), Size, uint8_t{0});
                     }},
        good);
  TNvxTable& t = S().NewTable("Log.dat");
  t.SetFlags(kNvxOpenRights);
  ASSERT_EQ(t.Open(false), TNvxResult::Error(NvxErr::IndexDamaged));
  const std::string text = S().Services().GetErrorText();
  EXPECT_NE(text.find(userIndex_), std::string::npos) << text;
  EXPECT_NE(text.find("Reparatur"), std::string::npos) << "the message names no way out: " << text;
  fs::remove(dir.File(userIndex_));
  EXPECT_EQ(t.Open(false), TNvxResult::Error(NvxErr::IndexDamaged)) << "deleting the file alone leaves the index listed";

  ASSERT_EQ(t.Open(true), TNvxResult::Success()) << S().Services().GetErrorText();
  ASSERT_EQ(t.DropIndex(static_cast<uint8_t>(t.IndexSlotByName("NachSeq"))), TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_TRUE(t.CreateIndex("NachSeq", "Seq", {}, 0, true).Ok()) << S().Services().GetErrorText();
  ASSERT_EQ(t.Close(), TNvxResult::Success());
  EndSession();
  TNvxTable& again = S().NewTable("Log.dat");
  again.SetFlags(kNvxOpenRights);
  ASSERT_EQ(again.Open(false), TNvxResult::Success()) << S().Services().GetErrorText();
  const auto [keys, end] = Walk(again, static_cast<uint8_t>(again.IndexSlotByName("NachSeq")));
  EXPECT_EQ(keys, kRecords);
  EXPECT_EQ(AppendDuplicate(again).Status(), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
}

} // namespace table_index_damage_test
} // namespace
