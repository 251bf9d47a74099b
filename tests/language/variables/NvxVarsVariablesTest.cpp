/*
 * Exercises script variables, both arrays and single values, by storing values and reading them
 * back, and by checking the codes of refused calls. Array tests build bounds through BoundsOf,
 * hand them to a TNvxArrayVariable and reach elements by an index list. Success is 0 and refusals
 * are negative codes such as -81 for a bad index, -44 for a type that does not fit and -127 for
 * too much memory, while RequireNumberArray reports positive codes. A by-reference variable starts
 * without storage and has to be given its caller's through ShareValue before use. Both suite names
 * are aliases of one fixture, LanguageTest.
 */
#include "language/variables/NvxVarsVariables.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "foundation/hvUtils.h"
#include "language/values/Nvx02Values.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

using nvxtest::LanguageTest;
using Arrays = LanguageTest;
using SingleVariables = LanguageTest;

// A bound is the highest index, not a count, and indexes start at 0, so {2, 3} describes 3 x 4
// elements. The check uses EXPECT because gtest's ASSERT macros return without a value and do not
// compile in a function that returns one.
TNvxArrayBounds BoundsOf(std::initializer_list<int32_t> Bounds, uint16_t Type) {
  TNvxArrayBounds bounds;
  EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>(Bounds), Type, bounds), 0);
  return bounds;
}

using nvxtest::IntValue;
using nvxtest::NullValue;
using nvxtest::RealValue;
using nvxtest::TextValue;

using Index = std::vector<int64_t>;

// Bounds {2, 3} give 3 * 4 = 12 elements of 8 bytes, hence 96. The last index runs fastest: {1, 2}
// is 1 * 4 + 2 = 6 and {2, 3} is 2 * 4 + 3 = 11.
TEST_F(Arrays, AddressRowMajorAndCheckEveryIndex) {
  TNvxArrayVariable array("a", BoundsOf({2, 3}, kEasyTypeInteger), 0, 1, kEasyTypeInteger);
  EXPECT_EQ(array.ElementCount(), 12);
  EXPECT_EQ(array.Bounds().ByteSize, 96);
  int64_t element = 0;
  EXPECT_EQ(array.ElementAddress(Index{1, 2}, element), 0);
  EXPECT_EQ(element, 6);
  EXPECT_EQ(array.ElementAddress(Index{2, 3}, element), 0);
  EXPECT_EQ(element, 11);
  EXPECT_EQ(array.ElementAddress(Index{2, 4}, element), -81);
  // Each index is held against its own bound. {0, 4} would land on element 4, which lies inside
  // the storage but belongs to row 1, so checking the flat address alone would let it through.
  EXPECT_EQ(array.CheckIndexes(Index{0, 4}), -81);
  EXPECT_EQ(array.CheckIndexes(Index{3, 0}), -81);
  EXPECT_EQ(array.CheckIndexes(Index{-1, 0}), -81);
  EXPECT_EQ(array.CheckIndexes(Index{1}), -81) << "one index for two dimensions";

  ASSERT_EQ(array.SetElement(Index{1, 2}, IntValue(42)), 0);
  TNvxVariant value;
  ASSERT_EQ(array.GetElement(Index{1, 2}, value), 0);
  EXPECT_EQ(value.Kind(), kEasyTypeInteger);
  EXPECT_EQ(value.Integer(), 42);
  EXPECT_EQ(array.GetElement(Index{1, 4}, value), -81);
  // GetBound counts dimensions from 1, so 2 names the second one with its bound of 3. A dimension
  // the array does not have yields 0 rather than an error code.
  EXPECT_EQ(array.GetBound(2), 3);
  EXPECT_EQ(array.GetBound(11), 0);
}

// The element type decides what a write accepts. Numbers convert between Integer and Real where
// the value fits, text is not parsed into a number, and Null is refused by an Integer element.
TEST_F(Arrays, ElementsConvertAsTheirTypeAllows) {
  TNvxArrayVariable integers("i", BoundsOf({3}, kEasyTypeInteger), 0, 1, kEasyTypeInteger);
  TNvxArrayVariable reals("r", BoundsOf({3}, kEasyTypeReal), 0, 1, kEasyTypeReal);
  TNvxArrayVariable texts("s", BoundsOf({3}, kEasyTypeString), 0, 1, kEasyTypeString);
  TNvxVariant value;

  EXPECT_EQ(integers.SetElement(Index{0}, RealValue(2.6)), 0);
  integers.GetElement(Index{0}, value);
  EXPECT_EQ(value.Integer(), 3);
  EXPECT_EQ(integers.SetElement(Index{1}, RealValue(2.5)), 0);
  integers.GetElement(Index{1}, value);
  EXPECT_EQ(value.Integer(), 2) << "halves round to the even one";
  // A value of the right kind but out of range has its own code, -43, apart from the -44 for a
  // kind that cannot be converted at all.
  EXPECT_EQ(integers.SetElement(Index{2}, RealValue(1e30)), -43) << "no Integer holds it";
  EXPECT_EQ(integers.SetElement(Index{2}, TextValue(u"7")), -44);
  EXPECT_EQ(integers.SetElement(Index{2}, NullValue()), -44);

  EXPECT_EQ(reals.SetElement(Index{0}, IntValue(5)), 0);
  reals.GetElement(Index{0}, value);
  EXPECT_EQ(value.Kind(), kEasyTypeReal);
  EXPECT_EQ(value.Real(), 5.0);

  EXPECT_EQ(texts.SetElement(Index{0}, TextValue(u"Grüße €")), 0);
  // The overlong text is cut and the write still reports 0, so a caller gets no sign that 45 of
  // the 300 characters were lost.
  EXPECT_EQ(texts.SetElement(Index{1}, TextValue(std::u16string(300, u'x'))), 0);
  texts.GetElement(Index{0}, value);
  EXPECT_EQ(value.Text(), u"Grüße €");
  texts.GetElement(Index{1}, value);
  EXPECT_EQ(value.Text().size(), 255u) << "a text element holds at most 255 characters";
  // Element 2 was never written; a fresh text element reads as an empty string.
  texts.GetElement(Index{2}, value);
  EXPECT_EQ(value.Text(), u"");

  TNvxArrayVariable dates("d", BoundsOf({1}, kEasyTypeDate), 0, 1, kEasyTypeDate);
  TNvxVariant date;
  date.SetDate(738000);
  ASSERT_EQ(dates.SetElement(Index{1}, date), 0);
  dates.GetElement(Index{1}, value);
  EXPECT_EQ(value.Kind(), kEasyTypeDate);
  EXPECT_EQ(value.DayNumber(), 738000);
  EXPECT_EQ(dates.Bounds().ByteSize, 8) << "a date element takes 4 bytes";
}

// Bound 7 means 8 elements, which fit in one byte. Element 3 is the bit 1 << 3 = 0x08, counted
// from the lowest bit, and a nonzero Integer such as 5 is stored and read back as 1.
TEST_F(Arrays, BitArraysHoldOneBitPerElement) {
  TNvxArrayVariable bits("b", BoundsOf({7}, kEasyTypeBit), 0, 1, kEasyTypeBit);
  EXPECT_EQ(bits.Bounds().ByteSize, 1);
  ASSERT_EQ(bits.SetElement(Index{3}, IntValue(5)), 0);
  EXPECT_EQ(bits.Storage()->Bytes()[0], 0x08);
  TNvxVariant value;
  bits.GetElement(Index{3}, value);
  EXPECT_EQ(value.Integer(), 1);
  EXPECT_EQ(bits.SetElement(Index{3}, RealValue(1)), -44) << "a bit takes an Integer only";

  // For a bit array the marks are the indexes of the set bits, so bit 3 yields record 3. Number
  // arrays differ: there the element values are the record numbers.
  TNvxBookmarkList marks(0);
  bits.AddToMarks(marks);
  ASSERT_EQ(marks.LiveCount(), 1);
  EXPECT_EQ(marks.Items(0), 3);
  bits.SetElement(Index{3}, IntValue(0));
  EXPECT_EQ(bits.Storage()->Bytes()[0], 0);
}

// FromMarks gives the array a new shape: the 2 x 2 array becomes one dimension with an element for
// each of the ten marks, so the last one, 29, sits at index 9.
TEST_F(Arrays, MarksComeAndGo) {
  TNvxBookmarkList marks(0);
  for (int32_t r : {5, 9, 2, 7, 11, 13, 17, 19, 23, 29}) marks.Add(r);
  TNvxArrayVariable integers("i", BoundsOf({1, 1}, kEasyTypeInteger), 0, 1, kEasyTypeInteger);
  ASSERT_EQ(integers.FromMarks(marks), 0);
  EXPECT_EQ(integers.ElementCount(), 10);
  EXPECT_EQ(integers.Bounds().DimensionCount, 1);
  TNvxVariant value;
  integers.GetElement(Index{9}, value);
  EXPECT_EQ(value.Integer(), 29);

  TNvxArrayVariable reals("r", BoundsOf({3}, kEasyTypeReal), 0, 1, kEasyTypeReal);
  reals.SetElement(Index{0}, RealValue(4.4));
  reals.SetElement(Index{1}, RealValue(-1));
  reals.SetElement(Index{2}, RealValue(8.5));
  TNvxBookmarkList out(0);
  // Reals become whole record numbers, 4.4 giving 4 and 8.5 giving 8. The -1 is dropped, so 8
  // moves up to position 1 in the list.
  reals.AddToMarks(out);
  ASSERT_EQ(out.LiveCount(), 2) << "values of 0 and below are no record numbers";
  EXPECT_EQ(out.Items(0), 4);
  EXPECT_EQ(out.Items(1), 8);
}

// Shrinking from five elements to three discards "d" and "e" for good; growing back to five adds
// empty elements instead of bringing them back.
TEST_F(Arrays, RedimKeepsWhatFitsAndRefusesOverLargeArrays) {
  TNvxArrayVariable texts("s", BoundsOf({4}, kEasyTypeString), 0, 1, kEasyTypeString);
  for (int i = 0; i < 5; ++i) texts.SetElement(Index{i}, TextValue(std::u16string(1, char16_t(u'a' + i))));
  ASSERT_EQ(texts.Redim({2}), 0);
  EXPECT_EQ(texts.ElementCount(), 3);
  EXPECT_EQ(texts.Storage()->Strings(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(texts.Redim({4}), 0);
  TNvxVariant value;
  texts.GetElement(Index{4}, value);
  EXPECT_EQ(value.Text(), u"") << "grown elements are empty";

  TNvxArrayVariable integers("i", BoundsOf({9, 9}, kEasyTypeInteger), 0, 1, kEasyTypeInteger);
  integers.SetElement(Index{0, 1}, IntValue(7));
  // The limit is on bytes, 16 MB or 2^24. With 8 bytes per Integer that allows 2^21 = 2,097,152
  // elements, which bounds {2'097'151, 0} reach exactly; one more row makes 16,777,224 bytes and
  // is refused.
  EXPECT_EQ(integers.Redim({1 << 20, 1 << 20}), -127) << "2^40 elements";
  EXPECT_EQ(integers.Redim({2'097'151, 0}), 0) << "exactly 16 MB";
  EXPECT_EQ(integers.Redim({2'097'152, 0}), -127);
  EXPECT_EQ(integers.ElementCount(), 2'097'152) << "a refused Redim changes nothing";

  TNvxArrayBounds bounds;
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits. The size has to be computed in a wider
  // type, or this array would pass as an empty one.
  EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{65535, 65535}, kEasyTypeInteger, bounds), -127);
  EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{3}, kEasyTypeOleObject, bounds), -44);
  // Eleven dimensions are refused with the index code -81, not the memory code, although 2^11
  // Integers would take only 16 KB.
  EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>(11, 1), kEasyTypeInteger, bounds), -81);
  EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{-1}, kEasyTypeReal, bounds), 0) << "an open array";
  EXPECT_EQ(bounds.ElementCount(), 0);
}

// A bound of -1 leaves the parameter open with no elements, so even index 0 is refused until
// ShareValue succeeds. From then on writes and Redim through either variable act on the same
// storage, and a single variable cannot be shared into an array.
TEST_F(Arrays, ByReferenceArraysShareTheStorage) {
  TNvxArrayVariable owner("a", BoundsOf({2}, kEasyTypeInteger), 0, 1, kEasyTypeInteger);
  TNvxArrayVariable parameter("p", BoundsOf({-1}, kEasyTypeInteger), kVarByReference, 1, kEasyTypeInteger);
  EXPECT_FALSE(parameter.HasStorage());
  TNvxVariant value;
  EXPECT_EQ(parameter.GetElement(Index{0}, value), -81);
  ASSERT_TRUE(parameter.ShareValue(owner));
  parameter.SetElement(Index{1}, IntValue(5));
  owner.GetElement(Index{1}, value);
  EXPECT_EQ(value.Integer(), 5);
  ASSERT_EQ(parameter.Redim({9}), 0);
  EXPECT_EQ(owner.ElementCount(), 10) << "a Redim through the parameter is the owner's";
  TNvxSingleVariable single("x", 0, 1, kEasyTypeInteger);
  EXPECT_FALSE(parameter.ShareValue(single));
}

// The 4 is the last index to sort, inclusive, so the "apfel" at index 5 stays behind "Zitrone".
// Strings are held as single bytes, which is why the umlaut appears as \xE4, and it sorts next to
// the plain letter rather than after Z.
TEST_F(Arrays, SortStringsIgnoresCase) {
  TNvxStack stack;
  TNvxSorter sorter(stack);
  TNvxArrayVariable texts("s", BoundsOf({5}, kEasyTypeString), 0, 1, kEasyTypeString);
  const std::u16string words[] = {u"birne", u"Apfel", u"", u"äpfel", u"Zitrone", u"apfel"};
  for (int i = 0; i < 6; ++i) texts.SetElement(Index{i}, TextValue(words[i]));
  ASSERT_EQ(texts.SortStrings(sorter, 4), 0);
  EXPECT_EQ(texts.Storage()->Strings(),
            (std::vector<std::string>{"", "Apfel", "\xE4pfel", "birne", "Zitrone", "apfel"}))
      << "elements 0..4 sorted, the stable order of equals kept, element 5 untouched";
  // The sorter works on the caller's stack and has to leave it as empty as it found it.
  EXPECT_TRUE(stack.IsEmpty());
}

// The result is 51 when the variable is no array and 44 when its elements are of the wrong type;
// only the latter is checked for its text, which names the type found and those accepted. Bit
// arrays count as number arrays.
TEST_F(Arrays, NumberArraysAreRequiredByMarkFunctions) {
  std::u16string text;
  TNvxSingleVariable single("x", 0, 1, kEasyTypeInteger);
  EXPECT_EQ(RequireNumberArray(&single, text), 51);
  TNvxArrayVariable bits("b", BoundsOf({3}, kEasyTypeBit), 0, 1, kEasyTypeBit);
  EXPECT_EQ(RequireNumberArray(&bits, text), 0);
  TNvxArrayVariable texts("s", BoundsOf({3}, kEasyTypeString), 0, 1, kEasyTypeString);
  EXPECT_EQ(RequireNumberArray(&texts, text), 44);
  EXPECT_EQ(text, u"String -> Integer/Real/<Unknown type>");
}

TEST_F(SingleVariables, ValuesRoundTripThroughRamFilesByType) {
  TNvxVariant date;
  date.SetDate(738000);
  TNvxVariant time;
  time.SetTime(123'456'789);
  TNvxVariant stamp;
  // The date part packs the year above bit 9, the month above bit 5 and the day below, here 29
  // February 2024. Read as milliseconds, the time part is 12:34:56.789.
  stamp.SetTimeStamp({(2024 << 9) | (2 << 5) | 29, 45'296'789});
  const std::vector<TNvxVariant> values = {IntValue(-5), RealValue(2.25), TextValue(u"Grüße €"), time, date, stamp};
  for (const TNvxVariant& value : values) {
    TRamFile ram;
    RamFileRewrite(ram, "");
    TNvxSingleVariable out("c", kVarConstant, 1, value.Kind());
    out.SetValue(value);
    ASSERT_TRUE(out.WriteValue(ram));
    const int32_t written = ram.Position;
    RamFileSeek(ram, 0);
    // Size is set to the number of bytes written, so the end-of-file check below proves that
    // ReadValue consumes exactly what WriteValue produced, neither more nor less.
    ram.Size = written;
    TNvxSingleVariable in("c", kVarConstant, 1, value.Kind());
    ASSERT_TRUE(in.ReadValue(ram));
    TNvxVariant back;
    in.GetValue(back);
    EXPECT_EQ(back.Kind(), value.Kind());
    EXPECT_EQ(back.ToString(), value.ToString());
    EXPECT_TRUE(RamFileAtEnd(ram));
  }
}

// The typed setters follow the declared type: a Real refuses text and a String refuses a number.
// An Object variable takes a Real as its handle, turning 3.4 into 3, and a type no single variable
// can hold makes the constructor throw.
TEST_F(SingleVariables, TypedSettersRefuseOtherTypes) {
  TNvxSingleVariable real("r", 0, 1, kEasyTypeReal);
  EXPECT_EQ(real.SetReal(1.5), 0);
  EXPECT_EQ(real.SetText(u"x"), -44);
  TNvxSingleVariable object("o", 0, 1, kEasyTypeObject);
  EXPECT_EQ(object.SetReal(3.4), 0);
  EXPECT_EQ(object.Value()->Handle(), 3);
  TNvxSingleVariable text("t", 0, 1, kEasyTypeString);
  EXPECT_EQ(text.SetReal(1), -44);
  EXPECT_THROW(TNvxSingleVariable("bad", 0, 1, kEasyTypeBytes), EhvPreconditionFailed);

  TNvxSingleVariable shared("p", kVarByReference, 1, kEasyTypeInteger);
  EXPECT_FALSE(shared.HasStorage());
  // The parameter is declared Integer but is given a Real variable's storage. The 9.5 arrives
  // unrounded, so after sharing it is the caller's type that governs the write.
  ASSERT_TRUE(shared.ShareValue(real));
  EXPECT_EQ(shared.SetReal(9.5), 0);
  EXPECT_EQ(real.Value()->Real(), 9.5) << "the parameter writes into its caller's variable";
}

} // namespace
