/*
 * Shows one model page as a child dialog with a virtual list view. Refresh copies the model's
 * columns and rows into the object; when the list draws, it asks for each cell through WM_NOTIFY,
 * which Proc hands to OnNotify, and the answer comes from that copy, never from the model. The
 * copy is therefore updated before the control is told to redraw or given a new row count. Place
 * sets position, font and column widths.
 */
#include "ListPage.h"

#include <commctrl.h>

#include <algorithm>

#include "Wide.h"
#include "resource.h"
#include "ui/ShownRows.h"

namespace mendwell::win32 {
UnitRect ListPlaceOfTemplate(int templateId) {
  switch (templateId) {
    case IDD_TORRENT_PAGE:
      return {PLACE_TORRENT_LIST};
    case IDD_DOWN_PAGE:
      return {PLACE_DOWN_LIST};
    case IDD_FILE_PAGE:
      return {PLACE_FILE_LIST};
    // An unknown template gets the message page's place.
    case IDD_MSG_PAGE:
    default:
      return {PLACE_MSG_LIST};
  }
}

// The page and the dialog both refer back: page is kept by reference and must outlive this object,
// and the window stores this pointer, so the object must stay at its address.
ListPage::ListPage(const ui::CInfoPage& page, HWND parent, std::function<void(int)> columnClick)
    : page(page), columnClick(std::move(columnClick)) {
  window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(page.templateId), parent,
                              &ListPage::Proc, reinterpret_cast<LPARAM>(this));
  list = GetDlgItem(window, page.listId);
  // The list set-up: report view (the template's), full-row selection and grid lines.
  ListView_SetExtendedListViewStyle(list, ListView_GetExtendedListViewStyle(list) |
                                              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                              LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  Refresh();
}

ListPage::~ListPage() {
  // Destroys the list view with it, as its child. The members are still alive at this point, so a
  // notification sent meanwhile finds a valid object.
  if (window) DestroyWindow(window);
}

INT_PTR CALLBACK ListPage::Proc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    return FALSE;  // the main dialog places the focus
  }
  // Null for messages that come before WM_INITDIALOG, such as WM_SETFONT; those get the default
  // handling.
  auto* self = reinterpret_cast<ListPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_NOTIFY) {
    LRESULT result = 0;
    if (self->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) {
      // A dialog procedure's return value only says that the message was handled; the result of
      // WM_NOTIFY has to be passed through DWLP_MSGRESULT.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  return FALSE;
}

bool ListPage::OnNotify(const NMHDR& header, LRESULT& result) {
  // Other controls' notifications are left to the default handling.
  if (header.hwndFrom != list) return false;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
      if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return true;
      // Emptied first, so a row or column outside the copy is drawn blank instead of with whatever
      // the buffer held.
      item.pszText[0] = L'\0';
      if (item.iItem < 0 || item.iItem >= static_cast<int>(rows.size())) return true;
      const auto& cells = rows[static_cast<size_t>(item.iItem)].cells;
      if (item.iSubItem < 0 || item.iSubItem >= static_cast<int>(cells.size())) return true;
      cellBuffer = CellText(cells[static_cast<size_t>(item.iSubItem)]);
      // The buffer belongs to the control: the text is cut to cchTextMax - 1 characters and always
      // terminated.
      lstrcpynW(item.pszText, cellBuffer.c_str(), item.cchTextMax);
      return true;
    }
    case LVN_COLUMNCLICK:
      if (columnClick) columnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
      result = 0;
      return true;
    default:
      return false;
  }
}

void ListPage::Refresh() {
  RefreshColumns();
  RefreshRows();
}

void ListPage::RefreshColumns() {
  std::vector<ui::ListColumn> fresh = page.listCtrl.Columns();
  // The usual case on a refresh: equal columns leave the control untouched, without a rebuild.
  if (ui::SameColumns(fresh, columns)) return;
  // Deleting column 0 moves the others down, and the call fails once none is left, which ends the
  // loop.
  while (ListView_DeleteColumn(list, 0)) {
  }
  columns = std::move(fresh);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    std::wstring title = Wide(columns[i].title);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = title.data();
    column.iSubItem = i;
    // Inserted without width; ApplyColumnWidths sets the real widths once all the columns exist.
    column.cx = 0;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&column));
  }
  ApplyColumnWidths();
}

void ListPage::RefreshRows() {
  // Compared in place under the model's lock; only the rows that differ are copied.
  enum class Change { None, Band, Resize };
  size_t front = 0, back = 0;
  const size_t oldCount = rows.size();
  size_t newCount = 0;
  // The callback only compares and copies. The control is touched after it returns, so no window
  // message is sent while the model is locked.
  const Change change = page.listCtrl.ReadRows([&](const std::vector<ui::ListRow>& current) {
    newCount = current.size();
    const ui::UnchangedEnds ends = ui::UnchangedEndsOf(rows, current);
    front = ends.front;
    back = ends.back;
    if (newCount == oldCount) {
      if (front == oldCount) return Change::None;
      // With 100 rows, 10 equal at the front and 85 at the back, rows 10 to 14 are copied, and the
      // same items, 10 to 100 - 1 - 85 = 14, are redrawn below.
      std::copy(current.begin() + front, current.end() - back, rows.begin() + front);
      return Change::Band;
    }
    // With a new count rows may have shifted, so the whole copy is replaced.
    rows.assign(current.begin(), current.end());
    return Change::Resize;
  });
  switch (change) {
    case Change::None:
      return;
    case Change::Band:
      ListView_RedrawItems(list, static_cast<int>(front), static_cast<int>(oldCount - 1 - back));
      return;
    case Change::Resize:
      // Rows came (the log's at the top, the file page's first fill): the view keeps its place.
      ListView_SetItemCountEx(list, static_cast<int>(newCount), LVSICF_NOSCROLL);
      // Any visible row may now hold other cells, so the whole list is redrawn, without erasing
      // its background first.
      InvalidateRect(list, nullptr, FALSE);
      return;
  }
}

void ListPage::Place(const RECT& rect, const DialogUnits& units, HFONT font) {
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The windows do not take ownership of the font; it must live as long as they use it.
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  RECT place = units.Rect(ListPlaceOfTemplate(page.templateId));
  // Clips the list to the page: a place from 6 to 330 on a page 300 wide ends at 300, which leaves
  // 294. If the page is smaller than the list's offset, the size below is held at 0.
  place.right = std::min(place.right, rect.right - rect.left);
  place.bottom = std::min(place.bottom, rect.bottom - rect.top);
  SetWindowPos(list, nullptr, place.left, place.top, std::max(0L, place.right - place.left),
               std::max(0L, place.bottom - place.top), SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyColumnWidths();
}

void ListPage::ApplyColumnWidths() {
  RECT rect{};
  GetWindowRect(list, &rect);
  // A list 607 pixels wide has a tenth of 60, so a column of 3 tenths gets 180 and the 7 pixels
  // left over go to no column.
  const int unit = (rect.right - rect.left) / 10;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    ListView_SetColumnWidth(list, i, columns[i].widthTenths * unit);
}

// Each text is requested from the control, which in turn asks OnNotify, so the result covers the
// whole path a drawn cell takes. Texts longer than 4095 characters come back cut.
std::vector<std::vector<std::wstring>> ListPage::ShownRows() const {
  std::vector<std::vector<std::wstring>> shown;
  const int count = ListView_GetItemCount(list);
  HWND headerControl = ListView_GetHeader(list);
  const int columnCount = Header_GetItemCount(headerControl);
  wchar_t buffer[4096];
  for (int row = 0; row < count; ++row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < columnCount; ++column) {
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = buffer;
      item.cchTextMax = static_cast<int>(std::size(buffer));
      // Cleared for each cell, so a request that writes nothing does not repeat the text of the
      // cell before.
      buffer[0] = L'\0';
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
      cells.emplace_back(buffer);
    }
    shown.push_back(std::move(cells));
  }
  return shown;
}

}  // namespace mendwell::win32
