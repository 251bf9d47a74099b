// The print-out's callbacks on the host: jobs into the host's renderer,
// pictures through the installed decoder (bad bytes draw nothing and the
// print-out goes on), and jobs after the host has gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <filesystem>
#include <stdexcept>

#include "api/record/NvxEngRecord.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "tests/runtime/RecordingRenderer.h"
#include "tests/runtime/host/HostTestSupport.h"
#include "tests/runtime/host/MemberCallSupport.h"

namespace {

// Stands in for a toolkit's decoder: a JPEG stream from its start marker
// to its end marker is a picture of 8 x 8; it records every call.
class TMarkerDecoder final : public ThvPictureDecoder {
public:
  // The graphic reports a fixed size and holds no pixels; what a test sees of a drawing is the box
  // given to Draw, not these 8 x 8.
  struct TGraphic final : ThvGraphic {
    int32_t Width() const override { return 8; }
    int32_t Height() const override { return 8; }
  };
  explicit TMarkerDecoder(std::vector<std::string>& Log) : log_(Log) {}
  // Must not throw, so a refused picture is reported as a null pointer and the caller has to test
  // for it.
  std::unique_ptr<ThvGraphic> Decode(std::span<const uint8_t> Bytes, uint8_t Kind) const noexcept override {
    // Logged before the bytes are judged, so a refused picture counts as a call too. Kind is
    // promoted to an int and printed as a number: 700 bytes tagged as JPEG give "decode 6 700".
    log_.push_back("decode " + std::to_string(Kind) + " " + std::to_string(Bytes.size()));
    // The length test has to come first: with no bytes the index Size - 2 would wrap round and
    // back() would have nothing to read. The shortest stream that passes is FF D8 FF D9.
    const bool whole = Bytes.size() >= 4 && Bytes[0] == 0xFF && Bytes[1] == 0xD8 && Bytes[Bytes.size() - 2] == 0xFF &&
                       Bytes.back() == 0xD9;
    return Kind == hvPictureKind::Jpeg && whole ? std::make_unique<TGraphic>() : nullptr;
  }

private:
  // A reference to the fixture's list, which is why the const Decode can still append to it.
  std::vector<std::string>& log_;
};

// A renderer whose pages end with a code of its own and whose Draw may fail.
class TPageRenderer final : public nvxtest::RecordingRenderer {
public:
  // The base class still records "end page"; its own answer is dropped in favour of EndPageCode.
  int32_t EndPage() override {
    RecordingRenderer::EndPage();
    return EndPageCode;
  }
  void Draw(const ThvGraphic& Graphic, int32_t Width, int32_t Height) override {
    // Thrown before the base class records anything, so a failed drawing leaves no "draw" entry in
    // Calls.
    if (DrawFails) throw std::runtime_error("device lost");
    RecordingRenderer::Draw(Graphic, Width, Height);
  }
  int32_t EndPageCode = 0;
  bool DrawFails = false;
};

// Compiles and loads one small module and installs a logging decoder. Each test chooses its own
// renderer, and leaves the host without one where the refusal is the point.
class HostCallbacks : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    // Ownership of the decoder passes to the installer, while its log stays here in the fixture,
    // where tests read and clear it.
    hvInstallPictureDecoder(std::make_unique<TMarkerDecoder>(decoded));
    // One line for each record of the base fixture's table; the three customers expected below
    // come from there.
    Source("liste.txt", "Kunde $Name\r\n");
    // Compiling comes before loading, and the module is then pointed at the same path, so that
    // RunProcedure runs this text.
    host->CompileModule(table.get(), dir.File("liste.txt"));
    host->LoadProgram(dir.File("liste.txt"));
    module.FileName = dir.File("liste.txt");
  }

  // A JPEG made by cjpeg from an 8 x 8 grey picture; empty without cjpeg.
  std::string Jpeg() {
    const std::string ppm = dir.File("bild.ppm");
    // A binary PPM: width 8, height 8, top value 255, then 8 * 8 * 3 = 192 bytes of 0x80, three
    // equal ones to a pixel, which makes it grey.
    nvxtest::WriteText(ppm, "P6 8 8 255\n" + std::string(8 * 8 * 3, '\x80'));
    // A command that gives no output value ends as an empty string, which the callers take as the
    // sign to skip.
    return nvxtest::RunCommand("cjpeg " + ppm + " 2>/dev/null").value_or("");
  }

  // Sends the bytes through a fresh callbacks object, which works because the renderer hangs on
  // the active host and not on that object. The last two arguments arrive at Draw as width and
  // height, hence "draw 300x200" in the log.
  static int32_t DrawPicture(const std::string& Bytes, uint8_t Kind) {
    return NvxPrintOutCallbacks().Picture(reinterpret_cast<const uint8_t*>(Bytes.data()),
                                          static_cast<int32_t>(Bytes.size()), Kind, 10, 20, 300, 200);
  }

  std::vector<std::string> decoded;
};

TEST_F(HostCallbacks, AJobDrawsOnTheHostsRenderer) {
  TPageRenderer page;
  host->Renderer = &page;
  module.RunProcedure(1, "", false);
  // "Kunde " has six characters and the name after it starts at 60; the next record's line lies 20
  // lower. The font, size and style are set once, before the first text.
  const std::vector<std::string> expected = {
      "begin document", "begin page",     "font Arial",        "size 10",          "style ",
      "text 0,0 Kunde ", "text 60,0 Meier", "text 0,20 Kunde ", "text 60,20 Schulz", "text 0,40 Kunde ",
      "text 60,40 Nagel", "end page",       "end document"};
  EXPECT_EQ(page.Calls, expected);
}

// No renderer is set here, so both begin calls answer -1, and a whole job turns that answer into
// an exception.
TEST_F(HostCallbacks, AHostWithoutRendererRefusesTheDocument) {
  EXPECT_EQ(NvxPrintOutCallbacks().BeginDocument(), -1);
  EXPECT_EQ(NvxPrintOutCallbacks().BeginPage(), -1);
  EXPECT_THROW(module.RunProcedure(1, "", false), EEasyRuntime) << "the job reports the refusal";
}

TEST_F(HostCallbacks, EndPagePassesTheRenderersAnswerOn) {
  TPageRenderer page;
  host->Renderer = &page;
  // Zero, a positive and a negative code, so that an answer cut down to yes or no, or to its sign,
  // would show.
  for (const int32_t code : {0, 3, -1}) {
    page.EndPageCode = code;
    EXPECT_EQ(NvxPrintOutCallbacks().EndPage(0), code);
  }
}

TEST_F(HostCallbacks, BadPicturesDrawNothingAndThePrintOutGoesOn) {
  const std::string jpeg = Jpeg();
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg is missing (tools/setup installs it)";
  TPageRenderer page;
  host->Renderer = &page;
  // A fixed seed makes the noise the same in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(600, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  struct Case {
    std::string Name;
    std::string Bytes;
    uint8_t Kind;
    bool Decoded; // reached the decoder
    bool Drawn;
  };
  // The first row passes the decoder and is drawn. The next three reach it and come back null:
  // half a stream lacks the end marker, noise lacks the frame, and a bitmap is no JPEG. The last
  // four are stopped before the decoder, by their kind or by having no bytes.
  const Case cases[] = {
      {"whole JPEG", jpeg, hvPictureKind::Jpeg, true, true},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), hvPictureKind::Jpeg, true, false},
      {"random bytes as JPEG", noise, hvPictureKind::Jpeg, true, false},
      {"random bytes as bitmap", noise, hvPictureKind::Bitmap, true, false},
      {"unknown kind", jpeg, 0, false, false},
      {"PCX", jpeg, 2, false, false},
      {"wave", jpeg, 7, false, false},
      {"no bytes", "", hvPictureKind::Jpeg, false, false},
  };
  for (const Case& c : cases) {
    // Both logs start empty for each row, so the counts below belong to this picture alone.
    decoded.clear();
    page.Calls.clear();
    EXPECT_EQ(DrawPicture(c.Bytes, c.Kind), 0) << c.Name;
    EXPECT_EQ(decoded.size(), c.Decoded ? 1u : 0u) << c.Name;
    EXPECT_EQ(page.Calls, c.Drawn ? std::vector<std::string>{"draw 300x200"} : std::vector<std::string>{}) << c.Name;
    // Comes after the comparison of Calls, since it adds an entry of its own. It shows that the
    // renderer still takes text after a refused picture.
    NvxPrintOutCallbacks().TextOut(0, 0, u"weiter");
    EXPECT_EQ(page.Calls.back(), "text 0,0 weiter") << "after " << c.Name;
  }
  // Here the decoder accepts the picture and Draw throws; Picture must catch that and still answer
  // 0.
  page.DrawFails = true;
  EXPECT_EQ(DrawPicture(jpeg, hvPictureKind::Jpeg), 0) << "a renderer that fails to draw";
}

// A job over a table whose blob column holds a whole JPEG, a truncated one
// and random bytes, each tagged as a JPEG: only the whole one is drawn, and
// every record's line is printed.
TEST_F(HostCallbacks, BadBlobPicturesInAJobDrawNothingAndTheJobGoesOn) {
  const std::string jpeg = Jpeg();
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg is missing (tools/setup installs it)";
  apitest::TTableDefinition bilder;
  bilder.Spec.Name = "Bilder";
  bilder.Spec.Level = 5;
  bilder.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Bild", ctBlob)};
  ASSERT_EQ(bilder.Create(session), 0) << LastError(session);
  nvx::dataset::TNvxTable pictures;
  pictures.SetDatabaseName("ProjectDb");
  pictures.SetTableName("Bilder");
  pictures.Open();
  std::mt19937 random(65);
  std::string noise(700, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  // The length 2 is given because the second byte is zero; without it the string would end after
  // the first.
  const std::string jpegTag("\x0C\x00", 2); // even: the bytes themselves, kind (12 + 1) div 2 = JPEG
  for (const std::string& bytes : {jpeg, jpeg.substr(0, jpeg.size() / 2), noise}) {
    const std::string blob = jpegTag + bytes;
    // Insert, write the blob into column 2 ("Bild"), then post: the record takes its contents
    // between the first and the last call.
    const int16_t cursor = pictures.CursorHandle();
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    ASSERT_EQ(NvxCursorWriteBlob(cursor, 2, reinterpret_cast<const uint8_t*>(blob.data()),
                                 static_cast<int32_t>(blob.size())),
              0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session);
  }
  // Back to the first of the three records before the job goes through the table.
  pictures.First();
  Source("bilder.txt", "Bild $(Nr:2)$(Bild:100:50) weiter\r\n");
  // The fixture's module was set up for another table, so its file, primary table and table
  // handles are all replaced before the run.
  host->CompileModule(&pictures, dir.File("bilder.txt"));
  host->LoadProgram(dir.File("bilder.txt"));
  module.FileName = dir.File("bilder.txt");
  module.PrimaryTable = &pictures;
  module.TableHandles = {pictures.CursorHandle()};
  TPageRenderer page;
  host->Renderer = &page;
  decoded.clear();
  module.RunProcedure(1, "", false);
  std::vector<std::string> draws;
  std::vector<std::string> texts;
  for (const std::string& call : page.Calls) {
    // Drawings are told by their prefix, printed lines by the word that follows the picture in the
    // module text.
    if (call.starts_with("draw")) draws.push_back(call);
    if (call.find("weiter") != std::string::npos) texts.push_back(call);
  }
  // The sizes are those without the two tag bytes: the noise is stored as 702 bytes and decoded as
  // 700. The order is that of the inserts.
  EXPECT_EQ(decoded, (std::vector<std::string>{"decode 6 " + std::to_string(jpeg.size()),
                                               "decode 6 " + std::to_string(jpeg.size() / 2),
                                               "decode 6 " + std::to_string(noise.size())}));
  EXPECT_EQ(draws.size(), 1u) << "the whole JPEG alone";
  EXPECT_EQ(texts.size(), 3u) << "every record's line";
  EXPECT_EQ(page.Calls.back(), "end document");
}

TEST_F(HostCallbacks, AJobAfterTheHostHasGonePrintsNowhere) {
  TPageRenderer page;
  host->Renderer = &page;
  // The renderer outlives the host here, so a call that still found its way to it would show up in
  // page.Calls.
  host.reset();
  EXPECT_EQ(ActiveScripting(), nullptr);
  EXPECT_EQ(NvxPrintOutCallbacks().BeginDocument(), 0) << "the print-out's safe default";
  EXPECT_EQ(EasyRunModuleFile(table->CursorHandle(), dir.File("liste.txt"), "", 1, false, false), NvxEasyResult::Ok);
  // Tagged as a JPEG and not empty, yet it must not even reach the decoder, as the empty decoded
  // list shows.
  EXPECT_EQ(DrawPicture(std::string(100, 'x'), hvPictureKind::Jpeg), 0);
  EXPECT_TRUE(page.Calls.empty());
  EXPECT_TRUE(decoded.empty());
}

} // namespace
