/*
 * Draws a job's pages either straight onto a printer or, while Recording is set, into one QPicture
 * per page that can be previewed and printed later. The calls run BeginDoc, then BeginPage,
 * drawing and EndPage for each page, then EndDoc; Recording must not change in between, since each
 * call picks its painter by it. BeginPage sets the page offset and the scale on which the
 * conversions between logical and device units depend. The pen position is kept in device units
 * and shared by the text, graphic and line calls. PrintRecordedPages replays the stored pages with
 * a painter of its own.
 */
#include "shell/print/hvPrinterRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPaintDevice>
#include <QPicture>
#include <QPointF>
#include <QPrinter>
#include <QRect>

#include "platform/Exception.h"
#include "platform/ui/QtGraphic.h"

namespace {

// Pins a value outside the 32-bit range to the nearest limit instead of letting it wrap.
int32_t ClampToInt32(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Value * A / B * C / D, left to right in integers, as the conversions ask.
int32_t Scaled(int64_t Value, int64_t A, int64_t B, int64_t C, int64_t D) {
  // A zero divisor gives 0. The inverse conversions pass the multipliers as divisors, so this
  // covers both directions.
  if (B == 0 || D == 0) return 0;
  // Each division truncates, so the order matters: 100 * 300 / 254 is 118 before the second
  // fraction is applied.
  return ClampToInt32(Value * A / B * C / D);
}

QColor ColorOf(ThvColor Color) {
  // The lowest byte is red: 0x0000FF is red and 0xFF0000 is blue.
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF), static_cast<int>((Color >> 16) & 0xFF));
}

// The printable area of the printer's page at a resolution.
QRect PrintableArea(const QPrinter& Printer, int32_t Dpi) { return Printer.pageLayout().paintRectPixels(Dpi); }

std::string CannotStartText(const QString& Title) {
  return QStringLiteral("Das Dokument \"%1\" konnte nicht gedruckt werden.").arg(Title).toStdString();
}

} // namespace

// Replaying a QPicture makes Qt scale it by the target's resolution over the picture's. The
// inverse ratio here cancels that, so that one recorded unit covers exactly PixelsPerDeviceUnit
// pixels.
QPointF RecordedPageScale(const QPicture& Page, const QPaintDevice& Target, double PixelsPerDeviceUnit) {
  const int targetDpiX = Target.logicalDpiX();
  const int targetDpiY = Target.logicalDpiY();
  if (targetDpiX <= 0 || targetDpiY <= 0) return QPointF(PixelsPerDeviceUnit, PixelsPerDeviceUnit);
  return QPointF(PixelsPerDeviceUnit * Page.logicalDpiX() / targetDpiX,
                 PixelsPerDeviceUnit * Page.logicalDpiY() / targetDpiY);
}

ThvPrinterRenderer::ThvPrinterRenderer(QPrinter& Printer, std::string Name)
    : ThvRenderer(std::move(Name)), printer_(Printer) {
  font_.setFamily(QStringLiteral("Arial"));
}

ThvPrinterRenderer::~ThvPrinterRenderer() {
  // A painter must end while its device still exists; ending both here makes the order in which
  // the members are destroyed irrelevant.
  if (pageCanvas_) pageCanvas_->end();
  if (printerCanvas_) printerCanvas_->end();
}

// ---- conversions

int32_t ThvPrinterRenderer::DeviceDpiX() const { return Recording ? kRecordingDpi : printer_.resolution(); }
int32_t ThvPrinterRenderer::DeviceDpiY() const { return DeviceDpiX(); }

int32_t ThvPrinterRenderer::LogicalToDeviceX(int32_t X) const {
  // Logical positions count from the paper's edge, device positions from the printable area. In
  // LowMetric at 300 dpi without zoom, 254 becomes 300, and an offset of 60 leaves 240. Widths and
  // heights take no offset.
  return ClampToInt32(static_cast<int64_t>(LogicalToDeviceWidth(X)) - offsetX_);
}
int32_t ThvPrinterRenderer::LogicalToDeviceY(int32_t Y) const {
  return ClampToInt32(static_cast<int64_t>(LogicalToDeviceHeight(Y)) - offsetY_);
}
int32_t ThvPrinterRenderer::LogicalToDeviceWidth(int32_t Width) const {
  return Scaled(Width, xMultiplier_, xDivisor_, zoomNumerator_, zoomDenominator_);
}
int32_t ThvPrinterRenderer::LogicalToDeviceHeight(int32_t Height) const {
  return Scaled(Height, yMultiplier_, yDivisor_, zoomNumerator_, zoomDenominator_);
}
int32_t ThvPrinterRenderer::DeviceToLogicalX(int32_t X) const {
  // The offset is added back before scaling, the reverse order of LogicalToDeviceX.
  return Scaled(static_cast<int64_t>(X) + offsetX_, xDivisor_, xMultiplier_, zoomDenominator_, zoomNumerator_);
}
int32_t ThvPrinterRenderer::DeviceToLogicalY(int32_t Y) const {
  return Scaled(static_cast<int64_t>(Y) + offsetY_, yDivisor_, yMultiplier_, zoomDenominator_, zoomNumerator_);
}
int32_t ThvPrinterRenderer::DeviceToLogicalWidth(int32_t Width) const {
  return Scaled(Width, xDivisor_, xMultiplier_, zoomDenominator_, zoomNumerator_);
}
int32_t ThvPrinterRenderer::DeviceToLogicalHeight(int32_t Height) const {
  return Scaled(Height, yDivisor_, yMultiplier_, zoomDenominator_, zoomNumerator_);
}

// ---- fonts

QFont ThvPrinterRenderer::DeviceFont() const {
  QFont font(font_);
  const double points = static_cast<double>(fontSize_) * zoomNumerator_ / zoomDenominator_;
  // The size is set in pixels, so it does not depend on the resolution Qt assumes for the device.
  // Unzoomed, 10 points at 300 dpi are 41.67, rounded to 42 pixels; the minimum of 1 is there
  // because Qt rejects a pixel size of 0.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * DeviceDpiY() / 72.0))));
  return font;
}

void ThvPrinterRenderer::ApplyFont() {
  // Without an open canvas the font is just remembered.
  if (QPainter* canvas = Canvas()) canvas->setFont(DeviceFont());
}

std::u16string ThvPrinterRenderer::GetFontName() { return font_.family().toStdU16String(); }

void ThvPrinterRenderer::SetFontName(std::u16string_view Name) {
  font_.setFamily(QString::fromUtf16(Name.data(), static_cast<qsizetype>(Name.size())));
  ApplyFont();
}

int32_t ThvPrinterRenderer::GetFontSize() { return fontSize_; }

void ThvPrinterRenderer::SetFontSize(int32_t Size) {
  fontSize_ = Size;
  ApplyFont();
}

ThvFontStyles ThvPrinterRenderer::GetFontStyle() {
  ThvFontStyles styles;
  styles.Set(ThvFontStyle::Bold, font_.bold());
  styles.Set(ThvFontStyle::Italic, font_.italic());
  styles.Set(ThvFontStyle::Underline, font_.underline());
  styles.Set(ThvFontStyle::StrikeOut, font_.strikeOut());
  return styles;
}

void ThvPrinterRenderer::SetFontStyle(ThvFontStyles Styles) {
  font_.setBold(Styles.Has(ThvFontStyle::Bold));
  font_.setItalic(Styles.Has(ThvFontStyle::Italic));
  font_.setUnderline(Styles.Has(ThvFontStyle::Underline));
  font_.setStrikeOut(Styles.Has(ThvFontStyle::StrikeOut));
  ApplyFont();
}

// ---- drawing

QPainter* ThvPrinterRenderer::Canvas() noexcept { return Recording ? pageCanvas_.get() : printerCanvas_.get(); }

// Drawing calls go through here, so that one made outside a page or document raises an error
// instead of using a null painter.
QPainter& ThvPrinterRenderer::RequireCanvas() {
  QPainter* canvas = Canvas();
  if (canvas == nullptr) throw EhvRendererError("The printer is not printing: BeginDoc and BeginPage come first.");
  return *canvas;
}

ThvPoint ThvPrinterRenderer::GetPenPos() {
  // The pen position is stored in device units, so a position set by MoveTo can come back slightly
  // smaller after two truncations.
  return ThvPoint{DeviceToLogicalX(penPos_.x()), DeviceToLogicalY(penPos_.y())};
}

void ThvPrinterRenderer::TextOut(std::u16string_view Text) {
  QPainter& canvas = RequireCanvas();
  const QString text = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
  const QFontMetrics metrics(canvas.font());
  // The pen position is the text's top left, as the print-out places text.
  const QPen linePen = canvas.pen();
  // Qt draws text in the pen's colour. The line pen is put back afterwards, so that a following
  // LineTo keeps its own colour and width.
  if (textColor_ != linePen.color()) canvas.setPen(textColor_);
  // drawText expects the baseline, which lies one ascent below the top.
  canvas.drawText(QPoint(penPos_.x(), penPos_.y() + metrics.ascent()), text);
  if (textColor_ != linePen.color()) canvas.setPen(linePen);
  // Moves the pen to the end of the text, so a second TextOut continues on the same line.
  penPos_.rx() += metrics.horizontalAdvance(text);
}

void ThvPrinterRenderer::Draw(const ThvGraphic& Graphic, int32_t Width, int32_t Height) {
  QPainter& canvas = RequireCanvas();
  const int64_t graphicWidth = Graphic.Width();
  const int64_t graphicHeight = Graphic.Height();
  if (graphicWidth <= 0 || graphicHeight <= 0 || Width <= 0 || Height <= 0) return;
  // Shrinks the box on one side to keep the graphic's proportions. A graphic of 200 x 100 in a box
  // of 100 x 100 keeps the width and gets height 50; one of 100 x 200 keeps the height and gets
  // width 50.
  if (static_cast<double>(graphicHeight) / Height >= static_cast<double>(graphicWidth) / Width)
    Width = ClampToInt32(std::llround(static_cast<double>(Height) * graphicWidth / graphicHeight));
  else
    Height = ClampToInt32(std::llround(static_cast<double>(Width) * graphicHeight / graphicWidth));
  const QRect target(penPos_, QSize(LogicalToDeviceWidth(Width), LogicalToDeviceHeight(Height)));
  if (const auto* picture = dynamic_cast<const platform::ui::QtGraphic*>(&Graphic)) picture->Paint(canvas, target);
  // The pen ends at the lower right corner of the scaled graphic. It is computed from the width
  // and height because QRect's right() and bottom() are one pixel less.
  penPos_ = QPoint(target.left() + target.width(), target.top() + target.height());
}

void ThvPrinterRenderer::MoveTo(int32_t X, int32_t Y) { penPos_ = QPoint(LogicalToDeviceX(X), LogicalToDeviceY(Y)); }

void ThvPrinterRenderer::LineTo(int32_t X, int32_t Y) {
  QPainter& canvas = RequireCanvas();
  const QPoint to(LogicalToDeviceX(X), LogicalToDeviceY(Y));
  canvas.drawLine(penPos_, to);
  penPos_ = to;
}

void ThvPrinterRenderer::SetFontColor(ThvColor Color) { textColor_ = ColorOf(Color); }

void ThvPrinterRenderer::SetPen(ThvColor Color, int32_t Width) {
  penColor_ = ColorOf(Color);
  // At least one pixel, so a thin line does not round down to 0, which Qt treats as a special
  // cosmetic width.
  penWidth_ = std::max(1, LogicalToDeviceWidth(std::max(Width, 0)));
  if (QPainter* canvas = Canvas()) {
    QPen pen(penColor_);
    pen.setWidth(penWidth_);
    canvas->setPen(pen);
  }
}

void ThvPrinterRenderer::FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, ThvColor Color) {
  QPainter& canvas = RequireCanvas();
  if (Width <= 0 || Height <= 0) return;
  const QPoint from(LogicalToDeviceX(X), LogicalToDeviceY(Y));
  // Both edges are converted, not the width, so rectangles that adjoin in logical units also
  // adjoin in pixels. In LowMetric at 300 dpi without an offset or zoom, 10 to 20 gives 11 to 23.
  const QPoint to(LogicalToDeviceX(ClampToInt32(static_cast<int64_t>(X) + Width)),
                  LogicalToDeviceY(ClampToInt32(static_cast<int64_t>(Y) + Height)));
  // This QRect constructor includes its lower right point, so one pixel comes off; the next
  // rectangle starts there without overlap.
  canvas.fillRect(QRect(from, to - QPoint(1, 1)), ColorOf(Color));
}

// ---- measuring

ThvSize ThvPrinterRenderer::TextExtent(std::u16string_view Text, int32_t Count) {
  // A negative Count, or one beyond the end, measures the whole text.
  if (Count >= 0 && static_cast<size_t>(Count) < Text.size()) Text = Text.substr(0, static_cast<size_t>(Count));
  // Measuring uses the device font and not a canvas, so it also works before BeginDoc.
  const QFontMetrics metrics(DeviceFont());
  const int width = metrics.horizontalAdvance(QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
  return ThvSize{DeviceToLogicalWidth(width), DeviceToLogicalHeight(metrics.height())};
}

ThvSize ThvPrinterRenderer::GetAverageCharSize() {
  const QFontMetrics metrics(DeviceFont());
  return ThvSize{DeviceToLogicalWidth(metrics.averageCharWidth()),
                 DeviceToLogicalHeight(metrics.height() + metrics.leading())};
}

// ---- pages and documents

ThvPoint ThvPrinterRenderer::GetResolution() { return ThvPoint{DeviceDpiX(), DeviceDpiY()}; }

ThvSize ThvPrinterRenderer::GetPhysicalPageSize(int32_t /*PageNo*/) {
  // Taken from the printer's current page layout, whatever the page number; a change of paper or
  // orientation therefore also affects pages already recorded.
  const QRect area = PrintableArea(printer_, DeviceDpiX());
  return ThvSize{area.width(), area.height()};
}

ThvSize ThvPrinterRenderer::GetPageSize(int32_t PageNo) {
  const ThvSize physical = GetPhysicalPageSize(PageNo);
  // Uses the position conversions, so the page offset is included. In LowMetric at 300 dpi without
  // zoom, a width of 2400 with an offset of 100 gives 2500 * 254 / 300 = 2116.
  return ThvSize{DeviceToLogicalX(physical.Width), DeviceToLogicalY(physical.Height)};
}

ThvPoint ThvPrinterRenderer::GetPhysicalOffset(int32_t /*PageNo*/) {
  const QRect area = PrintableArea(printer_, DeviceDpiX());
  return ThvPoint{area.left(), area.top()};
}

void ThvPrinterRenderer::BeginDoc() {
  if (Recording) {
    // A new recording discards the pages of the previous one.
    pages_.clear();
  } else {
    printer_.setDocName(Title);
    auto canvas = std::make_unique<QPainter>();
    if (!canvas->begin(&printer_))
      throw EhvRendererError(CannotStartText(Title));
    // Stored only once begin has succeeded, so a failed start leaves no unusable painter for
    // Canvas to return.
    printerCanvas_ = std::move(canvas);
  }
  // The printer's first page is already open after begin; this flag keeps the first BeginPage from
  // ejecting an empty sheet.
  pageOpen_ = true;
}

void ThvPrinterRenderer::BeginPage() {
  if (Recording) {
    if (pagePicture_ || pageCanvas_) throw EhvRendererError("Must call EndPage between two calls of BeginPage.");
    const ThvSize page = GetPhysicalPageSize(PageCount() + 1);
    pagePicture_ = std::make_unique<QPicture>();
    pagePicture_->setBoundingRect(QRect(0, 0, page.Width, page.Height));
    pageCanvas_ = std::make_unique<QPainter>(pagePicture_.get());
    pageCanvas_->setBackgroundMode(Qt::TransparentMode);
    pageCanvas_->setRenderHint(QPainter::TextAntialiasing);
  } else {
    RequireCanvas();
    // After EndPage the flag is false, so the sheet changes when the next page begins and not when
    // the last one ends; the document gets no blank page at its end.
    if (!pageOpen_) printer_.newPage();
  }
  pageOpen_ = true;
  // The offset and scale must be set before the pen below, whose width goes through the
  // conversions.
  const ThvPoint offset = GetPhysicalOffset(PageCount() + 1);
  offsetX_ = offset.X;
  offsetY_ = offset.Y;
  if (MapMode == ThvRenderMapMode::LowMetric) {
    xMultiplier_ = DeviceDpiX();
    yMultiplier_ = DeviceDpiY();
    // An inch is 254 tenths of a millimetre, so a logical unit is a tenth of a millimetre; in the
    // other modes it is one device unit.
    xDivisor_ = yDivisor_ = 254;
  } else {
    xMultiplier_ = yMultiplier_ = xDivisor_ = yDivisor_ = 1;
  }
  // Device position 0, 0 is the corner of the printable area, so GetPenPos then returns the page
  // offset in logical units.
  penPos_ = QPoint(0, 0);
  font_.setFamily(QStringLiteral("Arial"));
  fontSize_ = 10;
  ApplyFont();
  penWidth_ = std::max(1, LogicalToDeviceWidth(1));
  penColor_ = Qt::black;
  textColor_ = Qt::black;
  QPen pen(penColor_);
  pen.setWidth(penWidth_);
  Canvas()->setPen(pen);
}

int32_t ThvPrinterRenderer::EndPage() {
  if (Recording) {
    if (!pagePicture_ || !pageCanvas_) throw EhvRendererError("Must call BeginPage before a call to EndPage.");
    // The painter has to end before the picture is stored, as that completes the recording.
    pageCanvas_->end();
    pageCanvas_.reset();
    // The move leaves pagePicture_ null, which the check in BeginPage needs to accept the next
    // page.
    pages_.push_back(std::move(pagePicture_));
  }
  pageOpen_ = false;
  return 0;
}

void ThvPrinterRenderer::EndDoc() {
  // When recording there is nothing to close: the pages stay available for the preview and for
  // PrintRecordedPages.
  if (!Recording && printerCanvas_) {
    printerCanvas_->end();
    printerCanvas_.reset();
  }
  pageOpen_ = false;
}

const QPicture& ThvPrinterRenderer::Page(int32_t N) const {
  // Page numbers start at 1. The reference is valid until the next recording's BeginDoc clears the
  // pages.
  if (N < 1 || N > PageCount()) throw platform::EListError(N);
  return *pages_[static_cast<size_t>(N - 1)];
}

void ThvPrinterRenderer::PrintRecordedPages() {
  // Without pages no print job is started.
  if (pages_.empty()) return;
  printer_.setDocName(Title);
  QPainter canvas;
  if (!canvas.begin(&printer_))
    throw EhvRendererError(CannotStartText(Title));
  for (size_t i = 0; i < pages_.size(); ++i) {
    // The painter's begin has opened the first page, so new ones are needed from the second on.
    if (i > 0) printer_.newPage();
    // Save and restore keep the scale of one page from multiplying into the next.
    canvas.save();
    // A printer at 600 dpi gets 600 / 300 = 2 pixels per recorded unit, before the correction for
    // the picture's own resolution.
    const QPointF scale = RecordedPageScale(*pages_[i], printer_, static_cast<double>(printer_.resolution()) / kRecordingDpi);
    canvas.scale(scale.x(), scale.y());
    canvas.drawPicture(0, 0, *pages_[i]);
    canvas.restore();
  }
  canvas.end();
}
