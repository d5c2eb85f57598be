// A small one-line terminal progress bar: "[██████░░░░░░]  42%  label", fitted to the
// terminal's width. Widths count terminal columns: East Asian wide characters take two.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace mendwell::cli {

// Decodes the next UTF-8 code point at text[pos] and advances pos; a malformed byte
// counts as one code point of its own.
inline char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  int length = byte < 0x80           ? 1
               : (byte >> 5) == 0x6  ? 2
               : (byte >> 4) == 0xE  ? 3
               : (byte >> 3) == 0x1E ? 4
                                     : 1;
  if (pos + length > text.size()) length = 1;
  char32_t code = length == 1 ? byte : byte & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      length = 1;
      code = byte;
      break;
    }
    code = (code << 6) | (next & 0x3F);
  }
  pos += length;
  return code;
}

// Columns a code point takes in a terminal: 0 for control characters, 2 for wide ones.
inline int CodePointWidth(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

inline int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t pos = 0; pos < text.size();) width += CodePointWidth(NextCodePoint(text, pos));
  return width;
}

// The longest prefix of text, cut between code points, that fits into columns.
inline std::string FitToWidth(std::string_view text, int columns) {
  int width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const int w = CodePointWidth(NextCodePoint(text, next));
    if (width + w > columns) break;
    width += w;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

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
