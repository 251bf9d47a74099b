/*
 * Installs the Qt clipboard and sound sink when a DesktopDevices object is created and takes both
 * out again when it is destroyed.
 */
#include "platform/ui/DesktopDevices.h"

#include "platform/SoundSink.h"
#include "platform/ui/QtClipboard.h"
#include "platform/ui/QtSoundSink.h"

namespace platform::ui {

DesktopDevices::DesktopDevices() : keyboardInstalled_(keyboard_) {
  NvxSetClipboard(std::make_unique<QtClipboard>());
  SetSoundSink(std::make_shared<QtSoundSink>());
}

DesktopDevices::~DesktopDevices() {
  SetSoundSink(nullptr);
  NvxSetClipboard(nullptr);
}

} // namespace platform::ui
