/*
 * Draws the project tree's node icons in code, so no image files are needed. A node kind picks a
 * row of a constant table, giving shape, colour and an optional letter; the shape is painted on a
 * transparent pixmap, once per icon size, and the pixmaps are gathered into one icon. Nothing is
 * cached, so each call paints anew.
 */
#include "shell/projectwnd/LmxProjectImages.h"

#include <iterator>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QString>

namespace shell::projectwnd {

namespace {

// Each value needs its own case in DrawShape; without one the pixmap stays transparent.
enum class TImageShape { Diagram, Folder, Stack, Grid, Window, Page };

struct TNodeImage {
  TImageShape Shape;
  QRgb Colour;
  char Letter; // on a page; 0 none
};

// By node kind, data model 0 to start page 10.
constexpr TNodeImage kNodeImages[] = {
    {TImageShape::Diagram, 0xff3a6ea5, 0},  // data model
    {TImageShape::Folder, 0xffd9a520, 0},   // project
    {TImageShape::Stack, 0xff2f7fc1, 0},    // family
    {TImageShape::Grid, 0xff1f9e89, 0},     // table
    {TImageShape::Window, 0xff4062bb, 0},   // form
    {TImageShape::Page, 0xff3c9d3c, 'M'},   // module
    {TImageShape::Page, 0xffd2691e, 'J'},   // job
    {TImageShape::Page, 0xffc0392b, 'R'},   // report
    {TImageShape::Page, 0xff7f8c8d, 'T'},   // text
    {TImageShape::Page, 0xff8e44ad, 'M'},   // a form's module
    {TImageShape::Window, 0xff16a085, 0},   // start page
};

// Coordinates lie on a 16 by 16 grid that the caller scales. The .5 positions centre the one-unit
// pen on whole pixels: an edge at 1.5 covers 1 to 2, which keeps lines sharp at size 16.
void DrawShape(QPainter& Painter, const TNodeImage& Image) {
  const QColor colour = QColor::fromRgba(Image.Colour);
  const QColor light = colour.lighter(170);
  Painter.setPen(QPen(colour.darker(130), 1.0));
  switch (Image.Shape) {
  case TImageShape::Diagram:
    Painter.setBrush(light);
    Painter.drawRect(QRectF(1.5, 1.5, 6, 5));
    Painter.drawRect(QRectF(8.5, 9.5, 6, 5));
    Painter.drawLine(QPointF(4.5, 6.5), QPointF(4.5, 12));
    Painter.drawLine(QPointF(4.5, 12), QPointF(8.5, 12));
    break;
  case TImageShape::Folder:
    Painter.setBrush(light);
    Painter.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
    break;
  case TImageShape::Stack:
    Painter.setBrush(light);
    // Drawn bottom up: the plates are 5 high but 4 apart, so each overlaps the one below by one
    // unit.
    for (const double top : {9.5, 5.5, 1.5}) Painter.drawRoundedRect(QRectF(2.5, top, 11, 5), 2, 2);
    break;
  case TImageShape::Grid:
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(1.5, 2.5, 13, 11));
    Painter.fillRect(QRectF(2, 3, 12, 3), colour);
    for (const double y : {6.5, 10.0}) Painter.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    Painter.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 13.5));
    break;
  case TImageShape::Window:
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(1.5, 2.5, 13, 11));
    Painter.fillRect(QRectF(2, 3, 12, 3), colour);
    Painter.fillRect(QRectF(4, 8, 8, 1.5), light);
    Painter.fillRect(QRectF(4, 11, 5, 1.5), light);
    break;
  case TImageShape::Page: {
    Painter.setBrush(Qt::white);
    Painter.drawPolygon(QPolygonF({{2.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {2.5, 14.5}}));
    Painter.drawLine(QPointF(10, 1.5), QPointF(10, 5));
    Painter.drawLine(QPointF(10, 5), QPointF(13.5, 5));
    QFont font = Painter.font();
    // Measured in grid units, so the letter grows with the painter's scale: 9 pixels at size 16,
    // 18 at 32.
    font.setPixelSize(9);
    font.setBold(true);
    Painter.setFont(font);
    Painter.setPen(colour);
    Painter.drawText(QRectF(2.5, 5, 11, 9.5), Qt::AlignCenter, QString(QChar::fromLatin1(Image.Letter)));
    break;
  }
  }
}

QPixmap NodePixmap(const TNodeImage& Image, int Size) {
  QPixmap pixmap(Size, Size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(Size / 16.0, Size / 16.0);
  DrawShape(painter, Image);
  return pixmap;
}

} // namespace

// The kind is the table index, so rows must keep the order of TLmxNodeKind. Kinds outside 0 to 10
// give a null icon.
QIcon LmxProjectNodeIcon(int Kind) {
  if (Kind < 0 || Kind >= static_cast<int>(std::size(kNodeImages))) return {};
  const TNodeImage& image = kNodeImages[Kind];
  QIcon icon;
  for (const int size : {16, 32}) icon.addPixmap(NodePixmap(image, size));
  return icon;
}

} // namespace shell::projectwnd
