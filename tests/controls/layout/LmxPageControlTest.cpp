// The page control: its pages as the element keeps them, the navigation that
// never shows a disabled sheet (language "ViewPage" and the user's clicks and
// keys on the tab bar), and the names of new sheets.
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiOwner.h"

using namespace controls;
using namespace nvx::forms;

namespace {

std::unique_ptr<TLmxPageControlElement> PagesElement(const std::vector<std::string>& Names) {
  auto element = std::make_unique<TLmxPageControlElement>();
  element->Name = "Reiter";
  for (const std::string& name : Names) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = name;
    page->EnableCondition = name == "Zwei" ? "Betrag > 0" : "";
    element->AddPage(std::move(page));
  }
  return element;
}

class LmxPageControlTest : public testing::Test {
protected:
  LmxPageControlTest() : pages(NewLmxControl<TLmxPageControl>(&owner, &form)) {
    form.resize(400, 300);
    pages->ReadProperties(*PagesElement({"Eins", "Zwei", "Drei"}));
    pages->Page(1)->SetLmxEnabled(false);
    // What the data window installs: a disabled sheet is refused.
    pages->OnBeforeChangePage = [this](QWidget*, int TabIndex, bool& AllowChange) {
      AllowChange = pages->Page(TabIndex)->LmxEnabled();
    };
  }

  int64_t ViewPage(int64_t PageNo) {
    TLmxMemberCall call;
    call.Input = PageNo;
    int16_t result = -99;
    pages->EasyDispatch(kLmxWrite, 14, result, call);
    EXPECT_EQ(result, 0);
    return std::get<int64_t>(call.Output);
  }

  QWidget form;
  platform::ui::TUiOwner owner;
  TLmxPageControl* pages;
};

} // namespace

TEST_F(LmxPageControlTest, ViewPageMovesOnlyToEnabledSheets) {
  struct ViewCase {
    int StartPage; // 1-based
    int64_t PageNo;
    int64_t Shown;
  };
  const ViewCase cases[] = {
      {1, 0, 1},  {3, 0, 3},    // 0: stays, answers the current page
      {1, 4, 1},  {3, 99, 3},   // above the count: no move
      {3, -2, 3}, {1, -2, 1},   // next: from the last page, and onto the disabled second
      {1, 3, 3},  {3, 2, 3},    // a page by number; the disabled one is refused
      {3, -4, 1}, {1, -1, 3},   // first and last
      {3, -3, 3}, {1, -3, 1},   // prior: onto the disabled second, and from the first
      {1, -5, 1},               // below the codes: no page
  };
  for (const ViewCase& c : cases) {
    pages->setCurrentIndex(c.StartPage - 1);
    EXPECT_EQ(ViewPage(c.PageNo), c.Shown) << "from " << c.StartPage << " ViewPage " << c.PageNo;
    EXPECT_EQ(pages->ActivePageIndex() + 1, c.Shown);
  }
  pages->Page(1)->SetLmxEnabled(true);
  pages->setCurrentIndex(0);
  EXPECT_EQ(ViewPage(-2), 2);
}

TEST_F(LmxPageControlTest, ViewPageWithoutPagesAnswersZero) {
  pages->ReadProperties(*PagesElement({}));
  EXPECT_EQ(ViewPage(0), 0);
  EXPECT_EQ(ViewPage(1), 0);
  EXPECT_EQ(ViewPage(-1), 0);
}

TEST_F(LmxPageControlTest, UserCannotShowADisabledSheet) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTabBar* bar = pages->tabBar();
  pages->setCurrentIndex(0);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(pages->ActivePageIndex(), 0) << "click on the disabled tab";
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(pages->ActivePageIndex(), 0) << "arrow key onto the disabled tab";
  QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(pages->ActivePageIndex(), 0) << "Ctrl+Tab onto the disabled tab";
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(pages->ActivePageIndex(), 2) << "click on an enabled tab";
  QTest::keyClick(bar, Qt::Key_Home);
  EXPECT_EQ(pages->ActivePageIndex(), 0) << "Home onto the enabled first tab";
}

TEST_F(LmxPageControlTest, ElementRoundTripKeepsOneSheetPerPage) {
  pages->ReadProperties(*PagesElement({"Eins", "Zwei", "Drei"})); // read a second time
  ASSERT_EQ(pages->PageCount(), 3);
  int sheetsOnOwner = 0;
  for (QWidget* child : pages->findChildren<QWidget*>()) sheetsOnOwner += dynamic_cast<TLmxTabSheet*>(child) != nullptr;
  EXPECT_EQ(sheetsOnOwner, 3);

  pages->SetShowTabs(false);
  auto written = pages->CreateElement();
  pages->WriteProperties(*written);
  const auto& element = dynamic_cast<const TLmxPageControlElement&>(*written);
  ASSERT_EQ(element.PageCount(), 3);
  EXPECT_EQ(element.GetPage(1).Name, "Zwei");
  EXPECT_EQ(element.GetPage(1).EnableCondition, "Betrag > 0");
  EXPECT_EQ(element.ShowTabs, 0);

  TLmxPageControl reread(&form);
  reread.ReadProperties(element);
  EXPECT_FALSE(reread.ShowTabs());
  EXPECT_EQ(reread.Page(2)->Caption(), QStringLiteral("Drei"));
  EXPECT_EQ(reread.Page(1)->GetEnableCondition(), "Betrag > 0");
}

TEST_F(LmxPageControlTest, NewElementShowsTabs) {
  TLmxPageControl fresh(&form);
  fresh.SetShowTabs(false);
  fresh.ReadProperties(*fresh.CreateElement());
  EXPECT_TRUE(fresh.ShowTabs());
}

TEST_F(LmxPageControlTest, AddPageSkipsTakenNames) {
  pages->SetLmxName("R");
  pages->ReadProperties(*PagesElement({}));
  pages->SetLmxName("R");
  EXPECT_EQ(pages->AddPage().GetLmxName(), "RTabSheet0");
  EXPECT_EQ(pages->AddPage().GetLmxName(), "RTabSheet1");
  TLmxTabSheet& third = pages->AddPage();
  EXPECT_EQ(third.GetLmxName(), "RTabSheet2");
  EXPECT_EQ(third.Caption(), QStringLiteral("Seite 3"));

  // A sheet already holds the number the next one would get.
  pages->ReadProperties(*PagesElement({}));
  pages->SetLmxName("R");
  pages->AddPage();
  pages->AddPage().SetLmxName("RTabSheet2");
  EXPECT_EQ(pages->AddPage().GetLmxName(), "RTabSheet3");
}

TEST_F(LmxPageControlTest, TabsShowTheirSheetsColours) {
  auto element = PagesElement({"Eins", "Zwei"});
  element->GetPage(1).Color = 0x0000FF; // red, as the form keeps colours
  pages->ReadProperties(*element);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage tabs = pages->tabBar()->grab().toImage();
  const QPoint inside = pages->tabBar()->tabRect(1).topLeft() + QPoint(5, 5);
  EXPECT_EQ(tabs.pixelColor(inside * tabs.devicePixelRatio()), QColor(Qt::red));
  EXPECT_NE(tabs.pixelColor((pages->tabBar()->tabRect(0).topLeft() + QPoint(5, 5)) * tabs.devicePixelRatio()),
            QColor(Qt::red));
}
