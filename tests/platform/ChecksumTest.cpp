#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Checksum.h"

namespace {

// The published check values of CRC-32C, and a checksum taken in pieces
// equals the one taken whole (what a record checked field by field relies on).
TEST(Crc32c, MatchesThePublishedValuesAndContinuesAcrossPieces) {
  const std::string digits = "123456789";
  EXPECT_EQ(platform::Crc32c(digits.data(), digits.size()), 0xE3069283u);
  EXPECT_EQ(platform::Crc32c(nullptr, 0), 0u);
  const std::vector<uint8_t> zeros(32, 0);
  EXPECT_EQ(platform::Crc32c(zeros.data(), zeros.size()), 0x8A9136AAu); // RFC 3720 B.4
  const std::vector<uint8_t> ones(32, 0xFF);
  EXPECT_EQ(platform::Crc32c(ones.data(), ones.size()), 0x62A8AB43u);

  std::vector<uint8_t> bytes(8192 + 13);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint32_t whole = platform::Crc32c(bytes.data(), bytes.size());
  for (const size_t cut : {size_t{1}, size_t{7}, size_t{8}, size_t{4099}}) {
    const uint32_t first = platform::Crc32c(bytes.data(), cut);
    EXPECT_EQ(platform::Crc32c(bytes.data() + cut, bytes.size() - cut, first), whole) << "cut at " << cut;
  }
  bytes[5000] ^= 1;
  EXPECT_NE(platform::Crc32c(bytes.data(), bytes.size()), whole);
}

} // namespace
