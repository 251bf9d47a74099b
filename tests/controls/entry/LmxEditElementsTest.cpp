// The edit control and its elements: the entry checks as the file keeps
// them, auto-number fields, colours, line counts and the multi-line caret.
#include <memory>

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsEdit.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiPpi.h"

using namespace controls;
using namespace nvx::forms;
using nvx::dataset::TNvxDataType;

namespace {

// Checks what edit controls take from mask elements and write back, along with the helper
// functions for entry checks, line counts and text formats, without opening a table. Most control
// tests read an element or use setters, then inspect the control or a freshly written element;
// EditRoundTrip does the read and write in one step. The table-driven tests name the failing row
// through SCOPED_TRACE. Caret and pattern tests send keys to the inner widget, whose class depends
// on whether the edit was built as multi-line.
std::unique_ptr<TLmxInputField> EditRoundTrip(TLmxEdit& Edit, const TLmxMaskElement& Element) {
  Edit.ReadProperties(Element);
  auto written = std::make_unique<TLmxInputField>();
  Edit.WriteProperties(*written);
  return written;
}

} // namespace

class LmxEditElements : public testing::Test {
protected:
  // Fixes the resolution for the whole test, so pixel heights do not depend on the screen in use.
  // It precedes page and therefore outlives it.
  platform::ui::TUiPpiOverride ppi{96};
  QWidget page;
};

TEST_F(LmxEditElements, EntryChecksRoundTrip) {
  struct Case {
    const char* Name;
    int16_t Kind;                 // stored check kind
    int32_t MinInt, MaxInt;       // kind 1
    double MinFloat, MaxFloat;    // kind 2
    const char* Constraint;
    // nullptr skips the setter, whereas an empty string would call it and set an empty bound.
    const char* MinText;          // set on the control after reading (nullptr: keep)
    const char* MaxText;
    // Compared before the setters run. An empty text stands for an open bound, as kNoIntBound in
    // the first row, or for a check that is not a range.
    const char* ReadMin;          // the texts the control shows after reading
    const char* ReadMax;
    int16_t WrittenKind;
    int32_t WrittenMinInt, WrittenMaxInt;
    double WrittenMinFloat, WrittenMaxFloat;
  };
  // The kind written follows from the texts. "1.5" with an empty maximum gives a float range from
  // 1.5 to kNoFloatBound; "1" with "2.5" gives the float range 1 to 2.5. "abc" counts as no
  // minimum, so with "7" the result is an integer range from kNoIntBound to 7.
  const Case cases[] = {
      {"int no minimum", ckIntRange, kNoIntBound, 10, 0, 0, "", nullptr, nullptr, "", "10", ckIntRange, kNoIntBound, 10, 0, 0},
      {"float minimum", ckNone, 0, 0, 0, 0, "", "1.5", "", "", "", ckFloatRange, 0, 0, 1.5, kNoFloatBound},
      {"float read", ckFloatRange, 0, 0, 0.25, kNoFloatBound, "", nullptr, nullptr, "0.25", "", ckFloatRange, 0, 0, 0.25, kNoFloatBound},
      {"constraint wins", ckConstraint, 0, 0, 0, 0, "$Menge > 0", "1", nullptr, "", "", ckConstraint, 0, 0, 0, 0},
      // An integer minimum with a fractional maximum keeps both as a float range.
      {"mixed range", ckNone, 0, 0, 0, 0, "", "1", "2.5", "", "", ckFloatRange, 0, 0, 1, 2.5},
      {"unreadable minimum", ckNone, 0, 0, 0, 0, "", "abc", "7", "", "", ckIntRange, kNoIntBound, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLmxEdit edit(&page);
    TLmxInputField element;
    element.Name = "Menge";
    element.CheckKind = c.Kind;
    element.MinInt = c.MinInt;
    element.MaxInt = c.MaxInt;
    element.MinFloat = c.MinFloat;
    element.MaxFloat = c.MaxFloat;
    element.Constraint = c.Constraint;
    edit.ReadProperties(element);
    EXPECT_EQ(edit.GetMinValue(), c.ReadMin);
    EXPECT_EQ(edit.GetMaxValue(), c.ReadMax);
    if (c.MinText != nullptr) edit.SetMinValue(c.MinText);
    if (c.MaxText != nullptr) edit.SetMaxValue(c.MaxText);
    TLmxInputField written;
    edit.WriteProperties(written);
    EXPECT_EQ(written.CheckKind, c.WrittenKind);
    // Only the fields belonging to the written kind are compared; the others are left unchecked.
    if (c.WrittenKind == ckIntRange) {
      EXPECT_EQ(written.MinInt, c.WrittenMinInt);
      EXPECT_EQ(written.MaxInt, c.WrittenMaxInt);
    }
    if (c.WrittenKind == ckFloatRange) {
      EXPECT_EQ(written.MinFloat, c.WrittenMinFloat);
      EXPECT_EQ(written.MaxFloat, c.WrittenMaxFloat);
    }
    if (c.WrittenKind == ckConstraint) {
      EXPECT_EQ(written.Constraint, c.Constraint);
    }
  }
}

TEST_F(LmxEditElements, OneCheckKindPerElementIsWarned) {
  TLmxEntryCheckTexts texts;
  texts.Pattern = "000";
  // A single check drops nothing. With several, the constraint ranks above the range and the range
  // above the pattern, and the message names the winner first and then all that it replaces.
  EXPECT_EQ(DroppedEntryChecks(texts), "");
  texts.MinValue = "1";
  EXPECT_EQ(DroppedEntryChecks(texts), "Der Wertebereich ersetzt beim Speichern das Muster.");
  texts.Constraint = "$A > 1";
  // The escape is the single byte for "ü" in Latin-1, so this function's text is not UTF-8. The
  // dialog text further down is compared as a QString instead.
  EXPECT_EQ(DroppedEntryChecks(texts),
            "Die G\xFCltigkeitsbedingung ersetzt beim Speichern den Wertebereich und das Muster.");
  TLmxInputField element;
  WriteEntryCheck(element, texts);
  EXPECT_EQ(element.CheckKind, ckConstraint);
  // The inspector's settings tell the designer.
  platform::ui::ModalDriver driver;
  // The answer is prepared before the setting that raises the message, so the modal message finds
  // it waiting.
  driver.AnswerMessage(platform::ui::IdOk);
  TLmxEdit edit(&page);
  EXPECT_TRUE(edit.SetPropertyText(u"Pattern"_qs, u"000"_qs));
  // The pattern is the only check so far, so no message may appear yet.
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_TRUE(edit.SetPropertyText(u"Constraint"_qs, u"$A > 1"_qs));
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Text, u"Die Gültigkeitsbedingung ersetzt beim Speichern das Muster."_qs);
  // The warning concerns saving only: the control still holds the pattern, and it would be written
  // again if the constraint were removed.
  EXPECT_EQ(edit.GetPattern(), "000");
}

TEST_F(LmxEditElements, SettingsRoundTrip) {
  TLmxEdit edit(&page);
  TLmxInputField element;
  element.Name = "Kennwort";
  element.ColumnName = "Geheim";
  element.Color = 0xFF000000u; // no colour of its own
  element.Alignment = 2;
  element.DecNum = 3;
  element.Password = 1;
  element.EnableNewOnly = 1;
  element.EnableCondition = "$Art = 1";
  element.AutoEntryKind = 1;
  element.AutoEntry = "Heute";
  element.Preset = "'X'";
  element.CheckKind = ckPattern;
  element.Pattern = ">LL";
  element.OnChange = {atMacro, "Geaendert"};
  element.OnExit = {atMacro, "Verlassen"};
  const auto written = EditRoundTrip(edit, element);
  EXPECT_TRUE(edit.Password());
  // The edit was built without the multi-line flag, which is what makes the cast to QLineEdit
  // valid.
  EXPECT_EQ(static_cast<QLineEdit&>(edit.InnerEdit()).echoMode(), QLineEdit::Password);
  EXPECT_TRUE(edit.ParentColor());
  // Transparent survives the save instead of freezing the parent's colour.
  EXPECT_EQ(written->Color, 0xFF000000u);
  EXPECT_EQ(written->ColumnName, "Geheim");
  EXPECT_EQ(written->Alignment, 2);
  EXPECT_EQ(written->DecNum, 3);
  EXPECT_EQ(written->Password, 1);
  EXPECT_EQ(written->EnableNewOnly, 1);
  EXPECT_EQ(written->EnableCondition, "$Art = 1");
  EXPECT_EQ(written->AutoEntryKind, 1);
  EXPECT_EQ(written->AutoEntry, "Heute");
  EXPECT_EQ(written->Preset, "'X'");
  EXPECT_EQ(written->CheckKind, ckPattern);
  EXPECT_EQ(written->Pattern, ">LL");
  EXPECT_EQ(written->OnChange.Text, "Geaendert");
  EXPECT_EQ(written->OnExit.Text, "Verlassen");
  // Restricting entry to new records is a setting of its own and does not turn into ReadOnly on
  // writing.
  EXPECT_EQ(written->ReadOnly, 0);
  // A colour set later is the edit's own and is written as such.
  edit.SetColor(0x00FF00);
  // A fresh element, so the colour found in it can only come from this second write.
  TLmxInputField again;
  edit.WriteProperties(again);
  EXPECT_EQ(again.Color, 0x00FF00u);
}

TEST_F(LmxEditElements, AutoNumberIsReadOnlyAndWrongElementsAreRefused) {
  TLmxDBEdit edit(&page);
  TLmxAutoNoField number;
  number.Name = "Nr";
  // The element itself says it is not read-only; the edit becomes read-only because of the
  // element's type.
  number.ReadOnly = 0;
  edit.ReadProperties(number);
  EXPECT_TRUE(edit.ReadOnly());
  EXPECT_FALSE(edit.GetLmxEnabled());
  // For this edit the enabled state and ReadOnly are opposites, so enabling it lifts the write
  // protection again.
  edit.SetLmxEnabled(true);
  EXPECT_FALSE(edit.ReadOnly());
  TLmxMemoField memo;
  memo.Name = "Notiz";
  EXPECT_THROW(edit.ReadProperties(memo), ELmxMaskControl);
}

TEST_F(LmxEditElements, LineCountAndDecNumByColumnType) {
  struct Case {
    // No value means an unbound edit and differs from dtUnknown: byte 2 would give two lines
    // unbound, but gives one line and no decimals for a column that is not found.
    std::optional<TNvxDataType> Column;
    uint8_t Byte;
    uint8_t LineCount;
    uint8_t DecNum;
  };
  // One byte serves two purposes. For text-like columns it is the number of lines, so dtRelation
  // with 3 gives three lines; for dtFloat it is the number of decimals, so 2 gives one line and
  // two decimals.
  const Case cases[] = {
      {std::nullopt, 0, 0, 0},              // unbound: the byte itself
      {std::nullopt, 4, 4, 0},
      {TNvxDataType::dtInteger, 5, 1, 0},   // whatever the byte holds
      {TNvxDataType::dtString, 0, 1, 0},    // raised to one line
      {TNvxDataType::dtRelation, 3, 3, 0},
      {TNvxDataType::dtFloat, 2, 1, 2},
      {TNvxDataType::dtUnknown, 2, 1, 0},   // a column that is not found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Byte);
    EXPECT_EQ(EditLineCount(c.Byte, c.Column), c.LineCount);
    EXPECT_EQ(EditDecNum(c.Byte, c.Column), c.DecNum);
  }
}

TEST_F(LmxEditElements, TextFormattingAfterAChange) {
  struct Case {
    const char* Text;
    TNvxDataType Column;
    uint8_t DecNum;
    const char* Shown;
  };
  // The column type decides the treatment: a float is rounded to DecNum places with no thousands
  // separator, a time loses its seconds, and a string keeps the same "12:30:45" unchanged. Unlike
  // the bound time edit fed by a program, the seconds are cut here, not rounded up.
  const Case cases[] = {
      {"3,14159", TNvxDataType::dtFloat, 2, "3,14"},
      {"2,5", TNvxDataType::dtFloat, 0, "3"},        // a half rounds away from zero
      {"-1234,5", TNvxDataType::dtFloat, 1, "-1234,5"},
      {"abc", TNvxDataType::dtFloat, 2, "abc"},      // not a number: kept
      {"12:30:45", TNvxDataType::dtTime, 0, "12:30"},
      {"12:30:45", TNvxDataType::dtString, 0, "12:30:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatEditText(c.Text, c.Column, c.DecNum), c.Shown);
  }
}

TEST_F(LmxEditElements, HeightFollowsLinesAndFrame) {
  TLmxEdit edit(&page, true);
  TLmxInputField element;
  element.Name = "Notiz";
  // Unbound, the edit takes this byte as its line count, which is the factor 3 in the heights
  // below.
  element.DecNum = 3;
  element.FrameCode = 1; // standard, 3-D
  edit.ReadProperties(element);
  const int text = platform::ui::UiTextHeight(edit.font());
  // The frame adds 8 pixels to the text lines, or 6 when flat. With a text height of 15 that makes
  // 53 and 51.
  EXPECT_EQ(edit.height(), 8 + 3 * text);
  // The height must follow at once, without the element being read again.
  edit.SetFrameType(TLmxFrameType::ftFlat);
  EXPECT_EQ(edit.height(), 6 + 3 * text);
}

TEST_F(LmxEditElements, MultiLineCaretStaysOnFirstAndLastLine) {
  TLmxEdit edit(&page, true);
  ASSERT_TRUE(edit.IsMultiLine());
  // The line breaks sit at positions 11 and 16, so the lines start at 0, 12 and 17.
  edit.SetText(u"Erste Zeile\nzwei\ndritte Zeile"_qs);
  auto& inner = static_cast<QPlainTextEdit&>(edit.InnerEdit());
  auto caretAt = [&inner](int Position) {
    // textCursor returns a copy, so moving it has no effect on the widget until setTextCursor
    // hands it back.
    QTextCursor cursor = inner.textCursor();
    cursor.setPosition(Position);
    inner.setTextCursor(cursor);
  };
  caretAt(3);
  QTest::keyClick(&inner, Qt::Key_Up);
  EXPECT_EQ(inner.textCursor().position(), 3);
  // Down keeps the column, or the end of a shorter line.
  caretAt(9);
  QTest::keyClick(&inner, Qt::Key_Down);
  EXPECT_EQ(inner.textCursor().position(), 12 + 4);
  // The caret goes on from column 4, where the short line stopped it, to 17 + 4 = 21. The third
  // line is long enough for the original column 9, so that column is not remembered.
  QTest::keyClick(&inner, Qt::Key_Down);
  EXPECT_EQ(inner.textCursor().position(), 17 + 4);
  QTest::keyClick(&inner, Qt::Key_Down);
  EXPECT_EQ(inner.textCursor().position(), 17 + 4);
  QTest::keyClick(&inner, Qt::Key_Up);
  EXPECT_EQ(inner.textCursor().position(), 12 + 4);
}

TEST_F(LmxEditElements, PatternMasksTypedText) {
  TLmxEdit edit(&page);
  edit.SetPattern(">LL-000;0");
  auto& inner = static_cast<QLineEdit&>(edit.InnerEdit());
  // Typing starts at the first mask position, wherever setting the pattern left the caret.
  inner.setCursorPosition(0);
  // "a" and "b" become capitals, "1" skips the hyphen, "x" is refused at a digit position without
  // moving the caret, and "2" and "3" fill the rest.
  QTest::keyClicks(&inner, "ab1x23");
  EXPECT_EQ(inner.text(), u"AB-123"_qs);
  // The ";0" in the pattern keeps literals out of the value, so Text lacks the hyphen that the
  // inner edit shows.
  EXPECT_EQ(edit.Text(), u"AB123"_qs);
}
