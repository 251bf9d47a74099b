#pragma once
// The page preview: one recorded page of a printer renderer at a time, as a
// white page with a grey shadow in a scroll area, zoomed; or two side by
// side, the page and the one after it (the facing page). A device unit of a
// recording renderer (300 dots per inch) is a third of a pixel at 100 %.
// Without a renderer the page is a blank 400 x 600 device units, and the
// page and fit commands raise EhvRendererError "Need renderer to perform
// this operation.".

#include <cstdint>
#include <functional>

#include <QScrollArea>
#include <QSize>

class ThvPrinterRenderer;

// The group index of a preview window's menu "&Ansicht" in the frame's menu
// bar: the data window's view menu's, after "&Datei" and before "&Fenster".
inline constexpr int kPreviewViewMenuGroup = 4;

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
  // pixels, one page shown; nothing without pages or for a page without size.
  void FitToHeight();
  void FitToWidth();
  // Two pages side by side, at the zoom at which both fit the control less
  // 100 pixels in width and height; the same conditions.
  void FitTwoPages();
  // 1 or 2 pages side by side; zooming and paging keep it.
  int32_t PagesShown() const noexcept { return pagesShown_; }
  void SetPagesShown(int32_t Count);

  // The page as shown (to grab it), and the facing page, hidden unless two
  // pages are shown and a page follows.
  QWidget& PageBox() noexcept { return *page_; }
  QWidget& FacingPageBox() noexcept { return *facingPage_; }
  // Called when the page is clicked.
  std::function<void()> OnPageClick;

  // Sizes the page from the page size and the zoom; after page, zoom, margin
  // and renderer changes.
  void Resize();

protected:
  void wheelEvent(QWheelEvent* Event) override;

private:
  friend class ThvPreviewPage;
  // The device size of page PageNo (the page shown by default).
  QSize DevicePageSize() const { return DevicePageSize(pageNo_); }
  QSize DevicePageSize(int32_t PageNo) const;
  QSize ZoomedSize(QSize Device) const;
  void RequireRenderer() const;
  void SetPageNo(int32_t Value);
  void PaintPage(QWidget& Page, int32_t PageNo);

  ThvPrinterRenderer* renderer_ = nullptr;
  int32_t zoomNumerator_ = 100;
  int32_t zoomDenominator_ = 200;
  int32_t margin_ = 20;
  int32_t shadowOffset_ = 5;
  int32_t pageNo_ = 1;
  int32_t pagesShown_ = 1;
  QWidget* sheet_;  // the scrolled area: the pages, their shadows and the margins
  QWidget* shadow_;
  QWidget* page_;
  QWidget* facingShadow_;
  QWidget* facingPage_;
};
