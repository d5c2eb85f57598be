#include "engine/NumberText.h"

#include <locale>
#include <sstream>

namespace mendwell {

std::string IntText(int32_t value) { return std::to_string(value); }

std::string FloatText(float value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  std::string text = stream.str().substr(0, 20);
  // Keep one character after the first decimal point; a text without one stays whole.
  size_t point = text.find('.');
  if (point != std::string::npos && point + 2 < text.size()) text.resize(point + 2);
  return text;
}

}  // namespace mendwell
