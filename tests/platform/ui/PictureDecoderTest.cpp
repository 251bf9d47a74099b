// The picture decoder over pictures made by ImageMagick and cjpeg
// (tests/data/pictures/make_pictures.sh), and over bad bytes.
#include "platform/ui/PictureDecoder.h"
#include "platform/ui/QtPictureDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace picturedecodertest {

using platform::ui::PictureDecoder;
using platform::ui::TPictureKind;

// The tests feed picture files from the test data to the decoder together with a kind, and check
// the size and a few pixels, or that nothing comes back. The kind passed in decides how the bytes
// are read, so good bytes under the wrong kind have to fail as well. The last test goes through
// the runtime's replaceable decoder, which is shared state and is therefore reset at the end.
std::vector<uint8_t> Picture(const std::string& Name) {
  return nvxtest::ReadAllBytes(nvxtest::TestDataPath("pictures/" + Name));
}

// Allows each channel to be off by up to 39, since JPEG compression and colour conversion do not
// give back exact values.
bool Near(QRgb Colour, QRgb Expected) {
  return std::abs(qRed(Colour) - qRed(Expected)) < 40 && std::abs(qGreen(Colour) - qGreen(Expected)) < 40 &&
         std::abs(qBlue(Colour) - qBlue(Expected)) < 40;
}

TEST(PictureDecoderTest, DecodesBitmapsGifAndJpeg) {
  struct TCase {
    const char* File;
    TPictureKind Kind;
    bool Grey;
  };
  const std::vector<TCase> cases = {
      {"halves.bmp", TPictureKind::Bitmap, false},          {"halves.gif", TPictureKind::Gif, false},
      {"halves.jpg", TPictureKind::Jpeg, false},            {"halves-progressive.jpg", TPictureKind::Jpeg, false},
      {"halves-grey.jpg", TPictureKind::Jpeg, true},        {"halves-cmyk.jpg", TPictureKind::Jpeg, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::unique_ptr<platform::ui::QtGraphic> graphic = PictureDecoder::Decode(Picture(c.File), c.Kind);
    // Stops the test here, because the lines below use the graphic.
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Width(), 40);
    EXPECT_EQ(graphic->Height(), 20);
    ASSERT_FALSE(graphic->IsPlaceholder());
    // The picture is 40 pixels wide, so columns 5 and 35 lie well inside the left and right
    // halves, away from the border at 20 where lossy compression blends the colours.
    const QRgb left = graphic->Image().pixel(5, 10);
    const QRgb right = graphic->Image().pixel(35, 10);
    // Without colour, only a difference in brightness can tell the halves apart; exact grey values
    // are not checked.
    if (c.Grey) {
      EXPECT_NE(qGray(left), qGray(right)) << "the halves stay apart in grey";
    } else {
      EXPECT_TRUE(Near(left, qRgb(255, 0, 0))) << std::hex << left;
      EXPECT_TRUE(Near(right, qRgb(0, 0, 255))) << std::hex << right;
    }
  }
}

TEST(PictureDecoderTest, MetafilesGiveAPlaceholderOfTheirSize) {
  const auto placeable = PictureDecoder::Decode(Picture("placeable.wmf"), TPictureKind::Metafile);
  ASSERT_NE(placeable, nullptr);
  // A metafile is not drawn but still yields a graphic, so callers can lay it out by its size;
  // IsPlaceholder tells it from a decoded picture.
  EXPECT_TRUE(placeable->IsPlaceholder());
  EXPECT_EQ(placeable->Width(), 96) << "one inch at 96 pixels per inch";
  EXPECT_EQ(placeable->Height(), 48);
  const auto plain = PictureDecoder::Decode(Picture("plain.wmf"), TPictureKind::Metafile);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Width(), 96);
}

TEST(PictureDecoderTest, BadBytesGiveNothing) {
  std::vector<uint8_t> huge = Picture("huge-declared.bmp");
  std::vector<uint8_t> hugeWithPixels = huge;
  // Adds 4096 filler bytes so that the file no longer ends where its pixels should start. The
  // declared 100000 x 100000 make 10,000,000,000 pixels, so the picture has to be refused both
  // with and without data behind the header.
  hugeWithPixels.resize(hugeWithPixels.size() + 4096, 0x7F);
  struct TCase {
    const char* What;
    std::vector<uint8_t> Bytes;
    TPictureKind Kind;
  };
  const std::vector<TCase> cases = {
      {"a JPEG cut short", Picture("truncated.jpg"), TPictureKind::Jpeg},
      {"a BMP declaring 100000 x 100000 pixels", huge, TPictureKind::Bitmap},
      {"the same with some pixels", hugeWithPixels, TPictureKind::Bitmap},
      {"random bytes as JPEG", Picture("random.bin"), TPictureKind::Jpeg},
      {"random bytes as BMP", Picture("random.bin"), TPictureKind::Bitmap},
      {"random bytes as GIF", Picture("random.bin"), TPictureKind::Gif},
      {"random bytes as metafile", Picture("random.bin"), TPictureKind::Metafile},
      {"a JPEG given as GIF", Picture("halves.jpg"), TPictureKind::Gif},
      {"no bytes", {}, TPictureKind::Jpeg},
      {"a PCX blob, which only the forms draw", Picture("halves.bmp"), TPictureKind::Pcx},
      {"a wave sound", Picture("random.bin"), TPictureKind::Wave},
      {"an unknown kind", Picture("halves.bmp"), static_cast<TPictureKind>(99)},
  };
  // Failure is reported as a null pointer, whatever its cause: damaged bytes, a kind that does not
  // match, or a kind this decoder does not handle.
  for (const TCase& c : cases) EXPECT_EQ(PictureDecoder::Decode(c.Bytes, c.Kind), nullptr) << c.What;
}

TEST(PictureDecoderTest, EveryCutOfAJpegGivesNothingOrTheWholePicture) {
  const std::vector<uint8_t> whole = Picture("halves.jpg");
  // Runs from no bytes up to one byte short of the file, so the complete picture itself is never
  // passed.
  for (size_t length = 0; length < whole.size(); ++length) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const auto graphic = PictureDecoder::Decode(cut, TPictureKind::Jpeg);
    // A cut near the end may still decode, and then the picture must have its full width; a
    // narrower one would be wrong.
    if (graphic != nullptr) {
      EXPECT_EQ(graphic->Width(), 40) << length;
    }
  }
}

TEST(PictureDecoderTest, TheInstalledDecoderAnswersTheRuntimesKinds) {
  struct TCase {
    const char* File;
    // The runtime passes the kind as a plain byte, so values outside the known kinds, such as 0, 2
    // and 255, can arrive and must give null.
    uint8_t Kind;
    bool Drawn;
  };
  const std::vector<TCase> cases = {
      {"halves.bmp", hvPictureKind::Bitmap, true}, {"placeable.wmf", hvPictureKind::Metafile, true},
      {"halves.gif", hvPictureKind::Gif, true},    {"halves.jpg", hvPictureKind::Jpeg, true},
      {"halves.bmp", 0, false},                    {"halves.bmp", 2, false},
      {"halves.jpg", hvPictureKind::Bitmap, false}, {"halves.gif", 255, false},
  };
  // Installs the decoder for the whole process and hands over its ownership; it stays in use until
  // the reset below.
  hvInstallPictureDecoder(std::make_unique<platform::ui::QtPictureDecoder>());
  for (const TCase& c : cases) {
    const std::unique_ptr<ThvGraphic> graphic = hvPictureDecoder().Decode(Picture(c.File), c.Kind);
    EXPECT_EQ(graphic != nullptr, c.Drawn) << c.File << " as kind " << int(c.Kind);
    if (graphic != nullptr) {
      EXPECT_GT(graphic->Width(), 0) << c.File;
    }
  }
  // Puts the runtime's own decoder back, so that later tests in the same process do not depend on
  // this one.
  hvResetPictureDecoder();
  EXPECT_EQ(hvPictureDecoder().Decode(Picture("halves.bmp"), hvPictureKind::Bitmap), nullptr)
      << "the runtime's own decoder draws nothing";
}

} // namespace picturedecodertest
