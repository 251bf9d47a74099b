/*
 * Shows the recorded pages of a renderer as white sheets inside a scroll area. Changes of page,
 * zoom, margin, shadow, renderer or page count on show end in Resize, which lays out the sheets
 * and asks for a repaint. The repaint comes back through ThvPreviewPage to PaintPage, which
 * replays the recorded picture at the current zoom. The control does not own the renderer, so a
 * renderer must outlive its use here or be replaced through SetRenderer.
 */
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

// Keeps 64-bit results within the sizes Qt accepts for a widget; negative values become 0.
int ClampToWidget(int64_t Value) { return static_cast<int>(std::clamp<int64_t>(Value, 0, QWIDGETSIZE_MAX)); }

} // namespace

// A white page: painted by the control, clicks reported to it. Its page is
// the control's page plus Offset.
class ThvPreviewPage : public QWidget {
public:
  ThvPreviewPage(ThvPreviewControl& Control, int32_t Offset, QWidget* Parent)
      : QWidget(Parent), control_(Control), offset_(Offset) {}

protected:
  // The page number is worked out at paint time, so paging needs no change to the page widgets.
  void paintEvent(QPaintEvent*) override { control_.PaintPage(*this, control_.PageNo() + offset_); }
  void mousePressEvent(QMouseEvent* Event) override {
    QWidget::mousePressEvent(Event);
    if (control_.OnPageClick) control_.OnPageClick();
  }

private:
  ThvPreviewControl& control_;
  int32_t offset_;
};

namespace {

// Siblings stack in the order they are created, so each shadow must be made before its page to lie
// beneath it.
QWidget* NewShadow(QWidget* Sheet) {
  auto* shadow = new QWidget(Sheet);
  shadow->setAutoFillBackground(true);
  QPalette grey = shadow->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  shadow->setPalette(grey);
  return shadow;
}

} // namespace

ThvPreviewControl::ThvPreviewControl(QWidget* Parent) : QScrollArea(Parent) {
  sheet_ = new QWidget;
  shadow_ = NewShadow(sheet_);
  page_ = new ThvPreviewPage(*this, 0, sheet_);
  page_->setObjectName(QStringLiteral("PreviewPage"));
  facingShadow_ = NewShadow(sheet_);
  facingPage_ = new ThvPreviewPage(*this, 1, sheet_);
  facingPage_->setObjectName(QStringLiteral("FacingPreviewPage"));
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
  // The fit commands rely on this lower bound: in a control less than 100 pixels high, FitToHeight
  // computes a negative zoom, which becomes 1 %.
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
  // The number is stored without a range check; PaintPage leaves the sheet white for a page that
  // does not exist.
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
  // Set before SetZoom, whose Resize already lays out by the number of pages shown.
  pagesShown_ = 1;
  // The factor 300 is three device units per pixel times 100 percent. A control 900 high and a
  // page of 3300 units give 800 * 300 / 3300 = 72 %, at which the page is 792 pixels high.
  SetZoom(static_cast<int32_t>((int64_t{height()} - 100) * 300 / page.height()));
}

void ThvPreviewControl::FitToWidth() {
  RequireRenderer();
  const QSize page = DevicePageSize();
  if (PageCount() == 0 || page.width() <= 0) return;
  pagesShown_ = 1;
  SetZoom(static_cast<int32_t>((int64_t{width()} - 100) * 300 / page.width()));
}

void ThvPreviewControl::FitTwoPages() {
  RequireRenderer();
  const QSize page = DevicePageSize();
  if (PageCount() == 0 || page.width() <= 0 || page.height() <= 0) return;
  pagesShown_ = 2;
  // The pages side by side with a margin between them.
  const int64_t byWidth = (int64_t{width()} - 100 - margin_) * 300 / (2 * int64_t{page.width()});
  // The smaller zoom wins, so both directions fit. A control of 1000 x 900 with margin 20 and
  // pages of 2400 x 3300 gives 880 * 300 / 4800 = 55 by width and 72 by height, hence 55 %.
  const int64_t byHeight = (int64_t{height()} - 100) * 300 / page.height();
  SetZoom(static_cast<int32_t>(std::min(byWidth, byHeight)));
}

void ThvPreviewControl::SetPagesShown(int32_t Count) {
  pagesShown_ = std::clamp(Count, 1, 2);
  Resize();
}

QSize ThvPreviewControl::DevicePageSize(int32_t PageNo) const {
  if (renderer_ == nullptr) return QSize(kBlankPageWidth, kBlankPageHeight);
  const ThvSize size = renderer_->GetPhysicalPageSize(PageNo);
  return QSize(size.Width, size.Height);
}

// Each step truncates: 2480 units at 50 % are 826, then 413 pixels. PaintPage converts its offsets
// in the same order, so that they match the sheet.
QSize ThvPreviewControl::ZoomedSize(QSize Device) const {
  return QSize(ClampToWidget(Device.width() / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_),
               ClampToWidget(Device.height() / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_));
}

void ThvPreviewControl::Resize() {
  const QSize size = ZoomedSize(DevicePageSize());
  page_->setGeometry(margin_, margin_, size.width(), size.height());
  shadow_->setGeometry(margin_ + shadowOffset_, margin_ + shadowOffset_, size.width(), size.height());
  int64_t right = int64_t{margin_} + size.width() + margin_;
  int64_t bottom = int64_t{margin_} + size.height() + margin_;
  // The last page has no facing page, so it stands alone even when two pages are to be shown.
  const bool facing = pagesShown_ == 2 && renderer_ != nullptr && pageNo_ >= 1 && pageNo_ < PageCount();
  if (facing) {
    const QSize facingSize = ZoomedSize(DevicePageSize(pageNo_ + 1));
    // The right edge already includes the margin after the first page: with margin 20 and a width
    // of 400 the facing page starts at 440.
    const int left = ClampToWidget(right);
    facingPage_->setGeometry(left, margin_, facingSize.width(), facingSize.height());
    facingShadow_->setGeometry(left + shadowOffset_, margin_ + shadowOffset_, facingSize.width(), facingSize.height());
    right += facingSize.width() + margin_;
    bottom = std::max<int64_t>(bottom, int64_t{margin_} + facingSize.height() + margin_);
    facingPage_->update();
  }
  facingPage_->setVisible(facing);
  facingShadow_->setVisible(facing);
  sheet_->resize(ClampToWidget(right), ClampToWidget(bottom));
  // A new page of the same size leaves the geometry unchanged, and Qt would not repaint by itself.
  page_->update();
}

// The picture's origin is the corner of the printable area, so it is moved in by the page offset
// and scaled into what remains of the sheet. At 50 %, an offset of 60 units is 10 pixels; a page
// of 2400 units on a sheet 400 wide then gets 390 / 2400 pixels per unit.
void ThvPreviewControl::PaintPage(QWidget& Page, int32_t PageNo) {
  QPainter painter(&Page);
  painter.fillRect(Page.rect(), Qt::white);
  if (renderer_ == nullptr || PageNo < 1 || PageNo > renderer_->PageCount()) return;
  const QSize device = DevicePageSize(PageNo);
  if (device.width() <= 0 || device.height() <= 0) return;
  const ThvPoint offset = renderer_->GetPhysicalOffset(PageNo);
  const int64_t left = offset.X / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_;
  const int64_t top = offset.Y / kDeviceUnitsPerPixel * zoomNumerator_ / zoomDenominator_;
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  painter.translate(static_cast<qreal>(left), static_cast<qreal>(top));
  const QPicture& recorded = renderer_->Page(PageNo);
  // A factor of 1.0 leaves just the correction for the two resolutions; the zoom comes in with the
  // scale below.
  const QPointF toDevice = RecordedPageScale(recorded, Page, 1.0);
  painter.scale(toDevice.x() * (Page.width() - left) / device.width(),
                toDevice.y() * (Page.height() - top) / device.height());
  painter.drawPicture(0, 0, recorded);
}

void ThvPreviewControl::wheelEvent(QWheelEvent* Event) {
  // One notch is 120 eighths of a degree; finer wheels scroll in proportion.
  const int pixels = Event->angleDelta().y() * kWheelStep / 120;
  // Turning the wheel away from the user gives a positive delta and moves the view up; the scroll
  // bar itself limits the value to its range.
  verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels);
  Event->accept();
}
