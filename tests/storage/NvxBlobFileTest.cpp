// Memo and blob files: the bytes they write, block sizes and chain lengths at
// their boundaries, line breaks and limits of memo text, and the order in
// which freed blocks are used again.

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <type_traits>
#include <string>
#include <vector>

#include "BlobFileTestSupport.h"

using nvxtest::Bytes;
using nvxtest::IntAt;
using nvxtest::PutInt;

namespace {

class NvxBlobFile : public nvxtest::BlockFileTest {};
class NvxMemoFile : public nvxtest::BlockFileTest {};

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& ch : bytes) ch = static_cast<char>(random());
  return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading chains: a block that lies in the cached buffer the file already holds
// is read from it; values read the same from a cold and a warm cache, in any
// order, plain and encrypted, when their chains stay in one buffer, cross into
// the next, or jump to reused blocks.

namespace {

std::string Lines(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  return text;
}

// Writes the values, frees the second and writes one more that reuses its
// blocks before it grows the file; returns each kept value's first block.
template <typename File>
std::vector<std::pair<int32_t, std::string>> WriteScattered(File& file, const std::vector<std::string>& values) {
  std::vector<std::pair<int32_t, std::string>> stored;
  for (const std::string& value : values) {
    const int32_t first = file.WriteString(0, value);
    EXPECT_GT(first, 0);
    stored.emplace_back(first, value);
  }
  EXPECT_EQ(file.FreeChain(stored[1].first), 0);
  stored.erase(stored.begin() + 1);
  const std::string longer = values[1] + values[1] + "!";
  stored.emplace_back(file.WriteString(0, longer), longer);
  return stored;
}

// A read straight into a caller's buffer of Room bytes (Skip bytes of a blob
// left out): the value's whole length, its bytes as far as the buffer
// reaches, and the buffer's rest untouched.
int64_t ReadInto(TNvxMemoFile& File, int32_t First, int32_t, std::string& Dest) {
  return File.ReadTextInto(First, Dest);
}
int64_t ReadInto(TNvxBlobFile& File, int32_t First, int32_t Skip, std::string& Dest) {
  return File.ReadDataInto(First, Skip, {reinterpret_cast<uint8_t*>(Dest.data()), Dest.size()});
}

template <typename File>
void ExpectReadInto(File& file, int32_t first, const std::string& value) {
  const std::vector<int32_t> skips =
      std::is_same_v<File, TNvxBlobFile> ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{0};
  for (const int32_t skip : skips) {
    const std::string expected = value.substr(std::min<size_t>(static_cast<size_t>(skip), value.size()));
    for (const size_t room : {expected.size(), expected.size() / 2, expected.size() + 3}) {
      SCOPED_TRACE(::testing::Message() << "into " << room << " bytes, skipping " << skip);
      std::string dest(room, '#');
      ASSERT_EQ(ReadInto(file, first, skip, dest), static_cast<int64_t>(value.size()));
      const size_t filled = std::min(room, expected.size());
      EXPECT_EQ(dest.substr(0, filled), expected.substr(0, filled));
      EXPECT_EQ(dest.substr(filled), std::string(room - filled, '#'));
    }
  }
}

template <typename File>
void ExpectReadBack(File& file, const std::vector<std::pair<int32_t, std::string>>& stored) {
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < stored.size(); ++k) {
      const auto& [first, value] = stored[pass == 0 ? k : stored.size() - 1 - k];
      SCOPED_TRACE(::testing::Message() << "pass " << pass << ", first block " << first << ", length " << value.size());
      std::string back;
      ASSERT_EQ(file.ReadString(first, back), 0);
      EXPECT_EQ(back, value);
      ExpectReadInto(file, first, back);
    }
  }
}

} // namespace

TEST_F(NvxMemoFile, ChainsReadAlikeWithinAndAcrossCachedBuffers) {
  TNvxFastEncryption fast(NvxPasswordKey32(u"pw"));
  // 252 text bytes a block, 32 blocks an 8 KB buffer.
  const std::vector<std::string> texts = {nvxtest::Text(1),    nvxtest::Text(600),  Lines(251),
                                          nvxtest::Text(252),  nvxtest::Text(253),  Lines(31 * 252 + 7),
                                          nvxtest::Text(40 * 252), Lines(3000)};
  for (TNvxEncryption* encryption : {static_cast<TNvxEncryption*>(&plain), static_cast<TNvxEncryption*>(&fast)}) {
    SCOPED_TRACE(encryption == &plain ? "plain" : "encrypted");
    std::vector<std::pair<int32_t, std::string>> stored;
    {
      auto memo = NewMemo("c.mmo", 5, encryption);
      stored = WriteScattered(*memo, texts);
      ExpectReadBack(*memo, stored);
    }
    auto cold = OpenFile<TNvxMemoFile>("c.mmo", encryption);
    ExpectReadBack(*cold, stored);
  }
}

TEST_F(NvxBlobFile, ChainsReadAlikeWithinAndAcrossCachedBuffers) {
  TNvxFastEncryption fast(NvxPasswordKey32(u"pw"));
  for (const int32_t b : {256, 512, 16384}) {
    const std::vector<std::string> values = {RandomBytes(1, 1),          RandomBytes(b - 8, 2),
                                             RandomBytes(b - 7, 3),       RandomBytes(20 * b, 4),
                                             RandomBytes(3 * b + 5, 5),   RandomBytes(2 * 8192 + 3, 6)};
    for (TNvxEncryption* encryption : {static_cast<TNvxEncryption*>(&plain), static_cast<TNvxEncryption*>(&fast)}) {
      SCOPED_TRACE(::testing::Message() << "block size " << b << (encryption == &plain ? ", plain" : ", encrypted"));
      std::vector<std::pair<int32_t, std::string>> stored;
      {
        auto blob = NewBlob(b, "c.blb", encryption);
        stored = WriteScattered(*blob, values);
        ExpectReadBack(*blob, stored);
      }
      auto cold = OpenFile<TNvxBlobFile>("c.blb", encryption);
      ExpectReadBack(*cold, stored);
    }
  }
}

// A file cut short within a cached buffer reads zeros past its end, block by
// block; a chain that leads there ends its text there, as those blocks say.
TEST_F(NvxMemoFile, AChainIntoAShortFilesLastBufferReadsAsItsBlocksDo) {
  {
    auto memo = NewMemo();
    ASSERT_EQ(memo->WriteText(0, nvxtest::Text(3 * 252 - 10)), 1);
  }
  Bytes raw = ReadRaw("t.mmo");
  raw.resize(3 * 256); // the header and blocks 1 and 2
  WriteRaw("t.mmo", raw);
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  std::vector<uint8_t> block(256, 0xFF);
  ASSERT_EQ(memo->ReadBlock(3, block), 0);
  EXPECT_EQ(block, std::vector<uint8_t>(256, 0));
  std::string text;
  ASSERT_EQ(memo->ReadText(1, text, false, -1), 0);
  EXPECT_EQ(text, nvxtest::Text(2 * 252));
}

// ---------------------------------------------------------------------------
// Blob files

TEST_F(NvxBlobFile, NewFileAndFirstBlobHaveTheDocumentedBytes) {
  // A new file is its header block followed by zeros up to the end of the page
  // cache's first buffer: one tile (8192 bytes), or one block when blocks are larger.
  for (const auto& [blockSize, fileSize] : {std::pair{16384, 16384u}, std::pair{512, 8192u}}) {
    auto blob = NewBlob(blockSize);
    const Bytes raw = ReadRaw("t.blb");
    ASSERT_EQ(raw.size(), fileSize) << blockSize;
    EXPECT_EQ(IntAt(raw, 8), blockSize);
    EXPECT_EQ(std::count(raw.begin() + 12, raw.end(), 0), std::ptrdiff_t(fileSize - 12)) << blockSize;
  }
  auto blob = NewBlob(512);
  Bytes raw = ReadRaw("t.blb");
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 12), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(blob->FirstFree(), 1);
  EXPECT_EQ(blob->BlockCount(), 0);
  EXPECT_EQ(blob->BlockSize(), 512);

  EXPECT_EQ(blob->WriteData(0, "0123456789"), 1);
  EXPECT_EQ(blob->FirstFree(), 2);
  EXPECT_EQ(blob->BlockCount(), 1);
  ASSERT_EQ(blob->Close(), 0);

  raw = ReadRaw("t.blb");
  EXPECT_EQ(IntAt(raw, 0), 2);
  EXPECT_EQ(IntAt(raw, 4), 1);
  EXPECT_EQ(IntAt(raw, 8), 512);
  const Bytes block = nvxtest::BlockFileTest::RawBlock(raw, 512, 1);
  EXPECT_EQ(IntAt(block, 0), -1);
  EXPECT_EQ(IntAt(block, 4), 10);
  EXPECT_EQ(std::string(block.begin() + 8, block.begin() + 18), "0123456789");
  // The rest of the block holds nothing of other values.
  EXPECT_EQ(std::count(block.begin() + 18, block.end(), 0), 512 - 18);
}

// A blob fills B - 8 bytes of its first block and B - 4 of every further one.
TEST_F(NvxBlobFile, ChainLengthsAtTheBlockBoundariesOfEveryBlockSize) {
  for (const int32_t b : {16, 256, 512, 4096, 8192, 16384, 65536}) {
    SCOPED_TRACE(b);
    const struct {
      int32_t length;
      int32_t blocks;
    } cases[] = {{1, 1}, {b - 8, 1}, {b - 7, 2}, {b - 8 + b - 4, 2}, {b - 8 + b - 4 + 1, 3}};
    auto blob = NewBlob(b, "sizes.blb");
    ASSERT_EQ(blob->BlockSize(), b);
    std::vector<int32_t> firsts;
    int32_t used = 0;
    for (const auto& c : cases) {
      const std::string data = RandomBytes(static_cast<size_t>(c.length), static_cast<uint32_t>(c.length));
      const int32_t first = blob->WriteData(0, data);
      EXPECT_EQ(first, used + 1);
      used += c.blocks;
      EXPECT_EQ(blob->BlockCount(), used) << "length " << c.length;
      firsts.push_back(first);
    }
    ASSERT_EQ(blob->Close(), 0);

    auto again = OpenFile<TNvxBlobFile>("sizes.blb");
    EXPECT_EQ(again->BlockSize(), b);
    for (size_t i = 0; i < firsts.size(); ++i) {
      const auto length = static_cast<size_t>(cases[i].length);
      std::string back;
      EXPECT_EQ(again->GetSize(firsts[i]), cases[i].length);
      ASSERT_EQ(again->ReadString(firsts[i], back), 0);
      EXPECT_EQ(back, RandomBytes(length, static_cast<uint32_t>(length)));
    }
  }
}

TEST_F(NvxBlobFile, AnEmptyBlobHasNoChain) {
  auto blob = NewBlob();
  EXPECT_EQ(blob->WriteData(0, ""), 0);
  EXPECT_EQ(blob->BlockCount(), 0);
  std::string back = "old";
  EXPECT_EQ(blob->ReadString(0, back), 0);
  EXPECT_EQ(back, "");
  EXPECT_EQ(blob->GetSize(0), 0);
  // Writing nothing over a value frees its chain.
  const int32_t first = blob->WriteData(0, std::string(600, 'x'));
  EXPECT_EQ(blob->WriteData(first, ""), 0);
  EXPECT_EQ(blob->FirstFree(), first);
}

TEST_F(NvxBlobFile, TagIsTheFirstTwoBytes) {
  auto blob = NewBlob();
  EXPECT_EQ(blob->GetTag(0), 0);
  EXPECT_EQ(blob->GetTag(blob->WriteData(0, "\x34")), 0);
  EXPECT_EQ(blob->GetTag(blob->WriteData(0, std::string("\x34\x12", 2))), 0x1234);
  EXPECT_EQ(blob->GetTag(blob->WriteData(0, std::string("\xFF\xFE rest", 7))), 0xFEFF);
}

// Freed blocks go to the head of the free chain in their chain's order and
// are taken again before the file grows.
TEST_F(NvxBlobFile, FreedChainIsReusedInOrderBeforeTheFileGrows) {
  auto blob = NewBlob(512);
  const int32_t three = blob->WriteData(0, std::string(504 + 508 + 1, 'a'));
  ASSERT_EQ(three, 1);
  ASSERT_EQ(blob->WriteData(0, "b"), 4);
  ASSERT_EQ(blob->FirstFree(), 5);
  ASSERT_EQ(blob->BlockCount(), 4);

  ASSERT_EQ(blob->FreeChain(three), 0);
  EXPECT_EQ(blob->FirstFree(), 1);
  EXPECT_EQ(blob->BlockCount(), 4);
  std::vector<uint8_t> block(512);
  ASSERT_EQ(blob->ReadBlock(3, block), 0);
  EXPECT_EQ(IntAt(block, 0), 5);

  EXPECT_EQ(blob->WriteData(0, "c"), 1);
  EXPECT_EQ(blob->WriteData(0, "d"), 2);
  EXPECT_EQ(blob->WriteData(0, "e"), 3);
  EXPECT_EQ(blob->WriteData(0, "f"), 5);
  EXPECT_EQ(blob->BlockCount(), 5);
  std::string back;
  ASSERT_EQ(blob->ReadString(4, back), 0);
  EXPECT_EQ(back, "b");
}

// A new value is written before the old one is freed, so the old chain's
// blocks are the next ones taken.
TEST_F(NvxBlobFile, ReplacingAValueWritesTheNewChainFirst) {
  auto blob = NewBlob(512);
  const int32_t first = blob->WriteData(0, std::string(600, 'a')); // blocks 1, 2
  const int32_t second = blob->WriteData(first, std::string(600, 'b'));
  EXPECT_EQ(second, 3);
  EXPECT_EQ(blob->FirstFree(), first);
  EXPECT_EQ(blob->WriteData(second, std::string(600, 'c')), first);
  EXPECT_EQ(blob->FirstFree(), second);
  EXPECT_EQ(blob->BlockCount(), 4);
}

TEST_F(NvxBlobFile, AHeaderBlockSizeOfZeroMeans4096) {
  auto blob = NewBlob(4096);
  ASSERT_EQ(blob->WriteData(0, std::string(5000, 'z')), 1);
  ASSERT_EQ(blob->Close(), 0);
  Bytes raw = ReadRaw("t.blb");
  PutInt(raw, 8, 0);
  WriteRaw("t.blb", raw);

  auto again = OpenFile<TNvxBlobFile>("t.blb");
  EXPECT_FALSE(again->Damaged());
  EXPECT_EQ(again->BlockSize(), 4096);
  std::string back;
  ASSERT_EQ(again->ReadString(1, back), 0);
  EXPECT_EQ(back, std::string(5000, 'z'));
}

TEST_F(NvxBlobFile, ScanReportsEveryBlockAndAShortFile) {
  auto blob = NewBlob(512);
  ASSERT_EQ(blob->WriteData(0, std::string(600, 'a')), 1); // blocks 1, 2
  ASSERT_EQ(blob->WriteData(0, "xyz"), 3);
  ASSERT_EQ(blob->FreeChain(3), 0);
  std::vector<TNvxBlockScanEntry> entries;
  int32_t firstFree = 0;
  ASSERT_EQ(blob->ScanBlocks(entries, firstFree), 0);
  EXPECT_EQ(firstFree, 3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Info, 600);
  EXPECT_EQ(entries[0].Link, 2);
  EXPECT_EQ(entries[1].Link, -1);
  EXPECT_EQ(entries[2].Info, 3);
  EXPECT_EQ(entries[2].Link, 4); // freed: links to the end of the file
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.Mark, 0);
    EXPECT_EQ(entry.State, 0);
    EXPECT_EQ(entry.Terminated, 0);
  }

  // A header that counts more blocks than the file holds.
  ASSERT_EQ(blob->Close(), 0);
  Bytes raw = ReadRaw("t.blb");
  PutInt(raw, 4, 40);
  WriteRaw("t.blb", raw);
  auto again = OpenFile<TNvxBlobFile>("t.blb");
  EXPECT_EQ(again->ScanBlocks(entries, firstFree), 1);
  EXPECT_EQ(entries.size(), 8192u / 512 - 1);
}

TEST_F(NvxBlobFile, ClearEmptiesTheFile) {
  auto blob = NewBlob(512);
  for (int i = 0; i < 40; ++i) ASSERT_GT(blob->WriteData(0, std::string(700, 'q')), 0);
  ASSERT_GT(blob->FileSize(), 8192);
  ASSERT_EQ(blob->Clear(), 0);
  EXPECT_EQ(blob->FirstFree(), 1);
  EXPECT_EQ(blob->BlockCount(), 0);
  EXPECT_EQ(blob->WriteData(0, "again"), 1);
  ASSERT_EQ(blob->Clear(), 0);
  ASSERT_EQ(blob->Close(), 0);
  const Bytes raw = ReadRaw("t.blb");
  EXPECT_EQ(raw.size(), 8192u);
  EXPECT_EQ(IntAt(raw, 0), 1);
  EXPECT_EQ(IntAt(raw, 4), 0);
  EXPECT_EQ(IntAt(raw, 8), 512);
}

// Two tables of two sessions on one file share its cached blocks; the other
// sees a change once it reads the header again.
TEST_F(NvxBlobFile, ASecondUserSeesChangesAfterRefresh) {
  auto writer = NewBlob(512);
  auto reader = std::make_unique<TNvxBlobFile>(
      std::make_unique<TNvxClientStorage>(manager.get(), 2, &fileSystem));
  reader->Storage().FileName = u"t.blb";
  reader->SetEncryption(&plain);
  ASSERT_EQ(reader->Open(false, false), 0);

  const int32_t first = writer->WriteData(0, "shared value");
  ASSERT_EQ(writer->Flush(), 0);
  EXPECT_EQ(reader->BlockCount(), 0);
  ASSERT_EQ(reader->Refresh(), 0);
  EXPECT_EQ(reader->BlockCount(), 1);
  EXPECT_EQ(reader->FirstFree(), 2);
  std::string back;
  ASSERT_EQ(reader->ReadString(first, back), 0);
  EXPECT_EQ(back, "shared value");
}

TEST_F(NvxBlobFile, UnusableBlockSizesCannotBeCreated) {
  for (const int32_t size : {8, 15, 1000, 12288, 70000, -512}) {
    TNvxBlobFile blob(Client("bad.blb"));
    blob.SetEncryption(&plain);
    blob.SetBlockSize(size);
    EXPECT_EQ(blob.CreateFile(), TNvxBlockedBinaryFile::kWriteError) << size;
  }
}

TEST_F(NvxBlobFile, BlockAccessNeedsAnEncryptionObjectAndAWritableFile) {
  auto blob = NewBlob(512);
  ASSERT_EQ(blob->WriteData(0, "v"), 1);
  std::vector<uint8_t> block(512);
  blob->SetEncryption(nullptr);
  EXPECT_EQ(blob->ReadBlock(1, block), TNvxBlockedBinaryFile::kReadError);
  EXPECT_EQ(blob->WriteBlock(1, block), TNvxBlockedBinaryFile::kWriteError);
  blob->SetEncryption(&plain);
  EXPECT_EQ(blob->ReadBlock(0, block), TNvxBlockedBinaryFile::kReadError); // the header is no block
  EXPECT_EQ(blob->ReadBlock(1, std::span<uint8_t>(block).first(100)), TNvxBlockedBinaryFile::kReadError);
  ASSERT_EQ(blob->Close(), 0);

  auto readOnly = std::make_unique<TNvxBlobFile>(Client("t.blb"));
  readOnly->SetEncryption(&plain);
  ASSERT_EQ(readOnly->Open(true, false), 0);
  std::string back;
  ASSERT_EQ(readOnly->ReadString(1, back), 0);
  EXPECT_EQ(back, "v");
  EXPECT_EQ(readOnly->WriteData(0, "w"), TNvxBlockedBinaryFile::kWriteError);
  EXPECT_EQ(readOnly->WriteBlock(1, block), TNvxBlockedBinaryFile::kWriteError);
}

// ---------------------------------------------------------------------------
// Memo files

TEST_F(NvxMemoFile, TextEndsWithAZeroAndAFullTextGetsABlockOfItsOwn) {
  const struct {
    size_t length;
    int32_t blocks;
  } cases[] = {{1, 1}, {251, 1}, {252, 2}, {253, 2}, {503, 2}, {504, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    {
      auto memo = NewMemo();
      EXPECT_EQ(memo->BlockSize(), 256);
      ASSERT_EQ(memo->WriteText(0, nvxtest::Text(c.length)), 1);
      EXPECT_EQ(memo->BlockCount(), c.blocks);
      EXPECT_EQ(memo->GetTextLength(1), static_cast<int32_t>(c.length));
      std::string back;
      ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
      EXPECT_EQ(back, nvxtest::Text(c.length));
      ASSERT_EQ(memo->Close(), 0);
    }
    const Bytes raw = ReadRaw("t.mmo");
    const Bytes last = nvxtest::BlockFileTest::RawBlock(raw, 256, c.blocks);
    EXPECT_EQ(IntAt(last, 0), -1);
    EXPECT_EQ(last[4 + c.length % 252], 0);
    for (int32_t n = 1; n < c.blocks; ++n)
      EXPECT_EQ(IntAt(nvxtest::BlockFileTest::RawBlock(raw, 256, n), 0), n + 1);
  }
}

TEST_F(NvxMemoFile, LineBreaksAreStoredAsOneCarriageReturn) {
  const struct {
    std::string text;
    std::string stored;
    std::string read;
    std::string oneLine;
  } cases[] = {
      {"a\r\nb", "a\rb", "a\r\nb", "a b"},
      {"a\nb", "a\rb", "a\r\nb", "a b"},
      {"a\rb", "a\rb", "a\r\nb", "a b"},
      {"a\r\r\nb", "a\r\rb", "a\r\n\r\nb", "a  b"},
      {"a\n\rb", "a\r\rb", "a\r\n\r\nb", "a  b"},
      {"\n", "\r", "\r\n", " "},
      {"x\r\n", "x\r", "x\r\n", "x "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    {
      auto memo = NewMemo();
      ASSERT_EQ(memo->WriteText(0, c.text), 1);
      std::string back;
      ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
      EXPECT_EQ(back, c.read);
      ASSERT_EQ(memo->ReadText(1, back, true, -1), 0);
      EXPECT_EQ(back, c.oneLine);
      EXPECT_EQ(memo->GetTextLength(1), static_cast<int32_t>(c.read.size()));
      ASSERT_EQ(memo->Close(), 0);
    }
    const Bytes block = nvxtest::BlockFileTest::RawBlock(ReadRaw("t.mmo"), 256, 1);
    EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 4 + static_cast<ptrdiff_t>(c.stored.size()) + 1),
              c.stored + '\0');
  }
}

// A stored LF (written by older programs) reads as a blank.
TEST_F(NvxMemoFile, AStoredLineFeedReadsAsABlank) {
  {
    auto memo = NewMemo();
    ASSERT_EQ(memo->WriteText(0, "a_b"), 1);
  }
  Bytes raw = ReadRaw("t.mmo");
  raw[256 + 4 + 1] = '\n';
  WriteRaw("t.mmo", raw);
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  std::string back;
  ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
  EXPECT_EQ(back, "a b");
  EXPECT_EQ(memo->GetTextLength(1), 3);
}

TEST_F(NvxMemoFile, MaxLenCutsTheTextButNeverALineBreak) {
  auto memo = NewMemo();
  ASSERT_EQ(memo->WriteText(0, "abcd\r\nef"), 1);
  const struct {
    int32_t maxLen;
    bool oneLine;
    std::string read;
  } cases[] = {{-1, false, "abcd\r\nef"}, {0, false, ""},         {3, false, "abc"},
               {4, false, "abcd"},        {5, false, "abcd"},     {6, false, "abcd\r\n"},
               {7, false, "abcd\r\ne"},   {100, false, "abcd\r\nef"}, {5, true, "abcd "},
               {6, true, "abcd e"}};
  for (const auto& c : cases) {
    std::string back = "old";
    ASSERT_EQ(memo->ReadText(1, back, c.oneLine, c.maxLen), 0);
    EXPECT_EQ(back, c.read) << c.maxLen;
  }
  const std::string longText = nvxtest::Text(600);
  const int32_t first = memo->WriteText(0, longText);
  std::string back;
  ASSERT_EQ(memo->ReadText(first, back, false, 260), 0);
  EXPECT_EQ(back, longText.substr(0, 260));
}

TEST_F(NvxMemoFile, AnEmptyTextHasNoChain) {
  auto memo = NewMemo();
  EXPECT_EQ(memo->WriteText(0, ""), 0);
  EXPECT_EQ(memo->GetTextLength(0), 0);
  std::string back = "old";
  EXPECT_EQ(memo->ReadText(0, back, false, -1), 0);
  EXPECT_EQ(back, "");
  EXPECT_EQ(memo->BlockCount(), 0);
}

// Reading ends at a byte 0 or 26, so storing ends there too: no block is
// written that no reader would reach.
TEST_F(NvxMemoFile, TextIsStoredUpToACharacterThatWouldEndIt) {
  auto memo = NewMemo();
  EXPECT_EQ(memo->WriteText(0, std::string("ab\x1A") + nvxtest::Text(600)), 1);
  EXPECT_EQ(memo->BlockCount(), 1);
  std::string back;
  ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
  EXPECT_EQ(back, "ab");
  EXPECT_EQ(memo->WriteText(0, std::string("\0tail", 5)), 0);
  EXPECT_EQ(memo->BlockCount(), 1);
}

TEST_F(NvxMemoFile, LevelOneTablesStoreTheOemCodePage) {
  {
    auto memo = NewMemo("t.mmo", 1);
    ASSERT_EQ(memo->WriteText(0, "\xC4rger"), 1); // "Ärger" in code page 1252
    std::string back;
    ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
    EXPECT_EQ(back, "\xC4rger");
  }
  const Bytes block = nvxtest::BlockFileTest::RawBlock(ReadRaw("t.mmo"), 256, 1);
  EXPECT_EQ(block[4], 0x8E); // Ä in code page 850
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  memo->SetLevel(5);
  std::string back;
  ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
  EXPECT_EQ(back, "\x8Erger");
}

TEST_F(NvxMemoFile, FreedChainIsReusedInOrder) {
  auto memo = NewMemo();
  ASSERT_EQ(memo->WriteText(0, nvxtest::Text(600)), 1); // blocks 1-3
  ASSERT_EQ(memo->WriteText(0, "four"), 4);
  ASSERT_EQ(memo->FreeChain(1), 0);
  EXPECT_EQ(memo->FirstFree(), 1);
  EXPECT_EQ(memo->WriteText(0, "x"), 1);
  EXPECT_EQ(memo->WriteText(0, "y"), 2);
  EXPECT_EQ(memo->WriteText(0, "z"), 3);
  EXPECT_EQ(memo->WriteText(0, "w"), 5);
  EXPECT_EQ(memo->CheckChains(), 0);
}

// The header's block size field is written as 256 and never read.
TEST_F(NvxMemoFile, TheStoredBlockSizeIsNotRead) {
  {
    auto memo = NewMemo();
    ASSERT_EQ(memo->WriteText(0, "kept"), 1);
  }
  Bytes raw = ReadRaw("t.mmo");
  EXPECT_EQ(IntAt(raw, 8), 256);
  PutInt(raw, 8, 70000);
  WriteRaw("t.mmo", raw);
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  EXPECT_FALSE(memo->Damaged());
  EXPECT_EQ(memo->BlockSize(), 256);
  std::string back;
  ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
  EXPECT_EQ(back, "kept");
}

TEST_F(NvxMemoFile, ScanMarksTheBlocksThatEndATextAndDiscardDropsChanges) {
  auto memo = NewMemo();
  ASSERT_EQ(memo->WriteText(0, nvxtest::Text(300)), 1);
  ASSERT_EQ(memo->Flush(), 0);
  std::vector<TNvxBlockScanEntry> entries;
  int32_t firstFree = 0;
  ASSERT_EQ(memo->ScanBlocks(entries, firstFree), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Info, -1);
  EXPECT_EQ(entries[0].Terminated, 0);
  EXPECT_EQ(entries[1].Terminated, 1);

  ASSERT_EQ(memo->WriteText(0, "not kept"), 3);
  ASSERT_EQ(memo->DiscardChanges(), 0);
  EXPECT_EQ(memo->BlockCount(), 2);
  EXPECT_EQ(memo->FirstFree(), 3);
}

// ---------------------------------------------------------------------------
// Long memo texts: read whole and cut at every limit, every place of a line
// break or of the text's end found, as written and as stored.

namespace {

// What ReadText gives for a text of the stored form Stored (line breaks as one
// CR, no text end): a CR as CR LF (a blank on one line), at most Limit
// characters, never half a CR LF.
std::string ExpectedRead(const std::string& Stored, bool OneLine, size_t Limit) {
  std::string whole;
  for (const char ch : Stored) {
    if (ch == '\r') whole += OneLine ? " " : "\r\n";
    else whole += ch == '\n' ? ' ' : ch;
  }
  if (whole.size() <= Limit) return whole;
  const bool halfLineBreak = Limit > 0 && whole[Limit - 1] == '\r' && !OneLine;
  return whole.substr(0, halfLineBreak ? Limit - 1 : Limit);
}

} // namespace

TEST_F(NvxMemoFile, LongTextsReadWholeAndCutAtEveryLimit) {
  auto memo = NewMemo();
  // Three blocks and a bit, with line breaks at block and word boundaries.
  std::string stored = nvxtest::Text(800);
  for (const size_t at : {0u, 7u, 8u, 9u, 251u, 252u, 300u, 503u, 504u, 799u}) stored[at] = '\r';
  std::string written = stored;
  for (size_t at = written.size(); at-- > 0;)
    if (written[at] == '\r') written.insert(at + 1, "\n");
  const int32_t first = memo->WriteText(0, written);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(memo->GetTextLength(first), static_cast<int32_t>(ExpectedRead(stored, false, SIZE_MAX).size()));
  for (const bool oneLine : {false, true}) {
    std::string back;
    ASSERT_EQ(memo->ReadText(first, back, oneLine, -1), 0);
    EXPECT_EQ(back, ExpectedRead(stored, oneLine, SIZE_MAX));
    for (int32_t limit = 0; limit <= static_cast<int32_t>(back.size()) + 1; ++limit) {
      std::string cut = "old";
      ASSERT_EQ(memo->ReadText(first, cut, oneLine, limit), 0);
      ASSERT_EQ(cut, ExpectedRead(stored, oneLine, static_cast<size_t>(limit))) << "limit " << limit << ", one line " << oneLine;
    }
  }
}

// Text read straight into a caller's buffer is the text ReadText gives: line
// breaks as CR LF, a stored LF as a blank, level 1 from the OEM code page,
// the end found in any block.
TEST_F(NvxMemoFile, TextReadIntoABufferIsTheTextReadTextGives) {
  std::string oem = nvxtest::Text(600);
  oem[5] = '\x84';   // stored in the OEM code page at level 1
  oem[300] = '\xE4';
  const struct {
    const char* what;
    int16_t level;
    std::string written;
  } cases[] = {
      {"line breaks at block ends", 5, Lines(3 * 252)},
      {"CR LF across a block's end", 5, nvxtest::Text(251) + "\r\n" + nvxtest::Text(600)},
      {"a text that fills its blocks", 5, nvxtest::Text(2 * 252)},
      {"one character", 5, "x"},
      {"level 1", 1, oem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto memo = NewMemo(std::string("i") + std::to_string(&c - cases) + ".mmo", c.level);
    const int32_t first = memo->WriteText(0, c.written);
    ASSERT_GT(first, 0);
    std::string expected;
    ASSERT_EQ(memo->ReadText(first, expected, false, -1), 0);
    ExpectReadInto(*memo, first, expected);
  }
  // A stored LF (written by no one but an older program) reads as a blank.
  auto memo = NewMemo("lf.mmo");
  ASSERT_EQ(memo->WriteText(0, nvxtest::Text(300)), 1);
  std::vector<uint8_t> block(256);
  ASSERT_EQ(memo->ReadBlock(1, block), 0);
  block[10] = '\n';
  ASSERT_EQ(memo->WriteBlock(1, block), 0);
  std::string expected = nvxtest::Text(300);
  expected[6] = ' ';
  ExpectReadInto(*memo, 1, expected);
}

// Each character that breaks a run of text, at every place of a block's data
// part and of the eight-byte words it is scanned in, written through both
// code pages.
TEST_F(NvxMemoFile, EveryPlaceOfALineBreakOrEndIsFoundWhenWritten) {
  const struct {
    char ch;
    bool endsText;
  } breaks[] = {{'\r', false}, {'\n', false}, {'\0', true}, {'\x1A', true}};
  for (const int16_t level : {1, 5}) {
    auto memo = NewMemo("w" + std::to_string(level) + ".mmo", level);
    for (const auto& b : breaks) {
      for (size_t at = 0; at <= 260; ++at) {
        SCOPED_TRACE(::testing::Message() << "level " << level << ", byte " << int{b.ch} << " at " << at);
        const std::string head = nvxtest::Text(at);
        const std::string text = head + b.ch + nvxtest::Text(20);
        const int32_t first = memo->WriteText(0, text);
        std::string back;
        if (b.endsText) {
          if (at == 0) {
            EXPECT_EQ(first, 0) << "nothing before the end: no chain";
          } else {
            ASSERT_GT(first, 0);
            ASSERT_EQ(memo->ReadText(first, back, false, -1), 0);
          }
          EXPECT_EQ(back, head);
        } else {
          ASSERT_GT(first, 0);
          ASSERT_EQ(memo->ReadText(first, back, false, -1), 0);
          EXPECT_EQ(back, head + "\r\n" + nvxtest::Text(20));
        }
        if (first > 0) {
          ASSERT_EQ(memo->FreeChain(first), 0);
        }
      }
    }
  }
}

TEST_F(NvxMemoFile, EveryPlaceOfALineBreakOrEndIsFoundWhenStored) {
  auto memo = NewMemo();
  const std::string text = nvxtest::Text(2 * 252 + 100);
  ASSERT_EQ(memo->WriteText(0, text), 1); // blocks 1 to 3
  std::vector<uint8_t> original(256), block(256);
  for (const int32_t n : {1, 2}) {
    ASSERT_EQ(memo->ReadBlock(n, original), 0);
    for (int32_t at = 0; at < 252; ++at) {
      const size_t place = static_cast<size_t>((n - 1) * 252 + at);
      const struct {
        uint8_t stored;
        std::string read;
      } cases[] = {{0, text.substr(0, place)},
                   {26, text.substr(0, place)},
                   {'\r', text.substr(0, place) + "\r\n" + text.substr(place + 1)},
                   {'\n', text.substr(0, place) + " " + text.substr(place + 1)}};
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte " << int{c.stored} << " at block " << n << ", " << at);
        block = original;
        block[static_cast<size_t>(4 + at)] = c.stored;
        ASSERT_EQ(memo->WriteBlock(n, block), 0);
        std::string back;
        ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
        EXPECT_EQ(back, c.read);
        EXPECT_EQ(memo->GetTextLength(1), static_cast<int32_t>(c.read.size()));
        std::vector<TNvxBlockScanEntry> entries;
        int32_t firstFree = 0;
        ASSERT_EQ(memo->ScanBlocks(entries, firstFree), 0);
        EXPECT_EQ(entries[static_cast<size_t>(n - 1)].Terminated, c.stored == 0 || c.stored == 26 ? 1 : 0);
      }
    }
    ASSERT_EQ(memo->WriteBlock(n, original), 0);
  }
}

// Blocks appended one after the other are written into the cached buffer the
// file holds; the file still grows to hold them, and they reach the disk.
TEST_F(NvxMemoFile, ChainsAppendedToAShortFileReachTheDisk) {
  std::vector<std::pair<int32_t, std::string>> stored;
  {
    auto memo = NewMemo();
    // Ends within the first buffer, then across buffers: 32 blocks a buffer.
    for (const size_t length : {100u, 30u * 252, 5u * 252, 70u * 252 + 3}) {
      const std::string text = nvxtest::Text(length);
      stored.emplace_back(memo->WriteText(0, text), text);
    }
    // Emptied and written again: the file grows from one buffer once more.
    ASSERT_EQ(memo->Flush(), 0);
    ASSERT_EQ(memo->Clear(), 0);
    stored.clear();
    for (const size_t length : {40u * 252, 10u}) {
      const std::string text = nvxtest::Text(length);
      stored.emplace_back(memo->WriteText(0, text), text);
    }
    EXPECT_EQ(memo->BlockCount(), 42);
  }
  EXPECT_GE(ReadRaw("t.mmo").size(), 43u * 256);
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  EXPECT_EQ(memo->BlockCount(), 42);
  for (const auto& [first, text] : stored) {
    std::string back;
    ASSERT_EQ(memo->ReadText(first, back, false, -1), 0);
    EXPECT_EQ(back, text);
  }
}

TEST_F(NvxBlobFile, ChainsAppendedToAShortFileReachTheDisk) {
  for (const int32_t b : {16, 512, 16384}) {
    SCOPED_TRACE(b);
    const std::string name = "a" + std::to_string(b) + ".blb";
    std::vector<std::pair<int32_t, std::string>> stored;
    int32_t blocks = 0;
    {
      auto blob = NewBlob(b, name);
      for (const size_t length : {size_t{1}, static_cast<size_t>(b) * 3, size_t{20000}, static_cast<size_t>(b) * 40}) {
        const std::string bytes = RandomBytes(length, static_cast<uint32_t>(length));
        stored.emplace_back(blob->WriteData(0, bytes), bytes);
      }
      blocks = blob->BlockCount();
    }
    EXPECT_GE(ReadRaw(name).size(), static_cast<size_t>(blocks + 1) * static_cast<size_t>(b));
    auto blob = OpenFile<TNvxBlobFile>(name);
    for (const auto& [first, bytes] : stored) {
      std::string back;
      ASSERT_EQ(blob->ReadString(first, back), 0);
      EXPECT_EQ(back, bytes);
    }
  }
}
