// The check box: its element, the language's Checked member and the bound
// boolean column of a real table.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsCheckBox.h"
#include "forms/model/LmxMask.h"
#include "tests/controls/entry/EntryTestDatabase.h"

using namespace controls;
using namespace nvx::forms;

namespace {

class LmxCheckBoxElements : public testing::Test {
protected:
  QWidget page;
};

class LmxCheckBoxBinding : public controls::test::EntryTableTest {
protected:
  // Binds a new box to the column JaNein. A second call frees the previous box, so the returned
  // reference holds until then.
  TLmxDBCheckBox& Bind() {
    box_ = std::make_unique<TLmxDBCheckBox>(&page);
    box_->SetDataSource(&source);
    TLmxYesNoField element;
    element.Name = "JaNein";
    element.ColumnName = "JaNein";
    element.Right = 480;
    element.Bottom = 60;
    box_->ReadProperties(element);
    return *box_;
  }
  // Writes the Checked member, number 11, the way a program does, and returns the result code of
  // the dispatch.
  static int16_t WriteChecked(TLmxCheckBox& Box, int64_t Value) {
    TLmxMemberCall call;
    call.Input = Value;
    int16_t result = 0;
    Box.EasyDispatch(kLmxWrite, 11, result, call);
    return result;
  }

  QWidget page;

private:
  // Declared after the page and in the derived class, so the box is destroyed before its parent
  // page and before the data source that it uses.
  std::unique_ptr<TLmxDBCheckBox> box_;
};

} // namespace

TEST_F(LmxCheckBoxElements, ElementRoundTrip) {
  struct Case {
    const char* Name;
    uint32_t Color;
    int16_t Kind;          // the element's check kind
    const char* Constraint;
    int16_t WrittenKind;
  };
  // The constraint row alone keeps its check kind. The rows with a pattern or a range have an
  // empty constraint and come back as ckNone, although the loop below gives each element the
  // pattern "000".
  const Case cases[] = {
      {"transparent", 0xFF000000u, ckNone, "", ckNone},
      {"own colour", 0x0000FFu, ckConstraint, "$A", ckConstraint},
      {"pattern dropped", 0x0000FFu, ckPattern, "", ckNone},   // an empty constraint writes no check
      {"range dropped", 0x0000FFu, ckIntRange, "", ckNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLmxCheckBox box(&page);
    TLmxYesNoField element;
    element.Name = "Bezahlt";
    element.Caption = "bezahlt?";
    element.Color = c.Color;
    element.Alignment = 2;
    element.CheckKind = c.Kind;
    element.Pattern = "000";
    element.Constraint = c.Constraint;
    box.ReadProperties(element);
    // The colour value 0xFF000000 stands for a transparent box and has to be written back as the
    // same value.
    EXPECT_EQ(box.Transparent(), c.Color == 0xFF000000u);
    TLmxYesNoField written;
    box.WriteProperties(written);
    EXPECT_EQ(written.Color, c.Color);
    EXPECT_EQ(written.CheckKind, c.WrittenKind);
    EXPECT_EQ(written.Caption, "bezahlt?");
    EXPECT_EQ(written.Alignment, 2);
    // The element read above was given no sub kind; the box writes 3 by itself.
    EXPECT_EQ(written.SubKind, 3);
  }
  TLmxCheckBox box(&page);
  TLmxInputField notYesNo;
  notYesNo.Name = "Eingabe";
  // The box takes a yes/no element and refuses an input field with an exception.
  EXPECT_THROW(box.ReadProperties(notYesNo), ELmxMaskControl);
}

TEST_F(LmxCheckBoxElements, CheckedTakesTheLowByte) {
  TLmxCheckBox box(&page);
  struct Case {
    int64_t Written;
    int64_t Read;
  };
  // 256 is 0x100 with a low byte of 0 and reads as 0; 257 is 0x101 and reads as 1. The low byte of
  // -1 is 0xFF, which is not zero and also reads as 1.
  for (const Case& c : {Case{1, 1}, Case{256, 0}, Case{257, 1}, Case{0, 0}, Case{-1, 1}}) {
    SCOPED_TRACE(c.Written);
    TLmxMemberCall call;
    call.Input = c.Written;
    // Starting at -1 shows that the dispatch itself sets the 0 for success.
    int16_t result = -1;
    box.EasyDispatch(kLmxWrite, 11, result, call);
    EXPECT_EQ(result, 0);
    TLmxMemberCall read;
    box.EasyDispatch(kLmxRead, 11, result, read);
    EXPECT_EQ(std::get<int64_t>(read.Output), c.Read);
  }
  TLmxMemberCall text;
  // A text is refused even if it looks like a number; the member takes integers.
  text.Input = std::u16string(u"1");
  int16_t result = 0;
  box.EasyDispatch(kLmxWrite, 11, result, text);
  EXPECT_EQ(result, kLmxWrongValueKind);
}

TEST_F(LmxCheckBoxBinding, NullShowsUntickedAndWritesStoreBooleans) {
  // With AutoEdit a write opens the browsing record for editing, so the test needs no Edit() call.
  source.SetAutoEdit(true);
  TLmxDBCheckBox& box = Bind();
  EXPECT_TRUE(box.isChecked()); // record 1 holds True
  // The low byte of 256 is 0, so this write unticks the box.
  EXPECT_EQ(WriteChecked(box, 256), 0);
  EXPECT_FALSE(box.isChecked());
  // Stored() reads through a data set of its own, so the change has to be posted before it can be
  // seen there.
  table->Post();
  EXPECT_EQ(Stored(1, "JaNein"), "False");
  table->Next(); // record 2: null
  EXPECT_FALSE(box.isChecked());
  // This time the change comes from a click near the left edge, where the tick box is drawn, and
  // not through the language.
  QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box.height() / 2));
  EXPECT_TRUE(box.isChecked());
  table->Post();
  EXPECT_EQ(Stored(2, "JaNein"), "True");
}
