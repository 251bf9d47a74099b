#pragma once
// The picture button: a picture field (element 2) with sub-kind 2 shown as a
// button; a click opens the column's picture in a window of its own, an
// image control bound to the same column. At most one window is open per
// button; a click while it is open brings it forward; closing it keeps its
// place for the next one. The window is held by a guarded pointer and goes
// with the button (and so with the data window that owns the button).

#include <QPointer>
#include <QRect>

#include "controls/static/LmxControlsButton.h"

namespace platform::dataset {
class TDataSource;
}

namespace controls {

class TLmxImage;

// The window of a picture button: an image control filling it.
class TLmxImageWindow : public QWidget {
public:
  explicit TLmxImageWindow(QWidget* Parent);
  TLmxImage& Image() const noexcept { return *image_; }

  // Called with the window's bounds when it closes.
  std::function<void(const QRect& Bounds)> OnClosing;

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  TLmxImage* image_;
};

class TLmxDBImageButton : public TLmxButton {
public:
  explicit TLmxDBImageButton(QWidget* Parent = nullptr);
  ~TLmxDBImageButton() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;

  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  void SetDataField(const std::string& Name);
  bool AllowExport() const noexcept { return allowExport_; }
  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }

  // Opens the window, or brings the open one forward.
  void OpenWindow();
  TLmxImageWindow* Window() const { return window_.data(); }
  // The bounds the next window opens with; none before a window was closed.
  const QRect& RememberedBounds() const noexcept { return bounds_; }

private:
  std::string dataField_;
  bool allowExport_ = true;
  platform::dataset::TDataSource* source_ = nullptr;
  QPointer<TLmxImageWindow> window_;
  QRect bounds_; // null: none remembered
};

} // namespace controls
