// One information page: a child panel holding a report-mode list view (a table with
// full-row selection and grid lines) at the position its template gives.
#pragma once

#include <QTableView>
#include <QWidget>

#include "DialogUnits.h"
#include "ListViewModel.h"
#include "ui/InfoPages.h"

namespace mendwell::gui {

class InfoPageView : public QWidget {
  Q_OBJECT

 public:
  InfoPageView(const ui::CInfoPage& page, const DialogUnits& units, QWidget* parent = nullptr);

  QTableView* Table() const { return table; }
  // Places the list view at its template position in these units, within the page's
  // current size (a page shrunk to fit the screen cuts the list, which then scrolls),
  // with rows as high as the current font needs and the columns at their shares.
  void Place(const DialogUnits& units);
  ListViewModel* Model() const { return model; }
  // Reads the list view model; sets the column widths when the columns change.
  void RefreshList();
  // Each column gets its tenths of the list's width, a tenth rounded down to pixels.
  void ApplyColumnWidths();

 signals:
  // A column header was clicked.
  void columnClicked(int column);

 private:
  const int templateId;
  QTableView* table;
  ListViewModel* model;
};

// The list view's place inside its page template, in dialog units.
QRect ListRectOfTemplate(int templateId);

}  // namespace mendwell::gui
