/*
 * Paints the designer's picture of a report: the paper, the band strips and the views in them.
 * Each widget holds a plain pointer to its model object and reads it while painting, so a model
 * change shows at the next repaint. Without its object the page omits the margins, the strip omits
 * its title and the view draws nothing. A dragged field is recognised by its mime type and handed
 * to OnFieldDropped; the strip itself does not touch the model.
 */
#include "designers/reporteditor/LmxReportWidgets.h"

#include <cmath>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include "designers/reporteditor/LmxReportAdapters.h"

namespace designers {

namespace {

using nvx::report::TLmxReportView;
using nvx::report::TLmxViewKind;

// Red sits in the lowest byte, so 0x0000FF is pure red; the top byte is ignored.
QColor ColorOf(nvx::report::TLmxColor Color) {
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                static_cast<int>((Color >> 16) & 0xFF));
}

// Points to report pixels: 1 pt is 0.3528 mm, 3.6 pixels a millimetre.
constexpr double kLmxPixelsPerPoint = 25.4 / 72.0 * 3.6;

// The pen of a frame style (a double frame is drawn as one line).
Qt::PenStyle ReportFramePenStyle(nvx::report::TLmxFrameStyle Style) {
  using nvx::report::TLmxFrameStyle;
  switch (Style) {
  case TLmxFrameStyle::Dash: return Qt::DashLine;
  case TLmxFrameStyle::Dot: return Qt::DotLine;
  case TLmxFrameStyle::DashDot: return Qt::DashDotLine;
  case TLmxFrameStyle::DashDotDot: return Qt::DashDotDotLine;
  case TLmxFrameStyle::Solid:
  case TLmxFrameStyle::Double: break;
  }
  return Qt::SolidLine;
}

// Draws just the sides whose bits are set, each as its own line, so a view can have an open frame.
void DrawFrame(QPainter& Painter, const TLmxReportView& View, const QRect& Rect) {
  using namespace nvx::report::LmxFrameSide;
  const uint8_t sides = View.Frame.Sides;
  if (sides == 0) return;
  // The width is raised to at least 1 because Qt treats a pen of width 0 as a special cosmetic
  // pen.
  Painter.setPen(QPen(ColorOf(View.Frame.Color), std::max(1, View.Frame.Width), ReportFramePenStyle(View.FrameStyle)));
  const QRect r = Rect.adjusted(0, 0, -1, -1);
  if ((sides & Left) != 0) Painter.drawLine(r.topLeft(), r.bottomLeft());
  if ((sides & Top) != 0) Painter.drawLine(r.topLeft(), r.topRight());
  if ((sides & Right) != 0) Painter.drawLine(r.topRight(), r.bottomRight());
  if ((sides & Bottom) != 0) Painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// Draws the view's text with the model's font, colour and alignment. Alignment values other than
// the tested ones fall back to top and left.
void DrawText(QPainter& Painter, const TLmxReportView& View, const QRect& Rect) {
  QFont font(QString::fromStdU16String(View.Font.Name));
  // The size goes from points to report pixels, because the surface is drawn one to one: 10 pt
  // times 1.27 is 12.7, so 13 pixels. The lower bound of 1 is needed since Qt rejects a pixel size
  // of 0 or less.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(View.Font.Size * kLmxPixelsPerPoint))));
  font.setBold((View.Font.Style & nvx::report::LmxFontStyle::Bold) != 0);
  font.setItalic((View.Font.Style & nvx::report::LmxFontStyle::Italic) != 0);
  font.setUnderline((View.Font.Style & nvx::report::LmxFontStyle::Underline) != 0);
  Painter.setFont(font);
  Painter.setPen(ColorOf(View.Font.Color));
  int flags = View.VAlignment == nvx::report::TLmxVerticalAlignment::Bottom   ? Qt::AlignBottom
              : View.VAlignment == nvx::report::TLmxVerticalAlignment::Center ? Qt::AlignVCenter
                                                                              : Qt::AlignTop;
  if (View.WordWrap) flags |= Qt::TextWordWrap;
  flags |= View.Alignment == nvx::report::TLmxAlignment::Right    ? Qt::AlignRight
           : View.Alignment == nvx::report::TLmxAlignment::Center ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
  // One pixel is kept free on the left and right so the text does not start right on the view's
  // edge.
  Painter.drawText(Rect.adjusted(1, 0, -1, 0), flags, QString::fromStdU16String(View.Text));
}

void DrawPicture(QPainter& Painter, const TLmxReportView& View, const QRect& Rect) {
  QImage image;
  if (!View.PictureData.empty()) {
    image.loadFromData(View.PictureData.data(), static_cast<int>(View.PictureData.size()));
  }
  // The image is null both when there is no data and when Qt cannot decode it, so both cases reach
  // the placeholder below.
  if (!image.isNull()) {
    // The image is stretched to the whole rectangle; its proportions are not kept.
    Painter.drawImage(Rect, image);
    return;
  }
  Painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
  // The placeholder shows the view's own text if it has one, otherwise "Bild".
  Painter.drawText(Rect, Qt::AlignCenter, View.Text.empty() ? u"Bild"_qs : QString::fromStdU16String(View.Text));
}

} // namespace

QString LmxFieldDropText(const QString& Table, const QString& Field) {
  QString text = u'[' + Table + u'.' + Field + u']';
  // Quotes are removed from the finished text, so quoted names lose them too: "Order Items" and
  // Price become [Order Items.Price].
  text.remove(u'"');
  return text;
}

// ---- page

TLmxReportPageWidget::TLmxReportPageWidget(QWidget* Parent) : QWidget(Parent) {
  setObjectName(u"ReportPage"_qs);
  setAutoFillBackground(false);
}

void TLmxReportPageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // A step below 2 draws no dots. This also keeps 0 out of the loops, which would otherwise never
  // advance.
  if (ShowGrid && GridStep >= 2) {
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    for (int y = 0; y < height(); y += GridStep) {
      for (int x = 0; x < width(); x += GridStep) painter.drawPoint(x, y);
    }
  }
  if (Page != nullptr) {
    painter.setPen(QPen(QColor(0x80, 0x80, 0xC0), 1, Qt::DotLine));
    // The rectangle starts at the left and top margins, and its size gives up both opposite
    // margins.
    const QRect margins(nvx::report::LmxTenthsToUnits(Page->MarginLeft), nvx::report::LmxTenthsToUnits(Page->MarginTop),
                        width() - nvx::report::LmxTenthsToUnits(Page->MarginLeft + Page->MarginRight),
                        height() - nvx::report::LmxTenthsToUnits(Page->MarginTop + Page->MarginBottom));
    painter.drawRect(margins);
  }
  // The paper's edge comes last so that grid dots and margin lines cannot cover it.
  painter.setPen(Qt::darkGray);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- band

TLmxBandStrip::TLmxBandStrip(int Index, QWidget* Parent) : QWidget(Parent), BandIndex(Index) {
  // Without this Qt sends the strip no drag events, and the three handlers below would not run.
  setAcceptDrops(true);
}

void TLmxBandStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xF2, 0xF4, 0xFA));
  painter.setPen(QColor(0x90, 0x98, 0xB8));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The background and border are already drawn, so a strip without a band is still visible.
  if (Band == nullptr) return;
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  painter.setPen(QColor(0x70, 0x78, 0xA0));
  const QString title =
      LmxBandTypeName(LmxBandTypeOfKind(Band->Kind)) + u": "_qs + QString::fromStdU16String(Band->Name);
  painter.drawText(rect().adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignBottom, title);
}

void TLmxBandStrip::dragEnterEvent(QDragEnterEvent* Event) {
  // Qt delivers the later move and drop events to this strip only if the enter event was accepted;
  // other mime types are left unaccepted.
  if (Event->mimeData()->hasFormat(QString::fromLatin1(kLmxReportFieldMime))) Event->acceptProposedAction();
}

void TLmxBandStrip::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->mimeData()->hasFormat(QString::fromLatin1(kLmxReportFieldMime))) Event->acceptProposedAction();
}

void TLmxBandStrip::dropEvent(QDropEvent* Event) {
  const QByteArray data = Event->mimeData()->data(QString::fromLatin1(kLmxReportFieldMime));
  // An empty payload or a missing handler leaves the drop unaccepted, so the drag source does not
  // see it as done.
  if (data.isEmpty() || !OnFieldDropped) return;
  Event->acceptProposedAction();
  // Quotes are stripped here as well, so the handler gets the form LmxFieldDropText produces even
  // if the payload still had them.
  OnFieldDropped(*this, QString::fromUtf8(data).remove(u'"'), Event->position().toPoint());
}

// ---- view

TLmxViewWidget::TLmxViewWidget(int Band, int Index, QWidget* Parent)
    : QWidget(Parent), BandIndex(Band), ViewIndex(Index) {}

void TLmxViewWidget::paintEvent(QPaintEvent*) {
  if (View == nullptr) return;
  QPainter painter(this);
  const QRect r = rect();
  // Line and Picture finish inside the switch; Text and Frame share the drawing below it.
  switch (View->Kind) {
  case TLmxViewKind::Line:
    painter.setPen(QPen(ColorOf(View->LineColor), std::max(1, View->LineWidth), ReportFramePenStyle(View->FrameStyle)));
    // A flat view is a straight line: 100 by 1 runs left to right, 1 by 100 runs top to bottom.
    // When both sides are 1 or less the vertical case wins. Larger views draw the diagonal from
    // the top left.
    if (r.height() <= 1 || r.width() <= 1)
      painter.drawLine(r.topLeft(), r.width() <= 1 ? r.bottomLeft() : r.topRight());
    else painter.drawLine(r.topLeft(), r.bottomRight());
    return;
  case TLmxViewKind::Picture:
    // The fill goes first so it shows behind the picture, and the frame goes last so the picture
    // cannot hide it.
    if (View->Filled) painter.fillRect(r, ColorOf(View->FillColor));
    DrawPicture(painter, *View, r);
    DrawFrame(painter, *View, r);
    return;
  case TLmxViewKind::Text:
  case TLmxViewKind::Frame:
    break;
  }
  if (View->Filled) painter.fillRect(r, ColorOf(View->FillColor));
  // A view without frame sides gets a faint dotted outline, so that it can still be found on the
  // design surface.
  if (View->Frame.Sides == 0) {
    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
  DrawFrame(painter, *View, r);
  // Text is painted last, over fill and frame; a Frame view stops before this step.
  if (View->Kind == TLmxViewKind::Text) DrawText(painter, *View, r);
}

} // namespace designers
