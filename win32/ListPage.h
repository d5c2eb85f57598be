// One information page: a child dialog (templates 129 to 132) over the tab control's display
// area, holding a report-mode list view. The list view is virtual: it keeps no texts of its
// own and asks the page for the cells it draws, from a copy of the rows last taken from the
// page's model, so a refresh that rewrites 50,000 cells costs a comparison, not 50,000
// messages.
#pragma once

#include "Win32Api.h"

#include <functional>
#include <string>
#include <vector>

#include "DialogLayout.h"
#include "ui/InfoPages.h"

namespace mendwell::win32 {

class ListPage {
 public:
  // Creates the page from its template as a child of parent (hidden). columnClick is told
  // of a click on a column header.
  ListPage(const ui::CInfoPage& page, HWND parent, std::function<void(int)> columnClick);
  ~ListPage();
  ListPage(const ListPage&) = delete;
  ListPage& operator=(const ListPage&) = delete;

  HWND Window() const { return window; }
  HWND List() const { return list; }
  // Reads columns and rows from the model and redraws what changed.
  void Refresh();
  // Moves the page to rect (in its parent) and the list view to its template place in these
  // units, within the page; the font of both.
  void Place(const RECT& rect, const DialogUnits& units, HFONT font);
  // Each column gets its tenths of the list's width, a tenth rounded down to pixels.
  void ApplyColumnWidths();
  // The rows as the list view shows them, read back from the control.
  std::vector<std::vector<std::wstring>> ShownRows() const;

 private:
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool OnNotify(const NMHDR& header, LRESULT& result);
  void RefreshColumns();
  void RefreshRows();

  const ui::CInfoPage& page;
  std::function<void(int)> columnClick;
  HWND window = nullptr;
  HWND list = nullptr;
  std::vector<ui::ListColumn> columns;
  std::vector<ui::ListRow> rows;
  std::wstring cellBuffer;
};

// The list view's place inside its page template, in dialog units.
UnitRect ListPlaceOfTemplate(int templateId);

}  // namespace mendwell::win32
