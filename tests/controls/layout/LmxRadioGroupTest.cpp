// The radio group over a real table: captions and stored values of a
// selection field, the buttons of an enumeration column, a boolean column's
// group that reloads as a radio group, and the language's ItemIndex.
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/core/LmxLanguage.h"
#include "controls/entry/LmxValueList.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "forms/model/LmxMask.h"
#include "tests/controls/layout/FormTestDatabase.h"

using namespace controls;
using namespace nvx::forms;
using Lines = std::vector<std::string>;

namespace {

// Exercises the radio group against a real table, from the parsing of its captions to the value
// that ends up stored. Elements built here are read by groups bound to the fixture's data source;
// a click, a language call or SelectItem then changes the field, and posting the table makes the
// change visible to a fresh reader. Other tests write a group back to an element to see which
// properties survive. Groups made in one test stay bound to the same source until the test ends.
std::unique_ptr<TLmxSelectionField> Selection(const char* Column, Lines Choices, const char* Captions) {
  auto field = std::make_unique<TLmxSelectionField>();
  field->SubKind = 4;
  field->Name = "Wahl";
  field->ColumnName = Column;
  field->Choices = std::move(Choices);
  field->ValueList = Captions;
  field->Right = 1200; // 500 x 250 pixels at 96 per inch: room for the buttons
  field->Bottom = 600;
  return field;
}

Lines Captions(const TLmxRadioGroup& Group) {
  Lines captions;
  for (const TLmxRadioItem& item : Group.Items()) captions.push_back(item.Caption);
  return captions;
}

class LmxRadioGroupTest : public controls::test::FormTableTest {
protected:
  // The data source is set before the element is read, so the column can already be looked up
  // while the buttons are built. The returned reference stays valid when more groups are added,
  // since the vector holds pointers.
  TLmxDBRadioGroup& Bound(const TLmxMaskElement& Element) {
    groups_.push_back(std::make_unique<TLmxDBRadioGroup>(&page));
    TLmxDBRadioGroup& group = *groups_.back();
    group.SetDataSource(&source);
    group.ReadProperties(Element);
    group.show();
    return group;
  }
  QWidget page;

private:
  // Declared after page, so the groups are destroyed before their parent widget and before the
  // data source in the base class.
  std::vector<std::unique_ptr<TLmxDBRadioGroup>> groups_;
};

} // namespace

TEST(LmxRadioGroupCaptions, CaptionLinesAndEnumerationValues) {
  struct SplitCase {
    const char* Text;
    Lines Captions;
  };
  // Only line breaks separate captions, so "zwei, drei" stays one caption. Quotes around a line
  // are removed and doubled quotes inside become single ones; an empty text gives no caption at
  // all.
  for (const SplitCase& c : {SplitCase{"eins\r\nzwei, drei\r\n\"vier, \"\"fünf\"\"\"", {"eins", "zwei, drei", "vier, \"fünf\""}},
                             SplitCase{"", {}}, SplitCase{"a\nb", {"a", "b"}}}) {
    EXPECT_EQ(SplitCaptionLines(c.Text), c.Captions) << c.Text;
  }
  // Here commas separate: blanks around a value are dropped, a quoted comma belongs to its value,
  // and a trailing comma adds an empty last value.
  for (const SplitCase& c : {SplitCase{"Rot,Gruen,Blau", {"Rot", "Gruen", "Blau"}}, SplitCase{" a , \"b,c\" ,", {"a", "b,c", ""}},
                             SplitCase{"", {}}, SplitCase{"einzig", {"einzig"}}}) {
    EXPECT_EQ(EnumerationValues(c.Text), c.Captions) << c.Text;
  }
}

TEST_F(LmxRadioGroupTest, ChoiceStoresItsValue) {
  struct ChoiceCase {
    const char* CaptionText;
    Lines Shown;
  };
  // Two captions for three choices do not pair up, so the second case shows the choices themselves
  // as button texts.
  for (const ChoiceCase& c : {ChoiceCase{"niedrig\r\nmittel\r\nhoch", {"niedrig", "mittel", "hoch"}},
                              ChoiceCase{"niedrig\r\nmittel", {"n", "m", "h"}}}) {
    TLmxDBRadioGroup& group = Bound(*Selection("Stufe", {"n", "m", "h"}, c.CaptionText));
    EXPECT_EQ(Captions(group), c.Shown);
    EXPECT_EQ(group.ItemIndex(), -1) << "\"mittel\" is no stored value of this group";
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QRadioButton* third = group.findChildren<QRadioButton*>().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(8, third->height() / 2)); // on its indicator
    EXPECT_EQ(group.ItemIndex(), 2);
    table->Post();
    EXPECT_EQ(Stored("Stufe"), "h") << c.CaptionText;
    table->Edit();
    table->FieldByName("Stufe").SetAsString("m");
    table->Post();
    EXPECT_EQ(group.ItemIndex(), 1) << "the record's value is shown";
    // Puts back the value the record started with, so that the next pass again begins with no
    // button selected.
    table->Edit();
    table->FieldByName("Stufe").SetAsString("mittel");
    table->Post();
  }
}

TEST_F(LmxRadioGroupTest, EnumerationColumnGivesOneButtonPerValue) {
  TLmxDBRadioGroup& group = Bound(*Selection("", {}, "")); // no column: no data source either
  group.SetDataSource(&source);
  group.SetDataField("Farbe");
  EXPECT_EQ(Captions(group), (Lines{"Rot", "Gruen", "Blau"}));
  EXPECT_EQ(group.GetValuesList(u"DataField"_qs), QStringList{u"Farbe"_qs});

  TLmxMemberCall call;
  call.Input = int64_t{1};
  int16_t result = -1;
  // Member 15 takes a zero-based index: 1 selects the second button, "Gruen". There is no Edit
  // call before the Post below, so the write itself has to bring the data set into editing.
  group.EasyDispatch(kLmxWrite, 15, result, call);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(group.Modified()) << "the next leave validates the group";
  table->Post();
  EXPECT_EQ(Stored("Farbe"), "Gruen");

  // A later element replaces the column's buttons by its own choices (none).
  group.ReadProperties(*Selection("Farbe", {}, ""));
  EXPECT_TRUE(group.Items().empty());
}

TEST_F(LmxRadioGroupTest, BooleanGroupReloadsAsRadioGroup) {
  TLmxDBRadioGroup& group = Bound(*Selection("JaNein", {}, ""));
  auto saved = group.CreateElement();
  group.WriteProperties(*saved);
  EXPECT_EQ(GetControlTypeName(*saved), "RadioGroup");
  const auto& selection = dynamic_cast<const TLmxSelectionField&>(*saved);
  // The element had no choices of its own; these come from the boolean column and let the saved
  // element load again with two buttons.
  EXPECT_EQ(selection.Choices, (Lines{"False", "True"}));

  TLmxDBRadioGroup& reloaded = Bound(*saved);
  ASSERT_EQ(reloaded.Items().size(), 2u);
  // Index 1 is the choice "True", hence the boolean true expected after posting.
  reloaded.SelectItem(1);
  table->Post();
  EXPECT_EQ(table->FieldByName("JaNein").GetAsBoolean(), true);
  EXPECT_EQ(reloaded.ItemIndex(), 1);
}

TEST_F(LmxRadioGroupTest, ElementRoundTrip) {
  auto element = Selection("Stufe", {"n", "m"}, "niedrig\r\nmittel");
  element->DecNum = 2;
  element->Color = clNoColor;
  element->CheckKind = ckNone;
  element->ErrorMessage = "bleibt";
  TLmxDBRadioGroup& group = Bound(*element);
  // Transparency is derived from clNoColor, and the number of button columns from DecNum.
  EXPECT_TRUE(group.Transparent());
  EXPECT_EQ(group.Columns(), 2);

  auto written = group.CreateElement();
  // Preset to a different colour, so that the check below can only pass if WriteProperties really
  // writes clNoColor.
  written->Color = 0;
  dynamic_cast<TLmxInputField&>(*written).ErrorMessage = "bleibt";
  group.WriteProperties(*written);
  const auto& field = dynamic_cast<const TLmxSelectionField&>(*written);
  EXPECT_EQ(field.Color, clNoColor) << "a transparent group writes no colour of its own";
  EXPECT_EQ(field.CheckKind, ckNone);
  EXPECT_EQ(field.ErrorMessage, "bleibt") << "an empty constraint leaves the message";
  EXPECT_EQ(field.ValueList, "niedrig\r\nmittel");
  EXPECT_EQ(field.Choices, (Lines{"n", "m"}));
  EXPECT_EQ(field.SubKind, 4);
  EXPECT_EQ(field.DecNum, 2);
}
