/*
 * Checks the table header format in memory, without the data file object. The usual path is to
 * fill a TNvxTableHeader, compute its layout with Lay after any change to the columns, turn it
 * into bytes with BuildBytes or NvxBuildTableHeader, and parse those with ReadBytes into a
 * ReadBack, which receives the header, the key definitions and the encryption object. Tests of a
 * damaged or unusual header patch the bytes between building and reading. Refusals arrive as
 * ENvxEngine exceptions whose code is compared; ReadError turns the reading side into a number,
 * with 0 for success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StorageTestSupport.h"
#include "foundation/NvxCrypt.h"
#include "foundation/hvUtils.h"

using nvxtest::BuildBytes;
using nvxtest::FullHeader;
using nvxtest::MakeColumn;
using nvxtest::ReadBack;
using nvxtest::ReadBytes;
using nvxtest::ReadError;

namespace {

using Bytes = std::vector<uint8_t>;

// The column as a reader of the level gives it back.
TColumnDefinition AsReadBack(TColumnDefinition column, int16_t level, int32_t number) {
  // Up to level 3 the flags are stored in the old form, which cannot express everything. The
  // expected flags therefore take the same way there and back as the real ones.
  if (level <= 3) {
    // The calculation bit follows from whether there is a calculation text, whatever the caller
    // had set, so it is cleared first and then set again from the text.
    int32_t flags = column.Flags & ~kNvxColCalculation;
    if (!column.Calculation.empty()) flags |= kNvxColCalculation;
    column.Flags = NvxFlagsFromOldForm(NvxFlagsToOldForm(flags), column.TypeCode, level);
    // For these levels the expected precision of a time column follows from its size: a
    // SizeLessOne of 1 gives 2, one of 3 gives 3.
    if (column.TypeCode == ctTime) column.Precision = column.SizeLessOne <= 2 ? 2 : 3;
  } else {
    // From level 4 on a reader gives Mark as 0 and numbers the columns from 1. The ordinal is a
    // single byte, so it wraps in wide tables: column 257 gets 1.
    column.Mark = 0;
    column.Ordinal = static_cast<uint8_t>(number);
  }
  // Text attributes survive only at level 5 and link attributes only at levels 1 and 2; elsewhere
  // they are expected to come back empty.
  if (level < 5) column.TextAttribute.clear();
  if (level > 2) column.LinkAttributes = {};
  return column;
}

void ExpectSameColumns(const TTableDefinition& expected, const TTableDefinition& actual, int16_t level) {
  // A failed ASSERT leaves only this helper, not the test that called it, but it keeps the loop
  // from indexing past the end of actual.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "column " << i + 1 << " " << expected[i].Name);
    // Only the expected column is passed through AsReadBack. The actual one is compared untouched,
    // so a conversion missing in the reader shows up.
    const TColumnDefinition want = AsReadBack(expected[i], level, static_cast<int32_t>(i + 1));
    const TColumnDefinition& got = actual[i];
    EXPECT_EQ(got.Mark, want.Mark);
    EXPECT_EQ(got.Ordinal, want.Ordinal);
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.LinkTarget, want.LinkTarget);
    EXPECT_EQ(got.SizeLessOne, want.SizeLessOne);
    EXPECT_EQ(got.Precision, want.Precision);
    EXPECT_EQ(got.TypeCode, want.TypeCode);
    EXPECT_EQ(got.Flags, want.Flags);
    EXPECT_EQ(got.Calculation, want.Calculation);
    EXPECT_EQ(got.TextAttribute, want.TextAttribute);
    EXPECT_EQ(got.LinkAttributes, want.LinkAttributes);
    EXPECT_EQ(got.EnumValues, want.EnumValues);
  }
}

// A record of sample values for every column of a header.
Bytes SampleRecord(const TNvxTableHeader& header) {
  // RecordSize and FieldOffsets must already be computed by Lay or FullHeader. Bytes that no field
  // writes stay zero, which makes two samples of the same header comparable byte by byte.
  Bytes record(header.RecordSize, 0);
  for (size_t i = 0; i < header.Columns.size(); ++i)
    nvxtest::WriteField(record.data(), header.FieldOffsets[i], header.Columns[i], header.Level, false,
                        nvxtest::SampleValue(header.Columns[i]));
  return record;
}

// Header bytes followed by Count sample records, each encrypted on its own.
Bytes WithRecords(Bytes bytes, const TNvxTableHeader& header, TNvxEncryption& encryption, int32_t count) {
  Bytes record = SampleRecord(header);
  // One encrypted record can be appended several times because each record is encrypted on its
  // own, independent of its position in the file.
  encryption.Encrypt(record.data(), record.size());
  for (int32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

} // namespace

// ---- all levels

TEST(NvxDataFile, EveryLevelWritesAndReadsItsHeader) {
  for (int16_t level = 1; level <= 5; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const TNvxTableHeader header = FullHeader(level);
    Bytes companion;
    const Bytes bytes = BuildBytes(header, u"", &companion);
    ReadBack back;
    ReadBytes(bytes, u"", back);
    const TNvxTableHeader& h = back.Header;
    EXPECT_EQ(h.Level, level);
    EXPECT_EQ(h.Kind, temNone);
    // The bytes hold a header and no records, so the header size must equal their whole length.
    EXPECT_EQ(h.HeaderSize, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(h.RecordSize, header.RecordSize);
    EXPECT_EQ(h.RecordCount, 0);
    EXPECT_EQ(h.Counter, header.Counter);
    EXPECT_EQ(h.Capacity, header.Capacity);
    EXPECT_EQ(h.CollationName, header.CollationName);
    EXPECT_EQ(h.IndexNames, header.IndexNames);
    EXPECT_EQ(h.IdDisplayDesc, header.IdDisplayDesc);
    EXPECT_EQ(h.FieldOffsets, header.FieldOffsets);
    ExpectSameColumns(header.Columns, h.Columns, level);
    // Asserted, because the lines below access the first range.
    ASSERT_EQ(h.Ranges.size(), 1u);
    EXPECT_EQ(h.Ranges[0].ColumnNo, header.Ranges[0].ColumnNo);
    EXPECT_EQ(h.Ranges[0].Minimum, -2.5);
    EXPECT_EQ(h.Ranges[0].Maximum, 1024.0);
    // FullHeader's index names fit into the header at every level, so nothing spills into a
    // companion.
    EXPECT_TRUE(companion.empty());

    // Levels 1 to 3 have no place for candidate keys or constraints. The reader must return them
    // empty, and the checks below apply to levels 4 and 5.
    if (level < 4) {
      EXPECT_EQ(back.CandidateKeys.GetCount(), 0);
      EXPECT_TRUE(h.Constraints.empty());
      continue;
    }
    ASSERT_EQ(back.CandidateKeys.GetCount(), 2);
    // The cast to a reference throws std::bad_cast if the item has another type, so a wrong kind
    // of definition fails the test instead of being used. Item 0 being PK also shows that the
    // order is kept.
    const auto& pk = dynamic_cast<const TNvxCandidateKeyDef&>(*back.CandidateKeys.GetItem(0));
    EXPECT_EQ(pk.Name(), "PK");
    EXPECT_TRUE(pk.IsPrimary());
    EXPECT_EQ(pk.Fields(), (std::vector<std::string>{"Col2", "Col4"}));
    EXPECT_FALSE(dynamic_cast<const TNvxCandidateKeyDef&>(*back.CandidateKeys.GetItem(1)).IsPrimary());
    ASSERT_EQ(back.ForeignKeys.GetCount(), 1);
    const auto& fk = dynamic_cast<const TNvxForeignKeyDef&>(*back.ForeignKeys.GetItem(0));
    EXPECT_EQ(fk.Name(), "FK");
    EXPECT_EQ(fk.ParentTableName(), "Kunden");
    EXPECT_EQ(fk.GetChildFieldNames(), u"Col10");
    EXPECT_EQ(fk.GetParentFieldNames(), u"Nr");
    EXPECT_EQ(fk.UpdateAction(), kNvxActionCascade);
    EXPECT_EQ(fk.DeleteAction(), kNvxActionNone);
    ASSERT_EQ(h.Constraints.size(), 1u);
    EXPECT_EQ(h.Constraints[0].Name, "Positiv");
    EXPECT_EQ(h.Constraints[0].Condition, u"Col2 > 0");
    EXPECT_EQ(h.Constraints[0].Third, header.Constraints[0].Third);
  }
}

// The header bytes the format fixes: magic and level, the record count, the
// counter, and the level-5 header in whole units with its zero padding.
TEST(NvxDataFile, FixedHeaderBytes) {
  for (int16_t level = 1; level <= 5; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    // Level 5 is built encrypted on purpose: the magic, level, count, counter and kind are then
    // read from the raw bytes, which shows that they lie outside the encrypted block.
    TNvxTableHeader header = FullHeader(level, level == 5 ? temRijndael : temNone);
    header.RecordCount = 3;
    TNvxNamedDefs candidateKeys, foreignKeys;
    nvxtest::FullKeys(level, candidateKeys, foreignKeys);
    TNvxHeaderWriteOptions options;
    options.Password = u"Schl\u00FCssel";
    TNvxHeaderImage image = NvxBuildTableHeader(header, options, candidateKeys, foreignKeys);
    const Bytes& bytes = image.Bytes;

    if (level == 1) {
      EXPECT_NE(ThvMemory::ReadInteger(bytes.data(), 0), kNvxTableMagic);
    } else {
      // Compared byte by byte, so the check pins the order in the file and does not depend on how
      // an integer is read.
      EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x64, 0xAA, 0x57, 0xFF}));
      EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), 4), level);
    }
    EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), NvxRecordCountOffset(level)), 3);
    // Below level 5 the counter is the last 4 bytes of the header, and the header alone makes up
    // these bytes, so its end is the end of the vector.
    const int64_t counterAt = level == 5 ? kNvxL5CounterOffset : static_cast<int64_t>(bytes.size()) - 4;
    EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), static_cast<int32_t>(counterAt)), 1234);

    // The header claims 3 records, so 3 are really appended; otherwise the reader would lower the
    // count for level 3, as another test shows.
    const Bytes file = WithRecords(bytes, header, *image.Encryption, 3);
    ReadBack back;
    ReadBytes(file, options.Password, back);
    EXPECT_EQ(back.Header.RecordCount, 3);
    EXPECT_EQ(back.Header.StoredRecordCount, 3);
    EXPECT_EQ(back.Header.CounterOffset(), counterAt);
    // Record numbers start at 1, so record 2 begins one record size behind the header.
    EXPECT_EQ(back.Header.RecordOffset(2), static_cast<int64_t>(bytes.size()) + header.RecordSize);

    if (level == 5) {
      EXPECT_EQ(bytes[kNvxL5KindOffset], temRijndael);
      EXPECT_EQ(bytes.size() % kNvxL5HeaderUnit, 0u);
      const int32_t length = ThvMemory::ReadInteger(bytes.data(), kNvxL5BlockLengthOffset);
      // The stored block length runs from kNvxL5BlockOffset to the end of the header and so
      // includes the zero padding.
      EXPECT_EQ(kNvxL5BlockOffset + length, static_cast<int32_t>(bytes.size()));
      // Decrypts a copy, since Decrypt works in place and the padding and the check text can be
      // seen only in plain form.
      Bytes block(bytes.begin() + kNvxL5BlockOffset, bytes.end());
      TNvxRijndaelEncryption(options.Password).Decrypt(block.data(), block.size());
      // Searching backwards for the first byte that is not zero gives the length of the zero run:
      // for a block ending in 5, 0, 0 the distance is 2.
      const auto lastUsed = std::find_if(block.rbegin(), block.rend(), [](uint8_t b) { return b != 0; });
      EXPECT_GE(lastUsed - block.rbegin(), 8193);
      EXPECT_EQ(ThvMemory::ReadWord(block.data(), 0), kNvxCheckTextLength);
      // The check text consists of 16-bit units, so the letter at position 3, for example, lies at
      // byte 6. Position 0 is taken by the length word checked above.
      for (const TNvxCheckTextMark& mark : kNvxL5CheckTextMarks)
        EXPECT_EQ(ThvMemory::ReadWord(block.data(), 2 * mark.Position), mark.Letter);
    }
  }
}

TEST(NvxDataFile, IndexBlockPlacesAndSizes) {
  struct Case {
    int16_t level;
    int32_t offset, size, capacity;
  } cases[] = {{1, 8, 67, 15}, {2, 14, 677, 15}, {3, 18, 677, 15}, {4, 22, 2252, 50}, {5, 23, 4502, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(NvxIndexBlockOffset(c.level), c.offset);
    EXPECT_EQ(NvxIndexBlockSize(c.level), c.size);
    EXPECT_EQ(NvxIndexNameCapacity(c.level), c.capacity);
    Bytes block, companion;
    // As many names as the level takes, each of the greatest length it takes: 12 characters at
    // level 1 and 44 above.
    const std::vector<std::string> names(static_cast<size_t>(c.capacity), std::string(c.level == 1 ? 12 : 44, 'N'));
    NvxEncodeIndexBlock(c.level, names, block, companion);
    EXPECT_EQ(block.size(), static_cast<size_t>(c.size));
    // The companion is handed over through a callback. At level 1 the names from the sixth on come
    // from there, so the full list returns only if both parts are joined in order.
    EXPECT_EQ(NvxDecodeIndexBlock(c.level, ThvConstMemoryView(block.data(), block.size()),
                                  [&companion]() { return std::optional<Bytes>(companion); }),
              names);
    // One name more, or one character more, cannot be stored.
    std::vector<std::string> tooMany = names;
    tooMany.push_back("X");
    std::vector<std::string> tooLong = {names[0] + "X"};
    // Each list breaks just one limit: tooMany has one name beyond the capacity, and tooLong has a
    // single name of 13 or 45 characters.
    for (const auto& refused : {tooMany, tooLong}) {
      try {
        NvxEncodeIndexBlock(c.level, refused, block, companion);
        ADD_FAILURE() << "level " << c.level;
      } catch (const ENvxEngine& e) {
        EXPECT_EQ(e.Code(), 117);
      }
    }
  }
}

// ---- encryption

TEST(NvxDataFile, EncryptionKindsAndPasswords) {
  struct Case {
    int16_t level;
    TNvxEncryptionMethod kind;
    const char16_t* password;
    TNvxEncryptionMethod readKind;
    const char16_t* wrong;
  } cases[] = {
      {1, temProtection, u"geheim", temProtection, u"geheimer"},
      {2, temProtection, u"geheim", temProtection, u"Geheim;1"},
      {3, temClassic, u"geheim;4711", temClassic, u"geheim;4712"},
      {3, temClassic, u"Das ist ein langer Satz;-5", temClassic, u"das ist ein langer satz;5"},
      {3, temBlowfish, u"pw", temBlowfish, u"px"},
      {4, temProtection, u"Geheim", temProtection, u"geheim"},
      {4, temClassic, u"geheim;4711", temFastEncrypt, u"geheim;4712"},
      {4, temFastEncrypt, u"pw", temFastEncrypt, u"pv"},
      {4, temBlowfish, u"pw", temBlowfish, u"px"},
      {4, temRijndael, u"pw", temRijndael, u"px"},
      {5, temProtection, u"Geheim", temProtection, u"geheim"},
      {5, temClassic, u"geheim;4711", temClassic, u"geheim;4712"},
      {5, temFastEncrypt, u"pw", temFastEncrypt, u"pv"},
      {5, temBlowfish, u"pw", temBlowfish, u"px"},
      {5, temRijndael, u"pw", temRijndael, u"px"},
  };
  // The rows differ in how close the wrong password is. From level 4 on, Geheim and geheim differ
  // only in case and must not match. At level 3 the long sentence is folded to the same ten
  // capitals in both passwords, so there only the number after the semicolon, -5 against 5, tells
  // them apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " kind " << int(c.kind));
    TNvxTableHeader header = FullHeader(c.level, c.kind);
    header.RecordCount = 2;
    TNvxNamedDefs candidateKeys, foreignKeys;
    nvxtest::FullKeys(c.level, candidateKeys, foreignKeys);
    TNvxHeaderWriteOptions options;
    options.Password = c.password;
    TNvxHeaderImage image = NvxBuildTableHeader(header, options, candidateKeys, foreignKeys);
    // The records are encrypted with the object that building the header returned, not with a new
    // one made from the password.
    const Bytes file = WithRecords(image.Bytes, header, *image.Encryption, 2);

    ReadBack back;
    ReadBytes(file, c.password, back);
    // The kind read back differs from the written one in one row: classic at level 4 is stored
    // under the tag of fast encryption and comes back as that.
    EXPECT_EQ(back.Header.Kind, c.readKind);
    // The object read decrypts the records the written one encrypted.
    Bytes record(file.end() - header.RecordSize, file.end());
    back.Encryption->Decrypt(record.data(), record.size());
    EXPECT_EQ(record, SampleRecord(header));
    // For these three kinds the stored record must also differ from the plain one. Without this
    // check, an encryption that did nothing in both directions would pass the round trip.
    if (c.kind == temBlowfish || c.kind == temRijndael || c.kind == temFastEncrypt) {
      EXPECT_NE(Bytes(file.end() - header.RecordSize, file.end()), SampleRecord(header));
    }

    std::u16string description;
    EXPECT_EQ(ReadError(file, c.wrong, &description), 38);
    EXPECT_EQ(description, kNvxWrongPasswordOrDamaged);
    // An empty password is refused with the same code as a wrong one.
    EXPECT_EQ(ReadError(file, u""), 38);
  }
}

TEST(NvxDataFile, ProtectionFieldForms) {
  // Below level 4 the protection and classic texts are upper-cased and cut to 10.
  EXPECT_EQ(NvxProtectionField(temProtection, u"geheim", 3), "GEHEIM");
  EXPECT_EQ(NvxProtectionField(temClassic, u"Das ist ein Satz;7", 2), "DAS IST EI");
  // From level 4 on the text keeps its case, and a classic password is no longer stored as text:
  // the field holds the tag for fast encryption instead.
  EXPECT_EQ(NvxProtectionField(temProtection, u"Geheim", 4), "Geheim");
  EXPECT_EQ(NvxProtectionField(temClassic, u"geheim;1", 4), kNvxTagFast);
  // Method tags keep their letters at every level, so that a reader knows them.
  EXPECT_EQ(NvxProtectionField(temBlowfish, u"pw", 3), kNvxTagBlowfish);
  EXPECT_EQ(NvxProtectionField(temRijndael, u"pw", 1), kNvxTagRijndael);
  EXPECT_EQ(NvxProtectionField(temNone, u"pw", 3), "");

  // The field is stored reversed and complemented.
  TNvxTableHeader header = FullHeader(3, temProtection);
  const Bytes bytes = BuildBytes(header, u"ab");
  // At level 3 the field follows the index block and the column entries of 54 bytes each. The
  // index block ends at 18 + 677 = 695, so with n columns the field starts at 695 + 54 * n.
  const size_t at = static_cast<size_t>(NvxIndexBlockOffset(3) + NvxIndexBlockSize(3)) + 54 * header.Columns.size();
  // The password ab is stored as AB: first the length 2, then the letters from last to first, each
  // subtracted from 255. B is 66 and gives 189, A is 65 and gives 190.
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + 3)),
            (Bytes{2, 255 - 'B', 255 - 'A'}));
}

TEST(NvxDataFile, UnusablePasswordsAreRefusedWhenWriting) {
  // The password is a std::u16string and not a pointer because one row builds its text of 41
  // characters at run time.
  struct Case {
    int16_t level;
    TNvxEncryptionMethod kind;
    std::u16string password;
  } cases[] = {
      {3, temProtection, u"elf Zeichen"},  // longer than the field
      {3, temProtection, u"a;1"},          // reads as classic
      {2, temClassic, u"ohne Schluessel"}, // no ";"
      {3, temClassic, u"geheim;zwoelf"},   // no number after it
      {4, temBlowfish, u""},
      {5, temProtection, std::u16string(41, u'x')},
      {5, temDefault, u"pw"},
  };
  // Every row must fail while the header is being built, with code 186, so a password that could
  // not be checked later never gets into a file.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " kind " << int(c.kind));
    try {
      BuildBytes(FullHeader(c.level, c.kind), c.password);
      ADD_FAILURE();
    } catch (const ENvxEngine& e) {
      EXPECT_EQ(e.Code(), 186);
    }
  }
}

// ---- repairs the reader makes in memory

TEST(NvxDataFile, RecordCountLargerThanTheFileIsLoweredInMemoryOnly) {
  TNvxTableHeader header = FullHeader(3);
  header.RecordCount = 10;
  TNvxNoEncryption plain;
  // The header says 10 records but only 3 follow, stored in plain form because the header was
  // built without encryption.
  const Bytes file = WithRecords(BuildBytes(header, u""), header, plain, 3);
  const Bytes before = file;
  ReadBack back;
  // One byte less leaves two whole records, so the count becomes 2, while StoredRecordCount still
  // tells what the file says. With the full bytes the same header gives 3.
  ReadBytes(Bytes(file.begin(), file.end() - 1), u"", back); // the last record cut short
  EXPECT_EQ(back.Header.RecordCount, 2);
  EXPECT_EQ(back.Header.StoredRecordCount, 10);
  ReadBytes(file, u"", back);
  EXPECT_EQ(back.Header.RecordCount, 3);
  EXPECT_EQ(file, before);

  // Level 5 takes the count as it stands.
  TNvxTableHeader five = FullHeader(5);
  // Here no record follows the header at all, and the count of 10 is still returned unchanged.
  five.RecordCount = 10;
  ReadBytes(BuildBytes(five, u""), u"", back);
  EXPECT_EQ(back.Header.RecordCount, 10);
}

TEST(NvxDataFile, RepeatedAndEmptyNamesAreMadeUnique) {
  TNvxTableHeader header;
  header.Level = 3;
  // The reader compares names without regard to case and looks at the whole list before choosing a
  // suffix. NAME repeats Name, but Name_2 is taken further down, so it becomes NAME_3. The empty
  // fourth name becomes Column4, after its position.
  for (const char* name : {"Name", "NAME", "Name_2", "", "Nr"}) header.Columns.push_back(MakeColumn(name, ctLongInt, 3));
  header.Columns.push_back(MakeColumn(std::string(40, 'L'), ctLongInt, 3));
  // A renamed column must stay within 40 characters, so the second long name is cut to 38 before
  // _2 is added.
  header.Columns.push_back(MakeColumn(std::string(40, 'L'), ctLongInt, 3));
  nvxtest::Lay(header);
  ReadBack back;
  ReadBytes(BuildBytes(header, u""), u"", back);
  std::vector<std::string> names;
  for (const TColumnDefinition& column : back.Header.Columns) names.push_back(column.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "NAME_3", "Name_2", "Column4", "Nr", std::string(40, 'L'),
                                             std::string(38, 'L') + "_2"}));

  // Level 5 keeps names as they are.
  header.Level = 5;
  ReadBytes(BuildBytes(header, u""), u"", back);
  EXPECT_EQ(back.Header.Columns[1].Name, "NAME");
  EXPECT_EQ(back.Header.Columns[3].Name, "");
}

// A thousand equal names (a damaged or hostile file) are renamed in one pass.
TEST(NvxDataFile, ThousandEqualNames) {
  TNvxTableHeader header;
  header.Level = 3;
  // The names alternate between A and a, which count as equal, so every column but the first needs
  // a suffix. Index 999 is odd and the thousandth of its kind, hence a_1000.
  for (int i = 0; i < kNvxMaxColumns; ++i) header.Columns.push_back(MakeColumn(i % 2 ? "a" : "A", ctByte, 3));
  nvxtest::Lay(header);
  ReadBack back;
  ReadBytes(BuildBytes(header, u""), u"", back);
  EXPECT_EQ(back.Header.Columns[0].Name, "A");
  EXPECT_EQ(back.Header.Columns[1].Name, "a_2");
  EXPECT_EQ(back.Header.Columns[999].Name, "a_1000");
}

TEST(NvxDataFile, LinkToItselfNamesTheTable) {
  struct Case {
    const char* fileName;
    const char* target;
  } cases[] = {{"daten/Kunden.dat", "Kunden"}, {"C:\\daten\\Kunden.DAT", "Kunden"}, {"Pos.rel", "Pos.rel"}};
  TNvxTableHeader header;
  header.Level = 4;
  header.Columns = {MakeColumn("Nr", ctRecordId, 4), MakeColumn("Chef", ctLink, 4)};
  // The target @ stands for the table itself. The header does not know its own file name, so the
  // reader fills in the name from the one passed to ReadBytes.
  header.Columns[1].LinkTarget = "@";
  nvxtest::Lay(header);
  const Bytes bytes = BuildBytes(header, u"");
  // The same bytes give different targets depending on the file name. The folder is dropped with
  // either kind of slash, and the extension .dat goes in any case, while another extension such as
  // .rel stays part of the name.
  for (const Case& c : cases) {
    ReadBack back;
    ReadBytes(bytes, u"", back, c.fileName);
    EXPECT_EQ(back.Header.Columns[1].LinkTarget, c.target) << c.fileName;
  }
}

// ---- limits

TEST(NvxDataFile, ColumnCountLimits) {
  TNvxTableHeader header;
  header.Level = 4;
  for (int i = 0; i < kNvxMaxColumns; ++i) header.Columns.push_back(MakeColumn("C" + std::to_string(i), ctByte, 4));
  nvxtest::Lay(header);
  Bytes bytes = BuildBytes(header, u"");
  ReadBack back;
  ReadBytes(bytes, u"", back);
  EXPECT_EQ(back.Header.Columns.size(), 1000u);

  // 1001 columns are not written, and a header that says so is refused.
  header.Columns.push_back(MakeColumn("C1000", ctByte, 4));
  // The layout is computed again after adding the column, so the refusal with 59 is due to the
  // count and not to offsets that do not fit.
  nvxtest::Lay(header);
  try {
    BuildBytes(header, u"");
    ADD_FAILURE();
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 59);
  }
  // The count is patched into a copy at byte 16, where level 4 keeps it. The reader refuses both
  // one too many and none at all with 134.
  for (uint16_t count : {1001, 0}) {
    Bytes patched = bytes;
    ThvMemory::WriteWord(patched.data(), 16, count);
    EXPECT_EQ(ReadError(patched), 134) << count;
  }
  // The column count's top bit is not part of it.
  ThvMemory::WriteWord(bytes.data(), 16, 0x8000 | 1000);
  EXPECT_EQ(ReadError(bytes), 0);
  // The read just above succeeded with the same bytes, so only this word, now zero, can cause the
  // refusal.
  ThvMemory::WriteWord(bytes.data(), 14, 0);
  EXPECT_EQ(ReadError(bytes), 134);
}

TEST(NvxDataFile, WhatALevelCannotHoldIsRefused) {
  // Returns 0 if the header could be built and the code of the exception otherwise, so each case
  // below fits on one line. With keys set, one candidate key is added.
  auto codeOf = [](const TNvxTableHeader& header, bool keys) {
    TNvxNamedDefs candidateKeys, foreignKeys;
    if (keys) candidateKeys.Add(std::make_unique<TNvxCandidateKeyDef>("PK", true, "Col2"));
    try {
      NvxBuildTableHeader(header, TNvxHeaderWriteOptions{}, candidateKeys, foreignKeys);
      return 0;
    } catch (const ENvxEngine& e) {
      return static_cast<int>(e.Code());
    }
  };
  EXPECT_EQ(codeOf(FullHeader(3), true), 117);
  // Each case starts from a new FullHeader, so it contains a single thing that the level cannot
  // hold, and the code 117 has only one possible cause.
  TNvxTableHeader header = FullHeader(3);
  header.Constraints.push_back({"C", u"x", u""});
  EXPECT_EQ(codeOf(header, false), 117);
  header = FullHeader(3);
  header.CollationName = "DEUX";
  EXPECT_EQ(codeOf(header, false), 117);
  header = FullHeader(2);
  // Added columns are laid out again before building, so the header is consistent and is refused
  // for the column itself: first for its type, then for a string of 300 characters at level 2.
  header.Columns.push_back(MakeColumn("L", ctLongInt, 3));
  nvxtest::Lay(header);
  EXPECT_EQ(codeOf(header, false), 117);
  header = FullHeader(2);
  header.Columns.push_back(MakeColumn("S", ctString, 2, 300));
  nvxtest::Lay(header);
  EXPECT_EQ(codeOf(header, false), 117);
  header = FullHeader(3);
  header.Columns[0].Calculation = std::u16string(256, u'1');
  EXPECT_EQ(codeOf(header, false), 117);
}

TEST(NvxDataFile, OutdatedMemoColumn) {
  TNvxTableHeader header;
  header.Level = 2;
  header.Columns = {MakeColumn("Notiz", ctMemo, 2)};
  nvxtest::Lay(header);
  Bytes bytes = BuildBytes(header, u"");
  // At level 2 the index block ends at 14 + 677 = 691, and the byte in question is number 43 of
  // the first column's entry, so it lies at 734. Checking that it holds 3 first makes sure that
  // the right byte is patched.
  const size_t sizeByte = static_cast<size_t>(NvxIndexBlockOffset(2) + NvxIndexBlockSize(2) + 43);
  EXPECT_EQ(bytes[sizeByte], 3);
  bytes[sizeByte] = 2; // a memo of an older form
  EXPECT_EQ(ReadError(bytes), 124);
}

TEST(NvxDataFile, RecordKeyDisplayDescription) {
  TTableDefinition columns = {MakeColumn("Nr", ctRecordId, 5), MakeColumn("Name, Vorname", ctString, 5, 30),
                              MakeColumn("Ort", ctString, 5, 20, true)};
  // Names are found without regard to case, a name with a comma has to be quoted, and a name that
  // no column has, such as fehlt, is passed over without an error.
  const TNvxIdDisplayDesc desc = NvxIdDisplayDescFromNames(columns, u"ort, \"name, vorname\", fehlt");
  // Each entry takes 5 bytes: column number and field size as words with the low byte first, then
  // the type. Ort is column 3 with 20 + 1 length byte + 1 null byte = 22; the name is column 2
  // with 30 + 1 = 31, as it is not nullable.
  EXPECT_EQ(Bytes(desc.begin(), desc.begin() + 10), (Bytes{3, 0, 22, 0, ctString, 2, 0, 31, 0, ctString}));
  EXPECT_TRUE(std::all_of(desc.begin() + 10, desc.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(NvxIdDisplayNames(columns, desc), u"Ort,\"Name, Vorname\"");
  // Names made from a description lead back to the same description, so the quoting on the way out
  // matches the parsing on the way in.
  EXPECT_EQ(NvxIdDisplayDescFromNames(columns, NvxIdDisplayNames(columns, desc)), desc);
}

TEST(NvxDataFile, LevelRules) {
  EXPECT_EQ(NvxTypeDefaultSize(ctFloat, 1), 6);
  EXPECT_EQ(NvxTypeDefaultSize(ctFloat, 2), 8);
  EXPECT_EQ(NvxTypeDefaultSize(ctString, 5), 512);
  EXPECT_EQ(NvxTypeDefaultSize(ctGuid, 5), 16);
  EXPECT_EQ(NvxTypeDefaultSize(ctRelation, 5), 0);
  EXPECT_FALSE(NvxTypeAllowsNullFlag(ctRecordId, 5));
  EXPECT_FALSE(NvxTypeAllowsNullFlag(ctChar, 3));
  EXPECT_TRUE(NvxTypeAllowsNullFlag(ctChar, 4));
  // Allowing null and having a null byte are two questions: a date may be null, yet it gets no
  // extra byte for it, as the check after this one shows.
  EXPECT_TRUE(NvxTypeAllowsNullFlag(ctDate, 3));
  EXPECT_FALSE(NvxTypeGetsNullFlag(ctDate, 5));
  EXPECT_TRUE(NvxTypeGetsNullFlag(ctSmallInt, 1));
  EXPECT_EQ(NvxTypeMinLevel(ctHugeInt), 3);

  // Nullable string of 255 characters: 257 bytes; of 256: 259; WideString of 80: 163.
  EXPECT_EQ(MakeColumn("S", ctString, 5, 255, true).FieldSize(), 257);
  // Up to 255 characters one length byte is enough: 255 + 1 + 1 null byte = 257. From 256 on the
  // length takes two: 256 + 2 + 1 = 259, or 258 without the null byte. A wide string uses two
  // bytes per character: 80 * 2 + 2 + 1 = 163.
  EXPECT_EQ(MakeColumn("S", ctString, 5, 256, true).FieldSize(), 259);
  EXPECT_EQ(MakeColumn("S", ctString, 5, 256, false).FieldSize(), 258);
  EXPECT_EQ(MakeColumn("W", ctWideString, 5, 80, true).FieldSize(), 163);
  // A relation has no bytes in the record: its size is 0, so the field that stores the size less
  // one holds -1.
  EXPECT_EQ(MakeColumn("R", ctRelation, 5).SizeLessOne, -1);
  EXPECT_EQ(MakeColumn("T", ctTime, 5, 2).FieldSize(), 2);
  EXPECT_EQ(MakeColumn("T", ctTime, 5, 4, true).FieldSize(), 5);

  // Old-form flags: bit 3 means nullable; types that never get the byte are
  // nullable anyway; RecordId and Link move bit 3 to bit 6, and back.
  EXPECT_EQ(NvxFlagsFromOldForm(0x08, ctSmallInt, 3), 0x28);
  EXPECT_EQ(NvxFlagsFromOldForm(0x00, ctDate, 3), 0x20);
  EXPECT_EQ(NvxFlagsFromOldForm(0x00, ctSmallInt, 3), 0x00);
  EXPECT_EQ(NvxFlagsFromOldForm(0x08, ctLink, 3), 0x60);
  // Bit 0 stays, 0x08 moves to 0x40 and 0x20 is added, which gives 0x61. On the way back 0x20 is
  // dropped and 0x40 becomes 0x08 again, which gives 0x09.
  EXPECT_EQ(NvxFlagsFromOldForm(0x09, ctRecordId, 2), 0x61);
  EXPECT_EQ(NvxFlagsToOldForm(0x61), 0x09);
  EXPECT_EQ(NvxFlagsToOldForm(0x28), 0x08);
}
