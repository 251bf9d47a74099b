// Where pictures stored without their length end: real files made by the
// picture tools at test time (and a metafile drawn and exported once, see
// tests/data/pictures/README), each followed by bytes that the next field of
// a form would hold, and malformed pictures that must be refused.
#include "platform/image/PictureEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace pictureendtest {

using platform::image::FindPictureEnd;
using platform::image::TPictureFormat;
using TBytes = std::vector<uint8_t>;

// What the shell commands wrote to "out" in a fresh folder, which holds a
// 64 x 48 noise picture "noise.ppm" (noise makes stuffed FF 00 bytes in JPEG
// scans) and a 16 x 12 red one "red.ppm".
TBytes MadeByTools(const std::string& Commands) {
  const nvxtest::TempDir dir;
  // Joined by && so that one failing step fails the whole script. The brackets let >&2 cover each
  // of Commands, while a command's own "> out" still takes effect inside them. The fixed seed asks
  // for the same noise on each run.
  const std::string script = "cd '" + dir.Path().string() +
                             "' && convert -size 64x48 -seed 7 xc:gray +noise Random noise.ppm"
                             " && convert -size 16x12 xc:red red.ppm && (" + Commands + ") >&2";
  // EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns bytes. The tests below check the size themselves before they go on.
  EXPECT_TRUE(nvxtest::RunCommand(script).has_value()) << Commands;
  return nvxtest::ReadAllBytes(dir.File("out"));
}

// The bytes of an action record whose text holds what the scanners look for.
const TBytes NextField = {1, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xD9, 0x3B, 0x00, 'B', 'M', 0xFF, 0xD8};

// Looks for an FF D9 pair lying wholly within the first End bytes. End must not exceed the size of
// Bytes; with 0 or 1 the loop does not run.
bool HoldsEndOfImageBefore(const TBytes& Bytes, size_t End) {
  for (size_t i = 0; i + 1 < End; ++i)
    if (Bytes[i] == 0xFF && Bytes[i + 1] == 0xD9) return true;
  return false;
}

// Empty Commands mean that the picture comes from the test data folder instead of a tool run.
// Otherwise the commands must leave their result in "out".
struct TToolCase {
  const char* What;
  TPictureFormat Format;
  std::string Commands;
};

// Runs the tools anew on each call, so a test takes the bytes once per case and works on that
// copy.
TBytes Picture(const TToolCase& Case) {
  if (Case.Commands.empty()) return nvxtest::ReadAllBytes(nvxtest::TestDataPath("pictures/drawing.wmf"));
  return MadeByTools(Case.Commands);
}

// Built on the first call and kept, so references into it stay valid. The order matters: the
// thumbnail test takes its case by index 3.
const std::vector<TToolCase>& ToolCases() {
  static const std::vector<TToolCase> cases = {
      {"baseline JPEG", TPictureFormat::Jpeg, "cjpeg noise.ppm > out"},
      {"progressive JPEG", TPictureFormat::Jpeg, "cjpeg -progressive noise.ppm > out"},
      {"JPEG with restart markers", TPictureFormat::Jpeg, "cjpeg -restart 1 noise.ppm > out"},
      {"JPEG with an EXIF thumbnail", TPictureFormat::Jpeg,
       "cjpeg noise.ppm > photo.jpg && cjpeg red.ppm > thumb.jpg && exiftool -q -o out '-ThumbnailImage<=thumb.jpg' "
       "photo.jpg"},
      {"GIF", TPictureFormat::Gif, "convert noise.ppm gif:out"},
      {"animated GIF", TPictureFormat::Gif,
       "convert noise.ppm a.gif && convert red.ppm b.gif && gifsicle --loopcount=0 --delay 10 a.gif b.gif > out"},
      {"bitmap", TPictureFormat::Bitmap, "ppmtobmp -quiet red.ppm > out"},
      {"placeable metafile", TPictureFormat::Metafile, ""},
  };
  return cases;
}

TEST(PictureEndTest, StopsRightBehindPicturesMadeByTools) {
  for (const TToolCase& c : ToolCases()) {
    SCOPED_TRACE(c.What);
    const TBytes picture = Picture(c);
    // Stops the test when the tools gave little or nothing, as the comparison below would then say
    // nothing about a real picture.
    ASSERT_GT(picture.size(), 20u);
    TBytes stored = picture;
    // The appended bytes hold an end-of-image marker, a GIF trailer and the starts of a bitmap and
    // a JPEG. A search for the last end marker would therefore run past the picture.
    stored.insert(stored.end(), NextField.begin(), NextField.end());
    EXPECT_EQ(FindPictureEnd(c.Format, stored), picture.size());
  }
}

TEST(PictureEndTest, AnEmbeddedThumbnailDoesNotEndTheJpeg) {
  const TToolCase& withThumbnail = ToolCases()[3];
  const TBytes picture = Picture(withThumbnail);
  // Without a marker inside the picture the next check would prove nothing. The last two bytes are
  // left out because they are the picture's own end marker.
  ASSERT_TRUE(HoldsEndOfImageBefore(picture, picture.size() - 2)) << "the thumbnail's own end-of-image marker";
  EXPECT_EQ(FindPictureEnd(TPictureFormat::Jpeg, picture), picture.size());
}

TEST(PictureEndTest, CutOrChangedPicturesNeverLeadPastTheirBytes) {
  for (const TToolCase& c : ToolCases()) {
    SCOPED_TRACE(c.What);
    TBytes picture = Picture(c);
    ASSERT_GT(picture.size(), 20u);
    // Runs from no bytes at all to one short of the whole, so each proper prefix has to be
    // refused.
    for (size_t length = 0; length < picture.size(); ++length)
      ASSERT_EQ(FindPictureEnd(c.Format, std::span(picture.data(), length)), std::nullopt) << "cut at " << length;
    for (size_t i = 0; i < picture.size(); ++i) {
      const uint8_t kept = picture[i];
      // Zero, the JPEG marker prefix, and the old value with its top bit flipped. A changed
      // picture may still be well formed, so both a refusal and an end are accepted, but no end
      // beyond the bytes.
      for (const uint8_t changed : {uint8_t(0x00), uint8_t(0xFF), uint8_t(kept ^ 0x80)}) {
        picture[i] = changed;
        const std::optional<size_t> end = FindPictureEnd(c.Format, picture);
        if (end) {
          ASSERT_LE(*end, picture.size()) << "byte " << i;
        }
      }
      // Put back so that each round differs from the real picture in one byte at most.
      picture[i] = kept;
    }
  }
}

// Little-endian bytes of a 16-bit and a 32-bit number.
void Put16(TBytes& Bytes, uint16_t Value) {
  Bytes.insert(Bytes.end(), {uint8_t(Value), uint8_t(Value >> 8)});
}
void Put32(TBytes& Bytes, uint32_t Value) {
  // Low half first: 0x9AC6CDD7 becomes D7 CD C6 9A.
  Put16(Bytes, uint16_t(Value));
  Put16(Bytes, uint16_t(Value >> 16));
}

// A bitmap file of 2 x 1 pixels of 24 bits with the given header sizes.
TBytes Bitmap(uint32_t FileSize, uint32_t PixelOffset, uint32_t InfoSize) {
  TBytes b = {'B', 'M'};
  Put32(b, FileSize);
  Put32(b, 0);
  Put32(b, PixelOffset);
  Put32(b, InfoSize);
  // Always 62 bytes, whatever the arguments claim: 14 of file header, 40 of info header and one
  // row of 6 pixel bytes padded to 8. Fields after InfoSize stay zero.
  b.resize(62, 0);
  return b;
}

// A placeable metafile header followed by a metafile of the given header
// fields and records.
TBytes Metafile(uint16_t Type, uint16_t HeaderWords, uint32_t SizeWords, const TBytes& Records) {
  TBytes b;
  Put32(b, 0x9AC6CDD7);
  // The placeable header takes 22 bytes; those after its key stay zero.
  b.resize(22, 0);
  Put16(b, Type);
  Put16(b, HeaderWords);
  Put16(b, 0x0300);
  Put32(b, SizeWords);
  // Fills the metafile's own header up to 18 bytes, which are the 9 words a valid HeaderWords
  // states.
  b.resize(22 + 18, 0);
  b.insert(b.end(), Records.begin(), Records.end());
  return b;
}

// A record of 3 words with function 0, which closes a metafile.
const TBytes EndRecord = {3, 0, 0, 0, 0, 0};

TEST(PictureEndTest, SmallPicturesByHand) {
  struct TCase {
    const char* What;
    TPictureFormat Format;
    TBytes Bytes;
    std::optional<size_t> End;
  };
  // 13 bytes with no global colour table, so the blocks start at offset 13.
  const TBytes gifHeader = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  auto gif = [&](const TBytes& Blocks) {
    TBytes b = gifHeader;
    b.insert(b.end(), Blocks.begin(), Blocks.end());
    return b;
  };
  // A 10-byte descriptor of a 1 x 1 image, LZW code size 2, one data block of 2 bytes and the
  // empty block that ends the data.
  const TBytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
  TBytes gifWithImage = gif(image);
  gifWithImage.push_back(0x3B);
  // Ends are offsets just behind the picture. The GIF extension case has 13 header bytes, 6 of
  // extension and the trailer, giving 20, with FF left over. The JPEG scan passes a stuffed FF 00,
  // restart marker FF D3 and a fill FF before D9 at offset 16, so it ends at 17 and not at the
  // second FF D9. The metafile's 12 words are 24 bytes behind 22, giving 46; 13 words would need
  // 48. Doubling 0xFFFFFFFF words overflows 32 bits. Flags 0x87 announce 256 colours, 768 bytes,
  // where one is left.
  const std::vector<TCase> cases = {
      {"bitmap", TPictureFormat::Bitmap, Bitmap(62, 54, 40), 62},
      {"bitmap larger than its bytes", TPictureFormat::Bitmap, Bitmap(63, 54, 40), std::nullopt},
      {"bitmap smaller than its headers", TPictureFormat::Bitmap, Bitmap(40, 40, 40), std::nullopt},
      {"bitmap of size 0", TPictureFormat::Bitmap, Bitmap(0, 0, 40), std::nullopt},
      {"bitmap with pixels before its headers", TPictureFormat::Bitmap, Bitmap(62, 30, 40), std::nullopt},
      {"bitmap with pixels behind its end", TPictureFormat::Bitmap, Bitmap(62, 63, 40), std::nullopt},
      {"GIF of one image", TPictureFormat::Gif, gifWithImage, gifWithImage.size()},
      {"GIF with an extension", TPictureFormat::Gif, gif({0x21, 0xFE, 2, 'h', 'i', 0, 0x3B, 0xFF}), 20},
      {"GIF with an unknown block", TPictureFormat::Gif, gif({0x00, 0x3B}), std::nullopt},
      {"GIF of another version", TPictureFormat::Gif, {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},
       std::nullopt},
      {"GIF with an LZW code size of 12", TPictureFormat::Gif,
       gif({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 0, 0x3B}), std::nullopt},
      {"GIF with a colour table beyond its bytes", TPictureFormat::Gif,
       {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x87, 0, 0, 0x3B}, std::nullopt},
      {"JPEG without a scan", TPictureFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},
      {"JPEG scan before its frame", TPictureFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 1, 0xFF, 0xD9},
       std::nullopt},
      {"JPEG segment of length 1", TPictureFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0xFF, 0xD9}, std::nullopt},
      {"JPEG with a second start of image", TPictureFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xD9},
       std::nullopt},
      {"JPEG of frame and scan", TPictureFormat::Jpeg,
       {0xFF, 0xD8, 0xFF, 0xC0, 0, 2, 0xFF, 0xDA, 0, 2, 0xFF, 0x00, 0xFF, 0xD3, 0xFF, 0xFF, 0xD9, 0xFF, 0xD9}, 17},
      {"metafile", TPictureFormat::Metafile, Metafile(1, 9, 12, EndRecord), 46},
      {"metafile with a header of 10 words", TPictureFormat::Metafile, Metafile(1, 10, 12, EndRecord), std::nullopt},
      {"metafile of type 3", TPictureFormat::Metafile, Metafile(3, 9, 12, EndRecord), std::nullopt},
      {"metafile smaller than its header", TPictureFormat::Metafile, Metafile(1, 9, 8, EndRecord), std::nullopt},
      {"metafile larger than its bytes", TPictureFormat::Metafile, Metafile(1, 9, 13, EndRecord), std::nullopt},
      {"metafile of 4 billion words", TPictureFormat::Metafile, Metafile(1, 9, 0xFFFFFFFF, EndRecord), std::nullopt},
      {"metafile without its end record", TPictureFormat::Metafile, Metafile(1, 9, 12, {3, 0, 0, 0, 1, 0}),
       std::nullopt},
      {"a GIF read as JPEG", TPictureFormat::Jpeg, gifWithImage, std::nullopt},
      {"nothing", TPictureFormat::Bitmap, {}, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Compares optionals, so a refusal where an end is expected fails too, and the remaining cases
    // still run.
    EXPECT_EQ(FindPictureEnd(c.Format, c.Bytes), c.End);
  }
}

} // namespace pictureendtest
