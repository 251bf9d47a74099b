/*
 * Shows pictures and memos from data set fields in windows of their own. TLmxFieldPicture follows
 * a field through its link, decodes the blob after a change and calls OnChange, upon which the
 * picture editor copies the result into its TLmxImageView. The memo editor works in both
 * directions: field changes fill the text, and typing puts the record into editing, with the text
 * written back through the link. The full-screen form does no decoding: it moves DataSet, then
 * asks its picture source again, so that source has to deliver the record just reached. Its slide
 * show is the same step driven by a timer.
 */
#include "shell/dialogs/LmxImageWindows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/NvxCodePage.h"
#include "platform/Stream.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/PictureDecoder.h"

namespace shell::dialogs {

namespace {

// The blob's bytes, or nothing when it holds more than kMaxPictureBlobBytes.
std::optional<std::vector<uint8_t>> ImgWndReadBlob(platform::dataset::TDataSet& DataSet, platform::dataset::TField& Field) {
  const std::unique_ptr<platform::Stream> stream =
      DataSet.CreateBlobStream(Field, platform::dataset::TBlobStreamMode::bmRead);
  const int64_t size = stream->GetSize();
  // Tested before the buffer is allocated; a negative size would turn into a huge one in the cast
  // to size_t. The later cast to int32_t relies on the limit fitting into that type.
  if (size < 0 || size > kMaxPictureBlobBytes) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const int32_t read = bytes.empty() ? 0 : stream->Read(bytes.data(), static_cast<int32_t>(size));
  // A short read cuts the buffer to what arrived, and a negative count gives an empty one. Reload
  // treats empty bytes like an unknown format.
  bytes.resize(static_cast<size_t>(std::max(read, 0)));
  return bytes;
}

// Further modifiers do not matter: Ctrl+Shift+F4 counts as well.
bool ImgWndCtrlF4(const QKeyEvent& Event) {
  return Event.key() == Qt::Key_F4 && (Event.modifiers() & Qt::ControlModifier);
}

// A floating window on top of the others, with a system menu only.
void ImgWndMakeFloating(QWidget& Window) {
  Window.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Closing deletes the window, so it has to be created with new. The picture editor can change
  // this for a single close in its closeEvent.
  Window.setAttribute(Qt::WA_DeleteOnClose);
  // Becomes the window's layout, which the constructors then fetch with layout(); they have to
  // call this function before adding their widget.
  auto* layout = new QVBoxLayout(&Window);
  layout->setContentsMargins(0, 0, 0, 0);
}

// Memos keep their lines apart with CR LF; the editor with LF.
QString ImgWndEditorText(QString Text) { return Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Expects plain LF, as the editor delivers it: "a\nb" becomes "a\r\nb". Text that already had CR
// LF would end up with a doubled CR.
QString ImgWndMemoText(QString Text) { return Text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// Shows the wait cursor while it lives.
class ImgWndWaitCursor {
public:
  ImgWndWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~ImgWndWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Override cursors are stacked and each set needs exactly one restore. A copy would restore a
  // second time, so copying is ruled out.
  ImgWndWaitCursor(const ImgWndWaitCursor&) = delete;
  ImgWndWaitCursor& operator=(const ImgWndWaitCursor&) = delete;
};

} // namespace

// Goes by the first bytes and not by a stated type. "GIF8" covers both GIF87a and GIF89a. Empty,
// short or unknown data matches no marker and gives null, which Reload turns into a placeholder.
std::unique_ptr<platform::ui::QtGraphic> LmxDecodePicture(std::span<const uint8_t> Bytes) {
  using platform::ui::TPictureKind;
  const auto startsWith = [Bytes](std::initializer_list<uint8_t> Marker) {
    // The length is compared first, so std::equal does not read past the end of short data.
    return Bytes.size() >= Marker.size() && std::equal(Marker.begin(), Marker.end(), Bytes.begin());
  };
  if (startsWith({'B', 'M'})) return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Bitmap);
  if (startsWith({'G', 'I', 'F', '8'})) return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Gif);
  if (startsWith({0xFF, 0xD8})) return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Jpeg);
  return nullptr;
}

// Draws the text in square brackets, wrapped into 110 x 40 pixels, which leaves a margin of 5 on
// each side of the 120 x 50 image.
std::unique_ptr<platform::ui::QtGraphic> LmxPicturePlaceholder(const QString& Text) {
  QImage image(120, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(5, 5, 110, 40), Qt::TextWordWrap, QLatin1Char('[') + Text + QLatin1Char(']'));
  // The painter has to let go of the image before it is moved into the result.
  painter.end();
  return std::make_unique<platform::ui::QtGraphic>(std::move(image));
}

// ---------------------------------------------------------------- field picture

TLmxFieldPicture::TLmxFieldPicture() : decoder_(LmxDecodePicture) {
  // Both callbacks hold this, so the object has to stay at its address while the link can call
  // them.
  link_.OnDataChange = [this] { Reload(); };
  link_.OnActiveChange = [this] { Reload(); };
}

void TLmxFieldPicture::SetDataSource(platform::dataset::TDataSource* Source) {
  link_.SetDataSource(Source);
  Reload();
}

void TLmxFieldPicture::SetFieldName(std::string Name) {
  link_.SetFieldName(std::move(Name));
  Reload();
}

// An empty decoder brings back the built-in one, so Reload can call decoder_ without testing it.
void TLmxFieldPicture::SetDecoder(TLmxPictureDecoder Decoder) {
  decoder_ = Decoder ? std::move(Decoder) : TLmxPictureDecoder(LmxDecodePicture);
  Reload();
}

// Ends in one of three states: no graphic when there is no field, no active link or a null value;
// the decoded picture; or a placeholder with placeholder_ set. The last also covers blobs that are
// too large or empty without being null.
void TLmxFieldPicture::Reload() {
  graphic_.reset();
  placeholder_ = false;
  platform::dataset::TField* field = link_.Field();
  if (field != nullptr && link_.Active() && field->DataSet() != nullptr && !field->IsNull()) {
    const std::optional<std::vector<uint8_t>> bytes = ImgWndReadBlob(*field->DataSet(), *field);
    if (bytes && !bytes->empty()) graphic_ = decoder_(*bytes);
    if (!graphic_) {
      graphic_ = LmxPicturePlaceholder(QStringLiteral("Unbekanntes Bildformat"));
      placeholder_ = true;
    }
  }
  // Called in all three states, so that a listener also clears its view when the picture has gone.
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------- image view

TLmxImageView::TLmxImageView(QWidget* Parent) : QWidget(Parent) {
  // Without focus of its own, the view leaves the keys to the window around it.
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
}

// Keeps a copy, so the caller may replace or free its graphic afterwards. Null clears the view.
void TLmxImageView::SetGraphic(const platform::ui::QtGraphic* Graphic) {
  graphic_ = Graphic ? std::make_unique<platform::ui::QtGraphic>(*Graphic) : nullptr;
  update();
}

void TLmxImageView::SetCentered(bool Value) {
  centered_ = Value;
  update();
}

void TLmxImageView::SetStretch(bool Value) {
  stretch_ = Value;
  update();
}

// Stretching only shrinks. In a view of 800 x 600 a picture of 1600 x 900 becomes 800 x 450 and,
// centred, starts at (0, 75); one of 100 x 50 keeps its size and starts at (350, 275). Without
// centring the origin is (0, 0).
QRect TLmxImageView::PictureRect() const {
  if (!graphic_) return {};
  QSize size(graphic_->Width(), graphic_->Height());
  if (stretch_ && (size.width() > width() || size.height() > height()))
    size = size.scaled(this->size(), Qt::KeepAspectRatio);
  const QPoint origin = centered_ ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2) : QPoint();
  return {origin, size};
}

void TLmxImageView::paintEvent(QPaintEvent*) {
  if (!graphic_) return;
  QPainter painter(this);
  graphic_->Paint(painter, PictureRect());
}

void TLmxImageView::mouseReleaseEvent(QMouseEvent* Event) {
  QWidget::mouseReleaseEvent(Event);
  if (OnClick) OnClick();
}

// ---------------------------------------------------------------- picture editor

TLmxImageEditorForm::TLmxImageEditorForm(QWidget* Owner) : QWidget(Owner) {
  setObjectName(QStringLiteral("LmxImageEditorForm"));
  ImgWndMakeFloating(*this);
  Image = new TLmxImageView(this);
  Image->SetStretch(true);
  layout()->addWidget(Image);
  // Graphic() may be null here, which empties the view.
  picture_.OnChange = [this] { Image->SetGraphic(picture_.Graphic()); };
  Image->installEventFilter(this);
}

// Setting the same name again is skipped, which saves reading and decoding the blob once more.
void TLmxImageEditorForm::SetDataField(const std::string& Name) {
  if (Name != picture_.FieldName()) picture_.SetFieldName(Name);
}

void TLmxImageEditorForm::SetDataSource(platform::dataset::TDataSource* Source) { picture_.SetDataSource(Source); }

void TLmxImageEditorForm::keyReleaseEvent(QKeyEvent* Event) {
  if (ImgWndCtrlF4(*Event)) {
    close();
    return;
  }
  QWidget::keyReleaseEvent(Event);
}

// Catches Ctrl+F4 when the key event goes to the child instead of the form. Using this after
// close() is possible because Qt defers the deletion to the event loop.
bool TLmxImageEditorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyRelease && ImgWndCtrlF4(static_cast<QKeyEvent&>(*Event))) {
    close();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// The listener may change the action: None keeps the window open, Hide closes it but keeps the
// object, and otherwise it is deleted.
void TLmxImageEditorForm::closeEvent(QCloseEvent* Event) {
  TLmxCloseAction action = TLmxCloseAction::Free;
  if (OnCloseNotify) OnCloseNotify(*this, action);
  if (action == TLmxCloseAction::None) {
    Event->ignore();
    return;
  }
  // Set to true or false at each close, so an earlier Hide does not carry over. Qt looks at the
  // attribute after this handler returns, so the change still counts for this close.
  setAttribute(Qt::WA_DeleteOnClose, action != TLmxCloseAction::Hide);
  QWidget::closeEvent(Event);
}

// ---------------------------------------------------------------- memo editor

TLmxMemoEditorForm::TLmxMemoEditorForm(QWidget* Owner) : QWidget(Owner) {
  setObjectName(QStringLiteral("LmxMemoEditorForm"));
  ImgWndMakeFloating(*this);
  Memo = new QPlainTextEdit(this);
  Memo->setFrameShape(QFrame::NoFrame);
  // Tab types a tab character into the memo and does not move the focus.
  Memo->setTabChangesFocus(false);
  layout()->addWidget(Memo);
  Memo->installEventFilter(this);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnEditingChange = [this] { Memo->setReadOnly(!link_.CanModify()); };
  // The way back into the field: the text gets its CR LF line ends first, then goes to the ANSI
  // code page.
  link_.OnUpdateData = [this] {
    if (platform::dataset::TField* field = link_.Field())
      field->SetAsString(NvxWideToAnsi(ImgWndMemoText(Memo->toPlainText()).toStdU16String()));
  };
  // textChanged also fires when ShowField sets the text, so MemoEdited has to tell the two apart
  // by showing_.
  connect(Memo, &QPlainTextEdit::textChanged, this, [this] { MemoEdited(); });
}

void TLmxMemoEditorForm::SetDataField(const std::string& Name) {
  if (Name == link_.FieldName()) return;
  link_.SetFieldName(Name);
  ShowField();
}

void TLmxMemoEditorForm::SetDataSource(platform::dataset::TDataSource* Source) {
  link_.SetDataSource(Source);
  ShowField();
}

void TLmxMemoEditorForm::ShowField() {
  // The memo's own pending text stays, also while typing puts the record into editing.
  if (entering_ || (link_.IsModified() && link_.Editing())) return;
  // While this is set, MemoEdited ignores the change; otherwise merely displaying a record would
  // put it into editing. Without a field or an active link the memo is emptied.
  showing_ = true;
  platform::dataset::TField* field = link_.Field();
  Memo->setPlainText(field != nullptr && link_.Active()
                         ? ImgWndEditorText(QString::fromStdU16String(NvxAnsiToWide(field->GetAsString())))
                         : QString());
  showing_ = false;
}

void TLmxMemoEditorForm::MemoEdited() {
  if (showing_ || link_.Field() == nullptr) return;
  // Starting to edit can make the link report a data change. The flag keeps ShowField from
  // replacing the text just typed with the field's old value.
  entering_ = true;
  const bool editing = link_.Edit();
  entering_ = false;
  // The text counts as pending only if the record could be put into editing, and that is what
  // closeEvent looks at.
  if (editing) link_.Modified();
}

void TLmxMemoEditorForm::keyReleaseEvent(QKeyEvent* Event) {
  if (ImgWndCtrlF4(*Event)) {
    close();
    return;
  }
  QWidget::keyReleaseEvent(Event);
}

bool TLmxMemoEditorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyRelease && ImgWndCtrlF4(static_cast<QKeyEvent&>(*Event))) {
    close();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TLmxMemoEditorForm::closeEvent(QCloseEvent* Event) {
  // Pending text is handed over before the listener is told, so it does not find the record
  // without the last input. Unlike in the picture editor, the listener gets no action to change
  // here.
  if (link_.IsModified()) link_.UpdateRecord();
  if (OnCloseNotify) OnCloseNotify(*this);
  QWidget::closeEvent(Event);
}

// ---------------------------------------------------------------- full screen

TLmxFullscreenImageForm::TLmxFullscreenImageForm(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Image View"));
  setWindowState(Qt::WindowMaximized);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Scroller = new QScrollArea(this);
  Scroller->setFrameShape(QFrame::NoFrame);
  // Together with the view's own setting this leaves the keys to the form, whose handler steps
  // through the pictures.
  Scroller->setFocusPolicy(Qt::NoFocus);
  Scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without a parent because setWidget hands it over to the scroll area.
  Image = new TLmxImageView;
  Scroller->setWidget(Image);
  layout->addWidget(Scroller);
  Image->OnClick = [this] { CloseView(); };
  // Both are watched so that a key event reaching either of them still goes to the form's handler.
  Scroller->installEventFilter(this);
  Scroller->viewport()->installEventFilter(this);

  // Slot is generic because the handlers differ: most take nothing, while the size action takes
  // the checked state that triggered passes.
  const auto action = [this](const char* Caption, QKeySequence Keys, auto Slot) {
    auto* created = new QAction(QString::fromUtf8(Caption), this);
    created->setShortcut(Keys);
    connect(created, &QAction::triggered, this, Slot);
    return created;
  };
  ActionMoveFirst = action("Erstes Bild", Qt::Key_Home, [this] { Move(TMove::First); });
  ActionMovePrior = action("Vorheriges Bild", Qt::Key_PageUp, [this] { Move(TMove::Prior); });
  ActionMoveNext = action("Nächstes Bild", Qt::Key_PageDown, [this] { Move(TMove::Next); });
  ActionMoveLast = action("Letztes Bild", Qt::Key_End, [this] { Move(TMove::Last); });
  ActionStartSlideShow = action("Diashow starten", {}, [this] { StartSlideShow(); });
  ActionStopSlideShow = action("Diashow stoppen", {}, [this] { StopSlideShow(); });
  // Needs no handler: Move reads the check mark when it steps.
  ActionLoop = action("Wiederholen", {}, [] {});
  ActionLoop->setCheckable(true);
  ActionLoop->setChecked(true);
  ActionAdjustSize = action("Größe &anpassen", {}, [this](bool Checked) {
    adjustSize_ = Checked;
    AdjustLayout();
  });
  ActionAdjustSize->setCheckable(true);
  // setChecked does not emit triggered, so this sets the mark alone and does not run the handler
  // that writes adjustSize_.
  ActionAdjustSize->setChecked(true);
  // The menu's shortcuts are only shown: the window's key handler steps.
  PopupMenu = new QMenu(this);
  PopupMenu->addActions({ActionMoveFirst, ActionMovePrior, ActionMoveNext, ActionMoveLast});
  PopupMenu->addSeparator();
  PopupMenu->addActions({ActionStartSlideShow, ActionStopSlideShow, ActionLoop, ActionAdjustSize});

  SlideShowTimer = new QTimer(this);
  // In milliseconds, so each picture stays for five seconds.
  SlideShowTimer->setInterval(5000);
  connect(SlideShowTimer, &QTimer::timeout, this, [this] { SlideShowStep(); });
  // Has to come after the scroll area and the view exist, as it colours both.
  SetBackground(palette().color(QPalette::Window));
}

TLmxFullscreenImageForm::~TLmxFullscreenImageForm() = default;

// The function is kept and called again after each move, so whatever it refers to has to outlive
// its use here.
void TLmxFullscreenImageForm::SetPicture(TPictureSource Source) {
  source_ = std::move(Source);
  CopyPicture();
  AdjustLayout();
}

void TLmxFullscreenImageForm::CopyPicture() { Image->SetGraphic(source_ ? source_() : nullptr); }

void TLmxFullscreenImageForm::AdjustLayout() {
  const platform::ui::QtGraphic* graphic = Image->Graphic();
  // The viewport size as it would be without scroll bars, so the decision does not depend on
  // whether bars are showing at the moment.
  const QSize client = Scroller->maximumViewportSize();
  const bool tooBig = graphic && (graphic->Width() > client.width() || graphic->Height() > client.height());
  // Shows the picture in its real size with scroll bars. The automatic resizing has to go off
  // first, or the scroll area would force the view back to the viewport's size.
  if (tooBig && !adjustSize_) {
    Scroller->setWidgetResizable(false);
    Image->SetCentered(false);
    Image->SetStretch(false);
    Image->resize(graphic->Width(), graphic->Height());
    Image->move(1, 1);
    return;
  }
  // The view fills the viewport and centres the picture. With 1920 x 1080 available, a picture of
  // 3000 x 1000 is too wide and is drawn as 1920 x 640; a smaller one keeps its size.
  Scroller->setWidgetResizable(true);
  Image->SetCentered(true);
  Image->SetStretch(tooBig);
}

void TLmxFullscreenImageForm::Move(TMove Direction) {
  if (DataSet != nullptr && DataSet->Active()) {
    // Lives to the end of this block, so it covers the data set's move but not the refresh of the
    // picture below.
    const ImgWndWaitCursor wait;
    const bool loop = ActionLoop->isChecked();
    switch (Direction) {
    case TMove::First: DataSet->First(); break;
    case TMove::Last: DataSet->Last(); break;
    case TMove::Prior:
      DataSet->Prior();
      // With looping on, a step back that runs into the beginning goes on to the last record; Next
      // does the same at the other end. With looping off the data set stays where the step left
      // it.
      if (DataSet->Bof() && loop) DataSet->Last();
      break;
    case TMove::Next:
      DataSet->Next();
      if (DataSet->Eof() && loop) DataSet->First();
      break;
    }
  }
  CopyPicture();
  AdjustLayout();
}

bool TLmxFullscreenImageForm::SlideShowRunning() const { return SlideShowTimer->isActive(); }

void TLmxFullscreenImageForm::SlideShowStep() {
  // The timer rests during the move, so a slow load does not eat into the next picture's five
  // seconds.
  SlideShowTimer->stop();
  Move(TMove::Next);
  SlideShowTimer->start();
}

// The current picture stays until the first interval has passed. Starting again while the show
// runs begins the interval anew.
void TLmxFullscreenImageForm::StartSlideShow() {
  SetBackground(Qt::black);
  SlideShowTimer->start();
}

void TLmxFullscreenImageForm::StopSlideShow() {
  // Taken from the application, since the form's own palette holds the black set by
  // StartSlideShow.
  SetBackground(QApplication::palette().color(QPalette::Window));
  SlideShowTimer->stop();
}

void TLmxFullscreenImageForm::SetBackground(const QColor& Colour) {
  // The three lie on top of each other, and each fills its own background, so colouring just one
  // would leave the old colour visible in the others.
  for (QWidget* widget : {static_cast<QWidget*>(this), Scroller->viewport(), static_cast<QWidget*>(Image)}) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, Colour);
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
  }
}

void TLmxFullscreenImageForm::CloseView() {
  // close() only hides a window that is not set to be deleted, and a timer left running would go
  // on moving the data set.
  StopSlideShow();
  close();
}

void TLmxFullscreenImageForm::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
  case Qt::Key_PageUp: Move(TMove::Prior); break;
  case Qt::Key_PageDown: Move(TMove::Next); break;
  case Qt::Key_End: Move(TMove::Last); break;
  case Qt::Key_Home: Move(TMove::First); break;
  // Modifier keys are passed on, so pressing Ctrl or Alt alone does not close the view; keys not
  // listed here do.
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_Meta: QWidget::keyPressEvent(Event); break;
  default: CloseView(); break;
  }
}

// Returning true keeps the key from the scroll area, which would otherwise scroll on Page Up and
// Page Down instead of changing the picture.
bool TLmxFullscreenImageForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(Event));
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TLmxFullscreenImageForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Whether the picture fits depends on the window's size, so the layout is decided again, also
  // when the window is first maximized.
  AdjustLayout();
}

void TLmxFullscreenImageForm::contextMenuEvent(QContextMenuEvent* Event) { PopupMenu->popup(Event->globalPos()); }

} // namespace shell::dialogs
