// Records of encrypted tables: every method of every level that has it
// round-trips, leaves the caller's buffer plain, keeps the bytes on disk
// unreadable where it encrypts, and refuses a wrong password without touching
// the file.

#include <gtest/gtest.h>

#include "DataFileTestSupport.h"

using dftest::Bytes;
using dftest::ColumnSpec;
using dftest::DataFileTest;
using dftest::SampleRecord;
using dftest::SpecOf;

namespace {

// One row of the round-trip test: a table is created with Kind and Password, must come back as
// KindRead, and must refuse Wrong unless Kind is temNone.
struct CryptCase {
  int16_t Level;
  TNvxEncryptionMethod Kind;
  const char16_t* Password;
  const char16_t* Wrong;
  TNvxEncryptionMethod KindRead; // the kind the header gives back
};

// The level 4 temClassic row is the only one whose kind changes on reading: it comes back as
// temFastEncrypt. Several wrong passwords are near misses that differ in letter case, a sign or a
// trailing space. The level 1 protection row must not differ by case alone, because that level
// accepts its password in any case.
const CryptCase kCryptCases[] = {
    {1, temNone, u"", u"", temNone},
    {1, temProtection, u"geheim", u"anders", temProtection},
    {1, temClassic, u"geheim;4711", u"geheim;4712", temClassic},
    {2, temProtection, u"geheim", u"geheim2", temProtection},
    {3, temClassic, u"Kasse;-99", u"Kasse;99", temClassic},
    {4, temProtection, u"Geheim", u"geheim", temProtection},
    {4, temClassic, u"geheim;17", u"geheim;18", temFastEncrypt},
    {4, temFastEncrypt, u"schnell", u"Schnell", temFastEncrypt},
    {4, temBlowfish, u"fisch", u"fisch ", temBlowfish},
    {4, temRijndael, u"aes-128", u"aes-129", temRijndael},
    {5, temNone, u"", u"", temNone},
    {5, temProtection, u"geheim", u"Geheim", temProtection},
    {5, temClassic, u"geheim;17", u"geheim;17 ", temClassic},
    {5, temFastEncrypt, u"schnell", u"langsam", temFastEncrypt},
    {5, temBlowfish, u"fisch", u"vogel", temBlowfish},
    {5, temRijndael, u"\u00E4\u00F6\u00FC-pass", u"aou-pass", temRijndael},
};

std::vector<ColumnSpec> EncryptedTableColumns(int16_t level) {
  std::vector<ColumnSpec> specs = {SpecOf(ctRecordId, false), SpecOf(ctString, false), SpecOf(ctEnum, false),
                                   SpecOf(ctLink, false), SpecOf(ctFloat, true)};
  // Levels 1 and 2 get five columns; ctWideString joins only from level 3 on.
  if (level >= 3) specs.push_back(SpecOf(ctWideString, false));
  return specs;
}

// temProtection asks for the password but leaves the record bytes in the clear, so it counts as
// not encrypting.
bool Encrypts(TNvxEncryptionMethod kind) { return kind != temNone && kind != temProtection; }

} // namespace

TEST_F(DataFileTest, EveryEncryptionMethodRoundTripsRecords) {
  for (const CryptCase& c : kCryptCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.Level << " kind " << int(c.Kind));
    // Level and kind together are unique among the rows, so no row touches another row's file.
    const std::string name = "T" + std::to_string(c.Level) + "_" + std::to_string(c.Kind) + ".dat";
    Bytes plain;
    int64_t recordAt = 0;
    {
      auto file = Create(c.Level, EncryptedTableColumns(c.Level), c.Kind, c.Password, name);
      ASSERT_TRUE(file->IsOpen());
      plain = SampleRecord(*file);
      Bytes buffer = plain;
      ASSERT_EQ(file->AppendRecord(buffer.data()), 1);
      ASSERT_EQ(buffer, plain) << "the caller's buffer stays plain";
      ASSERT_EQ(file->AppendRecord(SampleRecord(*file, true, 2).data()), 2);
      // Writing record 1 again with the same content covers the update path too; the bytes
      // compared on disk below are those left after this call.
      ASSERT_EQ(file->WriteRecord(1, buffer.data()), 0);
      ASSERT_EQ(buffer, plain);
      Bytes read(file->RecordSize());
      ASSERT_EQ(file->ReadRecord(1, read.data()), 0);
      EXPECT_EQ(read, plain);
      // Taken while the file is still open: record 1 starts at this offset, directly behind the
      // header.
      recordAt = file->HeaderSize();
      ASSERT_EQ(file->Close(), 0);
    }
    const Bytes onDisk = FileBytes(name);
    const Bytes stored(onDisk.begin() + recordAt, onDisk.begin() + recordAt + static_cast<int64_t>(plain.size()));
    if (Encrypts(c.Kind))
      EXPECT_NE(stored, plain) << "the record is encrypted on disk";
    else
      EXPECT_EQ(stored, plain);

    auto file = Open(c.Password, name);
    EXPECT_EQ(file->Kind(), c.KindRead);
    ASSERT_EQ(file->GetRecordCount(), 2);
    Bytes read(file->RecordSize());
    ASSERT_EQ(file->ReadRecord(1, read.data()), 0);
    EXPECT_EQ(read, plain);
    ASSERT_EQ(file->ReadRecord(2, read.data()), 0);
    dftest::ExpectSampleRecord(*file, read, true, 2);
    ASSERT_EQ(file->Close(), 0);

    if (c.Kind == temNone) continue;
    // The empty password is tried as well, since a table with a password must not open without
    // one.
    for (const char16_t* wrong : {c.Wrong, u""}) {
      SCOPED_TRACE(testing::Message() << "wrong password " << NvxWideToAnsi(wrong));
      EXPECT_EQ(OpenError(wrong, name), 38);
      EXPECT_EQ(FileBytes(name), onDisk) << "a refused password leaves the file as it was";
    }
  }
}

TEST_F(DataFileTest, AnEncryptedTableStaysEncryptedAfterChanges) {
  {
    auto file = Create(5, EncryptedTableColumns(5), temRijndael, u"geheim");
    // AppendRecord returns the number of the new record, which equals id here because the table
    // starts empty.
    for (int32_t id = 1; id <= 50; ++id) ASSERT_EQ(file->AppendRecord(SampleRecord(*file, id % 2 == 0, id).data()), id);
    ASSERT_EQ(file->RemoveLastRecord(), 0);
    ASSERT_EQ(file->WriteRecord(7, SampleRecord(*file, false, 700).data()), 0);
  }
  auto file = Open(u"geheim");
  ASSERT_EQ(file->GetRecordCount(), 49);
  Bytes record(file->RecordSize());
  for (int32_t n = 1; n <= 49; ++n) {
    ASSERT_EQ(file->ReadRecord(n, record.data()), 0);
    // Record 7 must show the overwrite and the others their first content: n = 7 expects id 700
    // with the flag false, n = 8 expects id 8 with the flag true.
    dftest::ExpectSampleRecord(*file, record, n % 2 == 0 && n != 7, n == 7 ? 700 : n);
  }
}
