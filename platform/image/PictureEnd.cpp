#include "platform/image/PictureEnd.h"

namespace platform::image {

std::optional<std::size_t> FindPictureEnd(TPictureFormat, std::span<const std::uint8_t>) noexcept {
  return std::nullopt; // no format is scanned yet
}

} // namespace platform::image
