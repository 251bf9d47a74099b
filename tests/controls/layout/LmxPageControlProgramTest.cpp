// The page control as an object of a compiled program: "ViewPage" and its
// alias "SeiteAnzeigen" reach the same member.
#include <gtest/gtest.h>

#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiOwner.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

// Drives a page control from compiled program text and checks the result on the widget itself. The
// set-up declares the control classes, fills a control with three pages, registers it as a script
// object and exposes it through a helper class whose member "Seiten" returns its handle. A program
// writes and reads the page through both member names, and a separate test checks the declaration
// behind them.
class LmxPageControlProgram : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    controlsHost = std::make_unique<controls::TLmxEasyScriptingHost>(*host);
    controls::DeclareControlClasses(*controlsHost);
    controls::DeclarePageControlClass(*controlsHost);
    form.resize(400, 300);
    pages = controls::NewLmxControl<controls::TLmxPageControl>(&owner, &form);
    nvx::forms::TLmxPageControlElement element;
    element.Name = "Reiter";
    for (const char* name : {"Eins", "Zwei", "Drei"}) {
      auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
      page->Name = name;
      element.AddPage(std::move(page));
    }
    pages->ReadProperties(element);
    pages->RegisterEasyObject(*controlsHost);
    host->RegisterEasyClass(":PageHost", "",
                            hosttest::Records({hosttest::Member(1, "Seiten", "Nr: Integer", "PageControl", false, 1)}));
    // Puts the control's object handle on the stack as the result, which the program then assigns
    // to its PageControl variable.
    host->RegisterEasyObject(":PageHost", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) Stack[0].SetInt64(pages->GetEasyObject());
    });
  }
  void TearDown() override {
    // The object goes before its classes, and both before the base tear-down, because controlsHost
    // works on the base fixture's host.
    pages->UnregisterEasyObject(*controlsHost);
    controls::UndeclareControlClasses(*controlsHost);
    HostTest::TearDown();
  }
  void Run(const std::string& Text) {
    Source("m.mod", Text);
    BuildAndLoad({"m.mod"}, "m.mod");
    module.RunProcedure(1, dir.File("out.txt"), false);
  }

  QWidget form;
  platform::ui::TUiOwner owner;
  std::unique_ptr<controls::TLmxEasyScriptingHost> controlsHost;
  controls::TLmxPageControl* pages = nullptr;
};

TEST_F(LmxPageControlProgram, TheAliasMovesThePageAndTheNameReadsIt) {
  // Each read lands in a geometry member of its own.
  Run("vardef p: PageControl\np := Seiten(1)\np.SeiteAnzeigen := 3\np.Width := 100 + p.ViewPage\n"
      "p.ViewPage := -3\np.Height := 50 + p.SeiteAnzeigen\n");
  // Writing 3 shows the third page, so the width is 100 + 3. Writing -3 then steps back to page 2,
  // which gives 50 + 2 for the height and the zero-based index 1.
  EXPECT_EQ(pages->width(), 103);
  EXPECT_EQ(pages->height(), 52);
  EXPECT_EQ(pages->currentIndex(), 1);
}

TEST(LmxPageControlClass, ViewPageIsDeclaredWithItsAliasAndParameter) {
  const controls::TLmxMemberDecl decl = controls::PageControlViewPageDecl();
  EXPECT_EQ(decl.Number, 14);
  EXPECT_EQ(decl.Name, "ViewPage");
  EXPECT_EQ(decl.Alias, "SeiteAnzeigen");
  EXPECT_EQ(decl.Parameters, "PageNo: Integer");
  EXPECT_EQ(decl.ResultType, "Integer");
  EXPECT_TRUE(decl.Property);
}

} // namespace
