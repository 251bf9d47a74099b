// Memo and blob files of encrypted tables: every block but the header goes
// through the table's encryption object, whole and on its own; nothing of a
// value reaches the file in the clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "BlobFileTestSupport.h"

using nvxtest::Bytes;
using nvxtest::IntAt;

namespace {

class NvxBlobFileEncryption : public nvxtest::BlockFileTest {};

const std::string kSecret = "Geheimnis-4711";

bool Contains(const Bytes& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct Method {
  const char* name;
  std::function<std::unique_ptr<TNvxEncryption>()> make;
};

const Method kMethods[] = {
    {"Fast", [] { return std::make_unique<TNvxFastEncryption>(NvxPasswordKey32(u"pw")); }},
    {"Blowfish", [] { return std::make_unique<TNvxBlowfishEncryption>(u"pw"); }},
    {"Rijndael", [] { return std::make_unique<TNvxRijndaelEncryption>(u"pw"); }},
};

} // namespace

TEST_F(NvxBlobFileEncryption, BlocksAreEncryptedWholeAndTheHeaderIsNot) {
  for (const Method& method : kMethods) {
    SCOPED_TRACE(method.name);
    auto encryption = method.make();
    std::string memoText, blobData;
    for (int i = 0; i < 40; ++i) memoText += kSecret + "\r\n";
    for (int i = 0; i < 80; ++i) blobData += kSecret;
    {
      auto memo = NewMemo("e.mmo", 5, encryption.get());
      auto blob = NewBlob(512, "e.blb", encryption.get());
      ASSERT_EQ(memo->WriteText(0, memoText), 1);
      ASSERT_EQ(blob->WriteData(0, blobData), 1);
    }
    const Bytes memoRaw = ReadRaw("e.mmo");
    const Bytes blobRaw = ReadRaw("e.blb");
    EXPECT_FALSE(Contains(memoRaw, kSecret));
    EXPECT_FALSE(Contains(blobRaw, kSecret));
    EXPECT_FALSE(Contains(memoRaw, "Geheim"));
    EXPECT_FALSE(Contains(blobRaw, "Geheim"));
    // The header stays readable.
    EXPECT_EQ(IntAt(blobRaw, 0), 4);
    EXPECT_EQ(IntAt(blobRaw, 4), 3);
    EXPECT_EQ(IntAt(blobRaw, 8), 512);

    // A block decrypts on its own with a second object of the same password:
    // the link, the length and the first bytes.
    auto other = method.make();
    Bytes block = nvxtest::BlockFileTest::RawBlock(blobRaw, 512, 2);
    other->Decrypt(block.data(), block.size());
    EXPECT_EQ(IntAt(block, 0), 3);
    block = nvxtest::BlockFileTest::RawBlock(blobRaw, 512, 1);
    other->Decrypt(block.data(), block.size());
    EXPECT_EQ(IntAt(block, 0), 2);
    EXPECT_EQ(IntAt(block, 4), static_cast<int32_t>(blobData.size()));
    EXPECT_EQ(std::string(block.begin() + 8, block.begin() + 8 + 14), kSecret);
    block = nvxtest::BlockFileTest::RawBlock(memoRaw, 256, 1);
    other->Decrypt(block.data(), block.size());
    EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 4 + 15), kSecret + "\r");

    auto memo = OpenFile<TNvxMemoFile>("e.mmo", encryption.get());
    auto blob = OpenFile<TNvxBlobFile>("e.blb", encryption.get());
    std::string back;
    ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
    EXPECT_EQ(back, memoText);
    ASSERT_EQ(blob->ReadString(1, back), 0);
    EXPECT_EQ(back, blobData);
  }
}

// Freeing rewrites a block's link: the block is written encrypted again, and
// the caller's plain buffer is left as it was.
TEST_F(NvxBlobFileEncryption, RewrittenBlocksStayEncrypted) {
  TNvxRijndaelEncryption encryption(u"pw");
  {
    auto blob = NewBlob(512, "e.blb", &encryption);
    ASSERT_EQ(blob->WriteData(0, kSecret), 1);
    ASSERT_EQ(blob->WriteData(0, kSecret + kSecret), 2);
    ASSERT_EQ(blob->FreeChain(1), 0);
    std::vector<uint8_t> plainBlock(512, 0);
    std::copy(kSecret.begin(), kSecret.end(), plainBlock.begin() + 8);
    const std::vector<uint8_t> copy = plainBlock;
    ASSERT_EQ(blob->WriteBlock(3, plainBlock), 0);
    EXPECT_EQ(plainBlock, copy);
  }
  const Bytes raw = ReadRaw("e.blb");
  EXPECT_FALSE(Contains(raw, kSecret));
  Bytes block = nvxtest::BlockFileTest::RawBlock(raw, 512, 1);
  TNvxRijndaelEncryption other(u"pw");
  other.Decrypt(block.data(), block.size());
  EXPECT_EQ(IntAt(block, 0), 3); // the free block links to the end
}

TEST_F(NvxBlobFileEncryption, AWrongKeyReadsDamageNotACrash) {
  TNvxBlowfishEncryption right(u"right");
  TNvxBlowfishEncryption wrong(u"wrong");
  {
    auto blob = NewBlob(512, "e.blb", &right);
    ASSERT_EQ(blob->WriteData(0, std::string(2000, 'x')), 1);
    auto memo = NewMemo("e.mmo", 5, &right);
    ASSERT_EQ(memo->WriteText(0, nvxtest::Text(2000)), 1);
  }
  auto blob = OpenFile<TNvxBlobFile>("e.blb", &wrong);
  auto memo = OpenFile<TNvxMemoFile>("e.mmo", &wrong);
  std::string back;
  const int16_t blobResult = blob->ReadString(1, back);
  EXPECT_TRUE(blobResult == 0 || blobResult == TNvxBlockedBinaryFile::kBlobDamaged) << blobResult;
  const int16_t memoResult = memo->ReadText(1, back, false, -1);
  EXPECT_TRUE(memoResult == 0 || memoResult == TNvxBlockedBinaryFile::kMemoDamaged) << memoResult;
}
