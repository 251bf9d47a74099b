#pragma once
// The desktop's clipboard, keyboard and audio output as the language's and the
// engine's, for as long as this lives (a program's main, after the
// application object); the process's own come back afterwards.

#include <memory>

#include "platform/Keyboard.h"
#include "platform/ui/QtKeyboard.h"

namespace app {

class DesktopDevices {
public:
  DesktopDevices();
  ~DesktopDevices();
  DesktopDevices(const DesktopDevices&) = delete;
  DesktopDevices& operator=(const DesktopDevices&) = delete;

private:
  platform::ui::QtKeyboard keyboard_;
  platform::KeyboardInstallation keyboardInstalled_;
};

} // namespace app
