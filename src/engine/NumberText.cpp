#include "engine/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mendwell {

std::string IntText(int32_t value) { return std::to_string(value); }

std::string FloatText(float value) {
  // What a default-formatted stream writes (printf's %g with 6 significant digits, the
  // classic locale), without building a stream for every number: the pages format two
  // numbers per file on every refresh.
#ifdef _WIN32
  // msvcrt's stream writes a NaN without its sign.
  if (std::isnan(value)) return "nan";
#endif
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::general, 6);
  std::string text(buffer, static_cast<size_t>(std::min<std::ptrdiff_t>(result.ptr - buffer, 20)));
  // Keep one character after the first decimal point; a text without one stays whole.
  const size_t point = text.find('.');
  if (point != std::string::npos && point + 2 < text.size()) text.resize(point + 2);
  return text;
}

}  // namespace mendwell
