#pragma once
// JPEG pictures through libjpeg: baseline and progressive, grey, colour and
// CMYK. Damaged data (a stream that ends early, a fatal error of the library),
// more than 1000 scans, or a size beyond the limits of PictureLimits.h give a
// null image; nothing is raised.

#include <cstdint>
#include <span>

#include <QImage>

namespace platform::ui {

QImage DecodeJpeg(std::span<const uint8_t> Bytes);

} // namespace platform::ui
