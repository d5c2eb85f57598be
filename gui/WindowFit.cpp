/*
 * Works out scale, page cut and client size in one function without state: the width sets a first
 * scale, and the height lowers it only if the pages cannot absorb the excess.
 */
#include "WindowFit.h"

#include <algorithm>
#include <cmath>

namespace mendwell::gui {

WindowFit FitWindow(QSize wanted, QSize available, int pagesSlack) {
  if (wanted.isEmpty() || available.isEmpty()) return {1, 0, wanted};
  double scale = std::min(1.0, static_cast<double>(available.width()) / wanted.width());
  const double height = wanted.height() * scale;
  // Wanted 400x600, available 400x500: with a slack of 150 the excess of 100 is cut from the pages
  // at scale 1. With a slack of 50 the scale becomes 500/550, the full height 545, the cut 45 and
  // the client 363x500.
  if (height - available.height() > pagesSlack * scale) {
    // Even with the pages at their least height the layout is too tall.
    scale = static_cast<double>(available.height()) / std::max(1, wanted.height() - pagesSlack);
  }
  WindowFit fit;
  fit.scale = scale;
  const int width =
      std::min(available.width(), static_cast<int>(std::floor(wanted.width() * scale)));
  const int fullHeight = static_cast<int>(std::lround(wanted.height() * scale));
  fit.pagesCut = std::max(0, fullHeight - available.height());
  fit.client = QSize(width, fullHeight - fit.pagesCut);
  return fit;
}

}  // namespace mendwell::gui
