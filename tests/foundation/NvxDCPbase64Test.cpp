/*
 * Checks Base64 in its string and buffer forms: published vectors first, then binary data of every
 * byte value, then input that is not valid Base64. Most tests encode and decode the same data, so
 * each direction is compared with a known value or with the original. The last one feeds noise to
 * the decoder and checks only how much comes out.
 */
#include <gtest/gtest.h>

#include "foundation/NvxDCPbase64.h"
#include "tests/foundation/CryptTestSupport.h"

// RFC 4648, section 10.
TEST(NvxBase64, Rfc4648TestVectors) {
  static const struct {
    const char* plain;
    const char* encoded;
  } kVectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : kVectors) {
    EXPECT_EQ(NvxBase64EncodeStr(v.plain), v.encoded);
    EXPECT_EQ(NvxBase64DecodeStr(v.encoded), v.plain);
  }
}

TEST(NvxBase64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // These lengths give each remainder modulo 3, which decides the padding: 254 leaves 2, 255
  // leaves 0 and 256 leaves 1.
  for (size_t n : {1u, 2u, 3u, 254u, 255u, 256u}) {
    const std::string text = all.substr(256 - n);
    const std::string encoded = NvxBase64EncodeStr(text);
    // Every started group of three bytes makes four characters: for n = 256, 258 / 3 = 86 groups,
    // so 344 characters.
    EXPECT_EQ(encoded.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(NvxBase64DecodeStr(encoded), text);
  }
}

TEST(NvxBase64, BufferFormsReturnTheirCounts) {
  char encoded[8];
  EXPECT_EQ(NvxBase64Encode("abcd", encoded, 4), 8u);
  EXPECT_EQ(std::string(encoded, 8), "YWJjZA==");
  uint8_t decoded[6];
  EXPECT_EQ(NvxBase64Decode(encoded, decoded, 8), 4u);
  EXPECT_EQ(NvxBase64Decode(encoded, decoded, 3), 0u);  // less than one group: nothing
}

// Characters outside the alphabet are taken as 0, never looked up outside the
// table; a trailing part shorter than a group is ignored.
TEST(NvxBase64, ArbitraryBytesDecodeWithoutFault) {
  EXPECT_EQ(NvxBase64DecodeStr("Zm9v!!"), "foo");
  EXPECT_EQ(NvxBase64DecodeStr("****"), std::string(3, '\0'));
  EXPECT_EQ(NvxBase64DecodeStr("Zg=x"), "f");     // a third "=" gives one byte whatever follows
  // Padding ends its own group only; decoding goes on with the next four characters.
  EXPECT_EQ(NvxBase64DecodeStr("Zm9=Zg=="), std::string("fo") + "f");
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const crypttest::Bytes noise = crypttest::Pattern(seed % 37, seed);
    const std::string text(noise.begin(), noise.end());
    const std::string decoded = NvxBase64DecodeStr(text);
    EXPECT_LE(decoded.size(), text.size() / 4 * 3);
  }
}
