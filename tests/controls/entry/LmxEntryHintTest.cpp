// The entry controls' "Hint" row: typed in the inspector, shown as the
// control's hint, kept through the element (a clone is made from it) and
// edited with the text dialog behind the row's "..." button.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "platform/ui/UiOwner.h"

namespace entryhinttest {
namespace {

using namespace controls;

// Runs the same hint checks over five kinds of entry control, bound and unbound. Each case holds a
// factory that creates a new control on a given page, so every pass starts with an untouched one.
// The tests reach the control through two interfaces: the inspector's for setting and reading the
// row, and the mask control's for the widget, the clone and the text dialog callback. One test
// follows the hint from row to tooltip to clone, the other runs the row's button with the dialog
// confirmed and cancelled.
struct TEntryHintCase {
  const char* Name;
  std::function<ILmxMaskControl*(QWidget& Page)> Make;
};

const std::vector<TEntryHintCase>& EntryHintCases() {
  static const std::vector<TEntryHintCase> cases = {
      {"edit", [](QWidget& Page) -> ILmxMaskControl* { return new TLmxEdit(&Page); }},
      {"bound memo", [](QWidget& Page) -> ILmxMaskControl* { return new TLmxDBEdit(&Page, true); }},
      {"check box", [](QWidget& Page) -> ILmxMaskControl* { return new TLmxCheckBox(&Page); }},
      {"combo box", [](QWidget& Page) -> ILmxMaskControl* { return new TLmxDBComboBox(&Page); }},
      {"date/time picker", [](QWidget& Page) -> ILmxMaskControl* { return new TLmxDBDateTimePicker(&Page); }},
  };
  return cases;
}

TEST(LmxEntryHint, TheInspectorsHintRowSetsTheHintAndTheElementKeepsIt) {
  for (const TEntryHintCase& c : EntryHintCases()) {
    SCOPED_TRACE(c.Name);
    QWidget page;
    platform::ui::TUiOwner owner;
    // The factory returns a raw pointer, but the control has page as its parent and is deleted
    // with it at the end of the pass.
    ILmxMaskControl& control = *c.Make(page);
    // A cast to a reference throws std::bad_cast if the control lacks the interface, so no null
    // check is needed.
    auto& inspectable = dynamic_cast<ILmxInspectable&>(control);
    const std::vector<QString> rows = inspectable.PublishedProperties();
    EXPECT_NE(std::find(rows.begin(), rows.end(), u"Hint"_qs), rows.end());
    // Being published is not enough: the row must also pass the control's own filter.
    EXPECT_TRUE(inspectable.Filter(u"Hint"_qs));

    const QString hint = u"Kundennummer, fünfstellig"_qs;
    ASSERT_TRUE(inspectable.SetPropertyText(u"Hint"_qs, hint));
    EXPECT_EQ(control.Widget().toolTip(), hint);
    EXPECT_EQ(inspectable.GetPropertyText(u"Hint"_qs), hint);

    ILmxMaskControl* copy = control.Clone(&owner);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Widget().toolTip(), hint);

    // An empty text must clear the tooltip and not count as "no change".
    ASSERT_TRUE(inspectable.SetPropertyText(u"Hint"_qs, QString()));
    EXPECT_TRUE(control.Widget().toolTip().isEmpty());
  }
}

// The row's "..." button edits the hint with the editor's text dialog; a
// cancelled dialog leaves it.
TEST(LmxEntryHint, TheHintRowsButtonEditsTheHintWithTheTextDialog) {
  struct TDialogCase {
    const char* Name;
    bool Confirmed;
    const char* Expected;
  };
  // Both outcomes start from "alt", so a cancelled dialog shows as the old text still in place.
  for (const TDialogCase& d : {TDialogCase{"confirmed", true, "Zeile 1\nZeile 2"}, TDialogCase{"cancelled", false, "alt"}}) {
    for (const TEntryHintCase& c : EntryHintCases()) {
      SCOPED_TRACE(std::string(d.Name) + " " + c.Name);
      QWidget page;
      ILmxMaskControl& control = *c.Make(page);
      auto& inspectable = dynamic_cast<ILmxInspectable&>(control);
      ASSERT_TRUE(inspectable.SetPropertyText(u"Hint"_qs, u"alt"_qs));
      QString offered;
      // Stands in for the dialog: it records the text it is given, may replace it through the
      // reference, and returns whether the user confirmed.
      control.SetOnEditText([&](QWidget*, QString& Text) {
        offered = Text;
        if (d.Confirmed) Text = u"Zeile 1\nZeile 2"_qs;
        return d.Confirmed;
      });
      // Starts as false, so the check passes only if the control really switches the button on.
      bool enabled = false;
      inspectable.GetEnableExternalEditor(u"Hint"_qs, enabled);
      EXPECT_TRUE(enabled);
      bool callDefault = true;
      // The result tells whether the hint was edited, so it must equal the dialog's answer.
      EXPECT_EQ(inspectable.CallEditor(u"Hint"_qs, callDefault), d.Confirmed);
      // Also holds when cancelled: the dialog must open with the current hint in either case.
      EXPECT_EQ(offered, u"alt"_qs);
      EXPECT_EQ(control.Widget().toolTip().toStdString(), d.Expected);
    }
  }
}

} // namespace
} // namespace entryhinttest
