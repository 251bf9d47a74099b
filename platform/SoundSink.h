#pragma once
// Where sound is played. The process has one sink; until a real output is
// installed (the application's audio), sound goes to a null sink that plays
// nothing, so that programs run alike on machines without audio. Tests
// install a recording sink.

#include <memory>
#include <vector>

#include "platform/WaveFile.h"

namespace platform {

class SoundSink {
public:
  virtual ~SoundSink() = default;
  // Plays the sound to its end; false when it could not be played.
  virtual bool Play(const PcmSound& Sound) = 0;
};

// Plays nothing and reports success.
class NullSoundSink final : public SoundSink {
public:
  bool Play(const PcmSound&) override { return true; }
};

// Keeps every sound it is given.
class RecordingSoundSink final : public SoundSink {
public:
  bool Play(const PcmSound& Sound) override {
    Played.push_back(Sound);
    return true;
  }
  std::vector<PcmSound> Played;
};

// The process's sink; it stays alive while held, even when replaced meanwhile.
std::shared_ptr<SoundSink> CurrentSoundSink();
// Installs a sink; null restores the null sink.
void SetSoundSink(std::shared_ptr<SoundSink> Sink);

} // namespace platform
