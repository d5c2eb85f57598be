/*
 * Splits the label's text at its tabs and draws each piece in a column of its own. The painting
 * pairs the fields with their rectangles by index, and both come from the same split, so the lists
 * have equal length. The column starts are kept sorted and never empty, which the index arithmetic
 * relies on.
 */
#include "StatusLineView.h"

#include <QPainter>
#include <algorithm>

namespace mendwell::gui {
namespace {

constexpr QChar kFieldSeparator = QLatin1Char('\t');
// Blank space kept between a field and the next column.
constexpr int kColumnGap = 4;

}  // namespace

StatusLineView::StatusLineView(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
}

void StatusLineView::SetColumnStarts(QList<int> starts) {
  // At least one column must remain: Fields() takes columns - 1 as an index and a size.
  if (starts.isEmpty()) starts = {0};
  std::sort(starts.begin(), starts.end());
  if (starts == columnStarts) return;
  columnStarts = std::move(starts);
  update();
}

QStringList StatusLineView::Fields() const {
  QStringList fields = text().split(kFieldSeparator);
  const qsizetype columns = columnStarts.size();
  if (fields.size() > columns) {
    // With four columns and six fields, the first three stay and the last three become one, so no
    // field is without a column.
    const QString tail = fields.mid(columns - 1).join(QLatin1Char(' '));
    fields.resize(columns - 1);
    fields.append(tail);
  }
  return fields;
}

QList<QRect> StatusLineView::FieldRects() const {
  const QRect area = contentsRect();
  const qsizetype fields = Fields().size();
  QList<QRect> rects;
  for (qsizetype i = 0; i < fields; ++i) {
    const int left = area.left() + columnStarts[i];
    // The right edge is exclusive, hence the + 1 on QRect's inclusive right(). With starts 0 and
    // 80 and the area at 0, the first field is 76 pixels wide.
    const int right =
        i + 1 == fields ? area.right() + 1 : area.left() + columnStarts[i + 1] - kColumnGap;
    rects.append(QRect(left, area.top(), std::max(0, right - left), area.height()));
  }
  return rects;
}

void StatusLineView::paintEvent(QPaintEvent* event) {
  if (!text().contains(kFieldSeparator)) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Active, foregroundRole()));
  const QStringList fields = Fields();
  const QList<QRect> rects = FieldRects();
  for (qsizetype i = 0; i < fields.size(); ++i) {
    painter.drawText(rects[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     fontMetrics().elidedText(fields[i], Qt::ElideRight, rects[i].width()));
  }
}

}  // namespace mendwell::gui
