// Column definitions: sizes and capacities by type, the definitions made for
// a type code, the stream form, and the 568-byte column info record.

#include <gtest/gtest.h>

#include <array>
#include <typeinfo>

#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationCalculations.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

using nvxtest::kNullable;
using nvxtest::RelationTest;

// ---- sizes and capacities

TEST(ColumnDefSizeTest, StringAndWideStringFieldsHoldTheirLength) {
  struct Case {
    int16_t type;
    int32_t length;
    int32_t flags;
    int16_t size;
    int32_t maxLength;
  };
  // A string field is a length prefix, the characters and, if nullable, one flag byte. Up to 255
  // characters the prefix is one byte, above that two: 1 + 255 + 1 = 257, but 2 + 256 + 1 = 259.
  // Wide strings have a two-byte prefix and two bytes per character: 2 + 160 + 1 = 163. A char
  // column has no prefix.
  const Case cases[] = {
      {ctString, 255, kNullable, 257, 255}, {ctString, 255, 0, 256, 255},       {ctString, 256, kNullable, 259, 256},
      {ctString, 256, 0, 258, 256},         {ctString, 1, 0, 2, 1},             {ctWideString, 80, kNullable, 163, 80},
      {ctWideString, 80, 0, 162, 80},       {ctChar, 1, kNullable, 2, 1},       {ctChar, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    TNvxStringColumnDef def("S", c.length, c.flags, c.type);
    SCOPED_TRACE(std::string(NvxColumnTypeName(c.type)) + " " + std::to_string(c.length));
    EXPECT_EQ(def.Size, c.size);
    EXPECT_EQ(def.MaxLength(), c.maxLength);
  }
}

TEST(ColumnDefSizeTest, AFieldOf257BytesWithoutNullFlagHoldsWhatTheCodecReads) {
  TNvxStringColumnDef def("S", 255, 0, ctString);
  // The constructor gives 256 bytes for this length, with a one-byte prefix, so the size is set by
  // hand. 257 bytes without a flag byte are read as two bytes of length and 255 characters, not as
  // one byte and 256.
  def.Size = 257; // a 16-bit length: 255 characters
  EXPECT_EQ(def.MaxLength(), 255);
}

TEST(ColumnDefSizeTest, TimePrecisionFixesTheSize) {
  struct Case {
    int16_t given;
    int16_t precision;
    int16_t size;
  };
  // Precisions 1 and 2 take two bytes, 3 and 4 take four. The other values tried, 0, 5, 7 and -1,
  // fall back to precision 2 instead of being refused. A null flag adds one byte to either size.
  const Case cases[] = {{0, 2, 2}, {1, 1, 2}, {2, 2, 2}, {3, 3, 4}, {4, 4, 4}, {5, 2, 2}, {7, 2, 2}, {-1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TNvxTimeColumnDef plain("T", c.given, 0, ctTime);
    EXPECT_EQ(plain.Precision, c.precision);
    EXPECT_EQ(plain.Size, c.size);
    TNvxTimeColumnDef nullable("T", c.given, kNullable, ctTime);
    EXPECT_EQ(nullable.Size, c.size + 1);
  }
}

TEST(ColumnDefSizeTest, SetNullableAddsTheNullFlagByteOnlyWhereTheLevelHasOne) {
  TNvxColumnDef date("D", 0, ctDate);
  // A date can be nullable without a flag byte: SetNullable returns false, sets the nullable bit
  // alone and leaves the size at 4. Code that works out offsets must therefore go by Size and not
  // by the nullable bit.
  EXPECT_FALSE(date.SetNullable(true, 5));
  EXPECT_EQ(date.Flags, kNvxColNullable);
  EXPECT_EQ(date.Size, 4);

  // The same char column at two levels: at level 3 no flag byte is added and the size stays 1, at
  // level 4 it grows to 2.
  TNvxStringColumnDef oldChar("C", 1, 0, ctChar);
  EXPECT_FALSE(oldChar.SetNullable(true, 3));
  EXPECT_EQ(oldChar.Size, 1);

  TNvxStringColumnDef newChar("C", 1, 0, ctChar);
  EXPECT_TRUE(newChar.SetNullable(true, 4));
  EXPECT_EQ(newChar.Flags, kNullable);
  EXPECT_EQ(newChar.Size, 2);
  EXPECT_TRUE(newChar.SetNullable(true, 4)); // a second time changes nothing
  EXPECT_EQ(newChar.Size, 2);
  // The result is true here as well, although the flag byte is taken away, so it does not tell
  // whether the column is nullable now. Size goes back from 2 to 1.
  EXPECT_TRUE(newChar.SetNullable(false, 4));
  EXPECT_EQ(newChar.Flags, 0);
  EXPECT_EQ(newChar.Size, 1);
}

TEST(ColumnDefTest, CalcKindFollowsTheFormulaFlags) {
  struct Case {
    bool calculation;
    int32_t flags;
    uint8_t kind;
  };
  // Without a calculation object the kind is none, whatever the flags say. With one, no
  // calculation flag means an initial value, the flag alone means evaluation on write, and
  // evaluate-on-post added to it moves the evaluation to the post.
  const Case cases[] = {{false, kNvxColCalculation, kNvxCalcNone},
                        {true, 0, kNvxCalcInitial},
                        {true, kNvxColCalculation | kNvxColEvaluateOnPost, kNvxCalcOnPost},
                        {true, kNvxColCalculation, kNvxCalcOnWrite}};
  nvxtest::TempDir dir;
  nvxtest::FakeRelationTables tables;
  nvxtest::FakeLanguage language(tables);
  TNvxServices services(1);
  for (const Case& c : cases) {
    TNvxColumnDef def("A", c.flags, ctLongInt);
    if (c.calculation) def.SetCalculation(TNvxCalculation::CreateOfKind(kNvxNativeKind, services, u"B"));
    EXPECT_EQ(def.CalcKind(), c.kind) << c.flags;
  }
}

TEST(ColumnDefTest, EnumOrdinalsByTextOrByControlCharacter) {
  TNvxEnumColumnDef def("Farbe", {"rot", "grün", "blau"}, 0, ctEnum);
  // Ordinals start at 1, and 0 means that no value matches. The comparison is exact, so "Grün"
  // does not find "grün".
  EXPECT_EQ(def.ValueOrdinal("grün"), 2);
  EXPECT_EQ(def.ValueOrdinal("Grün"), 0); // with case
  EXPECT_EQ(def.ValueOrdinal("gelb"), 0);
  // A single control character stands for its own code and skips the search. Code 3 happens to be
  // "blau", but code 12 comes back as 12 although there are three values, so a caller has to check
  // the range itself.
  EXPECT_EQ(def.ValueOrdinal(std::string(1, '\x03')), 3);
  EXPECT_EQ(def.ValueOrdinal(std::string(1, '\x0C')), 12); // the character's code, whatever the values
  EXPECT_EQ(NvxEnumValuesText(def), "rot,grün,blau");
}

TEST(ColumnDefTest, TypeAndConversionNames) {
  EXPECT_EQ(NvxColumnTypeName(ctNull), "NULL");
  EXPECT_EQ(NvxColumnTypeName(ctString), "string");
  EXPECT_EQ(NvxColumnTypeName(ctTimeStamp), "TimeStamp");
  // A code without a type gives an empty name and no error; ctDirect and ctNull likewise have no
  // conversion name.
  EXPECT_EQ(NvxColumnTypeName(22), "");
  EXPECT_EQ(NvxColumnConversionName(ctSmallInt), "Int16");
  EXPECT_EQ(NvxColumnConversionName(ctTimeStamp), "DateTime");
  EXPECT_EQ(NvxColumnConversionName(ctHugeInt), "Int64");
  EXPECT_EQ(NvxColumnConversionName(ctDirect), "");
  EXPECT_EQ(NvxColumnConversionName(ctNull), "");
}

// ---- CreateOfType

TEST(ColumnDefCreateTest, DefinitionsByTypeCode) {
  struct Case {
    int16_t type;
    int32_t flags;
    const std::type_info* cls; // null: no definition
    int32_t expectedFlags;
    int16_t size;
  };
  // Passing the nullable flag shows which types get a flag byte: guid, char, wide string, time and
  // long integer come back with kNullable and one byte more, while date, enum and memo keep the
  // plain flag and their size. The default lengths show in the sizes: a string has 1 + 80 = 81
  // bytes, a nullable wide string 2 + 160 + 1 = 163. A relation column takes no bytes in the
  // record.
  const Case cases[] = {
      {ctDirect, 0, nullptr, 0, 0},
      {ctHLine, 0, nullptr, 0, 0},
      {ctNull, 0, nullptr, 0, 0},
      {22, 0, nullptr, 0, 0},
      {ctGuid, kNvxColNullable, &typeid(TNvxColumnDef), kNullable, 17},
      {ctDate, kNvxColNullable, &typeid(TNvxColumnDef), kNvxColNullable, 4},
      {ctChar, kNvxColNullable, &typeid(TNvxStringColumnDef), kNullable, 2},
      {ctString, 0, &typeid(TNvxStringColumnDef), 0, 81},
      {ctWideString, kNvxColNullable, &typeid(TNvxStringColumnDef), kNullable, 163},
      {ctFloat, 0, &typeid(TNvxNumberColumnDef), 0, 8},
      {ctEnum, kNvxColNullable, &typeid(TNvxEnumColumnDef), kNvxColNullable, 1},
      {ctRecordId, 0, &typeid(TNvxRecordIdColumnDef), 0, 4},
      {ctLink, 0, &typeid(TNvxAdlColumnDef), 0, 4},
      {ctRelation, 0, &typeid(TNvxAdlColumnDef), 0, 0},
      {ctTime, kNvxColNullable, &typeid(TNvxTimeColumnDef), kNullable, 5},
      {ctSmallInt, 0, &typeid(TNvxColumnDef), 0, 2},
      {ctByte, 0, &typeid(TNvxColumnDef), 0, 1},
      {ctBoolean, 0, &typeid(TNvxColumnDef), 0, 1},
      {ctMemo, kNvxColNullable, &typeid(TNvxColumnDef), kNvxColNullable, 4},
      {ctBlob, 0, &typeid(TNvxColumnDef), 0, 4},
      {ctLongInt, kNvxColNullable, &typeid(TNvxColumnDef), kNullable, 5},
      {ctTimeStamp, 0, &typeid(TNvxColumnDef), 0, 8},
      {ctWideMemo, 0, &typeid(TNvxColumnDef), 0, 4},
      {ctHugeInt, 0, &typeid(TNvxColumnDef), 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::unique_ptr<TNvxColumnDef> def = TNvxColumnDef::CreateOfType(c.type, "g", c.flags);
    if (c.cls == nullptr) {
      EXPECT_EQ(def, nullptr);
      continue;
    }
    // Has to stop the test on null, because typeid and the checks after it dereference the
    // pointer.
    ASSERT_NE(def, nullptr);
    // typeid compares the exact class, so a plain TNvxColumnDef made where a subclass is needed
    // fails here. The static_casts further down rely on the same classes.
    EXPECT_EQ(typeid(*def), *c.cls);
    EXPECT_EQ(def->ColumnType, c.type);
    EXPECT_EQ(def->Flags, c.expectedFlags);
    EXPECT_EQ(def->Size, c.size);
  }
  const auto text = TNvxColumnDef::CreateOfType(ctString, "s", 0);
  EXPECT_EQ(static_cast<TNvxStringColumnDef&>(*text).MaxLength(), 80);
  const auto number = TNvxColumnDef::CreateOfType(ctFloat, "f", 0);
  EXPECT_EQ(static_cast<TNvxNumberColumnDef&>(*number).Decimals, 2);
  EXPECT_EQ(static_cast<TNvxNumberColumnDef&>(*number).Digits, 15);
  const auto time = TNvxColumnDef::CreateOfType(ctTime, "t", 0);
  EXPECT_EQ(static_cast<TNvxTimeColumnDef&>(*time).Precision, 4);
  const auto link = TNvxColumnDef::CreateOfType(ctLink, "l", 0);
  EXPECT_EQ(static_cast<TNvxAdlColumnDef&>(*link).LinkIndexSlot, 255);
}

TEST(ColumnDefCreateTest, CloneCopiesTheDefinitionButNotItsCalculationOrSource) {
  nvxtest::FakeRelationTables tables;
  nvxtest::FakeLanguage language(tables);
  TNvxServices services(1);
  TNvxAdlColumnDef link("Kunde", "Kunden", kNvxColOldBit3, ctLink);
  // The fields get values other than their defaults so that a lost one shows. Offset and
  // TargetSlot travel with the clone; the calculation, SourceSlot and SourceColumn start empty in
  // it.
  link.Offset = 12;
  link.TargetSlot = 4;
  link.SourceSlot = 2;
  link.SourceColumn = 3;
  link.SetCalculation(TNvxCalculation::CreateOfKind(kNvxNativeKind, services, u"Nummer"));
  const std::unique_ptr<TNvxColumnDef> copy = link.Clone();
  const auto& clone = dynamic_cast<const TNvxAdlColumnDef&>(*copy);
  EXPECT_EQ(clone.Name, "Kunde");
  EXPECT_EQ(clone.TargetName, "Kunden");
  EXPECT_EQ(clone.TargetSlot, 4);
  EXPECT_EQ(clone.Offset, 12);
  EXPECT_EQ(clone.Flags, kNvxColOldBit3);
  EXPECT_EQ(clone.Calculation, nullptr);
  EXPECT_EQ(clone.SourceSlot, 0);
  EXPECT_EQ(clone.SourceColumn, 0);
  EXPECT_NE(link.Calculation, nullptr);
}

TEST(ColumnDefCreateTest, ColumnListIndexesAreChecked) {
  TNvxColumnDefs defs;
  EXPECT_EQ(defs.Add(std::make_unique<TNvxColumnDef>("A", 0, ctLongInt)), 0);
  EXPECT_EQ(defs.GetItem(0).Name, "A");
  // Indexes start at 0, so with one entry 1 is the first one past the end. Both ends are checked
  // and throw instead of returning null.
  EXPECT_THROW(defs.GetItem(1), platform::EListError);
  EXPECT_THROW(defs.GetItem(-1), platform::EListError);
  defs.Clear();
  EXPECT_EQ(defs.Count(), 0);
}

// ---- stream form

std::vector<uint8_t> Saved(const TNvxColumnDef& def) {
  ThvMemoryStream stream;
  def.SaveToStream(stream);
  // Copies the bytes out, because the stream's memory goes with the local stream when the function
  // returns.
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

std::unique_ptr<TNvxColumnDef> Loaded(const std::vector<uint8_t>& bytes) {
  ThvMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // After writing, the position stands at the end; without going back to 0 the read would find no
  // data.
  stream.SetPosition(0);
  return TNvxColumnDef::ReadFromStream(stream);
}

TEST(ColumnStreamTest, EverySubclassReadsBackItsStreamFields) {
  auto number = std::make_unique<TNvxNumberColumnDef>("Betrag", 4, kNullable, ctFloat);
  number->Digits = 12;
  auto link = std::make_unique<TNvxAdlColumnDef>("Kunde", "Kunden", kNvxColOldBit3, ctLink);
  link->TargetSlot = 9; // not part of the stream
  // The checks after the loop pick definitions by index: 3 is Betrag, 4 Beginn, 5 Kunde, 7 Nr and
  // 8 Farbe. New entries belong at the end, or those indexes must be changed too.
  std::vector<std::unique_ptr<TNvxColumnDef>> defs;
  defs.push_back(std::make_unique<TNvxColumnDef>("Größe", kNullable, ctLongInt));
  defs.push_back(std::make_unique<TNvxStringColumnDef>("Name", 40, kNullable, ctString));
  defs.push_back(std::make_unique<TNvxStringColumnDef>("Titel", 300, 0, ctWideString));
  defs.push_back(std::move(number));
  defs.push_back(std::make_unique<TNvxTimeColumnDef>("Beginn", 3, 0, ctTime));
  defs.push_back(std::move(link));
  defs.push_back(std::make_unique<TNvxAdlColumnDef>("Partner", "Firmen", 0, ctRelation));
  defs.push_back(std::make_unique<TNvxRecordIdColumnDef>("Nr", "Name, Ort:10", 0x40, ctRecordId));
  defs.push_back(std::make_unique<TNvxEnumColumnDef>("Farbe", std::vector<std::string>{"rot", "grün", ""}, 0, ctEnum));
  defs.push_back(std::make_unique<TNvxEnumColumnDef>("Leer", std::vector<std::string>{}, 0, ctEnum));
  for (const auto& def : defs) {
    SCOPED_TRACE(def->Name);
    const std::vector<uint8_t> bytes = Saved(*def);
    const std::unique_ptr<TNvxColumnDef> back = Loaded(bytes);
    EXPECT_EQ(typeid(*back), typeid(*def));
    // Saving the copy again and comparing the bytes covers the streamed fields of each subclass
    // without naming them. What is not streamed, such as TargetSlot, cannot show up here.
    EXPECT_EQ(Saved(*back), bytes);
    EXPECT_EQ(back->Name, def->Name);
    EXPECT_EQ(back->ColumnType, def->ColumnType);
    EXPECT_EQ(back->Flags, def->Flags);
    EXPECT_EQ(back->Size, def->Size);
  }
  const std::unique_ptr<TNvxColumnDef> farbe = Loaded(Saved(*defs[8]));
  // The empty third value has to survive, so a list that ends in an empty text differs from a
  // shorter one.
  EXPECT_EQ(dynamic_cast<const TNvxEnumColumnDef&>(*farbe).Values, (std::vector<std::string>{"rot", "grün", ""}));
  const std::unique_ptr<TNvxColumnDef> betrag = Loaded(Saved(*defs[3]));
  EXPECT_EQ(dynamic_cast<const TNvxNumberColumnDef&>(*betrag).Digits, 12);
  EXPECT_EQ(dynamic_cast<const TNvxNumberColumnDef&>(*betrag).Decimals, 4);
  const std::unique_ptr<TNvxColumnDef> nr = Loaded(Saved(*defs[7]));
  EXPECT_EQ(dynamic_cast<const TNvxRecordIdColumnDef&>(*nr).DisplaySpec, "Name, Ort:10");
  const std::unique_ptr<TNvxColumnDef> kunde = Loaded(Saved(*defs[5]));
  EXPECT_EQ(dynamic_cast<const TNvxAdlColumnDef&>(*kunde).TargetName, "Kunden");
  const std::unique_ptr<TNvxColumnDef> beginn = Loaded(Saved(*defs[4]));
  EXPECT_EQ(dynamic_cast<const TNvxTimeColumnDef&>(*beginn).Precision, 3);
}

TEST(ColumnStreamTest, TheStreamIsLittleEndianWithUtf16Texts) {
  const std::vector<uint8_t> bytes = Saved(TNvxTimeColumnDef("Zeit", 3, kNullable, ctTime));
  // Type code, size and precision take two bytes each, the text length and the flags four. The
  // length counts UTF-16 units, not bytes: 4 for "Zeit", followed by 8 bytes. The size 5 is four
  // bytes of time and one flag byte.
  const std::vector<uint8_t> expected = {13, 0,                                   // type code
                                         4,  0, 0, 0, 'Z', 0, 'e', 0, 'i', 0, 't', 0, // name
                                         0x28, 0, 0, 0,                            // flags
                                         5,  0,                                    // size
                                         3,  0};                                   // precision
  EXPECT_EQ(bytes, expected);
}

TEST(ColumnStreamTest, ADamagedStreamIsAReadError) {
  std::vector<uint8_t> bytes = Saved(TNvxStringColumnDef("Name", 20, 0, ctString));
  // One byte less cuts into the last field, so the reader has to notice a short read even when the
  // rest of the definition was complete.
  bytes.resize(bytes.size() - 1);
  EXPECT_THROW(Loaded(bytes), platform::EReadError);
  EXPECT_THROW(Loaded({14, 0}), platform::EReadError); // a type without a definition
  EXPECT_THROW(Loaded({}), platform::EReadError);
}

// ---- the column info record

TEST(ColumnInfoRecTest, FieldsLieAtTheirOffsets) {
  TNvxColumnInfoRec info;
  info.SourceColumn = -2;
  info.Name = "Kundennummer";
  info.Attributes = 0x28;
  info.Formula = "@Nummer";
  info.Detail = "Kunden";
  info.Type = ctNull;
  info.Size = 0x01020304;
  info.Offset = 300;
  info.FieldSize = 257;
  std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes;
  // Filled with a value other than zero, so that bytes WriteTo leaves alone do not pass for
  // cleared ones.
  bytes.fill(0xEE);
  info.WriteTo(bytes);

  // -2 as a 16-bit little-endian number is FE FF.
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), "Kundennummer");
  EXPECT_EQ(bytes[2 + 12], 0);
  EXPECT_EQ(bytes[42], 0); // the rest of the name field is cleared
  EXPECT_EQ(bytes[43], 0x28);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[44])), "@Nummer");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[300])), "Kunden");
  // ctNull is written as the 16-bit value -1. The two bytes after it must be zero, not a
  // continuation of the sign.
  EXPECT_EQ(bytes[556], 0xFF);
  EXPECT_EQ(bytes[557], 0xFF);
  EXPECT_EQ(bytes[558], 0);
  EXPECT_EQ(bytes[559], 0);
  EXPECT_EQ((std::array<uint8_t, 4>{bytes[560], bytes[561], bytes[562], bytes[563]}),
            (std::array<uint8_t, 4>{4, 3, 2, 1}));
  // 300 is 0x012C, so the low byte 0x2C comes first and then 0x01; 257 gives 1 and 1. The last
  // field ends at byte 567, which makes up the 568 bytes of the record.
  EXPECT_EQ(bytes[564], 300 & 0xFF);
  EXPECT_EQ(bytes[565], 300 >> 8);
  EXPECT_EQ(bytes[566], 257 & 0xFF);
  EXPECT_EQ(bytes[567], 257 >> 8);
  EXPECT_EQ(TNvxColumnInfoRec::ReadFrom(bytes), info);
}

TEST(ColumnInfoRecTest, TextsAreCutToTheirFieldsBothWays) {
  TNvxColumnInfoRec info;
  info.Name = std::string(50, 'n');
  info.Formula = std::string(300, 'f');
  info.Detail = std::string(256, 'd');
  std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes;
  info.WriteTo(bytes);
  // Each text field gives its last byte to the closing zero: the name has 41 bytes for 40
  // characters, formula and detail have 256 bytes for 255.
  EXPECT_EQ(bytes[2 + 40], 0);
  EXPECT_EQ(bytes[44 + 255], 0);
  EXPECT_EQ(bytes[300 + 255], 0);
  const TNvxColumnInfoRec back = TNvxColumnInfoRec::ReadFrom(bytes);
  EXPECT_EQ(back.Name, std::string(40, 'n'));
  EXPECT_EQ(back.Formula, std::string(255, 'f'));
  EXPECT_EQ(back.Detail, std::string(255, 'd'));

  // A field without its zero (written elsewhere) is read to its end, never past it.
  std::fill(bytes.begin() + 2, bytes.begin() + 43, uint8_t{'x'});
  // Fills formula and detail as one run without a zero between them. A reader that searched for
  // the zero alone would run from the formula into the detail, so each text must stop at 255
  // characters.
  std::fill(bytes.begin() + 44, bytes.begin() + 556, uint8_t{'y'});
  const TNvxColumnInfoRec unterminated = TNvxColumnInfoRec::ReadFrom(bytes);
  EXPECT_EQ(unterminated.Name, std::string(40, 'x'));
  EXPECT_EQ(unterminated.Formula, std::string(255, 'y'));
  EXPECT_EQ(unterminated.Detail, std::string(255, 'y'));
}

class ColumnInfoTest : public RelationTest {};

TEST_F(ColumnInfoTest, EachTypeReportsItsSizeAndDetail) {
  struct Case {
    std::unique_ptr<TNvxColumnDef> def;
    int16_t type;
    int32_t size;
    std::string detail;
  };
  auto id = std::make_unique<TNvxRecordIdColumnDef>("Nr", "Name, Ort", 0x40, ctRecordId);
  // Each case owns its definition through a unique_ptr, so the cases are moved in one by one; an
  // initializer list would have to copy them.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<TNvxStringColumnDef>("C", 1, kNullable, ctChar), ctString, 1, ""});
  cases.push_back({std::make_unique<TNvxStringColumnDef>("S", 30, kNullable, ctString), ctString, 30, ""});
  cases.push_back({std::make_unique<TNvxStringColumnDef>("W", 80, 0, ctWideString), ctWideString, 80, ""});
  cases.push_back({std::make_unique<TNvxNumberColumnDef>("F", 3, 0, ctFloat), ctFloat, 3, ""});
  cases.push_back({std::make_unique<TNvxEnumColumnDef>("E", std::vector<std::string>{"rot", "grün"}, 0, ctEnum),
                   ctEnum, 0, "rot,grün"});
  cases.push_back({std::move(id), ctRecordId, 1, "Name, Ort"});
  cases.push_back({std::make_unique<TNvxAdlColumnDef>("L", "Kunden", 0, ctLink), ctLink, 0, "Kunden"});
  cases.push_back({std::make_unique<TNvxAdlColumnDef>("R", "Firmen", 0, ctRelation), ctRelation, 0, "Firmen"});
  cases.push_back({std::make_unique<TNvxTimeColumnDef>("T", 3, 0, ctTime), ctTime, 3, ""});
  cases.push_back({std::make_unique<TNvxColumnDef>("I", kNullable, ctLongInt), ctLongInt, 0, ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.def->Name);
    c.def->Offset = 17;
    TNvxColumnInfoRec info;
    // Size in the info record depends on the type: characters for strings, decimals for a float,
    // precision for a time and 0 for a long integer. The bytes in the record are in FieldSize
    // instead. A char column is reported as ctString with size 1, and Attributes carries the low
    // byte of the flags.
    TNvxRelation::FillColumnInfo(7, *c.def, info, 5);
    EXPECT_EQ(info.SourceColumn, 7);
    EXPECT_EQ(info.Name, c.def->Name);
    EXPECT_EQ(info.Type, c.type);
    EXPECT_EQ(info.Size, c.size);
    EXPECT_EQ(info.Detail, c.detail);
    EXPECT_EQ(info.Attributes, c.def->Flags & 0xFF);
    EXPECT_EQ(info.Offset, 17);
    EXPECT_EQ(info.FieldSize, c.def->Size);
    EXPECT_EQ(info.Formula, "");
  }
}

TEST_F(ColumnInfoTest, NativeFormulasOfLevel5TablesCarryTheirMark) {
  nvxtest::FakeSqlKinds sql;
  struct Case {
    uint8_t kind;
    int16_t level;
    std::string formula;
  };
  // At level 5 unmarked text is read as SQL by CreateForLevel, so a native formula needs its @
  // back to be read as native again. At level 4 unmarked text is native already, and an SQL
  // formula must stay unmarked.
  const Case cases[] = {{kNvxNativeKind, 5, "@Menge"}, {kNvxNativeKind, 4, "Menge"}, {kNvxSqlKind, 5, "Menge"}};
  for (const Case& c : cases) {
    TNvxColumnDef def("Summe", kNvxColCalculation, ctLongInt);
    def.SetCalculation(TNvxCalculation::CreateOfKind(c.kind, *services, u"Menge"));
    TNvxColumnInfoRec info;
    TNvxRelation::FillColumnInfo(1, def, info, c.level);
    EXPECT_EQ(info.Formula, c.formula) << int(c.kind) << " " << c.level;
  }
}

TEST_F(ColumnInfoTest, ARangeColumnReportsItsRangeFlagEveryTime) {
  nvxtest::TestRelation relation(*services);
  relation.Add(std::make_unique<TNvxColumnDef>("Menge", kNvxColRange, ctLongInt));
  relation.OpenOrFail();
  TNvxColumnInfoRec first;
  // Reading twice catches a read that changes the flag in the definition: the first result would
  // still be right and the second one wrong.
  TNvxColumnInfoRec second;
  ASSERT_TRUE(relation.GetColumnInfo(1, first));
  ASSERT_TRUE(relation.GetColumnInfo(1, second));
  EXPECT_EQ(first.Attributes & kNvxColRange, kNvxColRange);
  EXPECT_EQ(second.Attributes & kNvxColRange, kNvxColRange);
  // Column 2 does not exist. The call returns false and also resets the record, which still held
  // the data of column 1.
  EXPECT_FALSE(relation.GetColumnInfo(2, first));
  EXPECT_EQ(first, TNvxColumnInfoRec());
}

} // namespace
