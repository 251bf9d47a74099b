// The controls as objects of a real program: the classes declared through
// the environment's scripting host, a label object that a compiled module
// reads and writes.
#include <gtest/gtest.h>

#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/static/LmxControlsLabel.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

class LmxProgram : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    controlsHost = std::make_unique<controls::TLmxEasyScriptingHost>(*host);
    controls::DeclareControlClasses(*controlsHost);
    label = std::make_unique<controls::TLmxLabel>(&page);
    label->resize(80, 20);
    label->RegisterEasyObject(*controlsHost);
    host->RegisterEasyClass(":Test", "", hosttest::Records({Member(1, "Feld", "Nr: Integer", "Label", false, 1)}));
    host->RegisterEasyObject(":Test", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) Stack[0].SetInt64(label->GetEasyObject());
    });
  }
  void TearDown() override {
    label->UnregisterEasyObject(*controlsHost);
    controls::UndeclareControlClasses(*controlsHost);
    HostTest::TearDown();
  }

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
  EXPECT_EQ(label->width(), 90);
  EXPECT_EQ(label->toolTip(), u"Hallo!"_qs);
  EXPECT_TRUE(label->isHidden());
}

} // namespace
