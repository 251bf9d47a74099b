// Clones of the entry controls: same class (bound or not), same settings,
// on the source's parent and the given owner.
#include <QPointer>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "platform/ui/UiOwner.h"

using namespace controls;

// Gives four entry controls settings away from their defaults, clones each through its
// mask-control interface and checks the copy's class and settings. Clone returns an interface, so
// each copy is reached through Widget and cast down to the expected class before its settings are
// read.
TEST(LmxEntryClone, CopiesClassAndSettings) {
  QWidget page;
  // Declared after page and so destroyed before it, while the widget that parents the copies still
  // exists.
  platform::ui::TUiOwner owner;
  TLmxDBEdit edit(&page, true);
  edit.SetLmxName("Notiz");
  edit.SetConstraint("$Notiz <> ''");
  edit.SetLineCountOrDecNum(3);
  TLmxCheckBox box(&page);
  box.SetLmxName("Bezahlt");
  box.setText(u"bezahlt?"_qs);
  TLmxComboBox combo(&page);
  combo.SetLmxName("Farbe");
  combo.SetValueList({"rot", "gruen"});
  TLmxDBDateTimePicker picker(&page);
  picker.SetLmxName("Termin");
  picker.SetShowClearButton(true);

  auto* editCopy = dynamic_cast<TLmxDBEdit*>(&edit.Clone(&owner)->Widget());
  ASSERT_NE(editCopy, nullptr);
  // The multi-line flag is a constructor argument, so Clone has to pass it on when it creates the
  // copy.
  EXPECT_TRUE(editCopy->IsMultiLine());
  EXPECT_EQ(editCopy->GetConstraint(), "$Notiz <> ''");
  EXPECT_EQ(editCopy->LineCountOrDecNum(), 3);
  EXPECT_EQ(editCopy->parentWidget(), &page);
  auto* boxCopy = dynamic_cast<TLmxCheckBox*>(&box.Clone(&owner)->Widget());
  ASSERT_NE(boxCopy, nullptr);
  // The cast alone would also accept a class derived from TLmxCheckBox, so the missing binding is
  // checked separately.
  EXPECT_FALSE(boxCopy->IsBound());
  EXPECT_EQ(boxCopy->text(), u"bezahlt?"_qs);
  auto* comboCopy = dynamic_cast<TLmxComboBox*>(&combo.Clone(&owner)->Widget());
  ASSERT_NE(comboCopy, nullptr);
  EXPECT_EQ(comboCopy->ValueList(), (std::vector<std::string>{"rot", "gruen"}));
  auto* pickerCopy = dynamic_cast<TLmxDBDateTimePicker*>(&picker.Clone(&owner)->Widget());
  ASSERT_NE(pickerCopy, nullptr);
  EXPECT_TRUE(pickerCopy->ShowClearButton());
  EXPECT_EQ(pickerCopy->GetLmxName(), "Termin");
}
