// The active child window's main menu merged into the frame's menu bar over
// a copy of the sample project: each kind of child (editors, data windows,
// the job and report previews) shows its top menus there while it is active
// and none inside itself; activating another child or closing it takes them
// away.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "forms/window/LmxDataWnd.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framechildmenustest {
namespace {

class FrameChildMenusTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
  }

  // The captions of the top menus the frame's menu bar shows.
  std::vector<std::string> BarCaptions() const {
    std::vector<std::string> captions;
    for (const QAction* item : frame_->menuBar()->actions())
      if (item->isVisible() && item->menu() != nullptr) captions.push_back(item->text().toStdString());
    return captions;
  }
  // The window's own top menus, shown or not.
  static std::vector<QPointer<QMenu>> OwnMenus(TLmxStandardForm& Window) {
    auto* data = dynamic_cast<nvx::forms::TLmxDataWindow*>(&Window);
    QMenuBar* bar = data != nullptr ? data->Menu() : Window.GetMainMenu();
    std::vector<QPointer<QMenu>> menus;
    if (bar != nullptr)
      for (QAction* item : bar->actions())
        if (item->menu() != nullptr && item->isVisible()) menus.emplace_back(item->menu());
    return menus;
  }
  // How many of Menus the frame's bar holds.
  int MergedCount(const std::vector<QPointer<QMenu>>& Menus) const {
    int count = 0;
    for (const QPointer<QMenu>& menu : Menus)
      if (menu && frame_->menuBar()->actions().contains(menu->menuAction())) ++count;
    return count;
  }
  static int VisibleOwnBars(const TLmxStandardForm& Window) {
    int count = 0;
    for (const QMenuBar* bar : Window.findChildren<QMenuBar*>())
      if (bar->isVisible()) ++count;
    return count;
  }
};

TEST_F(FrameChildMenusTest, TheActiveChildsMenusStandInTheFramesBarAndNotInTheChild) {
  struct TCase {
    const char* Name;
    int32_t Kind;
    uint8_t DesignFlag;
    std::vector<std::string> Bar; // the frame's top menus while the window is active
    bool Preview = false;         // the job's or report's preview
  };
  const std::string file = "&Datei", window = "&Fenster", help = "&Hilfe";
  const std::vector<TCase> cases = {
      {"Kunden.Kundenformular", 4, 1, {file, "&Bearbeiten", "&Formular", window, help}},
      {"Kunden.Kundenmodul", 5, 1, {file, "&Bearbeiten", "&Suchen", "&Modul", window, help}},
      {"Kunden.Kundenliste", 6, 1, {file, "&Bearbeiten", "&Suchen", "Datenbank&job", window, help}},
      {"Kunden.Kundenbericht", 7, 1, {file, "&Bearbeiten", "&Bericht", window, help}},
      {"Datenmodell", 0, 0, {file, "&Tabelle", "&Ansicht", window, help}},
      // The data window's merge, as it was.
      {"Kunden.Kundenformular", 4, 0, {file, "&Bearbeiten", "&Suchen", "&Ansicht", "A&usführen", window, help}},
      {"Kunden.Kundenliste", kLmxJobKind, 0, {file, "&Ansicht", window, help}, true},
      {"Kunden.Kundenbericht", kLmxReportKind, 0, {file, "&Ansicht", window, help}, true},
  };
  ASSERT_TRUE(frame_->Runner().CompileApplication(false)) << frametest::DialogRecordsText(driver_);
  const std::vector<std::string> frameOnly = BarCaptions();
  ASSERT_EQ(frameOnly, (std::vector<std::string>{file, window, help}));
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Kind));
    TLmxStandardForm* child = c.Preview ? Preview(c.Name, c.Kind) : Open(c.Name, c.Kind, c.DesignFlag);
    ASSERT_NE(child, nullptr);
    const std::vector<QPointer<QMenu>> menus = OwnMenus(*child);
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(BarCaptions(), c.Bar);
    EXPECT_EQ(MergedCount(menus), static_cast<int>(menus.size()));
    EXPECT_EQ(VisibleOwnBars(*child), 0) << "the child shows no menu bar of its own";

    // Another child takes them away; activated again, they are back.
    TLmxStandardForm* other = Open("Rechnungen.Rechnungsformular", 4, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(frame_->ActiveChild(), other);
    EXPECT_EQ(MergedCount(menus), 0);
    frame_->ActivateWindow(*child);
    EXPECT_EQ(BarCaptions(), c.Bar);
    EXPECT_EQ(VisibleOwnBars(*child), 0);

    // Closed, they go.
    ASSERT_TRUE(frame_->CloseWindow(*child)) << frametest::DialogRecordsText(driver_);
    EXPECT_EQ(MergedCount(menus), 0);
    ASSERT_TRUE(frame_->CloseWindow(*other)) << frametest::DialogRecordsText(driver_);
    EXPECT_EQ(BarCaptions(), frameOnly);
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << frametest::DialogRecordsText(driver_);
}

// In user mode the frame's "Tabelle" and "Hilfe" come back when a window
// closes; the active data window's own "Tabelle" and "Hilfe" replace them.
TEST_F(FrameChildMenusTest, InUserModeTheDataWindowsMenusReplaceTheFramesTableAndHelp) {
  frame_->SetUserMode(2);
  TLmxStandardForm* customers = Open("Kunden.Kundenformular", 4, 0);
  ASSERT_NE(customers, nullptr);
  const std::vector<std::string> alone = BarCaptions();
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(alone.front(), "&Tabelle");
  EXPECT_EQ(alone.back(), "&Hilfe");
  TLmxStandardForm* invoices = Open("Rechnungen.Rechnungsformular", 4, 0);
  ASSERT_NE(invoices, nullptr);
  frame_->ActivateWindow(*customers);
  ASSERT_TRUE(frame_->CloseWindow(*invoices)) << frametest::DialogRecordsText(driver_);
  EXPECT_EQ(frame_->CurrentChild(), customers);
  EXPECT_EQ(BarCaptions(), alone) << "no second table or help menu";
  for (QMenu* menu : frame_->ShownMenus()) EXPECT_NE(menu, &frame_->UserModeTableMenu());
  EXPECT_EQ(driver_.Unanswered(), 0) << frametest::DialogRecordsText(driver_);
}

// A window freed without its close leaves the frame's bar to the frame.
TEST_F(FrameChildMenusTest, AChildFreedWithoutClosingLeavesNoMenuInTheFramesBar) {
  TLmxStandardForm* child = Open("Kunden.Kundenmodul", 5, 1);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(MergedCount(OwnMenus(*child)), 3);
  delete child;
  EXPECT_EQ(BarCaptions(), (std::vector<std::string>{"&Datei", "&Fenster", "&Hilfe"}));
  EXPECT_EQ(frame_->ShownMenus().size(), 3u) << "the freed window's menus are forgotten";
}

} // namespace
} // namespace framechildmenustest
