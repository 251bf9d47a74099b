/*
 * Checks the AES block function on the portable code and on the processor's AES instructions. The
 * parameterized tests get a cipher for one engine from the fixture and compare it with published
 * vectors. The tests after them set the two engines against each other in five modes and look into
 * memory for a key after destruction.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "foundation/NvxDCPrijndael.h"
#include "tests/foundation/CryptTestSupport.h"

using crypttest::Bytes;
using crypttest::FromHex;
using crypttest::ToHex;

namespace {

// Every case runs on the portable code and, where the processor has them, on
// the AES instructions.
class Rijndael : public ::testing::TestWithParam<TNvxAesEngine> {
protected:
  void SetUp() override {
    if (GetParam() == TNvxAesEngine::Auto && !TDCP_rijndael::HardwareAvailable())
      GTEST_SKIP() << "no AES instructions on this processor";
    cipher = std::make_unique<TDCP_rijndael>(GetParam());
    // Confirms that the engine asked for is the one in use; otherwise both cases could run the
    // same code and still pass.
    ASSERT_EQ(cipher->UsesHardware(), GetParam() == TNvxAesEngine::Auto);
  }
  // Made in SetUp for each test, because the engine is chosen in the constructor. It stays null
  // when the test is skipped.
  std::unique_ptr<TDCP_rijndael> cipher;
};

// Gives names such as Engines/Rijndael.ClassValues/Portable. GoogleTest needs them unique and made
// of letters, digits and underscores.
std::string EngineName(const ::testing::TestParamInfo<TNvxAesEngine>& info) {
  return info.param == TNvxAesEngine::Auto ? "Hardware" : "Portable";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, Rijndael, ::testing::Values(TNvxAesEngine::Portable, TNvxAesEngine::Auto),
                         EngineName);

// FIPS 197: Appendix B and the three examples of Appendix C.
TEST_P(Rijndael, Fips197Vectors) {
  static const struct {
    const char *key, *plain, *cipher;
  } kVectors[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& v : kVectors) {
    const Bytes key = FromHex(v.key), plain = FromHex(v.plain);
    cipher->Init(key.data(), static_cast<int>(key.size() * 8), nullptr);
    Bytes block(16);
    cipher->EncryptECB(plain.data(), block.data());
    EXPECT_EQ(ToHex(block), v.cipher) << v.key;
    cipher->DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), v.plain) << v.key;
  }
  EXPECT_TRUE(cipher->SelfTest());
}

// Key sizes pick the round count by the thresholds 135 and 199 bits; a key
// between the standard sizes is zero-filled to the next one.
TEST_P(Rijndael, OddKeySizesAreZeroFilledToTheirRoundCount) {
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  auto encrypt = [&](const Bytes& k, int bits) {
    Bytes block(16);
    cipher->Init(k.data(), bits, nullptr);
    cipher->EncryptECB(plain.data(), block.data());
    return ToHex(block);
  };
  // 132 / 8 = 16, so the 4 bits left over have no effect.
  EXPECT_EQ(encrypt(key, 132), encrypt(key, 128));  // 16 whole bytes, 10 rounds
  Bytes padded(key.begin(), key.begin() + 17);
  padded.resize(24, 0);
  // 136 lies just above the threshold of 135. Byte 17 of the key counts, and bytes 18 to 24 are
  // taken as zeros, not read from the longer key.
  EXPECT_EQ(encrypt(key, 136), encrypt(padded, 192));  // 17 bytes, 12 rounds
  EXPECT_EQ(encrypt(key, 192), "dda97ca4864cdfe06eaf70a0ec0d7191");
}

TEST_P(Rijndael, ClassValues) {
  EXPECT_EQ(cipher->Id(), 9);
  EXPECT_EQ(cipher->Algorithm(), "Rijndael");
  EXPECT_EQ(cipher->MaxKeySize(), 256);
  EXPECT_EQ(cipher->BlockSize(), 128);
  EXPECT_EQ(cipher->CipherMode, cmCBC);
}

TEST(RijndaelEngines, HardwareAndPortableAgreeOnEveryMode) {
  if (!TDCP_rijndael::HardwareAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
  // 1000 bytes are 62 blocks and a tail of 8, so the engines are also compared on the partial last
  // block.
  const Bytes key = crypttest::Pattern(32, 7), data = crypttest::Pattern(1000, 9);
  for (int bits : {128, 192, 256}) {
    for (TDCP_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
      TDCP_rijndael hardware(TNvxAesEngine::Auto), portable(TNvxAesEngine::Portable);
      hardware.CipherMode = portable.CipherMode = mode;
      hardware.Init(key.data(), bits, nullptr);
      portable.Init(key.data(), bits, nullptr);
      Bytes a(data.size()), b(data.size());
      hardware.Encrypt(data.data(), a.data(), a.size());
      portable.Encrypt(data.data(), b.data(), b.size());
      EXPECT_EQ(a, b) << bits << " mode " << int(mode);
      hardware.Reset();
      // Decrypts in place and compares with the data itself, which would also reveal an error that
      // both engines share in encryption alone.
      hardware.Decrypt(a.data(), a.data(), a.size());
      EXPECT_EQ(a, data);
    }
  }
}

// Destroying a keyed cipher leaves none of its key schedule in memory.
TEST(RijndaelWipe, DestructionOverwritesTheKeySchedule) {
  const Bytes key = FromHex("8badf00ddeadbeefcafebabe01234567");
  // The cipher is built in this buffer so that its bytes can still be searched once it is
  // destroyed; alignas gives placement new the alignment it needs.
  alignas(TDCP_rijndael) unsigned char storage[sizeof(TDCP_rijndael)];
  auto* cipher = new (storage) TDCP_rijndael(TNvxAesEngine::Portable);
  cipher->Init(key.data(), 128, nullptr);
  // Looks for the 16 key bytes at every offset, so the test does not depend on the class layout.
  // The loop bound keeps the last comparison inside the buffer.
  auto holdsKey = [&] {
    for (size_t i = 0; i + key.size() <= sizeof storage; ++i)
      if (std::memcmp(storage + i, key.data(), key.size()) == 0) return true;
    return false;
  };
  // Proves that the search can find the key while the cipher lives; without it the final check
  // could pass for the wrong reason.
  ASSERT_TRUE(holdsKey());  // round key 0 is the key itself
  cipher->~TDCP_rijndael();
  EXPECT_FALSE(holdsKey());
}
