#include "cli/TextWidth.h"

#include <utf8proc.h>

#include <algorithm>

namespace mendwell::cli {

namespace {

struct Glyph {
  size_t bytes;  // how many bytes of the text it takes, at least 1
  int columns;
};

// The character at the start of text and its columns.
Glyph NextGlyph(std::string_view text) {
  utf8proc_int32_t code = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const utf8proc_ssize_t length =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size()), &code);
  if (length <= 0) return {1, 1};
  return {static_cast<size_t>(length), std::max(0, utf8proc_charwidth(code))};
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Glyph glyph = NextGlyph(text.substr(pos));
    width += glyph.columns;
    pos += glyph.bytes;
  }
  return width;
}

std::string FitToWidth(std::string_view text, int columns) {
  int width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const Glyph glyph = NextGlyph(text.substr(pos));
    if (width + glyph.columns > columns) break;
    width += glyph.columns;
    pos += glyph.bytes;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace mendwell::cli
