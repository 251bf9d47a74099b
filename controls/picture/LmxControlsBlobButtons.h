#pragma once
// The memo and picture buttons: a memo field (element 9) or a picture field
// (element 2) with sub-kind 2 shown as a button; a click opens the column's
// text or picture in a window of its own. At most one window is open per
// button; a click while it is open brings it forward; closing it keeps its
// place for the next one. The window is held by a guarded pointer and goes
// with the button (and so with the data window that owns the button): it
// never calls a freed button.

#include <QPointer>
#include <QRect>

#include "controls/static/LmxControlsButton.h"

namespace platform::dataset {
class TDataSource;
}

namespace controls {

class TLmxImage;

// The one window of a button: made on the first open, brought forward on
// the next, forgotten when it closes (it frees itself) with its bounds kept
// for the next one, freed with the keeper.
class TLmxButtonWindow : public QObject {
public:
  TLmxButtonWindow() = default;
  ~TLmxButtonWindow() override;

  // The open window brought forward, or a new one from Make (a top-level
  // window; null: none) at the remembered bounds, shown.
  QWidget* Open(const std::function<QWidget*()>& Make);
  QWidget* Window() const { return window_.data(); }
  // The bounds the next window opens with; null before a window was closed.
  const QRect& RememberedBounds() const noexcept { return bounds_; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QPointer<QWidget> window_;
  QRect bounds_;
};

// The window of a picture button: an image control filling it.
class TLmxImageWindow : public QWidget {
public:
  explicit TLmxImageWindow(QWidget* Parent);
  TLmxImage& Image() const noexcept { return *image_; }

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
  TLmxImageWindow* Window() const { return dynamic_cast<TLmxImageWindow*>(window_.Window()); }
  const QRect& RememberedBounds() const noexcept { return window_.RememberedBounds(); }

private:
  std::string dataField_;
  bool allowExport_ = true;
  platform::dataset::TDataSource* source_ = nullptr;
  TLmxButtonWindow window_;
};

class TLmxDBMemoButton;
// Makes the memo window of a button (a top-level window, Parent its owner)
// showing the button's column with its AllowExport and Formatting; the data
// window installs it (the memo control lives in controls/lookup).
using TLmxMemoWindowMaker = std::function<QWidget*(TLmxDBMemoButton& Button, QWidget* Parent)>;

class TLmxDBMemoButton : public TLmxButton {
public:
  explicit TLmxDBMemoButton(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override { source_ = static_cast<platform::dataset::TDataSource*>(Source); }
  std::string GetQualifiedFieldName() const override;

  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  void SetDataField(const std::string& Name);
  bool AllowExport() const noexcept { return allowExport_; }
  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  bool Formatting() const noexcept { return formatting_; }
  void SetFormatting(bool Value) noexcept { formatting_ = Value; }
  platform::dataset::TDataSource* DataSource() const noexcept { return source_; }

  // Opens the window, or brings the open one forward; nothing without a maker.
  void OpenWindow();
  QWidget* Window() const { return window_.Window(); }
  const QRect& RememberedBounds() const noexcept { return window_.RememberedBounds(); }

  TLmxMemoWindowMaker MemoWindowMaker;

private:
  std::string dataField_;
  bool allowExport_ = true;
  bool formatting_ = false;
  platform::dataset::TDataSource* source_ = nullptr;
  TLmxButtonWindow window_;
};

} // namespace controls
