/*
 * Copies length-prefixed and zero-terminated texts between strings and raw buffers, converts
 * 6-byte reals to and from double by moving bits, and obtains the malloc blocks that hold such
 * data. There are two layers: the ThvMemory functions trust their offsets and lengths, while the
 * view methods first work out how far an access reaches and throw if that leaves the buffer. For
 * text writes both layers take the length from the same helper in the anonymous namespace, so the
 * extent checked is the extent written. Nothing is kept between calls.
 */
#include "foundation/hvMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace {

// A stored exponent e scales by 2^(e - 129), so 1.0 has exponent byte 129 and 2.0 has 130.
constexpr int kReal48Bias = 129;
constexpr int kReal48FractionBits = 39;
constexpr uint64_t kReal48FractionMask = (uint64_t{1} << kReal48FractionBits) - 1;
constexpr int kDoubleFractionBits = 52;
constexpr int kDoubleBias = 1023;

// Units each writer stores, by the rules in the header.
size_t ShortStringUnits(int32_t maxLen, size_t length) {
  // The count must fit the single prefix byte: a 300-byte text with MaxLen 300 or -1 is cut to
  // 255.
  const size_t limit = (maxLen < 0 || maxLen > 255) ? 255 : static_cast<size_t>(maxLen);
  return std::min(length, limit);
}

size_t StringUnits(int32_t maxLen, size_t length) {
  const size_t limit = (maxLen < 0 || maxLen > 0xFFFF) ? 0xFFFF : static_cast<size_t>(maxLen);
  return std::min(length, limit);
}

size_t WideStringUnits(int32_t maxLen, size_t length) {
  const size_t n = (maxLen < 0 || static_cast<size_t>(maxLen) >= length) ? length : static_cast<size_t>(maxLen);
  // Keeps the count within its 16-bit prefix. Without it 65536 units would store a prefix of 0
  // while all the units were still copied.
  return std::min<size_t>(n, 0xFFFF);
}

size_t PCharUnits(int32_t maxLen, size_t length) {
  // No prefix limits the length here. The terminator comes on top of n, so a MaxLen of 10 can take
  // 11 bytes.
  return maxLen < 0 ? length : std::min(length, static_cast<size_t>(maxLen));
}

// A 16-bit length prefix read as signed: 32768 and more count as 0.
size_t SignedLength(uint16_t stored) { return static_cast<int16_t>(stored) < 0 ? 0 : stored; }

} // namespace

// ---- heap blocks

void* ThvMemory::Alloc(size_t Size, bool ZeroFill) {
  // malloc and calloc may return null for size 0, which would be mistaken for exhaustion below.
  if (Size == 0) return nullptr;
  // Larger requests cannot be met; refusing them here keeps them away from the allocator.
  if (Size > static_cast<size_t>(PTRDIFF_MAX)) throw platform::EOutOfMemory();
  void* block = ZeroFill ? std::calloc(1, Size) : std::malloc(Size);
  if (block == nullptr) throw platform::EOutOfMemory();
  return block;
}

void* ThvMemory::ReallocBlock(void* Buffer, size_t NewSize) {
  if (NewSize == 0) {
    std::free(Buffer);
    return nullptr;
  }
  if (NewSize > static_cast<size_t>(PTRDIFF_MAX)) throw platform::EOutOfMemory();
  // A null Buffer makes this a fresh allocation, and bytes gained by growing are not cleared. The
  // throw below leaves before the Realloc templates store a result, so the caller's pointer or
  // owner still holds the old block.
  void* block = std::realloc(Buffer, NewSize);
  if (block == nullptr) throw platform::EOutOfMemory(); // the old block is still intact
  return block;
}

// ---- the 6-byte real

double ThvMemory::Real48ToDouble(const TReal48& Value) noexcept {
  const int exponent = Value[0];
  if (exponent == 0) return 0.0;
  uint64_t fraction = 0;
  // Byte 5 is the most significant, so this collects 40 bits: the sign in bit 39 and the fraction
  // below it.
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | Value[i];
  const uint64_t sign = (fraction >> kReal48FractionBits) & 1;
  fraction &= kReal48FractionMask;
  // Every 6-byte exponent is a normal double exponent, so the bits move over unchanged.
  const uint64_t doubleExponent = static_cast<uint64_t>(exponent - kReal48Bias + kDoubleBias);
  // The fraction moves up 13 bits to fill the double's 52. Bytes 81 00 00 00 00 C0 (hex) give
  // exponent 129, sign 1 and fraction 2^38, which become exponent 1023 and fraction 2^51: -1.5.
  return std::bit_cast<double>((sign << 63) | (doubleExponent << kDoubleFractionBits) |
                               (fraction << (kDoubleFractionBits - kReal48FractionBits)));
}

TReal48 ThvMemory::DoubleToReal48(double Value) {
  // NaN and infinity would otherwise reach the range error further down; testing them first gives
  // each its own message.
  if (std::isnan(Value)) throw platform::EConvertError("NaN cannot be stored as a 6-byte real");
  if (std::isinf(Value)) throw platform::EConvertError("Infinity cannot be stored as a 6-byte real");
  TReal48 result{};
  const uint64_t bits = std::bit_cast<uint64_t>(Value);
  const bool negative = bits >> 63;
  const int storedExponent = static_cast<int>((bits >> kDoubleFractionBits) & 0x7FF);
  if (storedExponent == 0) return result; // zero, or a double subnormal far below 2^-128

  // Round the 52-bit fraction to 39 bits, to nearest with ties to even.
  const int dropped = kDoubleFractionBits - kReal48FractionBits;
  const uint64_t doubleFraction = bits & ((uint64_t{1} << kDoubleFractionBits) - 1);
  uint64_t fraction = doubleFraction >> dropped;
  const uint64_t rest = doubleFraction & ((uint64_t{1} << dropped) - 1);
  const uint64_t half = uint64_t{1} << (dropped - 1);
  const int unroundedExponent = storedExponent - kDoubleBias + kReal48Bias;
  // The exponent before rounding is kept apart, because the underflow test below must know where
  // the value lay before a carry.
  int exponent = unroundedExponent;
  // 13 bits are dropped, so half is 4096. With a rest of exactly 4096 an odd fraction 5 goes up to
  // 6, while an even 4 stays.
  if (rest > half || (rest == half && (fraction & 1))) {
    if (++fraction > kReal48FractionMask) { // 1.111... rounded up to 10.000...
      fraction = 0;
      ++exponent;
    }
  }
  // Tested after rounding, since a carry can lift 255 to 256: a value just below 2^127 rounds up
  // to 2^127, which does not fit.
  if (exponent > 255)
    throw platform::EConvertError(platform::StrFormat("%.17g is out of the range of a 6-byte real", Value));
  // An unrounded exponent of 0 that carried is already 1 with fraction 0, the same 2^-128, and
  // skips this block. 1.5 * 2^-129 does not carry, enters with exponent 0 and a nonzero fraction,
  // and becomes 2^-128 with its sign kept.
  if (exponent < 1) {
    // The format has no values between 0 and 2^-128, so a magnitude in (2^-129, 2^-128)
    // is nearest to 2^-128; 2^-129 itself, halfway, and anything smaller become 0.
    const bool aboveHalfOfSmallest = unroundedExponent == 0 && doubleFraction != 0;
    if (!aboveHalfOfSmallest) return result;
    exponent = 1;
    fraction = 0;
  }

  result[0] = static_cast<uint8_t>(exponent);
  // The mirror of Real48ToDouble: sign in bit 39, then the lowest byte goes to result[1] and the
  // highest to result[5].
  const uint64_t packed = fraction | (uint64_t{negative} << kReal48FractionBits);
  for (int i = 1; i <= 5; ++i) result[i] = static_cast<uint8_t>(packed >> (8 * (i - 1)));
  return result;
}

// ---- strings, unchecked

std::string ThvMemory::ReadShortString(const void* Buffer, int32_t Offset) {
  const uint8_t* at = At(Buffer, Offset);
  return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

void ThvMemory::WriteShortString(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text) {
  const size_t n = ShortStringUnits(MaxLen, Text.size());
  uint8_t* at = At(Buffer, Offset);
  at[0] = static_cast<uint8_t>(n);
  // An empty view may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (n != 0) std::memcpy(at + 1, Text.data(), n);
}

std::string ThvMemory::ReadString(const void* Buffer, int32_t Offset) {
  const size_t n = SignedLength(ReadWord(Buffer, Offset));
  return std::string(reinterpret_cast<const char*>(At(Buffer, Offset) + 2), n);
}

void ThvMemory::WriteString(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text) {
  const size_t n = StringUnits(MaxLen, Text.size());
  WriteWord(Buffer, Offset, static_cast<uint16_t>(n));
  if (n != 0) std::memcpy(At(Buffer, Offset) + 2, Text.data(), n);
}

std::u16string ThvMemory::ReadWideString(const void* Buffer, int32_t Offset) {
  const size_t n = SignedLength(ReadWord(Buffer, Offset));
  std::u16string text(n, u'\0');
  // Copied as bytes because the units begin at Offset + 2, which need not be aligned for char16_t.
  std::memcpy(text.data(), At(Buffer, Offset) + 2, 2 * n);
  return text;
}

void ThvMemory::WriteWideString(void* Buffer, int32_t Offset, int32_t MaxLen, std::u16string_view Text) {
  const size_t n = WideStringUnits(MaxLen, Text.size());
  WriteWord(Buffer, Offset, static_cast<uint16_t>(n));
  if (n != 0) std::memcpy(At(Buffer, Offset) + 2, Text.data(), 2 * n);
}

std::string ThvMemory::ReadPChar(const void* Buffer, int32_t Offset) {
  return std::string(reinterpret_cast<const char*>(At(Buffer, Offset)));
}

void ThvMemory::WritePChar(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text) {
  const size_t n = PCharUnits(MaxLen, Text.size());
  uint8_t* at = At(Buffer, Offset);
  if (n != 0) std::memcpy(at, Text.data(), n);
  at[n] = 0;
}

std::u16string ThvMemory::ReadPWideChar(const void* Buffer, int32_t CharOffset) {
  // Doubled in 64 bits, as a CharOffset of 2^30 or more would overflow an int32_t.
  const uint8_t* at = static_cast<const uint8_t*>(Buffer) + 2 * static_cast<int64_t>(CharOffset);
  std::u16string text;
  for (;; at += 2) {
    const char16_t unit = Load<char16_t>(at, 0);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// ---- checked views

void ThvConstMemoryView::ThrowReadError(int64_t Offset, int64_t Count) const {
  throw platform::EReadError(platform::StrFormat("Read of %lld bytes at offset %lld outside a buffer of %zu bytes",
                                                   static_cast<long long>(Count), static_cast<long long>(Offset),
                                                   size_));
}

ThvConstMemoryView ThvConstMemoryView::Slice(int32_t Offset, int32_t Count) const {
  // An empty slice at the very end is allowed. Offsets in the new view count from its own start,
  // and the bytes must outlive it.
  CheckRead(Offset, Count);
  return ThvConstMemoryView(data_ + Offset, static_cast<size_t>(Count));
}

void ThvConstMemoryView::ReadBytes(int32_t Offset, int32_t Count, void* Dest) const {
  CheckRead(Offset, Count);
  std::memcpy(Dest, data_ + Offset, static_cast<size_t>(Count));
}

std::string ThvConstMemoryView::ReadShortString(int32_t Offset) const {
  // The length byte must itself be inside before it is read. With 12 bytes in the buffer, a length
  // of 10 at offset 5 needs 11 bytes where 7 remain, and is refused.
  CheckRead(Offset, 1);
  CheckRead(Offset, 1 + int64_t{data_[Offset]});
  return ThvMemory::ReadShortString(data_, Offset);
}

std::string ThvConstMemoryView::ReadString(int32_t Offset) const {
  // ReadWord checks the prefix itself. SignedLength is applied here as in ThvMemory::ReadString,
  // so a prefix of 32768 or more asks for just its own 2 bytes.
  CheckRead(Offset, 2 + static_cast<int64_t>(SignedLength(ReadWord(Offset))));
  return ThvMemory::ReadString(data_, Offset);
}

std::u16string ThvConstMemoryView::ReadWideString(int32_t Offset) const {
  CheckRead(Offset, 2 + 2 * static_cast<int64_t>(SignedLength(ReadWord(Offset))));
  return ThvMemory::ReadWideString(data_, Offset);
}

std::string ThvConstMemoryView::ReadPChar(int32_t Offset) const {
  // Proves Offset is not negative and lies below size_, so the remaining length passed to memchr
  // cannot wrap around.
  CheckRead(Offset, 1);
  const void* end = std::memchr(data_ + Offset, 0, size_ - static_cast<size_t>(Offset));
  if (end == nullptr)
    throw platform::EReadError(
        platform::StrFormat("Text at offset %d has no terminating zero within a buffer of %zu bytes", Offset, size_));
  return std::string(reinterpret_cast<const char*>(data_ + Offset),
                     static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + Offset)));
}

std::u16string ThvConstMemoryView::ReadPWideChar(int32_t CharOffset) const {
  const int64_t start = 2 * static_cast<int64_t>(CharOffset);
  CheckRead(start, 2);
  std::u16string text;
  for (int64_t at = start;; at += 2) {
    // Each unit needs both its bytes: in a 5-byte buffer without a zero unit the search from 0
    // stops at offset 4, where one byte is left.
    if (!Fits(at, 2))
      throw platform::EReadError(platform::StrFormat(
          "Text at character %d has no terminating zero within a buffer of %zu bytes", CharOffset, Size()));
    const char16_t unit = ThvMemory::Load<char16_t>(Data() + at, 0);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

void ThvMemoryView::ThrowWriteError(int64_t Offset, int64_t Count) const {
  throw platform::EWriteError(platform::StrFormat("Write of %lld bytes at offset %lld outside a buffer of %zu bytes",
                                                    static_cast<long long>(Count), static_cast<long long>(Offset),
                                                    Size()));
}

ThvMemoryView ThvMemoryView::Slice(int32_t Offset, int32_t Count) const {
  // A bad range raises EReadError here too, although the view is writable.
  CheckRead(Offset, Count);
  return ThvMemoryView(Data() + Offset, static_cast<size_t>(Count));
}

void ThvMemoryView::WriteBytes(int32_t Offset, const void* Source, int32_t Count) const {
  CheckWrite(Offset, Count);
  // memmove, so Source may overlap the destination, for instance when shifting bytes within this
  // buffer.
  std::memmove(Data() + Offset, Source, static_cast<size_t>(Count));
}

void ThvMemoryView::WriteShortString(int32_t Offset, int32_t MaxLen, std::string_view Text) const {
  // Checks the length after cutting, so a 50-byte text with MaxLen 20 needs room for 21 bytes, not
  // 51.
  CheckWrite(Offset, 1 + static_cast<int64_t>(ShortStringUnits(MaxLen, Text.size())));
  ThvMemory::WriteShortString(Data(), Offset, MaxLen, Text);
}

void ThvMemoryView::WriteString(int32_t Offset, int32_t MaxLen, std::string_view Text) const {
  CheckWrite(Offset, 2 + static_cast<int64_t>(StringUnits(MaxLen, Text.size())));
  ThvMemory::WriteString(Data(), Offset, MaxLen, Text);
}

void ThvMemoryView::WriteWideString(int32_t Offset, int32_t MaxLen, std::u16string_view Text) const {
  // Units are doubled into bytes: 4 units with MaxLen 10 need 2 + 8 = 10 bytes.
  CheckWrite(Offset, 2 + 2 * static_cast<int64_t>(WideStringUnits(MaxLen, Text.size())));
  ThvMemory::WriteWideString(Data(), Offset, MaxLen, Text);
}

void ThvMemoryView::WritePChar(int32_t Offset, int32_t MaxLen, std::string_view Text) const {
  // The extra byte is the terminator, which is written even for an empty text.
  CheckWrite(Offset, 1 + static_cast<int64_t>(PCharUnits(MaxLen, Text.size())));
  ThvMemory::WritePChar(Data(), Offset, MaxLen, Text);
}
