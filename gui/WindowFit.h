// How the window fits the available area of its screen. The model's size stays when it
// fits. Otherwise the whole layout shrinks to the available width; then, for the height,
// the pages give up height first (their lists scroll), and only when they are down to
// their least height does the whole layout shrink further.
#pragma once

#include <QSize>

namespace mendwell::gui {

struct WindowFit {
  double scale = 1;  // of the whole layout: dialog units, font and margins
  int pagesCut = 0;  // pixels of the scaled layout taken off the pages' height
  QSize client;      // the client size to take
  bool operator==(const WindowFit&) const = default;
};

// wanted: the client size the model asks for; available: the client size the screen
// leaves (its available area less the frame); pagesSlack: the height the pages can give
// up at scale 1 (0 while they are not shown). An empty available size: nothing known,
// the wanted size stays.
WindowFit FitWindow(QSize wanted, QSize available, int pagesSlack);

}  // namespace mendwell::gui
