// The value lists of an enumeration column: the combo box offers the
// column's values (its own shown texts kept while they pair with them).
#include <gtest/gtest.h>

#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxValueList.h"
#include "forms/model/LmxMask.h"
#include "tests/controls/layout/FormTestDatabase.h"

using namespace controls;
using Lines = std::vector<std::string>;

namespace {

// Covers how value lines of the form "value=shown text" are paired with the values of an
// enumeration column. One test feeds lists straight to EnumerationValueList; the other binds a
// combo box to the fixture's table and lets it derive the list from the column.
class LmxEnumerationListTest : public controls::test::FormTableTest {};

} // namespace

TEST(LmxEnumerationValueList, KeptWhileTheValuesPairElseRebuilt) {
  const Lines values{"Rot", "Gruen", "Blau"};
  struct ListCase {
    Lines Lines_;
    Lines Expected;
  };
  // Pairing goes by position and exact case: in the second list "Blau" stands where "Gruen" is
  // expected, in the third "rot" differs from "Rot". One mismatch discards the whole list, shown
  // texts included, and an empty list is filled from the values.
  for (const ListCase& c : {ListCase{{"Rot=rot", "Gruen=grün", "Blau=blau"}, {"Rot=rot", "Gruen=grün", "Blau=blau"}},
                            ListCase{{"Rot=rot", "Blau=blau", "Gruen=grün"}, {"Rot=Rot", "Gruen=Gruen", "Blau=Blau"}},
                            ListCase{{"rot=rot", "Gruen=grün", "Blau=blau"}, {"Rot=Rot", "Gruen=Gruen", "Blau=Blau"}},
                            ListCase{{}, {"Rot=Rot", "Gruen=Gruen", "Blau=Blau"}}}) {
    EXPECT_EQ(EnumerationValueList(c.Lines_, values), c.Expected);
  }
}

TEST_F(LmxEnumerationListTest, ComboBoxOffersTheColumnsValues) {
  QWidget page;
  TLmxDBComboBox combo(&page);
  combo.SetDataSource(&source);
  nvx::forms::TLmxSelectionField field;
  field.Name = "Farbe";
  field.ColumnName = "Farbe";
  combo.ReadProperties(field);
  EXPECT_TRUE(combo.ValueListKeyed());
  EXPECT_EQ(combo.ValueList(), (Lines{"Rot=Rot", "Gruen=Gruen", "Blau=Blau"}));
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(ColumnSpecification(&source, "Farbe"), "Rot,Gruen,Blau");
  // A text column has no enumeration, which gives an empty specification.
  EXPECT_EQ(ColumnSpecification(&source, "Stufe"), "");
}
