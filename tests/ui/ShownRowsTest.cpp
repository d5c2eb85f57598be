#include "ui/ShownRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendwell::ui {
namespace {

// Rows named by one letter each: the cell is the letter, the item data its code.
std::vector<ListRow> Rows(const std::string& letters) {
  std::vector<ListRow> rows;
  for (char c : letters) rows.push_back({{std::string(1, c)}, c, {}});
  return rows;
}

TEST(ShownRowsTest, TheUnchangedEndsBoundTheBandToRepaint) {
  struct Case {
    const char* shown;
    const char* current;
    size_t front;
    size_t back;
  };
  const Case cases[] = {
      {"abcd", "abcd", 4, 0},   // nothing changed: all of it is the front
      {"abcd", "abXd", 2, 1},   // one row in the middle
      {"abcd", "Xbcd", 0, 3},   // the first row
      {"abcd", "Xabcd", 0, 4},  // a row came at the top (the log's newest)
      {"abcd", "abcdX", 4, 0},  // a row came at the end
      {"abcd", "abd", 2, 1},    // a row went
      {"aaaa", "aaa", 3, 0},    // alike rows: the ends never overlap
      {"", "ab", 0, 0},         // the first fill
      {"ab", "", 0, 0},         // emptied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " -> " + c.current);
    const UnchangedEnds ends = UnchangedEndsOf(Rows(c.shown), Rows(c.current));
    EXPECT_EQ(ends.front, c.front);
    EXPECT_EQ(ends.back, c.back);
  }
}

TEST(ShownRowsTest, ARowShowsTheSameByItsCellsAndItemNotItsTag) {
  ListRow row{{"a", "1"}, 7, {1, 1}};
  ListRow retagged = row;
  retagged.tag = {2, 5};
  EXPECT_TRUE(SameShown(row, retagged));
  ListRow otherItem = row;
  otherItem.itemData = 8;
  EXPECT_FALSE(SameShown(row, otherItem));
  ListRow otherCell = row;
  otherCell.cells[1] = "2";
  EXPECT_FALSE(SameShown(row, otherCell));

  const std::vector<ListColumn> columns{{"文件名称", 4}, {"大小(MB)", 2}};
  EXPECT_TRUE(SameColumns(columns, columns));
  EXPECT_FALSE(SameColumns(columns, {{"文件名称", 4}, {"大小(MB)", 3}}));
  EXPECT_FALSE(SameColumns(columns, {{"文件名称", 4}}));
}

}  // namespace
}  // namespace mendwell::ui
