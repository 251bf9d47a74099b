/*
 * Checks MD5 against its published suite, then that the digest does not depend on how the input is
 * cut into updates, and last the states of the hash object. An object goes through Init, its
 * updates and Final in that order. Final leaves it uninitialized, so each new digest starts with
 * Init.
 */
#include <gtest/gtest.h>

#include "foundation/NvxDCPmd5.h"
#include "tests/foundation/CryptTestSupport.h"

using crypttest::ToHex;

namespace {

std::string Md5Hex(std::string_view text) {
  TDCP_md5 md5;
  md5.Init();
  md5.UpdateStr(text);
  uint8_t digest[16];
  md5.Final(digest);
  return ToHex(digest, 16);
}

} // namespace

// RFC 1321, Appendix A.5.
TEST(TDCP_md5, Rfc1321Suite) {
  static const struct {
    const char* text;
    const char* digest;
  } kSuite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kSuite) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(TDCP_md5, PiecewiseUpdatesAcrossBlockEdgesGiveTheOneShotDigest) {
  const crypttest::Bytes data = crypttest::Pattern(1000);
  uint8_t whole[16];
  NvxMD5(data.data(), data.size(), whole);
  // MD5 works on 64-byte blocks. With 63 the second update completes a block with 1 byte and keeps
  // 62; with 129 the first takes two blocks and keeps 1.
  for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u}) {
    TDCP_md5 md5;
    md5.Init();
    // The last piece is cut to what is left: 1000 - 7 * 129 = 97 bytes for step 129.
    for (size_t i = 0; i < data.size(); i += step) md5.Update(data.data() + i, std::min(step, data.size() - i));
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(ToHex(digest, 16), ToHex(whole, 16)) << "step " << step;
  }
}

TEST(TDCP_md5, ClassValuesAndSelfTest) {
  TDCP_md5 md5;
  EXPECT_EQ(md5.Id(), 16);
  EXPECT_EQ(md5.Algorithm(), "MD5");
  EXPECT_EQ(md5.HashSize(), 128);
  EXPECT_TRUE(md5.SelfTest());
  // SelfTest must leave the object it is called on uninitialized.
  EXPECT_FALSE(md5.Initialized());
}

TEST(TDCP_md5, UseBeforeInitAndAfterFinalRaises) {
  TDCP_md5 md5;
  uint8_t digest[16];
  EXPECT_THROW(md5.Update("x", 1), EDCP_hash);
  try {
    md5.Final(digest);
    FAIL() << "Final before Init";
  } catch (const EDCP_hash& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  md5.Init();
  md5.Final(digest);
  EXPECT_FALSE(md5.Initialized());
  EXPECT_THROW(md5.Final(digest), EDCP_hash);  // Final wipes: a second one needs Init
}
