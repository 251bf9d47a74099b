// The inspector's DataField list of the bound entry controls: the columns of
// the bound data set that the control can show, in column order.
#include <gtest/gtest.h>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "tests/controls/entry/EntryTestDatabase.h"

using namespace controls;

namespace {

class LmxEntryColumnList : public controls::test::EntryTableTest {
protected:
  QWidget page;
};

TEST_F(LmxEntryColumnList, EachControlListsTheColumnsItCanShow) {
  TLmxDBEdit edit(&page);
  TLmxDBComboBox combo(&page);
  TLmxDBCheckBox check(&page);
  TLmxDBDateTimePicker picker(&page);
  const QStringList every{"Nr", "Text", "Zahl", "Betrag", "Datum", "Zeit", "Stempel", "JaNein"};
  const struct {
    ILmxInspectable* Control;
    QStringList Columns;
  } cases[] = {
      {&edit, every},
      {&combo, every},
      {&check, {"JaNein"}},
      {&picker, {"Datum", "Stempel"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.Control->GetValuesList("DataField").isEmpty()) << "no data source";
    dynamic_cast<ILmxMaskControl&>(*c.Control).SetDataSource(&source);
    EXPECT_EQ(c.Control->GetValuesList("DataField"), c.Columns);
  }
}

} // namespace
