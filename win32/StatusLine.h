// The status line (static text 1006, owner-drawn). A line of tab-separated fields (the
// download line: rates, amounts, time left) is drawn in fixed columns, each field at the left
// of its own column, so that no field moves sideways as the digits before it change; a field
// longer than its column is cut with an ellipsis. Any other line is drawn whole.
#pragma once

#include "Win32Api.h"

#include <string>
#include <vector>

#include "DialogLayout.h"

namespace mendwell::win32 {

// The fields of a line, one per column: fields beyond the last column join it, separated by
// blanks. A line without tabs is one field.
std::vector<std::wstring> StatusFields(const std::wstring& line, size_t columns);
// Draws the control's text (its window text) into the item's rectangle.
void DrawStatusLine(const DRAWITEMSTRUCT& item, const DialogUnits& units);

}  // namespace mendwell::win32
