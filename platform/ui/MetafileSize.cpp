/*
 * Recognises three kinds of metafile header by their leading fields and turns the bounds found
 * there into pixels. Each branch checks the length before it reads a field. Sizes taken from a
 * header pass through Bounded, which refuses empty or reversed bounds and caps each side on its
 * own.
 */
#include "platform/ui/MetafileSize.h"

#include <algorithm>

#include "platform/ui/PictureLimits.h"

namespace platform::ui {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEnhancedSignature = 0x464D4520; // " EMF"
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kPlainMetafileSide = 96;

// Little-endian, without a bounds check: the caller's length test must cover the last byte, as 44
// does for the four bytes at 40.
uint16_t U16At(std::span<const uint8_t> Bytes, size_t Offset) {
  return static_cast<uint16_t>(Bytes[Offset] | (Bytes[Offset + 1] << 8));
}
int16_t I16At(std::span<const uint8_t> Bytes, size_t Offset) { return static_cast<int16_t>(U16At(Bytes, Offset)); }
uint32_t U32At(std::span<const uint8_t> Bytes, size_t Offset) {
  return static_cast<uint32_t>(U16At(Bytes, Offset)) | (static_cast<uint32_t>(U16At(Bytes, Offset + 2)) << 16);
}
int32_t I32At(std::span<const uint8_t> Bytes, size_t Offset) { return static_cast<int32_t>(U32At(Bytes, Offset)); }

std::optional<TMetafileSize> Bounded(int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0) return std::nullopt;
  // A header may ask for anything: the placeholder keeps within the limits.
  const int64_t side = kMaxPictureSide;
  return TMetafileSize{static_cast<int32_t>(std::min(Width, side)), static_cast<int32_t>(std::min(Height, side))};
}

} // namespace

std::optional<TMetafileSize> MetafileSize(std::span<const uint8_t> Bytes) {
  if (Bytes.size() >= 22 && U32At(Bytes, 0) == kPlaceableKey) {
    const int64_t width = static_cast<int64_t>(I16At(Bytes, 10)) - I16At(Bytes, 6);
    const int64_t height = static_cast<int64_t>(I16At(Bytes, 12)) - I16At(Bytes, 8);
    const int64_t perInch = U16At(Bytes, 14);
    if (perInch == 0) return std::nullopt;
    // Multiplied before dividing to keep precision: 2880 units at 1440 per inch give 2880 * 96 /
    // 1440 = 192 pixels.
    return Bounded(width * kScreenDpi / perInch, height * kScreenDpi / perInch);
  }
  if (Bytes.size() >= 44 && U32At(Bytes, 0) == 1 && U32At(Bytes, 40) == kEnhancedSignature) {
    // The frame, in hundredths of a millimetre.
    const int64_t width = static_cast<int64_t>(I32At(Bytes, 32)) - I32At(Bytes, 24);
    // Widened before subtracting, since the difference of two 32-bit edges can overflow 32 bits.
    const int64_t height = static_cast<int64_t>(I32At(Bytes, 36)) - I32At(Bytes, 28);
    // 2540 hundredths of a millimetre are one inch, so 10000 give 377 pixels; a side below 27
    // rounds down to 0 and yields nothing.
    return Bounded(width * kScreenDpi / 2540, height * kScreenDpi / 2540);
  }
  // A plain metafile: type 1 (memory) or 2 (disk), a header of 9 words,
  // version 0x0100 or 0x0300.
  if (Bytes.size() >= 18 && (U16At(Bytes, 0) == 1 || U16At(Bytes, 0) == 2) && U16At(Bytes, 2) == 9 &&
      (U16At(Bytes, 4) == 0x0100 || U16At(Bytes, 4) == 0x0300))
    return TMetafileSize{kPlainMetafileSide, kPlainMetafileSide};
  return std::nullopt;
}

} // namespace platform::ui
