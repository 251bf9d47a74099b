// The image format rules and the blob provider: real pictures and sounds made
// by the picture and sound tools are recognised and shown or kept, and edits
// reach the table embedded with their type tag or as a link to a file, as a
// fresh data set over the engine reads them back.
#include "forms/picture/NvxExtComps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSource.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvxextcompstest {

using forms::TBlobPicture;
using forms::TImageFormatRules;
using forms::TNvxBlobProvider;
using TBytes = std::vector<uint8_t>;

// The file "out" that Commands write in a fresh folder holding "in.ppm", a
// 30 x 20 picture in a few colours.
TBytes MadeByTools(const std::string& Commands) {
  // The folder object has to live until the result is read; the return value is complete before
  // dir is destroyed.
  const nvxtest::TempDir dir;
  // EXPECT is used because ASSERT needs a function returning void. The fixed seed makes the source
  // picture repeatable, so tests can create it anew each time, and the output of the tools is
  // discarded.
  EXPECT_TRUE(nvxtest::RunCommand("cd '" + dir.Path().string() +
                                  "' && (convert -size 30x20 -seed 2 plasma:green-yellow -colors 12 in.ppm && " +
                                  Commands + ") 2>/dev/null >&2"))
      << Commands;
  return nvxtest::ReadAllBytes(dir.File("out"));
}

const char* const kBitmapCommands = "ppmtobmp in.ppm > out";
// sox picks the format by the file extension, so it writes out.wav, which is then renamed to the
// expected name.
const char* const kWaveCommands = "sox -n -r 8000 -c 1 -b 16 out.wav synth 0.05 sine 440 && mv out.wav out";

// The position is left at the end of the written bytes, so whoever reads the stream has to go back
// to its start.
std::unique_ptr<ThvMemoryStream> StreamOf(const TBytes& Bytes) {
  auto stream = std::make_unique<ThvMemoryStream>();
  if (!Bytes.empty()) stream->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  return stream;
}

TEST(ImageFormatRulesTest, TheFirstMatchingRuleRecognisesABlob) {
  struct TCase {
    TBytes Start;
    int Kind; // 0: none
  };
  // The negative cases show how much must match. Two bytes "BM" alone are too short, GIF needs its
  // fourth byte to be 8, and a leading 10 is not enough for PCX, because a text can begin with a
  // line feed. JPEG is settled by its first two bytes.
  const std::vector<TCase> cases = {
      {{'B', 'M', 0x36, 0}, 1},           {{0xD7, 0xCD, 0xC6, 0x9A}, 4}, {{'R', 'I', 'F', 'F'}, 3},
      {{'G', 'I', 'F', '8'}, 5},          {{0xFF, 0xD8, 0xFF, 0xE0}, 6}, {{0xFF, 0xD8, 0x00, 0x00}, 6},
      {{10, 5, 1, 8}, 2},                 {{10, 'H', 'a', 'l'}, 0},      {{'B', 'M'}, 0},
      {{0xD7, 0xCD, 0xC6, 0x9B}, 0},      {{'G', 'I', 'F', '9'}, 0},     {{}, 0},
  };
  for (const TCase& c : cases) {
    // Match returns null when no rule fits, which the table writes as kind 0.
    const forms::TImageFormatRule* rule = TImageFormatRules::Standard().Match(c.Start);
    EXPECT_EQ(rule != nullptr ? rule->Kind : 0, c.Kind) << ::testing::PrintToString(c.Start);
  }
  const std::vector<forms::TImageFormatRule>& rules = TImageFormatRules::Standard().Rules();
  ASSERT_EQ(rules.size(), 6u);
  std::vector<std::string> names;
  for (const auto& rule : rules) names.push_back(rule.Description + "/" + rule.Extension);
  // The order is part of the expectation, since the first matching rule wins. The blank after
  // Compuserve belongs to the description.
  EXPECT_EQ(names, (std::vector<std::string>{"Windows Bitmap/bmp", "Windows Meta File/wmf", "Windows Wave/wav",
                                             "Compuserve /gif", "JPEG/jpg", "PCX/pcx"}));

  // Works on a copy, so the added rule does not reach the standard rules that other tests use.
  TImageFormatRules own = TImageFormatRules::Standard();
  own.RegisterImageFormatRule(0xFF, 'B', forms::TGraphicClass::None, 9, "Alles mit B", "BIN");
  EXPECT_EQ(own.Rules().back().Extension, "bin") << "stored in lower case";
  EXPECT_EQ(own.Match(TBytes{'B', 'M', 0, 0})->Kind, 1) << "the earlier rule wins";
  // The second byte rules out a Windows bitmap, so the search goes on to the added rule, which
  // needs only the leading B.
  EXPECT_EQ(own.Match(TBytes{'B', 'x', 0, 0})->Kind, 9);
}

TEST(BlobProviderTest, RealPicturesAndSoundsReachTheirKinds) {
  // A row expects one of three outcomes: a decoded picture when Placeholder is null, a drawn text
  // when it has one, and nothing at all when it is the empty string.
  struct TCase {
    const char* What;
    std::string Commands; // empty: Bytes as given
    TBytes Bytes;
    int Kind;
    const char* Placeholder; // nullptr: a decoded picture of 30 x 20
    bool RawKept;
  };
  TBytes lineFeedText = {'\n', 'H', 'a', 'l', 'l', 'o'};
  // This file is valid PCX, and the format rule recognises it, but the decoder refuses its layout.
  // That is why its row pairs kind 2 with the text for an unknown format.
  TBytes pcx24 = MadeByTools("convert in.ppm -type TrueColor pcx:out");
  const std::vector<TCase> cases = {
      {"ppmtobmp", kBitmapCommands, {}, 1, nullptr, false},
      {"GIF", "convert in.ppm gif:out", {}, 5, nullptr, false},
      {"JPEG", "cjpeg in.ppm > out", {}, 6, nullptr, false},
      {"PCX", "ppmtopcx -8bit in.ppm > out", {}, 2, nullptr, false},
      {"16-colour PCX", "ppmtopcx in.ppm > out", {}, 2, nullptr, false},
      {"wave", kWaveCommands, {}, 3, "[Windows Wave kann nicht dargestellt werden]", true},
      {"text beginning with a line feed", "", lineFeedText, 0, "[Unbekanntes Bildformat]", true},
      {"24-bit PCX", "", pcx24, 2, "[Unbekanntes Bildformat]", true},
      {"three bytes", "", {'B', 'M', 0}, 0, "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TBytes bytes = c.Commands.empty() ? c.Bytes : MadeByTools(c.Commands);
    ASSERT_FALSE(bytes.empty());
    TNvxBlobProvider provider;
    TBlobPicture picture;
    // The picture is attached before decoding; without one the provider would keep the raw bytes
    // even of a bitmap, as the next test shows.
    provider.SetPicture(&picture);
    int32_t marker = 0;
    provider.OnReadGraphic = [&](int32_t Marker) { marker = Marker; };
    // The stream is a temporary that is gone after this statement, so what is checked below must
    // be held by the provider or the picture.
    provider.DecodeBlob(*StreamOf(bytes));
    EXPECT_EQ(provider.Kind(), c.Kind);
    // Raw bytes are kept just where nothing could be shown; a decoded picture holds them in
    // Encoded instead.
    EXPECT_EQ(provider.RawData() != nullptr, c.RawKept);
    if (c.RawKept) {
      EXPECT_TRUE(*provider.RawData() == bytes);
    }
    if (c.Placeholder == nullptr) {
      ASSERT_NE(picture.Graphic, nullptr);
      EXPECT_FALSE(picture.Graphic->IsPlaceholder());
      EXPECT_EQ(picture.Graphic->Width(), 30);
      EXPECT_EQ(picture.Graphic->Height(), 20);
      EXPECT_TRUE(picture.Encoded == bytes);
      EXPECT_EQ(provider.GetBlobSize(), static_cast<int64_t>(bytes.size()));
      // The marker is the first four bytes in little-endian order: GIF8 gives 0x38464947. The top
      // byte is widened to unsigned first, because a JPEG's 0xE0 shifted by 24 does not fit a
      // signed int; the marker is then negative.
      EXPECT_EQ(marker, static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24));
    } else if (*c.Placeholder != '\0') {
      EXPECT_EQ(provider.PlaceholderText(), c.Placeholder);
      ASSERT_NE(picture.Graphic, nullptr);
      EXPECT_EQ(picture.Graphic->Width(), 120);
    } else {
      // Three bytes are fewer than the four that the rules look at, so there is neither a picture
      // nor a placeholder, and the size is reported as 0.
      EXPECT_EQ(picture.Graphic, nullptr) << "nothing decoded";
      EXPECT_EQ(provider.GetBlobSize(), 0);
    }
  }
}

TEST(BlobProviderTest, WithoutAPictureTheBytesAreKept) {
  const TBytes bitmap = MadeByTools(kBitmapCommands);
  TNvxBlobProvider provider;
  // No picture was set, so there is nowhere to show the bitmap. The kind is still determined and
  // the bytes stay available.
  provider.DecodeBlob(*StreamOf(bitmap));
  EXPECT_EQ(provider.Kind(), 1);
  EXPECT_EQ(provider.Extension(), "bmp");
  EXPECT_EQ(provider.Description(), "Windows Bitmap");
  ASSERT_NE(provider.RawData(), nullptr);
  EXPECT_TRUE(*provider.RawData() == bitmap);
  // Clear has to reset the bytes and the recognised format together, or the extension would
  // describe a blob that is gone.
  provider.Clear();
  EXPECT_EQ(provider.RawData(), nullptr);
  EXPECT_EQ(provider.Kind(), 0);
  EXPECT_EQ(provider.Extension(), "");
}

TEST(BlobProviderTest, APlaceholderIsWhiteWithBlackText) {
  const auto placeholder = TNvxBlobProvider::MakePlaceholder("Windows Wave kann nicht dargestellt werden");
  // The result is an ordinary bitmap with the text painted on it, so IsPlaceholder is false for
  // it.
  ASSERT_FALSE(placeholder->IsPlaceholder()) << "a drawn bitmap";
  const QImage& image = placeholder->Image();
  EXPECT_EQ(image.width(), 120);
  EXPECT_EQ(image.height(), 50);
  // dark counts the pixels darker than mid-grey, and darkOutside those of them outside the text
  // area. Lighter edge pixels of the letters are not counted.
  int dark = 0, darkOutside = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 120; ++x) {
      if (qGray(image.pixel(x, y)) >= 128) continue;
      ++dark;
      // The area's right and lower limits are exclusive: columns 5 to 114 and rows 5 to 44 may
      // hold text.
      if (x < 5 || x >= 115 || y < 5 || y >= 45) ++darkOutside;
    }
  // A low bound, since the exact number depends on the font; it only shows that something was
  // painted.
  EXPECT_GT(dark, 50) << "text drawn";
  EXPECT_EQ(darkOutside, 0) << "within 5, 5, 115, 45";
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

// A database with a table "Bilder" of a text and a blob column, open in the
// engine, and a data set over it.
class BlobProviderTable : public ::testing::Test {
protected:
  // A data set that can be edited and opens its table directly in the engine. The tests use it for
  // editing and, as a second instance, for reading back.
  class TTable : public nvx::dataset::TNvxDataSet {
  protected:
    bool GetCanModify() const override { return true; }
    // Opens the table through the database the data set is bound to by name and hands the new
    // cursor to the base class.
    void OpenEngineCursor() override {
      const int16_t table = GetDatabase().OpenTable(u"Bilder", u"", nvx::dataset::TNvxFlushMode::tfmDefault, 0, false);
      SetCursorHandle(NvxCursorOpen(table, "BlobProvider"));
    }
  };

  // The tests run with a page manager of their own. It has to be in place before the engine
  // starts, and the previous one is kept for the destructor.
  BlobProviderTable() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~BlobProviderTable() override {
    // The reverse of the constructor: the engine stops first and the previous page manager returns
    // afterwards, so the engine does not lose its manager while running.
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    folder_ = dir_.File("db");
    // An ASSERT inside the lambda only leaves the lambda. The macro around the call turns that
    // failure into an end of SetUp, so no test goes on without the table.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      apitest::TTableDefinition table;
      table.Spec.Name = "Bilder";
      table.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Bild", ctBlob)};
      table.Columns[1].Attributes = 0x20; // may be null
      ASSERT_EQ(table.Create(session), 0);
    }));

    // The data sets find this database through the same name, so name and folder must be set
    // before Open.
    database_.SetDatabaseName("Bilder");
    database_.SetLocation(folder_);
    database_.SetPrivateDir(dir_.File("private2"));
    dataSet_.SetDatabaseName("Bilder");
    dataSet_.Open();
    source_.SetDataSet(&dataSet_);
    // The first record is posted with a null blob before the provider is connected, so a test
    // starts in browse state on a record without a picture.
    dataSet_.Append();
    dataSet_.FieldByName("Name").SetAsString("eins");
    dataSet_.Post();
    provider_.SetDataSource(&source_);
    provider_.SetFieldName("Bild");
  }

  // The stored value of the first record's blob as a fresh data set reads it:
  // media kind, whether stored, the linked file and the content.
  struct TStored {
    int32_t Kind;
    bool Embedded;
    std::string LinkedFile;
    TBytes Content;
  };
  // Uses a data set of its own, so the values come from the table and not from the buffers of
  // dataSet_. It therefore shows an edit only after Post.
  TStored Stored() {
    TTable fresh;
    fresh.SetDatabaseName("Bilder");
    fresh.Open();
    platform::dataset::TField& field = fresh.FieldByName("Bild");
    nvx::dataset::TNvxBlobStream stream(field, platform::dataset::TBlobStreamMode::bmRead);
    TBytes content(static_cast<size_t>(stream.GetSize()));
    // An empty blob is not read, since the vector then has no memory to read into.
    if (!content.empty()) stream.ReadBuffer(content.data(), static_cast<int32_t>(content.size()));
    return {stream.MediaKind(), stream.Stored(), fresh.GetBlobLinkFileName(field), content};
  }

  // Members are destroyed in reverse order: the provider goes before the source, the data set and
  // the database it hangs on, and the folder goes after them. Keep this order when adding members.
  nvxtest::TempDir dir_;
  std::string folder_;
  nvx::dataset::TNvxDatabase database_;
  TTable dataSet_;
  platform::dataset::TDataSource source_;
  TNvxBlobProvider provider_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(BlobProviderTable, LoadedBlobsArePostedWithTheirTypeTag) {
  // Both passes write to the same record, so the second one also shows that the sound replaces the
  // bitmap together with its tag.
  for (const auto& [commands, kind] : {std::pair{kBitmapCommands, 1}, std::pair{kWaveCommands, 3}}) {
    SCOPED_TRACE(commands);
    const TBytes bytes = MadeByTools(commands);
    TBlobPicture picture;
    provider_.SetPicture(&picture);
    provider_.LoadFromStream(*StreamOf(bytes));
    // Loading puts the data set into edit state by itself; the blob reaches the table with the
    // Post below.
    EXPECT_EQ(dataSet_.State(), platform::dataset::TDataSetState::dsEdit);
    EXPECT_TRUE(provider_.Link().IsModified());
    dataSet_.Post();
    const TStored stored = Stored();
    EXPECT_EQ(stored.Kind, kind);
    EXPECT_TRUE(stored.Embedded);
    EXPECT_TRUE(stored.Content == bytes);
    // Post makes the provider read the field again, so the kind now comes from the stored value
    // and not from the loading.
    EXPECT_EQ(provider_.Kind(), kind) << "read again after the post";
    EXPECT_TRUE(provider_.IsEmbedded());
    // picture ends with this pass while provider_ lives on in the fixture, so it must be detached
    // first.
    provider_.SetPicture(nullptr);
  }
}

TEST_F(BlobProviderTable, ALoadedFileIsPostedAsALink) {
  std::filesystem::create_directories(folder_ + "/bilder");
  // The file lies below the database folder, which allows the link to be stored relative to it.
  const std::string file = folder_ + "/bilder/logo.bmp";
  const TBytes bytes = MadeByTools(kBitmapCommands);
  nvxtest::WriteAllBytes(file, bytes);
  TBlobPicture picture;
  provider_.SetPicture(&picture);
  provider_.LoadFromFile(file);
  // Loading from a file marks the blob as linked at once, whereas LoadFromStream embeds it.
  EXPECT_FALSE(provider_.IsEmbedded());
  ASSERT_NE(picture.Graphic, nullptr);
  dataSet_.Post();
  const TStored stored = Stored();
  EXPECT_FALSE(stored.Embedded);
  // The stored link has lost the database folder and uses a backslash, although the path was given
  // with slashes.
  EXPECT_EQ(stored.LinkedFile, "bilder\\logo.bmp");
  EXPECT_EQ(stored.Kind, 1);
  EXPECT_TRUE(stored.Content == bytes) << "the file's bytes, read through the link";
  EXPECT_EQ(provider_.LinkedFile(), "bilder\\logo.bmp") << "read again after the post";
  EXPECT_EQ(picture.Graphic->Width(), 30);
}

TEST_F(BlobProviderTable, AFileThatCannotBeReadIsRefusedAndLeavesTheRecord) {
  EXPECT_THROW(provider_.LoadFromFile(folder_ + "/fehlt.bmp"), platform::EInOutError);
  EXPECT_THROW(provider_.LoadFromFile(folder_), platform::EInOutError) << "a folder";
  // Still browsing: a failed load must not leave the record in edit state, where a later Post
  // would write it.
  EXPECT_EQ(dataSet_.State(), platform::dataset::TDataSetState::dsBrowse);
}

} // namespace nvxextcompstest
