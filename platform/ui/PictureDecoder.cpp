/*
 * Turns encoded picture bytes into a QtGraphic, choosing the route by kind. Bitmaps and GIF go
 * through a Qt reader, JPEG through its own decoder, and of a metafile only the size is used. A
 * null image, an absent size and a caught standard exception all end as a null pointer, so callers
 * have one failure to test.
 */
#include "platform/ui/PictureDecoder.h"

#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/ui/JpegDecoder.h"
#include "platform/ui/MetafileSize.h"
#include "platform/ui/PictureLimits.h"

namespace platform::ui {

namespace {

// Qt's reader for the format, its size checked before anything is allocated.
QImage DecodeWithQt(std::span<const uint8_t> Bytes, const char* Format) {
  if (Bytes.empty() || Bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  // The array refers to the caller's bytes without copying them, so Bytes must stay alive until
  // the reader below is done.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(Bytes.data()),
                                            static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, Format);
  // The named format is binding: PNG data passed as "bmp" fails instead of being picked up by
  // another reader.
  reader.setDecideFormatFromContent(false);
  // The limit is in megabytes: 40,000,000 pixels at 4 bytes give 152 after division, and the 1
  // added makes 153, so the largest allowed 32-bit picture still fits.
  reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
  const QSize size = reader.size();
  if (!size.isValid() || !IsPictureSizeAllowed(size.width(), size.height())) return {};
  QImage image = reader.read();
  // Checked again on the result, since the image read need not have the size its header declared.
  if (image.isNull() || !IsPictureSizeAllowed(image.width(), image.height())) return {};
  return image;
}

std::unique_ptr<QtGraphic> FromImage(QImage Image) {
  if (Image.isNull()) return nullptr;
  return std::make_unique<QtGraphic>(std::move(Image));
}

} // namespace

std::unique_ptr<QtGraphic> PictureDecoder::Decode(std::span<const uint8_t> Bytes, TPictureKind Kind) noexcept {
  try {
    switch (Kind) {
    case TPictureKind::Bitmap: return FromImage(DecodeWithQt(Bytes, "bmp"));
    case TPictureKind::Gif: return FromImage(DecodeWithQt(Bytes, "gif"));
    case TPictureKind::Jpeg: return FromImage(DecodeJpeg(Bytes));
    case TPictureKind::Metafile: {
      const std::optional<TMetafileSize> size = MetafileSize(Bytes);
      if (!size) return nullptr;
      return std::make_unique<QtGraphic>(QtGraphic::Placeholder(size->Width, size->Height));
    }
    case TPictureKind::Pcx:
    case TPictureKind::Wave: return nullptr;
    }
  } catch (const std::exception&) {
    // Out of memory while decoding: no picture.
  }
  return nullptr;
}

} // namespace platform::ui
