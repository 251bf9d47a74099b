// The picture button over a real table: its element, the one window it
// opens (at the place the last one was closed), and a data window freed
// while the button's window is open.
#include <QTest>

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

// The element a form file would hold for a picture button. Its AllowExport is a number, so the 0
// set here has to come back as false from the control, and as 0 again when the control is written
// out.
std::unique_ptr<nvx::forms::TLmxPictureField> ButtonField() {
  auto field = std::make_unique<nvx::forms::TLmxPictureField>();
  field->Name = "FotoKnopf";
  field->ColumnName = "Bild";
  field->SubKind = 2;
  field->PictureText = "Foto zeigen";
  field->AllowExport = 0;
  return field;
}

// Every test starts with a posted record whose "Bild" column holds thirds.gif, put there through a
// temporary TLmxImage. The buttons under test therefore meet stored data and share nothing with
// the control that wrote it.
class LmxImageButtonTest : public controls::test::FormTableTest {
protected:
  void SetUp() override {
    FormTableTest::SetUp();
    std::ifstream file(nvxtest::TestDataPath("blobs/thirds.gif"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ThvMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // After the write the position stands behind the last byte, so it goes back to 0 before the
    // stream is handed over for reading.
    stream.SetPosition(0);
    TLmxImage writer;
    writer.SetDataSource(&source);
    writer.SetDataField("Bild");
    writer.Provider().LoadFromStream(stream);
    table->Post();
  }
};

} // namespace

TEST_F(LmxImageButtonTest, ElementAndInspector) {
  QWidget page;
  TLmxDBImageButton button(&page);
  button.SetDataSource(&source);
  button.ReadProperties(*ButtonField());
  EXPECT_EQ(button.text(), u"Foto zeigen"_qs);
  EXPECT_FALSE(button.AllowExport());
  // The qualified name joins the table and the column with a dot.
  EXPECT_EQ(button.GetQualifiedFieldName(), "Auswahl.Bild");
  EXPECT_EQ(button.GetValuesList(u"DataField"_qs), QStringList{u"Bild"_qs}) << "blob columns only";
  EXPECT_FALSE(button.Filter(u"Glyph"_qs));
  EXPECT_FALSE(button.Filter(u"OnClickAction"_qs));
  EXPECT_TRUE(button.Filter(u"AllowExport"_qs));

  // CreateElement only makes the element; its content comes from WriteProperties. The cast to a
  // reference throws std::bad_cast if the element is of another type, which ends the test as
  // failed.
  auto written = button.CreateElement();
  button.WriteProperties(*written);
  const auto& field = dynamic_cast<const nvx::forms::TLmxPictureField&>(*written);
  EXPECT_EQ(field.SubKind, 2);
  EXPECT_EQ(field.PictureText, "Foto zeigen");
  EXPECT_EQ(field.ColumnName, "Bild");
  EXPECT_EQ(field.AllowExport, 0);
}

TEST_F(LmxImageButtonTest, OneWindowThatReopensWhereItWasClosed) {
  QWidget page;
  TLmxDBImageButton button(&page);
  button.SetDataSource(&source);
  button.ReadProperties(*ButtonField());
  QTest::mouseClick(&button, Qt::LeftButton);
  // Kept to compare with the window after the second click. It is valid only until close() below,
  // so from then on the test asks the button again instead.
  TLmxImageWindow* first = button.Window();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Image().Graphic(), nullptr) << "the column's picture";
  EXPECT_EQ(first->Image().Graphic()->Width(), 30);
  EXPECT_FALSE(first->Image().AllowExport());
  EXPECT_EQ(first->windowTitle(), u"Bild"_qs);

  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.Window(), first) << "a click while it is open only brings it forward";

  // Position and size both differ from each other in every number, so a swapped or dropped value
  // would show in the comparisons below.
  const QRect moved(140, 90, 320, 200);
  first->setGeometry(moved);
  first->close(); // frees itself
  EXPECT_EQ(button.Window(), nullptr);
  EXPECT_EQ(button.RememberedBounds(), moved);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_NE(button.Window(), nullptr);
  EXPECT_EQ(button.Window()->geometry(), moved);
}

TEST_F(LmxImageButtonTest, DataWindowFreedWhileTheWindowIsOpen) {
  // The page is on the heap so that the test can choose the moment it is destroyed. The button is
  // a bare pointer because its Qt parent deletes it.
  auto page = std::make_unique<QWidget>();
  auto* button = new TLmxDBImageButton(page.get());
  button->SetDataSource(&source);
  button->ReadProperties(*ButtonField());
  button->OpenWindow();
  // A QPointer turns null when its object is destroyed. That makes the last check possible without
  // touching freed memory, which a plain pointer could not do.
  QPointer<TLmxImageWindow> window = button->Window();
  ASSERT_NE(window, nullptr);
  page.reset(); // the button and its window go; nothing calls a freed button
  EXPECT_EQ(window, nullptr);
}
