/*
 * Plays one local file at a time through a Qt player and audio output that Play creates on first
 * need and keeps for later calls; until then Pause and Stop do nothing and Playing is false.
 */
#include "shell/frame/LmxMediaPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

// Defined here because the header only forward-declares the Qt types its unique_ptr members hold.
TLmxMediaPlayer::TLmxMediaPlayer() = default;

TLmxMediaPlayer::~TLmxMediaPlayer() {
  if (player_) player_->stop();
}

bool TLmxMediaPlayer::Play(const QString& FileName) {
  // Stopping first means that the previous medium falls silent even when a check below fails.
  Stop();
  if (!QFileInfo(FileName).isFile() || QMediaDevices::defaultAudioOutput().isNull()) return false;
  if (!player_) {
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
  }
  player_->setSource(QUrl::fromLocalFile(FileName));
  if (player_->error() != QMediaPlayer::NoError) return false;
  player_->play();
  return player_->error() == QMediaPlayer::NoError;
}

void TLmxMediaPlayer::Pause() {
  if (!player_) return;
  if (player_->playbackState() == QMediaPlayer::PausedState)
    player_->play();
  else if (player_->playbackState() == QMediaPlayer::PlayingState)
    player_->pause();
}

void TLmxMediaPlayer::Stop() {
  if (!player_) return;
  player_->stop();
  player_->setSource(QUrl());
}

bool TLmxMediaPlayer::Playing() const { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }
