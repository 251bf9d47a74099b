// Fuzz entry for the PCX decoder: any input is refused with EInvalidPcx or
// becomes a whole BMP file whose header gives its own size, without reading
// or writing outside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "forms/picture/Pcxctrl.h"
#include "platform/image/PictureEnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    const std::vector<uint8_t> bitmap = forms::PcxToBitmapFile(std::span<const uint8_t>(Data, Size));
    if (platform::image::FindPictureEnd(platform::image::TPictureFormat::Bitmap, bitmap) != bitmap.size())
      std::abort(); // a bitmap that does not say its own size
  } catch (const forms::EInvalidPcx&) {
  }
  return 0;
}
