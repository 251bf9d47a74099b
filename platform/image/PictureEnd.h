#pragma once
// Where a picture stored without its length ends. Form files keep logos and
// glyphs as the picture's own bytes followed by the next field; a reader finds
// the field by the end each format marks itself: a bitmap's file size, the GIF
// trailer after the last block, the JPEG end-of-image marker after the scan,
// the size in a placeable metafile's header. The bytes are untrusted: a
// picture is taken only when its own structure holds together (a bitmap's
// headers inside its size, every GIF block whole, a JPEG frame before its
// scans and its marker segments by their lengths, so that an EXIF thumbnail
// does not end it; a metafile whose last record is the end record).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::image {

enum class TPictureFormat { Bitmap, Gif, Jpeg, Metafile };

// The number of bytes from the start of Bytes that belong to the picture, or
// nothing when Bytes do not hold a whole, well-formed picture of Format.
std::optional<std::size_t> FindPictureEnd(TPictureFormat Format, std::span<const std::uint8_t> Bytes) noexcept;

} // namespace platform::image
