/*
 * Builds the lists of the information pages and reorders the file list when a column is clicked. A
 * click settles the column and its direction in atomics, copies them into a parameter block and
 * merge-sorts the rows inside one ListView::Update, so observers get one notice for the whole
 * reordering. CompareFileRows applies the same cell rule to two rows that it looks up by item
 * data.
 */
#include "ui/InfoPages.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace mendwell::ui {

CInfoPage::CInfoPage(int templateId, int listId, std::vector<ListColumn> columns)
    : templateId(templateId), listId(listId), columns(std::move(columns)) {}

void CInfoPage::OnInitDialog() { listCtrl.SetColumns(columns); }

CDialogTorrentInfo::CDialogTorrentInfo() : CInfoPage(129, 1009, {{"标题", 3}, {"相关信息", 7}}) {}

CDialogDownInfo::CDialogDownInfo() : CInfoPage(131, 1012, {{"标   题", 3}, {"相关信息", 7}}) {}

CDialogMsgInfo::CDialogMsgInfo() : CInfoPage(132, 1013, {{"时    间", 3}, {"日志信息", 7}}) {}

// The widths are tenths of the list and add up to ten: 5 + 2 + 1 + 2.
CDialogFileInfo::CDialogFileInfo()
    : CInfoPage(130, 1011, {{"文件名称", 5}, {"大小(MB)", 2}, {"区块数", 1}, {"完成率(%)", 2}}) {
  sortParam.list = &listCtrl;
}

namespace {

// The comparison on two cell texts of one column.
int CompareCellTexts(const std::string& a, const std::string& b, const FileSortParam& param) {
  int answer = 1;
  if (param.column == 0) {
    // std::string compares its bytes as unsigned char.
    const int order = a.compare(b);
    answer = order < 0 ? -1 : (order > 0 ? 1 : 0);
  } else if (param.column == 1 || param.column == 3) {
    // Numbers, not text: "9.5" goes before "10", which a byte comparison would turn round. Equal
    // numbers give -1 and never 0, in both argument orders, so this is no strict ordering and
    // std::sort must not be used with it.
    answer = std::atof(b.c_str()) >= std::atof(a.c_str()) ? -1 : 1;
  }
  return param.direction == 0 ? -answer : answer;
}

// A merge sort that only asks whether the right element goes before the left one, so
// it stays well defined with a comparison that is not a strict ordering.
template <class GoesAfter>
void MergeSortRows(std::vector<ListRow>& rows, GoesAfter goesAfter) {
  std::vector<ListRow> buffer(rows.size());
  for (size_t width = 1; width < rows.size(); width *= 2) {
    for (size_t left = 0; left < rows.size(); left += 2 * width) {
      // Clamping handles a short tail: with 5 rows and width 4, the runs are 0..4 and 4..5. A run
      // without a partner has mid equal to right and is copied through.
      const size_t mid = std::min(left + width, rows.size());
      const size_t right = std::min(left + 2 * width, rows.size());
      size_t i = left, j = mid, out = left;
      while (i < mid && j < right) {
        if (goesAfter(rows[i], rows[j]))
          buffer[out++] = std::move(rows[j++]);
        else
          buffer[out++] = std::move(rows[i++]);
      }
      while (i < mid) buffer[out++] = std::move(rows[i++]);
      while (j < right) buffer[out++] = std::move(rows[j++]);
    }
    // Each pass has moved every row into buffer, so the swap puts the merged rows back before the
    // next width.
    rows.swap(buffer);
  }
}

}  // namespace

void CDialogFileInfo::OnColumnClickFileList(int column) {
  if (column < 0 || column >= static_cast<int>(sortDirection.size())) return;
  if (column == sortColumn.load()) {
    // Column 3 is the initial sort with direction 1, so a first click on it already flips to 0.
    sortDirection[column].store(sortDirection[column].load() == 0 ? 1 : 0);
  } else {
    sortColumn.store(column);
    sortDirection[column].store(1);
  }
  sortParam.direction = sortDirection[column].load();
  sortParam.column = column;
  sortParam.list = &listCtrl;

  const FileSortParam param = sortParam;
  // Update holds the list's mutex here, so the edit compares the rows it is given; a call back
  // into a locking method such as ReadRows would lock the same mutex twice.
  listCtrl.Update([&](std::vector<ListRow>& rows) {
    auto cell = [&](const ListRow& row) -> std::string {
      return param.column >= 0 && param.column < static_cast<int>(row.cells.size())
                 ? row.cells[param.column]
                 : std::string();
    };
    MergeSortRows(rows, [&](const ListRow& a, const ListRow& b) {
      return CompareCellTexts(cell(a), cell(b), param) > 0;
    });
  });
}

int CompareFileRows(int64_t data1, int64_t data2, const FileSortParam& param) {
  std::string a, b;
  bool foundA = false, foundB = false;
  if (param.list) {
    for (const ListRow& row : param.list->Rows()) {
      const std::string text =
          param.column >= 0 && param.column < static_cast<int>(row.cells.size())
              ? row.cells[param.column]
              : std::string();
      // The first row with matching item data wins; an item that is not found keeps the empty
      // text, which counts as 0 in the numeric columns.
      if (!foundA && row.itemData == data1) a = text, foundA = true;
      if (!foundB && row.itemData == data2) b = text, foundB = true;
    }
  }
  return CompareCellTexts(a, b, param);
}

}  // namespace mendwell::ui
