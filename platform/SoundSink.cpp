/*
 * Holds the process's current sound sink behind a mutex and hands out shared ownership of it. The
 * lock covers only the exchange of the pointer, so a long Play holds up nobody who fetches or
 * replaces the sink.
 */
#include "platform/SoundSink.h"

#include <mutex>

namespace platform {

namespace {

struct InstalledSink {
  std::mutex Lock;
  std::shared_ptr<SoundSink> Sink = std::make_shared<NullSoundSink>();
};

// Built on first use, so it is ready even for calls made during static initialisation.
InstalledSink& Installed() {
  static InstalledSink installed;
  return installed;
}

} // namespace

std::shared_ptr<SoundSink> CurrentSoundSink() {
  InstalledSink& installed = Installed();
  const std::lock_guard<std::mutex> hold(installed.Lock);
  return installed.Sink;
}

void SetSoundSink(std::shared_ptr<SoundSink> Sink) {
  InstalledSink& installed = Installed();
  const std::lock_guard<std::mutex> hold(installed.Lock);
  installed.Sink = Sink != nullptr ? std::move(Sink) : std::make_shared<NullSoundSink>();
}

} // namespace platform
