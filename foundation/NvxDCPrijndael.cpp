/*
 * Implements AES block encryption and CBC on two interchangeable engines, the processor's AES
 * instructions and a table-driven portable one. SetKey expands the key into rk for encryption and
 * drk for decryption, both stored in a byte order that either engine reads unchanged. EncryptECB
 * and DecryptECB pick the engine by hardware_, which the constructor sets; the CBC methods run
 * their own loops on the hardware and otherwise defer to the base class. Decryption follows the
 * equivalent inverse cipher, so drk is not simply rk reversed, and the Td tables, drk and the
 * decrypt routines have to change together.
 */
#include "foundation/NvxDCPrijndael.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NVX_HAVE_AESNI 1
#else
#define NVX_HAVE_AESNI 0
#endif

namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  // Shift-and-add multiplication: a doubles each turn and is added where b has a bit. Doubling
  // 0x80 overflows to 0x100, and the xor with 0x1B brings it back into the field as 0x1B.
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }
// The n == 0 case is split off because a 32-bit shift by 32 is undefined.
constexpr uint32_t Rotr32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

// The S-box, its inverse, and the round tables that fold SubBytes, ShiftRows
// and (Inv)MixColumns into four lookups per column, all computed from the
// field arithmetic of FIPS 197 section 5.
struct AesTables {
  uint8_t S[256];
  uint8_t Si[256];
  // Te[k][a] is what byte a in row k adds to its column after SubBytes and MixColumns; Td[k][a] is
  // the same for the inverse steps.
  uint32_t Te[4][256];
  uint32_t Td[4][256];
};

constexpr AesTables MakeAesTables() {
  AesTables t{};
  uint8_t exp[256] = {}, log[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {  // 3 generates the multiplicative group
    exp[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = GfMul(x, 3);
  }
  for (int a = 0; a < 256; ++a) {
    // The inverse of 3^n is 3^(255 - n). The modulo matters for a = 1: log is 0, 255 % 255 gives
    // index 0 and exp[0] = 1, while exp[255] was never filled. Zero has no inverse and maps to 0,
    // which makes S[0] 0x63.
    const uint8_t inverse = a == 0 ? 0 : exp[(255 - log[a]) % 255];
    const uint8_t s = inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^ Rotl8(inverse, 4) ^ 0x63;
    t.S[a] = s;
    t.Si[s] = static_cast<uint8_t>(a);
  }
  for (int a = 0; a < 256; ++a) {
    const uint8_t s = t.S[a], si = t.Si[a];
    const uint32_t te = Word(GfMul(s, 2), s, s, GfMul(s, 3));
    const uint32_t td = Word(GfMul(si, 14), GfMul(si, 9), GfMul(si, 13), GfMul(si, 11));
    for (int k = 0; k < 4; ++k) {
      // Each row's table is the row 0 table turned by k bytes, since the MixColumns matrix is
      // circulant.
      t.Te[k][a] = Rotr32(te, 8 * k);
      t.Td[k][a] = Rotr32(td, 8 * k);
    }
  }
  return t;
}

constexpr AesTables kAes = MakeAesTables();

inline uint32_t SubWord(uint32_t w) {
  return Word(kAes.S[w >> 24], kAes.S[(w >> 16) & 0xFF], kAes.S[(w >> 8) & 0xFF], kAes.S[w & 0xFF]);
}

inline uint32_t InvMixColumn(uint32_t w) {
  // Td starts with the inverse S-box, so passing each byte through S first cancels it and leaves
  // InvMixColumns alone.
  return kAes.Td[0][kAes.S[w >> 24]] ^ kAes.Td[1][kAes.S[(w >> 16) & 0xFF]] ^
         kAes.Td[2][kAes.S[(w >> 8) & 0xFF]] ^ kAes.Td[3][kAes.S[w & 0xFF]];
}

void PortableEncrypt(const uint8_t (*rk)[16], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  const auto& T = kAes.Te;
  // All sixteen input bytes are read before the first store, so in and out may be the same block.
  uint32_t s0 = NvxLoadBE32(in) ^ NvxLoadBE32(rk[0]);
  uint32_t s1 = NvxLoadBE32(in + 4) ^ NvxLoadBE32(rk[0] + 4);
  uint32_t s2 = NvxLoadBE32(in + 8) ^ NvxLoadBE32(rk[0] + 8);
  uint32_t s3 = NvxLoadBE32(in + 12) ^ NvxLoadBE32(rk[0] + 12);
  for (uint32_t r = 1; r < rounds; ++r) {
    const uint8_t* k = rk[r];
    // ShiftRows shows in the choice of words: row r of column c comes from column c + r modulo 4,
    // so t0 takes its bytes from s0, s1, s2 and s3.
    const uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ NvxLoadBE32(k);
    const uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ NvxLoadBE32(k + 4);
    const uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ NvxLoadBE32(k + 8);
    const uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ NvxLoadBE32(k + 12);
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  const uint8_t* S = kAes.S;
  const uint8_t* k = rk[rounds];
  NvxStoreBE32(out, Word(S[s0 >> 24], S[(s1 >> 16) & 0xFF], S[(s2 >> 8) & 0xFF], S[s3 & 0xFF]) ^ NvxLoadBE32(k));
  NvxStoreBE32(out + 4, Word(S[s1 >> 24], S[(s2 >> 16) & 0xFF], S[(s3 >> 8) & 0xFF], S[s0 & 0xFF]) ^ NvxLoadBE32(k + 4));
  NvxStoreBE32(out + 8, Word(S[s2 >> 24], S[(s3 >> 16) & 0xFF], S[(s0 >> 8) & 0xFF], S[s1 & 0xFF]) ^ NvxLoadBE32(k + 8));
  NvxStoreBE32(out + 12, Word(S[s3 >> 24], S[(s0 >> 16) & 0xFF], S[(s1 >> 8) & 0xFF], S[s2 & 0xFF]) ^ NvxLoadBE32(k + 12));
}

void PortableDecrypt(const uint8_t (*drk)[16], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  const auto& T = kAes.Td;
  uint32_t s0 = NvxLoadBE32(in) ^ NvxLoadBE32(drk[0]);
  uint32_t s1 = NvxLoadBE32(in + 4) ^ NvxLoadBE32(drk[0] + 4);
  uint32_t s2 = NvxLoadBE32(in + 8) ^ NvxLoadBE32(drk[0] + 8);
  uint32_t s3 = NvxLoadBE32(in + 12) ^ NvxLoadBE32(drk[0] + 12);
  for (uint32_t r = 1; r < rounds; ++r) {
    // Td applies InvMixColumns before this key is added, which is why the inner keys of drk have
    // gone through InvMixColumn.
    const uint8_t* k = drk[r];
    // InvShiftRows moves the other way: row r of column c comes from column c - r modulo 4, hence
    // s0, s3, s2, s1.
    const uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ NvxLoadBE32(k);
    const uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ NvxLoadBE32(k + 4);
    const uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ NvxLoadBE32(k + 8);
    const uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ NvxLoadBE32(k + 12);
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  const uint8_t* S = kAes.Si;
  const uint8_t* k = drk[rounds];
  NvxStoreBE32(out, Word(S[s0 >> 24], S[(s3 >> 16) & 0xFF], S[(s2 >> 8) & 0xFF], S[s1 & 0xFF]) ^ NvxLoadBE32(k));
  NvxStoreBE32(out + 4, Word(S[s1 >> 24], S[(s0 >> 16) & 0xFF], S[(s3 >> 8) & 0xFF], S[s2 & 0xFF]) ^ NvxLoadBE32(k + 4));
  NvxStoreBE32(out + 8, Word(S[s2 >> 24], S[(s1 >> 16) & 0xFF], S[(s0 >> 8) & 0xFF], S[s3 & 0xFF]) ^ NvxLoadBE32(k + 8));
  NvxStoreBE32(out + 12, Word(S[s3 >> 24], S[(s2 >> 16) & 0xFF], S[(s1 >> 8) & 0xFF], S[s0 & 0xFF]) ^ NvxLoadBE32(k + 12));
}

#if NVX_HAVE_AESNI
// The processor's AES instructions, compiled for them alone so that the rest of
// the build needs no special flags; called only after the CPU check.
#define NVX_AESNI __attribute__((target("aes,sse2")))

// The round keys use aligned loads, so rk must sit on a 16-byte boundary; in and out may have any
// alignment.
NVX_AESNI void HardwareEncrypt(const uint8_t (*rk)[16], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(rk[0])));
  for (uint32_t r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, _mm_load_si128(reinterpret_cast<const __m128i*>(rk[r])));
  s = _mm_aesenclast_si128(s, _mm_load_si128(reinterpret_cast<const __m128i*>(rk[rounds])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

NVX_AESNI void HardwareDecrypt(const uint8_t (*drk)[16], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(drk[0])));
  // aesdec expects inner keys already passed through InvMixColumns, the same form PortableDecrypt
  // uses, so both read drk.
  for (uint32_t r = 1; r < rounds; ++r) s = _mm_aesdec_si128(s, _mm_load_si128(reinterpret_cast<const __m128i*>(drk[r])));
  s = _mm_aesdeclast_si128(s, _mm_load_si128(reinterpret_cast<const __m128i*>(drk[rounds])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

// CBC over whole blocks with the round keys held in registers; returns the new CV.
NVX_AESNI void HardwareEncryptCBC(const uint8_t (*rk)[16], uint32_t rounds, uint8_t* cv, const uint8_t* in,
                                  uint8_t* out, size_t blocks) {
  __m128i k[15];
  for (uint32_t r = 0; r <= rounds; ++r) k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(rk[r]));
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cv));
  for (size_t b = 0; b < blocks; ++b) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
    s = _mm_xor_si128(_mm_xor_si128(s, chain), k[0]);
    for (uint32_t r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, k[r]);
    chain = _mm_aesenclast_si128(s, k[rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), chain);
  }
  // Leaves the last ciphertext block in cv so that a following call continues the chain; with
  // blocks = 0 cv keeps its value.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cv), chain);
  for (auto& key : k) key = _mm_setzero_si128();
}

// CBC decryption of whole blocks, four at a time where it can (the blocks do
// not depend on each other); Output may be Input.
NVX_AESNI void HardwareDecryptCBC(const uint8_t (*drk)[16], uint32_t rounds, uint8_t* cv, const uint8_t* in,
                                  uint8_t* out, size_t blocks) {
  __m128i k[15];
  for (uint32_t r = 0; r <= rounds; ++r) k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(drk[r]));
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cv));
  auto load = [&](size_t b) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b)); };
  auto store = [&](size_t b, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), v); };
  size_t b = 0;
  // Six blocks take one turn here for 0 to 3, and the loop below does 4 and 5.
  for (; b + 4 <= blocks; b += 4) {
    // The four ciphertext blocks are held in variables before any store, because they are still
    // needed as chaining values after an in-place store has overwritten them.
    const __m128i c0 = load(b), c1 = load(b + 1), c2 = load(b + 2), c3 = load(b + 3);
    __m128i s0 = _mm_xor_si128(c0, k[0]), s1 = _mm_xor_si128(c1, k[0]);
    __m128i s2 = _mm_xor_si128(c2, k[0]), s3 = _mm_xor_si128(c3, k[0]);
    for (uint32_t r = 1; r < rounds; ++r) {
      s0 = _mm_aesdec_si128(s0, k[r]);
      s1 = _mm_aesdec_si128(s1, k[r]);
      s2 = _mm_aesdec_si128(s2, k[r]);
      s3 = _mm_aesdec_si128(s3, k[r]);
    }
    store(b, _mm_xor_si128(_mm_aesdeclast_si128(s0, k[rounds]), chain));
    store(b + 1, _mm_xor_si128(_mm_aesdeclast_si128(s1, k[rounds]), c0));
    store(b + 2, _mm_xor_si128(_mm_aesdeclast_si128(s2, k[rounds]), c1));
    store(b + 3, _mm_xor_si128(_mm_aesdeclast_si128(s3, k[rounds]), c2));
    chain = c3;
  }
  for (; b < blocks; ++b) {
    const __m128i c = load(b);
    __m128i s = _mm_xor_si128(c, k[0]);
    for (uint32_t r = 1; r < rounds; ++r) s = _mm_aesdec_si128(s, k[r]);
    store(b, _mm_xor_si128(_mm_aesdeclast_si128(s, k[rounds]), chain));
    chain = c;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cv), chain);
  for (auto& key : k) key = _mm_setzero_si128();
}
#endif

} // namespace

bool TDCP_rijndael::HardwareAvailable() noexcept {
#if NVX_HAVE_AESNI
  // The two features are those named in the target of NVX_AESNI; the result is computed once, on
  // the first call.
  static const bool available = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  return available;
#else
  return false;
#endif
}

TDCP_rijndael::TDCP_rijndael(TNvxAesEngine Engine)
    : hardware_(Engine == TNvxAesEngine::Auto && HardwareAvailable()) {
  WipeKey();
}

TDCP_rijndael::~TDCP_rijndael() { WipeKey(); }

void TDCP_rijndael::WipeKey() noexcept {
  NumRounds = 0;
  NvxSecureWipe(rk, sizeof rk);
  NvxSecureWipe(drk, sizeof drk);
}

void TDCP_rijndael::Wipe() {
  WipeKey();
  TDCP_blockcipher128::Wipe();
}

// Expands Size / 8 key bytes into the round keys of both directions. Key must hold that many
// bytes, and Size must not exceed 256, the capacity of the local copy.
void TDCP_rijndael::SetKey(const void* Key, int Size) {
  uint8_t key[32] = {};
  std::memcpy(key, Key, static_cast<size_t>(Size) / 8);
  // Sizes between the standard ones are zero-padded up to the next: 136 bits are 17 bytes, nk is
  // 6, and 7 zero bytes fill the 24. A size of 132 still gives only 16 bytes, so nk stays 4.
  const uint32_t nk = Size <= 135 ? 4 : Size > 199 ? 8 : 6;
  NumRounds = nk + 6;
  const uint32_t words = 4 * (NumRounds + 1);
  uint32_t w[60];
  for (uint32_t i = 0; i < nk; ++i) w[i] = NvxLoadBE32(key + 4 * i);
  uint32_t rcon = 0x01000000;
  for (uint32_t i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ rcon;
      // Doubling in the field, not a plain shift, because a 128-bit key uses ten constants and
      // after 0x80 come 0x1B and 0x36.
      rcon = uint32_t{GfMul(static_cast<uint8_t>(rcon >> 24), 2)} << 24;
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys have this extra substitution, halfway through each group of eight words.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (uint32_t r = 0; r <= NumRounds; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t word = w[4 * r + c];
      NvxStoreBE32(rk[r] + 4 * c, word);
      const bool outer = r == 0 || r == NumRounds;
      // Decryption uses the round keys in reverse order. The first and last are added outside any
      // MixColumns step and stay as they are; for 10 rounds, rk[1] goes through InvMixColumn into
      // drk[9].
      NvxStoreBE32(drk[NumRounds - r] + 4 * c, outer ? word : InvMixColumn(word));
    }
  }
  NvxSecureWipe(key, sizeof key);
  NvxSecureWipe(w, sizeof w);
}

void TDCP_rijndael::EncryptECB(const void* Input, void* Output) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
#if NVX_HAVE_AESNI
  if (hardware_) return HardwareEncrypt(rk, NumRounds, in, out);
#endif
  PortableEncrypt(rk, NumRounds, in, out);
}

void TDCP_rijndael::DecryptECB(const void* Input, void* Output) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
#if NVX_HAVE_AESNI
  if (hardware_) return HardwareDecrypt(drk, NumRounds, in, out);
#endif
  PortableDecrypt(drk, NumRounds, in, out);
}

void TDCP_rijndael::EncryptCBC(const void* Input, void* Output, size_t Size) {
#if NVX_HAVE_AESNI
  if (hardware_) {
    CheckInitialized();
    const auto* in = static_cast<const uint8_t*>(Input);
    auto* out = static_cast<uint8_t*>(Output);
    const size_t whole = Size / 16;
    HardwareEncryptCBC(rk, NumRounds, CV, in, out, whole);
    // For Size 40, two whole blocks are done above, CV holds the second ciphertext block, and
    // PartialBlock gets the last 8 bytes.
    return PartialBlock(in + whole * 16, out + whole * 16, Size - whole * 16);
  }
#endif
  TDCP_blockcipher128::EncryptCBC(Input, Output, Size);
}

void TDCP_rijndael::DecryptCBC(const void* Input, void* Output, size_t Size) {
#if NVX_HAVE_AESNI
  if (hardware_) {
    CheckInitialized();
    const auto* in = static_cast<const uint8_t*>(Input);
    auto* out = static_cast<uint8_t*>(Output);
    const size_t whole = Size / 16;
    HardwareDecryptCBC(drk, NumRounds, CV, in, out, whole);
    return PartialBlock(in + whole * 16, out + whole * 16, Size - whole * 16);
  }
#endif
  TDCP_blockcipher128::DecryptCBC(Input, Output, Size);
}

bool TDCP_rijndael::SelfTest() const {
  // FIPS 197 Appendix C: one plaintext under 128, 192 and 256-bit keys.
  static constexpr uint8_t kPlain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  static constexpr struct {
    int bits;
    uint8_t cipher[16];
  } kCases[] = {
      {128, {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a}},
      {192, {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0, 0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91}},
      {256, {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89}},
  };
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  // The test object takes the same engine as this one, so the test covers the block code this
  // object really runs.
  TDCP_rijndael cipher(hardware_ ? TNvxAesEngine::Auto : TNvxAesEngine::Portable);
  for (const auto& c : kCases) {
    uint8_t block[16];
    // Only the first bits / 8 bytes of key are used, so one counting sequence serves the three
    // sizes.
    cipher.Init(key, c.bits, nullptr);
    cipher.EncryptECB(kPlain, block);
    if (std::memcmp(block, c.cipher, 16) != 0) return false;
    // Decrypting in place also checks that input and output may be the same block.
    cipher.DecryptECB(block, block);
    if (std::memcmp(block, kPlain, 16) != 0) return false;
  }
  return true;
}
