/*
 * Computes MD5 incrementally: input is cut into 64-byte blocks, each mixed into four chaining
 * words, and the padded end gives the digest. The required order is Init, then Update as often as
 * needed, then Final; Update and Final throw before Init, and Final wipes the object. Update keeps
 * the tail of an unfinished block in HashBuffer with Index counting its bytes, and Final pads from
 * exactly there. NvxMD5 runs the whole sequence for one buffer.
 */
#include "foundation/NvxDCPmd5.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/hvMemory.h"

namespace {

constexpr uint32_t kInitial[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// T[i] = floor(2^32 * abs(sin(i + 1))), RFC 1321 section 3.4.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts by round, then by step modulo 4; all lie between 4 and 23, so Rotl never shifts
// by 0 or 32.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

} // namespace

TDCP_md5::TDCP_md5() = default;

TDCP_md5::~TDCP_md5() { Wipe(); }

void TDCP_md5::Compress(const uint8_t* block) noexcept {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = static_cast<uint32_t>(ThvMemory::ReadInteger(block, 4 * i));
  uint32_t a = CurrentHash[0], b = CurrentHash[1], c = CurrentHash[2], d = CurrentHash[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int k;
    switch (i >> 4) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // Each round visits all sixteen words once in its own order; this one starts 1, 6, 11, 0 (i
      // = 16 gives 81 & 15 = 1).
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
    }
    const uint32_t next = b + Rotl(a + f + kT[i] + x[k], kShift[i >> 4][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  CurrentHash[0] += a;
  CurrentHash[1] += b;
  CurrentHash[2] += c;
  CurrentHash[3] += d;
  NvxSecureWipe(x, sizeof x);
}

void TDCP_md5::Init() {
  Wipe();
  std::memcpy(CurrentHash, kInitial, sizeof CurrentHash);
  initialized_ = true;
}

void TDCP_md5::Wipe() {
  NvxSecureWipe(CurrentHash, sizeof CurrentHash);
  NvxSecureWipe(HashBuffer, sizeof HashBuffer);
  LenHi = LenLo = Index = 0;
  initialized_ = false;
}

void TDCP_md5::Update(const void* Buffer, size_t Size) {
  if (!initialized_) throw EDCP_hash(kDCPHashNotInitialized);
  // The count is in bits and modulo 2^64, as MD5's length field wants; the 64-bit addition carries
  // from LenLo into LenHi.
  const uint64_t bits = (uint64_t{LenHi} << 32 | LenLo) + (uint64_t{Size} << 3);
  LenHi = static_cast<uint32_t>(bits >> 32);
  LenLo = static_cast<uint32_t>(bits);
  const auto* in = static_cast<const uint8_t*>(Buffer);
  while (Size > 0) {
    if (Index == 0 && Size >= 64) {  // whole blocks straight from the input
      Compress(in);
      in += 64;
      Size -= 64;
      continue;
    }
    // Tops up the buffer: with 60 bytes waiting and 10 new ones, n is 4, the block is compressed
    // and 6 bytes start the next.
    const size_t n = std::min<size_t>(64 - Index, Size);
    std::memcpy(HashBuffer + Index, in, n);
    Index += static_cast<uint32_t>(n);
    in += n;
    Size -= n;
    if (Index == 64) {
      Compress(HashBuffer);
      Index = 0;
    }
  }
}

void TDCP_md5::Final(void* Digest) {
  if (!initialized_) throw EDCP_hash(kDCPHashNotInitialized);
  // There is always room for this byte, since Update never leaves Index at 64.
  HashBuffer[Index++] = 0x80;
  // The length needs bytes 56 to 63. A 55-byte tail makes Index 56 and fits in one block; a
  // 56-byte tail makes it 57, so this block is zero-filled and compressed, and the length goes
  // into a second.
  if (Index > 56) {
    std::memset(HashBuffer + Index, 0, 64 - Index);
    Compress(HashBuffer);
    Index = 0;
  }
  std::memset(HashBuffer + Index, 0, 56 - Index);
  ThvMemory::WriteInteger(HashBuffer, 56, static_cast<int32_t>(LenLo));
  ThvMemory::WriteInteger(HashBuffer, 60, static_cast<int32_t>(LenHi));
  Compress(HashBuffer);
  for (int i = 0; i < 4; ++i) ThvMemory::WriteInteger(Digest, 4 * i, static_cast<int32_t>(CurrentHash[i]));
  Wipe();
}

bool TDCP_md5::SelfTest() const {
  static constexpr struct {
    std::string_view text;
    uint8_t digest[16];
  } kCases[] = {
      {"abc", {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}},
      {"abcdefghijklmnopqrstuvwxyz",
       {0xc3, 0xfc, 0xd3, 0xd7, 0x61, 0x92, 0xe4, 0x00, 0x7d, 0xfb, 0x49, 0x6c, 0xca, 0x67, 0xe1, 0x3b}},
  };
  TDCP_md5 md5;
  for (const auto& c : kCases) {
    uint8_t digest[16];
    md5.Init();
    md5.UpdateStr(c.text);
    md5.Final(digest);
    if (std::memcmp(digest, c.digest, 16) != 0) return false;
  }
  return true;
}

void NvxMD5(const void* Buffer, size_t Size, uint8_t Digest[16]) {
  TDCP_md5 md5;
  md5.Init();
  md5.Update(Buffer, Size);
  md5.Final(Digest);
}
