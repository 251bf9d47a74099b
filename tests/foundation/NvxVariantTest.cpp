/*
 * Pins down the behaviour of TNvxVariant and TNvxVariantStack with values worked out by hand,
 * covering text and key conversion, copying and moving, setters, and stack growth. The larger
 * tests run a table whose rows pair a setter with the expected result: a fresh value is set,
 * converted and compared. Free functions and methods are used side by side and must behave alike.
 * CountedOle objects count the references the values take, so they are declared before those
 * values and must end at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxVariant.h"
#include "tests/foundation/NvxVariantTestSupport.h"
#include "platform/Exception.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A packed date holds the year from bit 9 up, the month in bits 5 to 8 and the day in the low five
// bits. Here that is 2024 * 512 + 32 + 5 = 1036325.
constexpr int32_t kPacked20240105 = (2024 << 9) | (1 << 5) | 5;
// Year 0 counts as a leap year of 366 days, so this number is 366 higher than in a count that
// starts with 1 January of year 1.
constexpr int64_t kDay20240105 = 739256; // 1 January of year 0 is day 1
// Time values count ticks of 100 nanoseconds, while timestamps count whole milliseconds.
constexpr int64_t kTicksPerMs = 10'000;
// Works out as 45,296,789 milliseconds since midnight.
constexpr int32_t kMs123456789 = ((12 * 60 + 34) * 60 + 56) * 1000 + 789; // 12:34:56.789

using nvxtest::CountedOle;

TNvxTimeStampRec Stamp(int32_t date, int32_t time) {
  TNvxTimeStampRec stamp{};
  stamp.Date = date;
  stamp.Time = time;
  return stamp;
}

Bytes BytesOf(const TNvxVariant& v) { return Bytes(v.Bytes().begin(), v.Bytes().end()); }

// Lists the numbers from the head on, so comparing the result also checks the order in which they
// were added.
std::vector<int32_t> ValuesOf(const TNvxIntList& list) {
  std::vector<int32_t> values;
  for (auto* n = list.Head(); n != nullptr; n = n->Next.get()) values.push_back(n->Value);
  return values;
}

} // namespace

// ---- texts of every kind

TEST(NvxVariant, ToStringOfEveryKind) {
  CountedOle ole;
  struct Case {
    const char* name;
    std::function<void(TNvxVariant&)> set;
    std::string text;
  };
  // Noon is 432,000,000,000 ticks, or 43,200,000 milliseconds. The 9,999 extra ticks in the next
  // time row are just short of a millisecond and must be cut off, not rounded up. A negative time
  // and day 0 give an empty text, and a timestamp without a date shows its time alone.
  const Case cases[] = {
      {"empty", [](TNvxVariant&) {}, ""},
      {"integer", [](TNvxVariant& v) { v.SetInteger(-5); }, "-5"},
      {"integer min", [](TNvxVariant& v) { v.SetInteger(std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {"real", [](TNvxVariant& v) { v.SetReal(0.5); }, "0.5"},
      {"real negative", [](TNvxVariant& v) { v.SetReal(-2.25); }, "-2.25"},
      {"real whole", [](TNvxVariant& v) { v.SetReal(100.0); }, "100"},
      {"string", [](TNvxVariant& v) { v.SetString(u"Gr\u00FC\u00DFe \u20AC"); }, "Gr\xFC\xDF" "e \x80"},
      {"string outside 1252", [](TNvxVariant& v) { v.SetString(u"a\u4E2Db"); }, "a?b"},
      {"time noon", [](TNvxVariant& v) { v.SetTime(432'000'000'000); }, "12:00:00.000"},
      {"time with ms", [](TNvxVariant& v) { v.SetTime(kMs123456789 * kTicksPerMs + 9'999); }, "12:34:56.789"},
      {"time zero", [](TNvxVariant& v) { v.SetTime(0); }, "00:00:00.000"},
      {"time negative", [](TNvxVariant& v) { v.SetTime(-1); }, ""},
      {"date", [](TNvxVariant& v) { v.SetDate(kDay20240105); }, "05.01.2024"},
      {"date zero", [](TNvxVariant& v) { v.SetDate(0); }, ""},
      {"timestamp", [](TNvxVariant& v) { v.SetTimeStamp(Stamp(kPacked20240105, kMs123456789)); },
       "05.01.2024_12:34:56.789"},
      {"timestamp without date", [](TNvxVariant& v) { v.SetTimeStamp(Stamp(0, kMs123456789)); }, "12:34:56.789"},
      {"object", [](TNvxVariant& v) { v.SetObject(kNvxVarObject, 42); }, "42"},
      {"class object", [](TNvxVariant& v) { v.SetObject(1234, 7); }, "7"},
      {"OLE object", [&](TNvxVariant& v) { v.SetOleObject(&ole); }, "<OleObject>"},
      {"OLE none", [](TNvxVariant& v) { v.SetOleObject(nullptr); }, "<Null>"},
      {"integer list", [](TNvxVariant& v) { v.SetIntList().Add(1); }, ""},
      {"bytes", [](TNvxVariant& v) { v.SetBytes("ab", 2); }, ""},
      {"any", [](TNvxVariant& v) { v.SetReal(0, kNvxVarAny); }, ""},
      {"null", [](TNvxVariant& v) { v.SetNull(); }, "<null>"},
      {"code of no kind", [](TNvxVariant& v) { v.SetReal(1.5, 10); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNvxVariant v;
    c.set(v);
    // The text comes back in code page 1252: the euro sign is the byte 0x80, and a character the
    // code page lacks turns into a question mark.
    EXPECT_EQ(NvxVariantToString(v), c.text);
  }
  // Each value was destroyed at the end of its round, so the reference taken by the OLE row must
  // be gone.
  EXPECT_EQ(ole.refs, 0);
}

// ---- key bytes of every kind

TEST(NvxVariant, ToKeyValueOfEveryKind) {
  // The key of a timestamp is a double: the day number plus the part of the day that has passed,
  // here about 739256.524268.
  const double stampDouble = static_cast<double>(kDay20240105) + kMs123456789 / 86'400'000.0;
  // Gives the eight bytes of a number as they lie in memory. For -2 the bits are ~1, so on a
  // little-endian machine the key starts with 0xFE and goes on with 0xFF.
  auto le8 = [](uint64_t bits) {
    Bytes b(8);
    std::memcpy(b.data(), &bits, 8);
    return b;
  };
  struct Case {
    const char* name;
    std::function<void(TNvxVariant&)> set;
    // False for kinds that have no key. For them the type code, the null flag and the whole buffer
    // must stay untouched.
    bool changes;
    uint16_t typeCode;
    bool isNull;
    Bytes head;        // the bytes written at the start
    bool zeroesBuffer; // the rest zeroed too
  };
  // A string key is a 16-bit character count followed by two bytes per character, low byte first,
  // so "ab" gives 2 0 a 0 b 0. Empty and null also clear the whole buffer, while the other kinds
  // write only their own bytes.
  const Case cases[] = {
      {"empty", [](TNvxVariant&) {}, true, 0, false, {}, true},
      {"integer", [](TNvxVariant& v) { v.SetInteger(-2); }, true, 1, false, le8(~uint64_t{1}), false},
      {"real", [](TNvxVariant& v) { v.SetReal(1.0); }, true, 2, false, le8(std::bit_cast<uint64_t>(1.0)), false},
      {"string", [](TNvxVariant& v) { v.SetString(u"ab"); }, true, 3, false, {2, 0, 'a', 0, 'b', 0}, false},
      {"empty string", [](TNvxVariant& v) { v.SetString(u""); }, true, 3, false, {0, 0}, false},
      {"null", [](TNvxVariant& v) { v.SetNull(); }, true, 255, true, {}, true},
      {"timestamp", [](TNvxVariant& v) { v.SetTimeStamp(Stamp(kPacked20240105, kMs123456789)); }, true, 2, false,
       le8(std::bit_cast<uint64_t>(stampDouble)), false},
      {"time", [](TNvxVariant& v) { v.SetTime(5); }, false, 0, false, {}, false},
      {"date", [](TNvxVariant& v) { v.SetDate(5); }, false, 0, false, {}, false},
      {"object", [](TNvxVariant& v) { v.SetObject(7, 5); }, false, 0, false, {}, false},
      {"OLE none", [](TNvxVariant& v) { v.SetOleObject(nullptr); }, false, 0, false, {}, false},
      {"integer list", [](TNvxVariant& v) { v.SetIntList(); }, false, 0, false, {}, false},
      {"bytes", [](TNvxVariant& v) { v.SetBytes("x", 1); }, false, 0, false, {}, false},
      {"any", [](TNvxVariant& v) { v.SetReal(0, kNvxVarAny); }, false, 0, false, {}, false},
      {"code of no kind", [](TNvxVariant& v) { v.SetReal(1.5, 10); }, false, 0, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNvxVariant v;
    c.set(v);
    TNvxKeyBuffer buffer;
    // The buffer and the type code start with marker values no row expects, so any byte written or
    // left out shows.
    buffer.fill(0xEE);
    uint16_t typeCode = 0x7777;
    bool isNull = !c.isNull; // so that an unchanged flag shows
    const bool before = isNull;
    NvxVariantToKeyValue(v, typeCode, buffer, isNull);
    if (!c.changes) {
      EXPECT_EQ(typeCode, 0x7777);
      EXPECT_EQ(isNull, before);
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
      continue;
    }
    EXPECT_EQ(typeCode, c.typeCode);
    EXPECT_EQ(isNull, c.isNull);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.head.size()), c.head);
    // Behind the key itself the buffer must hold zeros for the kinds that clear it and the marker
    // for the others.
    const uint8_t rest = c.zeroesBuffer ? 0 : 0xEE;
    EXPECT_TRUE(std::all_of(buffer.begin() + c.head.size(), buffer.end(), [&](uint8_t b) { return b == rest; }));
  }
}

TEST(NvxVariant, KeyOfALongStringIsCutTo255Characters) {
  std::u16string text(300, u'x');
  // Index 254 is the 255th character and the last to fit; index 255 is the first to be dropped.
  text[254] = u'y';
  text[255] = u'z';
  TNvxVariant v;
  v.SetString(text);
  TNvxKeyBuffer buffer{};
  uint16_t typeCode = 0;
  bool isNull = true;
  v.ToKeyValue(typeCode, buffer, isNull);
  EXPECT_EQ(typeCode, 3);
  // The stored count is the cut length 255, not 300, with its low byte first.
  EXPECT_EQ(buffer[0], 255);
  EXPECT_EQ(buffer[1], 0);
  // The last character starts at offset 2 + 508 = 510, and its high byte fills the final place,
  // 511.
  EXPECT_EQ(buffer[2 + 2 * 254], 'y'); // the last character kept
  EXPECT_EQ(buffer[511], 0);           // 2 + 510 bytes: the whole buffer, nothing past it
}

// Doubles must stay fine enough to tell single milliseconds apart. Near day 3,652,425 neighbouring
// doubles lie 2^-31 of a day apart, about 4.7e-10, while a millisecond is about 1.16e-8 of a day,
// so some 24 steps remain between two keys.
TEST(NvxVariant, KeysOfTimestampsOrderAsTheTimestamps) {
  std::mt19937 rng(1109);
  std::vector<std::pair<int64_t, int32_t>> stamps; // day number, milliseconds
  for (int i = 0; i < 2000; ++i)
    stamps.emplace_back(std::uniform_int_distribution<int64_t>(1, 3'652'425)(rng),
                        std::uniform_int_distribution<int32_t>(0, 86'399'999)(rng));
  // Neighbours one millisecond and one day apart, around midnight.
  stamps.insert(stamps.end(), {{kDay20240105, 86'399'999}, {kDay20240105 + 1, 0}, {kDay20240105 + 1, 1},
                               {3'652'425, 86'399'998}, {3'652'425, 86'399'999}, {1, 0}});
  // Pairs sort by day and then by milliseconds, which is the order the keys have to reproduce.
  // Equal pairs are removed because the comparison below is strict.
  std::sort(stamps.begin(), stamps.end());
  stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());

  // The smallest key is 1, for midnight of day 1, so -1 lies below them all.
  double previous = -1;
  for (const auto& [day, ms] : stamps) {
    TNvxVariant v;
    v.SetTimeStamp(Stamp(NvxDayNumberToDate(static_cast<int32_t>(day)), ms));
    TNvxKeyBuffer buffer{};
    uint16_t typeCode = 0;
    bool isNull = true;
    v.ToKeyValue(typeCode, buffer, isNull);
    ASSERT_EQ(typeCode, 2);
    // The key is copied out byte by byte because the buffer is an array of bytes, with no promise
    // that it is aligned for a double.
    double key;
    std::memcpy(&key, buffer.data(), sizeof key);
    ASSERT_LT(previous, key) << "day " << day << " ms " << ms;
    previous = key;
  }
}

// ---- assigning and copying

TEST(NvxVariant, AssignCopiesAListElementByElement) {
  TNvxVariant source;
  TNvxIntList& list = source.SetIntList();
  for (int32_t x : {3, 1, 2}) NvxIntListAdd(list, x);
  TNvxVariant copy;
  // The target already holds a text, so the assignment has to drop the old content as well as copy
  // the new.
  copy.SetString(u"replaced");
  NvxVariantAssign(copy, source);
  EXPECT_EQ(copy.Kind(), kNvxVarIntList);
  EXPECT_EQ(ValuesOf(copy.IntList()), (std::vector<int32_t>{3, 1, 2}));
  // Different head nodes prove a deep copy. With shared nodes, clearing the copy below would
  // damage the source.
  EXPECT_NE(copy.IntList().Head(), source.IntList().Head());
  NvxVariantClear(copy);
  EXPECT_EQ(copy.IntList().Count(), 0);
  EXPECT_EQ(ValuesOf(source.IntList()), (std::vector<int32_t>{3, 1, 2}));
}

TEST(NvxVariant, AssignOfBytesGivesAnOwnBlock) {
  TNvxVariant source;
  source.SetBytes("\x01\x02\x03", 3);
  TNvxVariant copy(source);
  EXPECT_EQ(copy.Kind(), kNvxVarBytes);
  // For a byte block, V holds its length.
  EXPECT_EQ(copy.V(), 3);
  EXPECT_EQ(BytesOf(copy), (Bytes{1, 2, 3}));
  EXPECT_NE(copy.Bytes().data(), source.Bytes().data());
  // Clearing the source must not disturb the copy, which would read freed memory if the two shared
  // a block.
  source.Clear();
  EXPECT_EQ(BytesOf(copy), (Bytes{1, 2, 3}));
}

TEST(NvxVariant, AssignByKind) {
  CountedOle ole;
  {
    TNvxVariant any;
    any.SetReal(0, kNvxVarAny); // any way to reach kind 254
    TNvxVariant dest;
    dest.SetInteger(9);
    dest = any;
    EXPECT_EQ(dest.Kind(), kNvxVarAny);

    TNvxVariant odd;
    odd.SetReal(2.5, 10); // a code of no kind
    // Setting such a code is allowed, but assigning it is not carried through: the target ends up
    // empty with a zero payload.
    dest = odd;
    EXPECT_TRUE(dest.IsEmpty());
    EXPECT_EQ(dest.V(), 0);

    TNvxVariant stamp;
    stamp.SetTimeStamp(Stamp(kPacked20240105, kMs123456789));
    dest = stamp;
    EXPECT_EQ(dest.TimeStamp().Date, kPacked20240105);
    EXPECT_EQ(dest.TimeStamp().Time, kMs123456789);
    // The time fills only the lower half of V and the date is kept apart, so nothing from an
    // earlier 64-bit payload may remain in the upper half.
    EXPECT_EQ(dest.V() >> 32, 0);

    TNvxVariant object;
    object.SetObject(2000, 17);
    dest = object;
    EXPECT_EQ(dest.Kind(), 2000);
    EXPECT_EQ(dest.Handle(), 17);

    TNvxVariant withOle;
    withOle.SetOleObject(&ole);
    dest = withOle; // shares the object
    EXPECT_EQ(dest.OleObject(), &ole);
    // One reference belongs to withOle and one to dest.
    EXPECT_EQ(ole.refs, 2);
    // An assignment that released the old object before taking the new one could lose the
    // reference here.
    dest = dest; // onto itself: unchanged
    EXPECT_EQ(dest.OleObject(), &ole);
    EXPECT_EQ(ole.refs, 2);
  }
  // Both holders went out of scope with the block, and each must have released exactly once.
  EXPECT_EQ(ole.refs, 0);
  EXPECT_FALSE(ole.overReleased);
}

TEST(NvxVariant, MoveHandsTheValueOver) {
  TNvxVariant source;
  source.SetString(u"a text long enough to live on the heap");
  // The address of the characters shows whether the text was handed over or copied. A short text
  // wouldn't do, because std::u16string may store it inside the object, where its address changes
  // with a move.
  const char16_t* chars = source.Text().data();
  TNvxVariant dest(std::move(source));
  EXPECT_EQ(dest.Text().data(), chars);
  EXPECT_TRUE(source.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from value is empty
  EXPECT_TRUE(source.Text().empty());
  // A value that has been moved from can be given new content.
  source = std::move(dest);
  EXPECT_EQ(source.Kind(), kNvxVarString);
  EXPECT_TRUE(dest.IsEmpty());
}

// ---- setters

TEST(NvxVariant, SettersOfTimesKeepTheKindAndReplaceThePayload) {
  TNvxVariant v;
  v.SetTime(5);
  v.SetTime(7);
  EXPECT_EQ(v.Kind(), kNvxVarTime);
  EXPECT_EQ(v.Ticks(), 7);
  v.SetDate(739256);
  EXPECT_EQ(v.Kind(), kNvxVarDate);
  EXPECT_EQ(v.DayNumber(), 739256);
  v.SetTimeStamp(Stamp(kPacked20240105, 1));
  // The second timestamp has date 0, so the test fails if the earlier packed date is still there.
  v.SetTimeStamp(Stamp(0, 2));
  EXPECT_EQ(v.TimeStamp().Date, 0);
  EXPECT_EQ(v.TimeStamp().Time, 2);
}

TEST(NvxVariant, NullFlagsGiveNullValues) {
  CountedOle ole;
  // Each setter gets a real payload together with the null flag, and the flag must win.
  const std::function<void(TNvxVariant&)> setters[] = {
      [](TNvxVariant& v) { v.SetInteger(1, true); },
      [](TNvxVariant& v) { v.SetReal(1, kNvxVarReal, true); },
      [](TNvxVariant& v) { v.SetString(u"x", true); },
      [](TNvxVariant& v) { v.SetObject(7, 1, true); },
      [&](TNvxVariant& v) { v.SetOleObject(&ole, true); },
      [](TNvxVariant& v) { v.SetBytes("x", 1, true); },
      [](TNvxVariant& v) { v.SetWideText(u"x", 0, 2, true); },
      [](TNvxVariant& v) { NvxVariantSetNull(v); },
  };
  for (const auto& set : setters) {
    TNvxVariant v;
    // The earlier text gives the setter something to clear; a null value that still carried it
    // would be caught below.
    v.SetString(u"previous");
    set(v);
    EXPECT_TRUE(NvxVariantIsNull(v));
    EXPECT_TRUE(v.Text().empty());
  }
  EXPECT_EQ(ole.refs, 0);
}

TEST(NvxVariant, SetPrefixedStringReadsTheCountedForm) {
  // The first two bytes are the count 3, low byte first, followed by three UTF-16 units. The last
  // pair, AC 20, is U+20AC. No terminating zero is needed.
  const uint8_t counted[] = {3, 0, 'a', 0, 'b', 0, 0xAC, 0x20};
  TNvxVariant v;
  NvxVariantSetPrefixedString(v, counted);
  EXPECT_EQ(v.Kind(), kNvxVarString);
  EXPECT_EQ(v.Text(), u"ab\u20AC");
  // A null pointer gives an empty string, not a null value.
  NvxVariantSetPrefixedString(v, nullptr);
  EXPECT_EQ(v.Kind(), kNvxVarString);
  EXPECT_TRUE(v.Text().empty());
}

TEST(NvxVariant, SetBytesAndWideTextMayReadTheValueItself) {
  TNvxVariant v;
  v.SetBytes("\x01\x02\x03\x04", 4);
  // The source lies inside the block being replaced, so the bytes must be copied before the old
  // block goes. From 1 2 3 4, two bytes at offset 1 leave 2 3.
  v.SetBytes(v.Bytes().data() + 1, 2);
  EXPECT_EQ(BytesOf(v), (Bytes{2, 3}));
  EXPECT_EQ(v.V(), 2);
  // A null pointer is accepted as long as the count is zero; the same pointer with a count of 3 is
  // refused further down.
  v.SetBytes(nullptr, 0);
  EXPECT_EQ(v.Kind(), kNvxVarBytes);
  EXPECT_EQ(v.V(), 0);

  v.SetString(u"hi");
  // The result is the leading character, two zero bytes here, plus four bytes of text, which makes
  // V 6. The text belongs to the value itself and has to outlive the change of kind.
  NvxVariantSetWideText(v, v.Text(), 0, 4, false); // a text to bytes, as the SQL conversion does
  EXPECT_EQ(BytesOf(v), (Bytes{0, 0, 'h', 0, 'i', 0}));
  EXPECT_EQ(v.V(), 6);
  // The leading character 0x0102 gives 02 01. One byte of U+20AC adds AC, and its high byte 0x20
  // is left out.
  v.SetWideText(u"\u20AC", u'\u0102', 1, false); // an odd count takes the low byte
  EXPECT_EQ(BytesOf(v), (Bytes{0x02, 0x01, 0xAC}));

  EXPECT_THROW(v.SetBytes("x", -1), EhvPreconditionFailed);
  EXPECT_THROW(v.SetBytes(nullptr, 3), EhvPreconditionFailed);
  // Two characters hold only four bytes, so a count of five would read past the text.
  EXPECT_THROW(v.SetWideText(u"ab", 0, 5, false), EhvPreconditionFailed);
  EXPECT_EQ(BytesOf(v), (Bytes{0x02, 0x01, 0xAC})); // a refused call changes nothing
}

TEST(NvxVariant, SetOleObjectCountsReferences) {
  CountedOle a, b;
  {
    TNvxVariant v;
    NvxVariantSetOleObject(v, &a, false);
    EXPECT_EQ(a.refs, 1);
    // Whatever the order of taking and releasing, the count must not pile up when the same object
    // is set twice.
    v.SetOleObject(&a); // the same object again: still one reference
    EXPECT_EQ(a.refs, 1);
    TNvxVariant copy = v;
    EXPECT_EQ(a.refs, 2);
    // Replacing the object releases the old one, and only the reference held by copy remains on a.
    v.SetOleObject(&b);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
    // A move passes the reference on without counting it again.
    TNvxVariant moved = std::move(copy);
    EXPECT_EQ(a.refs, 1);
    // Changing to another kind must release the object too.
    moved.SetInteger(3);
    EXPECT_EQ(a.refs, 0);
  }
  EXPECT_EQ(b.refs, 0);
  EXPECT_FALSE(a.overReleased || b.overReleased);
}

TEST(NvxVariant, SetTypeGivesZeroValues) {
  CountedOle ole;
  struct Case {
    uint16_t kind;
    uint16_t resultKind;
    std::string text;
  };
  // Each row gives the kind asked for, the kind that results and its text. Kind 254 turns into an
  // integer zero, and a zero date has an empty text although its kind is set.
  const Case cases[] = {
      {0, 0, ""},          {1, 1, "0"},           {2, 2, "0"},           {3, 3, ""},   {4, 4, "00:00:00.000"},
      {5, 5, ""},          {6, 6, "00:00:00.000"}, {7, 7, "0"},          {8, 8, "<Null>"}, {11, 11, ""},
      {254, 1, "0"},       {255, 255, "<null>"},  {1000, 1000, "0"},     {4711, 4711, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TNvxVariant v;
    // Starting from an object reference shows that SetType releases what the value held before.
    v.SetOleObject(&ole);
    NvxVariantSetType(v, c.kind);
    EXPECT_EQ(v.Kind(), c.resultKind);
    EXPECT_EQ(v.ToString(), c.text);
    EXPECT_EQ(ole.refs, 0);
  }
  // These codes are ignored and the old content stays. Among them are 9, the integer list, which
  // needs SetIntList, and 999, just below the object kinds that begin at 1000.
  for (uint16_t unchanged : {9, 10, 12, 253, 256, 999}) {
    SCOPED_TRACE(unchanged);
    TNvxVariant v;
    v.SetString(u"kept");
    v.SetType(unchanged);
    EXPECT_EQ(v.Text(), u"kept");
  }
}

// ---- conversions

TEST(NvxVariant, ToFloatAndNegate) {
  TNvxVariant v;
  v.SetInteger(-7);
  EXPECT_EQ(NvxVariantToFloat(v), -7.0L);
  EXPECT_TRUE(NvxVariantNegate(v));
  EXPECT_EQ(v.Integer(), 7);
  // The smallest 64-bit integer has no positive counterpart, so negating it gives the same number
  // again, still with success reported.
  v.SetInteger(std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(v.Negate()); // wraps
  EXPECT_EQ(v.Integer(), std::numeric_limits<int64_t>::min());
  v.SetReal(0.25);
  EXPECT_TRUE(v.Negate());
  EXPECT_EQ(v.Real(), -0.25);
  EXPECT_EQ(v.ToFloat(), -0.25L);

  // Negating null succeeds and leaves it null, whereas the text and the time below are refused and
  // keep their content.
  v.SetNull();
  EXPECT_TRUE(v.Negate());
  EXPECT_TRUE(v.IsNull());
  v.SetString(u"5");
  EXPECT_FALSE(v.Negate());
  EXPECT_EQ(v.Text(), u"5");
  // The text is not parsed as a number: a string gives 0 even if it consists of digits.
  EXPECT_EQ(v.ToFloat(), 0.0L);
  v.SetTime(30);
  EXPECT_FALSE(v.Negate());
  EXPECT_EQ(v.Ticks(), 30);
}

TEST(NvxVariant, ToTimeStampOfTimesDatesAndTimestamps) {
  TNvxVariant v;
  // A time converts to milliseconds by dividing the ticks by 10,000, so noon gives 43,200,000. The
  // date part is zero because a time has none.
  v.SetTime(432'000'000'000);
  TNvxTimeStampRec stamp = NvxVariantToTimeStamp(v);
  EXPECT_EQ(stamp.Date, 0);
  EXPECT_EQ(stamp.Time, 43'200'000);

  v.SetDate(kDay20240105);
  stamp = v.ToTimeStamp();
  EXPECT_EQ(stamp.Date, kPacked20240105);
  EXPECT_EQ(stamp.Time, 0);

  v.SetTimeStamp(Stamp(kPacked20240105, 5));
  stamp = v.ToTimeStamp();
  EXPECT_EQ(stamp.Date, kPacked20240105);
  EXPECT_EQ(stamp.Time, 5);

  for (uint16_t kind : {0, 1, 2, 3, 7, 255}) {
    SCOPED_TRACE(kind);
    v.SetType(kind);
    // The exception is caught by hand because its message is compared as well as its type.
    try {
      (void)v.ToTimeStamp();
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_STREQ(e.what(), "Variant is not a date/time value");
    }
    // The refused conversion must leave the value as it was.
    EXPECT_EQ(v.Kind(), kind);
  }
}

// ---- the value stack

TEST(NvxVariantStack, GrowsInStepsOfTenAndPopClears) {
  CountedOle ole;
  TNvxVariantStack stack;
  EXPECT_EQ(stack.Length(), 0);
  // Ten entries fill the first step exactly, so it is the eleventh that makes the stack grow to
  // 20.
  for (int i = 0; i < 10; ++i) stack.Push()->SetInteger(i);
  EXPECT_EQ(stack.Length(), 10);
  stack.Push()->SetOleObject(&ole);
  EXPECT_EQ(stack.Length(), 20);
  EXPECT_EQ(stack.Count(), 11);
  EXPECT_EQ(stack.Top()->OleObject(), &ole);
  EXPECT_EQ(stack.Items(3).Integer(), 3);
  stack.Pop(11);
  EXPECT_EQ(stack.Count(), 0);
  EXPECT_EQ(ole.refs, 0); // popping released the reference
  // The slot handed out again held an integer before. Pop has to clear it, since callers rely on a
  // pushed value being empty.
  EXPECT_TRUE(stack.Push()->IsEmpty());
  // Popping keeps the storage, so the length doesn't shrink with the count.
  EXPECT_EQ(stack.Length(), 20);
}

TEST(NvxVariantStack, UnderflowIsRefused) {
  TNvxVariantStack stack;
  EXPECT_THROW(stack.Top(), EhvPreconditionFailed);
  EXPECT_THROW(stack.Pop(1), EhvPreconditionFailed);
  stack.Push()->SetInteger(1);
  stack.Push()->SetInteger(2);
  EXPECT_THROW(stack.Pop(3), EhvPreconditionFailed);
  // A negative count would otherwise raise the number of entries.
  EXPECT_THROW(stack.Pop(-1), EhvPreconditionFailed);
  EXPECT_EQ(stack.Count(), 2); // a refused Pop changes nothing
  EXPECT_EQ(stack.Top()->Integer(), 2);
  // Items accepts indexes below Count, not below Length. Index 2 is refused although storage for
  // it exists, and with a different exception type from Pop and Top.
  EXPECT_THROW(stack.Items(2), platform::EListError);
  stack.Pop(0);
  EXPECT_EQ(stack.Count(), 2);
}

TEST(NvxVariantStack, ReserveAndSetCapacity) {
  TNvxVariantStack stack;
  stack.Push()->SetString(u"bottom");
  // Starting from length 10, growth goes on in tens until 35 entries fit, which gives 40.
  stack.Reserve(35); // far past Count + 10: still ends
  EXPECT_EQ(stack.Length(), 40);
  // A smaller request never shrinks the stack.
  stack.Reserve(5);
  EXPECT_EQ(stack.Length(), 40);
  // SetCapacity sets the exact length without rounding to tens, and it may shrink the stack as
  // long as the entries in use still fit.
  stack.SetCapacity(3);
  EXPECT_EQ(stack.Length(), 3);
  EXPECT_EQ(stack.Items(0).Text(), u"bottom");
  // One entry is in use, so a capacity of 0 would lose it.
  EXPECT_THROW(stack.SetCapacity(0), EhvPreconditionFailed);
  stack.SetCapacity(6);
  // The second entry fits into the six places, so Push must not grow the stack.
  EXPECT_TRUE(stack.Push()->IsEmpty());
  EXPECT_EQ(stack.Length(), 6);
}
