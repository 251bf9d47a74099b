// The combo box: value lists as the form file keeps them, keyed lists of
// yes/no and selection fields, and the bound boolean and text columns.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxValueList.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/controls/entry/EntryTestDatabase.h"

using namespace controls;
using namespace nvx::forms;
using Lines = std::vector<std::string>;

namespace {

class LmxComboBoxElements : public testing::Test {
protected:
  QWidget page;
};

class LmxComboBoxBinding : public controls::test::EntryTableTest {
protected:
  // Fills in the element's name and column, which is why the element is taken by a non-const
  // reference, and reads it into a new combo box that already has its data source.
  template <class TElement>
  TLmxDBComboBox& Bind(TElement& Element, const char* Column) {
    // Earlier boxes stay alive and bound until the fixture ends, so a returned reference remains
    // valid after further calls. The vector may move its pointers, but not the boxes.
    combos_.push_back(std::make_unique<TLmxDBComboBox>(&page));
    TLmxDBComboBox& combo = *combos_.back();
    combo.SetDataSource(&source);
    Element.Name = Column;
    Element.ColumnName = Column;
    combo.ReadProperties(Element);
    return combo;
  }
  // Writes the Text member, number 8, as a program would, and returns the result code.
  static int16_t WriteText(TLmxComboBox& Combo, const char16_t* Text) {
    TLmxMemberCall call;
    call.Input = std::u16string(Text);
    int16_t result = 0;
    Combo.EasyDispatch(kLmxWrite, 8, result, call);
    return result;
  }

  QWidget page;

private:
  std::vector<std::unique_ptr<TLmxDBComboBox>> combos_;
};

} // namespace

TEST_F(LmxComboBoxElements, ValueListRules) {
  struct SplitCase {
    const char* Text;
    Lines Values;
  };
  // A line break at the end adds an empty last value, while an empty text gives no values at all.
  // A lone line feed or carriage return splits as the pair does, and quotes and commas stay part
  // of the value.
  for (const SplitCase& c : {SplitCase{"a\r\nb\r\n", {"a", "b", ""}}, SplitCase{"", {}},
                             SplitCase{"Zoll \"breit\"\r\n\"x\",\"y\"", {"Zoll \"breit\"", "\"x\",\"y\""}},
                             SplitCase{"a\nb\rc", {"a", "b", "c"}}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SplitValueListText(c.Text), c.Values);
  }
  struct BooleanCase {
    Lines Before;
    Lines After;
  };
  // A list is kept if it has exactly the two lines False= and True= in this order. The reversed,
  // the empty and the three-line list are replaced by the standard texts.
  for (const BooleanCase& c : {BooleanCase{{"False=Aus", "True=An"}, {"False=Aus", "True=An"}},
                               BooleanCase{{"True=..", "False=.."}, {"False=Nein", "True=Ja"}},
                               BooleanCase{{}, {"False=Nein", "True=Ja"}},
                               BooleanCase{{"False=a", "True=b", "x"}, {"False=Nein", "True=Ja"}}}) {
    EXPECT_EQ(BooleanValueList(c.Before), c.After);
  }
  // The one text belongs to False, and the missing text for True is filled with "Ja".
  EXPECT_EQ(YesNoValueList({"Aus"}), (Lines{"False=Aus", "True=Ja"}));
  // Three choices with two texts do not pair up, so each choice becomes its own text. With equal
  // counts, as in the next line, they are paired by position.
  EXPECT_EQ(SelectionValueList({"r", "g", "b"}, {"rot", "gruen"}), (Lines{"r=r", "g=g", "b=b"}));
  EXPECT_EQ(SelectionValueList({"r", "g"}, {"rot", "gruen"}), (Lines{"r=rot", "g=gruen"}));
  const Lines keyed{"1=eins", "2=zwei", "3=zwei"};
  EXPECT_EQ(MapValueToText(keyed, "2"), "zwei");
  // A value without a line in the list is returned as it is.
  EXPECT_EQ(MapValueToText(keyed, "9"), "9");
  EXPECT_EQ(MapTextToValue(keyed, "zwei"), "3"); // the last matching line wins
  // The comparison respects upper and lower case, so "Zwei" finds no line and comes back
  // unchanged.
  EXPECT_EQ(MapTextToValue(keyed, "Zwei"), "Zwei");
}

TEST_F(LmxComboBoxElements, ElementsRoundTrip) {
  TLmxComboBox free(&page);
  TLmxInputField input;
  input.Name = "Farbe";
  input.EntryHelpKind = ehValueList;
  input.ValueList = "a\r\nb \"c\"\r\n";
  input.Color = 0xFF000000u;
  free.ReadProperties(input);
  // The trailing line break counts as a third, empty item. Dropping it would change the text that
  // is written back below.
  EXPECT_EQ(free.count(), 3);
  EXPECT_EQ(free.itemText(1), u"b \"c\""_qs);
  EXPECT_EQ(free.ValueListMode(), TLmxValueListMode::vlmAdditional);
  TLmxInputField written;
  free.WriteProperties(written);
  EXPECT_EQ(written.ValueList, input.ValueList);
  EXPECT_EQ(written.EntryHelpKind, ehValueList);
  EXPECT_EQ(written.Color, 0xFF000000u); // transparency survives the save

  TLmxComboBox yesNo(&page);
  TLmxYesNoField oneText;
  oneText.Name = "Bezahlt";
  oneText.SubKind = 1;
  oneText.ValueList = "nein";
  ASSERT_NO_THROW(yesNo.ReadProperties(oneText)); // fewer than two texts still read
  // The single text is used for False, and the entry for True gets its standard text.
  EXPECT_EQ(yesNo.ValueList(), (Lines{"False=nein", "True=Ja"}));
  EXPECT_EQ(yesNo.itemText(1), u"Ja"_qs);

  TLmxComboBox selection(&page);
  TLmxSelectionField choices;
  choices.Name = "Ampel";
  choices.Choices = {"r", "g"};
  choices.ValueList = "rot\r\ngruen";
  selection.ReadProperties(choices);
  TLmxSelectionField back;
  selection.WriteProperties(back);
  // The box holds keyed lines such as "r=rot". Writing takes them apart again into the choices and
  // their texts.
  EXPECT_EQ(back.Choices, (Lines{"r", "g"}));
  EXPECT_EQ(back.ValueList, "rot\r\ngruen");

  // One check kind per element: the inspector says what a setting drops.
  platform::ui::ModalDriver driver;
  // The answer is set up before the message can appear, because a modal message waits for one.
  driver.AnswerMessage(platform::ui::IdOk);
  // The first setting meets no other check and raises no message. The pattern set after it
  // conflicts with the range, which gives the one record counted below.
  EXPECT_TRUE(free.SetPropertyText(u"MinValue"_qs, u"1"_qs));
  EXPECT_TRUE(free.SetPropertyText(u"Pattern"_qs, u"00"_qs));
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Text, u"Der Wertebereich ersetzt beim Speichern das Muster."_qs);
  free.WriteProperties(written);
  // The range wins although the pattern was set last, just as the message says.
  EXPECT_EQ(written.CheckKind, ckIntRange);

  TLmxInputField lookup;
  lookup.Name = "Nachschlagen";
  lookup.EntryHelpKind = ehLookup;
  TLmxComboBox bad(&page);
  // The exception is caught by hand because its text is checked as well as its type. ADD_FAILURE
  // reports the case that nothing is thrown.
  try {
    bad.ReadProperties(lookup);
    ADD_FAILURE() << "no error";
  } catch (const ELmxMaskControl& error) {
    EXPECT_STREQ(error.what(), "Ilegal value for ValueListMode in TLmxComboBox.ReadProperties");
  }
}

TEST_F(LmxComboBoxBinding, KeyedYesNoListShowsTextsAndStoresValues) {
  TLmxYesNoField element;
  element.SubKind = 1;
  element.ValueList = "Nein\r\nJa";
  TLmxDBComboBox& combo = Bind(element, "JaNein");
  EXPECT_EQ(combo.ShownText(), u"Ja"_qs); // record 1 holds True
  source.SetAutoEdit(true);
  combo.setCurrentIndex(combo.findText(u"Nein"_qs));
  // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the test sends
  // it itself.
  emit combo.activated(combo.currentIndex());
  table->Post();
  EXPECT_EQ(Stored(1, "JaNein"), "False");
  // A program writing the shown text stores its value.
  table->Next();
  EXPECT_EQ(combo.ShownText(), u""_qs); // null
  // The shown text "Ja" is mapped back to the value "True" through the keyed list, and AutoEdit
  // opens the record.
  EXPECT_EQ(WriteText(combo, u"Ja"), 0);
  table->Post();
  EXPECT_EQ(Stored(2, "JaNein"), "True");
  // The post above left the record browsing again. This time it is opened explicitly before the
  // write.
  table->Edit();
  EXPECT_EQ(WriteText(combo, u"Nein"), 0);
  table->Post();
  EXPECT_EQ(Stored(2, "JaNein"), "False");
}

// Without AutoEdit a browsing record cannot change: the box shows its value again.
TEST_F(LmxComboBoxBinding, WhileBrowsingAChoiceLeavesTheRecordsValueShown) {
  TLmxYesNoField element;
  element.SubKind = 1;
  element.ValueList = "Nein\r\nJa";
  TLmxDBComboBox& combo = Bind(element, "JaNein");
  // Set before the choice is made, so the box cannot open the record for editing.
  source.SetAutoEdit(false);
  combo.setCurrentIndex(combo.findText(u"Nein"_qs));
  emit combo.activated(combo.currentIndex());
  EXPECT_EQ(combo.ShownText(), u"Ja"_qs);
  // The choice must not leave the table in an edit state either.
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsBrowse);
}

TEST_F(LmxComboBoxBinding, BooleanColumnReplacesForeignListsAndFreeTextIsStoredAsTyped) {
  TLmxInputField ownTexts;
  ownTexts.EntryHelpKind = ehValueListExclusive;
  ownTexts.ValueList = "False=Aus\r\nTrue=An";
  // This list has the order False, True and is kept, so record 1, which holds True, appears with
  // its own text "An".
  EXPECT_EQ(Bind(ownTexts, "JaNein").ShownText(), u"An"_qs);
  TLmxInputField reversed;
  reversed.EntryHelpKind = ehValueListExclusive;
  reversed.ValueList = "True=..\r\nFalse=..";
  // The same two keys in reverse order are not accepted for a boolean column, and the standard
  // texts take their place.
  EXPECT_EQ(Bind(reversed, "JaNein").ValueList(), (Lines{"False=Nein", "True=Ja"}));

  source.SetAutoEdit(true);
  TLmxInputField free;
  free.EntryHelpKind = ehValueList;
  // In this mode the line "a=b" is a plain text and no pair of value and text, so neither "a" nor
  // "b" may be stored in its place.
  free.ValueList = "a=b\r\nc";
  TLmxDBComboBox& text = Bind(free, "Text");
  // Setting the edit text stands for typing; no item is chosen and no activated signal is sent.
  text.setEditText(u"a=b"_qs);
  table->Post();
  EXPECT_EQ(Stored(1, "Text"), "a=b");
}
