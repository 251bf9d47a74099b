// Damaged table files opened through the data file object: truncations, a
// wrong magic, absurd counts and sizes and random byte flips give engine
// errors on opening or on reading records, never a crash, and opening never
// changes a byte. The mutation loop is seeded and bounded.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "DataFileTestSupport.h"
#include "foundation/hvMemory.h"

using dftest::Bytes;
using dftest::ColumnSpec;
using dftest::DataFileTest;
using dftest::SampleRecord;
using dftest::SpecOf;

namespace {

struct Original {
  int16_t Level;
  TNvxEncryptionMethod Kind;
  const char16_t* Password;
};

const Original kOriginals[] = {
    {1, temNone, u""}, {2, temProtection, u"geheim"}, {3, temClassic, u"geheim;12"},
    {4, temBlowfish, u"fisch"}, {5, temNone, u""}, {5, temRijndael, u"aes"},
};

std::vector<ColumnSpec> DamagedTableColumns(int16_t level) {
  std::vector<ColumnSpec> specs = {SpecOf(ctRecordId, false), SpecOf(ctString, true), SpecOf(ctEnum, false),
                                   SpecOf(ctTime, true), SpecOf(ctLink, false)};
  if (level >= 3) specs.push_back(SpecOf(ctWideString, true));
  return specs;
}

// Engine errors a damaged file may give when it is opened.
const std::set<int32_t> kOpenErrors = {2, 38, 124, 134};

} // namespace

class DataFileDamageTest : public DataFileTest {
protected:
  // A table of five records, closed, and its bytes. Described: where the bytes
  // that describe the table end (the level-5 block's padding left out) and the
  // first two records.
  Bytes Make(const Original& o, const std::string& name, size_t* described = nullptr) {
    auto file = Create(o.Level, DamagedTableColumns(o.Level), o.Kind, o.Password, name);
    if (described)
      *described = static_cast<size_t>(o.Level == 5 ? kNvxL5BlockOffset + 1024 : file->HeaderSize()) +
                   2 * file->RecordSize();
    for (int32_t id = 1; id <= 5; ++id) EXPECT_EQ(file->AppendRecord(SampleRecord(*file, id == 3, id).data()), id);
    file->IndexNames() = {"A.IND", "B.IND"};
    EXPECT_EQ(file->WriteIndexList(), 0);
    EXPECT_EQ(file->Close(), 0);
    return FileBytes(name);
  }

  // Opens the damaged file and reads everything it offers: the file must stay
  // as it was, and every failure must be an engine error.
  void Probe(const Bytes& damaged, const Original& o) {
    PutBytes(damaged, "M.dat");
    errors.clear();
    try {
      auto file = Open(o.Password, "M.dat", true);
      Bytes record(file->RecordSize());
      const int32_t count = file->GetRecordCount();
      ASSERT_GE(count, 0);
      for (int32_t n = file->FirstRecord(); n > 0; n = file->NextRecord(n))
        EXPECT_EQ(file->ReadRecord(n, record.data()), 0) << "record " << n << " of " << count;
      EXPECT_EQ(file->ReadRecord(count + 1, record.data()), -2);
      const int16_t list = file->ReadIndexList();
      EXPECT_TRUE(list == 0 || list == -2 || list == -134) << list;
      file->GetLastId();
      EXPECT_EQ(file->Close(), 0);
    } catch (const ENvxEngine& e) {
      EXPECT_TRUE(kOpenErrors.count(e.Code())) << "engine error " << e.Code();
    }
    EXPECT_EQ(FileBytes("M.dat"), damaged) << "opening changed the file";
  }
};

TEST_F(DataFileDamageTest, EachKindOfDamage) {
  const Original& plain = kOriginals[4]; // level 5, no encryption
  const Bytes good = Make(plain, "Gut.dat");
  const int32_t count = NvxRecordCountOffset(5);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    int32_t openError; // 0: opens; -1: any engine error of a damaged file
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, 134},
      {"cut in the fixed part", [](Bytes& b) { b.resize(100); }, 134},
      {"cut in the definition block", [](Bytes& b) { b.resize(kNvxL5BlockOffset + 40); }, 134},
      {"wrong magic (a level-1 file of nonsense)", [](Bytes& b) { b[3] = 0; }, -1},
      {"level 6", [](Bytes& b) { b[4] = 6; }, 134},
      {"level 0", [](Bytes& b) { b[4] = 0; b[5] = 0; }, 134},
      {"unknown encryption", [](Bytes& b) { b[6] = 9; }, 134},
      {"negative record count", [count](Bytes& b) { ThvMemory::WriteInteger(b.data(), count, -1); }, 134},
      {"absurd record count", [count](Bytes& b) { ThvMemory::WriteInteger(b.data(), count, INT32_MAX); }, 0},
      {"absurd block length", [](Bytes& b) { ThvMemory::WriteInteger(b.data(), kNvxL5BlockLengthOffset, INT32_MAX); },
       134},
      {"block length past the end",
       [](Bytes& b) { ThvMemory::WriteInteger(b.data(), kNvxL5BlockLengthOffset, static_cast<int32_t>(b.size())); },
       134},
      {"record area cut", [](Bytes& b) { b.erase(b.end() - std::min<std::ptrdiff_t>(std::ssize(b), 8192), b.end()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    c.damage(damaged);
    PutBytes(damaged, "M.dat");
    const int32_t error = OpenError(u"", "M.dat");
    if (c.openError < 0)
      EXPECT_TRUE(kOpenErrors.count(error)) << error;
    else
      EXPECT_EQ(error, c.openError);
    Probe(damaged, plain);
  }
  // An absurd count reads as the records the file holds.
  Bytes damaged = good;
  ThvMemory::WriteInteger(damaged.data(), count, INT32_MAX);
  PutBytes(damaged, "M.dat");
  auto file = Open(u"", "M.dat");
  EXPECT_EQ(file->GetRecordCount(), (static_cast<int64_t>(good.size()) - file->HeaderSize()) / file->RecordSize());
  EXPECT_TRUE(file->RecordCountPending());
}

TEST_F(DataFileDamageTest, RandomMutationsGiveEngineErrors) {
  std::mt19937 random(20240229);
  manager.SetSyncOnFlush(false);
  for (const Original& o : kOriginals) {
    SCOPED_TRACE(testing::Message() << "level " << o.Level << " kind " << int(o.Kind));
    size_t described = 0;
    const Bytes good = Make(o, "Gut" + std::to_string(&o - kOriginals) + ".dat", &described);
    for (int round = 0; round < 100; ++round) {
      SCOPED_TRACE(round);
      Bytes damaged = good;
      auto below = [&random](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
      switch (random() % 4) {
        case 0: // a few bytes of the description or the first records
          for (int i = 1 + static_cast<int>(below(8)); i > 0; --i)
            damaged[below(described)] ^= static_cast<uint8_t>(1 + below(255));
          break;
        case 1: // a few bytes of the fixed start
          for (int i = 1 + static_cast<int>(below(4)); i > 0; --i) damaged[below(64)] = static_cast<uint8_t>(random());
          break;
        case 2: // cut anywhere
          damaged.resize(below(damaged.size()));
          break;
        default: { // an absurd number over a random 4-byte place near the start
          const auto at = static_cast<int32_t>(below(4600));
          ThvMemory::WriteInteger(damaged.data(), at, random() % 2 ? INT32_MAX : static_cast<int32_t>(random()));
          break;
        }
      }
      Probe(damaged, o);
    }
  }
}
