#pragma once
// PCX pictures: a 256-colour (8 bits, 1 plane) or 16-colour (1 bit, 4 planes)
// PCX image converted into a Windows BMP file in memory, which the picture
// decoder then draws like any bitmap. The bytes are untrusted: sizes are
// capped, every row is written within its bounds, and a file that is no such
// PCX is refused with EInvalidPcx. Free of Qt; PcxGraphic (NvxExtComps.h)
// draws the result.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace forms {

class EInvalidPcx : public platform::Exception {
public:
  explicit EInvalidPcx(const std::string& Reason) : Exception("Invalid PCX picture: " + Reason) {}
};

inline constexpr std::size_t kPcxHeaderSize = 128;
// The largest PCX file read (a picture of the largest allowed size, RLE at its worst).
inline constexpr std::int64_t kMaxPcxFileBytes = 128 * 1024 * 1024;

struct TPcxHeader {
  std::uint8_t Manufacturer = 0;
  std::uint8_t Version = 0;
  std::uint8_t Encoding = 0;
  std::uint8_t BitsPerPixel = 0;
  std::uint16_t Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;
  std::uint8_t Palette16[48] = {};
  std::uint8_t Planes = 0;
  std::uint16_t BytesPerLine = 0;

  std::int32_t Width() const noexcept { return std::int32_t(Xmax) - Xmin + 1; }
  std::int32_t Height() const noexcept { return std::int32_t(Ymax) - Ymin + 1; }
};

// The header fields of the first bytes (zeros where they are too few).
TPcxHeader ReadPcxHeader(std::span<const std::uint8_t> Bytes) noexcept;

// Whether Bytes begin like a PCX file: manufacturer 10, version 0, 2, 3, 4 or
// 5, run-length encoding 1. The image format rules take a blob for PCX by it.
bool IsPcxHeader(std::span<const std::uint8_t> Bytes) noexcept;

// The BMP file of a PCX file: 8 bits per pixel with the file's 256 colours
// (a grey ramp when the file has no palette), or 4 bits with the header's 16.
// Raises EInvalidPcx for any other PCX, a width or height below 1 or beyond
// the picture limits, or bytes per line too few for the width.
std::vector<std::uint8_t> PcxToBitmapFile(std::span<const std::uint8_t> Bytes);

// A bitmap read from a PCX stream.
class TPCXBitmap {
public:
  // Reads the whole stream from its start (at most kMaxPcxFileBytes) and converts it.
  void LoadFromStream(platform::Stream& Source);
  void LoadFromBytes(std::span<const std::uint8_t> Bytes) { bitmapFile_ = PcxToBitmapFile(Bytes); }
  // The converted BMP file; empty before a load.
  const std::vector<std::uint8_t>& BitmapFile() const noexcept { return bitmapFile_; }

private:
  std::vector<std::uint8_t> bitmapFile_;
};

} // namespace forms
