/*
 * Hands the Qt clipboard, then the sound sink, to process-wide setters, and passes null to both in
 * reverse order when destroyed.
 */
#include "app/DesktopDevices.h"

#include "platform/SoundSink.h"
#include "platform/ui/QtClipboard.h"
#include "app/QtSoundSink.h"

namespace app {

DesktopDevices::DesktopDevices() : keyboardInstalled_(keyboard_) {
  NvxSetClipboard(std::make_unique<platform::ui::QtClipboard>());
  platform::SetSoundSink(std::make_shared<QtSoundSink>());
}

DesktopDevices::~DesktopDevices() {
  platform::SetSoundSink(nullptr);
  NvxSetClipboard(nullptr);
}

} // namespace app
