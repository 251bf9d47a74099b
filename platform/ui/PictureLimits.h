#pragma once
// The largest picture the decoders make: pictures come from blobs and files
// of other people's data, so a header may declare any size.

#include <cstdint>

namespace platform::ui {

inline constexpr int32_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 40'000'000;

inline bool IsPictureSizeAllowed(int64_t Width, int64_t Height) {
  return Width > 0 && Height > 0 && Width <= kMaxPictureSide && Height <= kMaxPictureSide &&
         Width * Height <= kMaxPicturePixels;
}

} // namespace platform::ui
