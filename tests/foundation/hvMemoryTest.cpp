/*
 * Exercises the helpers that store and load numbers, GUIDs, texts and 6-byte reals at byte offsets
 * in raw buffers. Several buffers start filled with a marker such as 0xEE, so a test sees which
 * bytes a write touched and which it left alone. The 6-byte real is checked as a conversion from
 * and to double: known patterns, rounding, range limits, then random values. The views come last;
 * they raise a read or write error when an access leaves their range, and the refusal tests lay
 * them over the front of a larger block so that a missed check cannot hide behind a crash.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "foundation/hvMemory.h"
#include "platform/Exception.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns the array into a vector, so both sides of a comparison have the same type as the byte
// lists used elsewhere.
Bytes Of(const TReal48& r) { return Bytes(r.begin(), r.end()); }

// Starts from six zero bytes and copies the list over them. The copy is bounded by the list and
// not by the array, so the list must not hold more than six bytes.
TReal48 Real48(std::initializer_list<uint8_t> bytes) {
  TReal48 r{};
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}

} // namespace

// ---- fixed-width values

TEST(hvMemory, ValuesAreLittleEndianAtUnalignedOffsets) {
  // The word takes bytes 1 to 2, the integer 3 to 6 and the 64-bit value 7 to 14. They lie back to
  // back, which leaves bytes 0 and 15 as guards against writes that are too wide.
  Bytes buf(32, 0xEE);
  ThvMemory::WriteWord(buf.data(), 1, 0x1234);
  ThvMemory::WriteInteger(buf.data(), 3, -2);
  ThvMemory::WriteInt64(buf.data(), 7, 0x0102030405060708);
  // The integer -2 is 0xFFFFFFFE, so its lowest byte 0xFE comes first.
  EXPECT_EQ((Bytes(buf.begin() + 1, buf.begin() + 15)),
            (Bytes{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[15], 0xEE);
  EXPECT_EQ(ThvMemory::ReadWord(buf.data(), 1), 0x1234);
  EXPECT_EQ(ThvMemory::ReadInteger(buf.data(), 3), -2);
  EXPECT_EQ(ThvMemory::ReadInt64(buf.data(), 7), 0x0102030405060708);

  // 1.0 has the bit pattern 0x3FF0000000000000, so only the last two stored bytes are not zero.
  ThvMemory::WriteDouble(buf.data(), 17, 1.0);
  EXPECT_EQ((Bytes(buf.begin() + 17, buf.begin() + 25)), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(ThvMemory::ReadDouble(buf.data(), 17), 1.0);

  ThvMemory::WriteByte(buf.data(), 25, 200);
  ThvMemory::WriteChar(buf.data(), 26, 'x');
  EXPECT_EQ(ThvMemory::ReadByte(buf.data(), 25), 200);
  EXPECT_EQ(ThvMemory::ReadChar(buf.data(), 26), 'x');

  // The fields are chosen so that little-endian storage gives the bytes 1 to 16 in rising order:
  // 0x04030201 becomes 1, 2, 3, 4. At offset 3 the first byte is g[3] and the last is g[18].
  const ThvGuid guid{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
  Bytes g(20, 0);
  ThvMemory::WriteGuid(g.data(), 3, guid);
  EXPECT_EQ(ThvMemory::ReadGuid(g.data(), 3), guid);
  EXPECT_EQ(g[3], 1);
  EXPECT_EQ(g[18], 16);
}

TEST(hvMemory, CopiesAllowOverlap) {
  Bytes buf = {1, 2, 3, 4, 5, 6};
  // Copies bytes 0 to 3 onto bytes 2 to 5. A plain forward loop would read bytes it had already
  // overwritten and end with 1, 2, 1, 2, 1, 2.
  ThvMemory::CopyBytes(buf.data(), 0, 4, buf.data(), 2);
  EXPECT_EQ(buf, (Bytes{1, 2, 1, 2, 3, 4}));
  // The source index counts from 0, so index 2 with a count of 3 takes "cde".
  ThvMemory::CopyFromString("abcdef", 2, 3, buf.data(), 1);
  EXPECT_EQ(buf, (Bytes{1, 'c', 'd', 'e', 3, 4}));
}

// ---- strings

TEST(hvMemory, StringWritersFollowTheirLengthRules) {
  Bytes buf(16, 0xEE);
  // One length byte comes first, then the text cut to three characters. Byte 4 keeps its marker
  // because no terminator is stored.
  ThvMemory::WriteShortString(buf.data(), 0, 3, "abcdef");
  EXPECT_EQ((Bytes(buf.begin(), buf.begin() + 5)), (Bytes{3, 'a', 'b', 'c', 0xEE})); // nothing behind
  EXPECT_EQ(ThvMemory::ReadShortString(buf.data(), 0), "abc");

  // A limit of -1 means the text is not cut. The length prefix of this form is two bytes, so the
  // empty text still writes bytes 5 and 6.
  ThvMemory::WriteString(buf.data(), 5, -1, "");
  EXPECT_EQ(buf[5], 0);
  EXPECT_EQ(buf[6], 0);
  EXPECT_EQ(buf[7], 0xEE);
  EXPECT_EQ(ThvMemory::ReadString(buf.data(), 5), "");

  // With a limit of 0 only the two-byte count is stored, at 8 and 9.
  ThvMemory::WriteWideString(buf.data(), 8, 0, u"xyz");
  EXPECT_EQ(ThvMemory::ReadWord(buf.data(), 8), 0);
  EXPECT_EQ(buf[10], 0xEE);

  // The limit counts characters without the terminator: a limit of 2 writes three bytes, 11 to 13.
  ThvMemory::WritePChar(buf.data(), 11, 2, "xyz");
  EXPECT_EQ((Bytes(buf.begin() + 11, buf.begin() + 15)), (Bytes{'x', 'y', 0, 0xEE}));
  EXPECT_EQ(ThvMemory::ReadPChar(buf.data(), 11), "xy");
}

// A default text view has no storage at all: writing it stores the empty
// text and copies nothing from its null pointer.
TEST(hvMemory, EmptyTextViewsWithoutStorageWriteTheEmptyText) {
  // The four writes are spaced so that a marker byte stays between them. The empty text costs one
  // byte as a short string, two as a string or wide string, and one as a zero-terminated text.
  Bytes buf(16, 0xEE);
  ThvMemory::WriteShortString(buf.data(), 0, 5, std::string_view{});
  ThvMemory::WriteString(buf.data(), 2, 5, std::string_view{});
  ThvMemory::WriteWideString(buf.data(), 5, 5, std::u16string_view{});
  ThvMemory::WritePChar(buf.data(), 8, 5, std::string_view{});
  EXPECT_EQ((Bytes(buf.begin(), buf.begin() + 10)), (Bytes{0, 0xEE, 0, 0, 0xEE, 0, 0, 0xEE, 0, 0xEE}));
}

TEST(hvMemory, StringRoundTrips) {
  Bytes buf(64, 0);
  // The literal is split after \xDF because the following "e" is a hex digit and would be read as
  // part of the escape. The limit of 10 cuts the text right after "und".
  ThvMemory::WriteString(buf.data(), 1, 10, "Stra\xDF" "e und mehr");
  EXPECT_EQ(ThvMemory::ReadString(buf.data(), 1), "Stra\xDF" "e und");
  ThvMemory::WriteWideString(buf.data(), 20, -1, u"\u00C4\u20AC!");
  // The prefix of a wide string counts characters, not bytes: 3 here for six bytes of text.
  EXPECT_EQ(ThvMemory::ReadWord(buf.data(), 20), 3);
  EXPECT_EQ(ThvMemory::ReadWideString(buf.data(), 20), u"\u00C4\u20AC!");
  ThvMemory::WriteWideString(buf.data(), 20, 2, u"abc");
  EXPECT_EQ(ThvMemory::ReadWideString(buf.data(), 20), u"ab");
  ThvMemory::WritePChar(buf.data(), 40, -1, "ganz");
  EXPECT_EQ(ThvMemory::ReadPChar(buf.data(), 40), "ganz");
}

TEST(hvMemory, ShortStringMaxLenAboveTheLengthByteIsCut) {
  Bytes buf(300, 0xEE);
  // The length byte holds at most 255, so neither the limit of 1000 nor the 280 characters can be
  // honoured. The string fills bytes 0 to 255, and byte 256 must stay untouched.
  ThvMemory::WriteShortString(buf.data(), 0, 1000, std::string(280, 'q'));
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[256], 0xEE);
  EXPECT_EQ(ThvMemory::ReadShortString(buf.data(), 0), std::string(255, 'q'));
}

TEST(hvMemory, LengthsOf32768AndMoreReadAsEmpty) {
  Bytes buf(8, 'z');
  // The length word is read as a signed number: 0x8000 is -32768 and 0xFFFF is -1, and a negative
  // length gives an empty text. Taken as unsigned, either would send the read far beyond these 8
  // bytes.
  ThvMemory::WriteWord(buf.data(), 0, 0x8000);
  ThvMemory::WriteWord(buf.data(), 4, 0xFFFF);
  EXPECT_EQ(ThvMemory::ReadString(buf.data(), 0), "");
  EXPECT_EQ(ThvMemory::ReadWideString(buf.data(), 4), u"");
}

TEST(hvMemory, ReadPWideCharCountsItsOffsetInCharacters) {
  Bytes buf(16, 0);
  const char16_t text[] = u"Hi";
  // Byte 6 is character 3, as each character takes two bytes. The size of the array includes its
  // terminating zero, which the reader needs to stop.
  std::memcpy(buf.data() + 6, text, sizeof text);
  EXPECT_EQ(ThvMemory::ReadPWideChar(buf.data(), 3), u"Hi");
  EXPECT_EQ(ThvMemory::ReadPWideChar(buf.data(), 0), u"");
}

// ---- heap blocks

TEST(hvMemory, BlocksAllocateGrowAndFree) {
  uint8_t* block = static_cast<uint8_t*>(ThvMemory::Alloc(64, true));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  block[63] = 7;
  // The pointer is passed by reference and updated, since growing may move the block. The byte at
  // 63 shows that the old contents move with it.
  ThvMemory::Realloc(block, 4096);
  EXPECT_EQ(block[63], 7);
  ThvMemory::Free(block);
  EXPECT_EQ(block, nullptr);
  ThvMemory::Free(block); // freeing nothing is allowed

  // A size of 0 yields null. Realloc follows the same rule: from null it allocates, and down to 0
  // it frees the block and sets the pointer to null.
  EXPECT_EQ(ThvMemory::Alloc(0, false), nullptr);
  void* grown = nullptr;
  ThvMemory::Realloc(grown, 10);
  EXPECT_NE(grown, nullptr);
  ThvMemory::Realloc(grown, 0);
  EXPECT_EQ(grown, nullptr);

  // A block may pass to an owner that frees it with free().
  ThvMemoryBlock owned(static_cast<uint8_t*>(ThvMemory::Alloc(16, false)));
  EXPECT_NE(owned.get(), nullptr);
}

TEST(hvMemory, ExhaustionRaisesOutOfMemoryAndKeepsTheBlock) {
  // No request of this size can be met. Both the plain and the zeroing path must raise instead of
  // returning null.
  EXPECT_THROW(ThvMemory::Alloc(SIZE_MAX, false), platform::EOutOfMemory);
  EXPECT_THROW(ThvMemory::Alloc(SIZE_MAX / 2 + 1, true), platform::EOutOfMemory);
  uint8_t* block = static_cast<uint8_t*>(ThvMemory::Alloc(8, false));
  block[0] = 42;
  // A failed Realloc must leave the pointer and the contents as they were, so the caller still
  // owns the block and has to free it.
  EXPECT_THROW(ThvMemory::Realloc(block, SIZE_MAX), platform::EOutOfMemory);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 42);
  ThvMemory::Free(block);
}

// ---- the 6-byte real

TEST(hvMemoryReal48, KnownValuesBothWays) {
  // The first byte is the exponent with a bias of 129, the next 39 bits are the fraction, lowest
  // byte first, and the top bit of the last byte is the sign. So 1.0 has exponent 0x81, and 1.5
  // adds the highest fraction bit, 0x40 in the last byte.
  struct Case {
    double value;
    TReal48 bytes;
  } cases[] = {
      {1.0, Real48({0x81, 0, 0, 0, 0, 0})},
      {-1.0, Real48({0x81, 0, 0, 0, 0, 0x80})},
      {0.5, Real48({0x80, 0, 0, 0, 0, 0})},
      {1.5, Real48({0x81, 0, 0, 0, 0, 0x40})},
      {1e10, Real48({0xA2, 0x00, 0x00, 0xF9, 0x02, 0x15})},
      // Rounded to 39 bits: these read back as the nearest 6-byte value.
      {123.456, Real48({0x87, 0xFE, 0xD4, 0x78, 0xE9, 0x76})},
      {-0.1, Real48({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC})},
      {std::numbers::pi, Real48({0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49})},
      {1e-30, Real48({0x1D, 0x5E, 0xF7, 0x5F, 0x42, 0x22})},
      // The smallest and the largest magnitudes.
      {std::ldexp(1.0, -128), Real48({0x01, 0, 0, 0, 0, 0})},
      {-std::ldexp(1.0, -128), Real48({0x01, 0, 0, 0, 0, 0x80})},
      {std::ldexp(1.0, 127) - std::ldexp(1.0, 87), Real48({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Of(ThvMemory::DoubleToReal48(c.value)), Of(c.bytes)) << c.value;
    const double back = ThvMemory::Real48ToDouble(c.bytes);
    // Rounding to 39 fraction bits is off by at most half a unit, 2^-40 relative to a mantissa of
    // at least 1.
    EXPECT_NEAR(back, c.value, std::fabs(c.value) * std::ldexp(1.0, -40)) << c.value;
    EXPECT_EQ(Of(ThvMemory::DoubleToReal48(back)), Of(c.bytes)) << c.value; // exact from here on
  }
}

TEST(hvMemoryReal48, ZeroIsSixZeroBytes) {
  EXPECT_EQ(Of(ThvMemory::DoubleToReal48(0.0)), Bytes(6, 0));
  // Compared as bytes because 0.0 and -0.0 are equal as doubles, which would hide a sign bit left
  // set.
  EXPECT_EQ(Of(ThvMemory::DoubleToReal48(-0.0)), Bytes(6, 0));
  EXPECT_EQ(ThvMemory::Real48ToDouble(Real48({0, 0, 0, 0, 0, 0})), 0.0);
  // An exponent byte of 0 is 0 whatever the other bytes hold.
  EXPECT_EQ(ThvMemory::Real48ToDouble(Real48({0, 0x12, 0x34, 0, 0, 0xFF})), 0.0);
}

// A double has 52 fraction bits and the 6-byte real 39, so the lowest 13 bits decide the rounding.
// Exactly half goes to the neighbour whose last kept bit is 0.
TEST(hvMemoryReal48, RoundsToNearestWithTiesToEven) {
  const double ulp = std::ldexp(1.0, -39); // of values in [1, 2)
  EXPECT_EQ(ThvMemory::Real48ToDouble(ThvMemory::DoubleToReal48(1.0 + ulp / 2)), 1.0);             // tie, even below
  EXPECT_EQ(ThvMemory::Real48ToDouble(ThvMemory::DoubleToReal48(1.0 + 1.5 * ulp)), 1.0 + 2 * ulp); // tie, even above
  EXPECT_EQ(ThvMemory::Real48ToDouble(ThvMemory::DoubleToReal48(1.0 + 0.51 * ulp)), 1.0 + ulp);
  // A carry out of the fraction moves to the next exponent.
  EXPECT_EQ(Of(ThvMemory::DoubleToReal48(std::nextafter(2.0, 0.0))), Of(Real48({0x82, 0, 0, 0, 0, 0})));
}

TEST(hvMemoryReal48, OutOfRangeMagnitudes) {
  // With the top exponent, 2^126, neighbouring values are 2^(126-39) = 2^87 apart, so the largest
  // is 2^127 less one such step. Doubles there are 2^74 apart, which makes the first value tested
  // the last double before the halfway point.
  const double largest = std::ldexp(1.0, 127) - std::ldexp(1.0, 87);
  const double halfUlp = std::ldexp(1.0, 86);
  // Just below the halfway point to the next (missing) value rounds down to the largest.
  EXPECT_EQ(ThvMemory::Real48ToDouble(ThvMemory::DoubleToReal48(largest + halfUlp - std::ldexp(1.0, 74))), largest);
  // The first entry is the halfway point itself. The tie goes to the even side, which is 2^127,
  // and that would need an exponent beyond 0xFF, so it raises.
  for (double tooLarge : {largest + halfUlp, std::ldexp(1.0, 127), 1.8e38, -1.8e38, DBL_MAX, -DBL_MAX})
    EXPECT_THROW(ThvMemory::DoubleToReal48(tooLarge), platform::EConvertError) << tooLarge;

  // Below the smallest magnitude 2^-128 a value goes to the nearer of 0 and 2^-128;
  // 2^-129, halfway, goes to 0.
  const double smallest = std::ldexp(1.0, -128);
  const double half = std::ldexp(1.0, -129);
  // A negative value that rounds to 0 must give six zero bytes without a sign bit, so -half is
  // expected to equal zero and not a signed variant.
  const Bytes zero(6, 0), plusSmallest = Of(Real48({0x01, 0, 0, 0, 0, 0})),
                          minusSmallest = Of(Real48({0x01, 0, 0, 0, 0, 0x80}));
  struct Case {
    double value;
    Bytes bytes;
  } tiny[] = {
      {half, zero},
      {-half, zero},
      {std::nextafter(half, 0.0), zero},
      {std::nextafter(half, 1.0), plusSmallest},
      {-std::nextafter(half, 1.0), minusSmallest},
      {1.5 * half, plusSmallest},
      {-1.5 * half, minusSmallest},
      {std::nextafter(smallest, 0.0), plusSmallest},
      {-1e-40, zero},
      {DBL_MIN, zero},
      {DBL_TRUE_MIN, zero},
  };
  for (const Case& c : tiny) EXPECT_EQ(Of(ThvMemory::DoubleToReal48(c.value)), c.bytes) << c.value;
}

// Exponent byte 0 means zero and the others hold ordinary numbers up to 0xFF, so no pattern is
// left to stand for these values.
TEST(hvMemoryReal48, NaNAndInfinityAreRefused) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(ThvMemory::DoubleToReal48(bad), platform::EConvertError);
}

TEST(hvMemoryReal48, EveryPatternSurvivesADoubleAndRandomDoublesStayWithinHalfAnUlp) {
  // A fixed seed makes every run test the same sequence, so a failure can be repeated.
  std::mt19937_64 random(48);
  for (int i = 0; i < 20000; ++i) {
    TReal48 pattern;
    const uint64_t r = random();
    // One 64-bit draw supplies all six bytes, the lowest first; its top 16 bits are not used.
    for (int b = 0; b < 6; ++b) pattern[b] = static_cast<uint8_t>(r >> (8 * b));
    if (pattern[0] == 0) continue; // all such patterns are 0
    // The 39 fraction bits fit into the 52 of a double, so decoding loses nothing and encoding
    // must return the very same bytes.
    EXPECT_EQ(Of(ThvMemory::DoubleToReal48(ThvMemory::Real48ToDouble(pattern))), Of(pattern));
  }
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // From 2^-128 up to below 2^127, the range where a value keeps its full 39 fraction bits. The
  // relative bound below would not hold for smaller magnitudes.
  std::uniform_int_distribution<int> exponent(-128, 126);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::ldexp(mantissa(random), exponent(random)) * (i % 2 ? -1 : 1);
    const double back = ThvMemory::Real48ToDouble(ThvMemory::DoubleToReal48(value));
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * std::ldexp(1.0, -40)) << value;
  }
}

TEST(hvMemoryReal48, ReadAndWriteInABuffer) {
  Bytes buf(10, 0xEE);
  // The six bytes take offsets 3 to 8, between the guards at 2 and 9.
  ThvMemory::WriteReal48(buf.data(), 3, ThvMemory::DoubleToReal48(-2.5));
  EXPECT_EQ(buf[2], 0xEE);
  EXPECT_EQ(buf[9], 0xEE);
  EXPECT_EQ(ThvMemory::ReadReal48(buf.data(), 3), -2.5L);
}

// ---- checked views

TEST(hvMemoryView, ReadsInsideTheBufferAgreeWithTheUncheckedOnes) {
  Bytes buf(32, 0);
  ThvMemory::WriteInteger(buf.data(), 0, 123456);
  ThvMemory::WriteString(buf.data(), 4, -1, "abc");
  ThvMemory::WriteWideString(buf.data(), 9, -1, u"\u00FC");
  // Placed at 26 so that its six bytes end exactly at the end of the view; a check that is off by
  // one would refuse the read.
  ThvMemory::WriteReal48(buf.data(), 26, ThvMemory::DoubleToReal48(1.0));
  const ThvConstMemoryView view(buf.data(), buf.size());
  EXPECT_EQ(view.ReadInteger(0), 123456);
  EXPECT_EQ(view.ReadString(4), "abc");
  EXPECT_EQ(view.ReadWideString(9), u"\u00FC");
  EXPECT_EQ(view.ReadReal48(26), 1.0L);
  EXPECT_EQ(view.ReadByte(31), 0);
}

TEST(hvMemoryView, ReadPastTheEndIsRefusedNotPerformed) {
  // The view covers 8 bytes of a larger block, so a read past the view would
  // still be inside the block: only the view's check can stop it.
  Bytes block(64, 'x');
  const ThvConstMemoryView view(block.data(), 8);
  EXPECT_THROW(view.ReadByte(8), platform::EReadError);
  // Sticking out by one byte is enough: a word at 7 would end at 9 in a view of 8.
  EXPECT_THROW(view.ReadWord(7), platform::EReadError);
  EXPECT_THROW(view.ReadInteger(5), platform::EReadError);
  EXPECT_THROW(view.ReadInt64(1), platform::EReadError);
  EXPECT_THROW(view.ReadDouble(4), platform::EReadError);
  EXPECT_THROW(view.ReadGuid(0), platform::EReadError);
  EXPECT_THROW(view.ReadReal48(3), platform::EReadError);
  EXPECT_THROW(view.ReadByte(-1), platform::EReadError);
  // INT32_MAX + 4 does not fit in 32 bits. A check that added them there could wrap to a negative
  // end and let the read pass.
  EXPECT_THROW(view.ReadInteger(INT32_MAX), platform::EReadError);
  char dest[16];
  EXPECT_THROW(view.ReadBytes(4, 5, dest), platform::EReadError);
  EXPECT_THROW(view.ReadBytes(0, -1, dest), platform::EReadError);
  EXPECT_THROW(view.Slice(6, 3), platform::EReadError);
  EXPECT_EQ(view.Slice(6, 2).Size(), 2u);
  // A slice checks against its own two bytes, although the view it came from has no more to offer
  // here either.
  EXPECT_THROW(view.Slice(6, 2).ReadWord(1), platform::EReadError);
  EXPECT_NO_THROW(view.ReadInt64(0));

  // Caught by hand because the text matters too: it must name the size, the offset and the length
  // of the buffer.
  try {
    view.ReadInteger(6);
    FAIL();
  } catch (const platform::EReadError& e) {
    EXPECT_STREQ(e.what(), "Read of 4 bytes at offset 6 outside a buffer of 8 bytes");
  }
}

TEST(hvMemoryView, LengthPrefixesPointingPastTheEndAreRefused) {
  Bytes block(64, 'x');
  ThvMemoryView view(block.data(), 10);
  ThvMemory::WriteByte(block.data(), 0, 9); // needs 10 bytes: fits
  EXPECT_EQ(view.ReadShortString(0), std::string(9, 'x'));
  ThvMemory::WriteByte(block.data(), 0, 10); // needs 11
  EXPECT_THROW(view.ReadShortString(0), platform::EReadError);
  // At offset 10 even the length byte lies outside.
  EXPECT_THROW(view.ReadShortString(10), platform::EReadError);

  ThvMemory::WriteWord(block.data(), 2, 9); // string of 9 from offset 2 needs 11
  EXPECT_THROW(view.ReadString(2), platform::EReadError);
  // The count has to be doubled before the check: from offset 2 the view has 8 bytes left, and 2 +
  // 4 * 2 = 10 does not fit, while a count of 3 needs exactly 8.
  ThvMemory::WriteWord(block.data(), 2, 4); // a wide count of 4 needs 10
  EXPECT_THROW(view.ReadWideString(2), platform::EReadError);
  ThvMemory::WriteWord(block.data(), 2, 3);
  EXPECT_EQ(view.ReadWideString(2).size(), 3u);
  // The signed-length rule holds in the view as well.
  ThvMemory::WriteWord(block.data(), 2, 0x9000);
  EXPECT_EQ(view.ReadString(2), "");
  // The two-byte prefix itself would cover bytes 9 and 10, so it is refused before any length is
  // known.
  EXPECT_THROW(view.ReadString(9), platform::EReadError);
}

TEST(hvMemoryView, ZeroTerminatedTextsNeedTheirZeroInsideTheView) {
  Bytes block(64, 'x');
  // This zero lies in the block but behind the view, so a search that ran past the view would find
  // it and return a text.
  block[20] = 0;
  const ThvConstMemoryView view(block.data(), 12);
  EXPECT_THROW(view.ReadPChar(0), platform::EReadError);
  EXPECT_THROW(view.ReadPChar(12), platform::EReadError);
  // Offset 2 counts characters, so the search starts at byte 4. After the zeros are set at 8 and 9
  // it finds two characters, each made of two 0x78 bytes.
  EXPECT_THROW(view.ReadPWideChar(2), platform::EReadError);
  block[11] = 0;
  EXPECT_EQ(view.ReadPChar(5), "xxxxxx");
  block[8] = 0;
  block[9] = 0;
  EXPECT_EQ(view.ReadPWideChar(2), u"\u7878\u7878");
  EXPECT_THROW(view.ReadPWideChar(6), platform::EReadError);
}

TEST(hvMemoryView, WritesPastTheEndAreRefusedBeforeAnyByteIsWritten) {
  Bytes block(64, 0xEE);
  const ThvMemoryView view(block.data(), 8);
  EXPECT_THROW(view.WriteInteger(5, -1), platform::EWriteError);
  EXPECT_THROW(view.WriteReal48(3, ThvMemory::DoubleToReal48(1.0)), platform::EWriteError);
  // Needs one length byte and four characters, 4 + 5 = 9. The string below needs 2 + 7 = 9, the
  // wide string 2 + 8 = 10 and the zero-terminated text 8 + 1 = 9.
  EXPECT_THROW(view.WriteShortString(4, -1, "abcd"), platform::EWriteError);
  EXPECT_THROW(view.WriteString(0, -1, "abcdefg"), platform::EWriteError);
  EXPECT_THROW(view.WriteWideString(0, -1, u"abcd"), platform::EWriteError);
  EXPECT_THROW(view.WritePChar(0, -1, "abcdefgh"), platform::EWriteError);
  EXPECT_THROW(view.WriteBytes(-1, "a", 1), platform::EWriteError);
  // The whole block is compared, so a length prefix written ahead of a refused text would show as
  // well.
  EXPECT_EQ(block, Bytes(64, 0xEE));

  // The same writes cut to fit are accepted.
  view.WriteShortString(4, 3, "abcd");
  view.WritePChar(0, 3, "abcdefgh");
  EXPECT_EQ(view.ReadShortString(4), "abc");
  EXPECT_EQ(view.ReadPChar(0), "abc");
  EXPECT_EQ(block[8], 0xEE);
}
