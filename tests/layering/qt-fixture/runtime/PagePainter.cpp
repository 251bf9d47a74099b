/*
 * PaintPage draws nothing and returns 0; QPainter's header is its tie to Qt.
 */
#include "runtime/PagePainter.h"

#include <QtGui/QPainter>

int PaintPage() { return 0; }
