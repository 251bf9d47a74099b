// The stream primitives of the environment's files, byte by byte, and the
// identifier conversion.
#include "shell/base/LmxStreamUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvUtils.h"
#include "platform/Exception.h"
#include "tests/support/TempDir.h"

namespace streamutilstest {

// Copies from the start of the memory whatever the current position is, so it may be called right
// after writing.
std::vector<uint8_t> BytesOf(ThvMemoryStream& Stream) {
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

std::unique_ptr<ThvMemoryStream> StreamOver(const std::vector<uint8_t>& Bytes) {
  auto stream = std::make_unique<ThvMemoryStream>();
  // An empty vector may give a null data pointer, so nothing is written then; the stream is
  // returned ready for reading from its first byte.
  if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream->SetPosition(0);
  return stream;
}

TEST(LmxStreamUtilsTest, StreamStringsAndFixedFieldsByteByByte) {
  struct TCase {
    const char* What;
    std::string Text;
    int32_t Width; // 0: a stream string, else a fixed field of that width
    size_t Bytes;
    std::string ReadBack;
  };
  // 65535 is the largest number a count of 16 bits can hold, so with the 2 bytes of the count the
  // stream is 65537 bytes long. A fixed field of width 80 takes 81 bytes, since a zero byte
  // follows the text, and a text of 100 characters is cut to 80.
  const std::string longest(65535, 'x');
  const std::string hundred(100, 'h');
  const std::vector<TCase> cases = {
      {"empty stream string", "", 0, 2, ""},
      {"umlauts as code page 1252", "K\xE4se", 0, 6, "K\xE4se"},
      {"the longest stream string", longest, 0, 65537, longest},
      {"a fixed field keeps its first n characters", hundred, 80, 81, hundred.substr(0, 80)},
      {"a short text in a fixed field", "logo.ico", 80, 81, "logo.ico"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ThvMemoryStream stream;
    if (c.Width == 0)
      WriteStreamString(stream, c.Text);
    else
      WriteFixedString(stream, c.Text, c.Width);
    const std::vector<uint8_t> bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), c.Bytes);
    if (c.Width == 0) {
      // The count stands lowest byte first and counts bytes, not the 2 bytes of its own.
      EXPECT_EQ(bytes[0] | (bytes[1] << 8), static_cast<int>(c.Text.size()));
    } else {
      // The last byte is zero even when the text fills the whole width.
      EXPECT_EQ(bytes.back(), 0);
    }
    stream.SetPosition(0);
    EXPECT_EQ(c.Width == 0 ? ReadStreamString(stream) : ReadFixedString(stream, c.Width), c.ReadBack);
    // Reading must use up exactly what was written, the padding after a short text included, or
    // the next field of a file would be read from the wrong place.
    EXPECT_EQ(stream.Position(), stream.GetSize());
  }
}

TEST(LmxStreamUtilsTest, AFieldWithoutAZeroByteReadsWhole) {
  // All 81 bytes of the field are filled with no zero among them. The reader then returns all 81,
  // one more than the width, so callers cannot rely on the width as the longest result.
  const auto stream = StreamOver(std::vector<uint8_t>(81, 'a'));
  EXPECT_EQ(ReadFixedString(*stream, 80), std::string(81, 'a'));
}

TEST(LmxStreamUtilsTest, ATextTooLongForItsCountIsRefusedNotCut) {
  ThvMemoryStream stream;
  // One character more than the count can express. The length has to be checked before the count
  // is written, otherwise the stream would keep a count without its text.
  EXPECT_THROW(WriteStreamString(stream, std::string(65536, 'x')), platform::EWriteError);
  EXPECT_EQ(stream.GetSize(), 0) << "nothing of the refused text is written";
}

TEST(LmxStreamUtilsTest, AStreamThatEndsEarlyIsAReadError) {
  struct TCase {
    const char* What;
    std::vector<uint8_t> Bytes;
    // Selects the reader: 0 for a stream string, a positive number for a fixed field of that
    // width, -1 for the raw block.
    int32_t Width;
  };
  // Each case lacks something definite: 3 of 5 announced characters, the second byte of the count,
  // 41 of 81 bytes of the field, and 1 of 50 bytes of the block.
  const std::vector<TCase> cases = {
      {"a count without its text", {5, 0, 'a', 'b'}, 0},
      {"half a count", {5}, 0},
      {"a fixed field cut short", std::vector<uint8_t>(40, 'a'), 80},
      {"a raw block cut short", std::vector<uint8_t>(49, 1), -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const auto stream = StreamOver(c.Bytes);
    std::array<uint8_t, 50> block{};
    if (c.Width == 0)
      EXPECT_THROW(ReadStreamString(*stream), platform::EReadError);
    else if (c.Width > 0)
      EXPECT_THROW(ReadFixedString(*stream, c.Width), platform::EReadError);
    else
      EXPECT_THROW(ReadBlock50(*stream, block), platform::EReadError);
  }
}

TEST(LmxStreamUtilsTest, RawBlocksRoundTrip) {
  std::array<uint8_t, 50> block{};
  // The values run from 200 to 249, so each fits a byte and no two are alike; a block shifted or
  // stored in another order would not compare equal.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(200 + i);
  ThvMemoryStream stream;
  WriteBlock50(stream, block);
  ASSERT_EQ(stream.GetSize(), 50);
  stream.SetPosition(0);
  std::array<uint8_t, 50> read{};
  ReadBlock50(stream, read);
  EXPECT_EQ(read, block);
}

TEST(LmxStreamUtilsTest, TextToIdentifier) {
  // Umlauts become two letters, other characters outside letters, digits and the underscore become
  // one underscore, and a text not beginning with a letter or underscore gets one in front. So "1.
  // Quartal" gives _1, then one underscore each for the dot and the blank, then Quartal; "-" gives
  // two. Some literals are split because a following e or b would be read as part of the
  // hexadecimal escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"L\xE4nge", "Laenge"},        {"1. Quartal", "_1__Quartal"}, {"Stra\xDF" "e Nr", "Stra_e_Nr"},
      {"_x", "_x"},                  {"\xD6lpreis", "Oelpreis"},    {"3D", "_3D"},
      {"a-b c", "a_b_c"},            {"", ""},                      {"\xC4rger \xDC" "ber \xF6l", "Aerger_Ueber_oel"},
      {"\xFC", "ue"},                {"-", "__"},                   {"\x80uro", "__uro"},
  };
  for (const auto& [text, identifier] : cases) EXPECT_EQ(TextToIdentifier(text), identifier) << text;
}

TEST(LmxStreamUtilsTest, OnlyASingle32By32IconWith16ColoursIsAProjectIcon) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"icotool-32x32x16.ico", true}, {"imagemagick-32x32x16.ico", true}, {"two-images.ico", false},
      {"48x48x16.ico", false},        {"32x32x256.ico", false},           {"eight-bytes.ico", false},
  };
  for (const auto& [name, valid] : cases)
    EXPECT_EQ(IsValidProjectIcon(nvxtest::TestDataPath(std::string("icons/") + name)), valid) << name;
  // A missing file is an exception, whereas an existing file that is no fitting icon only gives
  // false.
  EXPECT_THROW(IsValidProjectIcon(nvxtest::TestDataPath("icons/missing.ico")), platform::EInOutError);
}

} // namespace streamutilstest
