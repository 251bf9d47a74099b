#pragma once
// The process's sound sink (platform/SoundSink.h) over the desktop's audio
// output. A sound plays to its end while the application's events go on; a
// machine without an output device, a format the device refuses or a device
// that stops answering make Play fail at once or after the sound's length
// and a grace period, never hang.

#include "platform/SoundSink.h"

namespace app {

// Needs the application object.
class QtSoundSink final : public platform::SoundSink {
public:
  bool Play(const platform::PcmSound& Sound) override;
};

} // namespace app
