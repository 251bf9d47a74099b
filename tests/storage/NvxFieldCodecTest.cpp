/*
 * Checks how field values are laid out in the bytes of a record and read back, for the column
 * types at format levels 1 to 5. Broad tests send sample values through WriteField and ReadField,
 * with sizes taken from column definitions; narrow ones call a single type's writer and reader and
 * compare exact bytes. Their braced argument gives the field's offset, size, level and whether it
 * is nullable. Writers take a null switch before the value, and readers return whether a value is
 * present and fill an output variable. Where a field has a null-flag byte, it is the last one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/Exception.h"
#include "storage/NvxFieldCodec.h"

using nvxtest::FieldValue;
using nvxtest::MakeColumn;

namespace {

using Bytes = std::vector<uint8_t>;
// Fills the bytes around a field, so that a write outside the field shows up as a changed byte.
constexpr uint8_t kGuard = 0xCC;
constexpr int32_t kAt = 3; // an odd offset: fields are not aligned

// The caller must keep from + count within the vector.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

} // namespace

// ---- the facts of the types

// Every code from 0 to 21 but the two display pseudo-columns is a column type;
// each field holds its type's least form, the types from 16 on need level 3,
// and only the text types have a capacity in characters.
TEST(NvxFieldCodec, TypeFactsNameTheColumnTypesAndTheirForms) {
  // Codes 0 to 21 are 22 codes, less the two display pseudo-columns.
  EXPECT_EQ(nvxtest::ColumnTypes().size(), 20u);
  // Runs one code past either end, so the lookup must also answer for codes that are no type: not
  // a column, level 1 and no text.
  for (int16_t type = -1; type <= kNvxLastColumnType + 1; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const TNvxTypeFacts& facts = NvxTypeFacts(type);
    EXPECT_EQ(facts.IsColumn, type >= 0 && type <= kNvxLastColumnType && type != ctDirect && type != ctHLine);
    EXPECT_EQ(facts.MinLevel, type >= ctLongInt && type <= ctGuid ? 3 : 1);
    const bool text = type == ctChar || type == ctString || type == ctWideString;
    EXPECT_EQ(facts.Text != TNvxTextForm::None, text);
    // A relation takes no bytes in the record, so it is exempt from having a data size.
    if (facts.IsColumn && type != ctRelation) {
      EXPECT_GT(facts.DataBytes, 0);
    }
  }
  EXPECT_EQ(NvxTypeFacts(ctFloat).OemDataBytes, 6);
  EXPECT_EQ(NvxTypeFacts(ctGuid).DataBytes, 16);
  EXPECT_TRUE(NvxTypeFacts(ctLink).FlagIgnored);
}

// ---- every type at every level

// Each type the level allows, with and without null-flag byte: the value comes
// back equal, the codec touches only its field, and a null comes back absent.
TEST(NvxFieldCodec, EveryTypeAtEveryLevelRoundTrips) {
  for (int16_t level = 1; level <= 5; ++level) {
    for (int16_t type : nvxtest::ColumnTypes()) {
      if (NvxTypeMinLevel(type) > level) continue;
      for (bool nullable : {false, true}) {
        // 255 and 256 lie on either side of the change from a length byte to a 16-bit length. For
        // a time the length selects the stored form instead.
        for (int32_t length : {1, 4, 255, 256}) {
          // The other types run once per combination, at length 4, as further lengths are tried
          // only for the two string types and the time.
          if (length != 4 && type != ctString && type != ctWideString && type != ctTime) continue;
          if (type == ctTime && length > 4) continue;
          SCOPED_TRACE(testing::Message() << "level " << level << " type " << type << " nullable " << nullable
                                          << " length " << length);
          const TColumnDefinition column = MakeColumn("C", type, level, length, nullable);
          const int32_t size = column.FieldSize();
          // Three guard bytes before the field, the field itself and three after it.
          Bytes buffer(static_cast<size_t>(kAt + size + 3), kGuard);
          const FieldValue value = nvxtest::SampleValue(column);
          nvxtest::WriteField(buffer.data(), kAt, column, level, false, value);

          FieldValue back;
          const bool present = nvxtest::ReadField(buffer.data(), kAt, column, level, back);
          // Checked after both the write and the read, so either one straying out of the field is
          // caught.
          EXPECT_EQ(Slice(buffer, 0, kAt), Bytes(kAt, kGuard));
          EXPECT_EQ(Slice(buffer, static_cast<size_t>(kAt + size), 3), Bytes(3, kGuard));
          // With a size of 0 there is no value to compare; the intact guard bytes are the whole
          // test.
          if (type == ctRelation) {
            EXPECT_EQ(size, 0);
            continue;
          }
          EXPECT_TRUE(present);
          EXPECT_EQ(back, value);
          if (column.HasNullFlag()) {
            EXPECT_EQ(buffer[static_cast<size_t>(kAt + size - 1)], 1);
            // The value is passed along with the null switch, and back still holds it from the
            // first read. The zero expected below therefore proves that the reader resets its
            // output.
            nvxtest::WriteField(buffer.data(), kAt, column, level, true, value);
            EXPECT_EQ(buffer[static_cast<size_t>(kAt + size - 1)], 0);
            EXPECT_FALSE(nvxtest::ReadField(buffer.data(), kAt, column, level, back));
            // The Char reader returns the stored character even for a null, so no zero value can
            // be expected.
            if (type != ctChar) {
              // Builds the zero of the same alternative that value holds, such as 0 or an empty
              // string. Variants with different alternatives never compare equal, so a plain
              // FieldValue{} would not do.
              const FieldValue zero = std::visit([](auto v) { return FieldValue(decltype(v){}); }, value);
              EXPECT_EQ(back, zero);
            }
          }
        }
      }
    }
  }
}

// A whole record: fields follow each other in column order without gaps.
TEST(NvxFieldCodec, RecordHoldsEveryColumnInOrder) {
  for (int16_t level : {1, 3, 5}) {
    TNvxTableHeader header;
    header.Level = level;
    for (int16_t type : nvxtest::ColumnTypes())
      if (NvxTypeMinLevel(type) <= level)
        header.Columns.push_back(MakeColumn("C" + std::to_string(type), type, level, 30, type % 2 == 0));
    // Must run once all columns are added and before the record is allocated: RecordSize and
    // FieldOffsets are used right after it.
    nvxtest::Lay(header);
    Bytes record(header.RecordSize, 0);
    for (size_t i = 0; i < header.Columns.size(); ++i)
      nvxtest::WriteField(record.data(), header.FieldOffsets[i], header.Columns[i], level, false,
                          nvxtest::SampleValue(header.Columns[i]));
    // Reading starts only when every field is written, so a field that overlaps its neighbour
    // would show as a damaged value.
    for (size_t i = 0; i < header.Columns.size(); ++i) {
      if (header.Columns[i].TypeCode == ctRelation) continue;
      FieldValue back;
      EXPECT_TRUE(nvxtest::ReadField(record.data(), header.FieldOffsets[i], header.Columns[i], level, back));
      EXPECT_EQ(back, nvxtest::SampleValue(header.Columns[i])) << "level " << level << " column " << i;
    }
  }
}

// ---- string forms

TEST(NvxFieldCodec, OneCharacterStringField) {
  // A one-byte field has no room for a length: the byte is the character itself, and 0 stands for
  // the empty string. Longer text is cut to its first character.
  Bytes field(1, 0xEE);
  NvxWriteStringField(field.data(), {0, 1, 5, false}, false, "");
  EXPECT_EQ(field[0], 0);
  std::string text = "stale";
  EXPECT_TRUE(NvxReadStringField(field.data(), {0, 1, 5, false}, text));
  EXPECT_EQ(text, "");
  NvxWriteStringField(field.data(), {0, 1, 5, false}, false, "abc");
  EXPECT_EQ(field[0], 'a');
  EXPECT_TRUE(NvxReadStringField(field.data(), {0, 1, 5, false}, text));
  EXPECT_EQ(text, "a");

  // With a null-flag byte: the character first, then the flag.
  Bytes flagged(2, 0);
  NvxWriteStringField(flagged.data(), {0, 2, 5, true}, false, "Q");
  EXPECT_EQ(flagged, (Bytes{'Q', 1}));
  EXPECT_TRUE(NvxReadStringField(flagged.data(), {0, 2, 5, true}, text));
  EXPECT_EQ(text, "Q");
}

TEST(NvxFieldCodec, StringLengthPrefixBySize) {
  // 255 characters: a length byte; 256: a 16-bit length. One more is cut.
  for (int32_t length : {255, 256}) {
    const TColumnDefinition column = MakeColumn("S", ctString, 5, length, false);
    EXPECT_EQ(NvxColumnMaxChars(column), length);
    Bytes field(static_cast<size_t>(column.FieldSize()), 0);
    // One character more than the column holds, so that the cut is tested together with the
    // prefix.
    const std::string text(static_cast<size_t>(length + 1), 'x');
    NvxWriteStringField(field.data(), {0, column.FieldSize(), 5, false}, false, text);
    if (length == 255)
      EXPECT_EQ(field[0], 255);
    else
      EXPECT_EQ(ThvMemory::ReadWord(field.data(), 0), 256);
    std::string back;
    NvxReadStringField(field.data(), {0, column.FieldSize(), 5, false}, back);
    EXPECT_EQ(back, text.substr(0, static_cast<size_t>(length)));
  }
  // A 257-byte field without null-flag byte has the 16-bit form and 255 characters.
  EXPECT_EQ(NvxStringFieldCapacity(257, false), 255);
  // The flag byte is taken off first: 257 - 1 leaves 256 bytes, which is one length byte and 255
  // characters. With 258 the remaining 257 bytes take the 16-bit form, and 257 - 2 is again 255.
  EXPECT_EQ(NvxStringFieldCapacity(257, true), 255);
  EXPECT_EQ(NvxStringFieldCapacity(258, true), 255);
  EXPECT_EQ(NvxStringFieldCapacity(256, false), 255);
}

// Bytes after the stored length are left as they were.
TEST(NvxFieldCodec, StringWriterLeavesTheRestOfTheField) {
  // The old bytes stay behind the new text, so only the stored length tells where the text ends.
  Bytes field(8, 'z');
  NvxWriteStringField(field.data(), {0, 8, 5, false}, false, "ab");
  EXPECT_EQ(field, (Bytes{2, 'a', 'b', 'z', 'z', 'z', 'z', 'z'}));
}

TEST(NvxFieldCodec, NullFieldsReadAbsentWithTheirZeroValue) {
  // Length and text are intact and only the last byte, the flag, is 0. The flag alone makes the
  // field null, and the reader must still clear text.
  Bytes field = {4, 'a', 'b', 'c', 'd', 0};
  std::string text = "x";
  EXPECT_FALSE(NvxReadStringField(field.data(), {0, 6, 5, true}, text));
  EXPECT_EQ(text, "");

  // Low byte first: 0x3039 is 12345, followed by a flag of 0.
  Bytes number = {0x39, 0x30, 0};
  int16_t small = 5;
  EXPECT_FALSE(NvxReadSmallIntField(number.data(), {0, 3, 5, true}, small));
  EXPECT_EQ(small, 0);
  // Any non-zero flag byte means present.
  number[2] = 7;
  EXPECT_TRUE(NvxReadSmallIntField(number.data(), {0, 3, 5, true}, small));
  EXPECT_EQ(small, 12345);

  // The Char reader gives the stored character even for null.
  Bytes ch = {'k', 0};
  char c = 0;
  EXPECT_FALSE(NvxReadCharField(ch.data(), {0, 2, 5, true}, c));
  EXPECT_EQ(c, 'k');
}

// Stored lengths and counts beyond the field are never followed.
TEST(NvxFieldCodec, DamagedLengthsStayInsideTheField) {
  // The length byte claims 200, but a 10-byte field has only 9 bytes after it, so 9 characters
  // come back.
  Bytes shortForm = {200, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  std::string text;
  NvxReadStringField(shortForm.data(), {0, 10, 5, false}, text);
  EXPECT_EQ(text, "abcdefghi");

  // 300 bytes mean the 16-bit form, so at most 298 characters follow the length. A stored 30000 is
  // reduced to that.
  Bytes longForm(300, 'y');
  ThvMemory::WriteWord(longForm.data(), 0, 30000);
  NvxReadStringField(longForm.data(), {0, 300, 5, false}, text);
  EXPECT_EQ(text.size(), 298u);
  ThvMemory::WriteWord(longForm.data(), 0, 0x9000); // negative as a signed length
  NvxReadStringField(longForm.data(), {0, 300, 5, false}, text);
  EXPECT_EQ(text, "");

  // A 16-bit length, five 2-byte units and the flag. The length counts units, not bytes, so 30000
  // is reduced to 5.
  Bytes wide(2 + 2 * 5 + 1, 0x41);
  wide.back() = 1;
  ThvMemory::WriteWord(wide.data(), 0, 30000);
  std::u16string units;
  EXPECT_TRUE(NvxReadWideStringField(wide.data(), {0, static_cast<int32_t>(wide.size()), 5, true}, units));
  EXPECT_EQ(units.size(), 5u);
  // As a signed length this is -1, which gives an empty string and not the full capacity.
  ThvMemory::WriteWord(wide.data(), 0, 0xFFFF);
  NvxReadWideStringField(wide.data(), {0, static_cast<int32_t>(wide.size()), 5, true}, units);
  EXPECT_EQ(units, u"");
}

TEST(NvxFieldCodec, WideStringIsCutToItsCapacity) {
  const TColumnDefinition column = MakeColumn("W", ctWideString, 5, 3, true);
  // The length takes 2 bytes, three units take 6 and the flag takes 1.
  EXPECT_EQ(column.FieldSize(), 2 + 6 + 1);
  Bytes field(static_cast<size_t>(column.FieldSize()), 0);
  NvxWriteWideStringField(field.data(), {0, column.FieldSize(), 5, true}, false, u"abcdef");
  std::u16string back;
  EXPECT_TRUE(NvxReadWideStringField(field.data(), {0, column.FieldSize(), 5, true}, back));
  EXPECT_EQ(back, u"abc");
  // The three units cut off would have run over the flag byte; it must still say present.
  EXPECT_EQ(field.back(), 1);
}

// ---- level 1

TEST(NvxFieldCodec, LevelOneKeepsTextInTheOemCodePage) {
  const std::string umlaut = "\xC4"; // A with diaeresis in code page 1252
  Bytes field(5, 0);
  NvxWriteStringField(field.data(), {0, 5, 1, false}, false, umlaut + "rger");
  // The byte 0xC4 is stored as 142, its OEM code. Five bytes hold a length and four characters, so
  // the final "r" is cut; reading converts 142 back to 0xC4.
  EXPECT_EQ(field, (Bytes{4, 142, 'r', 'g', 'e'}));
  std::string back;
  NvxReadStringField(field.data(), {0, 5, 1, false}, back);
  EXPECT_EQ(back, umlaut + "rge");

  Bytes ch(1, 0);
  NvxWriteCharField(ch.data(), {0, 1, 1, false}, false, '\xC4');
  EXPECT_EQ(ch[0], 142);
  char c = 0;
  NvxReadCharField(ch.data(), {0, 1, 1, false}, c);
  EXPECT_EQ(c, '\xC4');
  // The one-character form converts too.
  NvxWriteStringField(ch.data(), {0, 1, 1, false}, false, umlaut);
  EXPECT_EQ(ch[0], 142);
}

TEST(NvxFieldCodec, LevelOneFloatIsASixByteReal) {
  EXPECT_EQ(MakeColumn("F", ctFloat, 1).FieldSize(), 6);
  EXPECT_EQ(MakeColumn("F", ctFloat, 2).FieldSize(), 8);
  EXPECT_EQ(MakeColumn("F", ctFloat, 1, 2, true).FieldSize(), 7);

  // Eight bytes for a 6-byte field: the last two keep the guard value only if the writer does not
  // store a full double.
  Bytes field(8, kGuard);
  NvxWriteFloatField(field.data(), {0, 6, 1, false}, false, 1.5);
  EXPECT_EQ(field, (Bytes{0x81, 0, 0, 0, 0, 0x40, kGuard, kGuard})); // exponent 129, fraction .1
  double value = 0;
  EXPECT_TRUE(NvxReadFloatField(field.data(), {0, 6, 1, false}, value));
  EXPECT_EQ(value, 1.5);

  // A value the 6-byte real cannot hold is refused and the field kept.
  EXPECT_THROW(NvxWriteFloatField(field.data(), {0, 6, 1, false}, false, 1e300), platform::EConvertError);
  EXPECT_EQ(field[0], 0x81);
}

// ---- numbers and times

TEST(NvxFieldCodec, TimeFormsBySize) {
  // Times are counted in ticks of 100 nanoseconds, 600,000,000 to the minute. 13:45 is 825
  // minutes, and the product of 495,000,000,000 needs 64 bits.
  const int64_t quarterToTwo = (13 * 60 + 45) * int64_t{600'000'000};
  Bytes two(2, 0);
  // One tick short of the next minute: the writer must drop the remainder and not round up to 826.
  NvxWriteTimeField(two.data(), {0, 2, 5, false}, false, quarterToTwo + 599'999'999);
  EXPECT_EQ(ThvMemory::ReadWord(two.data(), 0), 825); // whole minutes
  int64_t ticks = 0;
  NvxReadTimeField(two.data(), {0, 2, 5, false}, ticks);
  EXPECT_EQ(ticks, quarterToTwo);

  Bytes four(5, 0);
  // 9,999 ticks are one short of a millisecond and are dropped: 825 minutes are 49,500,000 ms. The
  // field is 4 bytes of time and the flag.
  NvxWriteTimeField(four.data(), {0, 5, 5, true}, false, quarterToTwo + 9'999);
  EXPECT_EQ(ThvMemory::ReadInteger(four.data(), 0), 49'500'000); // whole milliseconds
  EXPECT_EQ(four[4], 1);

  Bytes eight(9, 0);
  // The 8-byte form keeps single ticks, so the extra one survives the round trip.
  NvxWriteTimeField(eight.data(), {0, 9, 5, true}, false, quarterToTwo + 1);
  EXPECT_TRUE(NvxReadTimeField(eight.data(), {0, 9, 5, true}, ticks));
  EXPECT_EQ(ticks, quarterToTwo + 1);

  // Declared lengths, not field sizes: 3 gives the 2-byte form, 4 and 8 give forms of their own
  // size.
  EXPECT_EQ(NvxTimeFieldBytes(3), 2);
  EXPECT_EQ(NvxTimeFieldBytes(4), 4);
  EXPECT_EQ(NvxTimeFieldBytes(8), 8);
}

TEST(NvxFieldCodec, TimeStampPresence) {
  Bytes field(8, 0);
  // Starts with non-zero halves, so the comparison below shows that the reader cleared them.
  TNvxTimeStampRec stamp{1, 1};
  // Without a flag byte, two zero halves are the only sign of an absent stamp.
  EXPECT_FALSE(NvxReadTimeStampField(field.data(), {0, 8, 5, false}, stamp));
  EXPECT_EQ(stamp, TNvxTimeStampRec{});
  // Sets only the second half, at offset 4. One non-zero half is enough to make the stamp present.
  ThvMemory::WriteInteger(field.data(), 4, 1);
  EXPECT_TRUE(NvxReadTimeStampField(field.data(), {0, 8, 5, false}, stamp));
  EXPECT_EQ(stamp, (TNvxTimeStampRec{0, 1}));
  // With a null-flag byte the byte decides: two zero halves are midnight of no date.
  Bytes flagged(9, 0);
  NvxWriteTimeStampField(flagged.data(), {0, 9, 5, true}, false, TNvxTimeStampRec{});
  EXPECT_TRUE(NvxReadTimeStampField(flagged.data(), {0, 9, 5, true}, stamp));
}

TEST(NvxFieldCodec, EnumByteZeroIsNoValue) {
  // The flag says present but the value byte is 0, which counts as no value. An enum field needs
  // both bytes non-zero, as the next two cases show.
  Bytes field = {0, 1};
  uint8_t value = 9;
  EXPECT_FALSE(NvxReadEnumField(field.data(), {0, 2, 5, true}, value));
  EXPECT_EQ(value, 0);
  field = {3, 0};
  EXPECT_FALSE(NvxReadEnumField(field.data(), {0, 2, 5, true}, value));
  field = {3, 1};
  EXPECT_TRUE(NvxReadEnumField(field.data(), {0, 2, 5, true}, value));
  EXPECT_EQ(value, 3);
}

TEST(NvxFieldCodec, LinkZeroIsNoLink) {
  Bytes field(4, 0xAA);
  // The field is nullable yet has just its 4 data bytes and no flag. A null is written as zero
  // over the old 0xAA bytes, and the 99 passed with it is ignored.
  NvxWriteLinkField(field.data(), {0, 4, 5, true}, true, 99);
  EXPECT_EQ(field, Bytes(4, 0));
  int32_t id = -1;
  EXPECT_FALSE(NvxReadLinkField(field.data(), {0, 4, 5, true}, id));
  // The same four zero bytes: the nullable setting of the call decides whether zero means no link
  // or the number 0.
  EXPECT_TRUE(NvxReadLinkField(field.data(), {0, 4, 5, false}, id)); // zero as a plain value
  NvxWriteLinkField(field.data(), {0, 4, 5, false}, false, 99);
  // Written as not nullable and read as nullable: both forms store the same bytes, so a non-zero
  // id reads alike either way.
  EXPECT_TRUE(NvxReadLinkField(field.data(), {0, 4, 5, true}, id));
  EXPECT_EQ(id, 99);
}

TEST(NvxFieldCodec, GuidInMemoryOrder) {
  const ThvGuid guid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  Bytes field(17, 0);
  NvxWriteGuidField(field.data(), {0, 17, 5, true}, false, guid);
  // The first three parts are stored low byte first, so 0x00112233 becomes 33 22 11 00. The last
  // eight bytes keep their order, and the flag follows.
  EXPECT_EQ(field, (Bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                          0xFF, 1}));
  // Only the flag is cleared and the 16 data bytes remain. back starts as the same guid, so the
  // zero guid expected must come from the reader.
  field[16] = 0;
  ThvGuid back = guid;
  EXPECT_FALSE(NvxReadGuidField(field.data(), {0, 17, 5, true}, back));
  EXPECT_EQ(back, ThvGuid{});
}
