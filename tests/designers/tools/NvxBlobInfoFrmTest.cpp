// The blob information window over pictures written by outside tools
// (ImageMagick, netpbm) and stored as blobs of a real table: the kind the
// blob gets, the size it decodes to, and the rows "Typ", "Quelle", "Größe".
#include <QAction>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "designers/tools/NvxBlobInfoFrm.h"
#include "forms/picture/NvxExtComps.h"
#include "foundation/hvUtils.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "tests/support/TempDir.h"

using designers::TNvxBlobInfoForm;

namespace {

// Binary mode keeps line ends as they are in the file. A file that can't be opened gives an empty
// vector, not an error.
std::vector<uint8_t> BlobFixture(const std::string& Name) {
  std::ifstream file(nvxtest::TestDataPath("blobs/" + Name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class NvxBlobInfoFrmTest : public controls::test::FormTableTest {
protected:
  // Stores Bytes in the field "Bild" of the current record, the way a control does: the provider
  // is tied to picture, source and field, loads the stream, and Post writes the record. The
  // provider ends with the method, so a test has to read the blob back through its own.
  void StoreBlob(const std::vector<uint8_t>& Bytes) {
    forms::TNvxBlobProvider writer;
    forms::TBlobPicture picture;
    writer.SetPicture(&picture);
    writer.SetDataSource(&source);
    writer.SetFieldName("Bild");
    ThvMemoryStream stream;
    stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    stream.SetPosition(0);
    writer.LoadFromStream(stream);
    table->Post();
  }
};

} // namespace

TEST_F(NvxBlobInfoFrmTest, PicturesOfOutsideToolsGetTheirKindSizeAndRows) {
  struct PictureCase {
    const char* File;
    uint8_t Kind;
    const char* Extension;
    const char16_t* Type; // the recognising rule's name
  };
  // StoreBlob appends no record, so the cases follow one another in the same field and the kind
  // must change with the contents.
  for (const PictureCase& c : {PictureCase{"thirds.gif", 5, "gif", u"Compuserve "},
                               PictureCase{"thirds.jpg", 6, "jpg", u"JPEG"},
                               PictureCase{"thirds.bmp", 1, "bmp", u"Windows Bitmap"},
                               PictureCase{"thirds.pcx", 2, "pcx", u"PCX"}}) {
    SCOPED_TRACE(c.File);
    const std::vector<uint8_t> bytes = BlobFixture(c.File);
    ASSERT_FALSE(bytes.empty());
    StoreBlob(bytes);

    // A fresh provider on the stored record, as an image control has.
    forms::TNvxBlobProvider provider;
    forms::TBlobPicture picture;
    provider.SetPicture(&picture);
    provider.SetFieldName("Bild");
    provider.SetDataSource(&source);
    provider.Reload();
    EXPECT_EQ(provider.Kind(), c.Kind);
    EXPECT_EQ(provider.Extension(), c.Extension);
    ASSERT_NE(picture.Graphic, nullptr);
    // A placeholder would mean that the picture was recognised but not decoded; the size of 30 by
    // 10 is common to the four files.
    EXPECT_FALSE(picture.Graphic->IsPlaceholder());
    EXPECT_EQ(picture.Graphic->Width(), 30);
    EXPECT_EQ(picture.Graphic->Height(), 10);

    TNvxBlobInfoForm info;
    info.SetBlobProvider(&provider);
    EXPECT_EQ(info.windowTitle(), u"Bild"_qs);
    EXPECT_EQ(info.Value(u"Typ"_qs), QString::fromUtf16(c.Type));
    EXPECT_EQ(info.Value(u"Quelle"_qs), u"Eingebettet"_qs);
    // The row gives the length of the stored file, not that of the decoded picture.
    EXPECT_EQ(info.Value(u"Größe"_qs), u"%1 Byte"_qs.arg(bytes.size()));
  }
}

// A PCX file starts with the byte 0x0A, which is also the line feed. That byte alone must not make
// a text a picture: the kind stays 0 and the type row empty.
TEST_F(NvxBlobInfoFrmTest, TextStartingWithALineFeedIsNoPcx) {
  StoreBlob(BlobFixture("linefeed.txt"));
  forms::TNvxBlobProvider provider;
  forms::TBlobPicture picture;
  provider.SetPicture(&picture);
  provider.SetFieldName("Bild");
  provider.SetDataSource(&source);
  provider.Reload();
  EXPECT_EQ(provider.Kind(), 0);
  TNvxBlobInfoForm info;
  info.SetBlobProvider(&provider);
  EXPECT_EQ(info.Value(u"Typ"_qs), QString());
}

TEST_F(NvxBlobInfoFrmTest, RecordChangeRefreshesBeforeTheWindowsOwnHandler) {
  StoreBlob(BlobFixture("thirds.gif"));
  table->Append(); // a second record without a blob
  table->Post();
  table->First();
  forms::TNvxBlobProvider provider;
  forms::TBlobPicture picture;
  provider.SetPicture(&picture);
  provider.SetFieldName("Bild");
  provider.SetDataSource(&source);
  provider.Reload();

  // The start value tells a handler that was not called from one that saw an empty row.
  QString sizeSeenByOwnHandler = u"<not called>"_qs;
  auto info = std::make_unique<TNvxBlobInfoForm>();
  // The handler looks at info when it runs, because it is called again after the window is
  // destroyed. It must be set before HookDataSource, which puts the window's refresh in front of
  // the handler it finds.
  source.OnDataChange = [&](platform::dataset::TDataSource&, platform::dataset::TField*) {
    sizeSeenByOwnHandler = info != nullptr ? info->Value(u"Größe"_qs) : u"<window gone>"_qs;
  };
  info->SetBlobProvider(&provider);
  info->HookDataSource(&source);
  EXPECT_FALSE(info->Value(u"Größe"_qs).isEmpty());
  // Moving to the record without a blob raises the data change: the window empties its rows first,
  // then the handler reads the size. In the opposite order it would still see the size of the
  // first picture.
  table->Next();
  EXPECT_EQ(info->Value(u"Größe"_qs), QString()) << "an empty blob has no size";
  EXPECT_EQ(sizeSeenByOwnHandler, QString()) << "the window was refreshed first";

  info.reset(); // gives the handler back
  sizeSeenByOwnHandler = u"<not called>"_qs;
  table->First();
  EXPECT_EQ(sizeSeenByOwnHandler, u"<window gone>"_qs) << "the own handler is back, on its own";
}

TEST(NvxBlobInfoForm, StayOnTopItem) {
  TNvxBlobInfoForm info;
  EXPECT_EQ(info.windowTitle(), u"Blob Info"_qs);
  EXPECT_TRUE(info.StaysOnTop());
  EXPECT_FALSE(info.MenuItemStayOnTop->isChecked());
  // The first click only adds the mark; from then on the mark is the state.
  info.MenuItemStayOnTop->trigger();
  EXPECT_TRUE(info.MenuItemStayOnTop->isChecked());
  EXPECT_TRUE(info.StaysOnTop());
  // Now the item is checked, so this click takes away both the mark and the staying on top.
  info.MenuItemStayOnTop->trigger();
  EXPECT_FALSE(info.MenuItemStayOnTop->isChecked());
  EXPECT_FALSE(info.StaysOnTop());
  EXPECT_EQ(info.Value(u"Typ"_qs), QString()) << "no provider: empty rows";
}
