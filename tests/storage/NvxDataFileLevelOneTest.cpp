// A level-1 table file put together byte by byte from the format's tables,
// with nothing of the header writer: no magic, names in code page 850, 6-byte
// reals, two columns of one name, a pseudo-column, and index names 6 and 7 in
// the companion file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Assembler {
public:
  Bytes bytes;

  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
  }
  void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // A short text n: length byte, the text, zeros up to n.
  void ShortText(size_t n, const std::string& text) {
    U8(static_cast<uint8_t>(text.size()));
    for (size_t i = 0; i < n; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  // A 46-byte column record of levels 1 and 2.
  void Column(const std::string& nameArea, uint8_t sizeLessOne, uint8_t precision, uint8_t type, uint8_t oldFlags,
              const Bytes& linkAttributes = {}) {
    const size_t start = bytes.size();
    U8(1);                                    // mark
    U8(static_cast<uint8_t>(start % 251)); // ordinal
    ShortText(nameArea.size() <= 35 && !linkAttributes.empty() ? 35 : 40, nameArea);
    if (!linkAttributes.empty()) Raw(linkAttributes);
    while (bytes.size() < start + 43) U8(0);
    U8(sizeLessOne);
    U8(precision);
    U8(static_cast<uint8_t>((oldFlags << 4) | type));
  }
};

constexpr int32_t kRecordSize = 21 + 3 + 6 + 11 + 4 + 1 + 2 + 4;

// Code page 850: Ü 0x9A, ü 0x81, ß 0xE1. Code page 1252: Ü 0xDC, ü 0xFC, ß 0xDF.
Bytes LevelOneFile(bool secondRecordCut = false) {
  Assembler a;
  a.I32(2);           // record count: no magic, so level 1
  a.U16(kRecordSize); // record size
  a.U16(0x8000 | 9);  // column count; the top bit is not part of it
  // Index-name block (67 bytes): count 7 (the high bits of its low byte do not count), 5 names.
  a.U16(0x0017);
  for (const char* name : {"K\x9ANDEN.IND", "KUNDEN.IN1", "KUNDEN.IN2", "KUNDEN.IN3", "KUNDEN.IN4"})
    a.ShortText(12, name);

  a.Column("Name", 20, 20, 1, 0x1);                            // string(20), with a calculation
  a.Column("Name", 2, 2, 2, 0x8);                              // SmallInt with null-flag byte
  a.Column("Preis", 5, 0xF2, 3, 0x2);                          // Float, 2 digits, value range
  a.Column("Stra\xE1" "e__", 10, 10, 1, 0);                    // string(10); trailing "_" go
  a.Column("", 0, 0, 15, 0);                                   // <HLine>: dropped
  a.Column("Kunde(@)", 3, 1, 10, 0, {7, 8, 9, 0x34, 0x12});    // Link to the table itself
  a.Column("Farbe", 0, 2, 8, 0);                               // Enum of 2 values
  a.Column("Zeit", 1, 5, 13, 0);                               // Time, 2 bytes
  a.Column("Nr", 3, 10, 9, 0);                                 // RecordId
  a.Column("", 3, 2, 16 & 0x0F, 0);                            // (never read: count says 9)
  a.bytes.resize(a.bytes.size() - 46);

  std::string field = "GEHEIM"; // protection field, reversed and complemented
  std::string scrambled(field.rbegin(), field.rend());
  for (char& c : scrambled) c = static_cast<char>(255 - static_cast<uint8_t>(c));
  a.ShortText(10, scrambled);
  a.ShortText(20, "rot");        // enumeration values of Farbe
  a.ShortText(20, "gr\x81n");
  a.ShortText(255, "Gro\xE1(Name)"); // the calculation of the first column
  a.Raw({0x80, 0, 0, 0, 0, 0});      // range of Preis: 0.5
  a.Raw({0x87, 0, 0, 0, 0x80, 0x47}); // 99.75
  Bytes desc(50, 0);                  // record-key display: column 1, 21 bytes, string
  desc[0] = 1;
  desc[2] = 21;
  desc[4] = 1;
  a.Raw(desc);
  a.I32(77); // auto-number counter

  for (int record = 0; record < 2; ++record) {
    a.ShortText(20, "M\x81ller");                  // Name
    a.U16(static_cast<uint16_t>(-300));            // Name_2
    a.U8(1);
    a.Raw({0x84, 0, 0, 0, 0, 0x48});               // 12.5
    a.ShortText(10, "Stra\xE1" "e");
    a.I32(5);                                      // Kunde
    a.U8(2);                                       // Farbe
    a.U16(825);                                    // 13:45
    a.I32(record + 1);                             // Nr
  }
  if (secondRecordCut) a.bytes.pop_back();
  return a.bytes;
}

Bytes Companion() {
  Assembler a;
  a.ShortText(12, "KUNDEN.IN5");
  a.ShortText(12, "\x9A" "BER.IND");
  a.bytes.resize(130, 0);
  return a.bytes;
}

} // namespace

TEST(NvxDataFileLevelOne, HandBuiltFileReads) {
  const Bytes file = LevelOneFile();
  nvxtest::ReadBack back;
  nvxtest::ReadBytes(file, u"geheim", back, "daten\\Bestand.dat", Companion());
  const TNvxTableHeader& h = back.Header;
  EXPECT_EQ(h.Level, 1);
  EXPECT_EQ(h.Kind, temProtection);
  EXPECT_EQ(h.RecordCount, 2);
  EXPECT_EQ(h.RecordSize, kRecordSize);
  EXPECT_EQ(h.Capacity, kNvxDefaultCapacity);
  EXPECT_EQ(h.HeaderSize, static_cast<int64_t>(file.size()) - 2 * kRecordSize);
  EXPECT_EQ(h.Counter, 77);
  EXPECT_EQ(h.CounterOffset(), h.HeaderSize - 4);
  EXPECT_EQ(h.IndexNames, (std::vector<std::string>{"K\xDCNDEN.IND", "KUNDEN.IN1", "KUNDEN.IN2", "KUNDEN.IN3",
                                                    "KUNDEN.IN4", "KUNDEN.IN5", "\xDC" "BER.IND"}));

  struct Expected {
    const char* name;
    int16_t type;
    int16_t sizeLessOne;
    int16_t precision;
    int32_t flags;
  } expected[] = {
      {"Name", ctString, 20, 20, 0x01},    {"Name_2", ctSmallInt, 2, 2, 0x28}, {"Preis", ctFloat, 5, 2, 0x02},
      {"Stra\xDF" "e", ctString, 10, 10, 0}, {"Kunde", ctLink, 3, 1, 0x20},     {"Farbe", ctEnum, 0, 2, 0x20},
      {"Zeit", ctTime, 1, 2, 0},           {"Nr", ctRecordId, 3, 10, 0},
  };
  ASSERT_EQ(h.Columns.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(h.Columns[i].Name, expected[i].name);
    EXPECT_EQ(h.Columns[i].TypeCode, expected[i].type);
    EXPECT_EQ(h.Columns[i].SizeLessOne, expected[i].sizeLessOne);
    EXPECT_EQ(h.Columns[i].Precision, expected[i].precision);
    EXPECT_EQ(h.Columns[i].Flags, expected[i].flags);
  }
  EXPECT_EQ(h.Columns[0].Calculation, u"Gro\u00DF(Name)");
  EXPECT_EQ(h.Columns[4].LinkTarget, "Bestand");
  EXPECT_EQ(h.Columns[4].LinkAttributes, (std::array<int16_t, 4>{7, 8, 9, 0x1234}));
  EXPECT_EQ(h.Columns[5].EnumValues, u"rot\ngr\u00FCn");
  ASSERT_EQ(h.Ranges.size(), 1u);
  EXPECT_EQ(h.Ranges[0].ColumnNo, 3);
  EXPECT_EQ(h.Ranges[0].Minimum, 0.5);
  EXPECT_EQ(h.Ranges[0].Maximum, 99.75);
  EXPECT_EQ(h.IdDisplayDesc[0], 1);
  EXPECT_EQ(h.IdDisplayDesc[2], 21);
  EXPECT_EQ(h.FieldOffsets, (std::vector<int16_t>{0, 21, 24, 30, 41, 45, 46, 48}));

  // The first record through the field codec.
  const uint8_t* record = file.data() + h.HeaderSize;
  std::string text;
  EXPECT_TRUE(NvxReadStringField(record, {0, 21, 1, false}, text));
  EXPECT_EQ(text, "M\xFCller");
  int16_t small = 0;
  EXPECT_TRUE(NvxReadSmallIntField(record, {21, 3, 1, true}, small));
  EXPECT_EQ(small, -300);
  double price = 0;
  EXPECT_TRUE(NvxReadFloatField(record, {24, 6, 1, false}, price));
  EXPECT_EQ(price, 12.5);
  int64_t ticks = 0;
  NvxReadTimeField(record, {46, 2, 1, false}, ticks);
  EXPECT_EQ(ticks, 825 * int64_t{600'000'000});
}

TEST(NvxDataFileLevelOne, WithoutItsCompanionTheIndexListStopsAtFive) {
  nvxtest::ReadBack back;
  nvxtest::ReadBytes(LevelOneFile(), u"geheim", back, "Bestand.dat", std::nullopt);
  EXPECT_EQ(back.Header.IndexNames.size(), 5u);
}

TEST(NvxDataFileLevelOne, ProtectionAndRecordCount) {
  std::u16string description;
  EXPECT_EQ(nvxtest::ReadError(LevelOneFile(), u"falsch", &description), 38);
  EXPECT_EQ(description, kNvxWrongPasswordOrDamaged);
  // Any case of the password: the field holds it upper-cased.
  EXPECT_EQ(nvxtest::ReadError(LevelOneFile(), u"GeHeIm"), 0);

  // A file that holds less than its count says is read with what it holds.
  nvxtest::ReadBack back;
  nvxtest::ReadBytes(LevelOneFile(true), u"geheim", back);
  EXPECT_EQ(back.Header.StoredRecordCount, 2);
  EXPECT_EQ(back.Header.RecordCount, 1);
}

// The writer gives the same bytes for the same table.
TEST(NvxDataFileLevelOne, WriterReproducesTheHeader) {
  const Bytes file = LevelOneFile();
  nvxtest::ReadBack back;
  nvxtest::ReadBytes(file, u"geheim", back, "Bestand.dat", Companion());
  TNvxTableHeader header = back.Header;
  header.Columns[1].Name = "Name"; // as stored
  header.Columns[3].Name = "Stra\xDF" "e__";
  header.Columns[4].LinkTarget = "@";
  TNvxHeaderWriteOptions options;
  options.Password = u"geheim";
  TNvxHeaderImage image = NvxBuildTableHeader(header, options, back.CandidateKeys, back.ForeignKeys);
  Bytes expected(file.begin(), file.begin() + back.Header.HeaderSize);
  // The writer leaves out the pseudo-column (46 bytes after the fourth column)
  // and stores the counts without their extra bits.
  const size_t columns = 8 + 67;
  expected.erase(expected.begin() + static_cast<ptrdiff_t>(columns + 4 * 46),
                 expected.begin() + static_cast<ptrdiff_t>(columns + 5 * 46));
  ThvMemory::WriteWord(expected.data(), 6, 8);
  ThvMemory::WriteWord(expected.data(), 8, 7);
  EXPECT_EQ(image.Bytes, expected);
  EXPECT_EQ(image.Companion, Companion());
}
