#pragma once
// The page renderer on a printer (runtime/renderer/hvRenderer.h), in one of
// two modes:
// - recording (the default): every page is drawn into a QPicture of the
//   printer's page and kept, so that the job preview can show the pages and
//   print them later in one go (PrintRecordedPages);
// - direct: every page goes to the printer as it is drawn.
// Where no printer exists the QPrinter writes a PDF file.
//
// Device units: recording draws at 300 dots per inch (so that the preview's
// third of a device unit per pixel shows a page 1:1 at 100 %), direct
// printing at the printer's resolution. Device coordinates measure from the
// printable area, logical ones from the paper's edge:
//   logical x to device x: x * x multiplier / x divisor * zoom / 100 - offset x
// (integer arithmetic, left to right; results beyond 32 bits are clamped), with
// multiplier and divisor 1 in pixel mode and dots per inch and 254 in
// low-metric mode, the offsets being the unprintable margins.
//
// Texts are drawn as the UTF-16 they are. Fonts are sized in points on a
// device of the renderer's resolution; GetFontSize gives the size as set.
// Drawing without an open page or document raises EhvRendererError.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include "runtime/renderer/hvRenderer.h"

class QPaintDevice;
class QPainter;
class QPicture;
class QPointF;
class QPrinter;

// The painter scale that draws a recorded page on Target at PixelsPerDeviceUnit
// of Target's pixels per device unit. A picture replays itself scaled by
// Target's resolution over its own; the scale takes that back out.
QPointF RecordedPageScale(const QPicture& Page, const QPaintDevice& Target, double PixelsPerDeviceUnit);

class ThvPrinterRenderer : public ThvRenderer {
public:
  static constexpr int32_t kRecordingDpi = 300;

  explicit ThvPrinterRenderer(QPrinter& Printer, std::string Name = {});
  ~ThvPrinterRenderer() override;

  // True: pages are recorded; false: direct printing.
  bool Recording = true;
  // The document name the printer gets (the print queue's job name).
  QString Title;

  std::u16string GetFontName() override;
  void SetFontName(std::u16string_view Name) override;
  int32_t GetFontSize() override;
  void SetFontSize(int32_t Size) override;
  ThvFontStyles GetFontStyle() override;
  void SetFontStyle(ThvFontStyles Styles) override;

  ThvPoint GetPenPos() override;
  void TextOut(std::u16string_view Text) override;
  // The box is first shrunk to the graphic's aspect ratio; the graphic fills
  // it from the pen position, and the pen moves to its bottom-right corner. A
  // box or graphic without area draws nothing.
  void Draw(const ThvGraphic& Graphic, int32_t Width, int32_t Height) override;
  void MoveTo(int32_t X, int32_t Y) override;
  void LineTo(int32_t X, int32_t Y) override;
  void SetFontColor(ThvColor Color) override;
  void SetPen(ThvColor Color, int32_t Width) override;
  void FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, ThvColor Color) override;

  ThvSize TextExtent(std::u16string_view Text, int32_t Count) override;
  ThvSize GetAverageCharSize() override;

  ThvPoint GetResolution() override;
  ThvSize GetPhysicalPageSize(int32_t PageNo) override; // the printable area, device units
  ThvSize GetPageSize(int32_t PageNo) override;         // the printable area as logical coordinates
  void BeginDoc() override;
  void EndDoc() override;
  // Recording: "Must call EndPage between two calls of BeginPage." when a
  // page is still open. Every page starts in Arial, 10 points.
  void BeginPage() override;
  // Recording: "Must call BeginPage before a call to EndPage." without an
  // open page. 0.
  int32_t EndPage() override;

  // The printer's unprintable left and top margins, device units.
  ThvPoint GetPhysicalOffset(int32_t PageNo);
  // The page being recorded, else the printer's painter while a document is
  // open; null otherwise.
  QPainter* Canvas() noexcept;
  // The pen position in device units.
  QPoint DevicePenPos() const noexcept { return penPos_; }
  QPrinter& Printer() noexcept { return printer_; }

  int32_t PageCount() const noexcept { return static_cast<int32_t>(pages_.size()); }
  // The recorded page N, 1 first (platform::EListError outside).
  const QPicture& Page(int32_t N) const;
  // Prints the recorded pages on the printer as one document named Title.
  void PrintRecordedPages();

private:
  int32_t DeviceDpiX() const;
  int32_t DeviceDpiY() const;
  int32_t LogicalToDeviceX(int32_t X) const;
  int32_t LogicalToDeviceY(int32_t Y) const;
  int32_t LogicalToDeviceWidth(int32_t Width) const;
  int32_t LogicalToDeviceHeight(int32_t Height) const;
  int32_t DeviceToLogicalX(int32_t X) const;
  int32_t DeviceToLogicalY(int32_t Y) const;
  int32_t DeviceToLogicalWidth(int32_t Width) const;
  int32_t DeviceToLogicalHeight(int32_t Height) const;
  // The canvas font: the point size times the zoom, in device pixels.
  QFont DeviceFont() const;
  void ApplyFont();
  QPainter& RequireCanvas();

  QPrinter& printer_;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t zoomNumerator_ = 100;
  int32_t zoomDenominator_ = 100;
  int32_t xMultiplier_ = 1;
  int32_t xDivisor_ = 1;
  int32_t yMultiplier_ = 1;
  int32_t yDivisor_ = 1;
  std::unique_ptr<QPicture> pagePicture_;
  std::unique_ptr<QPainter> pageCanvas_;
  std::vector<std::unique_ptr<QPicture>> pages_;
  std::unique_ptr<QPainter> printerCanvas_; // direct printing's open document
  bool pageOpen_ = false;
  QFont font_;
  int32_t fontSize_ = 10; // points, as set
  QPoint penPos_;
  int32_t penWidth_ = 1; // device units
  QColor penColor_{Qt::black};
  QColor textColor_{Qt::black};
};
