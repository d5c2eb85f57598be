/*
 * Answers the views from its own copy of the columns and rows, so painting does not read the live
 * list. Refresh looks at the columns first: a changed set replaces everything in one reset, while
 * an unchanged one leaves the rows to RefreshRows. The copy has no lock of its own, so Refresh
 * belongs on the thread whose views read it.
 */
#include "ListViewModel.h"

#include <algorithm>

#include "ShownText.h"
#include "ui/ShownRows.h"

namespace mendwell::gui {
ListViewModel::ListViewModel(const ui::ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list(list) {}

int ListViewModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

QString ListViewModel::DisplayText(const std::string& cell) {
  return ShownText(cell).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  // The tooltip repeats the cell's text, so one cut short by a narrow column can still be read.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto& cells = rows[index.row()].cells;
  // A row may hold fewer cells than there are columns; the rest show blank.
  if (index.column() >= static_cast<int>(cells.size())) return QString();
  return DisplayText(cells[index.column()]);
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size())) {
    return {};
  }
  if (role == Qt::DisplayRole) return QString::fromStdString(columns[section].title);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

void ListViewModel::Refresh() {
  std::vector<ui::ListColumn> freshColumns = list.Columns();
  if (!ui::SameColumns(freshColumns, columns)) {
    beginResetModel();
    columns = std::move(freshColumns);
    rows = list.Rows();
    endResetModel();
    // Listeners set widths by section, and the header has the new sections only after the reset
    // has ended.
    emit columnsChanged();
    return;
  }
  RefreshRows();
}

void ListViewModel::RefreshRows() {
  // Compared in place under the list's lock; only the rows that differ are copied, into
  // strings that keep their storage, so a pass that rewrites every cell costs no copy
  // of the whole list.
  enum class Change { None, Band, Insertion, Reset };
  size_t front = 0;
  size_t back = 0;
  size_t oldCount = rows.size();
  size_t newCount = 0;
  std::vector<ui::ListRow> fresh;
  // Rows is written in here only while its size stays the same. Qt must be told before a size
  // change, so the other cases carry their rows out in fresh.
  const Change change = list.ReadRows([&](const std::vector<ui::ListRow>& current) {
    newCount = current.size();
    const ui::UnchangedEnds ends = ui::UnchangedEndsOf(rows, current);
    front = ends.front;
    back = ends.back;
    if (newCount == oldCount) {
      if (front == oldCount) return Change::None;
      // With five rows of which 1 and 3 differ, front and back are both 1: rows 1 to 3 are copied,
      // the equal row 2 among them.
      std::copy(current.begin() + front, current.end() - back, rows.begin() + front);
      return Change::Band;
    }
    // A, B, C becoming A, X, Y, B, C gives front 1 and back 2, which cover all three old rows, so
    // X and Y were inserted at 1. Filling an empty list also counts as an insertion.
    if (newCount > oldCount && front + back == oldCount) {
      fresh.assign(current.begin() + front, current.begin() + front + (newCount - oldCount));
      return Change::Insertion;
    }
    // Removals, and insertions mixed with other edits, end here.
    fresh = current;
    return Change::Reset;
  });

  switch (change) {
    case Change::None:
      return;
    case Change::Band:
      emit dataChanged(
          index(static_cast<int>(front), 0),
          index(static_cast<int>(oldCount - 1 - back), std::max(0, columnCount() - 1)));
      return;
    case Change::Insertion:
      // A block inserted at front: views keep their scroll position and selection.
      beginInsertRows(QModelIndex(), static_cast<int>(front),
                      static_cast<int>(front + fresh.size() - 1));
      rows.insert(rows.begin() + front, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
      endInsertRows();
      return;
    case Change::Reset:
      beginResetModel();
      rows.swap(fresh);
      endResetModel();
      return;
  }
}

}  // namespace mendwell::gui
