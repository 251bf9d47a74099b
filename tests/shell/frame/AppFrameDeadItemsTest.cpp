// No command of the environment is dead: over every window the frame opens
// on the sample (the frame itself, a data window with a grid and a page
// control, the table window, the job and report previews and the editors),
// every menu item, tool bar item, tool button and context-menu item that is
// shown and enabled is connected to something that acts on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/sample/SampleTables.h"
#include "shell/frame/LmxFrameRun.h"
#include "tests/shell/frame/AppFrameTest.h"
#include "tests/shell/frame/OfferedCommands.h"

namespace appframedeaditemstest {
namespace {

using nvx::forms::TLmxMask;

std::vector<nvx::forms::TLmxColumnInfo> InvoiceColumns() {
  for (const nvxsample::TSampleTable& table : nvxsample::SampleTables())
    if (std::string(table.Name) == "Rechnungen") return table.Columns;
  throw std::logic_error("the sample has no invoices");
}

class AppFrameDeadItemsTest : public frametest::AppFrameTest {
protected:
  // The customer form with a grid of invoices and a page control of two pages.
  void AddGridAndPages() {
    ChangeForm("Kunden-Formular.frm", [](TLmxMask& Form) {
      auto grid = std::make_unique<nvx::forms::TLmxConnectionField>();
      grid->Name = "Rechnungsliste";
      grid->TableName = "Rechnungen";
      grid->Left = 10;
      grid->Top = 700;
      grid->Right = 2000;
      grid->Bottom = 1400;
      const std::vector<nvx::forms::TLmxColumnInfo> columns = InvoiceColumns();
      grid->SubForm()->BuildGridLayout(&columns, true);
      Form.GetPage(0).AddElement(std::move(grid));
      auto pages = std::make_unique<nvx::forms::TLmxPageControlElement>();
      pages->Name = "Reiter";
      pages->Left = 10;
      pages->Top = 1450;
      pages->Right = 2000;
      pages->Bottom = 1900;
      for (const char* name : {"Eins", "Zwei"}) {
        auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
        page->Name = name;
        pages->AddPage(std::move(page));
      }
      Form.GetPage(0).AddElement(std::move(pages));
    });
  }

  // The dead items of Window and of the frame's menus, which merge the window's.
  std::vector<std::string> DeadItemsWith(QWidget* Window) {
    frametest::TOfferedCommands offered;
    if (Window != nullptr) offered.Collect(*Window, true);
    offered.Collect(*frame_, Window == nullptr);
    EXPECT_GT(offered.Count(), 0u);
    return offered.DeadItems();
  }
  TLmxStandardForm* Preview(const char* Name, int32_t Kind) {
    frame_->Runner().RunElement(Name, nullptr, false, kLmxDestinationPreview);
    QCoreApplication::sendPostedEvents();
    TLmxStandardForm* window = frame_->FindElementWindow(Name, Kind, 0);
    EXPECT_NE(window, nullptr) << Name << ": " << Hints();
    return window;
  }
};

TEST_F(AppFrameDeadItemsTest, EveryWindowsShownCommandsAct) {
  AddGridAndPages();
  ASSERT_NO_FATAL_FAILURE(Start());
  using TEmpty = std::vector<std::string>;
  EXPECT_EQ(DeadItemsWith(nullptr), TEmpty{}) << "the frame";

  struct TWindow {
    const char* Name;
    int32_t Kind;
    bool Design;
  };
  const TWindow windows[] = {
      {"Kunden.Kundenformular", 4, false}, {"Kunden", 3, false},         {"Kunden.Kundenformular", 4, true},
      {"Kunden.Kundenmodul", 5, true},     {"Kunden.Kundenliste", 6, true}, {"Kunden.Kundenbericht", 7, true},
  };
  for (const TWindow& opened : windows) {
    SCOPED_TRACE(std::string(opened.Name) + (opened.Design ? " [Entwurf]" : ""));
    TLmxStandardForm* window = OpenFromProject(opened.Name, opened.Kind, opened.Design);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DeadItemsWith(window), TEmpty{});
  }
  for (const auto& [name, kind] : {std::pair{"Kunden.Kundenliste", 6}, std::pair{"Kunden.Kundenbericht", 7}}) {
    SCOPED_TRACE(std::string(name) + " preview");
    TLmxStandardForm* window = Preview(name, kind);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DeadItemsWith(window), TEmpty{});
  }

  // In user mode the data window's own menus take the frame's place.
  ASSERT_NO_FATAL_FAILURE(TriggerFrameCommand("ActFileApplicationTest")); // "Anwendung testen"
  ASSERT_NE(frame_->UserModeLevel(), 0) << Hints();
  for (QAction* item : frame_->UserModeTableMenu().actions())
    if (item->text().remove('&') == u"Kundenformular"_qs) item->trigger();
  QCoreApplication::sendPostedEvents();
  TLmxStandardForm* window = frame_->ActiveChild();
  ASSERT_NE(window, nullptr) << Hints();
  EXPECT_EQ(DeadItemsWith(window), TEmpty{}) << "user mode";
}

} // namespace
} // namespace appframedeaditemstest
