/*
 * Translates the renderer's kind byte into TPictureKind and hands the bytes to PictureDecoder. The
 * two numberings are matched case by case instead of being cast, so neither depends on the other's
 * values.
 */
#include "platform/ui/QtPictureDecoder.h"

#include "platform/ui/PictureDecoder.h"

namespace platform::ui {

std::unique_ptr<ThvGraphic> QtPictureDecoder::Decode(std::span<const uint8_t> Bytes, uint8_t Kind) const noexcept {
  switch (Kind) {
  case hvPictureKind::Bitmap: return PictureDecoder::Decode(Bytes, TPictureKind::Bitmap);
  case hvPictureKind::Metafile: return PictureDecoder::Decode(Bytes, TPictureKind::Metafile);
  case hvPictureKind::Gif: return PictureDecoder::Decode(Bytes, TPictureKind::Gif);
  case hvPictureKind::Jpeg: return PictureDecoder::Decode(Bytes, TPictureKind::Jpeg);
  default: return nullptr;
  }
}

} // namespace platform::ui
