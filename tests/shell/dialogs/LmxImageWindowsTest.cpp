// The picture windows over a table of pictures and notes: stepping through
// the records' pictures full screen with and without "Wiederholen", the
// layout of small and large pictures, closing by any key during a slide
// show, the placeholder for damaged picture bytes, and the memo editor that
// leaves its text in the record when Ctrl+F4 closes it.

#include "shell/dialogs/LmxImageWindows.h"

#include <gtest/gtest.h>

#include <memory>

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DataSource.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using nvx::dataset::TNvxDataType;

// The picture is written as a BMP file into memory. Width and height are free because the tests
// recognise a picture by its size, not by its colour.
std::string BitmapBytes(int Width, int Height) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// A bitmap whose header claims a picture of 100000 x 100000 pixels.
std::string DamagedBitmapBytes() {
  std::string bytes = BitmapBytes(20, 20);
  // In a BMP file the width is stored at byte 18 and the height at byte 22, four bytes each,
  // lowest first. A0 86 01 00 is 0x000186A0 = 100000; the fourth byte is already zero because the
  // true size is 20. The pixel data stays that of the small picture.
  for (size_t at : {18U, 22U}) {
    bytes[at] = static_cast<char>(0xA0);
    bytes[at + 1] = static_cast<char>(0x86);
    bytes[at + 2] = 0x01;
  }
  return bytes;
}

// Bilder (Name, Bild as blob, Notiz as memo) in a folder database, with
// the records of Rows, open, with a data source.
class PictureTableTest : public ::testing::Test {
protected:
  // Picture is a std::string because the bytes contain zeros, at which a C string would end. An
  // empty one leaves the blob field unset.
  struct TRow {
    const char* Name;
    std::string Picture;
    const char* Note;
  };

  // savedManager_ is declared before database_ and table_ here, so the new page manager is in
  // place before those two are constructed.
  PictureTableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // The data source lets go of the table first, so what is attached to the source does not have to
  // follow the closing. Members of a derived fixture, such as the full-screen window, are already
  // gone by then.
  ~PictureTableTest() override {
    source_.SetDataSet(nullptr);
    table_.Close();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Each test calls this once, before it attaches a window: it creates the database and the table
  // anew and leaves the cursor on the first of Rows.
  void Fill(const std::vector<TRow>& Rows) {
    database_.SetDatabaseName("Bilder");
    database_.SetLocation(dir_.File("db"));
    database_.SetPrivateDir(dir_.File("private"));
    database_.CatalogueFlag = 1;
    database_.CatalogueKind = 1;
    database_.CreateDatabase();
    table_.SetDatabaseName("Bilder");
    table_.SetTableName("Bilder");
    table_.SetTableLevel(5);
    table_.FieldDefsNvx().Add("Name", TNvxDataType::dtString, false, 20);
    table_.FieldDefsNvx().Add("Bild", TNvxDataType::dtBlob, false, 0);
    table_.FieldDefsNvx().Add("Notiz", TNvxDataType::dtMemo, false, 0);
    table_.CreateTable();
    table_.Open();
    for (const TRow& row : Rows) {
      table_.Append();
      table_.FieldByName("Name").SetAsString(row.Name);
      ThvMemoryStream picture;
      picture.Write(row.Picture.data(), static_cast<int32_t>(row.Picture.size()));
      // Writing leaves the position at the end of the stream, so it is rewound before the blob
      // field loads from it.
      picture.Seek(0, platform::SeekOrigin::Beginning);
      if (!row.Picture.empty()) static_cast<platform::dataset::TBlobField&>(table_.FieldByName("Bild")).LoadFromStream(picture);
      table_.FieldByName("Notiz").SetAsString(row.Note);
      table_.Post();
    }
    table_.First();
    // The source is connected last, so whoever listens to it starts on the first record and sees
    // nothing of the appending.
    source_.SetDataSet(&table_);
  }

  std::string CurrentName() { return table_.FieldByName("Name").GetAsString(); }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable table_;
  platform::dataset::TDataSource source_;
};

// Three pictures told apart by their width, shown full screen.
class FullscreenTest : public PictureTableTest {
protected:
  void SetUp() override {
    Fill({{"eins", BitmapBytes(40, 30), ""}, {"zwei", BitmapBytes(4000, 100), ""}, {"drei", BitmapBytes(50, 20), ""}});
    picture_.SetDataSource(&source_);
    picture_.SetFieldName("Bild");
    window_.DataSet = &table_;
    // The window receives a function instead of a picture and can ask again after a move. picture_
    // is declared before window_ and therefore outlives it, which keeps the captured access valid.
    window_.SetPicture([this] { return picture_.Graphic(); });
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // -1 stands for no picture at all and cannot be mistaken for a real width.
  int ShownWidth() const { return window_.Image->Graphic() ? window_.Image->Graphic()->Width() : -1; }

  TLmxFieldPicture picture_;
  TLmxFullscreenImageForm window_;
};

TEST_F(FullscreenTest, StepsThroughThePicturesAndWrapsOnlyWithRepeat) {
  struct TCase {
    bool Loop;
    Qt::Key Start;
    Qt::Key Key;
    const char* Record;
    int Width;
  };
  // The start key sets the record, so no case depends on where the one before it ended. End and
  // then PageDown stays on "drei" without repeat and goes on to "eins" with it; PageUp from the
  // first record mirrors this.
  for (const TCase& c : {TCase{false, Qt::Key_End, Qt::Key_PageDown, "drei", 50},
                         TCase{true, Qt::Key_End, Qt::Key_PageDown, "eins", 40},
                         TCase{false, Qt::Key_Home, Qt::Key_PageUp, "eins", 40},
                         TCase{true, Qt::Key_Home, Qt::Key_PageUp, "drei", 50},
                         TCase{false, Qt::Key_Home, Qt::Key_PageDown, "zwei", 4000},
                         TCase{true, Qt::Key_End, Qt::Key_Home, "eins", 40}}) {
    SCOPED_TRACE(std::string(c.Loop ? "with" : "without") + " repeat, to " + c.Record);
    window_.ActionLoop->setChecked(c.Loop);
    QTest::keyClick(&window_, c.Start);
    QTest::keyClick(&window_, c.Key);
    EXPECT_EQ(CurrentName(), c.Record);
    EXPECT_EQ(ShownWidth(), c.Width) << "the picture follows the record";
    // Navigation keys must not count as the keys that close the window.
    EXPECT_TRUE(window_.isVisible());
  }
}

TEST_F(FullscreenTest, SmallPicturesAreCentredAsTheyAreLargeOnesShrinkToFit) {
  const QSize client = window_.Scroller->viewport()->size();
  // The layout checks hold just for a client area wider than the small pictures (40 and 50) and
  // narrower than the large one (4000), so this is made sure of first.
  ASSERT_GT(client.width(), 50);
  ASSERT_LT(client.width(), 4000);

  QTest::keyClick(&window_, Qt::Key_Home);
  EXPECT_EQ(window_.Image->size(), client) << "the image fills the client area";
  // The rectangle is relative to the image, which covers the whole client area. In an area of 1000
  // x 700 the 40 x 30 picture would start at (480, 335).
  EXPECT_EQ(window_.Image->PictureRect(), QRect(QPoint((client.width() - 40) / 2, (client.height() - 30) / 2), QSize(40, 30)));

  QTest::keyClick(&window_, Qt::Key_PageDown);
  const QRect large = window_.Image->PictureRect();
  EXPECT_EQ(large.width(), client.width());
  // 4000 x 100 is a ratio of 40 to 1, so the width limits the scaling: at a client width of 1000
  // the height becomes 25.
  EXPECT_EQ(large.height(), client.width() / 40) << "proportions kept";
  EXPECT_EQ(large.center().y(), QRect(QPoint(), client).center().y());

  window_.ActionAdjustSize->trigger(); // off: a large picture at its own size, scrolled
  EXPECT_FALSE(window_.AdjustSize());
  // Without the adjustment the image itself takes on the size of the picture and becomes wider
  // than the viewport that scrolls it.
  EXPECT_EQ(window_.Image->size(), QSize(4000, 100));
  EXPECT_EQ(window_.Image->PictureRect(), QRect(0, 0, 4000, 100));
  QTest::keyClick(&window_, Qt::Key_PageDown);
  EXPECT_EQ(window_.Image->PictureRect().size(), QSize(50, 20)) << "small ones stay as they are";
}

TEST_F(FullscreenTest, AnyLetterKeyClosesAndStopsTheSlideShow) {
  window_.ActionStartSlideShow->trigger();
  EXPECT_TRUE(window_.SlideShowRunning());
  EXPECT_EQ(window_.palette().color(QPalette::Window), QColor(Qt::black));
  // The step is called directly, so the test does not wait for a timer and knows exactly how many
  // steps were made.
  window_.SlideShowStep();
  EXPECT_EQ(CurrentName(), "zwei");
  EXPECT_TRUE(window_.SlideShowRunning()) << "runs on after a step";

  QTest::keyClick(&window_, Qt::Key_A);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_FALSE(window_.SlideShowRunning());
  // The black background belongs to the running show; closing has to give the old colour back, as
  // the same window can be opened again for a single picture.
  EXPECT_NE(window_.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(CurrentName(), "zwei") << "closing does not move";

  window_.show(); // shown again for the next use
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  // The click goes to the image, a child that covers the client area, and not to the window
  // itself.
  QTest::mouseClick(window_.Image, Qt::LeftButton);
  EXPECT_FALSE(window_.isVisible()) << "a click on the picture closes it too";
}

TEST_F(PictureTableTest, PictureEditorShowsThePlaceholderForDamagedBytes) {
  Fill({{"gut", BitmapBytes(30, 20), ""},
        {"kaputt", DamagedBitmapBytes(), ""},
        {"fremd", "kein Bild, nur Text", ""},
        {"leer", "", ""}});
  // Created on the heap because the editor deletes itself on closing. The QPointer turns null at
  // that moment, which is how the test can tell without touching freed memory.
  auto* editor = new TLmxImageEditorForm;
  QPointer<TLmxImageEditorForm> alive(editor);
  editor->SetDataSource(&source_);
  editor->SetDataField("Bild");
  struct TCase {
    const char* Record;
    bool Placeholder;
    int Width;
  };
  // A bitmap with an impossible size and bytes that are no picture both give the placeholder, 120
  // wide. An empty field is no error: it shows nothing, hence -1 and no placeholder.
  for (const TCase& c : {TCase{"gut", false, 30}, TCase{"kaputt", true, 120}, TCase{"fremd", true, 120},
                         TCase{"leer", false, -1}}) {
    SCOPED_TRACE(c.Record);
    EXPECT_EQ(CurrentName(), c.Record);
    EXPECT_EQ(editor->Picture().IsPlaceholder(), c.Placeholder);
    EXPECT_EQ(editor->Image->Graphic() ? editor->Image->Graphic()->Width() : -1, c.Width);
    // Moving the table is enough; the editor follows through the data source.
    table_.Next();
  }

  editor->show();
  int notified = 0;
  editor->OnCloseNotify = [&](TLmxImageEditorForm&, TLmxCloseAction& Action) {
    // The first notification changes the action to None and the editor stays open. The second
    // leaves the action as it was passed in, and the editor closes.
    if (++notified == 1) Action = TLmxCloseAction::None; // the opener keeps it once
  };
  QTest::keyClick(editor, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_TRUE(editor->isVisible());
  QTest::keyClick(editor, Qt::Key_F4, Qt::ControlModifier);
  // The deletion is only posted by the close, and no event loop runs here to carry it out, so the
  // posted deletions are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(alive.isNull()) << "freed on close";
}

TEST_F(PictureTableTest, MemoEditorClosedWithCtrlF4KeepsTheEditedTextInTheRecord) {
  Fill({{"erster", "", "alt"}, {"zweiter", "", "eins\r\nzwei"}});
  auto* editor = new TLmxMemoEditorForm;
  editor->SetDataSource(&source_);
  editor->SetDataField("Notiz");
  EXPECT_EQ(editor->Memo->toPlainText(), "alt");
  table_.Next();
  EXPECT_EQ(editor->Memo->toPlainText(), "eins\nzwei") << "follows the record, one line per line";
  // Back to the first record before typing, so the second one can prove at the end that the edit
  // did not reach it.
  table_.First();
  editor->show();
  bool notified = false;
  editor->OnCloseNotify = [&](TLmxMemoEditorForm&) {
    notified = true;
    // An opener may read the field in its notification, so the text must have been moved from the
    // editor into the record before this call.
    EXPECT_EQ(table_.FieldByName("Notiz").GetAsString(), "alt\r\nneu\tEnde") << "in the record before the notification";
  };
  editor->Memo->setFocus();
  // The caret moves behind "alt"; Return, "neu", Tab and "Ende" then give "alt\r\nneu\tEnde". The
  // tab has to arrive as a character and not move the focus.
  editor->Memo->moveCursor(QTextCursor::End);
  QTest::keyClick(editor->Memo, Qt::Key_Return);
  QTest::keyClicks(editor->Memo, "neu");
  QTest::keyClick(editor->Memo, Qt::Key_Tab);
  QTest::keyClicks(editor->Memo, "Ende");
  // The shortcut is sent to the memo, where the focus is while typing; it must close the editor
  // from there as well.
  QTest::keyClick(editor->Memo, Qt::Key_F4, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(notified);

  // Closing writes into the record without posting it. Whoever opened the editor still has to
  // Post, or the text is not stored.
  EXPECT_EQ(table_.State(), platform::dataset::TDataSetState::dsEdit) << "the record is being edited";
  table_.Post();
  // Closing and opening again makes the table read the stored record and puts the cursor back on
  // the first one.
  table_.Close();
  table_.Open();
  EXPECT_EQ(table_.FieldByName("Notiz").GetAsString(), "alt\r\nneu\tEnde");
  table_.Next();
  EXPECT_EQ(table_.FieldByName("Notiz").GetAsString(), "eins\r\nzwei") << "the other record untouched";
}

} // namespace
} // namespace shell::dialogs
