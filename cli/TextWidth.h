// Terminal columns of UTF-8 text, by the Unicode character widths of libutf8proc: East Asian
// wide characters and emoji take two, combining marks, zero-width and control characters none.
#pragma once

#include <string>
#include <string_view>

namespace mendwell::cli {

// The columns text takes; a byte that is not UTF-8 counts as one column of its own.
int DisplayWidth(std::string_view text);

// The longest prefix of text, cut between characters, that fits into columns.
std::string FitToWidth(std::string_view text, int columns);

}  // namespace mendwell::cli
