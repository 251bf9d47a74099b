/*
 * Checks how a probe control handles names, shared properties and a double click, then the
 * conversions between stored element codes and the values the controls work with. The control
 * tests set a property and read it back; the naming test adds an owner, because names are made
 * distinct among the controls of one owner. The code tests send a value through a pair of opposite
 * functions and compare what returns, since several codes share one meaning and come back as
 * another. The scaling test pins the pixels per inch, on which its results depend.
 */
#include <memory>

#include <gtest/gtest.h>

#include "../support/ProbeControl.h"
#include "controls/core/LmxControlTypes.h"
#include "platform/ui/UiAnchors.h"
#include "platform/ui/UiOwner.h"
#include "platform/ui/UiPpi.h"

using namespace controls;
using controls::test::ProbeControl;

TEST(LmxMaskControl, EqualElementNamesGetSuffixedComponentNames) {
  QWidget page;
  auto owner = std::make_unique<platform::ui::TUiOwner>();
  ProbeControl* controls[3];
  for (ProbeControl*& control : controls) {
    // The page is the Qt parent, and the owner learns of the control as well. A QWidget that is
    // deleted leaves its parent's child list, so the page does not delete it a second time.
    control = new ProbeControl(&page);
    // The insert comes before the naming, because the search for an equal name runs through the
    // owner.
    owner->Insert(*control);
    control->SetLmxName("Kunde Nr");
  }
  // The space becomes an underscore. The first control keeps the plain name, and the suffixes
  // start at 1 with the second.
  EXPECT_EQ(controls[0]->ComponentName(), "Kunde_Nr");
  EXPECT_EQ(controls[1]->ComponentName(), "Kunde_Nr1");
  EXPECT_EQ(controls[2]->ComponentName(), "Kunde_Nr2");
  for (ProbeControl* control : controls) EXPECT_EQ(control->GetLmxName(), "Kunde Nr");
  controls[1]->SetLmxName("Kunde Nr"); // finds the first under Kunde_Nr, itself under Kunde_Nr1
  EXPECT_EQ(controls[1]->ComponentName(), "Kunde_Nr1");
  // Without an owner no lookup is made.
  ProbeControl alone;
  alone.SetLmxName("1. Quartal");
  // A leading digit gets an underscore in front, and the dot and the space become one underscore
  // each, so "1. " turns into "_1__".
  EXPECT_EQ(alone.ComponentName(), "_1__Quartal");
  // The owner frees its controls first, then the page goes.
  owner.reset();
  EXPECT_TRUE(page.findChildren<ProbeControl*>().isEmpty());
}

TEST(LmxMaskControl, TheSharedAnswersAreNeutral) {
  ProbeControl control;
  control.SetEnableCondition("Wahr");
  control.SetOnClickAction("Tu()");
  // The setters above take the texts without an error, but the getters go on answering an empty
  // text.
  EXPECT_EQ(control.GetEnableCondition(), "");
  EXPECT_EQ(control.GetOnClickAction(), "");
  EXPECT_TRUE(control.GetLmxEnabled());
  control.SetLmxEnabled(false);
  EXPECT_TRUE(control.GetLmxEnabled());
  EXPECT_EQ(control.GetDataField(), "");
  // A control with edit styles keeps its focused colour there.
  control.SetColorFocused(platform::ui::clRed);
  EXPECT_EQ(control.GetColorFocused(), platform::ui::clRed);
  control.SetColor(0x123456);
  EXPECT_EQ(control.GetColor(), 0x123456u);
}

TEST(LmxMaskControl, HandlersRunOnTheirEvents) {
  ProbeControl control;
  int clicks = 0;
  // The handler captures the counter and the control by reference, so both have to outlive it.
  control.SetOnDblClick([&](QWidget* Sender) {
    EXPECT_EQ(Sender, &control);
    ++clicks;
  });
  control.MaskImpl().DblClick();
  control.SetOnDblClick({});
  control.MaskImpl().DblClick(); // no handler: nothing
  EXPECT_EQ(clicks, 1);
}

TEST(LmxElementCodes, FrameCodesReadAndWriteBack) {
  // Code read -> code written.
  const int written[] = {0, 1, 1, 1, 1, 5, 6, 7, 7, 1, 10, 11, 1};
  for (int code = 0; code <= 12; ++code) {
    SCOPED_TRACE(code);
    // Codes 2, 3, 4, 9 and 12 come back as 1, and code 8 comes back as 7. The other codes return
    // unchanged.
    EXPECT_EQ(FrameTypeToFrameCode(FrameCodeToFrameType(code)), written[code]);
  }
  EXPECT_EQ(FrameCodeToFrameType(-1), TLmxFrameType::ftStandard);
  EXPECT_EQ(FrameCodeToFrameType(8), TLmxFrameType::ftUnderline);
}

TEST(LmxElementCodes, FrameTypesSurviveTheEditStyle) {
  for (int type = 0; type <= static_cast<int>(TLmxFrameType::ftUltraFlat); ++type) {
    // A new style for each type keeps settings of the previous type from helping the next one to
    // pass.
    platform::ui::TUiEditStyle style;
    ApplyFrameTypeToStyle(style, static_cast<TLmxFrameType>(type));
    EXPECT_EQ(GetFrameTypeFromStyle(style), static_cast<TLmxFrameType>(type));
  }
}

TEST(LmxElementCodes, AnchorsColoursAndAlignments) {
  using namespace platform::ui;
  EXPECT_EQ(ElementAnchorsToAnchors(8 + 16), kAnchorLeft | kAnchorTop);
  EXPECT_EQ(ElementAnchorsToAnchors(1 + 2 + 4 + 32), kAnchorRight | kAnchorBottom); // other bits dropped
  // Left and top together are 8 + 16 = 24, so right and bottom share the bits 1 and 2, which makes
  // 27.
  EXPECT_EQ(AnchorsToElementAnchors(kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom), 27);
  bool noOwn = false;
  EXPECT_EQ(DecodeElementColor(0xFF000000, noOwn), clNone);
  EXPECT_TRUE(noOwn);
  EXPECT_EQ(EncodeElementColor(clNone, true), 0xFF000000u);
  // The flag is still true from the first decode, so this call has to clear it itself.
  EXPECT_EQ(DecodeElementColor(0x00FF00, noOwn), 0x00FF00u);
  EXPECT_FALSE(noOwn);
  // Without the flag clNone is written as it is, not as 0xFF000000.
  EXPECT_EQ(EncodeElementColor(clNone, false), clNone);
  const int alignmentWritten[] = {0, 1, 2, 0, 0};
  for (int code = 0; code < 5; ++code) {
    EXPECT_EQ(AlignmentToAlignmentCode(AlignmentCodeToAlignment(code)), alignmentWritten[code]);
  }
}

TEST(LmxElementCodes, FormUnitsScaleAtThePinnedPixelsPerInch) {
  struct Case {
    int Ppi;
    int32_t Units;
    int32_t Pixels;
    int32_t PixelsBack; // UnscaleX(Units) read as pixels
  };
  // Pixels are units * ppi / 240, and the way back is pixels * 240 / ppi. At 120 ppi, -5 units are
  // -2.5 pixels and give -2; at 96 ppi, -5 pixels are -12.5 units and give -12.
  const Case cases[] = {
      {96, 240, 96, 600}, {96, 100, 40, 250}, {96, 1, 0, 2},  {96, -5, -2, -12},
      {120, 240, 120, 480}, {120, 1, 0, 2},  {120, -5, -2, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ppi << " ppi, " << c.Units);
    platform::ui::TUiPpiOverride ppi(c.Ppi);
    EXPECT_EQ(ScaleX(c.Units), c.Pixels);
    EXPECT_EQ(ScaleY(c.Units), c.Pixels);
    EXPECT_EQ(UnscaleX(c.Units), c.PixelsBack);
    EXPECT_EQ(UnscaleY(c.Units), c.PixelsBack);
  }
  platform::ui::TUiPpiOverride ppi(96);
  // 100 units are exactly 40 pixels at 96 ppi, so nothing is lost. One unit would become 0 pixels
  // and could not come back.
  EXPECT_EQ(UnscaleX(ScaleX(100)), 100);
}
