/*
 * Tests the four info pages: their template IDs, list IDs and columns, the comparison behind the
 * file list's sort, and how column clicks pick and flip that sort. The tests that need rows fill
 * them with FillRows, whose item data is each row's starting index, so a row can be followed after
 * it moves. Some call CompareFileRows directly, the others go through OnColumnClickFileList.
 */
#include "ui/InfoPages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendwell::ui {
namespace {

// OnInitDialog runs first, so the columns are read as the page leaves them after its setup.
std::vector<std::pair<std::string, int>> ColumnsOf(CInfoPage& page) {
  page.OnInitDialog();
  std::vector<std::pair<std::string, int>> columns;
  for (const ListColumn& column : page.listCtrl.Columns())
    columns.emplace_back(column.title, column.widthTenths);
  return columns;
}

TEST(InfoPagesTest, PagesHaveTheirTemplatesListsAndColumns) {
  CDialogTorrentInfo torrent;
  CDialogDownInfo down;
  CDialogFileInfo file;
  CDialogMsgInfo msg;
  // In each case the widths add up to 10, such as 5 + 2 + 1 + 2 for the file page.
  struct Case {
    CInfoPage& page;
    int templateId;
    int listId;
    std::vector<std::pair<std::string, int>> columns;
  } cases[] = {
      {torrent, 129, 1009, {{"标题", 3}, {"相关信息", 7}}},
      {down, 131, 1012, {{"标   题", 3}, {"相关信息", 7}}},
      {file, 130, 1011, {{"文件名称", 5}, {"大小(MB)", 2}, {"区块数", 1}, {"完成率(%)", 2}}},
      {msg, 132, 1013, {{"时    间", 3}, {"日志信息", 7}}},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.page.templateId, c.templateId);
    EXPECT_EQ(c.page.listId, c.listId);
    EXPECT_EQ(ColumnsOf(c.page), c.columns) << c.templateId;
  }
}

// A file page list with rows whose item data is their index.
void FillRows(ListView& list, const std::vector<std::vector<std::string>>& rows) {
  // Each row goes in with an empty first cell, and SetCell then fills the given columns, the first
  // included.
  for (size_t i = 0; i < rows.size(); ++i) {
    list.InsertRow(static_cast<int>(i), "", static_cast<int64_t>(i));
    for (size_t c = 0; c < rows[i].size(); ++c) list.SetCell(static_cast<int>(i), c, rows[i][c]);
  }
}

TEST(InfoPagesTest, CompareFileRowsByColumn) {
  ListView list;
  // Row 0 and row 1: name, size, pieces, completion.
  FillRows(list, {{"b.pak", "12.5", "0", "50"}, {"a.pak", "3.0", "0", "50"}});
  // Direction 1 gives the plain answer and 0 the negated one. Column 1 compares as numbers ("12.5"
  // would come before "3.0" as text) and column 0 as text, while column 2 compares nothing: it
  // answers 1 for either order, so direction 0 gives -1.
  struct Case {
    int column;
    uint8_t direction;
    int64_t first, second;
    int expected;  // sign of the answer
  } cases[] = {
      {1, 1, 0, 1, 1},                                      // 12.5 vs 3.0: the larger goes after
      {1, 0, 0, 1, -1},                                     // direction 0 negates
      {1, 1, 1, 0, -1},                                     // 3.0 vs 12.5
      {3, 1, 0, 1, -1},                                     // equal numbers answer -1 both ways
      {3, 1, 1, 0, -1}, {3, 0, 0, 1, 1},  {0, 1, 0, 1, 1},  // "b.pak" after "a.pak"
      {0, 1, 1, 0, -1}, {0, 1, 0, 0, 0},                    // same row
      {0, 0, 0, 1, -1}, {2, 1, 0, 1, 1},                    // any other column: 1
      {2, 1, 1, 0, 1},  {2, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    const FileSortParam param{c.direction, c.column, &list};
    const int answer = CompareFileRows(c.first, c.second, param);
    // Only the sign is checked, so an answer of any size passes.
    const int sign = answer < 0 ? -1 : (answer > 0 ? 1 : 0);
    EXPECT_EQ(sign, c.expected) << "column " << c.column << " direction " << int(c.direction)
                                << " rows " << c.first << "," << c.second;
  }
}

TEST(InfoPagesTest, CompareFileRowsComparesNamesAsUnsignedBytes) {
  ListView list;
  // The byte 0xe6 is 230 unsigned, above 'z' at 122; as a signed char it would be -26 and sort
  // first.
  FillRows(list, {{"\xe6\x96\x87.pak"}, {"z.pak"}});  // a UTF-8 lead byte sorts after 'z'
  const FileSortParam param{1, 0, &list};
  EXPECT_GT(CompareFileRows(0, 1, param), 0);
  EXPECT_LT(CompareFileRows(1, 0, param), 0);
}

TEST(InfoPagesTest, ColumnClicksFlipAndMoveTheSort) {
  CDialogFileInfo page;
  page.OnInitDialog();
  EXPECT_EQ(page.SortColumn(), 3);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(page.SortDirectionOf(c), 1);

  // The page starts out sorted by column 3, so the first click there flips the direction instead
  // of moving the sort.
  page.OnColumnClickFileList(3);  // "完成率(%)" on a fresh page
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 0);
  page.OnColumnClickFileList(3);
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 1);

  // Leaving column 3 at direction 0 gives the last check its meaning: it must read 1 after the
  // return, so the old direction is not kept.
  page.OnColumnClickFileList(3);  // direction 0 again, then move away and back
  EXPECT_EQ(page.SortDirectionOf(3), 0);
  page.OnColumnClickFileList(0);  // "文件名称"
  EXPECT_EQ(page.SortColumn(), 0);
  EXPECT_EQ(page.SortDirectionOf(0), 1);
  page.OnColumnClickFileList(3);
  EXPECT_EQ(page.SortColumn(), 3);
  EXPECT_EQ(page.SortDirectionOf(3), 1);
}

std::vector<std::string> NamesInOrder(const ListView& list) {
  std::vector<std::string> names;
  for (const ListRow& row : list.Rows()) names.push_back(row.cells.at(0));
  return names;
}

TEST(InfoPagesTest, ColumnClickSortsTheRowsByTheComparison) {
  CDialogFileInfo page;
  page.OnInitDialog();
  FillRows(
      page.listCtrl,
      {{"c.pak", "12.5", "0", "10"}, {"a.pak", "3.0", "0", "90"}, {"b.pak", "100", "0", "50"}});
  // As text, "100" would come before "12.5" and "3.0", so the order 3.0, 12.5, 100 shows that the
  // sizes compare as numbers.
  page.OnColumnClickFileList(1);  // size, direction 1: larger after
  EXPECT_EQ(NamesInOrder(page.listCtrl), (std::vector<std::string>{"a.pak", "c.pak", "b.pak"}));
  page.OnColumnClickFileList(1);  // direction 0: larger first
  EXPECT_EQ(NamesInOrder(page.listCtrl), (std::vector<std::string>{"b.pak", "c.pak", "a.pak"}));
  page.OnColumnClickFileList(0);  // names, direction 1
  EXPECT_EQ(NamesInOrder(page.listCtrl), (std::vector<std::string>{"a.pak", "b.pak", "c.pak"}));
  // The item data travels with its row.
  EXPECT_EQ(page.listCtrl.ItemData(0), 1);
  // The rows went in as c.pak 0, a.pak 1 and b.pak 2, so sorted by name their data reads 1, 2, 0.
  EXPECT_EQ(page.listCtrl.ItemData(2), 0);
  page.OnColumnClickFileList(3);  // completion, direction 1
  EXPECT_EQ(NamesInOrder(page.listCtrl), (std::vector<std::string>{"c.pak", "b.pak", "a.pak"}));
}

TEST(InfoPagesTest, SortingManyEqualRowsKeepsEveryRow) {
  CDialogFileInfo page;
  page.OnInitDialog();
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({"f" + std::to_string(i), "1.0", "0", "100"});
  FillRows(page.listCtrl, rows);
  // Neither answer describes a consistent order, which std::sort would need for defined behaviour.
  // The rows may end up in any order, but none may be lost.
  page.OnColumnClickFileList(2);  // a constant answer
  page.OnColumnClickFileList(1);  // -1 both ways
  ASSERT_EQ(page.listCtrl.RowCount(), 300);
  std::vector<int64_t> data;
  for (const ListRow& row : page.listCtrl.Rows()) data.push_back(row.itemData);
  // Once sorted, data that reads exactly 0 to 299 rules out both lost and doubled rows.
  std::sort(data.begin(), data.end());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(data[i], i);
}

}  // namespace
}  // namespace mendwell::ui
