#pragma once
// The media player of the programs' PlayMedia, PauseMedia and StopMedia: one
// medium at a time through the desktop's audio and video output. Without an
// output device a medium does not start; nothing here waits for the medium.

#include <memory>

#include <QString>

class QAudioOutput;
class QMediaPlayer;

class TLmxMediaPlayer {
public:
  TLmxMediaPlayer();
  ~TLmxMediaPlayer();
  TLmxMediaPlayer(const TLmxMediaPlayer&) = delete;
  TLmxMediaPlayer& operator=(const TLmxMediaPlayer&) = delete;

  // Stops what plays and starts FileName; false when it cannot be played
  // (no such file, no output device, a medium the player refuses).
  bool Play(const QString& FileName);
  // Paused: plays on; else pauses.
  void Pause();
  void Stop();
  bool Playing() const;

private:
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
};
