// The colour dialog and the text form of custom colours: hexadecimal
// COLORREF values without leading zeros, read back from six digits; the
// dialog's colour and custom colours set, chosen and read back, answered
// through the ModalDriver.
#include <gtest/gtest.h>
#include <QColorDialog>
#include <QComboBox>

#include "designers/editdialogs/LmxColorDialog.h"
#include "platform/ui/ModalDriver.h"

using designers::CustomColorFromText;
using designers::CustomColorLines;
using designers::CustomColorName;
using designers::CustomColorsFromLines;
using designers::CustomColorText;
using designers::TCustomColors;
using designers::TLmxColorDialog;
using platform::ui::TColor;

namespace {

// A colour and its text, used for both directions. Values keep red in the lowest byte: 0x0000FF is
// red.
struct ColorTextCase {
  TColor Color;
  const char* Text;
};

// Leading zeros go, as in 0x00ABCD to "abcd", but zero itself keeps one digit.
TEST(LmxCustomColorText, WritesHexWithoutLeadingZeros) {
  const ColorTextCase cases[] = {{255, "ff"}, {0, "0"}, {0xFF0000, "ff0000"}, {0x00ABCD, "abcd"}, {0x123456, "123456"}};
  for (const ColorTextCase& c : cases) EXPECT_EQ(CustomColorText(c.Color), QString(c.Text)) << c.Color;
}

// Reading is more generous than writing: capitals and leading zeros are accepted. A text with a
// sign that is no hex digit gives 0 as a whole, so "0x12" is 0 and not 0x12.
TEST(LmxCustomColorText, ReadsTheLastSixDigits) {
  const ColorTextCase cases[] = {
      {255, "ff"},           {255, "0000ff"},  {255, "FF"},  {0xFF0000, "ff0000"}, {0, "0"},
      {0x00ABCD, "ABCD"},    {0x345678, "12345678"}, // longer values keep their last six digits
      {0, ""},               {0, "xyz"},       {0, "0x12"},
  };
  for (const ColorTextCase& c : cases) EXPECT_EQ(CustomColorFromText(c.Text), c.Color) << c.Text;
}

TEST(LmxCustomColorText, LinesRoundTripInNameOrder) {
  TCustomColors colors{};
  // Gives every slot a different value (slot 1 is 0x10102, slot 2 is 0x20203), so a line read into
  // the wrong slot cannot go unnoticed.
  for (int i = 0; i < designers::kCustomColorCount; ++i) colors[static_cast<size_t>(i)] = static_cast<TColor>(i * 0x10101 + 1);
  colors[0] = 255;
  const QStringList lines = CustomColorLines(colors);
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines.first(), "ColorA=ff");
  EXPECT_TRUE(lines.last().startsWith("ColorP="));
  EXPECT_EQ(CustomColorsFromLines(lines), colors);
  EXPECT_EQ(CustomColorName(15), "ColorP");
}

// The letter of the name decides the slot, not the position of the line: "ColorC" comes first here
// and still fills slot 2. A line without "=", an empty value and a missing name all leave 0.
TEST(LmxCustomColorText, MissingOrShuffledLinesFindTheirNames) {
  const TCustomColors read = CustomColorsFromLines({"ColorC=0000ff", "ColorA=ff00", "nonsense", "ColorB="});
  EXPECT_EQ(read[0], 0xFF00u);
  EXPECT_EQ(read[1], 0u);
  EXPECT_EQ(read[2], 255u);
  EXPECT_EQ(read[3], 0u);
}

TEST(LmxColorDialog, OffersAndReturnsTheColourSet) {
  TLmxColorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Farbauswahl");
  // The last value has its top byte set and must come back with it, so the dialog may not cut a
  // colour down to 24 bits.
  for (const TColor color : {TColor{0x0000FF}, TColor{0xFFFFFF}, TColor{0x123456}, TColor{0xFF00000F}}) {
    dialog.SetColor(color);
    EXPECT_EQ(dialog.Color(), color) << std::hex << color;
  }
  // A colour outside the list is added once.
  const int count = dialog.ColorBox->count();
  // This colour was already set in the loop above, so the number of entries must stay the same.
  dialog.SetColor(0x123456);
  EXPECT_EQ(dialog.ColorBox->count(), count);
}

// Execute gives 1 for an accepted dialog and 0 for a rejected one; each answer is queued before
// its call, as Execute returns only once the dialog is closed.
TEST(LmxColorDialog, OkGivesTheColourChosenInTheList) {
  TLmxColorDialog dialog;
  dialog.SetColor(0x000000);
  platform::ui::ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    auto& colors = static_cast<TLmxColorDialog&>(shown);
    colors.ColorBox->setCurrentIndex(colors.ColorBox->findText("Rot"));
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(dialog.Execute(), 1);
  EXPECT_EQ(dialog.Color(), 0x0000FFu);
  driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_EQ(dialog.Execute(), 0);
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST(LmxColorDialog, CustomColourChosenInThePlatformDialogIsKeptAndSelected) {
  TLmxColorDialog dialog;
  TCustomColors start{};
  // Slot 0 is taken from the start, so the test shows that the new colour replaces 255 there.
  start[0] = 255;
  dialog.SetCustomColors(CustomColorLines(start));
  EXPECT_EQ(dialog.CustomColors().first(), "ColorA=ff");
  dialog.SetColor(0);

  platform::ui::ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    static_cast<QColorDialog&>(shown).setCurrentColor(QColor(0x12, 0x34, 0x56));
    return int(QDialog::Accepted);
  });
  // The last entry of the list opens the platform's dialog.
  const int choose = dialog.ColorBox->count() - 1;
  dialog.ColorBox->setCurrentIndex(choose);
  // Setting the index in code does not emit activated, which Qt sends for a user's choice only, so
  // the test emits it. The platform's dialog is run and answered within this call.
  emit dialog.ColorBox->activated(choose);
  // Red 0x12 goes to the lowest byte and blue 0x56 to the highest.
  EXPECT_EQ(dialog.Color(), 0x563412u); // blue-green-red
  EXPECT_EQ(dialog.CustomColorValues()[0], 0x563412u);
  EXPECT_EQ(dialog.CustomColors().first(), "ColorA=563412");

  // Cancelled: the selection goes back, the custom colours stay.
  driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
  dialog.ColorBox->setCurrentIndex(choose);
  emit dialog.ColorBox->activated(choose);
  EXPECT_EQ(dialog.Color(), 0x563412u);
  // Slot 1 would be the next one, and the cancelled choice must not have filled it.
  EXPECT_EQ(dialog.CustomColorValues()[1], 0u);
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
