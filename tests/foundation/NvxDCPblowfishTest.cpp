/*
 * Checks the Blowfish block function by itself, one 8-byte block at a time, against published
 * vectors for 8-byte keys and for keys of 1 to 24 bytes. The other tests cover the class values,
 * the upper limit of the key size and the life of a key: needed before ECB will run, gone after
 * Wipe, and overwritten by the destructor. One cipher object serves all vectors of a test, so each
 * Init also has to replace the key before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "foundation/NvxDCPblowfish.h"
#include "tests/foundation/CryptTestSupport.h"

using crypttest::Bytes;
using crypttest::FromHex;
using crypttest::ToHex;

// Eric Young's published ECB vectors: key, plaintext, ciphertext (8-byte keys).
TEST(TDCP_blowfish, PublishedEcbVectors) {
  static const char* const kVectors[][3] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
      {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
      {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
      {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
      {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
      {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
      {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
      {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
      {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  TDCP_blowfish cipher;
  for (const auto& v : kVectors) {
    const Bytes key = FromHex(v[0]), plain = FromHex(v[1]);
    // The size is given in bits, 64 for these 8 bytes. ECB does not use the initial vector, so
    // null will do.
    cipher.Init(key.data(), 64, nullptr);
    Bytes block(8);
    cipher.EncryptECB(plain.data(), block.data());
    // The vectors are written in upper case and ToHex writes lower case; the way through FromHex
    // brings both to one form.
    EXPECT_EQ(ToHex(block), ToHex(FromHex(v[2]))) << v[0];
    // Decrypts in place, so the block must be read completely before it is written.
    cipher.DecryptECB(block.data(), block.data());
    EXPECT_EQ(block, plain) << v[0];
  }
}

// Eric Young's set_key vectors: plaintext FEDCBA9876543210 under the first 1 to
// 24 bytes of one key.
TEST(TDCP_blowfish, PublishedVariableKeyLengthVectors) {
  static const char* const kCiphers[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};
  const Bytes key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const Bytes plain = FromHex("FEDCBA9876543210");
  TDCP_blowfish cipher;
  // Length 1 takes F0 alone, length 2 takes F0E1, and so on. Blowfish repeats a short key until it
  // has covered the 18 words of the P-array. Lengths that are not a multiple of 4 make words run
  // over the end of the key: 3 bytes give F0E1D2F0, then E1D2F0E1.
  for (int length = 1; length <= 24; ++length) {
    cipher.Init(key.data(), length * 8, nullptr);
    Bytes block(8);
    cipher.EncryptECB(plain.data(), block.data());
    EXPECT_EQ(ToHex(block), ToHex(FromHex(kCiphers[length - 1]))) << length << " key bytes";
  }
}

TEST(TDCP_blowfish, ClassValuesAndSelfTest) {
  TDCP_blowfish cipher;
  EXPECT_EQ(cipher.Id(), 5);
  EXPECT_EQ(cipher.Algorithm(), "Blowfish");
  EXPECT_EQ(cipher.MaxKeySize(), 448);
  EXPECT_EQ(cipher.BlockSize(), 64);
  EXPECT_TRUE(cipher.SelfTest());
  const Bytes key = crypttest::Pattern(56);
  cipher.Init(key.data(), 448, nullptr);  // the largest key
  // 452 is the next multiple of 4 after 448, so it can be refused only for exceeding the maximum.
  EXPECT_THROW(cipher.Init(key.data(), 452, nullptr), EDCP_cipher);
}

TEST(TDCP_blowfish, EcbBeforeInitAndAfterWipeRaises) {
  TDCP_blowfish cipher;
  uint8_t block[8] = {};
  EXPECT_THROW(cipher.EncryptECB(block, block), EDCP_blockcipher);
  cipher.Init("12345678", 64, nullptr);
  cipher.EncryptECB(block, block);
  cipher.Wipe();
  EXPECT_THROW(cipher.DecryptECB(block, block), EDCP_blockcipher);
}

TEST(TDCP_blowfish, DestructionOverwritesTheKeyedBoxes) {
  // The object is built in a buffer of the test's own so that its bytes can be looked at after the
  // destructor has run. Placement new needs the alignment of the class, which a plain char array
  // would not promise.
  alignas(TDCP_blowfish) unsigned char storage[sizeof(TDCP_blowfish)];
  auto* cipher = new (storage) TDCP_blowfish;
  cipher->Init("secret key", 80, nullptr);
  uint8_t probe[8] = {}, keyed[8];
  cipher->EncryptECB(probe, keyed);
  size_t plainFF = 0;
  cipher->~TDCP_blowfish();
  // Counts over the whole object, so the test needs no member offsets. Keyed tables look random,
  // with about one byte in 256 at 0xFF, or some 16 of 4168, far below the bound.
  for (unsigned char b : storage) plainFF += b == 0xFF;
  // S-boxes and P-array (4168 bytes) and IV and CV all hold 0xFF again.
  EXPECT_GE(plainFF, 4168u + 16u);
}
