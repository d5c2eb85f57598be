// The four information pages below the progress area: each holds one report-mode
// list view. The file page also keeps the column sort state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ui/Controls.h"

namespace mendwell::ui {

class CInfoPage {
 public:
  CInfoPage(int templateId, int listId, std::vector<ListColumn> columns);
  virtual ~CInfoPage() = default;

  // List set-up: report view with full-row selection and grid lines, the columns.
  void OnInitDialog();

  const int templateId;
  const int listId;
  ListView listCtrl;
  ShowState shown;

 private:
  std::vector<ListColumn> columns;
};

class CDialogTorrentInfo : public CInfoPage {
 public:
  CDialogTorrentInfo();
};

class CDialogDownInfo : public CInfoPage {
 public:
  CDialogDownInfo();
};

class CDialogMsgInfo : public CInfoPage {
 public:
  CDialogMsgInfo();
};

// The block handed to CompareFileRows.
struct FileSortParam {
  uint8_t direction = 1;
  int32_t column = 3;
  const ListView* list = nullptr;
};

class CDialogFileInfo : public CInfoPage {
 public:
  CDialogFileInfo();

  // Column click: flips or moves the sort, then sorts the rows with CompareFileRows.
  void OnColumnClickFileList(int column);
  // The sort the refresh pass reads: column 0..3 and its direction (1 descending).
  int SortColumn() const { return sortColumn.load(); }
  uint8_t SortDirectionOf(int column) const { return sortDirection[column].load(); }

 private:
  std::atomic<int32_t> sortColumn{3};
  std::array<std::atomic<uint8_t>, 4> sortDirection{1, 1, 1, 1};
  FileSortParam sortParam;
};

// Compares the rows whose item data are data1 and data2 by the text of the sort
// column: negative when the first goes before the second.
int CompareFileRows(int64_t data1, int64_t data2, const FileSortParam& param);

}  // namespace mendwell::ui
