/*
 * Turns the bytes of a picture field into a graphic for a report. The leading bytes are matched
 * against the standard image format rules, and a kind the decoder can draw is passed to it.
 * Whatever fails on that path ends in one drawn placeholder, so only empty input gives null.
 */
#include "forms/reporting/LmxPictureView.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "forms/picture/NvxExtComps.h"
#include "platform/ui/QtGraphic.h"
#include "runtime/renderer/hvPictureDecoder.h"

namespace nvx::reporting {

namespace {

// The picture kinds a decoder draws (the blob's type tags).
bool DecodablePictureKind(uint8_t Kind) {
  return Kind == hvPictureKind::Bitmap || Kind == hvPictureKind::Metafile || Kind == hvPictureKind::Gif ||
         Kind == hvPictureKind::Jpeg;
}

std::unique_ptr<ThvGraphic> NotPrintablePicture() {
  QImage image(400, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(32);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter,
                   QString::fromUtf8(kMsgPictureNotPrintable.data(), static_cast<qsizetype>(kMsgPictureNotPrintable.size())));
  painter.end();
  return std::make_unique<platform::ui::QtGraphic>(std::move(image));
}

} // namespace

std::unique_ptr<ThvGraphic> LmxDatabasePicture(std::span<const uint8_t> Bytes) {
  if (Bytes.empty()) return nullptr;
  // Input of one to three bytes is not matched at all; the null rule leads to the placeholder.
  const auto* rule = Bytes.size() >= 4 ? ::forms::TImageFormatRules::Standard().Match(Bytes) : nullptr;
  // A decoder that returns null falls through to the placeholder as well.
  if (rule != nullptr && DecodablePictureKind(rule->Kind))
    if (auto graphic = hvPictureDecoder().Decode(Bytes, rule->Kind)) return graphic;
  return NotPrintablePicture();
}

} // namespace nvx::reporting
