// The controls as objects of a real program: the classes declared through
// the environment's scripting host, a label object that a compiled module
// reads and writes.
#include <gtest/gtest.h>

#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/static/LmxControlsLabel.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// Fixture that gives a compiled module a real label: the module calls Feld, gets the label's
// object handle and then works on the label through its declared class.
class LmxProgram : public hosttest::HostTest {
protected:
  void SetUp() override {
    // The base set-up runs first, because the controls' host is built on the host dereferenced in
    // the next line.
    HostTest::SetUp();
    controlsHost = std::make_unique<controls::TLmxEasyScriptingHost>(*host);
    controls::DeclareControlClasses(*controlsHost);
    label = std::make_unique<controls::TLmxLabel>(&page);
    label->resize(80, 20);
    label->RegisterEasyObject(*controlsHost);
    // Feld is member 1 of the class and is declared to return a Label. The handler below
    // recognises it by that number.
    host->RegisterEasyClass(":Test", "", hosttest::Records({Member(1, "Feld", "Nr: Integer", "Label", false, 1)}));
    host->RegisterEasyObject(":Test", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      // The handle goes back to the module in the first stack slot; the module's variable l then
      // refers to this label.
      if (Command == 1) Stack[0].SetInt64(label->GetEasyObject());
    });
  }
  void TearDown() override {
    // The steps of SetUp are undone in reverse: the object first, then the classes, then the base.
    label->UnregisterEasyObject(*controlsHost);
    controls::UndeclareControlClasses(*controlsHost);
    HostTest::TearDown();
  }

  // Members are destroyed in reverse order, so the label goes before its parent page, which would
  // otherwise delete it too.
  QWidget page;
  std::unique_ptr<controls::TLmxEasyScriptingHost> controlsHost;
  std::unique_ptr<controls::TLmxLabel> label;
};

TEST_F(LmxProgram, AModuleReadsAndWritesALabel) {
  Source("m.mod", "vardef l: Label\nl := Feld(1)\nl.Text := 'Hallo'\nl.Width := l.Width + 10\n"
                  "l.Hint := l.Text + '!'\nl.Visible := 0\n");
  BuildAndLoad({"m.mod"}, "m.mod");
  module.RunProcedure(1, dir.File("out.txt"), false);
  EXPECT_EQ(label->Caption(), u"Hallo"_qs);
  // The module adds 10 to the width of 80 set in SetUp.
  EXPECT_EQ(label->width(), 90);
  EXPECT_EQ(label->toolTip(), u"Hallo!"_qs);
  // The page is not shown, so isVisible() would be false in either case. isHidden() tells that the
  // label itself was hidden.
  EXPECT_TRUE(label->isHidden());
}

TEST_F(LmxProgram, ACalcLabelAnswersTheTextItInheritsFromLabel) {
  // The language finds "Text" through the parent class "Label": the formula
  // label answers it with the text it shows.
  auto formula = std::make_unique<controls::TLmxFormulaLabel>(&page);
  formula->RegisterEasyObject(*controlsHost);
  host->RegisterEasyClass(":Zwei", "", hosttest::Records({Member(1, "Formel", "Nr: Integer", "CalcLabel", false, 1)}));
  host->RegisterEasyObject(":Zwei", [&](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    if (Command == 1) Stack[0].SetInt64(formula->GetEasyObject());
  });
  // Formula and caption get different texts, so the hint proves which of them Text answers and
  // which Formula answers.
  formula->SetFormula("Preis");
  formula->SetCaption(u"3,14"_qs);
  Source("m.mod", "vardef c: CalcLabel\nc := Formel(1)\nc.Hint := c.Text + ' / ' + c.Formula\n");
  BuildAndLoad({"m.mod"}, "m.mod");
  module.RunProcedure(1, dir.File("out.txt"), false);
  EXPECT_EQ(formula->toolTip(), u"3,14 / Preis"_qs);
  // The object is unregistered while both the label and the controls' host still exist; the label
  // is freed at the end of this test, before TearDown.
  formula->UnregisterEasyObject(*controlsHost);
}

TEST_F(LmxProgram, ATimersOwnMembersReachItThroughItsClass) {
  controls::TLmxTimer timer(&page);
  timer.RegisterEasyObject(*controlsHost);
  host->RegisterEasyClass(":Drei", "", hosttest::Records({Member(1, "Uhr", "Nr: Integer", "Timer", false, 1)}));
  host->RegisterEasyObject(":Drei", [&](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    if (Command == 1) Stack[0].SetInt64(timer.GetEasyObject());
  });
  // The timer starts enabled so that the module's Enabled := 0 makes a difference.
  timer.SetEnabled(true);
  Source("m.mod", "vardef t: Timer\nt := Uhr(1)\nt.Interval := t.Interval + 15\nt.Enabled := 0\n");
  BuildAndLoad({"m.mod"}, "m.mod");
  // The interval is read before the run, so the test does not depend on the value a new timer
  // starts with.
  const int32_t before = timer.Interval();
  module.RunProcedure(1, dir.File("out.txt"), false);
  EXPECT_EQ(timer.Interval(), before + 15);
  EXPECT_FALSE(timer.Enabled());
  timer.UnregisterEasyObject(*controlsHost);
}

} // namespace
