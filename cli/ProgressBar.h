// A small one-line terminal progress bar: "[██████░░░░░░]  42%  label", fitted to the
// terminal's width in columns (TextWidth.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/TextWidth.h"

namespace mendwell::cli {

class TextProgressBar {
 public:
  // barColumns: columns between the brackets.
  explicit TextProgressBar(int barColumns = 30) : barColumns(std::max(1, barColumns)) {}

  // fraction is clamped to 0..1; the result never takes more than lineColumns columns
  // (the label is cut first, then the bar narrows to fit).
  std::string Render(double fraction, std::string_view label, int lineColumns) const {
    if (!(fraction >= 0)) fraction = 0;  // also NaN
    fraction = std::min(fraction, 1.0);
    const int percent = static_cast<int>(fraction * 100);
    std::string percentText = std::to_string(percent) + "%";
    percentText.insert(0, 4 - std::min<size_t>(4, percentText.size()), ' ');
    // "[" bar "] " percent: the fixed part around the bar.
    const int fixed = 3 + static_cast<int>(percentText.size());
    const int columns = std::clamp(lineColumns - fixed, 1, barColumns);
    const int filled = static_cast<int>(fraction * columns);
    std::string line = "[";
    for (int i = 0; i < columns; ++i) line += i < filled ? "\u2588" : "\u2591";
    line += "] " + percentText;
    const int room = lineColumns - (fixed + columns) - 2;
    if (!label.empty() && room > 0) line += "  " + FitToWidth(label, room);
    return line;
  }

 private:
  int barColumns;
};

}  // namespace mendwell::cli
