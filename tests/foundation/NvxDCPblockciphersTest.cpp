/*
 * Checks the chaining modes that the block ciphers share against published and openssl-made
 * vectors, then their edge cases: partial blocks, empty input, counter overflow, buffers used in
 * place, and calls without a key. A test keys a cipher with Init, which also sets the initial
 * vector and the chain value CV, and mostly sends its data through RunMode. Each run moves CV on,
 * so Reset has to come before the opposite direction. Rijndael brings blocks of 16 bytes and
 * Blowfish blocks of 8, so the same rules are seen at both sizes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "foundation/NvxDCPbase64.h"
#include "foundation/NvxDCPblowfish.h"
#include "foundation/NvxDCPrijndael.h"
#include "tests/foundation/CryptTestSupport.h"
#include "tests/support/TempDir.h"

using crypttest::Bytes;
using crypttest::FromHex;
using crypttest::ToHex;

namespace {

// Sets the mode and sends all of in through the cipher in one call. The output is as long as the
// input, because a partial last block is not padded. CV is left where the run ended: a caller can
// read it with GetChainValue, but must call Reset before it decrypts what was just encrypted.
Bytes RunMode(TDCP_blockcipher& cipher, TDCP_ciphermode mode, bool encrypt, const Bytes& in) {
  cipher.CipherMode = mode;
  Bytes out(in.size());
  if (encrypt) cipher.Encrypt(in.data(), out.data(), out.size());
  else cipher.Decrypt(in.data(), out.data(), out.size());
  return out;
}

// Four AES blocks, 64 bytes; the CFB8 rows use the first 18 bytes only.
const char* const kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const kIv = "000102030405060708090a0b0c0d0e0f";
// The last byte starts at ff, so the first step already carries: the ending fdfeff becomes fdff00.
const char* const kCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

} // namespace

// NIST SP 800-38A, Appendix F: CBC (F.2), CFB8 (F.3.7-F.3.12), CFB128
// (F.3.13-F.3.18), OFB (F.4) and CTR (F.5), each with 128, 192 and 256-bit keys.
TEST(BlockCipherModes, AesAgreesWithSp80038a) {
  static const struct {
    const char* section;
    TDCP_ciphermode mode;
    const char *key, *iv;
    // Message length, to which the common plaintext is cut. The 18 bytes of the CFB8 rows reach
    // two past one block, so the last two are made from a shift register that holds ciphertext
    // alone and nothing of the IV.
    size_t bytes;
    const char* cipher;
  } kVectors[] = {
      {"F.2.1", cmCBC, kKey128, kIv, 64,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"F.2.3", cmCBC, kKey192, kIv, 64,
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {"F.2.5", cmCBC, kKey256, kIv, 64,
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {"F.3.7", cmCFB8bit, kKey128, kIv, 18, "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
      {"F.3.9", cmCFB8bit, kKey192, kIv, 18, "cda2521ef0a905ca44cd057cbf0d47a0678a"},
      {"F.3.11", cmCFB8bit, kKey256, kIv, 18, "dc1f1a8520a64db55fcc8ac554844e889700"},
      {"F.3.13", cmCFBblock, kKey128, kIv, 64,
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
      {"F.3.15", cmCFBblock, kKey192, kIv, 64,
       "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
      {"F.3.17", cmCFBblock, kKey256, kIv, 64,
       "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407bdf10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
      {"F.4.1", cmOFB, kKey128, kIv, 64,
       "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
      {"F.4.3", cmOFB, kKey192, kIv, 64,
       "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c11004018d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
      {"F.4.5", cmOFB, kKey256, kIv, 64,
       "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
      {"F.5.1", cmCTR, kKey128, kCounter, 64,
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {"F.5.3", cmCTR, kKey192, kCounter, 64,
       "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e941e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
      {"F.5.5", cmCTR, kKey256, kCounter, 64,
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
  };
  // Auto takes the AES instructions where the processor has them. Both engines have to meet the
  // same vectors, so an error in one cannot hide behind the other.
  for (TNvxAesEngine engine : {TNvxAesEngine::Portable, TNvxAesEngine::Auto}) {
    for (const auto& v : kVectors) {
      TDCP_rijndael cipher(engine);
      const Bytes key = FromHex(v.key), iv = FromHex(v.iv);
      Bytes plain = FromHex(kSp80038aPlain);
      plain.resize(v.bytes);
      cipher.Init(key.data(), static_cast<int>(key.size() * 8), iv.data());
      EXPECT_EQ(ToHex(RunMode(cipher, v.mode, true, plain)), v.cipher) << v.section;
      // Encryption has moved CV to the end of the message; decryption has to start from the IV
      // again.
      cipher.Reset();
      EXPECT_EQ(RunMode(cipher, v.mode, false, FromHex(v.cipher)), plain) << v.section;
    }
  }
}

// Blowfish in CBC, CFB (whole blocks), OFB, CTR and CFB8, against vectors that
// the openssl tool produced (tests/data/crypt/make-vectors.py).
TEST(BlockCipherModes, BlowfishAgreesWithOpensslVectors) {
  std::ifstream file(nvxtest::TestDataPath("crypt/cipher-vectors.txt"));
  ASSERT_TRUE(file) << "missing cipher-vectors.txt";
  const std::pair<const char*, TDCP_ciphermode> kModes[] = {
      {"cbc", cmCBC}, {"cfb", cmCFBblock}, {"ofb", cmOFB}, {"ctr", cmCTR}, {"cfb8", cmCFB8bit}};
  int checked = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string cipherName, modeName, key, iv, plain, expected;
    // A line holds six fields parted by white space: cipher, mode, key, IV, plaintext and
    // ciphertext, the last four in hex. Lines with fewer fields and lines for other ciphers are
    // passed over.
    if (!(fields >> cipherName >> modeName >> key >> iv >> plain >> expected) || cipherName != "blowfish") continue;
    for (const auto& [name, mode] : kModes) {
      if (modeName != name) continue;
      TDCP_blowfish cipher;
      const Bytes k = FromHex(key), v = FromHex(iv);
      cipher.Init(k.data(), static_cast<int>(k.size() * 8), v.data());
      EXPECT_EQ(ToHex(RunMode(cipher, mode, true, FromHex(plain))), expected) << modeName;
      cipher.Reset();
      EXPECT_EQ(ToHex(RunMode(cipher, mode, false, FromHex(expected))), plain) << modeName;
      ++checked;
    }
  }
  // Keeps the test from passing with nothing compared: if no line got through the filters above,
  // the count would still be 0.
  EXPECT_EQ(checked, 5);
}

// The partial last block: CBC and CFBblock XOR it with E(CV), OFB and CTR with
// their next key-stream block; decryption uses the same rule.
TEST(BlockCipherModes, PartialLastBlockFollowsTheTailRule) {
  const Bytes key = FromHex(kKey128), iv = FromHex(kIv);
  // 53 bytes: three whole blocks and a tail of 5.
  const Bytes plain = crypttest::Pattern(16 * 3 + 5);
  for (TDCP_ciphermode mode : {cmCBC, cmCFBblock, cmOFB, cmCTR}) {
    TDCP_rijndael cipher;
    cipher.Init(key.data(), 128, iv.data());
    const Bytes whole(plain.begin(), plain.begin() + 48);
    const Bytes head = RunMode(cipher, mode, true, whole);
    Bytes cv(16);
    // CV after the 48 whole bytes is the block from which the key stream of the tail is made, so
    // it is read before Reset puts the IV back.
    cipher.GetChainValue(cv.data());
    cipher.Reset();
    const Bytes all = RunMode(cipher, mode, true, plain);
    // A tail must not change the blocks ahead of it. This also shows that the longer run came to
    // its tail by the same ciphertext as the shorter one.
    ASSERT_EQ(Bytes(all.begin(), all.begin() + 48), head) << int(mode);
    Bytes stream(16);
    cipher.EncryptECB(cv.data(), stream.data());  // E(CV) for CBC, CFB and OFB; E(counter) for CTR
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(all[48 + i], plain[48 + i] ^ stream[i]) << int(mode) << " byte " << i;
    cipher.Reset();
    EXPECT_EQ(RunMode(cipher, mode, false, all), plain) << int(mode);
  }
}

// Zero bytes, even with null pointers, must return without touching CV. Three bytes are less than
// Blowfish's block of 8, so no whole block is chained and the tail rule applies straight to the
// IV.
TEST(BlockCipherModes, CbcOverNothingOrLessThanABlock) {
  TDCP_blowfish cipher;
  cipher.Init("0123456789abcdef", 128, nullptr);
  Bytes iv(8), cv(8);
  cipher.GetChainValue(iv.data());
  cipher.Encrypt(nullptr, nullptr, 0);
  cipher.GetChainValue(cv.data());
  EXPECT_EQ(cv, iv);  // zero bytes leave CV
  const Bytes plain = {1, 2, 3};
  const Bytes out = RunMode(cipher, cmCBC, true, plain);
  Bytes stream(8);
  cipher.EncryptECB(iv.data(), stream.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], plain[i] ^ stream[i]);
  cipher.GetChainValue(cv.data());
  // After a tail CV holds the key-stream block E(IV), not ciphertext: there are only 3 bytes of
  // ciphertext, too few to fill a block.
  EXPECT_EQ(cv, stream);
}

// The counter is one big-endian number over all 16 bytes. The start value ending in 0eff serves
// the first block, 0f00 the second, and 0f01 is left in CV for a block still to come.
TEST(BlockCipherModes, CounterCarriesAcrossBytes) {
  TDCP_rijndael cipher;
  const Bytes key = FromHex(kKey128);
  const Bytes counter = FromHex("000102030405060708090a0b0c0d0eff");
  cipher.Init(key.data(), 128, counter.data());
  // Zeros XORed with the key stream give the key stream itself, so the output can be compared
  // directly with encrypted counters.
  const Bytes zeros(32, 0);
  const Bytes stream = RunMode(cipher, cmCTR, true, zeros);
  Bytes next(16), expected(16);
  cipher.GetChainValue(next.data());
  EXPECT_EQ(ToHex(next), "000102030405060708090a0b0c0d0f01");
  const Bytes second = FromHex("000102030405060708090a0b0c0d0f00");
  cipher.EncryptECB(second.data(), expected.data());
  EXPECT_EQ(Bytes(stream.begin() + 16, stream.end()), expected);
  const Bytes all = FromHex("ffffffffffffffffffffffffffffffff");
  // Replaces the IV and moves CV to it while the key stays, so the next run starts from the
  // all-ones counter.
  cipher.SetInitVector(all.data());
  RunMode(cipher, cmCTR, true, Bytes(16));
  cipher.GetChainValue(next.data());
  EXPECT_EQ(next, Bytes(16, 0));  // the whole block wraps
}

// When Init gets no vector it makes one by encrypting a block of zeros under the new key. The
// starting CV then depends on the key, and two ciphers with the same key start alike without
// sharing a vector.
TEST(BlockCipherModes, NullInitVectorIsTheEncryptedZeroBlock) {
  TDCP_rijndael cipher;
  const Bytes key = FromHex(kKey128);
  cipher.Init(key.data(), 128, nullptr);
  Bytes cv(16), expected(16);
  cipher.GetChainValue(cv.data());
  const Bytes zero(16, 0);
  cipher.EncryptECB(zero.data(), expected.data());
  EXPECT_EQ(cv, expected);
}

// Source and target may be the same buffer. Decryption is the harder direction: CBC and CFBblock
// still need a ciphertext block for the chain after the plaintext has been written over it, so it
// has to be saved first. The 77 bytes make nine Blowfish blocks and a tail of 5, which brings the
// tail rule in as well.
TEST(BlockCipherModes, InPlaceEqualsSeparateBuffers) {
  const Bytes key = crypttest::Pattern(16, 3), data = crypttest::Pattern(77, 4);
  for (TDCP_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
    TDCP_blowfish a, b;
    a.Init(key.data(), 128, nullptr);
    b.Init(key.data(), 128, nullptr);
    const Bytes separate = RunMode(a, mode, true, data);
    Bytes inPlace = data;
    b.CipherMode = mode;
    b.Encrypt(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, separate) << int(mode);
    b.Reset();
    b.Decrypt(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, data) << int(mode);
  }
}

// EncryptString is called while CipherMode still has its default, cmCBC, yet the result must equal
// CFB8 followed by Base64. The string forms therefore do not follow CipherMode, and changing their
// mode would make stored strings unreadable.
TEST(BlockCipherModes, StringsGoThroughCfb8AndBase64) {
  TDCP_rijndael cipher;
  cipher.Init("passwordpassword", 128, nullptr);
  const std::string encrypted = cipher.EncryptString("Grüße aus Köln");
  cipher.Reset();
  EXPECT_EQ(cipher.DecryptString(encrypted), "Grüße aus Köln");
  cipher.Reset();
  cipher.CipherMode = cmCFB8bit;
  // The length counts bytes, not characters: in UTF-8 this text has 14 characters and 17 bytes.
  // The terminating null is not encrypted.
  Bytes raw(std::string("Grüße aus Köln").size());
  cipher.Encrypt("Grüße aus Köln", raw.data(), raw.size());
  EXPECT_EQ(encrypted, NvxBase64EncodeStr(std::string(raw.begin(), raw.end())));
}

TEST(BlockCipherModes, InvalidKeySizes) {
  TDCP_rijndael rijndael;
  TDCP_blowfish blowfish;
  const Bytes key(64, 0x5A);
  // 0 and -8 are not positive, 4 holds no whole byte, and 260 and 1000 exceed the maximum of 256.
  // 130 is refused for not being a multiple of 4, while the Rijndael tests use 132 with success.
  for (int bits : {0, -8, 4, 130, 260, 1000}) {
    try {
      rijndael.Init(key.data(), bits, nullptr);
      ADD_FAILURE() << bits << " bits accepted";
    } catch (const EDCP_cipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    EXPECT_FALSE(rijndael.Initialized());
  }
  EXPECT_THROW(blowfish.Init(key.data(), 4, nullptr), EDCP_cipher);  // no whole key byte
  // 12 / 8 = 1 whole byte, which is enough for a Blowfish key.
  EXPECT_NO_THROW(blowfish.Init(key.data(), 12, nullptr));
}

TEST(BlockCipherModes, EveryOperationBeforeInitRaisesNotInitialized) {
  TDCP_rijndael cipher;
  // Two AES blocks, as long as the lengths passed below, so a call that wrongly runs still stays
  // inside the buffer.
  uint8_t buffer[32] = {};
  const std::function<void()> kCalls[] = {
      [&] { cipher.Reset(); },
      [&] { cipher.SetInitVector(buffer); },
      [&] { cipher.GetChainValue(buffer); },
      [&] { cipher.EncryptECB(buffer, buffer); },
      [&] { cipher.DecryptECB(buffer, buffer); },
      [&] { cipher.EncryptCBC(buffer, buffer, 32); },
      [&] { cipher.DecryptCBC(buffer, buffer, 32); },
      [&] { cipher.EncryptCFB8bit(buffer, buffer, 32); },
      [&] { cipher.DecryptCFB8bit(buffer, buffer, 32); },
      [&] { cipher.EncryptCFBblock(buffer, buffer, 32); },
      [&] { cipher.DecryptCFBblock(buffer, buffer, 32); },
      [&] { cipher.EncryptOFB(buffer, buffer, 32); },
      [&] { cipher.DecryptOFB(buffer, buffer, 32); },
      [&] { cipher.EncryptCTR(buffer, buffer, 32); },
      [&] { cipher.DecryptCTR(buffer, buffer, 32); },
  };
  // A failure reports the index, which is the position of the call in kCalls.
  for (size_t i = 0; i < std::size(kCalls); ++i) {
    try {
      kCalls[i]();
      ADD_FAILURE() << "call " << i << " ran before Init";
    } catch (const EDCP_blockcipher& e) {
      EXPECT_STREQ(e.what(), "Cipher not initialized") << i;
    }
  }
}

// Blowfish's key setup works its tables over in place, so a second Init has to begin again from
// the initial tables. Going back to k1 gives the first result only if nothing of k2 stays behind.
TEST(BlockCipherModes, InitAgainRekeysAndWipeForgets) {
  TDCP_blowfish cipher;
  const Bytes k1 = crypttest::Pattern(16, 1), k2 = crypttest::Pattern(16, 2);
  Bytes a(8), b(8), zero(8);
  cipher.Init(k1.data(), 128, nullptr);
  cipher.EncryptECB(zero.data(), a.data());
  cipher.Init(k2.data(), 128, nullptr);
  cipher.EncryptECB(zero.data(), b.data());
  EXPECT_NE(a, b);
  cipher.Init(k1.data(), 128, nullptr);
  cipher.EncryptECB(zero.data(), b.data());
  EXPECT_EQ(a, b);
  cipher.Wipe();
  EXPECT_FALSE(cipher.Initialized());
  EXPECT_THROW(cipher.Reset(), EDCP_blockcipher);
}
