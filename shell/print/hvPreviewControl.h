#pragma once
// The page preview: one recorded page of a printer renderer at a time, as a
// white page with a grey shadow in a scroll area, zoomed. A device unit of a
// recording renderer (300 dots per inch) is a third of a pixel at 100 %.
// Without a renderer the page is a blank 400 x 600 device units, and the
// page and fit commands raise EhvRendererError "Need renderer to perform
// this operation.".

#include <cstdint>
#include <functional>

#include <QScrollArea>
#include <QSize>

class ThvPrinterRenderer;

class ThvPreviewControl : public QScrollArea {
  Q_OBJECT

public:
  explicit ThvPreviewControl(QWidget* Parent = nullptr);

  ThvPrinterRenderer* Renderer() const noexcept { return renderer_; }
  void SetRenderer(ThvPrinterRenderer* Renderer);
  // Percent; the numerator over a denominator of 100 (1 for a value <= 0).
  int32_t Zoom() const noexcept { return static_cast<int32_t>(int64_t{zoomNumerator_} * 100 / zoomDenominator_); }
  void SetZoom(int32_t Value);
  int32_t Margin() const noexcept { return margin_; }
  void SetMargin(int32_t Value);
  int32_t ShadowOffset() const noexcept { return shadowOffset_; }
  void SetShadowOffset(int32_t Value);

  int32_t PageNo() const noexcept { return pageNo_; }
  int32_t PageCount() const;
  bool BOD() const noexcept { return pageNo_ < 2; }
  bool EOD() const { return pageNo_ >= PageCount(); }

  void FirstPage();
  void PriorPage();
  void NextPage();
  void LastPage();
  // The zoom at which the page fills the control's height or width less 100
  // pixels; nothing without pages or for a page without size.
  void FitToHeight();
  void FitToWidth();

  // The page as shown (to grab it).
  QWidget& PageBox() noexcept { return *page_; }
  // Called when the page is clicked.
  std::function<void()> OnPageClick;

  // Sizes the page from the page size and the zoom; after page, zoom, margin
  // and renderer changes.
  void Resize();

protected:
  void wheelEvent(QWheelEvent* Event) override;

private:
  friend class ThvPreviewPage;
  // The device size of the page shown.
  QSize DevicePageSize() const;
  void RequireRenderer() const;
  void SetPageNo(int32_t Value);
  void PaintPage(QWidget& Page);

  ThvPrinterRenderer* renderer_ = nullptr;
  int32_t zoomNumerator_ = 100;
  int32_t zoomDenominator_ = 200;
  int32_t margin_ = 20;
  int32_t shadowOffset_ = 5;
  int32_t pageNo_ = 1;
  QWidget* sheet_;  // the scrolled area: the page, its shadow and the margins
  QWidget* shadow_;
  QWidget* page_;
};
