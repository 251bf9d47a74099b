/*
 * Holds the process's picture decoder in one static slot and falls back to the null decoder while
 * none is installed.
 */
#include "runtime/renderer/hvPictureDecoder.h"

namespace {

struct TPictureDecoderSlot {
  ThvNullPictureDecoder Null;
  std::unique_ptr<ThvPictureDecoder> Installed;
};

TPictureDecoderSlot& PictureDecoderSlot() noexcept {
  static TPictureDecoderSlot Slot;
  return Slot;
}

} // namespace

const ThvPictureDecoder& hvPictureDecoder() noexcept {
  const TPictureDecoderSlot& Slot = PictureDecoderSlot();
  if (Slot.Installed) return *Slot.Installed;
  return Slot.Null;
}

void hvInstallPictureDecoder(std::unique_ptr<ThvPictureDecoder> Decoder) noexcept {
  // The assignment destroys the previous decoder, so references obtained earlier from
  // hvPictureDecoder must no longer be used.
  PictureDecoderSlot().Installed = std::move(Decoder);
}

void hvResetPictureDecoder() noexcept { PictureDecoderSlot().Installed.reset(); }
