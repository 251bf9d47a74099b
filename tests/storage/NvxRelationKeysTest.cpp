// The order of key parts and keys, and keys built from records: every part
// type at the levels where its form differs, nulls at both level families,
// the bounds of open ranges against random values of every type, record
// numbers between equal keys, caret swapping, variable and expression parts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxVariables.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

using nvxtest::Int;
using nvxtest::Null;
using nvxtest::Real;
using nvxtest::TestRelation;
using nvxtest::Text;

// Writes typed values into key parts and records into whole keys, then checks how the results
// order. Small helpers turn plain numbers into time and date variants, and PartOf stores a variant
// in a part's bytes for a type and level. KeyOrderTest compares such single parts, while
// KeyBuildTest compiles definitions against its own table and builds keys from records through
// KeyOf. Two tests tie an index to a separate table and then change the description or the
// columns, so that anything the index kept from an earlier state would show up as a wrong order or
// wrong bytes.
TNvxVariant Ticks(int64_t v) {
  TNvxVariant value;
  value.SetTime(v);
  return value;
}
TNvxVariant Stamp(int32_t date, int32_t ms) {
  TNvxVariant value;
  value.SetTimeStamp(NvxMakeTimeStamp(date, ms));
  return value;
}
TNvxVariant Day(int32_t year, int32_t month, int32_t day) {
  TNvxVariant value;
  value.SetDate(NvxDateToDayNumber(NvxPackDate(year, month, day)));
  return value;
}

// A part of Size bytes holding Value in the form of Type at Level.
std::vector<uint8_t> PartOf(int16_t Type, int16_t Size, int16_t Level, bool HasNullFlag, const TNvxVariant& Value) {
  // Size includes the null-flag byte where there is one, so a LongInt takes 5 with the flag and 4
  // without. The zero fill gives bytes that the write leaves alone a known value.
  std::vector<uint8_t> part(static_cast<size_t>(Size), 0);
  EXPECT_EQ(NvxFieldFromVariant(part.data(), Type, 0, Value, Level, HasNullFlag, Size), TNvxResult::Success())
      << "type " << Type << " " << Value.ToString();
  return part;
}

class KeyOrderTest : public nvxtest::RelationTest {};

TEST_F(KeyOrderTest, PartValuesOrderByTheirTypeAndLevel) {
  // Sign is the expected order of A against B: -1 when A comes first, 0 when they are equal, 1
  // when B comes first.
  struct Case {
    const char* What;
    int16_t Level, Type, Size;
    bool NullFlag;
    TNvxVariant A, B;
    int Sign;
  };
  // Nulls depend on the level: at 5 a null comes before INT32_MIN, but at 3 it lies just below
  // zero, after -1 and before 0. Sizes follow type, level and flag, so a real takes 6 bytes at
  // level 1, 8 at level 2, and 9 at level 5 with its flag. Bytes must compare unsigned, since 200
  // read as signed would be -56 and order before 100.
  const Case cases[] = {
      {"null before the smallest value", 5, ctLongInt, 5, true, Null(), Int(INT32_MIN), -1},
      {"two nulls are equal", 5, ctLongInt, 5, true, Null(), Null(), 0},
      {"signed 32-bit", 5, ctLongInt, 5, true, Int(3), Int(-1), 1},
      {"level 3: null after nothing but equal values", 3, ctSmallInt, 3, true, Null(), Int(0), -1},
      {"level 3: null still after smaller values", 3, ctSmallInt, 3, true, Int(-1), Null(), -1},
      {"level 1: 6-byte reals", 1, ctFloat, 6, false, Real(0.5), Real(0.25), 1},
      {"level 2: doubles", 2, ctFloat, 8, false, Real(-1.5), Real(2.0), -1},
      {"doubles beyond the 1e16 of old bounds", 5, ctFloat, 9, true, Real(1e20), Real(1e16), 1},
      {"texts without case", 5, ctString, 21, true, Text("meier"), Text("MEIER"), 0},
      {"a leading part first", 5, ctString, 21, true, Text("Mei"), Text("Meier"), -1},
      {"accents after the plain letter", 5, ctString, 21, true, Text("M\u00FCller"), Text("Muller"), 1},
      {"texts with a 16-bit length", 5, ctString, 301, true, Text("b"), Text("AZ"), 1},
      {"level 1 texts in the OEM code page", 1, ctString, 11, false, Text("abc"), Text("ABD"), -1},
      {"one-character texts", 3, ctString, 1, false, Text("b"), Text("A"), 1},
      {"wide texts without case", 5, ctWideString, 23, true, Text("abc"), Text("ABD"), -1},
      {"minutes", 5, ctTime, 3, true, Ticks(NvxMsToTicks(600'000)), Ticks(NvxMsToTicks(120'000)), 1},
      {"milliseconds", 5, ctTime, 5, true, Ticks(NvxMsToTicks(86'399'999)), Ticks(NvxMsToTicks(86'340'000)), 1},
      {"ticks in 64 bits", 5, ctTime, 9, true, Ticks(864'000'000'000 - 1), Ticks(864'000'000'000 - 2), 1},
      {"time stamps by date, then time", 5, ctTimeStamp, 9, true, Stamp(NvxPackDate(2024, 3, 1), 5),
       Stamp(NvxPackDate(2024, 3, 1), 500), -1},
      {"dates", 5, ctDate, 4, false, Day(2024, 12, 31), Day(2025, 1, 1), -1},
      {"64-bit integers", 5, ctHugeInt, 9, true, Int(INT64_MIN), Int(1), -1},
      {"bytes unsigned", 5, ctByte, 2, true, Int(200), Int(100), 1},
      {"guids", 5, ctGuid, 17, true, Text("{00000002-0000-0000-0000-000000000000}"),
       Text("{00000001-FFFF-0000-0000-000000000000}"), 1},
  };
  for (const Case& c : cases) {
    TestRelation relation(*services, "Werte.dat", c.Level);
    const std::vector<uint8_t> a = PartOf(c.Type, c.Size, c.Level, c.NullFlag, c.A);
    const std::vector<uint8_t> b = PartOf(c.Type, c.Size, c.Level, c.NullFlag, c.B);
    const int order = relation.CompareValues(a.data(), b.data(), c.NullFlag, c.Size, c.Size, static_cast<uint8_t>(c.Type));
    // A comparison may return any positive or negative number, so the result is reduced to -1, 0
    // or 1 first. The swapped call below must give the opposite sign, which catches a comparison
    // that favours one side.
    EXPECT_EQ((order > 0) - (order < 0), c.Sign) << c.What;
    const int reverse = relation.CompareValues(b.data(), a.data(), c.NullFlag, c.Size, c.Size, static_cast<uint8_t>(c.Type));
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.Sign) << c.What << " (reversed)";
  }
}

// Random values of a part type, some at the ends of its range.
TNvxVariant RandomValue(int16_t Type, int16_t Level, std::mt19937& Random) {
  // Takes a mixed list of integer constants, widens them all to 64 bits so that they fit one
  // array, and picks one at random.
  const auto pick = [&](auto... choices) {
    const int64_t values[] = {static_cast<int64_t>(choices)...};
    return values[Random() % sizeof...(choices)];
  };
  switch (Type) {
    case ctString:
    case ctWideString: {
      std::u16string text(Random() % 8, u' ');
      for (char16_t& c : text) c = u"aZ 0\x7F\u00E4~"[Random() % 7];
      TNvxVariant value;
      value.SetString(text);
      return value;
    }
    case ctSmallInt:
      return Int(pick(INT16_MIN, INT16_MAX, 0, -7, 12));
    case ctByte:
    case ctBoolean:
      return Int(Type == ctBoolean ? Random() % 2 : Random() % 256);
    case ctLongInt:
      return Int(pick(INT32_MIN, INT32_MAX, 0, -70, 1200));
    case ctHugeInt:
      return Int(pick(INT64_MIN, INT64_MAX, 0, -3, 5));
    case ctFloat: {
      // Values past 1e16 and infinity are here because an upper bound set at some large round
      // number would order before them.
      const double reals[] = {-1e300, -1e16, 0.0, 2.5, 1e16, 1e20, 1e300,
                              std::numeric_limits<double>::infinity()};
      // Level 1 stores reals in 6 bytes, whose range ends near 1.7e38, so 1e300 and infinity are
      // left out there.
      const double levelOne[] = {-1.7e38, -1e16, 0.0, 2.5, 1e20, 1.7e38};
      return Real(Level == 1 ? levelOne[Random() % 6] : reals[Random() % 8]);
    }
    case ctDate:
      return Day(1 + static_cast<int32_t>(Random() % 9999), 12, 31);
    case ctTime:
      return Ticks(NvxMsToTicks(static_cast<int64_t>(Random() % 86'400'000)));
    case ctTimeStamp:
      return Stamp(NvxPackDate(9999, 12, 31), static_cast<int32_t>(Random() % 86'400'000));
    case ctGuid:
      return Text(Random() % 2 ? "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}" : "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    default:
      return Int(0);
  }
}

TEST_F(KeyOrderTest, OpenBoundsTakeInEveryValueOfTheirPart) {
  // The lowest and highest a part can hold, as a range left open writes
  // them, against random values of each form (nullable ones null now and then).
  struct Form {
    int16_t Type, DataBytes; // the part's bytes without a null-flag byte
  };
  const Form forms[] = {{ctString, 20},  {ctString, 1},  {ctString, 300}, {ctWideString, 22}, {ctSmallInt, 2},
                        {ctByte, 1},     {ctBoolean, 1}, {ctLongInt, 4},  {ctHugeInt, 8},     {ctFloat, 8},
                        {ctDate, 4},     {ctTime, 2},    {ctTime, 4},     {ctTime, 8},        {ctTimeStamp, 8},
                        {ctGuid, 16}};
  std::mt19937 random(4711);
  for (const int16_t level : {int16_t{1}, int16_t{3}, int16_t{5}}) {
    TestRelation relation(*services, "Werte.dat", level);
    for (const Form& form : forms) {
      for (const bool nullFlag : {false, true}) {
        if (nullFlag && !NvxTypeAllowsNullFlag(form.Type, level)) continue;
        // The width of a real depends on the level, so the 8 given in the table of forms is
        // replaced here, for example by 6 at level 1.
        const int16_t data = form.Type == ctFloat ? static_cast<int16_t>(NvxFloatFieldBytes(level)) : form.DataBytes;
        const auto size = static_cast<int16_t>(data + (nullFlag ? 1 : 0));
        const TNvxPartForm part{static_cast<uint8_t>(form.Type), size, nullFlag, nullFlag};
        std::vector<uint8_t> low(static_cast<size_t>(size)), high(static_cast<size_t>(size));
        // The last argument picks the end: false writes the lowest content of the part, true the
        // highest. In a nullable part the low end must also order no later than a null, which the
        // loop below checks.
        NvxWritePartExtreme(low.data(), level, part, false);
        NvxWritePartExtreme(high.data(), level, part, true);
        SCOPED_TRACE(testing::Message() << "level " << level << ", type " << form.Type << ", size " << size
                                        << (nullFlag ? ", nullable" : ""));
        EXPECT_LT(NvxComparePartValues(*services, level, low.data(), high.data(), part), 0);
        int32_t checked = 0;
        for (int n = 0; n < 40; ++n) {
          // In nullable forms every fifth value is a null, which makes 8 of the 40.
          const TNvxVariant value = nullFlag && n % 5 == 0 ? Null() : RandomValue(form.Type, level, random);
          std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
          bool written = false;
          // A value that does not fit may be refused by a failed result or by an exception. Both
          // leave written false, so the value is skipped and not counted as an error.
          try {
            written = NvxFieldFromVariant(bytes.data(), form.Type, 0, value, level, nullFlag, size).Ok();
          } catch (const platform::EConvertError&) {
          }
          if (!written) continue; // a value the form cannot hold
          ++checked;
          SCOPED_TRACE(value.ToString());
          EXPECT_LE(NvxComparePartValues(*services, level, low.data(), bytes.data(), part), 0);
          EXPECT_LE(NvxComparePartValues(*services, level, bytes.data(), high.data(), part), 0);
        }
        // Skipped values check nothing, so a form that refused nearly all of them would pass
        // without this count. More than half of the 40 must have been compared.
        EXPECT_GT(checked, 20);
      }
    }
  }
}

// A relation of (SmallInt I, string S, LongInt L) whose keys are built from records.
class KeyBuildTest : public nvxtest::RelationTest {
protected:
  explicit KeyBuildTest(int16_t level = 5) : relation(*services, "Werte.dat", level) {
    relation.Add(std::make_unique<TNvxColumnDef>("I", kNvxColNullable | kNvxColNullFlag, ctSmallInt));
    relation.Add(std::make_unique<TNvxStringColumnDef>("S", 20, kNvxColNullable | kNvxColNullFlag, ctString));
    relation.Add(std::make_unique<TNvxColumnDef>("L", kNvxColNullable | kNvxColNullFlag, ctLongInt));
    relation.SetRelationNumber(1);
    relationTables.Install(1, relation);
    relation.OpenOrFail();
  }

  // Zero means the definition compiled. On a failure the test goes on with whatever the list then
  // holds, so look at this message first when later checks fail too.
  TNvxIndexFieldList Desc(std::string_view definition) {
    TNvxIndexFieldList desc{};
    EXPECT_EQ(services->Coder()->CompileIndexKey(definition, 1, desc), 0) << definition;
    return desc;
  }
  // Values go to columns 1, 2, 3 in turn, whatever the order of the index parts: for "S, I" the
  // number still comes first in the list. A shorter list leaves the remaining columns as NewRecord
  // made them.
  std::vector<uint8_t> KeyOf(const TNvxIndexFieldList& desc, int32_t recordNo, const std::vector<TNvxVariant>& values) {
    std::vector<uint8_t> record = relation.NewRecord();
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(relation.SetFieldFromVariant(record.data(), static_cast<int16_t>(i + 1), values[i]), TNvxResult::Success());
    std::vector<uint8_t> key(static_cast<size_t>(NvxIndexKeyLength(desc)));
    EXPECT_EQ(relation.BuildKey(record.data(), desc, key.data(), recordNo), TNvxResult::Success());
    return key;
  }

  TestRelation relation;
};

TEST_F(KeyBuildTest, EqualPartsOrderByRecordNumberAndClearDistinct) {
  const TNvxIndexFieldList desc = Desc("S, I");
  const std::vector<uint8_t> five = KeyOf(desc, 5, {Int(1), Text("Meier")});
  const std::vector<uint8_t> seven = KeyOf(desc, 7, {Int(1), Text("MEIER")});
  uint8_t distinct = 1;
  // True means the first key comes before the second. The parts are equal without regard to case,
  // so 5 against 7 decides, and distinct is cleared to report equal parts. It has to be set to 1
  // before each call, since a comparison of differing parts does not touch it.
  EXPECT_TRUE(relation.CompareKeys(five.data(), seven.data(), distinct, desc));
  EXPECT_EQ(distinct, 0);
  distinct = 1;
  EXPECT_FALSE(relation.CompareKeys(seven.data(), five.data(), distinct, desc));
  EXPECT_EQ(distinct, 0);
  EXPECT_TRUE(relation.KeysEqual(five.data(), seven.data(), desc));
  EXPECT_TRUE(relation.KeyFound(five.data(), seven.data(), desc));

  const std::vector<uint8_t> other = KeyOf(desc, 1, {Int(2), Text("Meier")});
  distinct = 1;
  EXPECT_TRUE(relation.CompareKeys(five.data(), other.data(), distinct, desc));
  EXPECT_EQ(distinct, 1) << "keys whose parts differ leave Distinct";
  EXPECT_FALSE(relation.KeysEqual(five.data(), other.data(), desc));
}

TEST_F(KeyBuildTest, ADescendingPartReversesItsOrder) {
  const TNvxIndexFieldList desc = Desc("-I, L");
  const std::vector<uint8_t> minusOne = KeyOf(desc, 1, {Int(-1), Null(), Int(0)});
  const std::vector<uint8_t> three = KeyOf(desc, 2, {Int(3), Null(), Int(0)});
  uint8_t distinct = 1;
  // With -I the 3 comes before the -1. The record numbers, 2 and 1, would give the opposite
  // answer, so they cannot be what decides.
  EXPECT_TRUE(relation.CompareKeys(three.data(), minusOne.data(), distinct, desc));
  EXPECT_FALSE(relation.CompareKeys(minusOne.data(), three.data(), distinct, desc));
}

// An index's comparison works from its description once; what it worked out
// must follow a new description and redefined columns.
TEST_F(KeyBuildTest, AnIndexOrdersByItsCurrentDescriptionAndColumns) {
  TestRelation table(*services, "Stand.dat", 5);
  TNvxColumnDef& column = table.Add(std::make_unique<TNvxColumnDef>("L", kNvxColNullable | kNvxColNullFlag, ctLongInt));
  table.OpenOrFail();
  ThvOSFileSystem files;
  TNvxIndexFile index(std::make_unique<TNvxClientStorage>(GetPageManager(), 1, &files));
  // One part: column 1, 5 bytes (the value and the null flag), ascending or not.
  const auto partOfL = [](bool descending) {
    TNvxIndexFieldList desc{};
    // The direction is a bit in the column number, so code that reads the number back has to mask
    // it out first.
    const auto column = static_cast<int16_t>(descending ? 1 | kNvxIndexDescending : 1);
    NvxSetIndexDescPart(desc, 1, {column, 5, static_cast<uint8_t>(ctLongInt)});
    return desc;
  };
  const TNvxIndexFieldList ascending = partOfL(false);
  ASSERT_EQ(index.SetDescription(ascending), 0);
  ASSERT_EQ(index.KeyLength(), 9);
  // Keys of records 1 and 2: a null over the value 5, and the value 3.
  const std::vector<uint8_t> nullOverFive{1, 0, 0, 0, 5, 0, 0, 0, 0};
  // Bytes 0 to 3 are the record number, 4 to 7 the value with its low byte first, and 8 the null
  // flag, where 0 stands for null. The 5 in the first key therefore has no effect on the order as
  // long as the column has a null flag.
  const std::vector<uint8_t> three{2, 0, 0, 0, 3, 0, 0, 0, 1};
  // Compares the same two keys by way of the index and directly from its description. The two
  // answers must agree after each change, so a result kept from an earlier description shows up
  // here.
  const auto before = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint8_t distinct = 1;
    const bool planned = table.CompareKeysOf(index, a.data(), b.data(), distinct);
    EXPECT_EQ(planned, table.CompareKeys(a.data(), b.data(), distinct, index.Description()));
    return planned;
  };
  EXPECT_TRUE(before(nullOverFive, three)) << "a null orders first";

  ASSERT_EQ(index.SetDescription(partOfL(true)), 0);
  EXPECT_FALSE(before(nullOverFive, three)) << "descending: the null last";

  // Going back to an earlier description must take effect as well, just as the first change did.
  ASSERT_EQ(index.SetDescription(ascending), 0);
  EXPECT_TRUE(before(nullOverFive, three));
  ASSERT_EQ(table.Close(), TNvxResult::Success());
  // The description stays the same and just the column changes, so the index has to notice the
  // redefinition by other means than a new description. The change is made while the table is
  // closed, and reopening puts it into force.
  column.Flags &= ~kNvxColNullFlag; // the same bytes now hold a plain value
  table.OpenOrFail();
  EXPECT_FALSE(before(nullOverFive, three)) << "without a null flag 5 orders after 3";
}

// An index builds its keys by copies of the record's bytes where its parts
// are columns in their own form: the bytes BuildKey writes for its
// description, whatever the buffer held, also after the description, the
// columns or the caret swap change.
TEST_F(KeyBuildTest, AnIndexBuildsTheKeysItsDescriptionGives) {
  TestRelation table(*services, "Kopie.dat", 5);
  TNvxColumnDef& first = table.Add(std::make_unique<TNvxColumnDef>("I", kNvxColNullable | kNvxColNullFlag, ctSmallInt));
  table.Add(std::make_unique<TNvxStringColumnDef>("S", 20, kNvxColNullable | kNvxColNullFlag, ctString));
  table.Add(std::make_unique<TNvxColumnDef>("L", kNvxColNullable | kNvxColNullFlag, ctLongInt));
  table.OpenOrFail();
  ThvOSFileSystem files;
  TNvxIndexFile index(std::make_unique<TNvxClientStorage>(GetPageManager(), 1, &files));
  constexpr uint16_t kVariable = 6;
  ASSERT_EQ(services->Variables().SetValue(kVariable, Int(42)), 0);
  // Parts of columns 1 to 3 in their own form, or a text part of Length bytes.
  const auto desc = [&](std::initializer_list<int16_t> Columns, int16_t TextLength = 0) {
    TNvxIndexFieldList made{};
    int32_t at = 1;
    for (const int16_t column : Columns) {
      const TNvxColumnDef& def = *table.GetColumnDef(static_cast<int16_t>(column & kNvxIndexColumnMask));
      const int16_t length = def.ColumnType == ctString && TextLength > 0 ? TextLength : def.Size;
      NvxSetIndexDescPart(made, at++, {column, length, static_cast<uint8_t>(def.ColumnType)});
    }
    return made;
  };
  const std::vector<std::vector<TNvxVariant>> records = {
      {Int(1), Text("Meier"), Int(-5)}, {Null(), Text("Hans^M\u00FCller"), Null()}, {Int(-300), Null(), Int(7)}};
  const auto expectSameKeys = [&](const std::string& What) {
    SCOPED_TRACE(What);
    for (size_t r = 0; r < records.size(); ++r) {
      std::vector<uint8_t> record = table.NewRecord();
      for (size_t i = 0; i < records[r].size(); ++i)
        ASSERT_EQ(table.SetFieldFromVariant(record.data(), static_cast<int16_t>(i + 1), records[r][i]),
                  TNvxResult::Success());
      const auto length = static_cast<size_t>(index.KeyLength());
      // The two buffers start with different fills, so a byte that neither call writes ends up as
      // 0x5A against 0xA5 and fails the comparison.
      std::vector<uint8_t> expected(length, 0x5A), built(length, 0xA5);
      const auto recordNo = static_cast<int32_t>(r + 1);
      ASSERT_EQ(table.BuildKey(record.data(), index.Description(), expected.data(), recordNo), TNvxResult::Success());
      ASSERT_EQ(table.BuildIndexKey(index, record.data(), built.data(), recordNo), TNvxResult::Success());
      EXPECT_EQ(built, expected) << "record " << r;
    }
  };
  TNvxIndexFieldList variableFirst{};
  NvxSetIndexDescPart(variableFirst, 1, {static_cast<int16_t>(kNvxIndexVariablePart | kVariable), 5, ctLongInt});
  NvxSetIndexDescPart(variableFirst, 2, {3, 5, ctLongInt});
  // Copied tells whether the key can be made by copying bytes from the record. A descending part
  // still can, as the direction affects comparing and not the stored bytes. A text part cut to 7
  // bytes cannot, and neither can a variable, whose value is not in the record.
  const struct {
    const char* What;
    TNvxIndexFieldList Desc;
    bool Copied;
  } descriptions[] = {{"S, I", desc({2, 1}), true},
                      {"-I, L", desc({static_cast<int16_t>(1 | kNvxIndexDescending), 3}), true},
                      {"L", desc({3}), true},
                      {"S:5, L", desc({2, 3}, 7), false},
                      {"a variable, L", variableFirst, false}};
  for (const auto& d : descriptions) {
    ASSERT_EQ(index.SetDescription(d.Desc), 0) << d.What;
    expectSameKeys(d.What);
    // The keys must match in either case; this check adds that the quick way is taken exactly
    // where it is expected.
    EXPECT_EQ(table.KeyCopyPlanOf(index).Usable(), d.Copied) << d.What;
  }
  ASSERT_EQ(index.SetDescription(desc({2, 3})), 0);
  expectSameKeys("S, L");
  services->SwapCaretText = 1;
  expectSameKeys("S, L with carets swapped");
  services->SwapCaretText = 0;
  // S and L move: the copies follow the new offsets.
  ASSERT_EQ(table.Close(), TNvxResult::Success());
  first.ColumnType = ctLongInt;
  first.Size = 5;
  table.OpenOrFail();
  expectSameKeys("S, L after I grew");
  EXPECT_TRUE(table.KeyCopyPlanOf(index).Usable());
}

TEST_F(KeyBuildTest, AStarInTheSearchedTextMatchesAPrefixWhileTheFilterAsks) {
  const TNvxIndexFieldList desc = Desc("S");
  const std::vector<uint8_t> stored = KeyOf(desc, 3, {Null(), Text("M\u00FCller")});
  // Record number 0 marks a key made for searching. Until the flags below are set, the star is an
  // ordinary character and the two texts differ.
  const std::vector<uint8_t> searched = KeyOf(desc, 0, {Null(), Text("M\u00DCl*")});
  EXPECT_FALSE(relation.KeysEqual(stored.data(), searched.data(), desc));
  services->CompareFlags = TNvxCollateFlags::CaseSensitive | TNvxCollateFlags::Prefix;
  EXPECT_TRUE(relation.KeysEqual(stored.data(), searched.data(), desc));
  EXPECT_FALSE(relation.KeyFound(stored.data(), searched.data(), desc)) << "record number 0 names no record";
}

TEST_F(KeyBuildTest, ShortenedTextPartsAndCaretsAreWrittenInThePartsForm) {
  const TNvxIndexFieldList desc = Desc("S:5, L");
  ASSERT_EQ(NvxIndexDescPart(desc, 1).Length, 5);
  services->SwapCaretText = 1;
  // The swap must come before the cut: cutting "Hans^Meier" first would leave "Han", with no caret
  // to swap. Of the part's five bytes one holds the length and one the null flag, so three
  // characters remain, and L follows at 4 + 5 = 9.
  const std::vector<uint8_t> key = KeyOf(desc, 9, {Null(), Text("Hans^Meier"), Int(77)});
  std::string text;
  EXPECT_TRUE(NvxReadStringField(key.data(), {4, 5, 5, true}, text));
  EXPECT_EQ(text, "Mei") << "swapped, then cut to what the part holds";
  int32_t number = 0;
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {9, 5, 5, true}, number));
  EXPECT_EQ(number, 77);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), 9);
}

TEST_F(KeyBuildTest, AVariablePartHoldsTheVariablesValueBeforeTheColumn) {
  TNvxIndexFieldList desc{};
  constexpr uint16_t kVariable = 5;
  // The low bits hold the variable's number where a column part has its column number, and
  // kNvxIndexVariablePart tells the two apart. The value is read when the key is built, so it has
  // to be set before KeyOf runs. It fills bytes 4 to 8, and column L follows at 9.
  NvxSetIndexDescPart(desc, 1, {static_cast<int16_t>(kNvxIndexVariablePart | kVariable), 5, ctLongInt});
  NvxSetIndexDescPart(desc, 2, {3, 5, ctLongInt});
  ASSERT_EQ(services->Variables().SetValue(kVariable, Int(42)), 0);
  const std::vector<uint8_t> key = KeyOf(desc, 1, {Null(), Null(), Int(-8)});
  int32_t value = 0;
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {4, 5, 5, true}, value));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {9, 5, 5, true}, value));
  EXPECT_EQ(value, -8);
}

TEST_F(KeyBuildTest, AnExpressionPartThatCannotBeBuiltFailsTheKey) {
  const TNvxIndexFieldList good = Desc("(@L)");
  const std::vector<uint8_t> key = KeyOf(good, 1, {Null(), Null(), Int(12)});
  int32_t value = 0;
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {4, NvxIndexDescPart(good, 1).Length, 5, true}, value));
  EXPECT_EQ(value, 12);

  // This description is put together directly, without compiling a definition, so the unknown name
  // comes to light when the key is built. BuildKey must then return the error and record it with
  // its sign turned, because a key with an unfilled part would be filed in the wrong place.
  const TNvxIndexDesc broken = NvxMakeExpressionDesc(ctLongInt, 8, "@Fehlt");
  std::vector<uint8_t> record = relation.NewRecord();
  std::vector<uint8_t> keyOfBroken(kNvxExpressionKeyLength, 0xAA);
  EXPECT_EQ(relation.BuildKey(record.data(), broken, keyOfBroken.data(), 1), TNvxResult::Error(50));
  EXPECT_EQ(services->ErrorCode(), -50);
}

} // namespace
