// The static controls and their form elements: round trips as tables, a
// whole form through a file, clones, and elements that do not fit.
#include <memory>

#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "controls/core/LmxElementAccess.h"
#include "platform/ui/ModalDriver.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "platform/ui/UiOwner.h"
#include "platform/ui/UiPpi.h"
#include "tests/support/TempDir.h"

using namespace controls;
using namespace nvx::forms;

namespace {

// Reads Element into Control and writes the control into a fresh element.
std::unique_ptr<TLmxMaskElement> RoundTrip(ILmxMaskControl& Control, const TLmxMaskElement& Element) {
  // The order matters: the element written at the end starts fresh, so it can contain only what
  // the control itself remembers from Element.
  Control.ReadProperties(Element);
  std::unique_ptr<TLmxMaskElement> written = Control.CreateElement();
  Control.WriteProperties(*written);
  return written;
}

// Puts all elements on a single page in the order given. The form takes ownership, and the
// caller's pointers are empty afterwards.
std::unique_ptr<TLmxMask> FormOf(std::vector<std::unique_ptr<TLmxMaskElement>> Elements) {
  auto form = std::make_unique<TLmxMask>();
  auto page = std::make_unique<TLmxMaskPage>();
  for (auto& element : Elements) page->AddElement(std::move(element));
  form->AddPage(std::move(page));
  return form;
}

// Makes an element from its two corners in form units. The third and fourth numbers are the right
// and bottom edges, not width and height.
template <class TElement>
std::unique_ptr<TElement> Named(const char* Name, int16_t Left, int16_t Top, int16_t Right, int16_t Bottom) {
  auto element = std::make_unique<TElement>();
  element->Name = Name;
  element->Left = Left;
  element->Top = Top;
  element->Right = Right;
  element->Bottom = Bottom;
  return element;
}

} // namespace

class LmxStaticElements : public testing::Test {
protected:
  // Fixes the resolution for each test, because the conversion between form units and pixels
  // depends on it. Without it the results would follow the screen of the machine.
  platform::ui::TUiPpiOverride ppi{96};
  QWidget page;
};

TEST_F(LmxStaticElements, FrameCodesAnchorsAndBoundsRoundTrip) {
  // The index is the stored frame code and the value is what comes back. Codes 0, 1, 5, 6, 7, 10
  // and 11 are kept, 8 becomes 7, and the others, among them 12, become 1.
  const int written[] = {0, 1, 1, 1, 1, 5, 6, 7, 7, 1, 10, 11, 1};
  for (int code = 0; code <= 12; ++code) {
    SCOPED_TRACE(code);
    TLmxLabel label(&page);
    auto element = Named<TLmxLabelElement>("Text", 0, 0, 240, 60);
    element->FrameCode = static_cast<int16_t>(code);
    EXPECT_EQ(RoundTrip(label, *element)->FrameCode, written[code]);
  }
  struct AnchorCase {
    int16_t Stored;
    int16_t Written;
  };
  // Only the bits 1, 2, 8 and 16 occur in the results. 27 is all four together and is kept, while
  // 8 + 16 + 64 = 88 loses the 64 and comes back as 24.
  for (const AnchorCase& c : {AnchorCase{8 + 16, 24}, AnchorCase{27, 27}, AnchorCase{1 + 2, 3}, AnchorCase{0, 0},
                              AnchorCase{8 + 16 + 64, 24}}) {
    SCOPED_TRACE(c.Stored);
    TLmxLine line(&page);
    auto element = Named<TLmxLineElement>("Linie", 0, 0, 240, 60);
    element->Anchors = c.Stored;
    EXPECT_EQ(RoundTrip(line, *element)->Anchors, c.Written);
  }
  struct BoundsCase {
    int Ppi;
    QRect Pixels;
  };
  // 240 form units are one inch. At 96 pixels per inch the left edge 240 becomes 96, the top 120
  // becomes 48, and the height 180 - 120 = 60 becomes 24. At 120 the same numbers give 120, 60 and
  // 30. Both convert back without rounding loss.
  for (const BoundsCase& c : {BoundsCase{96, QRect(96, 48, 96, 24)}, BoundsCase{120, QRect(120, 60, 120, 30)}}) {
    // Replaces the fixture's 96 for this round only. It must exist before the control reads the
    // element, and stay until the bounds are written back.
    platform::ui::TUiPpiOverride pinned(c.Ppi);
    TLmxLabeledBevel bevel(&page);
    auto element = Named<TLmxFrameElement>("Rahmen", 240, 120, 480, 180);
    const auto back = RoundTrip(bevel, *element);
    EXPECT_EQ(bevel.geometry(), c.Pixels);
    EXPECT_EQ(back->Left, 240);
    EXPECT_EQ(back->Top, 120);
    EXPECT_EQ(back->Right, 480);
    EXPECT_EQ(back->Bottom, 180);
  }
}

// The code 0xFF000000 reads as clNone in all five controls, but they differ in writing: the labels
// and the bevel give the code back, the line and the button write clNone. An ordinary colour
// passes through each of them unchanged.
TEST_F(LmxStaticElements, TheNoOwnColourCodeIsKeptWhereEachControlKeepsIt) {
  struct Case {
    const char* Control;
    std::function<ILmxMaskControl*()> Make;
    std::function<std::unique_ptr<TLmxMaskElement>()> Element;
    TColor Written;
  };
  // The functions make control and element only when their row is reached. The controls become
  // children of the fixture's page.
  const Case cases[] = {
      {"label", [&] { return new TLmxLabel(&page); }, [] { return std::make_unique<TLmxLabelElement>(); }, 0xFF000000},
      {"formula label", [&] { return new TLmxFormulaLabel(&page); },
       [] { return std::make_unique<TLmxExpressionElement>(); }, 0xFF000000},
      {"bevel", [&] { return new TLmxLabeledBevel(&page); }, [] { return std::make_unique<TLmxFrameElement>(); },
       0xFF000000},
      {"line", [&] { return new TLmxLine(&page); }, [] { return std::make_unique<TLmxLineElement>(); }, clNone},
      {"button", [&] { return new TLmxButton(&page); }, [] { return std::make_unique<TLmxMacroField>(); }, clNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    std::unique_ptr<QWidget> owner;
    ILmxMaskControl* control = c.Make();
    // Takes over the control just made and deletes it at the end of the round, which also takes it
    // off the page. The interface pointer is not deleted itself, only the widget behind it.
    owner.reset(&control->Widget());
    auto element = c.Element();
    element->Color = 0xFF000000;
    EXPECT_EQ(RoundTrip(*control, *element)->Color, c.Written);
    EXPECT_EQ(control->GetColor(), clNone);
    element->Color = 0x00336699;
    EXPECT_EQ(RoundTrip(*control, *element)->Color, 0x00336699u);
  }
}

TEST_F(LmxStaticElements, ActionKindsOfReferencesAndMacros) {
  for (int32_t kind : {atMacro, atUrl}) {
    SCOPED_TRACE(kind);
    TLmxReferenceLabel reference(&page);
    auto element = Named<TLmxReferenceElement>("Link", 0, 0, 480, 60);
    element->Action = {kind, "https://example.org"};
    const auto back = RoundTrip(reference, *element);
    // The element keeps the kind as a plain number and the control as an enum of its own with the
    // same names, so the two are matched by hand here.
    EXPECT_EQ(reference.ActionType(), kind == atUrl ? TLmxActionType::atUrl : TLmxActionType::atMacro);
    EXPECT_EQ(dynamic_cast<TLmxReferenceElement&>(*back).Action, element->Action);
  }
  // A macro's kind stays while its action is empty; an action text makes it 1.
  TLmxButton button(&page);
  TLmxMacroField macro;
  macro.Action = {atUrl, ""};
  button.ReadProperties(macro);
  // Writes into the element that was just read, not a fresh one. That is how the kind of an empty
  // action can be seen to stay.
  button.WriteProperties(macro);
  EXPECT_EQ(macro.Action.Kind, atUrl);
  button.SetOnClickAction("Speichern()");
  button.WriteProperties(macro);
  EXPECT_EQ(macro.Action, (TLmxMaskAction{atMacro, "Speichern()"}));
}

TEST_F(LmxStaticElements, AFormOfEveryStaticControlSurvivesAFile) {
  // Positions in multiples of 5 form units: whole pixels at 96 pixels per inch.
  std::vector<std::unique_ptr<TLmxMaskElement>> originals;
  auto label = Named<TLmxLabelElement>("Titel", 25, 25, 960, 75);
  // The literal is split because a hex escape runs on over every hex digit: in one piece, the "be"
  // of "bersicht" would become part of the escape. The byte FC is the u umlaut in Latin-1.
  label->Caption = "Kunden\xFC" "bersicht";
  label->Alignment = 1;
  label->LineCount = 0;
  label->FrameCode = 5;
  label->Color = 0xFF000000;
  label->Hint = "Kopfzeile";
  originals.push_back(std::move(label));
  auto formula = Named<TLmxExpressionElement>("Summe", 25, 100, 480, 145);
  formula->Formula = "Preis * Menge";
  formula->FormulaKind = 1;
  formula->DecNum = 1; // the value kind: a text, its line count 0 keeps the height
  formula->LineCount = 0;
  formula->Alignment = 2;
  formula->FontNo = 3;
  formula->Color = 0x00E0FFFF;
  originals.push_back(std::move(formula));
  auto reference = Named<TLmxReferenceElement>("Webseite", 25, 170, 480, 215);
  reference->Formula = "'https://example.org'";
  reference->FormulaKind = 1;
  reference->LineCount = 0;
  reference->Action = {atUrl, "'https://example.org'"};
  reference->Color = 0xFF000000;
  reference->FrameCode = 0;
  originals.push_back(std::move(reference));
  auto frame = Named<TLmxFrameElement>("Gruppe", 10, 240, 1200, 720);
  frame->Caption = "Adresse";
  // 27 is 1 + 2 + 8 + 16, the complete set of anchor bits that survive a round trip.
  frame->Anchors = 27;
  frame->Color = 0xFF000000;
  originals.push_back(std::move(frame));
  auto line = Named<TLmxLineElement>("Trenner", 10, 745, 1200, 770);
  line->Style = 2;
  line->Orientation = 0;
  line->Direction = 0;
  line->Color = 0x000000FF;
  line->FrameCode = 0;
  originals.push_back(std::move(line));
  auto macro = Named<TLmxMacroField>("Speichern", 25, 795, 360, 865);
  macro->Caption = "&Speichern";
  macro->Action = {atMacro, "SpeichereKunde()"};
  macro->Color = 0x00C0C0C0;
  macro->FrameCode = 10;
  // An invisible button must still be written, with its flag unchanged.
  macro->Visible = 0;
  originals.push_back(std::move(macro));

  platform::ui::TUiOwner owner;
  std::vector<std::unique_ptr<TLmxMaskElement>> written;
  for (const auto& element : originals) {
    ILmxMaskControl* control = nullptr;
    // Chooses the control by the element's type code. The macro button falls under default, so an
    // element of a new type added above needs a case of its own, or it would be read by a button.
    switch (element->TypeCode) {
    case etLabel: control = NewLmxControl<TLmxLabel>(&owner, &page); break;
    case etExpression: control = NewLmxControl<TLmxFormulaLabel>(&owner, &page); break;
    case etReference: control = NewLmxControl<TLmxReferenceLabel>(&owner, &page); break;
    case etFrame: control = NewLmxControl<TLmxLabeledBevel>(&owner, &page); break;
    case etLine: control = NewLmxControl<TLmxLine>(&owner, &page); break;
    default: control = NewLmxControl<TLmxButton>(&owner, &page); break;
    }
    written.push_back(RoundTrip(*control, *element));
  }
  // The originals are moved only now, after the loop has finished reading them.
  auto expected = FormOf(std::move(originals));
  auto fromControls = FormOf(std::move(written));
  nvxtest::TempDir folder;
  const std::string file = folder.File("kunden.msk");
  SaveFormFile(*fromControls, file);
  TLmxMask readBack;
  LoadFormFile(readBack, file);
  // Compares the complete file bytes of both forms, so a field changed either by a control or by
  // saving and loading shows up without naming each one.
  EXPECT_EQ(FormFileBytes(readBack, folder.Path().string()), FormFileBytes(*expected, folder.Path().string()));
  ASSERT_EQ(readBack.GetPage(0).ElementCount(), 6);
  EXPECT_EQ(readBack.GetPage(0).GetElement(0).Name, "Titel");
}

// A clone takes over the name, caption, bounds and parent. The event handler and the language
// handle belong to the original alone, so the copy starts without them.
TEST_F(LmxStaticElements, ACloneKeepsTheElementButNoEventsOrLanguageHandle) {
  platform::ui::TUiOwner owner;
  auto* label = NewLmxControl<TLmxLabel>(&owner, &page);
  auto element = Named<TLmxLabelElement>("Kunde Nr", 25, 25, 480, 75);
  element->Caption = "Kunde";
  element->LineCount = 0;
  label->ReadProperties(*element);
  label->SetOnDblClick([](QWidget*) {});
  // Any number but 0 will do: the copy must report 0, or two controls would claim the same object
  // in the language.
  label->MaskImpl().EasyObject = 7;
  auto* copy = dynamic_cast<TLmxLabel*>(label->Clone(&owner));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parentWidget(), &page);
  EXPECT_EQ(copy->GetLmxName(), "Kunde Nr");
  // The component name replaces the space by an underscore, and the clone adds a number to stay
  // distinct: "Kunde Nr" gives "Kunde_Nr" and then "Kunde_Nr1". The name in the form keeps its
  // space in both.
  EXPECT_EQ(label->ComponentName(), "Kunde_Nr");
  EXPECT_EQ(copy->ComponentName(), "Kunde_Nr1");
  EXPECT_EQ(copy->Caption(), u"Kunde"_qs);
  EXPECT_EQ(copy->geometry(), label->geometry());
  EXPECT_FALSE(copy->GetOnDblClick());
  EXPECT_EQ(copy->GetEasyObject(), 0);
  EXPECT_EQ(owner.ComponentCount(), 2);
  // A clone of a formula label is a formula label.
  auto* formula = NewLmxControl<TLmxFormulaLabel>(&owner, &page);
  formula->SetFormula("1 + 1");
  // The cast gives null if Clone makes only the base label, which would lose the formula.
  auto* formulaCopy = dynamic_cast<TLmxFormulaLabel*>(formula->Clone(&owner));
  ASSERT_NE(formulaCopy, nullptr);
  EXPECT_EQ(formulaCopy->Formula(), "1 + 1");
}

TEST_F(LmxStaticElements, ElementsThatDoNotFitAreRefusedByName) {
  platform::ui::TUiOwner owner;
  auto* line = NewLmxControl<TLmxLine>(&owner, &page);
  auto* button = NewLmxControl<TLmxButton>(&owner, &page);
  // Set before the refused read, so that a control which had already been reset to defaults by the
  // failed call would be noticed.
  line->SetStyle(TLmxLineStyle::lsDouble);
  const auto label = Named<TLmxLabelElement>("Falsch", 0, 0, 240, 60);
  try {
    line->ReadProperties(*label);
    // Reached only if nothing is thrown; FAIL leaves the test at once.
    FAIL() << "a label element read as a line";
  } catch (const ELmxMaskControl& error) {
    // The message has to name the element, so that the faulty one can be found in a form with
    // many.
    EXPECT_NE(std::string(error.what()).find("'Falsch'"), std::string::npos) << error.what();
  }
  EXPECT_THROW(button->ReadProperties(*label), ELmxMaskControl);
  EXPECT_EQ(line->Style(), TLmxLineStyle::lsDouble); // untouched
  EXPECT_EQ(owner.ComponentCount(), 2);
  // A reference label ignores elements that are neither references nor macros.
  TLmxReferenceLabel reference(&page);
  // Gives the label an action that a wrongly accepted element would overwrite.
  reference.SetOnClickAction("Alt()");
  reference.ReadProperties(*label);
  EXPECT_EQ(reference.GetOnClickAction(), "Alt()");
}

// Codes out of range do not fail: direction 7 becomes horizontal and orientation -1 becomes
// left/top. For the style only the low byte counts, so 0x0102, which is 258, reads as 2.
TEST_F(LmxStaticElements, UnknownLineCodesReadAsDefaults) {
  TLmxLine line(&page);
  auto element = Named<TLmxLineElement>("Linie", 0, 0, 240, 60);
  element->Direction = 7;
  element->Style = 0x0102; // low byte 2: thick
  element->Orientation = -1;
  line.ReadProperties(*element);
  EXPECT_EQ(line.Direction(), TLmxLineDirection::ldHorizontal);
  EXPECT_EQ(line.Style(), TLmxLineStyle::lsThick);
  EXPECT_EQ(line.Orientation(), TLmxLineOrientation::loLeftTop);
  EXPECT_EQ(line.GetFrameType(), TLmxFrameType::ftNone);
}

TEST_F(LmxStaticElements, AMacroShownAsALinkReadsItsAction) {
  TLmxReferenceLabel link(&page);
  auto macro = Named<TLmxMacroField>("Drucken", 0, 0, 240, 60);
  // The element says atUrl, yet the label reports a macro: for a macro element only the action's
  // text is taken over, not its kind.
  macro->Action = {atUrl, "Drucke()"};
  link.ReadProperties(*macro);
  EXPECT_EQ(link.GetOnClickAction(), "Drucke()");
  EXPECT_EQ(link.ActionType(), TLmxActionType::atMacro);
  EXPECT_TRUE(link.Transparent());
  EXPECT_EQ(link.GetFrameType(), TLmxFrameType::ftNone);
}

// A picture chosen for a button is kept only as far as the form file holds
// it: the saved form reads back (a picture too large for a form file is
// refused, the form stays readable).
TEST_F(LmxStaticElements, AButtonsPictureSavedInAFormReadsBack) {
  nvxtest::TempDir folder;
  const std::string picture = folder.File("foto.png");
  // A single flat colour keeps the PNG on disk small. The size that matters is that of the pixels:
  // 6000 x 4000 x 3 bytes are 72,000,000.
  QImage photo(6000, 4000, QImage::Format_RGB32); // a camera's photo: 72 MB as a BMP file
  photo.fill(Qt::darkGreen);
  ASSERT_TRUE(photo.save(QString::fromStdString(picture), "PNG"));
  platform::ui::TUiOwner owner;
  auto* button = NewLmxControl<TLmxButton>(&owner, &page);
  platform::ui::ModalDriver driver;
  // The answer must be queued before the call that opens the message box, because a modal box
  // would otherwise wait for a user.
  driver.AnswerMessage(QMessageBox::Ok);
  // The result is true even though the picture is refused. Only the empty glyph below tells that
  // it was not taken.
  ASSERT_TRUE(button->SetGlyphText(QString::fromStdString(picture)));
  EXPECT_EQ(driver.PendingAnswers(), 0u) << "the refusal is shown";
  EXPECT_TRUE(button->Glyph().empty()) << "the picture is not taken";
  std::vector<std::unique_ptr<TLmxMaskElement>> written;
  // The control is saved after the refusal, so the file shows what a user would keep after such an
  // attempt.
  written.push_back(button->CreateElement());
  button->WriteProperties(*written.back());
  const std::string file = folder.File("bild.msk");
  SaveFormFile(*FormOf(std::move(written)), file);
  TLmxMask readBack;
  ASSERT_NO_THROW(LoadFormFile(readBack, file)) << "a saved form that cannot be opened again";
}
