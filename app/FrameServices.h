#pragma once
// What the environment's programs set up around their frame, for as long as
// the frame lives: the requests for the passwords of protected tables, and
// the desktop's clipboard, keyboard and audio as the language's. Made after
// the application object and before the frame; the test harness starts its
// frame inside the same services.
#include "app/DesktopDevices.h"
#include "shell/dialogs/LmxPasswordDlgs.h"

class TLmxFrame;

namespace app {

class TFrameServices {
public:
  TFrameServices() = default;
  TFrameServices(const TFrameServices&) = delete;
  TFrameServices& operator=(const TFrameServices&) = delete;

private:
  shell::dialogs::TPasswordRequester passwords_;
  DesktopDevices devices_;
};

// The frame's start-up (its command line read, its project opened, the frame
// shown) once the event loop runs.
void PostFrameStartUp(TLmxFrame& Frame);

} // namespace app
