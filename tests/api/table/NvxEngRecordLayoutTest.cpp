// Every fixed record of the interface against its layout computed with
// python3 struct at build time (tests/api/table/record_layouts.py): the
// size, each field's offset and size as our constants say them, and the
// bytes our writers put there.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/session/NvxEngSessionSettings.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "storage/NvxRelationColumns.h"

#ifdef NVX_API_RECORD_LAYOUTS

namespace {

// Reads reference layouts from the text file that NVX_API_RECORD_LAYOUTS names and holds the
// record types against them. A test fills a record with recognisable values, BytesOf writes it
// over a known background, and ExpectLayout compares size, number of fields and, for each field,
// offset, size and first byte. That byte is looked up at the reference's offset, so a writer that
// disagrees with its own constants fails as well. The tests share no state, as the reference is
// read again for each record. Two tests also read bytes back, to cover cut texts and lists that
// the first byte alone can't show.
struct TField {
  size_t Offset;
  size_t Size;
};

// "Record Field" to offset and size; "Record *" to the record's size.
std::map<std::string, TField> ReferenceLayouts() {
  // A file that can't be opened makes the first extraction fail, so the map comes back empty;
  // ExpectLayout stops on that and prints the path.
  std::ifstream file(NVX_API_RECORD_LAYOUTS);
  std::map<std::string, TField> layouts;
  std::string record, field;
  // An entry is four tokens parted by white space: "Rec Field 4 2" becomes the key "Rec Field"
  // with offset 4 and size 2. Reading ends at the first entry whose numbers don't parse, and a
  // repeated key keeps its last entry.
  TField entry{};
  while (file >> record >> field >> entry.Offset >> entry.Size) layouts[record + " " + field] = entry;
  return layouts;
}

// One field as our code places it, and the first byte our writer puts there.
struct TOurField {
  // The field's name alone; ExpectLayout puts the record's name and a space before it to get the
  // reference key.
  std::string Key;
  TField Field;
  // For a number wider than a byte this is its lowest byte, since the records are little-endian:
  // 1234 is 0x04D2, so 0xD2 comes first.
  uint8_t FirstByte;
};

// The buffer starts as 0xEE, a value no test expects as a first byte. A field the writer leaves
// out therefore shows up, even where the expected byte is 0.
template <class TRecord>
std::vector<uint8_t> BytesOf(const TRecord& Record) {
  std::vector<uint8_t> bytes(TRecord::kSize, 0xEE);
  Record.WriteTo(std::span<uint8_t, TRecord::kSize>(bytes.data(), TRecord::kSize));
  return bytes;
}

// The ASSERT macros need a void function and leave only this helper, so a calling test still goes
// on to its next record.
void ExpectLayout(const std::string& Record, size_t Size, const std::vector<uint8_t>& Bytes,
                  const std::vector<TOurField>& Fields) {
  const std::map<std::string, TField> reference = ReferenceLayouts();
  ASSERT_FALSE(reference.empty()) << NVX_API_RECORD_LAYOUTS;
  // Must come before the calls of at() below, which would throw on a record the reference doesn't
  // have.
  ASSERT_TRUE(reference.count(Record + " *")) << Record;
  EXPECT_EQ(Size, reference.at(Record + " *").Size) << Record;
  EXPECT_EQ(Bytes.size(), Size) << Record;
  size_t referenced = 0;
  // The prefix ends in a space, so a record whose name merely begins with this one isn't counted.
  // The "*" entry is the record's size and no field.
  for (const auto& [key, field] : reference)
    if (key.rfind(Record + " ", 0) == 0 && key != Record + " *") ++referenced;
  // The loop below finds names that the reference lacks; this count finds the opposite, a
  // reference field that the test forgot to list.
  EXPECT_EQ(Fields.size(), referenced) << Record << ": every field of the reference is checked";
  for (const TOurField& ours : Fields) {
    const std::string key = Record + " " + ours.Key;
    ASSERT_TRUE(reference.count(key)) << key;
    EXPECT_EQ(ours.Field.Offset, reference.at(key).Offset) << key;
    EXPECT_EQ(ours.Field.Size, reference.at(key).Size) << key;
    // Takes the reference's offset and not ours, so the constants and the writer are tested apart
    // from each other.
    EXPECT_EQ(Bytes.at(reference.at(key).Offset), ours.FirstByte) << key;
  }
}

// The nine fields get nine different first bytes, so two fields exchanged by the writer can't pass
// by chance.
TEST(RecordLayouts, ColumnInfo) {
  using R = TNvxColumnInfoRec;
  R r;
  r.SourceColumn = 3;
  r.Name = "N";
  r.Attributes = 0x21;
  r.Formula = "F";
  r.Detail = "D";
  r.Type = 18;
  r.Size = 40;
  r.Offset = 9;
  r.FieldSize = 81;
  ExpectLayout("TNvxColumnInfoRec", R::kSize, BytesOf(r),
               {{"SourceColumn", {R::kSourceColumnOffset, 2}, 3},
                {"Name", {R::kNameOffset, R::kNameField}, 'N'},
                {"Attributes", {R::kAttributesOffset, 1}, 0x21},
                {"Formula", {R::kFormulaOffset, R::kTextField}, 'F'},
                {"Detail", {R::kDetailOffset, R::kTextField}, 'D'},
                {"Type", {R::kTypeOffset, 2}, 18},
                {"Size", {R::kSizeOffset, 4}, 40},
                {"Offset", {R::kOffsetOffset, 2}, 9},
                {"FieldSize", {R::kFieldSizeOffset, 2}, 81}});
}

TEST(RecordLayouts, KeyCheckAndForeignKeyDefinitions) {
  {
    using R = TNvxKeySpec;
    const R r{true, "K", "C"};
    ExpectLayout("TNvxKeySpec", R::kSize, BytesOf(r),
                 {{"Primary", {R::kPrimaryOffset, 1}, 1},
                  {"Name", {R::kNameOffset, R::kNameField}, 'K'},
                  {"Columns", {R::kColumnsOffset, R::kColumnsField}, 'C'}});
  }
  {
    using R = TNvxCheckSpec;
    // The condition is UTF-16, so its size is twice kConditionChars, and 'W' is the low byte of
    // its first unit.
    const R r{"N", u"W"};
    ExpectLayout("TNvxCheckSpec", R::kSize, BytesOf(r),
                 {{"Name", {R::kNameOffset, R::kNameField}, 'N'},
                  {"Condition", {R::kConditionOffset, 2 * R::kConditionChars}, 'W'}});
  }
  {
    using R = TNvxIntegrityRuleSpec;
    // Six values fill seven fields: the one update action, 3, is expected in both UpdateActionRead
    // and UpdateAction.
    const R r{"N", "P", "Q", "C", 3, 5};
    ExpectLayout("TNvxIntegrityRuleSpec", R::kSize, BytesOf(r),
                 {{"Name", {R::kNameOffset, R::kNameField}, 'N'},
                  {"ParentTable", {R::kParentTableOffset, R::kParentTableField}, 'P'},
                  {"ParentColumns", {R::kParentColumnsOffset, R::kColumnsField}, 'Q'},
                  {"ChildColumns", {R::kChildColumnsOffset, R::kColumnsField}, 'C'},
                  {"UpdateActionRead", {R::kUpdateActionReadOffset, 2}, 3},
                  {"UpdateAction", {R::kUpdateActionOffset, 2}, 3},
                  {"DeleteAction", {R::kDeleteActionOffset, 2}, 5}});
  }
}

TEST(RecordLayouts, TablePropertiesAndInformation) {
  {
    using R = TNvxTableSpec;
    const R r{"T", 4, "DE", 6, 1234};
    ExpectLayout("TNvxTableSpec", R::kSize, BytesOf(r),
                 {{"Name", {R::kNameOffset, R::kNameField}, 'T'},
                  {"Level", {R::kLevelOffset, 2}, 4},
                  {"LanguageDriver", {R::kLanguageDriverOffset, R::kLanguageDriverField}, 'D'},
                  {"Encryption", {R::kEncryptionOffset, 1}, 6},
                  {"Capacity", {R::kCapacityOffset, 4}, 1234 & 0xFF}});
  }
  {
    using R = TNvxTableInfoRec;
    // 40000 is 0x9C40, so the first byte is 0x40. BlobIntact is 0 on purpose: only a writer that
    // really stores the zero replaces the 0xEE.
    const R r{40000, 7, 99, 11, 13, 1, 0};
    ExpectLayout("TNvxTableInfoRec", R::kSize, BytesOf(r),
                 {{"RecordCount", {R::kRecordCountOffset, 4}, 40000 & 0xFF},
                  {"ColumnCount", {R::kColumnCountOffset, 2}, 7},
                  {"RecordSize", {R::kRecordSizeOffset, 2}, 99},
                  {"DataKb", {R::kDataKbOffset, 4}, 11},
                  {"TotalKb", {R::kTotalKbOffset, 4}, 13},
                  {"State", {R::kStateOffset, 1}, 1},
                  {"BlobIntact", {R::kBlobIntactOffset, 1}, 0}});
  }
  {
    using R = TNvxIndexInfoRec;
    // 65535 * 7 is 458745 or 0x6FFF9, which gives 0xF9 as the first of the eight bytes.
    const R r{"I", 12, 2, 3, 65535LL * 7, 4};
    ExpectLayout("TNvxIndexInfoRec", R::kSize, BytesOf(r),
                 {{"Name", {R::kNameOffset, R::kNameField}, 'I'},
                  {"KeyLength", {R::kKeyLengthOffset, 2}, 12},
                  {"Figure1", {R::kFigure1Offset, 2}, 2},
                  {"Figure2", {R::kFigure2Offset, 2}, 3},
                  {"Capacity", {R::kCapacityOffset, 8}, (65535 * 7) & 0xFF},
                  {"Figure3", {R::kFigure3Offset, 4}, 4}});
  }
}

TEST(RecordLayouts, SessionSettings) {
  using R = TNvxSessionSettings;
  // HostText1 and HostText2 share one size constant; the letters 'A' and 'B' tell them apart.
  const R r{"A", "P", 77, "C", "B"};
  ExpectLayout("TNvxSessionSettings", R::kSize, BytesOf(r),
               {{"HostText1", {R::kHostText1Offset, R::kHostTextField}, 'A'},
                {"PrivateDir", {R::kPrivateDirOffset, R::kPrivateDirField}, 'P'},
                {"ConnectionNumber", {R::kConnectionNumberOffset, 4}, 77},
                {"ConnectionName", {R::kConnectionNameOffset, R::kConnectionNameField}, 'C'},
                {"HostText2", {R::kHostText2Offset, R::kHostTextField}, 'B'}});
}

TEST(RecordLayouts, TextsAreCutToTheirFieldAndReadBack) {
  // Both texts are longer than their fields: 60 characters come back as 40, and 300 UTF-16 units
  // as 255.
  TNvxCheckSpec check{std::string(60, 'n'), std::u16string(300, u'w')};
  const std::vector<uint8_t> bytes = BytesOf(check);
  // 556 is kSize written out. A span of fixed extent needs exactly that count, so the number has
  // to change together with the record.
  const TNvxCheckSpec read = TNvxCheckSpec::ReadFrom(std::span<const uint8_t, TNvxCheckSpec::kSize>(bytes.data(), 556));
  EXPECT_EQ(read.Name, std::string(40, 'n'));
  EXPECT_EQ(read.Condition, std::u16string(255, u'w'));
}

TEST(RecordLayouts, FulltextIndexAndSearch) {
  {
    using R = TNvxFulltextIndexRec;
    const R r{"N", "D", "W"};
    ExpectLayout("TNvxFulltextIndexRec", R::kSize, BytesOf(r),
                 {{"Name", {R::kNameOffset, R::kNameField}, 'N'},
                  {"Definition", {R::kDefinitionOffset, R::kDefinitionField}, 'D'},
                  {"Dictionary", {R::kDictionaryOffset, R::kDictionaryField}, 'W'}});
  }
  {
    using R = TNvxFulltextSearchRec;
    const R r{u"K", {u"T", u"U"}, u"S", u"_", u"F", 7};
    // Kept in a variable because the checks after ExpectLayout look inside the Tables field, past
    // its first byte.
    const std::vector<uint8_t> bytes = BytesOf(r);
    ExpectLayout("TNvxFulltextSearchRec", R::kSize, bytes,
                 {{"KeywordColumn", {R::kKeywordColumnOffset, R::kKeywordColumnField}, 'K'},
                  {"Tables", {R::kTablesOffset, R::kTablesField}, 'T'},
                  {"SearchText", {R::kSearchTextOffset, R::kSearchTextField}, 'S'},
                  {"WordChars", {R::kWordCharsOffset, R::kWordCharsField}, '_'},
                  {"Further", {R::kFurtherOffset, R::kFurtherField}, 'F'},
                  {"Value", {R::kValueOffset, 2}, 7}});
    // Each name is UTF-16 with its own NUL: 'T' takes bytes 0 and 1, the NUL bytes 2 and 3, so 'U'
    // stands at byte 4.
    EXPECT_EQ(bytes.at(R::kTablesOffset + 4), 'U') << "the second name follows the first one's NUL";
    EXPECT_EQ(R::ReadFrom(std::span<const uint8_t, R::kSize>(bytes.data(), R::kSize)).Tables,
              (std::vector<std::u16string>{u"T", u"U"}));
  }
}

TEST(RecordLayouts, RelationDefinition) {
  using R = TNvxRelationSpec;
  R r;
  r.Partner = u"P";
  r.Column = u"C";
  r.Columns = {u"A", u"B"};
  r.FirstText = u"F";
  r.SecondText = u"S";
  r.Flag = 1;
  r.ExtraColumn = u"X";
  r.FirstNumber = 9;
  r.SecondNumber = 8;
  // Options are single bytes, so the field's size equals their count; only the first, 7, is seen
  // by the layout check.
  r.Options = {7, 1, 0, 0, 0};
  r.Results = {6, 5, 4};
  const std::vector<uint8_t> bytes = BytesOf(r);
  ExpectLayout("TNvxRelationSpec", R::kSize, bytes,
               {{"Partner", {R::kPartnerOffset, R::kPartnerField}, 'P'},
                {"Column", {R::kColumnOffset, R::kColumnField}, 'C'},
                {"Columns", {R::kColumnListOffset, R::kColumnListField}, 'A'},
                {"FirstText", {R::kFirstTextOffset, R::kTextField}, 'F'},
                {"SecondText", {R::kSecondTextOffset, R::kTextField}, 'S'},
                {"Flag", {R::kFlagOffset, 1}, 1},
                {"ExtraColumn", {R::kExtraColumnOffset, R::kExtraColumnField}, 'X'},
                {"FirstNumber", {R::kFirstNumberOffset, 4}, 9},
                {"SecondNumber", {R::kSecondNumberOffset, 4}, 8},
                {"Options", {R::kOptionsOffset, R::kOptionCount}, 7},
                {"Results", {R::kResultsOffset, 4 * R::kResultCount}, 6}});
  // Results are four bytes each, so the third one begins at 2 * 4 = 8.
  EXPECT_EQ(bytes.at(R::kResultsOffset + 8), 4) << "the third result";
  // The layout check sees only the first column and the first result; reading the record back
  // covers the rest of both lists.
  const R back = R::ReadFrom(std::span<const uint8_t, R::kSize>(bytes.data(), R::kSize));
  EXPECT_EQ(back.Columns, r.Columns);
  EXPECT_EQ(back.Results, r.Results);
}

} // namespace

#endif
