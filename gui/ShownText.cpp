/*
 * Carriage returns go first, so that a trailing "\r\n" is left as a bare newline to chop.
 */
#include "ShownText.h"

namespace mendwell::gui {

QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
  return shown;
}

}  // namespace mendwell::gui
