// In the environment the language's clipboard, keyboard and sound are the
// desktop's: a program's clipboard functions meet what the user copies, the
// keys pressed while a program runs wait for it, and a sound or medium
// without an output device fails at once.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "controls/core/LmxMaskControl.h"
#include "forms/window/LmxDataWnd.h"
#include "platform/Keyboard.h"
#include "platform/SoundSink.h"
#include "runtime/host/NvxUiPump.h"
#include "tests/shell/frame/AppFrameTest.h"

namespace appframedesktoptest {
namespace {

using nvx::forms::TLmxDataWindow;

class AppFrameDesktopTest : public frametest::AppFrameTest {};

TEST_F(AppFrameDesktopTest, TheLanguagesClipboardIsTheDesktops) {
  // The RAM text takes what the desktop holds, and gives it back.
  AppendSource("Kunden-Modul.mod", "procedure Zwischenablage\r\nvardef n: Integer\r\n"
                                   "CopyStrToClipboard('eins')\r\nn := Clip2Text\r\n"
                                   "CopyStrToClipboard('zwei')\r\nn := Text2Clip\r\nendproc\r\n");
  ChangeForm("Kunden-Formular.frm", [](nvx::forms::TLmxMask& Form) { Form.OnOpen = "Zwischenablage"; });
  ASSERT_NO_FATAL_FAILURE(Start());
  const size_t dialogs = driver_.Records().size();
  ASSERT_NE(OpenFromProject("Kunden.Kundenformular", 4), nullptr);
  EXPECT_EQ(driver_.Records().size(), dialogs) << Hints();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"eins"_qs);
}

TEST_F(AppFrameDesktopTest, AMediumThatCannotPlayAnswersMinusOne) {
  AppendSource("Kunden-Modul.mod", "procedure Medium\r\nif PlayMedia('" + dir_.File("fehlt.wav") +
                                       "') = -1\r\nTrace('kein Medium')\r\nend\r\nPauseMedia\r\nStopMedia\r\n"
                                       "endproc\r\n");
  ChangeForm("Kunden-Formular.frm", [](nvx::forms::TLmxMask& Form) { Form.OnOpen = "Medium"; });
  ASSERT_NO_FATAL_FAILURE(Start());
  const size_t dialogs = driver_.Records().size();
  ASSERT_NE(OpenFromProject("Kunden.Kundenformular", 4), nullptr);
  EXPECT_EQ(driver_.Records().size(), dialogs) << Hints();
  EXPECT_NE(HintsText().find("kein Medium"), std::string::npos) << Hints();
}

TEST_F(AppFrameDesktopTest, KeysPressedWhileAProgramRunsWaitForIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  platform::Keyboard& keyboard = platform::CurrentKeyboard();
  QTest::keyClick(frame_.get(), Qt::Key_B);
  EXPECT_FALSE(keyboard.PeekKey().has_value()) << "outside a run the keys are the windows'";
  {
    const TNvxUiPumpRun running;
    QTest::keyPress(frame_.get(), Qt::Key_A);
    const std::optional<platform::KeyMessage> key = keyboard.PeekKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->Message, platform::WM_KEYDOWN);
    EXPECT_EQ(key->KeyCode, 'A');
    EXPECT_TRUE(keyboard.IsKeyDown('A'));
    EXPECT_TRUE(keyboard.TakeKey(*key));
    QTest::keyRelease(frame_.get(), Qt::Key_A);
    EXPECT_FALSE(keyboard.IsKeyDown('A'));
  }
  QTest::keyPress(frame_.get(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_TRUE(keyboard.IsKeyDown(platform::VK_CONTROL));
  QTest::keyRelease(frame_.get(), Qt::Key_U);
}

TEST_F(AppFrameDesktopTest, ASoundEndsAlsoWithoutAnOutputDevice) {
  ASSERT_NO_FATAL_FAILURE(Start());
  platform::PcmSound sound;
  sound.Channels = 1;
  sound.SampleRate = 8000;
  sound.BitsPerSample = 8;
  sound.Samples.assign(80, 0x80); // 10 ms of silence
  // Played where there is a device, refused at once where there is none;
  // either way the call comes back.
  (void)platform::CurrentSoundSink()->Play(sound);
  platform::PcmSound broken = sound;
  broken.BitsPerSample = 12;
  EXPECT_FALSE(platform::CurrentSoundSink()->Play(broken)) << "a format no device plays";
}

} // namespace
} // namespace appframedesktoptest
