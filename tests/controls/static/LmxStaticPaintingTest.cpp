// What the static controls show: lines pixel by pixel, label heights,
// formatted values, the keyboard of the macro button, and a whole form
// grabbed into a picture a person can open.
#include <set>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/RecordingScriptHost.h"
#include "controls/core/LmxElementAccess.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "platform/ui/UiOwner.h"
#include "platform/ui/UiPpi.h"

using namespace controls;

namespace {

// The rows (horizontal) or columns (vertical) of a 10 x 10 line that hold
// line pixels.
std::vector<int> PaintedLines(TLmxLineDirection Direction, TLmxLineStyle Style, TLmxLineOrientation Orientation) {
  // The line has no parent and is never shown. PaintLine gets the size as arguments, so no layout
  // or window is involved.
  TLmxLine line;
  line.SetDirection(Direction);
  line.SetStyle(Style);
  line.SetOrientation(Orientation);
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives only in this block, so it has finished with the image before the pixels
    // are read.
    QPainter painter(&image);
    line.PaintLine(painter, 10, 10);
  }
  std::vector<int> lines;
  // "at" steps across the line's direction and "along" follows it. For a horizontal line "at" is
  // the row, for a vertical one the column.
  for (int at = 0; at < 10; ++at) {
    int black = 0;
    for (int along = 0; along < 10; ++along) {
      const QPoint pixel = Direction == TLmxLineDirection::ldHorizontal ? QPoint(along, at) : QPoint(at, along);
      black += image.pixelColor(pixel) == QColor(Qt::black) ? 1 : 0;
    }
    // A line must fill its row or column completely, 10 of 10 pixels. A count between 1 and 9 is
    // reported here, since the returned list could not express it.
    if (black == 10) lines.push_back(at);
    else EXPECT_EQ(black, 0) << "a partly painted line at " << at;
  }
  return lines;
}

} // namespace

TEST(LmxLinePainting, PositionsByStyleAndOrientation) {
  using D = TLmxLineDirection;
  using S = TLmxLineStyle;
  using O = TLmxLineOrientation;
  struct Case {
    D Direction;
    S Style;
    O Orientation;
    std::vector<int> Lines;
  };
  // The numbers are rows or columns counted from 0. A double line takes two with a gap: 0 and 2 at
  // the left/top, 7 and 9 at the right/bottom. In the middle the directions differ: the horizontal
  // one has 4 and 6, the vertical one 4 and 7.
  const Case cases[] = {
      {D::ldHorizontal, S::lsThick, O::loLeftTop, {0, 1}},     {D::ldHorizontal, S::lsDouble, O::loLeftTop, {0, 2}},
      {D::ldHorizontal, S::lsSimple, O::loLeftTop, {0}},       {D::ldHorizontal, S::lsSimple, O::loMiddle, {5}},
      {D::ldHorizontal, S::lsDouble, O::loMiddle, {4, 6}},     {D::ldVertical, S::lsDouble, O::loMiddle, {4, 7}},
      {D::ldHorizontal, S::lsSimple, O::loRightBottom, {9}},   {D::ldHorizontal, S::lsThick, O::loRightBottom, {8, 9}},
      {D::ldVertical, S::lsDouble, O::loRightBottom, {7, 9}},  {D::ldVertical, S::lsThick, O::loMiddle, {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Direction) << "/" << int(c.Style) << "/" << int(c.Orientation));
    EXPECT_EQ(PaintedLines(c.Direction, c.Style, c.Orientation), c.Lines);
  }
}

TEST(LmxLabelHeight, LinesTimesTheTextHeightPlusAMargin) {
  QWidget page;
  TLmxLabel label(&page);
  // A height that is neither of the expected results, so that the changes below can only come from
  // SetLineCount.
  label.resize(100, 17);
  // The text height depends on the font of the machine, so the expected heights are calculated
  // from it and not written as fixed numbers.
  const int text = platform::ui::UiTextHeight(label.font());
  label.SetLineCount(2);
  EXPECT_EQ(label.height(), 2 * text + 8);
  EXPECT_TRUE(label.WordWrap());
  // One line also turns word wrap off again, which two lines had turned on.
  label.SetLineCount(1);
  EXPECT_EQ(label.height(), text + 8);
  EXPECT_FALSE(label.WordWrap());
  // Line count 0 keeps the height stored in the form.
  platform::ui::TUiPpiOverride ppi(96);
  nvx::forms::TLmxLabelElement element;
  element.Top = 0;
  // At 96 pixels per inch, 250 form units are 250 x 96 / 240 = 100 pixels, the height expected
  // below.
  element.Bottom = 250;
  element.LineCount = 0;
  label.ReadProperties(element);
  EXPECT_EQ(label.height(), 100);
  // A formula label adds 6.
  TLmxFormulaLabel formula(&page);
  // Three lines give three text heights plus 6, in place of the 8 that a plain label adds.
  formula.SetLineCount(3);
  EXPECT_EQ(formula.height(), 3 * platform::ui::UiTextHeight(formula.font()) + 6);
}

TEST(LmxFormulaLabel, ValuesShowWithTheirDecimals) {
  TLmxFormulaLabel label;
  EXPECT_EQ(label.ValueKind(), 1);
  EXPECT_EQ(label.FormatValue(2.5), u"3"_qs); // a text value kind: no decimals, half away from zero
  EXPECT_EQ(label.FormatValue(-2.5), u"-3"_qs);
  // Asking for decimals changes more than the format: the value kind goes from 1 to 6, the line
  // count is 1 and word wrap is off.
  label.SetDecNum(2);
  EXPECT_FALSE(label.WordWrap());
  EXPECT_EQ(label.ValueKind(), 6);
  EXPECT_EQ(label.LineCount(), 1);
  EXPECT_EQ(label.FormatValue(3.14159), u"3,14"_qs);
  EXPECT_EQ(label.FormatValue(2.5), u"2,50"_qs);
  // Rounded to two decimals the value is zero, and the minus sign must go with it: "0,00", not
  // "-0,00".
  EXPECT_EQ(label.FormatValue(-0.001), u"0,00"_qs);
  // An empty value shows as empty text and not as a zero.
  EXPECT_EQ(label.FormatValue(QVariant()), QString());
  EXPECT_EQ(label.FormatValue(u"Text"_qs), u"Text"_qs);
  // A whole number stays without decimals even though two are set; they apply to floating-point
  // values such as 2.5 above.
  EXPECT_EQ(label.FormatValue(42), u"42"_qs);
  // The same formula again leaves the caption as the window set it.
  label.SetFormula("Preis");
  EXPECT_EQ(label.Caption(), u"Preis"_qs);
  // A window puts the calculated value into the caption. Setting an unchanged formula must not
  // replace it by the formula's text.
  label.SetCaption(u"12,00"_qs);
  label.SetFormula("Preis");
  EXPECT_EQ(label.Caption(), u"12,00"_qs);
  // The value kind and its byte through the element: decimals 2, numeric.
  nvx::forms::TLmxExpressionElement element;
  label.WriteProperties(element);
  // The element has one field for both facts: DecNum holds the value kind 6, and the copy below
  // gets its two decimals back from it.
  EXPECT_EQ(element.DecNum, 6);
  EXPECT_EQ(element.LineCount, 2);
  TLmxFormulaLabel copy;
  copy.ReadProperties(element);
  EXPECT_EQ(copy.DecNum(), 2);
  EXPECT_EQ(copy.FormatValue(3.14159), u"3,14"_qs);
}

// Writes and reads the controls through the language, by object handle and member number. Member 8
// is the caption of label, frame and button, 12 the formula and 13 the click action.
TEST(LmxLabelLanguage, OwnMembersOfLabelCalcLabelReferenceFrameAndButton) {
  // Declared before the controls, so it is destroyed after them.
  controls::test::RecordingScriptHost host;
  TLmxLabel label;
  TLmxFormulaLabel formula;
  TLmxReferenceLabel reference;
  TLmxLabeledBevel bevel;
  TLmxButton button;
  // Registration gives each control its handle; GetEasyObject would have none to offer for the
  // calls below without it.
  for (ILmxMaskControl* control : std::initializer_list<ILmxMaskControl*>{&label, &formula, &reference, &bevel, &button})
    control->RegisterEasyObject(host);
  EXPECT_EQ(host.objects.at(formula.GetEasyObject()).ClassName, "CalcLabel");
  EXPECT_EQ(host.objects.at(bevel.GetEasyObject()).ClassName, "Frame");

  EXPECT_EQ(host.Write(label.GetEasyObject(), 8, std::u16string(u"Name:")), 0);
  EXPECT_EQ(label.Caption(), u"Name:"_qs);
  // A new formula also becomes the caption, until a calculated value takes its place.
  EXPECT_EQ(host.Write(formula.GetEasyObject(), 12, std::u16string(u"A + B")), 0);
  EXPECT_EQ(formula.Formula(), "A + B");
  EXPECT_EQ(formula.Caption(), u"A + B"_qs);
  // "CalcLabel" has no member 8: nothing is read or written.
  TLmxMemberCall record;
  record.Input = std::u16string(u"x");
  // Called directly instead of through Write, with a record of its own. An unknown member returns
  // 0 like a success, so only the unchanged formula shows that nothing happened.
  EXPECT_EQ(host.Call(formula.GetEasyObject(), kLmxWrite, 8, record), 0);
  EXPECT_EQ(formula.Formula(), "A + B");
  EXPECT_EQ(host.Write(reference.GetEasyObject(), 13, std::u16string(u"Oeffne()")), 0);
  EXPECT_EQ(reference.GetOnClickAction(), "Oeffne()");
  // A number offered for a text member is refused with its own code and is not turned into text.
  EXPECT_EQ(host.Write(reference.GetEasyObject(), 8, int64_t{1}), kLmxWrongValueKind);
  EXPECT_EQ(host.Write(bevel.GetEasyObject(), 8, std::u16string(u"Adresse")), 0);
  EXPECT_EQ(bevel.Caption(), u"Adresse"_qs);
  EXPECT_EQ(host.Write(button.GetEasyObject(), 8, std::u16string(u"OK")), 0);
  EXPECT_EQ(host.Read(button.GetEasyObject(), 8), TLmxValue(std::u16string(u"OK")));
  // After the last of the five has signed off the host must hold no objects, so no handle is left
  // pointing at a control.
  for (ILmxMaskControl* control : std::initializer_list<ILmxMaskControl*>{&label, &formula, &reference, &bevel, &button})
    control->UnregisterEasyObject(host);
  EXPECT_TRUE(host.objects.empty());
}

// Goes through the property names and German words that the inspector shows. A word that is not
// known still makes SetValue return true and falls back to a fixed value, so the result has to be
// read back to see what was set.
TEST(LmxStaticInspector, WordsOfAlignmentActionTypeLineAndButtonFrames) {
  TLmxReferenceLabel reference;
  QString text;
  EXPECT_TRUE(reference.SetValue(u"Alignment"_qs, u"Zentriert"_qs));
  reference.GetValue(u"Alignment"_qs, text);
  EXPECT_EQ(text, u"Zentriert"_qs);
  EXPECT_TRUE(reference.SetValue(u"Alignment"_qs, u"irgendwas"_qs));
  // The unknown word falls back to right-aligned, not to the "Zentriert" set before.
  EXPECT_EQ(reference.Alignment(), TLmxAlignment::taRightJustify);
  EXPECT_TRUE(reference.SetValue(u"ActionType"_qs, u"URL"_qs));
  reference.GetValue(u"ActionType"_qs, text);
  EXPECT_EQ(text, u"URL"_qs);
  EXPECT_EQ(reference.GetValuesList(u"ActionType"_qs), (QStringList{u"Makro"_qs, u"URL"_qs}));
  // Filter tells whether the inspector lists a property. A reference label offers its caption as a
  // formula, so the plain caption and the decimals are hidden.
  EXPECT_TRUE(reference.Filter(u"CaptionFormula"_qs));
  EXPECT_FALSE(reference.Filter(u"Caption"_qs));
  EXPECT_FALSE(reference.Filter(u"DecNum"_qs));

  TLmxFormulaLabel formula;
  formula.SetLmxName("Gesamt Preis");
  QString announced;
  formula.SetOnNewAction([&](QWidget*, QString& Name) { announced = Name; });
  // Choosing this entry makes up a name instead of storing the word itself: the control's name
  // without its space, plus "Formel". "Gesamt Preis" gives "GesamtPreisFormel", which the handler
  // above also receives.
  EXPECT_TRUE(formula.SetValue(u"Formula"_qs, u"<Neues Makro>"_qs));
  EXPECT_EQ(formula.Formula(), "GesamtPreisFormel");
  EXPECT_EQ(announced, u"GesamtPreisFormel"_qs);

  TLmxLine line;
  EXPECT_EQ(line.GetValuesList(u"Style"_qs), (QStringList{u"Einfach"_qs, u"Doppelt"_qs, u"Dick"_qs}));
  EXPECT_TRUE(line.SetValue(u"Orientation"_qs, u"Mitte"_qs));
  EXPECT_EQ(line.Orientation(), TLmxLineOrientation::loMiddle);
  EXPECT_TRUE(line.SetValue(u"Direction"_qs, u"horizontal"_qs)); // any other word: vertical
  EXPECT_EQ(line.Direction(), TLmxLineDirection::ldVertical);
  EXPECT_FALSE(line.Filter(u"FrameType"_qs));
  // Neither the line nor the button has a colour of its own for the focused state, even after the
  // button's normal colour is set.
  EXPECT_EQ(line.GetColorFocused(), clNone);

  TLmxButton button;
  EXPECT_TRUE(button.SetValue(u"FrameType"_qs, u"UltraFlach"_qs));
  button.GetValue(u"FrameType"_qs, text);
  EXPECT_EQ(text, u"UltraFlach"_qs);
  EXPECT_TRUE(button.SetValue(u"FrameType"_qs, u"Keiner"_qs)); // any other word: standard
  EXPECT_EQ(button.GetFrameType(), TLmxFrameType::ftStandard);
  button.SetColor(0x00123456);
  EXPECT_EQ(button.GetColor(), 0x00123456u);
  EXPECT_EQ(button.GetColorFocused(), clNone);
  EXPECT_EQ(button.PublishedProperties().front(), u"Color"_qs);
  EXPECT_EQ(button.GetPropertyText(u"ElementType"_qs), u"Button"_qs);
}

TEST(LmxReferenceUrls, OnlyWebAndMailAddressesOpen) {
  struct Case {
    const char16_t* Url;
    bool Opens;
  };
  const Case cases[] = {
      {u"https://example.org/a?b=1", true}, {u"HTTP://example.org", true}, {u"mailto:info@example.org", true},
      {u"file:///bin/sh", false},           {u"/usr/bin/xterm", false},    {u"C:\\Windows\\calc.exe", false},
      {u"javascript:alert(1)", false},      {u"http://", false},           {u"mailto:", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Url).toStdString());
    EXPECT_EQ(IsOpenableReferenceUrl(QString::fromUtf16(c.Url)), c.Opens);
  }
}

TEST(LmxButtonKeys, ReturnOnAFocusedButtonInADialogClicksNothing) {
  QDialog dialog;
  auto* ok = new QPushButton(u"OK"_qs, &dialog);
  // In a QDialog, Return normally goes to the default button. Having one here shows that the key
  // is stopped, and not just passed on from the macro button to "OK".
  ok->setDefault(true);
  auto* button = new TLmxButton(&dialog);
  button->setText(u"Makro"_qs);
  button->move(0, 40);
  int clicks = 0;
  button->SetOnClick([&](QWidget*) { ++clicks; });
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  QSignalSpy okClicked(ok, &QPushButton::clicked);
  dialog.show();
  // Keyboard focus needs an active window, so the dialog is activated before setFocus.
  QApplication::setActiveWindow(&dialog);
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(okClicked.count(), 0);
  EXPECT_EQ(accepted.count(), 0);
  // Also shows that keys do arrive at the button; without this, the zeros above could simply mean
  // that no key was delivered.
  QTest::keyClick(button, Qt::Key_Space); // other keys reach the button
  EXPECT_EQ(clicks, 1);
}

TEST(LmxStaticForm, AFormOfEveryStaticControlIsGrabbedIntoAPicture) {
  platform::ui::TUiPpiOverride ppi(96);
  QWidget page;
  page.resize(420, 300);
  QPalette palette = page.palette();
  // A fixed background, because the gap in the double line is compared with exactly this grey
  // below.
  palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  page.setPalette(palette);
  page.setAutoFillBackground(true);
  platform::ui::TUiOwner owner;

  auto* title = NewLmxControl<TLmxLabel>(&owner, &page);
  title->setGeometry(10, 10, 300, 24);
  title->SetCaption(u"Kundenübersicht"_qs);
  title->SetFrameType(TLmxFrameType::ftThin);
  // Colours are numbers in the order blue, green, red: 0x00FFF0E0 is red E0, green F0 and blue FF.
  // The last check reads it as QColor(0xE0, 0xF0, 0xFF).
  title->SetColor(0x00FFF0E0);
  auto* formula = NewLmxControl<TLmxFormulaLabel>(&owner, &page);
  formula->setGeometry(10, 44, 120, 22);
  formula->SetDecNum(2);
  formula->SetCaption(formula->FormatValue(3.14159));
  formula->SetFrameType(TLmxFrameType::ftUnderline);
  auto* link = NewLmxControl<TLmxReferenceLabel>(&owner, &page);
  link->setGeometry(140, 44, 200, 22);
  link->SetCaption(u"https://example.org"_qs);
  link->SetTransparent(true);
  auto* bevel = NewLmxControl<TLmxLabeledBevel>(&owner, &page);
  bevel->setGeometry(10, 76, 400, 120);
  bevel->SetCaption(u"Adresse"_qs);
  // The parent is the bevel, so the position counts from its corner: 10, 30 inside a bevel at 10,
  // 76 is 20, 106 on the page.
  auto* inside = NewLmxControl<TLmxLabel>(&owner, bevel);
  inside->setGeometry(10, 30, 200, 20);
  inside->SetCaption(u"Straße, Ort"_qs);
  inside->SetTransparent(true);
  auto* thick = NewLmxControl<TLmxLine>(&owner, &page);
  // The orientation is left at its default, left/top, so the two rows are the first ones of the
  // box: 206 and 207.
  thick->setGeometry(10, 206, 400, 10);
  thick->SetStyle(TLmxLineStyle::lsThick);
  auto* twin = NewLmxControl<TLmxLine>(&owner, &page);
  twin->setGeometry(10, 220, 400, 10);
  twin->SetStyle(TLmxLineStyle::lsDouble);
  // In a box 10 high, a double line in the middle takes rows 4 and 6. With the top at 220 these
  // are 224 and 226, and row 225 between them shows the page.
  twin->SetOrientation(TLmxLineOrientation::loMiddle);
  // Red C0 with no green or blue, as the lowest byte is red.
  twin->SetColor(0x000000C0);
  auto* upright = NewLmxControl<TLmxLine>(&owner, &page);
  // A simple line in the middle of a width of 10 is at 5, which puts it in column 380 + 5 = 385.
  upright->setGeometry(380, 10, 10, 56);
  upright->SetDirection(TLmxLineDirection::ldVertical);
  upright->SetOrientation(TLmxLineOrientation::loMiddle);
  auto* button = NewLmxControl<TLmxButton>(&owner, &page);
  button->setGeometry(10, 240, 120, 40);
  button->setText(u"Speichern"_qs);

  EXPECT_EQ(formula->Caption(), u"3,14"_qs);
  // grab() paints the page with its children without showing a window.
  const QImage image = page.grab().toImage();
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(u"controls-static-form.png"_qs);
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
  std::cout << "Picture of the static controls: " << path.toStdString() << std::endl;

  // Not blank: many colours, and the lines where they belong.
  std::set<QRgb> colours;
  // Every second pixel in both directions is enough to count colours and saves three quarters of
  // the reads.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 8u);
  EXPECT_EQ(image.pixelColor(200, 206), QColor(Qt::black)); // thick line rows 0 and 1
  EXPECT_EQ(image.pixelColor(200, 207), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(200, 224), QColor(0xC0, 0, 0)); // double line at 4 and 6
  EXPECT_EQ(image.pixelColor(200, 226), QColor(0xC0, 0, 0));
  EXPECT_EQ(image.pixelColor(200, 225), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(image.pixelColor(385, 30), QColor(Qt::black)); // vertical middle
  // The label's own colour fills its box.
  EXPECT_EQ(image.pixelColor(290, 30), QColor(0xE0, 0xF0, 0xFF));
}
