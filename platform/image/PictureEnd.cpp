#include "platform/image/PictureEnd.h"

#include <array>

namespace platform::image {
namespace {

using TBytes = std::span<const std::uint8_t>;

std::optional<std::uint16_t> EndLe16(TBytes Bytes, std::size_t At) {
  if (At > Bytes.size() || Bytes.size() - At < 2) return std::nullopt;
  return static_cast<std::uint16_t>(Bytes[At] | Bytes[At + 1] << 8);
}

std::optional<std::uint16_t> EndBe16(TBytes Bytes, std::size_t At) {
  if (At > Bytes.size() || Bytes.size() - At < 2) return std::nullopt;
  return static_cast<std::uint16_t>(Bytes[At] << 8 | Bytes[At + 1]);
}

std::optional<std::uint32_t> EndLe32(TBytes Bytes, std::size_t At) {
  if (At > Bytes.size() || Bytes.size() - At < 4) return std::nullopt;
  return static_cast<std::uint32_t>(Bytes[At]) | static_cast<std::uint32_t>(Bytes[At + 1]) << 8 |
         static_cast<std::uint32_t>(Bytes[At + 2]) << 16 | static_cast<std::uint32_t>(Bytes[At + 3]) << 24;
}

// A bitmap file says its own size (bfSize); its headers must fit inside it.
std::optional<std::size_t> FindBitmapEnd(TBytes Bytes) {
  constexpr std::size_t FileHeaderSize = 14;
  constexpr std::uint32_t SmallestInfoHeader = 12;
  if (Bytes.size() < FileHeaderSize + 4 || Bytes[0] != 'B' || Bytes[1] != 'M') return std::nullopt;
  const std::uint32_t fileSize = *EndLe32(Bytes, 2);
  const std::uint32_t pixelOffset = *EndLe32(Bytes, 10);
  const std::uint32_t infoSize = *EndLe32(Bytes, FileHeaderSize);
  if (fileSize < FileHeaderSize + SmallestInfoHeader || infoSize < SmallestInfoHeader ||
      infoSize > fileSize - FileHeaderSize)
    return std::nullopt;
  if (pixelOffset < FileHeaderSize + infoSize || pixelOffset > fileSize) return std::nullopt;
  if (fileSize > Bytes.size()) return std::nullopt;
  return fileSize;
}

// The position after a chain of GIF data sub-blocks (length byte, that many
// bytes, ... , a zero length), or nothing when the chain runs off the end.
std::optional<std::size_t> SkipGifSubBlocks(TBytes Bytes, std::size_t At) {
  while (At < Bytes.size()) {
    const std::size_t length = Bytes[At];
    ++At;
    if (length == 0) return At;
    if (Bytes.size() - At < length) return std::nullopt;
    At += length;
  }
  return std::nullopt;
}

std::size_t GifColourTableSize(std::uint8_t Flags) {
  return (Flags & 0x80) != 0 ? 3u << ((Flags & 0x07) + 1) : 0;
}

// A GIF ends with its trailer byte after the last image or extension block.
std::optional<std::size_t> FindGifEnd(TBytes Bytes) {
  constexpr std::size_t HeaderSize = 6 + 7; // signature and version, logical screen descriptor
  constexpr std::size_t ImageDescriptorSize = 9;
  constexpr std::uint8_t ImageSeparator = 0x2C, ExtensionIntroducer = 0x21, Trailer = 0x3B;
  constexpr std::uint8_t LargestCodeSize = 11; // 12-bit codes begin one bit above
  if (Bytes.size() < HeaderSize) return std::nullopt;
  const std::array<std::uint8_t, 3> version{Bytes[3], Bytes[4], Bytes[5]};
  if (Bytes[0] != 'G' || Bytes[1] != 'I' || Bytes[2] != 'F' || version[0] != '8' || version[2] != 'a' ||
      (version[1] != '7' && version[1] != '9'))
    return std::nullopt;
  std::size_t at = HeaderSize + GifColourTableSize(Bytes[10]);
  while (at < Bytes.size()) {
    const std::uint8_t block = Bytes[at++];
    if (block == Trailer) return at;
    std::optional<std::size_t> next;
    if (block == ExtensionIntroducer) {
      if (at >= Bytes.size()) return std::nullopt;
      next = SkipGifSubBlocks(Bytes, at + 1); // after the label
    } else if (block == ImageSeparator) {
      if (Bytes.size() - at < ImageDescriptorSize) return std::nullopt;
      at += ImageDescriptorSize + GifColourTableSize(Bytes[at + ImageDescriptorSize - 1]);
      if (at >= Bytes.size() || Bytes[at] > LargestCodeSize) return std::nullopt;
      next = SkipGifSubBlocks(Bytes, at + 1); // after the code size
    }
    if (!next) return std::nullopt;
    at = *next;
  }
  return std::nullopt;
}

bool IsJpegFrameMarker(std::uint8_t Marker) {
  // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are no frames.
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

bool IsJpegStandaloneMarker(std::uint8_t Marker) {
  return Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7);
}

// The position of the marker that ends a scan's entropy-coded data: the first
// FF that is neither a stuffed FF 00, a restart marker, nor fill before one.
std::optional<std::size_t> SkipJpegEntropyData(TBytes Bytes, std::size_t At) {
  while (At + 1 < Bytes.size()) {
    if (Bytes[At] != 0xFF) {
      ++At;
      continue;
    }
    const std::uint8_t next = Bytes[At + 1];
    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
      At += 2;
    else if (next == 0xFF)
      ++At;
    else
      return At;
  }
  return std::nullopt;
}

// A JPEG ends with the end-of-image marker that follows its last scan. Marker
// segments are skipped by their lengths (so an EXIF thumbnail inside APP1
// does not end the picture), scans by their entropy-coded data.
std::optional<std::size_t> FindJpegEnd(TBytes Bytes) {
  constexpr std::uint8_t StartOfImage = 0xD8, EndOfImage = 0xD9, StartOfScan = 0xDA;
  if (Bytes.size() < 4 || Bytes[0] != 0xFF || Bytes[1] != StartOfImage) return std::nullopt;
  bool haveFrame = false, haveScan = false;
  std::size_t at = 2;
  while (at < Bytes.size()) {
    if (Bytes[at] != 0xFF) return std::nullopt;
    while (at < Bytes.size() && Bytes[at] == 0xFF) ++at; // fill bytes before a marker
    if (at >= Bytes.size()) return std::nullopt;
    const std::uint8_t marker = Bytes[at++];
    if (marker == EndOfImage) return haveScan ? std::optional<std::size_t>(at) : std::nullopt;
    if (marker == StartOfImage || marker == 0x00) return std::nullopt;
    if (IsJpegStandaloneMarker(marker)) continue;
    const std::optional<std::uint16_t> length = EndBe16(Bytes, at);
    if (!length || *length < 2 || Bytes.size() - at < *length) return std::nullopt;
    at += *length;
    if (IsJpegFrameMarker(marker)) haveFrame = true;
    if (marker == StartOfScan) {
      if (!haveFrame) return std::nullopt;
      haveScan = true;
      const std::optional<std::size_t> end = SkipJpegEntropyData(Bytes, at);
      if (!end) return std::nullopt;
      at = *end;
    }
  }
  return std::nullopt;
}

// A placeable metafile: a 22-byte header, then the metafile whose header gives
// its size in 16-bit words; the last record is the end record (3 words, function 0).
std::optional<std::size_t> FindMetafileEnd(TBytes Bytes) {
  constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
  constexpr std::size_t PlaceableHeaderSize = 22;
  constexpr std::size_t MetafileHeaderWords = 9, EndRecordWords = 3;
  if (EndLe32(Bytes, 0) != PlaceableKey) return std::nullopt;
  const std::size_t header = PlaceableHeaderSize;
  const std::optional<std::uint16_t> type = EndLe16(Bytes, header);
  const std::optional<std::uint16_t> headerWords = EndLe16(Bytes, header + 2);
  const std::optional<std::uint32_t> sizeWords = EndLe32(Bytes, header + 6);
  if (!type || !headerWords || !sizeWords) return std::nullopt;
  if ((*type != 1 && *type != 2) || *headerWords != MetafileHeaderWords) return std::nullopt;
  if (*sizeWords < MetafileHeaderWords + EndRecordWords) return std::nullopt;
  const std::size_t size = static_cast<std::size_t>(*sizeWords) * 2;
  if (Bytes.size() - header < size) return std::nullopt;
  const std::size_t end = header + size;
  const std::size_t endRecord = end - EndRecordWords * 2;
  if (EndLe32(Bytes, endRecord) != EndRecordWords || EndLe16(Bytes, endRecord + 4) != 0) return std::nullopt;
  return end;
}

} // namespace

std::optional<std::size_t> FindPictureEnd(TPictureFormat Format, std::span<const std::uint8_t> Bytes) noexcept {
  switch (Format) {
  case TPictureFormat::Bitmap: return FindBitmapEnd(Bytes);
  case TPictureFormat::Gif: return FindGifEnd(Bytes);
  case TPictureFormat::Jpeg: return FindJpegEnd(Bytes);
  case TPictureFormat::Metafile: return FindMetafileEnd(Bytes);
  }
  return std::nullopt;
}

} // namespace platform::image
