#include "FocusStyle.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace mendwell::gui {

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element != CE_PushButton || !button) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // The frame without the focus: its highlighted ring tells the default button alone.
  QStyleOptionButton frame(*button);
  frame.state &= ~State_HasFocus;
  QProxyStyle::drawControl(element, &frame, painter, widget);
  if (!(button->state & State_HasFocus)) return;
  painter->save();
  QPen dotted(button->palette.color(QPalette::ButtonText), 1, Qt::DotLine);
  painter->setPen(dotted);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(button->rect.adjusted(3, 3, -4, -4));
  painter->restore();
}

QStyle* ButtonStyle() {
  static FocusStyle* style = new FocusStyle;  // never destroyed: widgets use it to the end
  return style;
}

}  // namespace mendwell::gui
