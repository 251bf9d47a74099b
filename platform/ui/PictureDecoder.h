#pragma once
// Decodes the pictures of blobs and files for drawing: bitmaps and GIF
// through Qt's readers, JPEG through libjpeg, Windows metafiles as a framed
// placeholder of their size (this release draws no metafile). Bad bytes,
// sizes beyond PictureLimits.h and kinds without a picture (PCX, which only
// the forms' own reader draws, wave sounds) give nothing; nothing is raised.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/ui/QtGraphic.h"

namespace platform::ui {

// The blob kinds that carry pictures.
enum class TPictureKind : int32_t { Bitmap = 1, Pcx = 2, Wave = 3, Metafile = 4, Gif = 5, Jpeg = 6 };

class PictureDecoder {
public:
  static std::unique_ptr<QtGraphic> Decode(std::span<const uint8_t> Bytes, TPictureKind Kind) noexcept;
};

} // namespace platform::ui
