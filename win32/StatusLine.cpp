#include "StatusLine.h"

#include <algorithm>
#include <iterator>

namespace mendwell::win32 {
namespace {

// Where the columns start, in dialog units from the line's left: each wide enough for its
// field at its longest ("下载：99999.9KB/S", "99999/99999MB [100%]", ...); the same as the
// Qt window's.
constexpr int kColumnStarts[] = {0, 80, 160, 245};
// Blank space kept between a field and the next column, in pixels of 96 DPI.
constexpr int kColumnGap = 4;

}  // namespace

std::vector<std::wstring> StatusFields(const std::wstring& line, size_t columns) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find(L'\t', start);
    if (fields.size() + 1 == columns || tab == std::wstring::npos) {
      std::wstring tail = line.substr(start);
      std::replace(tail.begin(), tail.end(), L'\t', L' ');
      fields.push_back(std::move(tail));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

void DrawStatusLine(const DRAWITEMSTRUCT& item, const DialogUnits& units) {
  HDC dc = item.hDC;
  const RECT area = item.rcItem;
  HWND parent = GetParent(item.hwndItem);
  // The dialog's own background, as a static text has it.
  auto brush =
      reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(item.hwndItem)));
  FillRect(dc, &area, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;

  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(item.hwndItem, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
  const std::vector<std::wstring> fields = StatusFields(text, std::size(kColumnStarts));
  if (fields.size() == 1) {
    RECT whole = area;
    DrawTextW(dc, fields[0].c_str(), static_cast<int>(fields[0].size()), &whole, format);
  } else {
    const int gap = std::max(1, static_cast<int>(kColumnGap * units.Scale() * units.BaseY() / 13));
    for (size_t i = 0; i < fields.size(); ++i) {
      RECT cell = area;
      cell.left = area.left + units.X(kColumnStarts[i]);
      if (i + 1 < fields.size()) cell.right = area.left + units.X(kColumnStarts[i + 1]) - gap;
      DrawTextW(dc, fields[i].c_str(), static_cast<int>(fields[i].size()), &cell,
                format | DT_END_ELLIPSIS);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace mendwell::win32
