/*
 * Keeps the marks of a source text and shows them in two places, the text area and the gutter.
 * Breakpoint flags live in the text blocks, while error marks and the execution line are held as
 * line numbers in the memo. Each change of a mark goes through UpdateMarks, which rebuilds the
 * complete list of extra selections; the gutter reads the same flags and the execution line when
 * it paints. Clicks and keys leave as signals, so a gutter click by itself sets no breakpoint.
 */
#include "designers/sourceeditor/LmxSourceMemo.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "designers/sourceeditor/LmxSourceGutter.h"

namespace designers {

namespace {

// Gutter digits (at least) and the room for the breakpoint dot and the arrow.
constexpr int kGutterDigits = 4;
// Pixels left of the line number; the dot (centre 8, radius 5) and the arrow (3 to 13) both fit
// inside.
constexpr int kGutterMarkWidth = 16;
// The right margin, in characters, and its colour.
constexpr int kRightMarginColumn = 80;
const QColor kRightMarginColor(0xE2, 0xE2, 0xE2);
const QColor kBreakpointColor(0xC0, 0x00, 0x00);
const QColor kBreakpointLineColor(0xFF, 0xD0, 0xD0);
const QColor kActiveLineColor(0x00, 0x00, 0x80);
const QColor kErrorColor(0xFF, 0x00, 0x00);

// A line's breakpoint flag, kept in its block.
class TLmxLineMark : public QTextBlockUserData {
public:
  bool Breakpoint = false;
};

// Null when the block carries no data, which means the line has had no breakpoint set.
TLmxLineMark* MarkOf(const QTextBlock& Block) { return dynamic_cast<TLmxLineMark*>(Block.userData()); }

} // namespace

// The gutter is created before the body runs because SetEditorFont already passes it the font and
// measures its width.
TLmxSourceMemo::TLmxSourceMemo(QWidget* Parent) : QPlainTextEdit(Parent), gutter_(new TLmxSourceGutter(*this)) {
  setObjectName(QStringLiteral("MemoEditor"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, QColor(0, 0, 128));
  colours.setColor(QPalette::HighlightedText, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  colours.setColor(QPalette::Base, Qt::white);
  setPalette(colours);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { UpdateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TLmxSourceMemo::UpdateGutter);
  SetEditorFont(QStringLiteral("Courier New"), 10);
  UpdateGutterWidth();
}

TLmxSourceMemo::~TLmxSourceMemo() = default;

// ---- breakpoint marks

bool TLmxSourceMemo::IsBreakpointLine(int Line) const {
  const TLmxLineMark* mark = MarkOf(document()->findBlockByNumber(Line));
  return mark != nullptr && mark->Breakpoint;
}

void TLmxSourceMemo::SetBreakpointLine(int Line, bool On) {
  QTextBlock block = document()->findBlockByNumber(Line);
  if (!block.isValid()) return;
  TLmxLineMark* mark = MarkOf(block);
  if (mark == nullptr) {
    // Clearing a line without a mark needs no work, so no mark object is created for it.
    if (!On) return;
    mark = new TLmxLineMark;
    block.setUserData(mark); // the block owns it
  }
  mark->Breakpoint = On;
  // The text area shows the breakpoint as a line background, the gutter as a dot; each needs its
  // own refresh.
  UpdateMarks();
  gutter_->update();
}

void TLmxSourceMemo::ClearBreakpointLines() {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    if (TLmxLineMark* mark = MarkOf(block)) mark->Breakpoint = false;
  UpdateMarks();
  gutter_->update();
}

std::vector<int> TLmxSourceMemo::BreakpointLines() const {
  std::vector<int> lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    if (const TLmxLineMark* mark = MarkOf(block); mark != nullptr && mark->Breakpoint)
      lines.push_back(block.blockNumber());
  return lines;
}

// ---- error marks and the execution line

void TLmxSourceMemo::AddErrorMark(const TLmxErrorMark& Mark) {
  errorMarks_.push_back(Mark);
  UpdateMarks();
}

void TLmxSourceMemo::ClearErrorMarks() {
  errorMarks_.clear();
  UpdateMarks();
}

void TLmxSourceMemo::SetActiveLine(int Line) {
  // A line outside the text counts as none, so -1 or a number past the end removes the highlight
  // and the arrow.
  activeLine_ = Line >= 0 && Line < blockCount() ? Line : -1;
  UpdateMarks();
  gutter_->update();
}

// Order matters where marks overlap: breakpoint lines come first, then the execution line, then
// errors, so the later ones show on top. setExtraSelections replaces the former list, which is why
// all marks are collected again each time.
void TLmxSourceMemo::UpdateMarks() {
  QList<QTextEdit::ExtraSelection> marks;
  for (const int line : BreakpointLines()) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document()->findBlockByNumber(line));
    mark.format.setBackground(kBreakpointLineColor);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks.push_back(mark);
  }
  if (activeLine_ >= 0) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document()->findBlockByNumber(activeLine_));
    mark.format.setBackground(kActiveLineColor);
    mark.format.setForeground(Qt::white);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks.push_back(mark);
  }
  for (const TLmxErrorMark& error : errorMarks_) {
    const QTextBlock block = document()->findBlockByNumber(error.Line);
    // An error on a line the text does not have is left out of the display but stays in
    // errorMarks_.
    if (!block.isValid()) continue;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    // A block's length counts its line end, so length - 1 is the position behind the last
    // character. In "abc" (length 4) a mark with Start 1 and Length 10 is cut to 1 to 3 and cannot
    // spill into the next line.
    mark.cursor.setPosition(block.position() + std::min(error.Start, block.length() - 1));
    mark.cursor.setPosition(block.position() + std::min(error.Start + error.Length, block.length() - 1),
                            QTextCursor::KeepAnchor);
    mark.format.setBackground(kErrorColor);
    mark.format.setForeground(Qt::white);
    marks.push_back(mark);
  }
  setExtraSelections(marks);
}

// ---- view

QString TLmxSourceMemo::LineText(int Line) const { return document()->findBlockByNumber(Line).text(); }

int TLmxSourceMemo::TopLine() const { return firstVisibleBlock().blockNumber(); }

// Without wrapping, the scroll bar of a plain text edit counts in lines, so the line number is its
// value.
void TLmxSourceMemo::SetTopLine(int Line) { verticalScrollBar()->setValue(std::max(Line, 0)); }

// Whole lines only: a viewport 305 pixels high with 15 pixel lines gives 20. The result is at
// least 1, even before the widget has a height.
int TLmxSourceMemo::VisibleLineCount() const {
  const int height = std::max(fontMetrics().lineSpacing(), 1);
  return std::max(viewport()->height() / height, 1);
}

void TLmxSourceMemo::SetCursorPosition(int Line, int Column) {
  const QTextBlock block = document()->findBlockByNumber(std::clamp(Line, 0, std::max(blockCount() - 1, 0)));
  QTextCursor cursor(block);
  // A column past the end lands behind the last character: 99 in "abc" becomes 3.
  cursor.setPosition(block.position() + std::clamp(Column, 0, std::max(block.length() - 1, 0)));
  setTextCursor(cursor);
}

void TLmxSourceMemo::SetTabSize(int Size) {
  tabSize_ = std::clamp(Size, 1, 32);
  // The tab stop is in pixels and depends on the font, so SetEditorFont calls this again with the
  // unchanged size.
  setTabStopDistance(fontMetrics().horizontalAdvance(u' ') * tabSize_);
}

void TLmxSourceMemo::SetEditorFont(const QString& Name, int PointSize) {
  QFont font(Name, std::max(PointSize, 1));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  setFont(font);
  gutter_->setFont(font);
  SetTabSize(tabSize_);
  UpdateGutterWidth();
}

// ---- gutter

int TLmxSourceMemo::GutterWidth() const {
  int digits = 1;
  // Counts decimal digits: 12345 lines give 5, while 950 lines give 3 and are raised to the
  // minimum of 4, so the margin keeps its width in short texts.
  for (int count = std::max(blockCount(), 1); count >= 10; count /= 10) ++digits;
  digits = std::max(digits, kGutterDigits);
  return kGutterMarkWidth + 4 + fontMetrics().horizontalAdvance(u'9') * digits;
}

void TLmxSourceMemo::UpdateGutterWidth() { setViewportMargins(GutterWidth(), 0, 0, 0); }

// Dy is the distance in pixels the text was scrolled; the gutter moves along with it. With 0 only
// the strip beside the changed area is repainted.
void TLmxSourceMemo::UpdateGutter(const QRect& Rect, int Dy) {
  if (Dy != 0)
    gutter_->scroll(0, Dy);
  else
    gutter_->update(0, Rect.y(), gutter_->width(), Rect.height());
}

void TLmxSourceMemo::PaintGutter(QPaintEvent* Event, TLmxSourceGutter& Gutter) {
  QPainter painter(&Gutter);
  painter.fillRect(Event->rect(), QColor(0xF0, 0xF0, 0xF0));
  const int lineHeight = fontMetrics().height();
  QTextBlock block = firstVisibleBlock();
  // Block geometry is in document coordinates; contentOffset turns it into viewport coordinates,
  // which the gutter shares vertically.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  // Starts at the first visible line and stops below the area to repaint, so the cost depends on
  // the lines shown and not on the length of the text.
  while (block.isValid() && top <= Event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= Event->rect().top()) {
      const int line = block.blockNumber();
      painter.setPen(Qt::gray);
      painter.drawText(kGutterMarkWidth, top, Gutter.width() - kGutterMarkWidth - 4, lineHeight, Qt::AlignRight,
                       QString::number(line + 1));
      const int middle = top + lineHeight / 2;
      painter.setRenderHint(QPainter::Antialiasing);
      if (const TLmxLineMark* mark = MarkOf(block); mark != nullptr && mark->Breakpoint) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBreakpointColor);
        painter.drawEllipse(QPoint(kGutterMarkWidth / 2, middle), 5, 5);
      }
      if (line == activeLine_) {
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0x00, 0xC0, 0x00));
        const QPoint arrow[] = {{3, middle - 5}, {13, middle}, {3, middle + 5}};
        painter.drawPolygon(arrow, 3);
      }
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
    block = block.next();
    // The next line starts where this one ends, so it must advance for skipped lines too.
    top = bottom;
  }
}

void TLmxSourceMemo::ClickGutter(int Y) {
  const QTextCursor cursor = cursorForPosition(QPoint(0, Y));
  if (!cursor.isNull()) emit GutterClicked(cursor.blockNumber());
}

// ---- events

void TLmxSourceMemo::keyPressEvent(QKeyEvent* Event) {
  // Sent before the key is handled, so listeners still see the text and cursor as they were.
  emit KeyPressed(Event->key(), Event->text());
  // Only Insert without modifiers switches the mode and ends here; Shift+Insert, for example, goes
  // on to the base class.
  if (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::NoModifier) {
    setOverwriteMode(!overwriteMode());
    emit OverwriteToggled(overwriteMode());
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

void TLmxSourceMemo::focusInEvent(QFocusEvent* Event) {
  QPlainTextEdit::focusInEvent(Event);
  emit FocusEntered();
}

void TLmxSourceMemo::resizeEvent(QResizeEvent* Event) {
  QPlainTextEdit::resizeEvent(Event);
  const QRect area = contentsRect();
  // No layout manages the gutter; it is placed over the left margin that UpdateGutterWidth
  // reserves.
  gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TLmxSourceMemo::paintEvent(QPaintEvent* Event) {
  QPlainTextEdit::paintEvent(Event);
  QPainter painter(viewport());
  painter.setPen(kRightMarginColor);
  // contentOffset makes the line follow horizontal scrolling. It is drawn after the text and
  // therefore lies on top of it.
  const int x = qRound(contentOffset().x() + document()->documentMargin() +
                       fontMetrics().horizontalAdvance(u'M') * kRightMarginColumn);
  painter.drawLine(x, 0, x, viewport()->height());
}

} // namespace designers
