#pragma once
// Three windows that show one field of the current record larger than a form
// does: the picture editor and the memo editor (floating, on top, bound to
// the field of the control that opened them, closed with Ctrl+F4), and the
// full-screen picture window that steps through the records' pictures and
// runs a slide show. The application keeps one full-screen window and shows
// it again for every use; the editors are made per opening and free
// themselves when closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <QWidget>

#include "platform/dataset/FieldDataLink.h"
#include "platform/ui/QtGraphic.h"
#include "shell/base/LmxStdFrm.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
namespace platform::dataset {
class TDataSet;
class TDataSource;
} // namespace platform::dataset

namespace shell::dialogs {

// The largest blob a picture window reads.
inline constexpr int64_t kMaxPictureBlobBytes = 64 * 1024 * 1024;

// Makes a picture of a blob's bytes; none when they are no picture it reads.
using TLmxPictureDecoder = std::function<std::unique_ptr<platform::ui::QtGraphic>(std::span<const uint8_t>)>;
// Bitmaps, GIF and JPEG, recognised by their first bytes, through the Qt
// layer's decoders.
std::unique_ptr<platform::ui::QtGraphic> LmxDecodePicture(std::span<const uint8_t> Bytes);
// A 120 x 50 white picture with "[" Text "]" in black.
std::unique_ptr<platform::ui::QtGraphic> LmxPicturePlaceholder(const QString& Text);

// The picture of one blob field of the current record, decoded whenever the
// record or the field changes. Bytes it cannot decode (or too many) show the
// placeholder "[Unbekanntes Bildformat]"; an empty blob shows nothing.
class TLmxFieldPicture {
public:
  TLmxFieldPicture();
  TLmxFieldPicture(const TLmxFieldPicture&) = delete;
  TLmxFieldPicture& operator=(const TLmxFieldPicture&) = delete;

  void SetDataSource(platform::dataset::TDataSource* Source);
  platform::dataset::TDataSource* DataSource() const noexcept { return link_.DataSource(); }
  void SetFieldName(std::string Name);
  const std::string& FieldName() const noexcept { return link_.FieldName(); }
  // Replaces LmxDecodePicture (the forms' format rules, for instance).
  void SetDecoder(TLmxPictureDecoder Decoder);

  // The picture shown now, or null.
  const platform::ui::QtGraphic* Graphic() const noexcept { return graphic_.get(); }
  bool IsPlaceholder() const noexcept { return placeholder_; }
  // Called after every new picture.
  std::function<void()> OnChange;

private:
  void Reload();

  platform::dataset::TFieldDataLink link_;
  TLmxPictureDecoder decoder_;
  std::unique_ptr<platform::ui::QtGraphic> graphic_;
  bool placeholder_ = false;
};

// Draws a picture: at its own size, centred or not, and shrunk into the
// widget keeping its proportions when Stretch is on and it is too big.
class TLmxImageView : public QWidget {
public:
  explicit TLmxImageView(QWidget* Parent = nullptr);

  void SetGraphic(const platform::ui::QtGraphic* Graphic);
  const platform::ui::QtGraphic* Graphic() const noexcept { return graphic_.get(); }
  void SetCentered(bool Value);
  void SetStretch(bool Value);
  // Where the picture is drawn, in the view's coordinates.
  QRect PictureRect() const;
  // Click on the picture.
  std::function<void()> OnClick;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  std::unique_ptr<platform::ui::QtGraphic> graphic_;
  bool centered_ = false;
  bool stretch_ = false;
};

// ---- picture editor ("LmxImageEditorForm")
class TLmxImageEditorForm : public QWidget {
public:
  // The close notification: the opener may change the action (None keeps the
  // window open, Hide hides it, anything else frees it).
  using TCloseNotify = std::function<void(TLmxImageEditorForm& Form, TLmxCloseAction& Action)>;

  explicit TLmxImageEditorForm(QWidget* Owner = nullptr);

  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  bool AllowExport() const noexcept { return allowExport_; }
  void SetDataField(const std::string& Name);
  void SetDataSource(platform::dataset::TDataSource* Source);
  void SetDecoder(TLmxPictureDecoder Decoder) { picture_.SetDecoder(std::move(Decoder)); }
  TCloseNotify OnCloseNotify;

  TLmxImageView* Image = nullptr;
  const TLmxFieldPicture& Picture() const noexcept { return picture_; }

protected:
  void keyReleaseEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TLmxFieldPicture picture_;
  bool allowExport_ = false;
};

// ---- memo editor ("LmxMemoEditorForm")
class TLmxMemoEditorForm : public QWidget {
public:
  using TCloseNotify = std::function<void(TLmxMemoEditorForm& Form)>;

  explicit TLmxMemoEditorForm(QWidget* Owner = nullptr);

  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  bool AllowExport() const noexcept { return allowExport_; }
  void SetDataField(const std::string& Name);
  void SetDataSource(platform::dataset::TDataSource* Source);
  // The memo's formatting mode, as the memo control has it.
  void SetFormatting(int32_t Mode) noexcept { formatting_ = Mode; }
  int32_t Formatting() const noexcept { return formatting_; }
  TCloseNotify OnCloseNotify;

  // Return and Tab are text; typing puts the record into editing.
  QPlainTextEdit* Memo = nullptr;

protected:
  void keyReleaseEvent(QKeyEvent* Event) override;
  // A pending change goes into the record first, then the notification.
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ShowField();
  void MemoEdited();

  platform::dataset::TFieldDataLink link_;
  bool showing_ = false;
  bool entering_ = false;
  bool allowExport_ = false;
  int32_t formatting_ = 0;
};

// ---- full-screen picture window ("Image View")
class TLmxFullscreenImageForm : public QWidget {
public:
  // The picture of the current record, which the caller keeps up to date.
  using TPictureSource = std::function<const platform::ui::QtGraphic*()>;

  explicit TLmxFullscreenImageForm(QWidget* Parent = nullptr);
  ~TLmxFullscreenImageForm() override;

  // The records stepped through (not owned).
  platform::dataset::TDataSet* DataSet = nullptr;
  // Remembers the source, shows its picture and lays it out.
  void SetPicture(TPictureSource Source);

  // The pop-up menu's actions, in its order.
  QAction* ActionMoveFirst = nullptr;
  QAction* ActionMovePrior = nullptr;
  QAction* ActionMoveNext = nullptr;
  QAction* ActionMoveLast = nullptr;
  QAction* ActionStartSlideShow = nullptr;
  QAction* ActionStopSlideShow = nullptr;
  QAction* ActionLoop = nullptr;
  QAction* ActionAdjustSize = nullptr;
  QMenu* PopupMenu = nullptr;
  QTimer* SlideShowTimer = nullptr;
  QScrollArea* Scroller = nullptr;
  TLmxImageView* Image = nullptr;

  bool AdjustSize() const noexcept { return adjustSize_; }
  bool SlideShowRunning() const;
  // One step of the slide show (the timer's event).
  void SlideShowStep();
  // The layout after moving, resizing or switching AdjustSize.
  void AdjustLayout();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  enum class TMove { First, Prior, Next, Last };
  void Move(TMove Direction);
  void CopyPicture();
  void StartSlideShow();
  void StopSlideShow();
  void SetBackground(const QColor& Colour);
  void CloseView();

  TPictureSource source_;
  bool adjustSize_ = true;
};

} // namespace shell::dialogs
