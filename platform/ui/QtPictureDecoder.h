#pragma once
// The picture decoder that the environment installs for job output
// (runtime/renderer/hvPictureDecoder.h): PictureDecoder for bitmaps,
// metafiles, GIF and JPEG; no graphic for any other kind.

#include "runtime/renderer/hvPictureDecoder.h"

namespace platform::ui {

class QtPictureDecoder final : public ThvPictureDecoder {
public:
  std::unique_ptr<ThvGraphic> Decode(std::span<const uint8_t> Bytes, uint8_t Kind) const noexcept override;
};

} // namespace platform::ui
