/*
 * Plays PCM samples from memory on Qt's default audio output, holding the caller in a nested event
 * loop meanwhile. Play first rejects what cannot be played, then lets the sink pull from a buffer;
 * a state change or the timer ends the loop.
 */
#include "app/QtSoundSink.h"

#include <chrono>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

namespace app {

namespace {

// The grace period beyond the sound's length before a silent device counts as failed.
constexpr std::chrono::milliseconds kGrace{2000};

QAudioFormat::SampleFormat SampleFormatOf(uint16_t BitsPerSample) {
  switch (BitsPerSample) {
  case 8: return QAudioFormat::UInt8;
  case 16: return QAudioFormat::Int16;
  case 32: return QAudioFormat::Int32;
  default: return QAudioFormat::Unknown;
  }
}

} // namespace

bool QtSoundSink::Play(const platform::PcmSound& Sound) {
  QAudioFormat format;
  format.setChannelCount(Sound.Channels);
  format.setSampleRate(static_cast<int>(Sound.SampleRate));
  format.setSampleFormat(SampleFormatOf(Sound.BitsPerSample));
  if (!format.isValid() || Sound.Samples.empty()) return false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !device.isFormatSupported(format)) return false;

  QByteArray samples(reinterpret_cast<const char*>(Sound.Samples.data()), static_cast<qsizetype>(Sound.Samples.size()));
  QBuffer source(&samples);
  source.open(QIODevice::ReadOnly);
  QAudioSink sink(device, format);
  QEventLoop playing;
  bool played = false;
  QObject::connect(&sink, &QAudioSink::stateChanged, &playing, [&](QAudio::State State) {
    // Only going idle without an error counts as played; a stop or the timer alone leaves the
    // result false.
    if (State == QAudio::IdleState) played = sink.error() == QAudio::NoError;
    if (State == QAudio::IdleState || State == QAudio::StoppedState) playing.quit();
  });
  // durationForBytes gives microseconds: 88200 bytes of 16-bit mono at 44100 Hz are 1000000, so
  // 1000 ms.
  const auto length = std::chrono::milliseconds(format.durationForBytes(static_cast<qint32>(samples.size())) / 1000);
  QTimer::singleShot(length + kGrace, &playing, &QEventLoop::quit);
  sink.start(&source);
  // A quit before exec has no effect, so a failed start must return here.
  if (sink.error() != QAudio::NoError) return false;
  playing.exec();
  sink.stop();
  return played;
}

} // namespace app
