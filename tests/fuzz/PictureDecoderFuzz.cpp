// Fuzz entry for the picture decoder: the first byte chooses the kind
// (bitmap, metafile, GIF, JPEG), the rest are the picture's bytes. Any input
// decodes to a graphic within the size limits or to nothing, without reading
// outside the bytes and without raising.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ui/PictureDecoder.h"
#include "platform/ui/PictureLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using platform::ui::TPictureKind;
  if (Size == 0) return 0;
  constexpr TPictureKind kinds[] = {TPictureKind::Bitmap, TPictureKind::Metafile, TPictureKind::Gif,
                                    TPictureKind::Jpeg};
  const TPictureKind kind = kinds[Data[0] % std::size(kinds)];
  const auto graphic = platform::ui::PictureDecoder::Decode(std::span<const uint8_t>(Data + 1, Size - 1), kind);
  if (graphic != nullptr && !graphic->IsPlaceholder() &&
      !platform::ui::IsPictureSizeAllowed(graphic->Width(), graphic->Height()))
    std::abort(); // a picture beyond the limits was decoded
  return 0;
}
