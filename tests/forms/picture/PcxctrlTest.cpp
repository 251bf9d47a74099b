// PCX pictures: files written by netpbm and ImageMagick decode to the pixels
// netpbm's own reader gives, the format's small cases by hand, and headers
// and pixel data that cannot be read are refused without reading or writing
// out of bounds.
#include "forms/picture/Pcxctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvUtils.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace pcxctrltest {

using forms::EInvalidPcx;
using forms::PcxToBitmapFile;
using TBytes = std::vector<uint8_t>;

// The pixels of a PNM text after its header, as netpbm writes it ("P6 w h 255").
struct TPixels {
  // Holds the four header fields as text: magic, width, height and largest value.
  std::string Header;
  std::string Rgb;
};

TPixels PpmPixels(const std::string& Ppm) {
  size_t at = 0;
  // Each pass skips white space and then one field, so after four passes at stands just behind the
  // largest value.
  for (int fields = 0; fields < 4; ++fields) {
    while (at < Ppm.size() && std::isspace(static_cast<unsigned char>(Ppm[at]))) ++at;
    while (at < Ppm.size() && !std::isspace(static_cast<unsigned char>(Ppm[at]))) ++at;
  }
  // Exactly one separator byte is skipped, because a pixel byte may itself look like white space.
  // The min keeps substr from throwing when the text ends with its header.
  return {Ppm.substr(0, at), Ppm.substr(std::min(at + 1, Ppm.size()))};
}

// Reads two bytes without a range check, so callers must know that At + 1 lies inside the data.
uint16_t Le16(const TBytes& Bytes, size_t At) { return static_cast<uint16_t>(Bytes[At] | Bytes[At + 1] << 8); }
// The upper half is widened before the shift; as a promoted int, a value of 0x8000 and more would
// not fit.
uint32_t Le32(const TBytes& Bytes, size_t At) { return Le16(Bytes, At) | static_cast<uint32_t>(Le16(Bytes, At + 2)) << 16; }

TEST(PcxctrlTest, FilesOfThePictureToolsDecodeLikeNetpbmsReader) {
  struct TCase {
    const char* What;
    std::string Commands; // write "out.pcx" from "in.ppm", 61 x 37 pixels
    uint8_t BitsPerPixel;
    uint8_t Planes;
  };
  const std::vector<TCase> cases = {
      {"netpbm, 256 colours", "pnmquant 200 in.ppm | ppmtopcx -8bit > out.pcx", 8, 1},
      {"netpbm, 16 colours", "pnmquant 16 in.ppm | ppmtopcx > out.pcx", 1, 4},
      {"ImageMagick, 256 colours", "convert in.ppm -colors 100 pcx:out.pcx", 8, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const nvxtest::TempDir dir;
    const std::string folder = "cd '" + dir.Path().string() + "' && ";
    ASSERT_TRUE(nvxtest::RunCommand(folder + "(convert -size 61x37 -seed 5 plasma:red-blue in.ppm && " + c.Commands +
                                    ") 2>/dev/null >&2"));
    const TBytes pcx = nvxtest::ReadAllBytes(dir.File("out.pcx"));
    ASSERT_GT(pcx.size(), 128u);
    // Confirms that the tool wrote the layout meant for this case, as another version might choose
    // a different one and the case would then test something else.
    ASSERT_EQ(pcx[3], c.BitsPerPixel);
    ASSERT_EQ(pcx[65], c.Planes);

    const TBytes bitmap = PcxToBitmapFile(pcx);
    nvxtest::WriteAllBytes(dir.File("ours.bmp"), bitmap);
    // Both results pass through ppmtoppm, so they arrive in the same colour format and can be
    // compared byte by byte.
    const std::optional<std::string> ours = nvxtest::RunCommand(folder + "bmptopnm -quiet ours.bmp | ppmtoppm");
    const std::optional<std::string> theirs = nvxtest::RunCommand(folder + "pcxtoppm -quiet out.pcx | ppmtoppm");
    ASSERT_TRUE(ours && theirs);
    const TPixels oursPixels = PpmPixels(*ours), theirsPixels = PpmPixels(*theirs);
    EXPECT_EQ(oursPixels.Header, theirsPixels.Header);
    // Equal but empty or shortened outputs would pass the comparison below, so the full size of
    // 6771 bytes is required as well.
    EXPECT_EQ(oursPixels.Rgb.size(), 61u * 37u * 3u);
    // EXPECT_TRUE keeps a failure from printing the binary pixels.
    EXPECT_TRUE(oursPixels.Rgb == theirsPixels.Rgb) << "the pixels differ";
  }
}

// A PCX file: the header of the given fields, Data after it at offset 128.
TBytes Pcx(uint8_t BitsPerPixel, uint8_t Planes, uint16_t Width, uint16_t Height, uint16_t BytesPerLine,
           const TBytes& Data) {
  TBytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = BitsPerPixel;
  // The header stores the last column and row, not the size; the first ones stay 0. A Width of 0
  // wraps to 65535 here, and this is how the test of refused files asks for 65536 pixels.
  b[8] = static_cast<uint8_t>(Width - 1);
  b[9] = static_cast<uint8_t>((Width - 1) >> 8);
  b[10] = static_cast<uint8_t>(Height - 1);
  b[11] = static_cast<uint8_t>((Height - 1) >> 8);
  b[65] = Planes;
  b[66] = static_cast<uint8_t>(BytesPerLine);
  b[67] = static_cast<uint8_t>(BytesPerLine >> 8);
  b.insert(b.end(), Data.begin(), Data.end());
  return b;
}

// The bytes of the bitmap's pixel row Row counted from the top.
TBytes BitmapRow(const TBytes& Bitmap, uint32_t Row) {
  const uint32_t width = Le32(Bitmap, 18), height = Le32(Bitmap, 22), bits = Le16(Bitmap, 28);
  // Rows are padded to whole groups of four bytes: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32
  // = 2 groups, so 8 bytes.
  const uint32_t stride = (width * bits + 31) / 32 * 4;
  // The bitmap stores its lowest row first, so row 0 from the top is the last one in the file.
  const size_t at = Le32(Bitmap, 10) + size_t(stride) * (height - 1 - Row);
  return TBytes(Bitmap.begin() + static_cast<std::ptrdiff_t>(at), Bitmap.begin() + static_cast<std::ptrdiff_t>(at + stride));
}

TEST(PcxctrlTest, SmallPicturesByHand) {
  struct TCase {
    const char* What;
    TBytes File;
    std::vector<TBytes> Rows; // from the top, with the bitmap's row padding
  };
  // A byte of 0xC0 or more is a run whose low six bits are the count: 0xC5 0xAA means five times
  // 0xAA, of which a two-byte line takes two. In the merged case, pixel 1 is set in planes 0 and
  // 1, giving 1 + 2 = 3. In the last case a run of 15 zeros crosses planes: with the leading 0xFF
  // it fills the 4 * 4 bytes of the first line.
  const std::vector<TCase> cases = {
      {"width 5, 6 bytes a line: a row of 8 bytes", Pcx(8, 1, 5, 1, 6, {1, 2, 3, 4, 5, 6}), {{1, 2, 3, 4, 5, 6, 0, 0}}},
      {"run 193 of 7 writes one 7, run 192 nothing", Pcx(8, 1, 2, 1, 2, {0xC1, 7, 0xC0, 0x55, 0xC1, 9}),
       {{7, 9, 0, 0}}},
      {"a run beyond the line is cut there", Pcx(8, 1, 2, 2, 2, {0xC5, 0xAA, 1, 2}), {{0xAA, 0xAA, 0, 0}, {1, 2, 0, 0}}},
      {"planes 80 00 00 00: colour 1, then colour 0", Pcx(1, 4, 2, 1, 1, {0x80, 0, 0, 0}), {{0x10, 0, 0, 0}}},
      {"four planes merged, two pixels a byte (C1 C0: a byte of 192 and more is written as a run)", Pcx(1, 4, 8, 1, 1, {0xC1, 0xC0, 0x60, 0x30, 0x18}),
       {{0x13, 0x6C, 0x80, 0x00}}},
      {"16 colours, lines padded to 4 bytes: rows of the bitmap's own length",
       Pcx(1, 4, 20, 2, 4, {0xC1, 0xFF, 0xCF, 0, 0xCF, 0, 0xC1, 0}),
       {{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}, TBytes(12, 0)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TBytes bitmap = PcxToBitmapFile(c.File);
    // 54 bytes are the two bitmap headers, 14 and 40, which the reads below rely on.
    ASSERT_GE(bitmap.size(), 54u);
    EXPECT_EQ(Le32(bitmap, 2), bitmap.size()) << "the file size";
    for (uint32_t r = 0; r < c.Rows.size(); ++r) EXPECT_EQ(BitmapRow(bitmap, r), c.Rows[r]) << "row " << r;
  }
}

TEST(PcxctrlTest, BitmapHeadersAndPalettes) {
  TBytes withPalette = Pcx(8, 1, 1, 1, 2, {9, 9});
  // A byte of 12 followed by 768 bytes of colours forms the palette at the end of a 256-colour
  // file.
  withPalette.push_back(12);
  // Red rises, green falls and blue is constant, so a mix-up of the channels shows. Entry 9 is red
  // 9, green 246, blue 0x40, and the bitmap stores it in reverse with a zero behind it.
  for (int i = 0; i < 256; ++i) withPalette.insert(withPalette.end(), {uint8_t(i), uint8_t(255 - i), 0x40});
  const TBytes bitmap = PcxToBitmapFile(withPalette);
  EXPECT_EQ(Le32(bitmap, 10), 14u + 40u + 1024u) << "pixel offset";
  EXPECT_EQ(Le32(bitmap, 14), 40u);
  EXPECT_EQ(Le32(bitmap, 18), 1u);
  EXPECT_EQ(Le32(bitmap, 22), 1u) << "positive height: rows bottom-up";
  EXPECT_EQ(Le16(bitmap, 28), 8u);
  EXPECT_EQ(Le32(bitmap, 34), 4u) << "image size";
  EXPECT_EQ(Le32(bitmap, 46), 256u) << "colours used";
  EXPECT_EQ(TBytes(bitmap.begin() + 54 + 9 * 4, bitmap.begin() + 54 + 10 * 4), (TBytes{0x40, 246, 9, 0}))
      << "blue, green, red, 0";

  const TBytes grey = PcxToBitmapFile(Pcx(8, 1, 1, 1, 2, {9, 9}));
  EXPECT_EQ(TBytes(grey.begin() + 54 + 7 * 4, grey.begin() + 54 + 8 * 4), (TBytes{7, 7, 7, 0}))
      << "no palette: a grey ramp";

  TBytes sixteen = Pcx(1, 4, 1, 1, 1, {0, 0, 0, 0});
  // The 16-colour palette lies in the header from offset 16 with three bytes per colour, so colour
  // 1 starts at 19.
  sixteen[16 + 3] = 0x11, sixteen[16 + 4] = 0x22, sixteen[16 + 5] = 0x33; // colour 1
  const TBytes bitmap16 = PcxToBitmapFile(sixteen);
  EXPECT_EQ(Le16(bitmap16, 28), 4u);
  EXPECT_EQ(Le32(bitmap16, 10), 14u + 40u + 64u);
  EXPECT_EQ(Le32(bitmap16, 46), 0u);
  EXPECT_EQ(TBytes(bitmap16.begin() + 54 + 4, bitmap16.begin() + 54 + 8), (TBytes{0x33, 0x22, 0x11, 0}));
}

TEST(PcxctrlTest, RefusesWhatItCannotRead) {
  TBytes reversed = Pcx(8, 1, 2, 1, 2, {1, 2});
  // Xmax is 1 for a width of 2, so an Xmin of 5 lies beyond it.
  reversed[4] = 5; // Xmin beyond Xmax
  TBytes notPcx = Pcx(8, 1, 2, 1, 2, {1, 2});
  notPcx[0] = 11;
  // Most rows break one rule of an otherwise plausible file. Nine pixels need two bytes per plane,
  // so one byte per line is too short; the early end has four of eight bytes and then a run whose
  // value is absent.
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"24 bits: 8 bits in 3 planes", Pcx(8, 3, 2, 1, 2, TBytes(6, 1))},
      {"2 bits in 1 plane", Pcx(2, 1, 2, 1, 2, {1, 2})},
      {"Xmax below Xmin", reversed},
      {"65536 pixels wide", Pcx(8, 1, 0, 1, 2, {1, 2})},
      {"20000 x 20000 pixels", Pcx(8, 1, 20000, 20000, 20000, {1, 2})},
      {"bytes per line below the width", Pcx(8, 1, 4, 1, 3, {1, 2, 3})},
      {"16 colours, bytes per line below the width", Pcx(1, 4, 9, 1, 1, {1, 2, 3, 4})},
      {"bytes per line far beyond the width", Pcx(8, 1, 2, 1, 4000, TBytes(4000, 1))},
      {"pixel data ending early", Pcx(8, 1, 4, 2, 4, {1, 2, 3, 4, 0xC3})},
      {"no manufacturer 10", notPcx},
      {"a header cut short", TBytes(100, 10)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(PcxToBitmapFile(bytes), EInvalidPcx);
  }
}

TEST(PcxctrlTest, TheHeaderCheckOfTheFormatRules) {
  for (const uint8_t version : {0, 2, 3, 4, 5}) EXPECT_TRUE(forms::IsPcxHeader(TBytes{10, version, 1, 8})) << int(version);
  // These fail on versions 1 and 6, on the third byte, on the first byte, on a text starting with
  // a line feed, and on a length below four.
  const std::vector<TBytes> others = {{10, 1, 1, 8}, {10, 6, 1, 8}, {10, 5, 0, 8}, {11, 5, 1, 8}, {'\n', 'H', 'a', 'l'}, {10, 5}};
  for (const TBytes& other : others) EXPECT_FALSE(forms::IsPcxHeader(other));
}

TEST(PcxctrlTest, AFileCutAnywhereIsReadOrRefused) {
  TBytes file = Pcx(8, 1, 7, 5, 8, {});
  // A line is 7 coded bytes that unpack to 8: three times 1, then 2, 3, 4, then twice 5. The five
  // lines take 35 bytes.
  for (int i = 0; i < 5; ++i) file.insert(file.end(), {0xC3, 1, 2, 3, 4, 0xC2, 5});
  file.push_back(12);
  file.resize(file.size() + 768, 0x77);
  // Tries each length from nothing to the complete 932 bytes. An exception of another type would
  // leave the loop and fail the test.
  for (size_t length = 0; length <= file.size(); ++length) {
    try {
      const TBytes bitmap = PcxToBitmapFile(std::span(file.data(), length));
      // Success needs the header and the 35 coded bytes. A cut inside the palette may still be
      // read, since the palette is optional.
      EXPECT_GE(length, 128u + 35u) << "read before its pixels were all there";
    } catch (const EInvalidPcx&) {
    }
  }
}

TEST(PcxctrlTest, LoadsFromAStreamFromItsStart) {
  const TBytes file = Pcx(8, 1, 2, 1, 2, {3, 4});
  forms::TPCXBitmap picture;
  EXPECT_TRUE(picture.BitmapFile().empty());
  ThvMemoryStream stream;
  stream.Write(file.data(), static_cast<int32_t>(file.size())); // the position is at the end
  // LoadFromStream has to go back to the start itself; reading from the current position would
  // find no data.
  picture.LoadFromStream(stream);
  EXPECT_EQ(picture.BitmapFile(), PcxToBitmapFile(file));
}

} // namespace pcxctrltest
