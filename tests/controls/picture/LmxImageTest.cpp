// The image control over a real table's blob column: sounds and pictures
// made by outside tools, the popup menu's rules, the clipboard, the language's
// "FileName", the show modes of the element, and bytes that are no picture.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "controls/core/LmxLanguage.h"
#include "controls/picture/LmxControlsImage.h"
#include "forms/model/LmxMask.h"
#include "platform/SoundSink.h"
#include "platform/WaveFile.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "foundation/hvUtils.h"
#include "tests/support/TempDir.h"

using namespace controls;
using Command = TLmxImageCommand;

namespace {

// Name is relative to the blobs folder of the test data.
std::string BlobPath(const std::string& Name) { return nvxtest::TestDataPath("blobs/" + Name); }

// Reads the whole file unchanged. A file that cannot be opened gives an empty vector and no error,
// so a wrong name shows up only in the checks that follow.
std::vector<uint8_t> BlobFixture(const std::string& Name) {
  std::ifstream file(BlobPath(Name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// SubKind is 1 here, where the picture button's element has 2. ShowMode is the number as stored in
// the form, not the control's enum.
std::unique_ptr<nvx::forms::TLmxPictureField> PictureField(int16_t ShowMode = 0) {
  auto field = std::make_unique<nvx::forms::TLmxPictureField>();
  field->Name = "Foto";
  field->ColumnName = "Bild";
  field->SubKind = 1;
  field->ShowMode = ShowMode;
  field->AllowExport = 1;
  return field;
}

class LmxImageTest : public controls::test::FormTableTest {
protected:
  // The sound sink is global to the process. Resetting it here keeps the recording sink of one
  // test from receiving the sounds of the next.
  ~LmxImageTest() override { platform::SetSoundSink(nullptr); }

  // A bound image on the first record, as the factory makes it.
  TLmxImage& BoundImage() {
    // Each call makes a new control, so a caller sees what the record holds and not what an
    // earlier control still has in memory. The vector stores pointers, so references returned
    // before stay valid when it grows.
    images_.push_back(std::make_unique<TLmxImage>(&page));
    TLmxImage& image = *images_.back();
    image.SetDataSource(&source);
    image.ReadProperties(*PictureField());
    image.Provider().Reload();
    return image;
  }
  // Writes member 16, "FileName", the way a script does, and returns the result code. Each byte of
  // the path becomes one UTF-16 unit, which is right for ASCII paths.
  int16_t WriteFileName(TLmxImage& Image, const std::string& Path) {
    TLmxMemberCall call;
    call.Input = std::u16string(Path.begin(), Path.end());
    // Starts at a value that no test expects, so a call that never sets the result cannot pass for
    // the success code 0.
    int16_t result = 99;
    Image.EasyDispatch(kLmxWrite, 16, result, call);
    return result;
  }
  // Stores the file's bytes as they are and posts the record.
  void Store(const std::string& File) {
    const std::vector<uint8_t> bytes = BlobFixture(File);
    ThvMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
    // The control made here only carries the bytes into the record. Tests call BoundImage again
    // afterwards to read them back.
    BoundImage().Provider().LoadFromStream(stream);
    table->Post();
  }

  // Must stay declared before images_. Members are destroyed in reverse order, so the images go
  // first and take themselves off the page; the other way round the page would delete its children
  // and the unique_ptrs would delete them again.
  QWidget page;

private:
  std::vector<std::unique_ptr<TLmxImage>> images_;
};

} // namespace

TEST_F(LmxImageTest, WaveFromSoxPlaysItsSamplesAndCopiesItsBytes) {
  // Shared with the platform layer, so the test can still read the recorded sounds after playing.
  auto sink = std::make_shared<platform::RecordingSoundSink>();
  platform::SetSoundSink(sink);
  Store("tone.wav");
  TLmxImage& image = BoundImage();
  EXPECT_EQ(image.Provider().Kind(), 3);
  // The enabled state of the actions is worked out by this call, so it has to come before
  // isEnabled() is asked.
  image.UpdateCommands();
  ASSERT_TRUE(image.CommandAction(Command::Play)->isEnabled());
  image.RunCommand(Command::Play);
  platform::PcmSound expected;
  // The expected samples come from parsing the same file directly, so the check compares the
  // control's path through the database with the plain file.
  ASSERT_TRUE(platform::ParseWave(BlobFixture("tone.wav"), expected));
  ASSERT_EQ(sink->Played.size(), 1u);
  EXPECT_EQ(sink->Played[0].Samples, expected.Samples);
  EXPECT_EQ(sink->Played[0].SampleRate, 8000u);

  image.RunCommand(Command::Copy);
  const QByteArray copied = QApplication::clipboard()->mimeData()->data(u"audio/wav"_qs);
  const std::vector<uint8_t> file = BlobFixture("tone.wav");
  // The clipboard must hold the complete file, header included, and not just the samples.
  EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()), file);
}

// Stores one file after the other in the same record. Wave data is kind 3, the bitmap 1, the GIF 5
// and plain text 0, and only kind 3 enables Play.
TEST_F(LmxImageTest, PlayIsOnlyForWaveData) {
  struct PlayCase {
    const char* File;
    uint8_t Kind;
    bool Play;
  };
  for (const PlayCase& c : {PlayCase{"tone.wav", 3, true}, PlayCase{"thirds.bmp", 1, false},
                            PlayCase{"thirds.gif", 5, false}, PlayCase{"linefeed.txt", 0, false}}) {
    Store(c.File);
    TLmxImage& image = BoundImage();
    image.UpdateCommands();
    EXPECT_EQ(image.Provider().Kind(), c.Kind) << c.File;
    EXPECT_EQ(image.CommandAction(Command::Play)->isEnabled(), c.Play) << c.File;
  }
}

TEST_F(LmxImageTest, PastedBitmapIsStoredAndDecodesToItsSize) {
  QImage bitmap(30, 10, QImage::Format_RGB32);
  bitmap.fill(Qt::green);
  QApplication::clipboard()->setImage(bitmap);
  TLmxImage& image = BoundImage();
  image.RunCommand(Command::Paste);
  table->Post();
  // A second control reads the posted record, so the size below comes from the stored bytes and
  // not from the image the first control pasted.
  TLmxImage& reread = BoundImage();
  EXPECT_EQ(reread.Provider().Kind(), 1);
  ASSERT_NE(reread.Graphic(), nullptr);
  EXPECT_EQ(reread.Graphic()->Width(), 30);
  EXPECT_EQ(reread.Graphic()->Height(), 10);
}

// Moving from a record with a picture to one without repaints the control:
// it must not go on showing the picture of the record before.
TEST_F(LmxImageTest, ARecordWithoutAPictureRepaintsTheControlEmpty) {
  QImage bitmap(30, 10, QImage::Format_RGB32);
  bitmap.fill(Qt::green);
  QApplication::clipboard()->setImage(bitmap);
  BoundImage().RunCommand(Command::Paste);
  table->Post();
  // The second record gets a text but nothing in "Bild". First() then goes back to the record with
  // the picture, so that Next() below makes the move under test.
  table->Append();
  table->FieldByName("Stufe").SetAsString("ohne Bild");
  table->Post();
  table->First();
  TLmxImage& image = BoundImage();
  ASSERT_NE(image.Graphic(), nullptr);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // Handles the paints still waiting from showing the page, before the counter is installed.
  // Otherwise one of them could be counted and hide a missing repaint.
  QApplication::processEvents();

  struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
      Paints += Event->type() == QEvent::Paint ? 1 : 0;
      // False lets the event go on to the control, so it still paints as usual.
      return false;
    }
  } counter;
  image.installEventFilter(&counter);
  table->Next();
  // Confirms that the move reached the second record; at the end of the table the empty picture
  // would say nothing.
  ASSERT_FALSE(table->Eof());
  EXPECT_EQ(image.Graphic(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&counter] { return counter.Paints > 0; })) << "the picture before stays on the screen";
  // The image belongs to the fixture and outlives the counter, which is a local object.
  image.removeEventFilter(&counter);
}

// A successful write returns 0 and stores the file, here a GIF of kind 5. A failed one returns
// kLmxImageLoadFailed and must leave the column's bytes exactly as they were.
TEST_F(LmxImageTest, FileNameWriteStoresTheFileOrKeepsTheColumn) {
  ASSERT_EQ(WriteFileName(BoundImage(), BlobPath("thirds.gif")), 0);
  table->Post();
  EXPECT_EQ(BoundImage().Provider().Kind(), 5);
  const std::vector<uint8_t> stored = StoredBlob("Bild");
  ASSERT_FALSE(stored.empty());
  // The first path names a file that was never created; the other two exist but hold no usable
  // picture.
  for (const std::string& path : {dir.File("fehlt.gif"), BlobPath("random-tagged.bmp"), BlobPath("truncated.jpg")}) {
    TLmxImage& image = BoundImage();
    EXPECT_EQ(WriteFileName(image, path), kLmxImageLoadFailed) << path;
    // If the failed write left the record in edit, posting it brings a wrongly changed column into
    // the table, where the comparison below can see it.
    if (table->State() != platform::dataset::TDataSetState::dsBrowse) table->Post();
    EXPECT_EQ(StoredBlob("Bild"), stored) << path;
  }
}

// Each row sets two switches for a record that holds a GIF. Without AutoEdit the items that change
// the column are off: Cut, Paste, Delete and Load. Without AllowExport those that take the picture
// out are off: Cut, Copy and Save. Cut does both, so either switch disables it.
TEST_F(LmxImageTest, MenuRules) {
  Store("thirds.gif");
  struct MenuCase {
    bool AutoEdit;
    bool AllowExport;
    // The position in this list is cast to TLmxImageCommand below, so the entries must follow the
    // order of that enum. A command inserted in the middle shifts all the expectations after it.
    std::vector<bool> Enabled; // Cut Copy Paste Delete Load Save Info Play Stretch
  };
  for (const MenuCase& c : {MenuCase{true, true, {true, true, true, true, true, true, true, false, true}},
                            MenuCase{false, true, {false, true, false, false, false, true, true, false, true}},
                            MenuCase{true, false, {false, false, true, true, true, false, true, false, true}}}) {
    // AutoEdit belongs to the data source, AllowExport to the single control.
    source.SetAutoEdit(c.AutoEdit);
    TLmxImage& image = BoundImage();
    image.SetAllowExport(c.AllowExport);
    EXPECT_TRUE(image.MenuAttached());
    image.UpdateCommands();
    for (size_t i = 0; i < c.Enabled.size(); ++i) {
      EXPECT_EQ(image.CommandAction(static_cast<Command>(i))->isEnabled(), c.Enabled[i])
          << "item " << i << " AutoEdit " << c.AutoEdit << " AllowExport " << c.AllowExport;
    }
  }
  // Set again so that the part below does not depend on which row comes last in the table above.
  source.SetAutoEdit(true);
  TLmxImage& image = BoundImage();
  // Running Stretch once switches it on. The check mark is read only after UpdateCommands has
  // brought the action up to date.
  image.RunCommand(Command::Stretch);
  image.UpdateCommands();
  EXPECT_TRUE(image.CommandAction(Command::Stretch)->isChecked());

  int made = 0;
  // Stands in for the real information window with an empty widget and counts how often one is
  // asked for.
  image.InfoWindowMaker = [&made](forms::TNvxBlobProvider&, platform::dataset::TDataSource*) {
    ++made;
    return std::make_unique<QWidget>();
  };
  image.RunCommand(Command::Info);
  image.RunCommand(Command::Info);
  EXPECT_EQ(made, 1) << "the information window is made once";
  EXPECT_TRUE(image.InfoWindow()->isVisible());
}

// Stored 1 and 2 both read as stretched, and stretched is written as 2. A form that held 1
// therefore changes to 2 when it is saved, while 0 stays 0.
TEST_F(LmxImageTest, ShowModesOfTheElement) {
  struct ShowCase {
    int16_t Stored;
    TImageShowMode Read;
    int16_t Written;
  };
  for (const ShowCase& c : {ShowCase{0, TImageShowMode::ismNormal, 0}, ShowCase{1, TImageShowMode::ismStretch, 2},
                            ShowCase{2, TImageShowMode::ismStretch, 2}}) {
    // A new control for each case, so that no mode is left over from the case before.
    TLmxImage image(&page);
    image.ReadProperties(*PictureField(c.Stored));
    EXPECT_EQ(image.ShowMode(), c.Read) << c.Stored;
    auto written = image.CreateElement();
    image.WriteProperties(*written);
    const auto& field = dynamic_cast<const nvx::forms::TLmxPictureField&>(*written);
    EXPECT_EQ(field.ShowMode, c.Written) << c.Stored;
    EXPECT_EQ(field.OnChange.Kind, nvx::forms::atNone) << "an empty action is written with kind 0";
  }
  TLmxImage image(&page);
  // Proportional is accepted but reads back as stretched.
  image.SetShowMode(TImageShowMode::ismProportional);
  EXPECT_EQ(image.ShowMode(), TImageShowMode::ismStretch);
}

// A picture comes either from a file or from a column. Setting one source clears the other, and
// the popup menu is attached only while a column is bound.
TEST_F(LmxImageTest, FileNameAndDataFieldExcludeEachOther) {
  TLmxImage& image = BoundImage();
  ASSERT_TRUE(image.MenuAttached());
  image.SetFileName(BlobPath("thirds.gif"));
  EXPECT_EQ(image.GetDataField(), "");
  EXPECT_FALSE(image.MenuAttached());

  // With no data field the write loads the file into the control itself, which gives the picture
  // that SetDataField must then drop.
  ASSERT_EQ(WriteFileName(image, BlobPath("thirds.gif")), 0);
  ASSERT_NE(image.Graphic(), nullptr);
  image.SetDataField("Bild");
  EXPECT_EQ(image.FileName(), "");
  EXPECT_EQ(image.Graphic(), nullptr);
  EXPECT_TRUE(image.MenuAttached());
}

// The same three files go through each way a picture can arrive: a blob, a linked logo and a write
// from the language. The blob and the write end in an empty picture with a message, only the logo
// throws.
TEST_F(LmxImageTest, BytesThatAreNoPictureShowAMessage) {
  for (const char* file : {"truncated.jpg", "huge-declared.gif", "random-tagged.bmp"}) {
    SCOPED_TRACE(file);
    // In a blob: kept as they are, shown as no picture with a message.
    Store(file);
    TLmxImage& bound = BoundImage();
    EXPECT_EQ(bound.Graphic(), nullptr);
    EXPECT_FALSE(bound.Message().isEmpty());
    bound.grab(); // paints the message

    // A linked logo that exists but is no picture: the form reports it.
    nvx::forms::TLmxLogoField logo;
    logo.Name = "Logo";
    logo.FileName = BlobPath(file);
    TLmxImage unbound(&page);
    try {
      unbound.ReadProperties(logo);
      // Reached only if nothing was thrown. It records a failure without leaving the loop, so the
      // remaining checks and files still run.
      ADD_FAILURE() << "no error";
    } catch (const ELmxImage& Error) {
      // rfind with start position 0 can match only at the beginning, so this asks whether the
      // message starts with the text and leaves the reason after the line break open.
      EXPECT_EQ(std::string(Error.what()).rfind("Bild " + logo.FileName + " kann nicht geladen werden.\r\n", 0), 0u)
          << Error.what();
    }
    // The language's write: an empty picture, a message and -37.
    EXPECT_EQ(WriteFileName(unbound, BlobPath(file)), kLmxImageLoadFailed);
    EXPECT_EQ(unbound.Graphic(), nullptr);
    EXPECT_FALSE(unbound.Message().isEmpty());
  }
}

TEST_F(LmxImageTest, LogoLinkedByARelativeNameOfOtherCase) {
  nvx::forms::TLmxLogoField logo;
  logo.Name = "Logo";
  logo.FileName = "..\\blobs\\THIRDS.GIF"; // as a form written elsewhere keeps it
  TLmxImage image(&page);
  // The relative name is resolved from this folder: ".." leads from tools to its parent, then
  // blobs and the file follow. For that the backslashes must count as separators and THIRDS.GIF
  // must match thirds.gif, even where file names are case-sensitive.
  image.SetFormFolder(nvxtest::TestDataPath("tools"));
  image.ReadProperties(logo);
  ASSERT_NE(image.Graphic(), nullptr);
  EXPECT_EQ(image.Graphic()->Width(), 30);

  logo.FileName = "fehlt.gif"; // a missing file is no error: the picture stays empty
  image.ReadProperties(logo);
  EXPECT_EQ(image.Graphic(), nullptr);
  // The name is kept although there is no such file, so the link is not lost when the form is
  // written again.
  EXPECT_EQ(image.FileName(), "fehlt.gif");
}
