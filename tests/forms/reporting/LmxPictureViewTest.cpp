// Database pictures in reports: decodable kinds become their image, any
// other kind the "Bildformat nicht druckbar" placeholder, an empty field none.

#include <gtest/gtest.h>

#include "forms/reporting/LmxPictureView.h"
#include "platform/ui/QtGraphic.h"
#include "platform/ui/QtPictureDecoder.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "tests/forms/model/FormBytes.h"

namespace nvx::reporting {
namespace {

// The decoder is installed for the whole program, so it is set anew before each test and reset
// afterwards to keep it from leaking into other tests.
class PictureViewTest : public ::testing::Test {
protected:
  void SetUp() override { hvInstallPictureDecoder(std::make_unique<platform::ui::QtPictureDecoder>()); }
  void TearDown() override { hvResetPictureDecoder(); }
};

TEST_F(PictureViewTest, KindsOfBlobs) {
  const std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  std::vector<uint8_t> brokenBitmap = forms::test::SmallBitmap(3, 2);
  // Twenty bytes cannot hold a bitmap's 14-byte file header and even its smallest info header of
  // 12, so decoding must fail although the start is intact.
  brokenBitmap.resize(20);
  const struct {
    const char* Case;
    std::vector<uint8_t> Bytes;
    bool Placeholder;
    int32_t Width, Height;
  } cases[] = {
      {"a bitmap", forms::test::SmallBitmap(3, 2), false, 3, 2},
      {"a sound", wave, true, 400, 120},
      {"a cut bitmap", brokenBitmap, true, 400, 120},
      {"no picture at all", {1, 2, 3, 4, 5, 6}, true, 400, 120},
      {"fewer than four bytes", {'B', 'M'}, true, 400, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const auto graphic = LmxDatabasePicture(c.Bytes);
    // The cast yields null both for a missing graphic and for one of another class, so the
    // assertion below covers both.
    const auto* qt = dynamic_cast<const platform::ui::QtGraphic*>(graphic.get());
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->Width(), c.Width);
    EXPECT_EQ(qt->Height(), c.Height);
    if (c.Placeholder) {
      // Counts dark pixels inside a 10-pixel margin, which leaves out anything drawn along the
      // edge; a blank placeholder of the right size would fail here.
      int dark = 0;
      for (int y = 10; y < qt->Image().height() - 10; ++y)
        for (int x = 10; x < qt->Image().width() - 10; ++x) dark += qGray(qt->Image().pixel(x, y)) < 96;
      EXPECT_GT(dark, 100) << "the placeholder's text";
    }
  }
  EXPECT_EQ(LmxDatabasePicture({}), nullptr) << "an empty field draws nothing";
}

} // namespace
} // namespace nvx::reporting
