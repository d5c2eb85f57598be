/*
 * Draws the same vector picture once per size and collects the pixmaps in one QIcon, which lets Qt
 * take a fitting size instead of scaling a single bitmap.
 */
#include "AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mendwell::gui {
namespace {

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

  QLinearGradient tile(0, 0, 0, 64);
  tile.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
  tile.setColorAt(1, QColor(0x1c, 0x4a, 0x94));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // Progress bar along the bottom.
  painter.setBrush(QColor(0xff, 0xff, 0xff, 0x50));
  painter.drawRoundedRect(QRectF(10, 48, 44, 7), 3, 3);
  painter.setBrush(QColor(0x5c, 0xd6, 0x5c));
  // 30 of the 44 units are filled, so the bar reads as about two thirds done.
  painter.drawRoundedRect(QRectF(10, 48, 30, 7), 3, 3);

  // Wrench: a handle with an open jaw at its top right end.
  painter.save();
  painter.translate(32, 26);
  painter.rotate(-45);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(-20, -4, 30, 8), 4, 4);
  QPainterPath head;
  head.addEllipse(QPointF(14, 0), 10, 10);
  QPainterPath jaw;
  // The cut reaches x = 26 while the head ends at 24, so the jaw opens outwards; the handle stops
  // at x = 10, short of the cut at 12, and leaves it clear.
  jaw.addRect(QRectF(12, -4, 14, 8));
  painter.drawPath(head.subtracted(jaw));
  painter.restore();
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace mendwell::gui
