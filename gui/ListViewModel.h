// A Qt table model over one report-mode list view model. It keeps a copy of the
// rows last shown; Refresh compares the list view with it and tells the views only
// what changed: inserted rows as an insertion, rewritten cells as one changed band.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "ui/Controls.h"

namespace mendwell::gui {

class ListViewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ListViewModel(const ui::ListView& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Reads columns and rows from the list view and updates the attached views.
  void Refresh();

  const std::vector<ui::ListColumn>& Columns() const { return columns; }
  // A cell as it is shown: line breaks of the stored text are left out.
  static QString DisplayText(const std::string& cell);

 signals:
  // The columns were replaced (after the model reset that shows them).
  void columnsChanged();

 private:
  void RefreshRows();

  const ui::ListView& list;
  std::vector<ui::ListColumn> columns;
  std::vector<ui::ListRow> rows;
};

}  // namespace mendwell::gui
