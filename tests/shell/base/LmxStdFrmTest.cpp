// The standard window base, offscreen: its configuration stream, the
// screen-update hold, closing and placement.
#include "shell/base/LmxStdFrm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

#include "foundation/hvUtils.h"
#include "platform/ui/MdiHost.h"

namespace stdfrmtest {

// A frame's area of windows, shown, with room for windows of 300 x 200.
class StandardFormTest : public ::testing::Test {
protected:
  // The host itself must be shown, because Qt reports a child window as visible only while its
  // parents are visible too.
  StandardFormTest() {
    host.resize(900, 700);
    host.show();
  }

  // A window of the host, placed and shown as the frame does it.
  TLmxStandardForm& NewWindow(const char* Name) {
    // Created without a parent and handed to the host, so tests that do not close the window need
    // not delete it. The kind 4 and the name set here are what SavePlacement is later expected to
    // write into the record.
    auto* window = new TLmxStandardForm;
    window->ElementKind = 4;
    window->ElementName = Name;
    window->setWindowTitle(QString::fromLatin1(Name));
    host.AddWindow(*window);
    return *window;
  }

  // Qt carries out deleteLater only when control returns to an event loop, and these tests run
  // none. Sending the pending deletion events by hand, with null for every receiver, makes a
  // closed window really go away.
  static void LetDeletionsRun() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  platform::ui::MdiHost host;
};

// The length adds up as 2 bytes of count, 15 of name, 4 of kind, 1 each for the two flags and 4
// each for the four bounds: 2 + 15 + 4 + 2 + 16 = 39. Numbers are stored lowest byte first, so the
// width 300 (0x012C) becomes 2C 01 00 00, and the height -2 shows that negative values keep their
// sign.
TEST_F(StandardFormTest, TheConfigurationStreamOfKundenAdressenIs39Bytes) {
  TLmxFormConfiguration written;
  written.Name = "Kunden.Adressen";
  written.Kind = 4;
  written.OpenAtClose = 1;
  written.DesignFlag = 0;
  written.Left = 10;
  written.Top = 20;
  written.Width = 300;
  written.Height = -2;
  ThvMemoryStream stream;
  written.WriteToStream(stream);
  const std::vector<uint8_t> expected = {
      0x0F, 0x00, 'K', 'u', 'n', 'd', 'e', 'n', '.', 'A', 'd', 'r', 'e', 's', 's', 'e', 'n', // name
      0x04, 0x00, 0x00, 0x00,                                                                 // kind
      0x01, 0x00,                                                                             // open, design
      0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,                                         // left, top
      0x2C, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF};                                        // width, height
  // Must hold before the next line copies 39 bytes out of the stream's memory.
  ASSERT_EQ(stream.GetSize(), 39);
  EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + 39), expected);

  // Writing leaves the position at the end, so it has to go back before the record can be read.
  stream.SetPosition(0);
  TLmxFormConfiguration read;
  read.ReadFromStream(stream);
  EXPECT_EQ(read.Name, written.Name);
  EXPECT_EQ(std::tie(read.Kind, read.OpenAtClose, read.DesignFlag, read.Left, read.Top, read.Width, read.Height),
            std::tie(written.Kind, written.OpenAtClose, written.DesignFlag, written.Left, written.Top, written.Width,
                     written.Height));
}

TEST_F(StandardFormTest, TheScreenUpdateHoldNests) {
  QWidget mainWindow;
  SetScreenUpdateWindow(&mainWindow);
  // The depth goes 1, 2, then 1 after the first End, where the hold remains, and 0 after the
  // second, which releases it. The third End leaves it at 0 and not at -1; otherwise the next
  // Begin would no longer hold anything.
  BeginScreenUpdate();
  BeginScreenUpdate();
  EndScreenUpdate();
  EXPECT_FALSE(mainWindow.updatesEnabled()) << "the inner pair keeps the hold";
  EndScreenUpdate();
  EXPECT_TRUE(mainWindow.updatesEnabled());
  EndScreenUpdate();
  EXPECT_TRUE(mainWindow.updatesEnabled()) << "an End without a Begin changes nothing";
  EXPECT_EQ(ScreenUpdateDepth(), 0);
  {
    // The object begins the hold when it is made and ends it when the block closes, so the release
    // cannot be forgotten on an early return.
    TLmxScreenUpdateHold hold;
    EXPECT_FALSE(mainWindow.updatesEnabled());
  }
  EXPECT_TRUE(mainWindow.updatesEnabled());
  // The registered window is a local of this test, so the pointer must be taken back before it is
  // destroyed.
  SetScreenUpdateWindow(nullptr);
}

TEST_F(StandardFormTest, ANewWindowStaysHiddenUntilShown) {
  TLmxStandardForm& window = NewWindow("Kunden.Adressen");
  EXPECT_FALSE(window.isVisible());
  int shown = 0;
  window.OnWindowShow = [&](TLmxStandardForm&) { ++shown; };
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(shown, 1);
}

TEST_F(StandardFormTest, TheFramesCloseQueryDecides) {
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    // A QPointer turns null by itself when its object is deleted, which lets the test see whether
    // the closed window was freed.
    QPointer<TLmxStandardForm> window = &NewWindow("Kunden.Adressen");
    window->show();
    window->OnWindowCloseQuery = [answer](TLmxStandardForm&, bool& CanClose) {
      EXPECT_TRUE(CanClose) << "the window's own answer comes first";
      CanClose = answer;
    };
    window->close();
    LetDeletionsRun();
    EXPECT_EQ(window.isNull(), answer);
    // After a refused close the window still lives and is removed here; after an accepted one the
    // pointer is null and deleting null does nothing.
    delete window.data();
  }
}

// A window whose own close handler would only hide it.
class HidingWindow : public TLmxStandardForm {
protected:
  void FormClose(TLmxCloseAction& Action) override { Action = TLmxCloseAction::Hide; }
};

TEST_F(StandardFormTest, AClosedWindowIsFreedWhateverItsHandlerChose) {
  // Built by hand because NewWindow makes only the base class, whose close handler is not the
  // overridden one.
  QPointer<TLmxStandardForm> window = new HidingWindow;
  host.AddWindow(*window);
  window->show();
  std::vector<std::string> events;
  window->OnWindowClose = [&](TLmxStandardForm&) { events.push_back("close"); };
  window->OnWindowDestroy = [&](TLmxStandardForm&) { events.push_back("destroy"); };
  window->close();
  LetDeletionsRun();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(events, (std::vector<std::string>{"close", "destroy"}));
}

TEST_F(StandardFormTest, PlacementIsSavedOnlyFromANormalWindow) {
  TLmxFormConfiguration record;
  record.Name = "old";
  record.Left = 10;
  record.Top = 20;
  record.Width = 300;
  record.Height = 200;

  TLmxStandardForm& window = NewWindow("Kunden.Adressen");
  window.RestorePlacement(&record);
  window.show();
  EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
  // These bounds differ from the record's on purpose, so the checks can tell the saved placement
  // from the earlier one. They are set before maximising, which makes them the normal bounds that
  // the window returns to.
  window.setGeometry(50, 60, 320, 240);
  window.showMaximized();
  window.DesignFlag = 1;
  // The second argument becomes OpenAtClose. Name and kind are written even though the window is
  // maximised; only the bounds are left alone.
  window.SavePlacement(record, 1);
  EXPECT_EQ(record.Name, "Kunden.Adressen");
  EXPECT_EQ(record.Kind, 4);
  EXPECT_EQ(record.OpenAtClose, 1);
  EXPECT_EQ(record.DesignFlag, 0) << "the base always stores 0";
  EXPECT_EQ(QRect(record.Left, record.Top, record.Width, record.Height), QRect(10, 20, 300, 200))
      << "a maximised window keeps the record's earlier bounds";
  EXPECT_EQ(host.NormalGeometry(window), QRect(50, 60, 320, 240)) << "the host still knows its normal bounds";

  window.showNormal();
  window.SavePlacement(record, 0);
  EXPECT_EQ(QRect(record.Left, record.Top, record.Width, record.Height), QRect(50, 60, 320, 240));
}

TEST_F(StandardFormTest, AConfigurationWithoutSizeLeavesTheWindowWhereItIs) {
  TLmxStandardForm& window = NewWindow("Kunden.Adressen");
  window.setGeometry(40, 30, 250, 150);
  TLmxFormConfiguration fresh;
  // A record whose size was never set, and no record at all, are both accepted and move nothing.
  window.RestorePlacement(&fresh);
  window.RestorePlacement(nullptr);
  EXPECT_EQ(window.geometry(), QRect(40, 30, 250, 150));
}

TEST_F(StandardFormTest, ActivationReachesTheFrameThroughTheWindowsEvents) {
  TLmxStandardForm& first = NewWindow("A");
  TLmxStandardForm& second = NewWindow("B");
  std::vector<std::string> events;
  for (TLmxStandardForm* window : {&first, &second}) {
    window->OnWindowActivate = [&](TLmxStandardForm& W) { events.push_back("activate " + W.ElementName); };
    window->OnWindowDeactivate = [&](TLmxStandardForm& W) { events.push_back("deactivate " + W.ElementName); };
    window->show();
  }
  // Showing the windows already activates them, so those events are dropped. B was shown last and
  // is the active window now, which is why the expected list begins with its deactivation; at each
  // change the old window is told before the new one.
  events.clear();
  host.setActiveSubWindow(&first);
  host.setActiveSubWindow(&second);
  EXPECT_EQ(events, (std::vector<std::string>{"deactivate B", "activate A", "deactivate A", "activate B"}));
}

} // namespace stdfrmtest
