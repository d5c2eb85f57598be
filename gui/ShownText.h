// A model's text as a control shows it.
#pragma once

#include <QString>
#include <string>

namespace mendwell::gui {

// The text without its carriage returns and the line breaks at its end (the models keep
// the texts as the repair writes them, "...\r\n" included).
QString ShownText(const std::string& text);

}  // namespace mendwell::gui
