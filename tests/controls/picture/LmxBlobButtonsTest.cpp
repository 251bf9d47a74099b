// The picture and memo buttons over a real table: their elements, the one
// window each opens (at the place the last one was closed), and a data
// window freed while a button's window is open.
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsImage.h"
#include "forms/model/LmxMask.h"
#include "foundation/hvUtils.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "tests/support/TempDir.h"

using namespace controls;

namespace {

// Exercises a picture button and a memo button, each of which opens one window over its column and
// remembers where that window was when it closed. The helpers build the elements that
// ReadProperties takes, and the fixture stores a picture for the windows to show. From there a
// test clicks or calls OpenWindow and asks Window(), which is null again once the window has
// closed. The picture button creates its window itself; the memo button opens none until
// MemoWindowMaker is set.
std::unique_ptr<nvx::forms::TLmxPictureField> ButtonField() {
  auto field = std::make_unique<nvx::forms::TLmxPictureField>();
  field->Name = "FotoKnopf";
  field->ColumnName = "Bild";
  field->SubKind = 2;
  field->PictureText = "Foto zeigen";
  field->AllowExport = 0;
  return field;
}

class LmxBlobButtonsTest : public controls::test::FormTableTest {
protected:
  void SetUp() override {
    // The base class has to run first, because the table and data source used below come from it.
    FormTableTest::SetUp();
    std::ifstream file(nvxtest::TestDataPath("blobs/thirds.gif"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ThvMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the stream at its end; without the rewind the load would start behind the
    // picture's bytes.
    stream.SetPosition(0);
    // An image control bound to the column does the writing: the load puts the picture into the
    // current record, and Post stores it.
    TLmxImage writer;
    writer.SetDataSource(&source);
    writer.SetDataField("Bild");
    writer.Provider().LoadFromStream(stream);
    table->Post();
  }
};

} // namespace

TEST_F(LmxBlobButtonsTest, ElementAndInspector) {
  QWidget page;
  TLmxDBImageButton button(&page);
  button.SetDataSource(&source);
  button.ReadProperties(*ButtonField());
  EXPECT_EQ(button.text(), u"Foto zeigen"_qs);
  EXPECT_FALSE(button.AllowExport());
  EXPECT_EQ(button.GetQualifiedFieldName(), "Auswahl.Bild");
  EXPECT_EQ(button.GetValuesList(u"DataField"_qs), QStringList{u"Bild"_qs}) << "blob columns only";
  EXPECT_FALSE(button.Filter(u"Glyph"_qs));
  EXPECT_FALSE(button.Filter(u"OnClickAction"_qs));
  EXPECT_TRUE(button.Filter(u"AllowExport"_qs));

  // The way back: the button makes an empty element of its own class and fills it, and the values
  // must match those of ButtonField. The cast to a reference throws if the class is wrong.
  auto written = button.CreateElement();
  button.WriteProperties(*written);
  const auto& field = dynamic_cast<const nvx::forms::TLmxPictureField&>(*written);
  EXPECT_EQ(field.SubKind, 2);
  EXPECT_EQ(field.PictureText, "Foto zeigen");
  EXPECT_EQ(field.ColumnName, "Bild");
  EXPECT_EQ(field.AllowExport, 0);
}

TEST_F(LmxBlobButtonsTest, OneWindowThatReopensWhereItWasClosed) {
  QWidget page;
  TLmxDBImageButton button(&page);
  button.SetDataSource(&source);
  button.ReadProperties(*ButtonField());
  QTest::mouseClick(&button, Qt::LeftButton);
  TLmxImageWindow* first = button.Window();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Image().Graphic(), nullptr) << "the column's picture";
  EXPECT_EQ(first->Image().Graphic()->Width(), 30);
  EXPECT_FALSE(first->Image().AllowExport());
  EXPECT_EQ(first->windowTitle(), u"Bild"_qs);

  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.Window(), first) << "a click while it is open only brings it forward";

  const QRect moved(140, 90, 320, 200);
  first->setGeometry(moved);
  // The bounds are recorded on closing, so the window is moved before this call. Afterwards first
  // must not be used; the test asks the button again.
  first->close(); // frees itself
  EXPECT_EQ(button.Window(), nullptr);
  EXPECT_EQ(button.RememberedBounds(), moved);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_NE(button.Window(), nullptr);
  EXPECT_EQ(button.Window()->geometry(), moved);
}

TEST_F(LmxBlobButtonsTest, DataWindowFreedWhileTheWindowIsOpen) {
  auto page = std::make_unique<QWidget>();
  // The page owns the button as its Qt parent, so there is no delete for it here.
  auto* button = new TLmxDBImageButton(page.get());
  button->SetDataSource(&source);
  button->ReadProperties(*ButtonField());
  button->OpenWindow();
  // A QPointer turns null when its object is destroyed, which lets the test check the window after
  // the page has gone; a plain pointer would just dangle.
  QPointer<TLmxImageWindow> window = button->Window();
  ASSERT_NE(window, nullptr);
  page.reset(); // the button and its window go; nothing calls a freed button
  EXPECT_EQ(window, nullptr);
}

namespace {

std::unique_ptr<nvx::forms::TLmxMemoField> MemoButtonField(uint8_t PlainText) {
  auto field = std::make_unique<nvx::forms::TLmxMemoField>();
  field->Name = "NotizKnopf";
  field->ColumnName = "Stufe";
  field->SubKind = 2;
  field->MemoText = "Notiz";
  field->PlainText = PlainText;
  return field;
}

// What the data window's maker gives: a window over the button's column.
QWidget* FakeMemoWindow(TLmxDBMemoButton& Button, QWidget* Parent) {
  auto* window = new QTextEdit(Parent);
  // Makes the widget a window of its own although it has a parent, which still frees it.
  window->setWindowFlag(Qt::Window);
  window->setAcceptRichText(Button.Formatting());
  return window;
}

} // namespace

TEST_F(LmxBlobButtonsTest, MemoButtonFormattingIsTheOppositeOfPlainText) {
  QWidget page;
  for (uint8_t plain : {uint8_t{1}, uint8_t{0}}) {
    TLmxDBMemoButton button(&page);
    button.ReadProperties(*MemoButtonField(plain));
    // The flag is inverted on reading and again on writing: PlainText 1 gives Formatting false and
    // is written back as 1.
    EXPECT_EQ(button.Formatting(), plain == 0);
    EXPECT_EQ(button.text(), u"Notiz"_qs);
    auto written = button.CreateElement();
    button.WriteProperties(*written);
    const auto& field = dynamic_cast<const nvx::forms::TLmxMemoField&>(*written);
    EXPECT_EQ(field.PlainText, plain);
    EXPECT_EQ(field.SubKind, 2);
    EXPECT_EQ(field.MemoText, "Notiz");
  }
}

TEST_F(LmxBlobButtonsTest, MemoButtonWindowReopensWhereItWasClosed) {
  QWidget page;
  TLmxDBMemoButton button(&page);
  button.SetDataSource(&source);
  button.ReadProperties(*MemoButtonField(1));
  EXPECT_TRUE(button.GetValuesList(u"DataField"_qs).isEmpty()) << "the table has no memo column";
  button.OpenWindow();
  // Opening without a maker does nothing and leaves the button usable, as the clicks below show.
  EXPECT_EQ(button.Window(), nullptr) << "no window without a maker";

  button.MemoWindowMaker = FakeMemoWindow;
  QTest::mouseClick(&button, Qt::LeftButton);
  QWidget* first = button.Window();
  ASSERT_NE(first, nullptr);
  // The maker sets no title, so this one comes from the button, which takes the column's name.
  EXPECT_EQ(first->windowTitle(), u"Stufe"_qs);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.Window(), first) << "a click while it is open only brings it forward";
  const QRect moved(60, 70, 300, 180);
  first->setGeometry(moved);
  first->close();
  EXPECT_EQ(button.Window(), nullptr);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_NE(button.Window(), nullptr);
  EXPECT_EQ(button.Window()->geometry(), moved);
}

TEST_F(LmxBlobButtonsTest, DataWindowFreedWhileTheMemoWindowIsOpen) {
  auto page = std::make_unique<QWidget>();
  auto* button = new TLmxDBMemoButton(page.get());
  button->MemoWindowMaker = FakeMemoWindow;
  // No data source is set: the memo button opens its window without one.
  button->ReadProperties(*MemoButtonField(1));
  button->OpenWindow();
  QPointer<QWidget> window = button->Window();
  ASSERT_NE(window, nullptr);
  page.reset();
  EXPECT_EQ(window, nullptr);
}
