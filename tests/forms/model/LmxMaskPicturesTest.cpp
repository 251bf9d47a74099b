// Pictures that forms store without a length: logos and button glyphs made
// by the picture tools, each followed by an action whose text must read back
// intact (so the reader stopped exactly at the picture's end).

#include <gtest/gtest.h>

#include "forms/model/LmxMask.h"
#include "tests/forms/model/FormBytes.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using test::FormBytes;
using TBytes = std::vector<uint8_t>;

// What the shell commands wrote to "out" in a fresh folder holding a 64 x 48
// noise picture "noise.ppm" and a 16 x 12 red one "red.ppm".
TBytes MadeByTools(const std::string& Commands) {
  const nvxtest::TempDir dir;
  const std::string script = "cd '" + dir.Path().string() +
                             "' && convert -size 64x48 -seed 3 xc:gray +noise Random noise.ppm"
                             " && convert -size 16x12 xc:red red.ppm && (" + Commands + ") >&2";
  EXPECT_TRUE(nvxtest::RunCommand(script).has_value()) << Commands;
  return nvxtest::ReadAllBytes(dir.File("out"));
}

// An action text holding what the end scanners look for.
const std::string kTrickyText = std::string("Modul.Nach\xFF\xD9;\x00" "BM\xFF\xD8", 15);

// A version-59 form whose page holds one logo with the picture embedded as
// Extension, and a label behind it.
TBytes FormWithLogo(std::string_view Extension, const TBytes& Picture) {
  FormBytes b;
  b.FileHead(59).FormHead(1).PageHead("Seite", ptFormPage).I16(2);
  b.I16(etLogo).Common(59, "Logo1").I16(1).I16(2).Str(Extension).Raw(Picture).Action(atMacro, kTrickyText);
  b.I16(etLabel).Common(59, "Danach").U8(0).U8(0).Str("ok");
  b.FormTail(59);
  return b.Bytes;
}

TEST(LmxMaskPictures, EmbeddedPicturesEndWhereTheirFormatSays) {
  const struct {
    const char* What;
    const char* Extension;
    TLmxPictureClass Class;
    std::string Commands;  // empty: the exported metafile of tests/data
  } cases[] = {
      {"baseline JPEG", "jpg", TLmxPictureClass::Jpeg, "cjpeg noise.ppm > out"},
      {"progressive JPEG", "jpg", TLmxPictureClass::Jpeg, "cjpeg -progressive noise.ppm > out"},
      {"JPEG with an EXIF thumbnail", "jpg", TLmxPictureClass::Jpeg,
       "cjpeg noise.ppm > photo.jpg && cjpeg red.ppm > thumb.jpg && exiftool -q -o out '-ThumbnailImage<=thumb.jpg' "
       "photo.jpg"},
      {"GIF", "gif", TLmxPictureClass::Gif, "convert noise.ppm gif:out"},
      {"animated GIF", "gif", TLmxPictureClass::Gif,
       "convert noise.ppm a.gif && convert red.ppm b.gif && gifsicle --loopcount=0 --delay 10 a.gif b.gif > out"},
      {"bitmap", "bmp", TLmxPictureClass::Bitmap, "ppmtobmp -quiet red.ppm > out"},
      {"placeable metafile from a drawing program", "wmf", TLmxPictureClass::Metafile, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TBytes picture = c.Commands.empty() ? nvxtest::ReadAllBytes(nvxtest::TestDataPath("pictures/drawing.wmf"))
                                              : MadeByTools(c.Commands);
    ASSERT_GT(picture.size(), 20u);
    const TBytes file = FormWithLogo(c.Extension, picture);
    TLmxMask form;
    ReadFormFileBytes(form, file, "/forms/Bild.frm");
    auto& logo = dynamic_cast<TLmxLogoField&>(form.GetPage(0).GetElement(0));
    EXPECT_EQ(logo.Embedded, 1);
    EXPECT_EQ(logo.Picture.Class, c.Class);
    EXPECT_EQ(logo.Picture.Bytes, picture);
    EXPECT_EQ(logo.Action.Text, kTrickyText);
    EXPECT_EQ(form.GetPage(0).GetElement(1).Name, "Danach");
    EXPECT_EQ(FormFileBytes(form, "/forms"), file);
  }
}

TEST(LmxMaskPictures, ButtonGlyphFromTheBitmapToolIsConsumedByItsSize) {
  const TBytes glyph = MadeByTools("ppmtobmp -quiet red.ppm > out");
  ASSERT_GT(glyph.size(), 54u);
  const uint32_t bfSize = glyph[2] | glyph[3] << 8 | glyph[4] << 16 | static_cast<uint32_t>(glyph[5]) << 24;
  ASSERT_EQ(bfSize, glyph.size());
  FormBytes b;
  b.FileHead(59).FormHead(1).PageHead("Seite", ptFormPage).I16(1);
  b.I16(etMacro).Common(59, "Knopf").I16(1).Str("Los").Str(kTrickyText).Str("").I16(-1).Raw(glyph);
  b.FormTail(59);
  TLmxMask form;
  ReadFormFileBytes(form, b.Bytes, "/forms/Knopf.frm");
  auto& button = dynamic_cast<TLmxMacroField&>(form.GetPage(0).GetElement(0));
  EXPECT_EQ(button.Glyph, glyph);
  EXPECT_EQ(form.ValidityCondition, "cond") << "the fields after the glyph are in place";
}

TEST(LmxMaskPictures, LogosBeforeVersion54AreBitmapsWithoutExtension) {
  const TBytes picture = test::SmallBitmap(3, 3);
  FormBytes b;
  b.FileHead(53).FormHead(1).PageHead("Seite", ptFormPage).I16(1);
  b.I16(etLogo).Common(53, "Logo1").I16(2).I16(2).Raw(picture).Action(atUrl, "http://example.org/");
  b.FormTail(53);
  TLmxMask form;
  ReadFormFileBytes(form, b.Bytes, "/forms/Alt.frm");
  auto& logo = dynamic_cast<TLmxLogoField&>(form.GetPage(0).GetElement(0));
  EXPECT_EQ(logo.Picture, (TLmxPicture{TLmxPictureClass::Bitmap, picture}));
  EXPECT_EQ(logo.Action, (TLmxMaskAction{atUrl, "http://example.org/"}));
}

TEST(LmxMaskPictures, ABrokenPictureFailsTheLoadInsteadOfMisreadingWhatFollows) {
  TBytes gif = MadeByTools("convert red.ppm gif:out");
  ASSERT_EQ(gif.back(), 0x3B);
  gif.pop_back();  // no trailer: the picture never ends
  const TBytes jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02};
  for (const auto& [extension, picture] : {std::pair<const char*, TBytes>{"gif", gif}, {"jpg", jpegHead}}) {
    SCOPED_TRACE(extension);
    TLmxMask form;
    try {
      ReadFormFileBytes(form, FormWithLogo(extension, picture), "/forms/Kaputt.frm");
      ADD_FAILURE() << "a broken picture was accepted";
    } catch (const ELmxMask& e) {
      EXPECT_EQ(e.Message(), "Das Bild des Logos Logo1 ist besch\xE4" "digt.");
    } catch (const platform::EReadError&) {
    }
  }
}

} // namespace
} // namespace nvx::forms
