#include "shell/print/hvPreviewControl.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QScrollBar>
#include <QWheelEvent>

#include "shell/print/hvPrinterRenderer.h"

namespace {

constexpr int32_t kBlankPageWidth = 400;
constexpr int32_t kBlankPageHeight = 600;
constexpr int kWheelStep = 40; // pixels per notch
// A device unit is a third of a pixel at 100 %.
constexpr int64_t kDeviceUnitsPerPixel = 3;

int ClampToWidget(int64_t Value) { return static_cast<int>(std::clamp<int64_t>(Value, 0, QWIDGETSIZE_MAX)); }

} // namespace

// The white page: painted by the control, clicks reported to it.
class ThvPreviewPage : public QWidget {
public:
  ThvPreviewPage(ThvPreviewControl& Control, QWidget* Parent) : QWidget(Parent), control_(Control) {}

protected:
  void paintEvent(QPaintEvent*) override { control_.PaintPage(*this); }
  void mousePressEvent(QMouseEvent* Event) override {
    QWidget::mousePressEvent(Event);
    if (control_.OnPageClick) control_.OnPageClick();
  }

private:
  ThvPreviewControl& control_;
};

ThvPreviewControl::ThvPreviewControl(QWidget* Parent) : QScrollArea(Parent) {
  sheet_ = new QWidget;
  shadow_ = new QWidget(sheet_);
  shadow_->setAutoFillBackground(true);
  QPalette grey = shadow_->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  shadow_->setPalette(grey);
  page_ = new ThvPreviewPage(*this, sheet_);
  page_->setObjectName(QStringLiteral("PreviewPage"));
  setWidget(sheet_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Resize();
}

void ThvPreviewControl::SetRenderer(ThvPrinterRenderer* Renderer) {
  renderer_ = Renderer;
  Resize();
}

void ThvPreviewControl::SetZoom(int32_t Value) {
  zoomNumerator_ = Value <= 0 ? 1 : Value;
  zoomDenominator_ = 100;
  Resize();
}

void ThvPreviewControl::SetMargin(int32_t Value) {
  margin_ = std::max(0, Value);
  Resize();
}

void ThvPreviewControl::SetShadowOffset(int32_t Value) {
  shadowOffset_ = std::max(0, Value);
  Resize();
}

int32_t ThvPreviewControl::PageCount() const { return renderer_ ? renderer_->PageCount() : 0; }

void ThvPreviewControl::RequireRenderer() const {
  if (renderer_ == nullptr) throw EhvRendererError("Need renderer to perform this operation.");
}

void ThvPreviewControl::SetPageNo(int32_t Value) {
  pageNo_ = Value;
  Resize();
}

void ThvPreviewControl::FirstPage() {
  RequireRenderer();
  SetPageNo(1);
}

void ThvPreviewControl::PriorPage() {
  RequireRenderer();
  if (pageNo_ >= 2) SetPageNo(pageNo_ - 1);
}

void ThvPreviewControl::NextPage() {
  RequireRenderer();
  SetPageNo(pageNo_ + 1);
}

void ThvPreviewControl::LastPage() {
  RequireRenderer();
  SetPageNo(PageCount());
}

void ThvPreviewControl::FitToHeight() {
  RequireRenderer();
  const QSize page = DevicePageSize();
  if (PageCount() == 0 || page.height() <= 0) return;
  SetZoom(static_cast<int32_t>((int64_t{height()} - 100) * 300 / page.height()));
}

void ThvPreviewControl::FitToWidth() {
  RequireRenderer();
  const QSize page = DevicePageSize();
  if (PageCount() == 0 || page.width() <= 0) return;
  SetZoom(static_cast<int32_t>((int64_t{width()} - 100) * 300 / page.width()));
}

QSize ThvPreviewControl::DevicePageSize() const {
  if (renderer_ == nullptr) return QSize(kBlankPageWidth, kBlankPageHeight);
  const ThvSize size = renderer_->GetPhysicalPageSize(pageNo_);
  return QSize(size.Width, size.Height);
}

void ThvPreviewControl::Resize() {
  const QSize device = DevicePageSize();
  const int width = ClampToWidget(device.width() / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_);
  const int height = ClampToWidget(device.height() / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_);
  page_->setGeometry(margin_, margin_, width, height);
  shadow_->setGeometry(margin_ + shadowOffset_, margin_ + shadowOffset_, width, height);
  sheet_->resize(ClampToWidget(int64_t{width} + 2 * margin_), ClampToWidget(int64_t{height} + 2 * margin_));
  page_->update();
}

void ThvPreviewControl::PaintPage(QWidget& Page) {
  QPainter painter(&Page);
  painter.fillRect(Page.rect(), Qt::white);
  if (renderer_ == nullptr || pageNo_ < 1 || pageNo_ > renderer_->PageCount()) return;
  const QSize device = DevicePageSize();
  if (device.width() <= 0 || device.height() <= 0) return;
  const ThvPoint offset = renderer_->GetPhysicalOffset(pageNo_);
  const int64_t left = offset.X / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_;
  const int64_t top = offset.Y / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_;
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  painter.translate(static_cast<qreal>(left), static_cast<qreal>(top));
  const QPicture& recorded = renderer_->Page(pageNo_);
  const QPointF toDevice = RecordedPageScale(recorded, Page, 1.0);
  painter.scale(toDevice.x() * (Page.width() - left) / device.width(),
                toDevice.y() * (Page.height() - top) / device.height());
  painter.drawPicture(0, 0, recorded);
}

void ThvPreviewControl::wheelEvent(QWheelEvent* Event) {
  // One notch is 120 eighths of a degree; finer wheels scroll in proportion.
  const int pixels = Event->angleDelta().y() * kWheelStep / 120;
  verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels);
  Event->accept();
}
