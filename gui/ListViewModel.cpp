#include "ListViewModel.h"

#include <algorithm>

namespace mendwell::gui {
namespace {

bool SameRow(const ui::ListRow& a, const ui::ListRow& b) {
  return a.itemData == b.itemData && a.cells == b.cells;
}

bool SameColumns(const std::vector<ui::ListColumn>& a, const std::vector<ui::ListColumn>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.title == y.title && x.widthTenths == y.widthTenths;
  });
}

}  // namespace

ListViewModel::ListViewModel(const ui::ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list(list) {}

int ListViewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

QString ListViewModel::DisplayText(const std::string& cell) {
  QString text = QString::fromStdString(cell);
  text.remove(QLatin1Char('\r'));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto& cells = rows[index.row()].cells;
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
  if (!SameColumns(freshColumns, columns)) {
    beginResetModel();
    columns = std::move(freshColumns);
    rows = list.Rows();
    endResetModel();
    emit columnsChanged();
    return;
  }
  RefreshRows(list.Rows());
}

void ListViewModel::RefreshRows(std::vector<ui::ListRow> fresh) {
  const size_t oldCount = rows.size();
  const size_t newCount = fresh.size();
  // Rows equal at the front and (up to the rest) at the back.
  size_t front = 0;
  const size_t shorter = std::min(oldCount, newCount);
  while (front < shorter && SameRow(rows[front], fresh[front])) ++front;
  size_t back = 0;
  while (back < shorter - front && SameRow(rows[oldCount - 1 - back], fresh[newCount - 1 - back])) {
    ++back;
  }

  if (newCount == oldCount) {
    if (front == oldCount) return;  // nothing changed
    rows.swap(fresh);
    const int last = static_cast<int>(oldCount - 1 - back);
    emit dataChanged(index(static_cast<int>(front), 0),
                     index(last, std::max(0, columnCount() - 1)));
    return;
  }
  if (newCount > oldCount && front + back == oldCount) {
    // Pure insertion of a block at position front: views keep their scroll and selection.
    beginInsertRows(QModelIndex(), static_cast<int>(front),
                    static_cast<int>(front + newCount - oldCount - 1));
    rows.swap(fresh);
    endInsertRows();
    return;
  }
  beginResetModel();
  rows.swap(fresh);
  endResetModel();
}

}  // namespace mendwell::gui
