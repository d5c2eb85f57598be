// Texts between the repair (UTF-8) and Windows (UTF-16).
#pragma once

#include <string>

namespace mendwell::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// A text as a control shows it: the carriage returns of the stored text and its closing
// line breaks left out (a value text ends in "\r\n").
std::wstring ShownText(const std::string& utf8);
// A list view cell: the same, with any line break inside shown as a blank.
std::wstring CellText(const std::string& utf8);

}  // namespace mendwell::win32
