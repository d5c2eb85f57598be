// The look of a focused push button. The platform's default style draws the focused and the
// default button with one highlighted ring, so two buttons look focused at once. Here the
// default button keeps that ring, and the focused one gets a dotted ring inside its frame,
// as the target platform's own dialogs draw it: the two always look different.
#pragma once

#include <QProxyStyle>

namespace mendwell::gui {

class FocusStyle final : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

// The one style of the window's and its boxes' push buttons; made on first use (a
// QApplication must exist), it lives as long as the program.
QStyle* ButtonStyle();

}  // namespace mendwell::gui
