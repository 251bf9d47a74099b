#pragma once
// The size a Windows metafile asks for, read from its header: a placeable
// metafile's bounds and units per inch, an enhanced metafile's frame in
// hundredths of a millimetre, both at 96 pixels per inch; a plain metafile
// (no size of its own) takes 96 x 96. Nothing for bytes that are no metafile.
// This release draws metafiles as a framed placeholder of that size.

#include <cstdint>
#include <optional>
#include <span>

namespace platform::ui {

struct TMetafileSize {
  int32_t Width;
  int32_t Height;
};

std::optional<TMetafileSize> MetafileSize(std::span<const uint8_t> Bytes);

} // namespace platform::ui
