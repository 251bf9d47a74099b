#pragma once
// Database pictures in reports: the graphic a picture view draws for the
// bytes of a blob field. Bitmaps, metafiles, GIF and JPEG pictures go
// through the picture decoder in force (runtime/renderer/hvPictureDecoder.h);
// any other kind (PCX, sounds, unknown bytes) and bytes that do not decode
// draw a placeholder that says "Bildformat nicht druckbar". An empty field
// draws nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/renderer/hvGraphic.h"

namespace nvx::reporting {

inline constexpr std::string_view kMsgPictureNotPrintable = "Bildformat nicht druckbar";

// Null for empty bytes.
std::unique_ptr<ThvGraphic> LmxDatabasePicture(std::span<const uint8_t> Bytes);

} // namespace nvx::reporting
