// Damaged table headers: every kind of damage gives an engine error, never a
// crash or a read outside the bytes read (the test build runs under
// AddressSanitizer). The mutation loop is seeded and runs a fixed number of
// rounds, so it finds the same things every time.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "StorageTestSupport.h"

namespace {

using nvxtest::Bytes;
using nvxtest::PutInt;

// A table file of the level (header and two records).
Bytes File(int16_t level, TNvxEncryptionMethod kind = temNone, const std::u16string& password = u"") {
  TNvxTableHeader header = nvxtest::FullHeader(level, kind);
  // Set before the header is built, so that the stored count matches the two records appended
  // below.
  header.RecordCount = 2;
  TNvxNamedDefs candidateKeys, foreignKeys;
  nvxtest::FullKeys(level, candidateKeys, foreignKeys);
  TNvxHeaderWriteOptions options;
  options.Password = password;
  TNvxHeaderImage image = NvxBuildTableHeader(header, options, candidateKeys, foreignKeys);
  Bytes record(header.RecordSize, 0);
  for (size_t i = 0; i < header.Columns.size(); ++i)
    nvxtest::WriteField(record.data(), header.FieldOffsets[i], header.Columns[i], level, false,
                        nvxtest::SampleValue(header.Columns[i]));
  // Encrypts in place with the cipher object that came with the header image, so header and
  // records belong to the same password. Both records are copies of this one buffer.
  image.Encryption->Encrypt(record.data(), record.size());
  Bytes file = std::move(image.Bytes);
  for (int i = 0; i < 2; ++i) file.insert(file.end(), record.begin(), record.end());
  return file;
}

// Where the columns of a FullHeader begin.
constexpr int32_t kLevel3Columns = 18 + 677;
// The index-name block follows the fixed fields, at 18 in level 3 and at 22 in level 4, which is
// where the index-count cases write. The columns come after it, at 695 and 2274.
constexpr int32_t kLevel4Columns = 22 + 2252;
// Level 5 without encryption: the definition block in the clear.
constexpr int32_t kBlock = kNvxL5BlockOffset;
// These three offsets build on each other: capacity at kBlock + 172, record size at + 180, the
// names at + 184. A change to an earlier part of the block moves all of them.
constexpr int32_t kBlockCapacity = kBlock + 2 + 80 + 2 + 80 + 2 + 6;
constexpr int32_t kBlockRecordSize = kBlockCapacity + 8;
constexpr int32_t kBlockNames = kBlockRecordSize + 4;

// Takes an int32_t so that cases can pass values outside the signed 16-bit range; the cast keeps
// the low 16 bits. -3 is stored as 0xFFFD, and 40000 as 0x9C40, which is negative when read as a
// signed word. The caller must make sure that two bytes exist at the offset.
void PutWord(Bytes& b, int32_t at, int32_t v) { ThvMemory::WriteWord(b.data(), at, static_cast<uint16_t>(v)); }

} // namespace

TEST(NvxDataFileDamage, EachKindOfDamageIsAnEngineError) {
  struct Case {
    const char* what;
    // Decides which layout the fixed offsets inside the damage function refer to.
    int16_t level;
    std::function<void(Bytes&)> damage;
    // 134 is expected where the structure cannot be used, 38 where the damage looks the same as a
    // wrong password, as with the level-5 check text.
    int32_t code;
  } cases[] = {
      {"empty file", 1, [](Bytes& b) { b.clear(); }, 134},
      {"three bytes", 1, [](Bytes& b) { b.resize(3); }, 134},
      {"magic alone", 2, [](Bytes& b) { b.resize(4); }, 134},
      {"level 6", 5, [](Bytes& b) { PutWord(b, 4, 6); }, 134},
      {"level 1 after the magic", 3, [](Bytes& b) { PutWord(b, 4, 1); }, 134},
      {"negative level", 3, [](Bytes& b) { PutWord(b, 4, -3); }, 134},
      {"negative record count", 2, [](Bytes& b) { PutInt(b, 6, -1); }, 134},
      {"record size 0", 3, [](Bytes& b) { PutWord(b, 14, 0); }, 134},
      {"record size 40000", 3, [](Bytes& b) { PutWord(b, 14, 40000); }, 134},
      {"record size below its fields", 3, [](Bytes& b) { PutWord(b, 14, 10); }, 134},
      {"no columns", 2, [](Bytes& b) { PutWord(b, 12, 0); }, 134},
      {"1001 columns", 4, [](Bytes& b) { PutWord(b, 16, 1001); }, 134},
      {"capacity 0", 4, [](Bytes& b) { PutInt(b, 18, 0); }, 134},
      {"negative capacity", 4, [](Bytes& b) { PutInt(b, 18, -5); }, 134},
      {"16 index names at level 3", 3, [](Bytes& b) { PutWord(b, 18, 16); }, 134},
      {"negative index count", 4, [](Bytes& b) { PutWord(b, 22, -1); }, 134},
      {"index name longer than its slot", 2, [](Bytes& b) { b[14 + 2] = 45; }, 134},
      {"unknown column type", 3, [](Bytes& b) { b[kLevel3Columns + 47] = 30; }, 134},
      {"LongInt field of 2 bytes", 3,
       [](Bytes& b) {
         // Level 3 column records are 54 bytes long, with the size word at + 43 and the type byte
         // at + 47. The size is stored less one, so writing 1 declares a 2-byte field.
         for (int32_t at = kLevel3Columns; at < kLevel3Columns + 54 * 30; at += 54)
           if (b[static_cast<size_t>(at + 47)] == ctLongInt) PutWord(b, at + 43, 1);
       },
       134},
      {"column name longer than its field", 3, [](Bytes& b) { b[kLevel3Columns + 2] = 41; }, 134},
      {"negative name length", 4, [](Bytes& b) { PutWord(b, kLevel4Columns, -2); }, 134},
      {"name running past the file", 4, [](Bytes& b) { PutWord(b, kLevel4Columns, 32767); }, 134},
      {"file cut inside the columns", 3, [](Bytes& b) { b.resize(kLevel3Columns + 100); }, 134},
      {"file cut inside the trailer", 4, [](Bytes& b) { b.resize(b.size() - 2 * 200 - 30); }, 134},
      {"file cut inside the index block", 5, [](Bytes& b) { b.resize(1000); }, 134},
      {"level-5 block length 0", 5, [](Bytes& b) { PutInt(b, kNvxL5BlockLengthOffset, 0); }, 134},
      {"level-5 block length negative", 5, [](Bytes& b) { PutInt(b, kNvxL5BlockLengthOffset, -8192); }, 134},
      {"level-5 block past the file", 5, [](Bytes& b) { PutInt(b, kNvxL5BlockLengthOffset, 1 << 24); }, 134},
      {"level-5 kind 0", 5, [](Bytes& b) { b[kNvxL5KindOffset] = 0; }, 134},
      {"level-5 kind 7", 5, [](Bytes& b) { b[kNvxL5KindOffset] = 7; }, 134},
      {"level-5 check text count", 5, [](Bytes& b) { PutWord(b, kBlock, 39); }, 38},
      {"level-5 check letter", 5, [](Bytes& b) { b[kBlock + 2 * kNvxL5CheckTextMarks[1].Position] ^= 1; }, 38},
      {"level-5 record size 0", 5, [](Bytes& b) { PutWord(b, kBlockRecordSize, 0); }, 134},
      {"level-5 capacity 0", 5, [](Bytes& b) { PutInt(b, kBlockCapacity, 0); }, 134},
      {"level-5 name list past the block", 5, [](Bytes& b) { PutWord(b, kBlockNames, 30000); }, 134},
      {"first record: enum above 15", 3,
       [](Bytes& b) {
         // Farbe (Enum) of the first record: find it from the end, record 2 then 1.
         nvxtest::ReadBack back;
         // The still undamaged bytes are parsed first, because the place of the Enum byte in
         // record 1 is HeaderSize plus that column's field offset.
         nvxtest::ReadBytes(b, u"", back);
         for (size_t i = 0; i < back.Header.Columns.size(); ++i)
           if (back.Header.Columns[i].TypeCode == ctEnum)
             b[static_cast<size_t>(back.Header.HeaderSize + back.Header.FieldOffsets[i])] = 16;
       },
       38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built without encryption or password, so the damage functions hit the fields themselves and
    // not cipher text.
    Bytes file = File(c.level);
    // The file must read without error first; otherwise the code checked below could come from
    // something other than the damage.
    ASSERT_EQ(nvxtest::ReadError(file), 0);
    c.damage(file);
    std::u16string description;
    EXPECT_EQ(nvxtest::ReadError(file, u"", &description), c.code);
    // The description depends on the code: 134 names the table file, 38 carries the fixed text
    // about a wrong password or damage.
    const std::u16string expected = c.code == 134 ? u"Kunden.dat" : std::u16string(kNvxWrongPasswordOrDamaged);
    EXPECT_EQ(description, expected);
  }
}

TEST(NvxDataFileDamage, ShortCompanionFile) {
  TNvxTableHeader header = nvxtest::FullHeader(1);
  // A level-1 header has room for five index names, so F and G go to the companion file. Each name
  // takes 13 bytes, a length byte and 12 characters.
  header.IndexNames = {"A", "B", "C", "D", "E", "F", "G"};
  Bytes companion;
  const Bytes file = nvxtest::BuildBytes(header, u"", &companion);
  EXPECT_EQ(companion.size(), 130u);
  nvxtest::ReadBack back;
  // Two names need 26 bytes, so a companion of 15 ends inside the second one.
  EXPECT_THROW(nvxtest::ReadBytes(file, u"", back, "Kunden.dat", Bytes(15, 1)), ENvxEngine);
  nvxtest::ReadBytes(file, u"", back, "Kunden.dat", companion);
  EXPECT_EQ(back.Header.IndexNames, header.IndexNames);
}

// A failed read leaves nothing half-filled behind.
TEST(NvxDataFileDamage, FailedReadLeavesEmptyResults) {
  Bytes file = File(4);
  // The same cut as the level 4 trailer case above, so the reader gets past the columns before it
  // fails.
  file.resize(file.size() - 2 * 200 - 30);
  nvxtest::ReadBack back;
  // Old content is put in on purpose: the failed read must clear it, not merely avoid adding to
  // it.
  back.Header.RecordSize = 77;
  back.CandidateKeys.Add(std::make_unique<TNvxCandidateKeyDef>("alt", true, "x"));
  EXPECT_THROW(nvxtest::ReadBytes(file, u"", back), ENvxEngine);
  EXPECT_EQ(back.Header.RecordSize, 0);
  EXPECT_TRUE(back.Header.Columns.empty());
  EXPECT_EQ(back.CandidateKeys.GetCount(), 0);
}

// Random damage of sound files of every level: a read succeeds or raises an
// engine error; anything else (another exception, a fault found by the
// sanitizers) fails the test.
TEST(NvxDataFileDamage, RandomMutationsGiveEngineErrors) {
  struct Sample {
    int16_t level;
    TNvxEncryptionMethod kind;
    std::u16string password;
  };
  const Sample samples[] = {{1, temProtection, u"pw"}, {2, temNone, u""},     {3, temClassic, u"pw;12"},
                            {4, temBlowfish, u"pw"},    {4, temNone, u""},     {5, temNone, u""},
                            {5, temRijndael, u"pw"}};
  constexpr int kRounds = 1000; // per sample
  // Draws are reduced with % and not with a standard distribution, whose results may differ
  // between libraries. All samples share this one generator, so adding a sample or a draw changes
  // the damage in everything after it.
  std::mt19937 random(20240229);
  int succeeded = 0, refused = 0;
  for (const Sample& sample : samples) {
    const Bytes sound = File(sample.level, sample.kind, sample.password);
    nvxtest::ReadBack back;
    // Reads the sound file for its header size, which steers where the damage falls.
    nvxtest::ReadBytes(sound, sample.password, back);
    const auto headerSize = static_cast<size_t>(back.Header.HeaderSize);
    for (int round = 0; round < kRounds; ++round) {
      Bytes file = sound;
      const int mutations = 1 + static_cast<int>(random() % 4);
      // Mutations add up within a round. A cut or an erase can leave the file empty, and the
      // modulo below would then divide by zero.
      for (int m = 0; m < mutations && !file.empty(); ++m) {
        // Most damage falls on the header, where the structure is.
        const size_t span = random() % 8 == 0 ? file.size() : std::min(headerSize, file.size());
        // The span never exceeds the current size, even after an earlier cut, so file[at] exists.
        // Wider writes still need their own check at the end of the file.
        const size_t at = random() % span;
        switch (random() % 6) {
          case 0:
            file[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
          case 1:
            file[at] = static_cast<uint8_t>(random());
            break;
          case 2: // an extreme 16-bit value
            // 0x7FFF is 32767, the largest signed word, and 0x8000 reads as -32768, the smallest.
            if (at + 2 <= file.size()) PutWord(file, static_cast<int32_t>(at), random() % 2 ? 0x7FFF : 0x8000);
            break;
          case 3: // an extreme 32-bit value
            if (at + 4 <= file.size()) PutInt(file, static_cast<int32_t>(at), random() % 2 ? INT32_MAX : -1);
            break;
          case 4:
            file.resize(at);
            break;
          default:
            // Removing one byte moves everything behind it down by one, so all later fields are
            // read out of step.
            file.erase(file.begin() + static_cast<ptrdiff_t>(at));
            break;
        }
      }
      try {
        // The result object is reused from round to round, so each read also starts from what the
        // last one left.
        nvxtest::ReadBytes(file, sample.password, back, "Kunden.dat", Bytes(130, 0));
        ++succeeded;
      } catch (const ENvxEngine& e) {
        ++refused;
        // Exceptions of other types are not caught here; they leave the test body and gtest
        // reports them as a failure.
        EXPECT_TRUE(e.Code() == 134 || e.Code() == 38 || e.Code() == 124)
            << "level " << sample.level << " round " << round << ": " << e.what();
      }
    }
  }
  // Both outcomes occur: the loop exercises the readers, not only their first check.
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(refused, 0);
}
