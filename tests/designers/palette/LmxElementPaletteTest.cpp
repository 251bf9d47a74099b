// The element palette: rebuilding once per update, the standard items, a real
// table's palette, and drags that outlive Clear.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>

#include "controls/core/LmxMaskControl.h"
#include "controls/factory/LmxControlRegistry.h"
#include "designers/palette/LmxElementPalette.h"
#include "tests/designers/formeditor/FormEditorFixture.h"

using designers::TLmxElementPalette;

namespace {

// Gets the creator from the registry by class name and calls it without a parent. The label then
// goes to AddElement, and the palette frees its prototypes in Clear.
controls::ILmxMaskControl* NewLabel() {
  return (*controls::LmxControlClasses().Find("TLmxLabel"))(nullptr, false);
}

std::vector<QString> ListCaptions(const TLmxElementPalette& Palette) {
  std::vector<QString> captions;
  // Reads the list view and not the palette's own entries, so a palette that was filled but not
  // redrawn would show up here.
  for (int i = 0; i < Palette.ListView().count(); ++i) captions.push_back(Palette.ListView().item(i)->text());
  return captions;
}

TEST(LmxElementPalette, AddingBetweenBeginAndEndUpdateRebuildsOnce) {
  struct Case {
    bool updating;
    int rebuilds;
  };
  for (const Case c : {Case{true, 1}, Case{false, 20}}) {
    TLmxElementPalette palette;
    // A rebuild resets the list's model once, so counting resets counts rebuilds. The spy is
    // attached before the first element is added.
    QSignalSpy rebuilds(palette.ListView().model(), &QAbstractItemModel::modelReset);
    if (c.updating) palette.BeginUpdate();
    for (int i = 0; i < 20; ++i) palette.AddElement(NewLabel(), QString::number(i), i % 3);
    if (c.updating) {
      EXPECT_EQ(palette.ListView().count(), 0) << "nothing shown while updating";
      palette.EndUpdate();
    }
    // Inside an update the 20 additions cost one rebuild, made by EndUpdate. Outside, each
    // addition rebuilds the list, which gives 20.
    EXPECT_EQ(rebuilds.count(), c.rebuilds) << "updating " << c.updating;
    EXPECT_FALSE(palette.Updating());
    ASSERT_EQ(palette.ListView().count(), 20);
    EXPECT_EQ(palette.ListView().item(19)->text(), u"19"_qs);
    // The images were assigned as i % 3, so entry 19 has image 1. This shows that the order of the
    // entries survives the delayed rebuild.
    EXPECT_EQ(palette.ImageIndex(19), 1);
  }
}

TEST(LmxElementPalette, StandardPaletteHoldsItsTwentyPrototypes) {
  TLmxElementPalette palette;
  designers::FillStandardPalette(palette);
  const std::vector<std::pair<QString, int>> expected = {
      {u"Rahmen"_qs, 0},        {u"Beschriftung"_qs, 1},     {u"Tabelle"_qs, 3},         {u"Schalter"_qs, 4},
      {u"Linie"_qs, 5},         {u"Formel"_qs, 16},          {u"Referenz"_qs, 18},       {u"Register"_qs, 7},
      {u"Zeitgeber"_qs, 6},     {u"Eingabefeld"_qs, 8},      {u"Blob"_qs, 9},            {u"Kontrollkästchen"_qs, 10},
      {u"Optionsfeld"_qs, 11},  {u"Kombinationsfeld"_qs, 12}, {u"Memo"_qs, 13},          {u"Kalender"_qs, 14},
      {u"Nachschlagefeld"_qs, 17}, {u"Relationsfeld"_qs, 8}, {u"Memo Editor"_qs, 4},     {u"Blob Editor"_qs, 4}};
  // Fatal, because the loop below uses the palette's index on the expected list and would run past
  // its end if the palette held more.
  ASSERT_EQ(palette.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < palette.Count(); ++i) {
    EXPECT_EQ(palette.Caption(i), expected[static_cast<size_t>(i)].first);
    EXPECT_EQ(palette.ImageIndex(i), expected[static_cast<size_t>(i)].second) << i;
    ASSERT_NE(palette.Prototype(i), nullptr) << i;
    EXPECT_FALSE(palette.Prototype(i)->Widget().isVisible()) << "prototypes are never shown";
  }
  // Count is the palette's own number; this checks that the list view shows as many entries.
  EXPECT_EQ(ListCaptions(palette).size(), expected.size());
}

class LmxTablePaletteTest : public ::testing::Test {
protected:
  void SetUp() override { database.Make(); }
  formeditortest::TFormDatabase database;
};

TEST_F(LmxTablePaletteTest, ListsTheColumnsInOrderWithImageTypeCodeMinusOne) {
  std::unique_ptr<nvx::dataset::TNvxTable> table = database.NewTable();
  table->Open();
  TLmxElementPalette palette;
  palette.AddElement(NewLabel(), u"alt"_qs, 0); // cleared first
  designers::FillTablePalette(palette, *table);
  EXPECT_EQ(palette.TableName, "KUNDEN");
  // auto number 7, input 0, date and time 6, yes/no 2, input 0, memo 8, picture 1
  const std::vector<QString> captions = {u"Nr"_qs,     u"Name"_qs,  u"Geburtstag"_qs, u"Aktiv"_qs,
                                         u"Betrag"_qs, u"Notiz"_qs, u"Bild"_qs};
  // Each image is the column's type code minus one, so an auto number with image 7 has type code
  // 8. Columns of the same type, such as Name and Betrag, share an image.
  const std::vector<int> images = {7, 0, 6, 2, 0, 8, 1};
  ASSERT_EQ(palette.Count(), static_cast<int>(captions.size()));
  EXPECT_EQ(ListCaptions(palette), captions);
  for (int i = 0; i < palette.Count(); ++i) {
    EXPECT_EQ(palette.ImageIndex(i), images[static_cast<size_t>(i)]) << captions[static_cast<size_t>(i)].toStdString();
    ASSERT_NE(palette.Prototype(i), nullptr);
    // Dropping a prototype on a form needs the column behind it, so each one must already be bound
    // to the column its caption names.
    EXPECT_EQ(palette.Prototype(i)->GetDataField(), captions[static_cast<size_t>(i)].toStdString());
  }
}

TEST(LmxElementPalette, ClearDuringADragLeavesTheDragWithoutPrototype) {
  TLmxElementPalette palette;
  for (const char16_t* caption : {u"a", u"b", u"c"}) palette.AddElement(NewLabel(), QString::fromUtf16(caption), 1);
  // The drag data refers to the entry by index, here "b". It belongs to the caller and can
  // therefore outlive the palette's entries.
  std::unique_ptr<QMimeData> drag = palette.ItemDragData(1);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(palette.DraggedPrototype(*drag), palette.Prototype(1));
  // Three entries have the indexes 0 to 2, so 3 is just past the end and yields no drag data.
  EXPECT_EQ(palette.ItemDragData(3), nullptr);

  palette.Clear();
  EXPECT_EQ(palette.Count(), 0);
  // The prototype is freed by Clear, so the old drag must resolve to null and not to a dangling
  // pointer.
  EXPECT_EQ(palette.DraggedPrototype(*drag), nullptr);
  // Refilled, the old drag still names nothing: its index would be valid.
  for (const char16_t* caption : {u"x", u"y"}) palette.AddElement(NewLabel(), QString::fromUtf16(caption), 2);
  EXPECT_EQ(palette.DraggedPrototype(*drag), nullptr);
  // A new drag with the same index 1 does resolve, so the old one is refused for its age and not
  // for its index.
  EXPECT_EQ(palette.DraggedPrototype(*palette.ItemDragData(1)), palette.Prototype(1));

  // Drag data of another kind, or damaged, names nothing.
  QMimeData other;
  other.setText(u"1"_qs);
  EXPECT_EQ(palette.DraggedPrototype(other), nullptr);
  QMimeData damaged;
  // The right type with content that is not as the palette writes it: the format alone must not be
  // enough to resolve a prototype.
  damaged.setData(QString::fromLatin1(designers::kPaletteItemMimeType), "x 1");
  EXPECT_EQ(palette.DraggedPrototype(damaged), nullptr);

  // A prototype freed by other means is noticed, and Clear frees the rest once.
  delete &palette.Prototype(0)->Widget();
  EXPECT_EQ(palette.Prototype(0), nullptr);
  palette.Clear();
}

} // namespace
