#pragma once
// The picture decoder: turns the bytes of a picture in job output (a blob or
// a picture file) into a graphic a renderer draws.
//
// The host installs the decoder that its renderers can draw (the environment
// decodes through its UI toolkit); the runtime itself decodes nothing. Kinds
// are the host callback's: 1 bitmap, 4 metafile, 5 GIF, 6 JPEG; any other
// kind (0 unknown, PCX, wave) draws nothing. Decode never throws: bad,
// truncated or foreign bytes give no graphic, and the job goes on.
//
// One decoder is in force per process (main thread only); the process starts
// with the one that decodes nothing. Tests reset between cases.

#include <cstdint>
#include <memory>
#include <span>

#include "runtime/renderer/hvGraphic.h"

namespace hvPictureKind {
inline constexpr uint8_t Bitmap = 1;
inline constexpr uint8_t Metafile = 4;
inline constexpr uint8_t Gif = 5;
inline constexpr uint8_t Jpeg = 6;
} // namespace hvPictureKind

class ThvPictureDecoder {
public:
  virtual ~ThvPictureDecoder() = default;
  // The graphic the bytes hold, or null when the kind is not drawn or the
  // bytes are no picture of that kind.
  virtual std::unique_ptr<ThvGraphic> Decode(std::span<const uint8_t> Bytes, uint8_t Kind) const noexcept = 0;
};

// Decodes nothing: the process's default.
class ThvNullPictureDecoder final : public ThvPictureDecoder {
public:
  std::unique_ptr<ThvGraphic> Decode(std::span<const uint8_t>, uint8_t) const noexcept override { return nullptr; }
};

// The decoder in force; never null.
const ThvPictureDecoder& hvPictureDecoder() noexcept;
// Makes Decoder the one in force (the process owns it from then on); null
// brings the default back.
void hvInstallPictureDecoder(std::unique_ptr<ThvPictureDecoder> Decoder) noexcept;
// The default again (tests between cases).
void hvResetPictureDecoder() noexcept;
