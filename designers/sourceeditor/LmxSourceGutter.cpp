/*
 * Forwards size, painting and left clicks of the margin widget to the memo that owns it, so line
 * numbers and marks come from one place.
 */
#include "designers/sourceeditor/LmxSourceGutter.h"

#include <QMouseEvent>

#include "designers/sourceeditor/LmxSourceMemo.h"

namespace designers {

TLmxSourceGutter::TLmxSourceGutter(TLmxSourceMemo& Memo) : QWidget(&Memo), memo_(Memo) {
  setObjectName(QStringLiteral("SourceGutter"));
}

// Height 0 because the memo's resizeEvent sets the gutter's geometry itself.
QSize TLmxSourceGutter::sizeHint() const { return {memo_.GutterWidth(), 0}; }

void TLmxSourceGutter::paintEvent(QPaintEvent* Event) { memo_.PaintGutter(Event, *this); }

void TLmxSourceGutter::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) memo_.ClickGutter(Event->position().toPoint().y());
}

} // namespace designers
