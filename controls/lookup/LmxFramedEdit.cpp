/*
 * Draws one inner edit inside a frame painted from styles_ and treats that edit's focus, double
 * clicks and keys as the control's own. A derived class hands its edit over through SetInner,
 * which installs the event filter; until then inner_ is null and is tested before use. Frame and
 * font changes go into styles_.Normal first, and LineCountChanged then lets the derived class
 * settle its height again.
 */
#include "controls/lookup/LmxFramedEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "controls/entry/LmxControlsEdit.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

using platform::ui::TUiEditState;

// The base receives the address of styles_ before that member is constructed, so it may only keep
// the pointer at this point. The frame type is applied directly, not through SetFrameType, which
// would call LineCountChanged while it is still pure virtual.
TLmxFramedEdit::TLmxFramedEdit(QWidget* Parent) : TLmxEntryControl<QFrame>(Parent, &styles_) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  setFocusPolicy(Qt::StrongFocus);
  ApplyFrameTypeToStyle(styles_.Normal, TLmxFrameType::ftStandard);
  styles_.CopyBorderToOthers();
}

void TLmxFramedEdit::SetInner(QWidget& Inner) {
  inner_ = &Inner;
  Inner.setAutoFillBackground(false);
  Inner.installEventFilter(this);
  layout()->addWidget(&Inner);
  setFocusProxy(&Inner);
  ApplyMargins();
}

bool TLmxFramedEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (inner_ != nullptr && Watched == inner_) {
    if (Event->type() == QEvent::FocusIn) {
      // Each focus gain starts a new entry, so the flag covers only changes made since then.
      modifiedAfterEnter_ = false;
      MaskImpl().Enter();
      update();
    } else if (Event->type() == QEvent::FocusOut) {
      MaskImpl().Exit();
      update();
    } else if (Event->type() == QEvent::MouseButtonDblClick) {
      MaskImpl().DblClick();
    } else if (Event->type() == QEvent::KeyPress) {
      InnerKeyPress(static_cast<QKeyEvent*>(Event));
    }
  }
  return TLmxEntryControl<QFrame>::eventFilter(Watched, Event);
}

bool TLmxFramedEdit::KeyChangesText(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut) || Event->matches(QKeySequence::Undo) ||
      Event->matches(QKeySequence::Redo) || Event->matches(QKeySequence::DeleteStartOfWord) ||
      Event->matches(QKeySequence::DeleteEndOfWord)) {
    return true;
  }
  const int key = Event->key();
  // These keys need naming because their text is no help to the last test: Backspace yields 0x08
  // and Return 0x0D, both below 0x20.
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  const QString text = Event->text();
  return !text.isEmpty() && text.at(0) >= QChar(0x20) && !(Event->modifiers() & Qt::ControlModifier);
}

void TLmxFramedEdit::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  const bool focused = inner_ != nullptr && inner_->hasFocus();
  const TUiEditState state = !isEnabled() ? TUiEditState::Disabled : focused ? TUiEditState::Focused : TUiEditState::Normal;
  platform::ui::TUiEditStyle style = styles_.For(state);
  // A state style without a colour of its own is painted in the normal colour.
  if (style.Color == clNone) style.Color = styles_.Normal.Color;
  platform::ui::PaintEditStyle(painter, rect(), style);
}

void TLmxFramedEdit::resizeEvent(QResizeEvent* Event) {
  TLmxEntryControl<QFrame>::resizeEvent(Event);
  ApplyMargins();
}

void TLmxFramedEdit::ApplyMargins() {
  // Measured on the normal style whatever the state: the others carry a copy of its border, so the
  // text does not shift when the focus changes.
  const int border = platform::ui::BorderWidth(styles_.Normal);
  layout()->setContentsMargins(border, border, border, border);
}

void TLmxFramedEdit::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  ApplyMargins();
  LineCountChanged();
  update();
}

void TLmxFramedEdit::SetFont(const platform::ui::TUiFontSpec& Font) {
  TLmxEntryControl<QFrame>::SetFont(Font);
  styles_.Normal.Font = Font;
  // Must precede LineCountChanged, because AdjustHeightForLines measures the inner edit's font.
  if (inner_ != nullptr) inner_->setFont(platform::ui::ToQFont(Font));
  LineCountChanged();
}

void TLmxFramedEdit::SetColor(TColor Color) {
  // A colour set here counts as the control's own; a caller passing on the parent's colour has to
  // call SetParentColor(true) afterwards.
  parentColor_ = false;
  TLmxEntryControl<QFrame>::SetColor(Color);
}

void TLmxFramedEdit::AdjustHeightForLines(int LineCount) {
  if (parentWidget() == nullptr || inGridCell_) return;
  const bool threeD = styles_.Normal.Border == platform::ui::TUiBorderStyle::ThreeD ||
                      styles_.Normal.Border == platform::ui::TUiBorderStyle::Thick;
  const QFont shown = inner_ != nullptr ? inner_->font() : font();
  const int wanted = EditHeight(LineCount, platform::ui::UiTextHeight(shown), threeD);
  if (wanted != height()) resize(width(), wanted);
}

bool TLmxFramedEdit::CallEditor(const QString& PropName, bool& CallDefault) {
  std::string* property = TextProperty(PropName);
  if (property == nullptr) return TLmxEntryControl<QFrame>::CallEditor(PropName, CallDefault);
  // Cleared before the handler is tried, so it stays false on a cancel too; the property is
  // written back only when the handler returns true.
  CallDefault = false;
  QString text = platform::ui::AnsiToQString(*property);
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  *property = platform::ui::QStringToAnsi(text);
  return true;
}

bool TLmxFramedEdit::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (TextProperty(PropName) == nullptr) return TLmxEntryControl<QFrame>::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

} // namespace controls
