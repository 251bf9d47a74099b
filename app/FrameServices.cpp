/*
 * Defers the frame's start-up by posting it a message instead of calling it.
 */
#include "app/FrameServices.h"

#include "platform/ui/PrivateMessages.h"
#include "shell/frame/LmxFrameFrm.h"

namespace app {

void PostFrameStartUp(TLmxFrame& Frame) { platform::ui::PostPrivateMessage(Frame, platform::ui::kMsgStartUp); }

} // namespace app
